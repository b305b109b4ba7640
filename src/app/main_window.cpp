// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_window.h"

#include "app/app_icon.h"
#include "app/browser_profile.h"
#include "app/dial_panel.h"
#include "app/main_window_texts.h"
#include "app/skin.h"
#include "app/status_presenter.h"
#include "app/translations.h"
#include "catalogue/catalogue.h"
#include "catalogue/catalogue_widgets_view.h"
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
#include <utility>

Q_LOGGING_CATEGORY(lcApp, "qv.app")

namespace qv::app {

MainWindow::MainWindow(AppState& state, platform::Platform& platform, Prompt& prompt,
                       ProcessExit exit, QWidget* parent)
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
        connect(m_hotKeyNotifier, &QSocketNotifier::activated, this, &MainWindow::pollHotKeys);
    }
}

MainWindow::~MainWindow() = default;

// The subsystems that drive the window's widgets, each given the widgets it touches.
void MainWindow::createSubsystems()
{
    // The one writer of the status line, the line and traffic labels and the status panels.
    m_status = new StatusPresenter(
        {statusLabel, lineLabel, trafficLabel, statusPanel0, statusPanel1}, this);
    // The line catalogue and the latency measurement drive the line widgets.
    createLineCatalogue();
    // The route control keeps the bypass route; the hidden buttons run it directly.
    m_routes = new netconfig::RouteControl(m_state, m_prompt, *m_platform.ipHelper, this);
    connect(routeModeBox, &QComboBox::currentIndexChanged, m_routes,
            &netconfig::RouteControl::onRouteModeChanged);
    connect(m_routes, &netconfig::RouteControl::statusChanged, m_status,
            &StatusPresenter::showStatus);
    connect(addRouteButton, &QPushButton::clicked, m_routes,
            &netconfig::RouteControl::addBypassRoutes);
    connect(deleteRouteButton, &QPushButton::clicked, m_routes,
            &netconfig::RouteControl::removeBypassRoutes);
    connect(showAdaptersButton, &QPushButton::clicked, m_routes,
            &netconfig::RouteControl::showAdapters);

    // The checks of a connection: heartbeat and expiry check (the dialer's monitor starts and
    // stops their timers), and the update reminder (the sign-in starts it).
    service::SessionHooks sessionHooks;
    sessionHooks.disconnect = [this] { m_dialer->disconnectLine(); };
    sessionHooks.showStatus = [this](const QString& text) { m_status->showStatus(text); };
    sessionHooks.showBalloon = [this](const QString& title, const QString& text) {
        showBalloon(title, text);
    };
    m_heartbeat = new service::SessionHeartbeat(
        m_state, *m_platform.ras, [] { return QDateTime::currentDateTime(); }, m_prompt,
        sessionHooks, this);
    m_expiry = new service::ExpiryCheck(m_state, m_prompt, sessionHooks, this);
    m_updates = new service::UpdateReminder(m_state, sessionHooks.showBalloon, this);

    // Redial, rotation and the one-key change own their timers, which the dialer arms.
    createLineChanger();
    // The dialer connects, watches and disconnects the chosen line.
    createDialer();
    // The DNS control finds the local adapter through the gateway the route list recorded.
    m_dnsControl = std::make_unique<netconfig::DnsControl>(m_state, m_prompt, *m_platform.ipHelper,
                                                           *m_platform.ras, *m_platform.dns,
                                                           m_routes->routeList());
}

void MainWindow::setBrowserProfile(QWebEngineProfile* profile)
{
    m_browserProfile = profile;
    useBrowserProfile(bannerView, profile);
    useBrowserProfile(newsView, profile);
}

