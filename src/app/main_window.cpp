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
#include "service/digests.h"
#include "service/expiry_check.h"
#include "service/http.h"
#include "service/session_heartbeat.h"
#include "service/update_reminder.h"
#include "ui/local_page.h"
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
    setupUi(this);
    createSubsystems();
    wireCommands();
    ui::applyDesignTexts(this, mainWindowDesignTexts());
    setWindowTitle(caption());
    // Fixed size, minimise but no maximise, centred on the screen.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    const int menuHeight = menuBar()->sizeHint().height();
    setFixedSize(clientWidth, clientHeight + menuHeight);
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

void Tfrmmain::wireCommands()
{
    connect(mainshow, &QTimer::timeout, this, &Tfrmmain::mainshowTimer);
    connect(RzTrayIcon1, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                    restoreFromTray();
                }
            });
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
        ui::showLocalPageOnFailure(
            view, [this] { return pickText(m_state.LanguageCode, msg::PageUnreachable); });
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

void Tfrmmain::showAccount(const QString& name, const QString& accountInfo)
{
    const int code = m_state.LanguageCode;
    userlabel->setText(pickText(code, msg::UserLabel) + name + QStringLiteral("  ") + accountInfo);
    statuslabel->setText(pickText(code, msg::Disconnected));
    localiplabel->setText(pickText(code, msg::LocalIpLabel) + m_state.ClientPublicIp);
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
        const service::CheckTokens tokens =
            service::deriveCheckTokens(m_state.NameDigest, m_state.PasswordDigest);
        m_state.CheckToken1 = tokens.CheckToken1;
        m_state.CheckToken2 = tokens.CheckToken2;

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
        view->setHtml(ui::localPage(pickText(m_state.LanguageCode, msg::PageUnreachable)));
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
    m_latency->stopBatch();
    // 4. Remove the bypass route when a connection added it.
    m_routes->removeLoadedRoutes();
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
    (panel == 0 ? panel0 : panel1)->setText(text);
}

QString Tfrmmain::statusPanel(int panel) const
{
    return (panel == 0 ? panel0 : panel1)->text();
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
