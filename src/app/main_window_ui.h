// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QSystemTrayIcon;
class QTimer;
class QTreeView;
class QWebEngineView;
class QWidget;

namespace qv::app {

// The main window's widgets, menus, tray icon and timers: setupUi() builds them with their
// objectNames, places and fixed properties, and wires nothing. Only the window reaches them; the
// subsystems get the values and reports they need through the window's wiring.
struct MainWindowUi
{
    // Builds every widget, menu and the tray icon of `window` (which owns them) and the window's
    // own timer; texts come later from the window's text table.
    void setupUi(QMainWindow* window);

    // The size of the window's client area.
    static constexpr int clientWidth = 791;
    static constexpr int clientHeight = 513;

    // The widgets, each with its objectName, by which tests and the text tables find it.
    QWebEngineView* bannerView = nullptr; // web1
    QWebEngineView* newsView = nullptr;   // web2
    QWidget* areaBarHost = nullptr;       // sb: container of the area bar
    QGroupBox* lineGroup = nullptr;
    QComboBox* lineBox = nullptr;               // IPAddrTxt
    QComboBox* areaBox = nullptr;               // AreaTxt2
    QComboBox* areaListBox = nullptr;           // AreaTxt
    QComboBox* gameBox = nullptr;               // com_game
    QComboBox* routeModeBox = nullptr;          // routetype
    QRadioButton* modeOneButton = nullptr;      // rb_pptp
    QRadioButton* modeTwoButton = nullptr;      // rb_lp2p
    QCheckBox* strongEncryptionCheck = nullptr; // sCheckBox1
    QPushButton* singleTestButton = nullptr;    // cesu
    QPushButton* batchTestButton = nullptr;     // btn_speed
    QLineEdit* searchEdit = nullptr;            // linenametxt
    QPushButton* searchButton = nullptr;        // linenamesearch
    QTreeView* lineList = nullptr;              // vt1
    QPushButton* connectButton = nullptr;       // btn_conn
    QPushButton* disconnectButton = nullptr;    // btn_disconn
    QPushButton* changeConnectButton = nullptr; // btn_conn2
    QPushButton* gameButton = nullptr;          // btn_zz
    QPushButton* addRouteButton = nullptr;      // sButton1
    QPushButton* deleteRouteButton = nullptr;   // sButton2
    QPushButton* showAdaptersButton = nullptr;  // sButton3
    QLabel* areaCaptionLabel = nullptr;         // sLabel2
    QLabel* lineCaptionLabel = nullptr;         // sLabel3
    QLabel* modeCaptionLabel = nullptr;         // sLabel4
    QLabel* routeCaptionLabel = nullptr;        // sLabel5
    QLabel* statusLabel = nullptr;              // statuslabel
    QLabel* lineLabel = nullptr;                // linelabel
    QLabel* protocolLabel = nullptr;            // protocollabel
    QLabel* localIpLabel = nullptr;             // localiplabel
    QLabel* trafficLabel = nullptr;             // datalabel
    QLabel* userLabel = nullptr;                // userlabel
    QLabel* latencyStateLabel = nullptr;        // lbl_info
    QStatusBar* hiddenStatusBar = nullptr;      // StatusBar1
    QSystemTrayIcon* trayIcon = nullptr;        // RzTrayIcon1

    // Menus and their items.
    QMenu* accountMenu = nullptr;            // N2
    QMenu* helpMenu = nullptr;               // H1
    QMenu* lineMenu = nullptr;               // O1
    QMenu* trayMenu = nullptr;               // taskmenu1
    QMenu* lineListMenu = nullptr;           // linemenu
    QAction* registerAction = nullptr;       // N11
    QAction* topUpAction = nullptr;          // N3
    QAction* changePasswordAction = nullptr; // N4
    QAction* signInQueryAction = nullptr;    // N10
    QAction* tutorialAction = nullptr;       // V1
    QAction* faqAction = nullptr;            // A1
    QAction* readmeAction = nullptr;         // N12
    QAction* newsAction = nullptr;           // N13
    QAction* aboutAction = nullptr;          // N1
    QAction* refreshLinesAction = nullptr;   // N14
    QAction* forceL2tpAction = nullptr;      // L2TPQ1
    QAction* settingsAction = nullptr;       // N15
    QAction* changeLineAction = nullptr;     // onechangeline
    QAction* showWindowAction = nullptr;     // N9
    QAction* exitAction = nullptr;           // N7
    QAction* trayConnectAction = nullptr;    // N5
    QAction* trayDisconnectAction = nullptr; // N6
    QAction* traySettingsAction = nullptr;   // N16
    QAction* trayAboutAction = nullptr;      // N8
    QAction* singleTestAction = nullptr;     // N17
    QAction* connectLineAction = nullptr;    // N18
    QAction* copyLineNameAction = nullptr;   // N19

    // The panels of hiddenStatusBar.
    QLabel* statusPanel0 = nullptr; // StatusBar1Panel0
    QLabel* statusPanel1 = nullptr; // StatusBar1Panel1

    // The window's own timer: the first-show pass, about a second after the first show.
    QTimer* firstShowTimer = nullptr; // mainshow
};

} // namespace qv::app
