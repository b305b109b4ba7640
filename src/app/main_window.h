// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/result.h"

#include <QMainWindow>
#include <QPair>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSocketNotifier;
class QStatusBar;
class QSystemTrayIcon;
class QTimer;
class QTreeView;
class QWebEngineProfile;
class QWebEngineView;
class QWidget;

namespace qv {

struct AppState;
class Prompt;

namespace platform {
struct Platform;
}

namespace catalogue {
class Catalogue;
class LatencyMeter;
}

namespace netconfig {
class DnsControl;
class RouteControl;
} // namespace netconfig

namespace service {
class ExpiryCheck;
class SessionHeartbeat;
class UpdateReminder;
} // namespace service

namespace dialer {
class Dialer;
class LineChanger;
} // namespace dialer

namespace app {

// How the window ends the program; tests replace it to stay alive.
using ProcessExit = std::function<void(int status)>;

// The main window: the named widgets, menus and timers of the client, the tray icon, the rotation
// hot key and the window's life cycle (sign-in gate, first-show pass, close question, close). It is
// the view and the wiring: the subsystems that drive its widgets are created here and receive the
// widgets they touch.
class Tfrmmain final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Tfrmmain)

public:
    Tfrmmain(AppState& state, platform::Platform& platform, Prompt& prompt, ProcessExit exit,
             QWidget* parent = nullptr);
    ~Tfrmmain() override;

    // Life cycle. FormCreate runs the modal sign-in; without success it closes the window, which
    // ends the program.
    void FormCreate();
    void mainshowTimer();

    // Menu commands and the hot key.
    void N1Click(); // about
    void N7Click(); // exit
    void N9Click(); // show from the tray
    void rb_pptpClick();
    void rb_lp2pClick();
    Status SetHotKeyClick(std::uint16_t key);
    void HotKeyDown();
    // Reads the hot keys pressed since the last call (also run when the system signals them).
    void pollHotKeys();

    // Applies the texts of the current language to the window (the language switch of the
    // sign-in calls it).
    void applyLanguage();

    // The tray operations other parts use.
    void minimizeToTray();
    void restoreFromTray();
    // Shows the help menu with About and Exit while no notification area holds the tray icon.
    void followNotificationArea();
    void setTrayHint(const QString& text);
    void showBalloon(const QString& title, const QString& text);
    // Status bar panels 0 and 1.
    void setStatusPanel(int panel, const QString& text);
    QString statusPanel(int panel) const;

    bool closeFinished() const { return m_closeFinished; }
    // The window caption: the application title, and a warning when the dialer is simulated.
    QString caption() const;
    // The line catalogue: area selectors, the line list vt1 and its model.
    catalogue::Catalogue* lineCatalogue() const { return m_catalogue; }
    // The latency measurement (batch and single test); a new connection stops its batch.
    catalogue::LatencyMeter* latencyMeter() const { return m_latency; }
    // The bypass route: routerlist, addroutes, delroutes, and the hidden buttons sButton1-3.
    netconfig::RouteControl* routeControl() const { return m_routes; }
    // The dialer: connect, the watch over a dial and a connection, disconnect.
    dialer::Dialer* lineDialer() const { return m_dialer; }
    // The DNS servers of the local and the VPN adapter: getlocaldns, setlocaldns, setvpndns and
    // the restore of the local defaults.
    netconfig::DnsControl* dnsControl() const { return m_dnsControl.get(); }
    // The last balloon asked for (title, text), also when the system shows none.
    QPair<QString, QString> lastBalloon() const { return m_lastBalloon; }

    // Shows the window's pages with the client's browser profile (see browser_profile.h); the
    // cleaning of browser traces works on it. Without one the pages use a profile in memory.
    void setBrowserProfile(QWebEngineProfile* profile);
    QWebEngineProfile* browserProfile() const { return m_browserProfile; }

    // Runs the modal sign-in during FormCreate; it sets SignedIn on success.
    std::function<void()> signIn;