void MainWindow::wireCommands()
{
    connect(firstShowTimer, &QTimer::timeout, this, &MainWindow::runFirstShowPass);
    connect(trayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                    restoreFromTray();
                }
            });
    connect(aboutAction, &QAction::triggered, this, &MainWindow::showAbout);
    connect(trayAboutAction, &QAction::triggered, this, &MainWindow::showAbout);
    connect(exitAction, &QAction::triggered, this, &MainWindow::exitFromTray);
    connect(showWindowAction, &QAction::triggered, this, &MainWindow::showFromTray);
    connect(modeOneButton, &QRadioButton::clicked, this, &MainWindow::onModeOneChosen);
    connect(modeTwoButton, &QRadioButton::clicked, this, &MainWindow::onModeTwoChosen);

    connect(registerAction, &QAction::triggered, this, &MainWindow::registrationRequested);
    connect(topUpAction, &QAction::triggered, this, &MainWindow::topUpRequested);
    connect(changePasswordAction, &QAction::triggered, this, &MainWindow::passwordChangeRequested);
    for (QAction* opener : {settingsAction, traySettingsAction}) {
        connect(opener, &QAction::triggered, this, &MainWindow::settingsRequested);
    }

    // The hot key clicks the hidden one-key change.
    connect(changeLineAction, &QAction::triggered, m_changer, &dialer::LineChanger::changeLineNow);
    for (QWebEngineView* view : {bannerView, newsView}) {
        ui::showLocalPageOnFailure(
            view, [this] { return pickText(m_state.languageCode, msg::PageUnreachable); });
    }
}

QString MainWindow::caption() const
{
    // A simulated dialer never brings a tunnel up: the title says so, so no user mistakes it
    // for a protected connection.
    QString title = applicationTitle(m_state.languageCode);
    if (m_platform.ras && m_platform.ras->simulated()) {
        title += pickText(m_state.languageCode, msg::SimulatedDialer);
    }
    return title;
}

void MainWindow::applyLanguage()
{
    ui::applyTexts(this, mainWindowTexts(), m_state.languageCode);
    m_catalogue->applyLanguage();
    m_lineView->applyLanguage(m_state.languageCode);
    m_latency->applyLanguage();
    setWindowTitle(caption());
    useQtTranslations(m_state.languageCode);
}

void MainWindow::showAccount(const QString& name, const QString& accountInfo)
{
    const int code = m_state.languageCode;
    userLabel->setText(pickText(code, msg::UserLabel) + name + QStringLiteral("  ") +
                       ShownServiceText(accountInfo));
    m_status->showStatus(pickText(code, msg::Disconnected));
    localIpLabel->setText(pickText(code, msg::LocalIpLabel) +
                          ShownServiceText(m_state.service.clientPublicIp));
}

void MainWindow::startUp()
{
    // The adapter and route tables' facility; a failure is retried by every table reader.
    netconfig::LoadIpHelper(*m_platform.ipHelper);
    setWindowTitle(caption());
    if (signIn) {
        signIn();
    }
    if (!m_state.account.signedIn) {
        close();
        return;
    }
    // Shown even without a notification area: Qt docks the icon by itself when one appears later.
    trayIcon->show();
    setTrayHint(windowTitle());
    followNotificationArea();
    auto* trayWatch = new QTimer(this);
    trayWatch->setObjectName(QStringLiteral("trayWatch"));
    connect(trayWatch, &QTimer::timeout, this, &MainWindow::followNotificationArea);
    trayWatch->start(2000);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    wakePages();
    // The first-show pass runs from the timer about a second after the window is shown, and
    // only once: restoring from the tray or the task bar does not repeat it.
    if (!m_firstShowDone && !firstShowTimer->isActive()) {
        m_state.mainShowPending = true;
        firstShowTimer->start();
    }
}

