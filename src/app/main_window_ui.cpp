// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_window_ui.h"

#include "ui/elided_label.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeView>
#include <QWebEngineView>

namespace qv::app {

namespace {

// Controls that only hold state for other parts of the program sit beyond the visible area.
constexpr int kHiddenLeft = 819;

// Sets the objectName from a Latin-1 name and hands back the same pointer, so creating, naming and
// storing a widget fit in one expression; the objectName is what the window's text table and tests
// look the widget up by.
template<class T>
T* named(T* object, const char* name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

// The step both label helpers share: name the label, make it plain text and give it its fixed
// place; it returns the label so the caller can keep it in a member in the same line.
QLabel* placed(QLabel* l, const char* name, const QRect& geometry)
{
    named(l, name);
    // Labels show texts from the service and the catalogue: plain text, never markup that
    // could make the label load a file or a page.
    l->setTextFormat(Qt::PlainText);
    l->setGeometry(geometry);
    return l;
}

// A plain QLabel that takes its text as it is.
QLabel* label(QWidget* parent, const char* name, const QRect& geometry)
{
    return placed(new QLabel(parent), name, geometry);
}

// Placed the same way as label(), but built as a ui::ElidedLabel, which the status panel uses for
// texts that can grow.
QLabel* elidedLabel(QWidget* parent, const char* name, const QRect& geometry)
{
    return placed(new ui::ElidedLabel(parent), name, geometry);
}

// A push button with its name and place; the text comes later from the text table.
QPushButton* button(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* b = named(new QPushButton(parent), name);
    b->setGeometry(geometry);
    return b;
}

// A combo box with its name and place and no items; callers add items where a box needs them.
QComboBox* combo(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* c = named(new QComboBox(parent), name);
    c->setGeometry(geometry);
    return c;
}

} // namespace

// Builds everything at fixed pixel positions inside a client widget of fixed size, so every QRect
// below is measured from the client's top left and stays valid. Widgets are created in the order
// of the members they fill, and no signal is connected here.
void MainWindowUi::setupUi(QMainWindow* window)
{
    auto* client = named(new QWidget(window), "client");
    // The fixed size (791 by 513) keeps the absolute geometries below from being stretched or cut
    // by a resize.
    client->setFixedSize(clientWidth, clientHeight);
    window->setCentralWidget(client);

    bannerView = named(new QWebEngineView(client), "web1");
    bannerView->setGeometry(0, 0, 790, 75);

    areaBarHost = named(new QWidget(client), "sb");
    areaBarHost->setGeometry(0, 78, 120, 388);
    areaBarHost->setToolTip(QStringLiteral("选择你需要连接的国家或地区"));

    lineGroup = named(new QGroupBox(client), "lineGroup");
    lineGroup->setGeometry(125, 76, 360, 96);
    // Inside the group the captions start at x 8 and are 58 wide, and the controls start at x 68;
    // the three rows sit at y 20, 46 and 70.
    lineCaptionLabel = label(lineGroup, "sLabel3", QRect(8, 20, 58, 22));
    lineBox = combo(lineGroup, "IPAddrTxt", QRect(68, 20, 284, 22));
    modeCaptionLabel = label(lineGroup, "sLabel4", QRect(8, 46, 58, 22));
    modeOneButton = named(new QRadioButton(lineGroup), "rb_pptp");
    modeOneButton->setGeometry(68, 46, 66, 22);
    // Both mode buttons share lineGroup as their parent, so Qt's automatic exclusivity lets only
    // one stay checked; mode one is the starting choice.
    modeOneButton->setChecked(true);
    modeTwoButton = named(new QRadioButton(lineGroup), "rb_lp2p");
    modeTwoButton->setGeometry(136, 46, 66, 22);
    strongEncryptionCheck = named(new QCheckBox(lineGroup), "sCheckBox1");
    strongEncryptionCheck->setGeometry(206, 46, 148, 22);
    strongEncryptionCheck->setChecked(true);
    singleTestButton = button(lineGroup, "cesu", QRect(68, 70, 136, 22));
    batchTestButton = button(lineGroup, "btn_speed", QRect(212, 70, 140, 22));

    searchEdit = named(new QLineEdit(client), "linenametxt");
    searchEdit->setGeometry(125, 176, 280, 24);
    searchButton = button(client, "linenamesearch", QRect(410, 176, 75, 24));

    lineList = named(new QTreeView(client), "vt1");
    lineList->setGeometry(125, 204, 360, 224);
    // No root decoration and uniform row heights make the tree a flat list whose rows the view
    // does not have to measure one by one.
    lineList->setRootIsDecorated(false);
    lineList->setUniformRowHeights(true);
    // With a custom policy the view shows no menu of its own and only emits
    // customContextMenuRequested; lineListMenu below is built for a handler of that signal to
    // show.
    lineList->setContextMenuPolicy(Qt::CustomContextMenu);

    connectButton = button(client, "btn_conn", QRect(125, 432, 175, 32));
    disconnectButton = button(client, "btn_disconn", QRect(310, 432, 175, 32));
    // Disconnect starts disabled, since the window opens with no connection.
    disconnectButton->setEnabled(false);

    newsView = named(new QWebEngineView(client), "web2");
    newsView->setGeometry(490, 78, 300, 316);

    // The status panel at the bottom.
    auto* status = named(new QFrame(client), "statusPanel");
    // 468 plus 45 ends the panel exactly at the client height of 513.
    status->setGeometry(0, 468, clientWidth, 45);
    status->setFrameShape(QFrame::StyledPanel);
    // Each label has the room its longest usual text needs in every language: the account line
    // with its expiry date and days left (about 360 pixels in English for a short name) and the
    // traffic line share the second row with the protocol.
    // A longer text (a dial error with its explanation, a long line or account name) ends in
    // "…" and is shown whole as the label's tooltip.
    statusLabel = elidedLabel(status, "statuslabel", QRect(6, 2, 300, 20));
    // The first row splits 6..306, 310..610 and 614..785, and the second row below splits 6..130,
    // 134..390 and 394..785; each row stops 6 pixels short of the 791-pixel client width.
    lineLabel = elidedLabel(status, "linelabel", QRect(310, 2, 300, 20));
    localIpLabel = elidedLabel(status, "localiplabel", QRect(614, 2, 171, 20));
    protocolLabel = elidedLabel(status, "protocollabel", QRect(6, 23, 124, 20));
    trafficLabel = elidedLabel(status, "datalabel", QRect(134, 23, 256, 20));
    userLabel = elidedLabel(status, "userlabel", QRect(394, 23, 391, 20));

    // Controls outside the visible area: they hold state for other parts of the program.
    areaCaptionLabel = label(client, "sLabel2", QRect(kHiddenLeft, 20, 60, 20));
    // 819 lies 28 pixels past the 791-pixel client width, so these controls are clipped even where
    // they stay visible; the ones that must not be drawn at all are also hidden.
    areaBox = combo(client, "AreaTxt2", QRect(kHiddenLeft, 40, 150, 22));
    areaBox->setVisible(false);
    areaListBox = combo(client, "AreaTxt", QRect(kHiddenLeft, 64, 150, 22));
    gameBox = combo(client, "com_game", QRect(kHiddenLeft, 88, 150, 22));
    routeCaptionLabel = label(client, "sLabel5", QRect(kHiddenLeft, 112, 60, 20));
    routeModeBox = combo(client, "routetype", QRect(kHiddenLeft, 134, 150, 22));
    // The route mode box holds a single item, and index 0 selects it.
    routeModeBox->addItem(QStringLiteral("全局加速"));
    routeModeBox->setCurrentIndex(0);
    routeModeBox->setToolTip(QStringLiteral("全局加速：所有网络访问都经过线路"));
    routeModeBox->setVisible(false);
    addRouteButton = button(client, "sButton1", QRect(kHiddenLeft, 158, 100, 22));
    deleteRouteButton = button(client, "sButton2", QRect(kHiddenLeft, 182, 100, 22));
    showAdaptersButton = button(client, "sButton3", QRect(kHiddenLeft, 206, 100, 22));
    changeConnectButton = button(client, "btn_conn2", QRect(kHiddenLeft, 230, 100, 22));
    gameButton = button(client, "btn_zz", QRect(kHiddenLeft, 254, 100, 22));
    for (QWidget* w :
         {static_cast<QWidget*>(addRouteButton), static_cast<QWidget*>(deleteRouteButton),
          static_cast<QWidget*>(showAdaptersButton), static_cast<QWidget*>(changeConnectButton),
          static_cast<QWidget*>(gameButton)}) {
        w->setVisible(false);
    }
    latencyStateLabel = label(client, "lbl_info", QRect(kHiddenLeft, 394, 100, 20));
    latencyStateLabel->setText(QStringLiteral("PNA/PNA"));
    latencyStateLabel->setVisible(false);
    hiddenStatusBar = named(new QStatusBar(client), "StatusBar1");
    // The status bar sits even further out, at x 979, with its size grip off, since it is never
    // resized by the user.
    hiddenStatusBar->setGeometry(kHiddenLeft + 160, 152, 300, 22);
    hiddenStatusBar->setSizeGripEnabled(false);
    statusPanel0 = named(new QLabel(hiddenStatusBar), "StatusBar1Panel0");
    statusPanel1 = named(new QLabel(hiddenStatusBar), "StatusBar1Panel1");
    // These panels are created directly rather than through placed(), so they are set to plain
    // text here.
    statusPanel0->setTextFormat(Qt::PlainText);
    statusPanel1->setTextFormat(Qt::PlainText);
    // With stretch factor 1 each, the two panels share the bar's width in equal halves.
    hiddenStatusBar->addPermanentWidget(statusPanel0, 1);
    hiddenStatusBar->addPermanentWidget(statusPanel1, 1);

    // The menu bar, the tray menu and the line list's menu.
    auto action = [window](QMenu* menu, const char* name) {
        auto* a = named(new QAction(window), name);
        if (menu) {
            menu->addAction(a);
        }
        return a;
    };
    QMenuBar* bar = window->menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    // Menus are created with empty titles; their texts arrive later from the window's text table.
    accountMenu = named(bar->addMenu(QString()), "N2");
    registerAction = action(accountMenu, "N11");
    topUpAction = action(accountMenu, "N3");
    changePasswordAction = action(accountMenu, "N4");
    signInQueryAction = action(accountMenu, "N10");
    signInQueryAction->setVisible(false);
    helpMenu = named(bar->addMenu(QString()), "H1");
    tutorialAction = action(helpMenu, "V1");
    faqAction = action(helpMenu, "A1");
    readmeAction = action(helpMenu, "N12");
    newsAction = action(helpMenu, "N13");
    aboutAction = action(helpMenu, "N1");
    // The help menu starts hidden. followNotificationArea() shows it, with Exit added to it, only
    // when no notification area is available.
    helpMenu->menuAction()->setVisible(false);
    lineMenu = named(bar->addMenu(QString()), "O1");
    refreshLinesAction = action(lineMenu, "N14");
    forceL2tpAction = action(lineMenu, "L2TPQ1");
    forceL2tpAction->setVisible(false);
    settingsAction = action(nullptr, "N15");
    // Settings and the line change are top-level items of the bar itself. The line change is
    // hidden there, and onRotationHotKey() reaches it through trigger().
    bar->addAction(settingsAction);
    changeLineAction = action(nullptr, "onechangeline");
    bar->addAction(changeLineAction);
    changeLineAction->setVisible(false);

    trayMenu = named(new QMenu(window), "taskmenu1");
    showWindowAction = action(trayMenu, "N9");
    // Exit starts in the tray menu. followNotificationArea() can add the same action to the help
    // menu as well, because one QAction may appear in several menus.
    exitAction = action(trayMenu, "N7");
    trayConnectAction = action(trayMenu, "N5");
    trayConnectAction->setVisible(false);
    trayDisconnectAction = action(trayMenu, "N6");
    trayDisconnectAction->setVisible(false);
    traySettingsAction = action(trayMenu, "N16");
    trayAboutAction = action(trayMenu, "N8");

    lineListMenu = named(new QMenu(window), "linemenu");
    singleTestAction = action(lineListMenu, "N17");
    connectLineAction = action(lineListMenu, "N18");
    copyLineNameAction = action(lineListMenu, "N19");

    // The interval is one second, and nothing here starts the timer.
    firstShowTimer = named(new QTimer(window), "mainshow");
    firstShowTimer->setInterval(1000);

    // The tray icon takes the window's icon as it is at this moment, so an icon given to the
    // window only after setupUi() does not reach the tray through this line.
    trayIcon = named(new QSystemTrayIcon(window->windowIcon(), window), "RzTrayIcon1");
    trayIcon->setContextMenu(trayMenu);
}

} // namespace qv::app
