// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_window.h"

#include "app/app_icon.h"
#include "app/browser_profile.h"
#include "app/main_window_texts.h"
#include "app/skin.h"
#include "app/translations.h"
#include "catalogue/catalogue.h"
#include "catalogue/latency_meter.h"
#include "common/app_state.h"
#include "common/language.h"
#include "common/prompt.h"
#include "common/text_helpers.h"
#include "dialer/dialer.h"
#include "dialer/line_changer.h"
#include "netconfig/dns_control.h"
#include "netconfig/ip_tables.h"
#include "netconfig/route_control.h"
#include "platform/platform.h"
#include "service/addresses.h"
#include "service/expiry_check.h"
#include "service/http.h"
#include "service/session_heartbeat.h"
#include "service/update_reminder.h"
#include "ui/named_texts.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeView>
#include <QWebEngineView>

Q_LOGGING_CATEGORY(lcApp, "qv.app")

namespace qv::app {

namespace {

constexpr int kClientWidth = 791;
constexpr int kClientHeight = 513;
// Controls that only hold state for other parts of the program sit beyond the visible area.
constexpr int kHiddenLeft = 819;

template<class T>
T* named(T* object, const char* name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

QLabel* label(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* l = named(new QLabel(parent), name);
    // Labels show texts from the service and the catalogue: plain text, never markup that
    // could make the label load a file or a page.
    l->setTextFormat(Qt::PlainText);
    l->setGeometry(geometry);
    return l;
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

QString unreachablePage(int languageCode)
{
    return QStringLiteral("<html><head><meta charset=\"utf-8\"></head>"
                          "<body style=\"font-family:sans-serif;color:#555;background:#fafafa;"
                          "margin:8px\"><p>%1</p></body></html>")
        .arg(pickText(languageCode, msg::PageUnreachable).toHtmlEscaped());
}

} // namespace

Tfrmmain::Tfrmmain(AppState& state, platform::Platform& platform, Prompt& prompt, ProcessExit exit,
                   QWidget* parent)
  : QMainWindow(parent)
  , m_state(state)
  , m_platform(platform)
  , m_prompt(prompt)
  , m_exit(std::move(exit))
{
    setObjectName(QStringLiteral("frmmain"));
    setWindowIcon(applicationIcon());
    setFont(mainWindowFont());
    buildWidgets();
    buildMenus();
    buildTimers();
    buildTray();
    createSubsystems();
    wireCommands();
    ui::applyDesignTexts(this, mainWindowDesignTexts());
    setWindowTitle(caption());
    // Fixed size, minimise but no maximise, centred on the screen.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    const int menuHeight = menuBar()->sizeHint().height();
    setFixedSize(kClientWidth, kClientHeight + menuHeight);
    if (const QScreen* screen = QApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }

    if (const int fd = m_platform.hotKeys->eventDescriptor(); fd >= 0) {
        m_hotKeyNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(m_hotKeyNotifier, &QSocketNotifier::activated, this, &Tfrmmain::pollHotKeys);
    }
}

Tfrmmain::~Tfrmmain() = default;

// The subsystems that drive the window's widgets, each given the widgets it touches.
void Tfrmmain::createSubsystems()
{
    // The line catalogue drives the area selectors, the area bar and the line list.
    catalogue::CatalogueWidgets lineWidgets;
    lineWidgets.AreaTxt2 = AreaTxt2;
    lineWidgets.AreaTxt = AreaTxt;
    lineWidgets.IPAddrTxt = IPAddrTxt;
    lineWidgets.com_game = com_game;
    lineWidgets.vt1 = vt1;
    lineWidgets.linenametxt = linenametxt;
    lineWidgets.linenamesearch = linenamesearch;
    lineWidgets.linelabel = linelabel;
    lineWidgets.sbContainer = sb;
    lineWidgets.linemenu = linemenu;
    lineWidgets.N17 = N17;
    lineWidgets.N18 = N18;
    lineWidgets.N19 = N19;
    m_catalogue = new catalogue::Catalogue(m_state, m_prompt, *m_platform.registry,
                                           &service::HttpGetText, lineWidgets, this);
    // The latency measurement: the batch on btn_speed, the single test on cesu and the line menu.
    catalogue::LatencyWidgets latencyWidgets;
    latencyWidgets.btn_speed = btn_speed;
    latencyWidgets.cesu = cesu;
    latencyWidgets.lbl_info = lbl_info;
    latencyWidgets.IPAddrTxt = IPAddrTxt;
    latencyWidgets.AreaTxt2 = AreaTxt2;
    latencyWidgets.mainWindow = this;
    m_latency = new catalogue::LatencyMeter(m_state, m_prompt, *m_platform.icmp, *m_platform.timers,
                                            *m_catalogue->model(), latencyWidgets, this);
    // The route control keeps the bypass route; the hidden buttons run it directly.
    m_routes = new netconfig::RouteControl(m_state, m_prompt, *m_platform.ipHelper,
                                           netconfig::RouteWidgets{routetype, statuslabel}, this);
    connect(sButton1, &QPushButton::clicked, m_routes, &netconfig::RouteControl::addroutes);
    connect(sButton2, &QPushButton::clicked, m_routes, &netconfig::RouteControl::delroutes);
    connect(sButton3, &QPushButton::clicked, m_routes, &netconfig::RouteControl::sButton3Click);

    // The checks of a connection: heartbeat and expiry check (the dialer's monitor starts and
    // stops their timers), and the update reminder (the sign-in starts it).
    service::SessionHooks sessionHooks;
    sessionHooks.disconnect = [this] { m_dialer->btn_disconnClick(); };
    sessionHooks.showStatus = [this](const QString& text) { statuslabel->setText(text); };
    sessionHooks.showBalloon = [this](const QString& title, const QString& text) {
        showBalloon(title, text);
    };
    m_heartbeat = new service::SessionHeartbeat(
        m_state, *m_platform.ras, [] { return QDateTime::currentDateTime(); }, m_prompt,
        sessionHooks, this);
    m_expiry = new service::ExpiryCheck(m_state, m_prompt, sessionHooks, this);
    m_updates = new service::UpdateReminder(m_state, sessionHooks.showBalloon, this);
    statuscheck = m_heartbeat->timer();
    datecheck = m_expiry->timer();
    vercheck = m_updates->timer();

    // Redial, rotation and the one-key change own their timers, which the dialer arms.
    createLineChanger();
    // The dialer connects, watches and disconnects the chosen line.
    createDialer();
    // The DNS control finds the local adapter through the gateway the route list recorded.
    m_dnsControl = std::make_unique<netconfig::DnsControl>(m_state, m_prompt, *m_platform.ipHelper,
                                                           *m_platform.ras, *m_platform.dns,
                                                           m_routes->routerlist());
}

void Tfrmmain::setBrowserProfile(QWebEngineProfile* profile)
{
    m_browserProfile = profile;
    useBrowserProfile(web1, profile);
    useBrowserProfile(web2, profile);
}

void Tfrmmain::buildWidgets()
{
    auto* client = named(new QWidget(this), "client");
    client->setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(client);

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
    status->setGeometry(0, 468, kClientWidth, 45);
    status->setFrameShape(QFrame::StyledPanel);
    // Each label has the room its longest usual text needs in every language: the account line
    // with its expiry date and days left (about 360 pixels in English for a short name) and the
    // traffic line share the second row with the protocol.
    statuslabel = label(status, "statuslabel", QRect(6, 2, 300, 20));
    linelabel = label(status, "linelabel", QRect(310, 2, 300, 20));
    localiplabel = label(status, "localiplabel", QRect(614, 2, 171, 20));
    protocollabel = label(status, "protocollabel", QRect(6, 23, 124, 20));
    datalabel = label(status, "datalabel", QRect(134, 23, 256, 20));
    userlabel = label(status, "userlabel", QRect(394, 23, 391, 20));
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
    m_panel0 = named(new QLabel(StatusBar1), "StatusBar1Panel0");
    m_panel1 = named(new QLabel(StatusBar1), "StatusBar1Panel1");
    m_panel0->setTextFormat(Qt::PlainText);
    m_panel1->setTextFormat(Qt::PlainText);
    StatusBar1->addPermanentWidget(m_panel0, 1);
    StatusBar1->addPermanentWidget(m_panel1, 1);
}

void Tfrmmain::buildMenus()
{
    auto action = [this](QMenu* menu, const char* name) {
        auto* a = named(new QAction(this), name);
        if (menu) {
            menu->addAction(a);
        }
        return a;
    };
    QMenuBar* bar = menuBar();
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

    taskmenu1 = named(new QMenu(this), "taskmenu1");
    N9 = action(taskmenu1, "N9");
    N7 = action(taskmenu1, "N7");
    N5 = action(taskmenu1, "N5");
    N5->setVisible(false);
    N6 = action(taskmenu1, "N6");
    N6->setVisible(false);
    N16 = action(taskmenu1, "N16");
    N8 = action(taskmenu1, "N8");

    linemenu = named(new QMenu(this), "linemenu");
    N17 = action(linemenu, "N17");
    N18 = action(linemenu, "N18");
    N19 = action(linemenu, "N19");
}

void Tfrmmain::buildTimers()
{
    auto timer = [this](const char* name, int intervalMs) {
        auto* t = named(new QTimer(this), name);
        t->setInterval(intervalMs);
        return t;
    };
    mainshow = timer("mainshow", 1000);
    connect(mainshow, &QTimer::timeout, this, &Tfrmmain::mainshowTimer);
}

void Tfrmmain::buildTray()
{
    RzTrayIcon1 = named(new QSystemTrayIcon(windowIcon(), this), "RzTrayIcon1");
    RzTrayIcon1->setContextMenu(taskmenu1);
    connect(RzTrayIcon1, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                    restoreFromTray();
                }
            });
}

void Tfrmmain::wireCommands()
{
    connect(N1, &QAction::triggered, this, &Tfrmmain::N1Click);
    connect(N8, &QAction::triggered, this, &Tfrmmain::N1Click);
    connect(N7, &QAction::triggered, this, &Tfrmmain::N7Click);
    connect(N9, &QAction::triggered, this, &Tfrmmain::N9Click);
    connect(rb_pptp, &QRadioButton::clicked, this, &Tfrmmain::rb_pptpClick);
    connect(rb_lp2p, &QRadioButton::clicked, this, &Tfrmmain::rb_lp2pClick);
    connect(N14, &QAction::triggered, m_catalogue, &catalogue::Catalogue::N14Click);
    connect(N17, &QAction::triggered, m_latency, &catalogue::LatencyMeter::cesuClick);
    connect(m_catalogue, &catalogue::Catalogue::headerSorted, m_latency,
            &catalogue::LatencyMeter::ShowPoolStatus);

    // The hot key clicks the hidden one-key change.
    connect(onechangeline, &QAction::triggered, m_changer,
            &dialer::LineChanger::onechangelineClick);
    for (QWebEngineView* view : {web1, web2}) {
        connect(view, &QWebEngineView::loadFinished, this, [this, view](bool ok) {
            if (!ok && view->url().scheme() != QLatin1String("data") && !view->url().isEmpty()) {
                view->setHtml(unreachablePage(m_state.LanguageCode));
            }
        });
    }
}

QString Tfrmmain::caption() const
{
    // A simulated dialer never brings a tunnel up: the title says so, so no user mistakes it
    // for a protected connection.
    QString title = applicationTitle(m_state.LanguageCode);
    if (m_platform.ras && m_platform.ras->simulated()) {
        title += pickText(m_state.LanguageCode, msg::SimulatedDialer);
    }
    return title;
}

void Tfrmmain::applyLanguage()
{
    ui::applyTexts(this, mainWindowTexts(), m_state.LanguageCode);
    m_catalogue->applyLanguage();
    m_latency->applyLanguage();
    setWindowTitle(caption());
    useQtTranslations(m_state.LanguageCode);
}

void Tfrmmain::FormCreate()
{
    // The adapter and route tables' facility; a failure is retried by every table reader.
    netconfig::LoadIpHelper(*m_platform.ipHelper);
    setWindowTitle(caption());
    if (signIn) {
        signIn();
    }
    if (!m_state.SignedIn) {
        close();
        return;
    }
    // Shown even without a notification area: Qt docks the icon by itself when one appears later.
    RzTrayIcon1->show();
    setTrayHint(windowTitle());
    followNotificationArea();
    auto* trayWatch = new QTimer(this);
    trayWatch->setObjectName(QStringLiteral("trayWatch"));
    connect(trayWatch, &QTimer::timeout, this, &Tfrmmain::followNotificationArea);
    trayWatch->start(2000);
}

void Tfrmmain::followNotificationArea()
{
    // About and Exit live in the tray icon's menu. Without a notification area the help menu
    // carries them instead, so they stay reachable; it leaves again when the area appears.
    const bool tray = trayAvailable();
    if (!tray && !H1->actions().contains(N7)) {
        for (QAction* item : {V1, A1, N12, N13}) {
            item->setVisible(false);
        }
        H1->addAction(N7);
    }
    H1->menuAction()->setVisible(!tray);
}

bool Tfrmmain::trayAvailable() const
{
    return RzTrayIcon1->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void Tfrmmain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The first-show pass runs from the timer about a second after the window is shown, and
    // only once: restoring from the tray or the task bar does not repeat it.
    if (!m_firstShowDone && !mainshow->isActive()) {
        m_state.MainShowPending = true;
        mainshow->start();
    }
}

void Tfrmmain::mainshowTimer()
{
    if (m_state.MainShowPending) {
        // Fill the area selectors and open the remembered area.
        m_catalogue->showStartArea();

        // The dial check tokens.
        m_state.CheckToken1 =
            Md5Hex(m_state.NameDigest + m_state.PasswordDigest + QStringLiteral("mirtsag"));
        m_state.CheckToken2 = Md5Hex(m_state.CheckToken1 + QStringLiteral("quembod"));

        // The route mode records the bypass route and the default gateway of this moment; an
        // unreadable routing table leaves the route list empty, and nothing is routed; the
        // route control reports that itself, so the pass goes on.
        (void)m_routes->routetypeChange();

        linelabel->setText(pickText(m_state.LanguageCode, msg::LinePrefix) +
                           IPAddrTxt->currentText());
        showPage(web1, service::serviceUrl(m_state.ServiceHost, service::path::MainTopPage));
        showPage(web2, service::serviceUrl(m_state.ServiceHost, service::path::NewsPage));

        // The local adapter's DNS servers, for a later restore of the local defaults.
        m_dnsControl->getlocaldns();
        m_firstShowDone = true;
    }
    m_state.MainShowPending = false;
    mainshow->stop();
}

void Tfrmmain::showPage(QWebEngineView* view, const QString& url)
{
    const QUrl address(url);
    if (m_state.ServiceHost.isEmpty() || !address.isValid()) {
        view->setHtml(unreachablePage(m_state.LanguageCode));
        return;
    }
    view->load(address);
}

bool Tfrmmain::FormCloseQuery()
{
    if (!m_state.VpnConnected) {
        return true;
    }
    const auto answer = m_prompt.question(applicationTitle(m_state.LanguageCode),
                                          pickText(m_state.LanguageCode, msg::CloseQuestion));
    if (answer == Prompt::Answer::Yes) {
        return true;
    }
    setWindowState(windowState() | Qt::WindowMinimized);
    return false;
}

void Tfrmmain::closeEvent(QCloseEvent* event)
{
    if (m_closeFinished) {
        event->accept();
        return;
    }
    if (!m_closing && !FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void Tfrmmain::FormClose()
{
    m_closing = true;
    // 1. The catalogue remembers the area and the line (needs the right to write the machine's
    // settings; a refusal is ignored).
    if (m_state.SignedIn) {
        m_catalogue->writeRememberedSelection();
    }
    // 2. Release the hot key and its atom. The program ends right after: a key that cannot be
    // released goes with the process's connection to the display.
    (void)m_platform.hotKeys->unregisterKey(m_state.HotKeyId);
    m_platform.hotKeys->deleteAtom(m_platform.hotKeys->addAtom("MyHotKey"));
    // 3. Tell a running latency batch to stop.
    m_state.SpeedTestRunning = false;
    // 4. Remove the bypass route when a connection added it.
    if (m_state.RoutesLoaded) {
        m_routes->delroutes();
        m_state.RoutesLoaded = false;
    }
    // 5. Hang up what the client dialed and delete its temporary entry.
    m_dialer->ReleaseDialEntry();

    // 6. The tray icon leaves the notification area.
    RzTrayIcon1->hide();
    // 7. Leftover route files of older versions.
    QFile::remove(m_state.AppFolder + QStringLiteral("delroute.bat"));
    QFile::remove(m_state.AppFolder + QStringLiteral("route.bat"));
    m_closeFinished = true;
    // 8. The program ends with status 0.
    if (m_exit) {
        m_exit(0);
    }
}

void Tfrmmain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) {
        return;
    }
    // While the tray icon is shown, a minimised window leaves the task bar and lives in the tray.
    // Without a notification area it stays an ordinary minimised window, so it can always be found.
    if ((windowState() & Qt::WindowMinimized) && trayAvailable()) {
        QTimer::singleShot(0, this, &QWidget::hide);
    }
}

void Tfrmmain::minimizeToTray()
{
    setWindowState(windowState() | Qt::WindowMinimized);
}

void Tfrmmain::restoreFromTray()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    showNormal();
    raise();
    activateWindow();
}

