// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/main_window_ui.h"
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
class CatalogueWidgetsView;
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

class DialPanel;
class StatusPresenter;

// How the window ends the program; tests replace it to stay alive.
using ProcessExit = std::function<void(int status)>;

// The main window: the window's life cycle (sign-in gate, first-show pass, close question, close),
// the tray and the rotation hot key. It is the view and the wiring: its widgets, menus and timers
// come from MainWindowUi, and the subsystems that drive them are created here and receive the
// widgets they touch.
class MainWindow final
  : public QMainWindow
  , private MainWindowUi
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)

public:
    MainWindow(AppState& state, platform::Platform& platform, Prompt& prompt, ProcessExit exit,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // Life cycle. startUp runs the modal sign-in; without success it closes the window, which
    // ends the program.
    void startUp();
    void runFirstShowPass();

    // Menu commands and the hot key.
    void showAbout();    // about
    void exitFromTray(); // exit
    void showFromTray(); // show from the tray
    void onModeOneChosen();
    void onModeTwoChosen();
    Status registerRotationHotKey(std::uint16_t key);
    void onRotationHotKey();
    // Reads the hot keys pressed since the last call (also run when the system signals them).
    void pollHotKeys();

    // Applies the texts of the current language to the window (the language switch of the
    // sign-in calls it).
    void applyLanguage();
    // Shows the signed-in account in the status panel: its name and account line, the state of
    // the connection and the public address the service saw.
    void showAccount(const QString& name, const QString& accountInfo);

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
    // The line catalogue: area selectors, the line list lineList and its model.
    catalogue::Catalogue* lineCatalogue() const { return m_catalogue; }
    // The latency measurement (batch and single test); a new connection stops its batch.
    catalogue::LatencyMeter* latencyMeter() const { return m_latency; }
    // The bypass route: its route list, adding and removing it, and the hidden buttons
    // (objectNames sButton1-3).
    netconfig::RouteControl* routeControl() const { return m_routes; }
    // The dialer: connect, the watch over a dial and a connection, disconnect.
    dialer::Dialer* lineDialer() const { return m_dialer; }
    // The DNS servers of the local and the VPN adapter: readLocalDns, setLocalDns, setVpnDns and
    // the restore of the local defaults.
    netconfig::DnsControl* dnsControl() const { return m_dnsControl.get(); }
    // The last balloon asked for (title, text), also when the system shows none.
    QPair<QString, QString> lastBalloon() const { return m_lastBalloon; }
    // Tells the user of a problem found while starting, once the window has first shown: as a
    // tray balloon, or in a box when there is no notification area.
    void tellAtFirstShow(const QString& text);

    // Shows the window's pages with the client's browser profile (see browser_profile.h); the
    // cleaning of browser traces works on it. Without one the pages use a profile in memory.
    void setBrowserProfile(QWebEngineProfile* profile);
    QWebEngineProfile* browserProfile() const { return m_browserProfile; }

    // Runs the modal sign-in during startUp; it sets account.signedIn on success.
    std::function<void()> signIn;

    // Starts the reminder of a newer version (the sign-in calls it when the service announces one).
    void startUpdateReminder();

signals:
    // The menu commands that open the account windows and the settings dialog.
    void registrationRequested();
    void topUpRequested();
    void passwordChangeRequested();
    void settingsRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // The banner and news pages run again after the window was hidden.
    void wakePages();

private:
    bool trayAvailable() const;

    void createSubsystems();
    // Tells the user once of each settings file found damaged and of the start's problems.
    void tellOfStartProblems();
    void createLineCatalogue();
    void createLineChanger();
    void createDialer();
    void wireCommands();
    void showPage(QWebEngineView* view, const QString& url);

    bool confirmClose();
    void closeDown();

    AppState& m_state;
    platform::Platform& m_platform;
    Prompt& m_prompt;
    ProcessExit m_exit;
    QSocketNotifier* m_hotKeyNotifier = nullptr;
    bool m_closing = false;
    bool m_closeFinished = false;
    bool m_firstShowDone = false;
    QPair<QString, QString> m_lastBalloon;
    QStringList m_firstShowNotices; // told by the first-show pass
    catalogue::CatalogueWidgetsView* m_lineView = nullptr;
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
    StatusPresenter* m_status = nullptr;
    std::unique_ptr<DialPanel> m_dialPanel;
};

} // namespace app
} // namespace qv