void MainWindow::runFirstShowPass()
{
    if (m_state.mainShowPending) {
        // Fill the area selectors and open the remembered area.
        m_catalogue->showStartArea();

        // The dial check tokens.
        const service::CheckTokens tokens =
            service::deriveCheckTokens(m_state.account.nameDigest, m_state.account.passwordDigest);
        m_state.account.checkToken1 = tokens.CheckToken1;
        m_state.account.checkToken2 = tokens.CheckToken2;

        // The route mode records the bypass route and the default gateway of this moment; an
        // unreadable routing table leaves the route list empty, and nothing is routed; the
        // route control reports that itself, so the pass goes on.
        (void)m_routes->onRouteModeChanged(routeModeBox->currentIndex());

        m_status->showLine(pickText(m_state.languageCode, msg::LinePrefix) +
                           lineBox->currentText());
        showPage(bannerView, service::serviceUrl(m_state.service.host, service::path::MainTopPage));
        showPage(newsView, service::serviceUrl(m_state.service.host, service::path::NewsPage));

        // The local adapter's DNS servers, for a later restore of the local defaults.
        m_dnsControl->readLocalDns();
        m_firstShowDone = true;
        tellOfStartProblems();
    }
    m_state.mainShowPending = false;
    firstShowTimer->stop();
}

void MainWindow::showPage(QWebEngineView* view, const QString& url)
{
    const QUrl address(url);
    if (m_state.service.host.isEmpty() || !address.isValid()) {
        view->setHtml(ui::localPage(pickText(m_state.languageCode, msg::PageUnreachable)));
        return;
    }
    view->load(address);
}

bool MainWindow::confirmClose()
{
    if (!m_state.dial.connected) {
        return true;
    }
    const auto answer = m_prompt.question(applicationTitle(m_state.languageCode),
                                          pickText(m_state.languageCode, msg::CloseQuestion));
    if (answer == Prompt::Answer::Yes) {
        return true;
    }
    setWindowState(windowState() | Qt::WindowMinimized);
    return false;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_closeFinished) {
        event->accept();
        return;
    }
    if (!m_closing && !confirmClose()) {
        event->ignore();
        return;
    }
    closeDown();
    event->accept();
}

void MainWindow::closeDown()
{
    m_closing = true;
    // Everything in progress stops now: a connect waiting for its line check or its
    // preparation dials nothing after this, and no timer starts a new dial.
    m_dialer->endProgram();
    // 1. The catalogue remembers the area and the line (needs the right to write the machine's
    // settings; a refusal is ignored).
    if (m_state.account.signedIn) {
        m_catalogue->writeRememberedSelection();
    }
    // 2. Release the hot key and its atom. The program ends right after: a key that cannot be
    // released goes with the process's connection to the display.
    (void)m_platform.hotKeys->unregisterKey(m_state.hotKeyId);
    m_platform.hotKeys->deleteAtom(m_platform.hotKeys->addAtom("MyHotKey"));
    // 3. Tell a running latency batch to stop.
    m_latency->stopBatch();
    // 4. Remove the bypass route when a connection added it.
    m_routes->removeLoadedRoutes();
    // 5. Hang up what the client dialed and delete its temporary entry.
    m_dialer->releaseDial();

    // 6. The tray icon leaves the notification area.
    trayIcon->hide();
    // 7. Leftover route files of older versions.
    QFile::remove(m_state.appFolder + QStringLiteral("delroute.bat"));
    QFile::remove(m_state.appFolder + QStringLiteral("route.bat"));
    m_closeFinished = true;
    // 8. The program ends with status 0.
    if (m_exit) {
        m_exit(0);
    }
}

void MainWindow::setStatusPanel(int panel, const QString& text)
{
    m_status->showPanel(panel, text);
}

QString MainWindow::statusPanel(int panel) const
{
    return m_status->panel(panel);
}

void MainWindow::showAbout()
{
    m_prompt.message(pickText(m_state.languageCode, msg::AboutCaption),
                     pickText(m_state.languageCode, msg::AboutText), Prompt::Icon::Information);
}

void MainWindow::onModeOneChosen()
{
    protocolLabel->setText(pickText(m_state.languageCode, msg::ProtocolModeOne));
}

void MainWindow::onModeTwoChosen()
{
    protocolLabel->setText(pickText(m_state.languageCode, msg::ProtocolModeTwo));
}

void MainWindow::startUpdateReminder()
{
    m_updates->reminderTimer()->start();
}

} // namespace qv::app