void Tfrmmain::setTrayHint(const QString& text)
{
    RzTrayIcon1->setToolTip(text);
}

void Tfrmmain::showBalloon(const QString& title, const QString& text)
{
    if (trayAvailable() && QSystemTrayIcon::supportsMessages()) {
        RzTrayIcon1->showMessage(title, text, QSystemTrayIcon::Information, 10000);
    }
    m_lastBalloon = {title, text};
}

void Tfrmmain::setStatusPanel(int panel, const QString& text)
{
    (panel == 0 ? m_panel0 : m_panel1)->setText(text);
}

QString Tfrmmain::statusPanel(int panel) const
{
    return (panel == 0 ? m_panel0 : m_panel1)->text();
}

void Tfrmmain::N1Click()
{
    m_prompt.message(pickText(m_state.LanguageCode, msg::AboutCaption),
                     pickText(m_state.LanguageCode, msg::AboutText), Prompt::Icon::Information);
}

void Tfrmmain::N7Click()
{
    // A connection is taken down first, so the close asks no question.
    if (m_state.VpnConnected) {
        m_dialer->btn_disconnClick();
    }
    close();
}

void Tfrmmain::N9Click()
{
    restoreFromTray();
}

void Tfrmmain::rb_pptpClick()
{
    protocollabel->setText(pickText(m_state.LanguageCode, msg::ProtocolModeOne));
}

void Tfrmmain::rb_lp2pClick()
{
    protocollabel->setText(pickText(m_state.LanguageCode, msg::ProtocolModeTwo));
}

Status Tfrmmain::SetHotKeyClick(std::uint16_t key)
{
    const std::uint16_t atom = m_platform.hotKeys->addAtom("MyHotKey");
    m_state.HotKeyId = atom - 0xC000;
    Status registered = m_platform.hotKeys->registerKey(m_state.HotKeyId, key);
    if (!registered) {
        qCWarning(lcApp) << "the rotation hot key could not be registered:"
                         << QString::fromStdString(registered.error().message);
    }
    return registered;
}

void Tfrmmain::pollHotKeys()
{
    for (const int id : m_platform.hotKeys->takePressed()) {
        if (id == m_state.HotKeyId) {
            HotKeyDown();
        }
    }
}

void Tfrmmain::HotKeyDown()
{
    onechangeline->trigger();
}

} // namespace qv::app
