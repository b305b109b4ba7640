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

template<class T>
T* named(T* object, const char* name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

QLabel* placed(QLabel* l, const char* name, const QRect& geometry)
{
    named(l, name);
    // Labels show texts from the service and the catalogue: plain text, never markup that
    // could make the label load a file or a page.
    l->setTextFormat(Qt::PlainText);
    l->setGeometry(geometry);
    return l;
}

QLabel* label(QWidget* parent, const char* name, const QRect& geometry)
{
    return placed(new QLabel(parent), name, geometry);
}

QLabel* statusLabel(QWidget* parent, const char* name, const QRect& geometry)
{
    return placed(new ui::ElidedLabel(parent), name, geometry);
}

QPushButton* button(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* b = named(new QPushButton(parent), name);
    b->setGeometry(geometry);
    return b;
}

QComboBox* combo(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* c = named(new QComboBox(parent), name);
    c->setGeometry(geometry);
    return c;
}

} // namespace

void MainWindowUi::setupUi(QMainWindow* window)
{
    auto* client = named(new QWidget(window), "client");
    client->setFixedSize(clientWidth, clientHeight);
    window->setCentralWidget(client);

    web1 = named(new QWebEngineView(client), "web1");
    web1->setGeometry(0, 0, 790, 75);

    sb = named(new QWidget(client), "sb");
    sb->setGeometry(0, 78, 120, 388);
    sb->setToolTip(QStringLiteral("选择你需要连接的国家或地区"));

    lineGroup = named(new QGroupBox(client), "lineGroup");
    lineGroup->setGeometry(125, 76, 360, 96);
    sLabel3 = label(lineGroup, "sLabel3", QRect(8, 20, 58, 22));
    IPAddrTxt = combo(lineGroup, "IPAddrTxt", QRect(68, 20, 284, 22));
    sLabel4 = label(lineGroup, "sLabel4", QRect(8, 46, 58, 22));
    rb_pptp = named(new QRadioButton(lineGroup), "rb_pptp");
    rb_pptp->setGeometry(68, 46, 66, 22);
    rb_pptp->setChecked(true);
    rb_lp2p = named(new QRadioButton(lineGroup), "rb_lp2p");
    rb_lp2p->setGeometry(136, 46, 66, 22);
    sCheckBox1 = named(new QCheckBox(lineGroup), "sCheckBox1");
    sCheckBox1->setGeometry(206, 46, 148, 22);
    sCheckBox1->setChecked(true);
    cesu = button(lineGroup, "cesu", QRect(68, 70, 136, 22));
    btn_speed = button(lineGroup, "btn_speed", QRect(212, 70, 140, 22));

    linenametxt = named(new QLineEdit(client), "linenametxt");
    linenametxt->setGeometry(125, 176, 280, 24);
    linenamesearch = button(client, "linenamesearch", QRect(410, 176, 75, 24));

    vt1 = named(new QTreeView(client), "vt1");
    vt1->setGeometry(125, 204, 360, 224);
    vt1->setRootIsDecorated(false);
    vt1->setUniformRowHeights(true);
    vt1->setContextMenuPolicy(Qt::CustomContextMenu);

    btn_conn = button(client, "btn_conn", QRect(125, 432, 175, 32));
    btn_disconn = button(client, "btn_disconn", QRect(310, 432, 175, 32));
    btn_disconn->setEnabled(false);

    web2 = named(new QWebEngineView(client), "web2");
    web2->setGeometry(490, 78, 300, 316);

    // The status panel at the bottom.
    auto* status = named(new QFrame(client), "statusPanel");
    status->setGeometry(0, 468, clientWidth, 45);
    status->setFrameShape(QFrame::StyledPanel);
    // Each label has the room its longest usual text needs in every language: the account line
    // with its expiry date and days left (about 360 pixels in English for a short name) and the
    // traffic line share the second row with the protocol.
    // A longer text (a dial error with its explanation, a long line or account name) ends in
    // "…" and is shown whole as the label's tooltip.
    statuslabel = statusLabel(status, "statuslabel", QRect(6, 2, 300, 20));
    linelabel = statusLabel(status, "linelabel", QRect(310, 2, 300, 20));
    localiplabel = statusLabel(status, "localiplabel", QRect(614, 2, 171, 20));
    protocollabel = statusLabel(status, "protocollabel", QRect(6, 23, 124, 20));
    datalabel = statusLabel(status, "datalabel", QRect(134, 23, 256, 20));
    userlabel = statusLabel(status, "userlabel", QRect(394, 23, 391, 20));
    QPalette red = statuslabel->palette();
    red.setColor(QPalette::WindowText, QColor(220, 0, 0));
    statuslabel->setPalette(red);

    // Controls outside the visible area: they hold state for other parts of the program.
    sLabel1 = label(client, "sLabel1", QRect(kHiddenLeft, 0, 60, 20));
    sLabel2 = label(client, "sLabel2", QRect(kHiddenLeft, 20, 60, 20));
    AreaTxt2 = combo(client, "AreaTxt2", QRect(kHiddenLeft, 40, 150, 22));
    AreaTxt2->setVisible(false);
    AreaTxt = combo(client, "AreaTxt", QRect(kHiddenLeft, 64, 150, 22));
    com_game = combo(client, "com_game", QRect(kHiddenLeft, 88, 150, 22));
    sLabel5 = label(client, "sLabel5", QRect(kHiddenLeft, 112, 60, 20));
    routetype = combo(client, "routetype", QRect(kHiddenLeft, 134, 150, 22));
    routetype->addItem(QStringLiteral("全局加速"));
    routetype->setCurrentIndex(0);
    routetype->setToolTip(QStringLiteral("全局加速：所有网络访问都经过线路"));
    routetype->setVisible(false);
    sButton1 = button(client, "sButton1", QRect(kHiddenLeft, 158, 100, 22));
    sButton2 = button(client, "sButton2", QRect(kHiddenLeft, 182, 100, 22));
    sButton3 = button(client, "sButton3", QRect(kHiddenLeft, 206, 100, 22));
    btn_conn2 = button(client, "btn_conn2", QRect(kHiddenLeft, 230, 100, 22));
    btn_zz = button(client, "btn_zz", QRect(kHiddenLeft, 254, 100, 22));
    Button1 = button(client, "Button1", QRect(kHiddenLeft, 278, 100, 22));
    for (QWidget* w : {static_cast<QWidget*>(sButton1), static_cast<QWidget*>(sButton2),
                       static_cast<QWidget*>(sButton3), static_cast<QWidget*>(btn_conn2),
                       static_cast<QWidget*>(btn_zz), static_cast<QWidget*>(Button1)}) {
        w->setVisible(false);
    }
    GroupBox1 = named(new QGroupBox(client), "GroupBox1");
    GroupBox1->setGeometry(kHiddenLeft, 300, 150, 60);
    Lab_card = label(GroupBox1, "Lab_card", QRect(4, 20, 140, 20));
    pan_button = named(new QWidget(client), "pan_button");
    pan_button->setGeometry(kHiddenLeft, 362, 150, 30);
    lbl_info = label(client, "lbl_info", QRect(kHiddenLeft, 394, 100, 20));
    lbl_info->setText(QStringLiteral("PNA/PNA"));
    lbl_info->setVisible(false);
    LabelSpeed = label(client, "LabelSpeed", QRect(kHiddenLeft, 416, 100, 20));
    LabelDataXmit = label(client, "LabelDataXmit", QRect(kHiddenLeft, 438, 100, 20));
    LabelDataRecv = label(client, "LabelDataRecv", QRect(kHiddenLeft, 460, 100, 20));
    connname = label(client, "connname", QRect(kHiddenLeft + 160, 0, 100, 20));
    clientip = label(client, "clientip", QRect(kHiddenLeft + 160, 22, 100, 20));
    serverip = label(client, "serverip", QRect(kHiddenLeft + 160, 44, 100, 20));
    Label1 = label(client, "Label1", QRect(kHiddenLeft + 160, 66, 100, 20));
    Label2 = label(client, "Label2", QRect(kHiddenLeft + 160, 88, 100, 20));
    sb001 = named(new QWidget(client), "sb001");
    sb001->setGeometry(kHiddenLeft + 160, 110, 100, 40);
    StatusBar1 = named(new QStatusBar(client), "StatusBar1");
    StatusBar1->setGeometry(kHiddenLeft + 160, 152, 300, 22);
    StatusBar1->setSizeGripEnabled(false);
    panel0 = named(new QLabel(StatusBar1), "StatusBar1Panel0");
    panel1 = named(new QLabel(StatusBar1), "StatusBar1Panel1");
    panel0->setTextFormat(Qt::PlainText);
    panel1->setTextFormat(Qt::PlainText);
    StatusBar1->addPermanentWidget(panel0, 1);
    StatusBar1->addPermanentWidget(panel1, 1);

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
    N2 = named(bar->addMenu(QString()), "N2");
    N11 = action(N2, "N11");
    N3 = action(N2, "N3");
    N4 = action(N2, "N4");
    N10 = action(N2, "N10");
    N10->setVisible(false);
    H1 = named(bar->addMenu(QString()), "H1");
    V1 = action(H1, "V1");
    A1 = action(H1, "A1");
    N12 = action(H1, "N12");
    N13 = action(H1, "N13");
    N1 = action(H1, "N1");
    H1->menuAction()->setVisible(false);
    O1 = named(bar->addMenu(QString()), "O1");
    N14 = action(O1, "N14");
    L2TPQ1 = action(O1, "L2TPQ1");
    L2TPQ1->setVisible(false);
    N15 = action(nullptr, "N15");
    bar->addAction(N15);
    onechangeline = action(nullptr, "onechangeline");
    bar->addAction(onechangeline);
    onechangeline->setVisible(false);

    taskmenu1 = named(new QMenu(window), "taskmenu1");
    N9 = action(taskmenu1, "N9");
    N7 = action(taskmenu1, "N7");
    N5 = action(taskmenu1, "N5");
    N5->setVisible(false);
    N6 = action(taskmenu1, "N6");
    N6->setVisible(false);
    N16 = action(taskmenu1, "N16");
    N8 = action(taskmenu1, "N8");

    linemenu = named(new QMenu(window), "linemenu");
    N17 = action(linemenu, "N17");
    N18 = action(linemenu, "N18");
    N19 = action(linemenu, "N19");

    mainshow = named(new QTimer(window), "mainshow");
    mainshow->setInterval(1000);

    RzTrayIcon1 = named(new QSystemTrayIcon(window->windowIcon(), window), "RzTrayIcon1");
    RzTrayIcon1->setContextMenu(taskmenu1);
}

} // namespace qv::app