    // The named widgets, for the subsystems and for tests (also reachable by objectName).
    QWebEngineView* web1 = nullptr;
    QWebEngineView* web2 = nullptr;
    QWidget* sb = nullptr; // container of the area bar
    QGroupBox* lineGroup = nullptr;
    QComboBox* IPAddrTxt = nullptr;
    QComboBox* AreaTxt2 = nullptr;
    QComboBox* AreaTxt = nullptr;
    QComboBox* com_game = nullptr;
    QComboBox* routetype = nullptr;
    QRadioButton* rb_pptp = nullptr;
    QRadioButton* rb_lp2p = nullptr;
    QCheckBox* sCheckBox1 = nullptr;
    QPushButton* cesu = nullptr;
    QPushButton* btn_speed = nullptr;
    QLineEdit* linenametxt = nullptr;
    QPushButton* linenamesearch = nullptr;
    QTreeView* vt1 = nullptr;
    QPushButton* btn_conn = nullptr;
    QPushButton* btn_disconn = nullptr;
    QPushButton* btn_conn2 = nullptr;
    QPushButton* btn_zz = nullptr;
    QPushButton* sButton1 = nullptr;
    QPushButton* sButton2 = nullptr;
    QPushButton* sButton3 = nullptr;
    QPushButton* Button1 = nullptr;
    QLabel* sLabel1 = nullptr;
    QLabel* sLabel2 = nullptr;
    QLabel* sLabel3 = nullptr;
    QLabel* sLabel4 = nullptr;
    QLabel* sLabel5 = nullptr;
    QLabel* statuslabel = nullptr;
    QLabel* linelabel = nullptr;
    QLabel* protocollabel = nullptr;
    QLabel* localiplabel = nullptr;
    QLabel* datalabel = nullptr;
    QLabel* userlabel = nullptr;
    QLabel* lbl_info = nullptr;
    QLabel* LabelSpeed = nullptr;
    QLabel* LabelDataXmit = nullptr;
    QLabel* LabelDataRecv = nullptr;
    QLabel* connname = nullptr;
    QLabel* clientip = nullptr;
    QLabel* serverip = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Lab_card = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QWidget* pan_button = nullptr;
    QWidget* sb001 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QSystemTrayIcon* RzTrayIcon1 = nullptr;

    // Menus and their items.
    QMenu* N2 = nullptr;
    QMenu* H1 = nullptr;
    QMenu* O1 = nullptr;
    QMenu* taskmenu1 = nullptr;
    QMenu* linemenu = nullptr;
    QAction* N11 = nullptr;
    QAction* N3 = nullptr;
    QAction* N4 = nullptr;
    QAction* N10 = nullptr;
    QAction* V1 = nullptr;
    QAction* A1 = nullptr;
    QAction* N12 = nullptr;
    QAction* N13 = nullptr;
    QAction* N1 = nullptr;
    QAction* N14 = nullptr;
    QAction* L2TPQ1 = nullptr;
    QAction* N15 = nullptr;
    QAction* onechangeline = nullptr;
    QAction* N9 = nullptr;
    QAction* N7 = nullptr;
    QAction* N5 = nullptr;
    QAction* N6 = nullptr;
    QAction* N16 = nullptr;
    QAction* N8 = nullptr;
    QAction* N17 = nullptr;
    QAction* N18 = nullptr;
    QAction* N19 = nullptr;

    // Timers of the window (all off at creation; their owners start and stop them). The
    // heartbeat, expiry check and update reminder own statuscheck, datecheck and vercheck.
    QTimer* mainshow = nullptr;
    QTimer* statuscheck = nullptr;
    QTimer* datecheck = nullptr;
    QTimer* vercheck = nullptr;
    QTimer* dialupstatus = nullptr;
    QTimer* dialupcheck = nullptr;
    QTimer* rast12 = nullptr;
    QTimer* Timer2 = nullptr;
    QTimer* autodialstatus = nullptr;
    QTimer* autochangeline = nullptr;
    QTimer* onechangetime = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool trayAvailable() const;

    void buildWidgets();
    void buildMenus();
    void buildTimers();
    void buildTray();
    void createSubsystems();
    void createLineChanger();
    void createDialer();
    void wireCommands();
    void showPage(QWebEngineView* view, const QString& url);

    bool FormCloseQuery();
    void FormClose();

    AppState& m_state;
    platform::Platform& m_platform;
    Prompt& m_prompt;
    ProcessExit m_exit;
    QSocketNotifier* m_hotKeyNotifier = nullptr;
    QLabel* m_panel0 = nullptr;
    QLabel* m_panel1 = nullptr;
    bool m_closing = false;
    bool m_closeFinished = false;
    bool m_firstShowDone = false;
    QPair<QString, QString> m_lastBalloon;
    catalogue::Catalogue* m_catalogue = nullptr;
    catalogue::LatencyMeter* m_latency = nullptr;
    netconfig::RouteControl* m_routes = nullptr;
    service::SessionHeartbeat* m_heartbeat = nullptr;
    service::ExpiryCheck* m_expiry = nullptr;
    service::UpdateReminder* m_updates = nullptr;
    dialer::Dialer* m_dialer = nullptr;
    QWebEngineProfile* m_browserProfile = nullptr;
    dialer::LineChanger* m_changer = nullptr;
    std::unique_ptr<netconfig::DnsControl> m_dnsControl;
};

} // namespace app
} // namespace qv
