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

// The main window's widgets, menus, tray icon and timers, as a form designer would describe them:
// setupUi() builds them with their names, places and fixed properties, and wires nothing. The
// window keeps this struct to itself and hands each subsystem the widgets it drives.
struct MainWindowUi
{
    // Builds every widget, menu and the tray icon of `window` (which owns them) and the window's
    // own timer; texts come later from the window's text table.
    void setupUi(QMainWindow* window);

    // The size of the window's client area.
    static constexpr int clientWidth = 791;
    static constexpr int clientHeight = 513;

    // The named widgets (also reachable by objectName).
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

    // The panels of StatusBar1.
    QLabel* panel0 = nullptr;
    QLabel* panel1 = nullptr;

    // The window's own timer: the first-show pass, about a second after the first show.
    QTimer* mainshow = nullptr;
    // The timers of the subsystems, all off at creation; their owners create, start and stop
    // them, and the wiring records them here so that every timer of the window can be found in
    // one place. The heartbeat, expiry check and update reminder own statuscheck, datecheck and
    // vercheck; the dialer the watch timers; the line changer the last three.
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
};

} // namespace qv::app
