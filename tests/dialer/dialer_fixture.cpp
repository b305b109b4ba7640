// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialer_fixture.h"

#include "common/language.h"
#include "common/text_helpers.h"
#include "dialer/line_changer_texts.h"
#include "netconfig/fixtures.h"
#include "service/digests.h"
#include "service/http.h"
#include "service/request_layer.h"

#include <QCoreApplication>

namespace qv::dialer::test {

namespace {

// Seed for the suite's service process: its settings, one account matching the name and password
// SetUp signs in with, and one area. Each line row in that area holds a Chinese name, an English
// name, an address or host, a percentage and a final number.
constexpr char kSeed[] = R"([service]
public_ip = auto
bypass_ip = 203.0.113.80
latest_version = 8.5
update_mode = 1
service_host =
download_url = http://www.qivora.net/download/qvclient-setup.exe
rotation = 2
registration = open
trial_days = 1

[account]
name = demo
password = demo123
state = ok
expires = +365
computers = 2

[area]
name = 测试
name_en = Test
line = 发放 | Issued | 10.86.9.11 | 98% | 2
line = 自有 | Own | 10.86.9.12 | 95% | 1
line = 派生 | Derived | 10.86.9.13 | 91% | 4
line = 确认 | Confirmed | 10.86.9.14 | 88% | 0
line = 名称 | NameOnly | 10.86.9.15 | 90% | 8
line = 拒绝 | Refused | 10.86.9.91 | 90% | 1
line = 无应答 | Silent | 10.86.9.92 | 90% | 1
line = 不通 | Unreachable | 10.86.9.93 | 90% | 1
line = 掉线 | Drops | 10.86.9.94 | 90% | 1
line = 拒绝发放 | RefusedIssued | auth-fail.example | 90% | 2
)";

} // namespace

// Shared by every test of the suite. It lives from SetUpTestSuite to TearDownTestSuite, and SetUp
// fails its test at once if it is null.
qv::test::ServiceProcess* DialerFixture::s_service = nullptr;

// One service process serves the whole suite. If it cannot start, the assertion ends set-up and
// errorText says why.
void DialerFixture::SetUpTestSuite()
{
    qv::test::ServiceOptions options;
    options.seedText = kSeed;
    s_service = new qv::test::ServiceProcess(options);
    ASSERT_TRUE(s_service->start()) << s_service->errorText();
}

void DialerFixture::TearDownTestSuite()
{
    delete s_service;
    s_service = nullptr;
}

// Each test gets a fresh fake platform, clock origin, account state, widgets and dialer. The
// service process is reused, with its faults and its log cleared first.
void DialerFixture::SetUp()
{
    ASSERT_NE(s_service, nullptr);
    ASSERT_TRUE(s_service->clearFaults());
    s_service->clearLog();
    platform = platform::createFakePlatform();
    // The origin of the dialer's clock: services.now adds elapsedMs to it, so dial entry names
    // depend only on how far a test advances.
    startTime = QDateTime(QDate(2026, 6, 6), QTime(9, 5, 3, 45));

    // A signed-in account with its digests and the catalogue of the service.
    state.service.host = QString::fromStdString(s_service->checkHost());
    state.account.name = QStringLiteral("demo");
    state.account.password = QStringLiteral("demo123");
    state.account.info = QStringLiteral("到期日期：2027-06-06  剩余天数：365");
    const auto digests = service::deriveDigests(state.account.name, state.account.password);
    // Both check tokens chain MD5 hex digests: the first from the name and password digests with a
    // fixed suffix, the second from the first with another suffix.
    state.account.checkToken1 =
        Md5Hex(digests.NameDigest + digests.PasswordDigest + QStringLiteral("mirtsag"));
    state.account.checkToken2 = Md5Hex(state.account.checkToken1 + QStringLiteral("quembod"));
    // The line list is fetched from the service over HTTP and must name lines in the test area.
    // The log is then cleared again so that lineChecks counts only the test's own requests.
    const QString list = service::HttpGetText(
        service::lineListUrl(state.service.host, 0, digests.ListKey, state.account.name));
    state.lineList = catalogue::LineListDocument::parse(list);
    ASSERT_FALSE(state.lineList->lineNames(QString::fromUtf8(kArea)).isEmpty())
        << list.toStdString();
    s_service->clearLog();

    // Every widget and the model are parented to window, so resetting window deletes them all; w
    // keeps only raw pointers to them.
    window = std::make_unique<QWidget>();
    auto* parent = window.get();
    w.lineBox = new QComboBox(parent);
    w.areaBox = new QComboBox(parent);
    w.areaBox->addItem(QString::fromUtf8(kArea));
    w.lineBox->addItems(state.lineList->lineNames(QString::fromUtf8(kArea)));
    w.routeModeBox = new QComboBox(parent);
    w.routeModeBox->addItem(QStringLiteral("全局加速"));
    w.strongEncryptionCheck = new QCheckBox(parent);
    w.strongEncryptionCheck->setChecked(true);
    w.modeOneButton = new QRadioButton(parent);
    w.modeTwoButton = new QRadioButton(parent);
    w.modeOneButton->setChecked(true);
    w.connectButton = new QPushButton(parent);
    w.disconnectButton = new QPushButton(parent);
    w.disconnectButton->setEnabled(false);
    w.singleTestButton = new QPushButton(parent);
    w.batchTestButton = new QPushButton(parent);
    w.lineList = new QTreeView(parent);
    w.searchEdit = new QLineEdit(parent);
    w.searchButton = new QPushButton(parent);
    w.gameBox = new QComboBox(parent);
    w.gameButton = new QPushButton(parent);
    w.statusLabel = new QLabel(parent);
    w.lineLabel = new QLabel(parent);
    w.trafficLabel = new QLabel(parent);
    w.panel0 = new QLabel(parent);
    w.panel1 = new QLabel(parent);
    w.heartbeatTimer = new QTimer(parent);
    w.heartbeatTimer->setInterval(218000);
    w.expiryTimer = new QTimer(parent);
    w.expiryTimer->setInterval(900000);
    model = new catalogue::LineListModel(parent);
    w.lineList->setModel(model);
    presenter = std::make_unique<app::StatusPresenter>(app::StatusPresenter::Labels{
        w.statusLabel, w.lineLabel, w.trafficLabel, w.panel0, w.panel1});
    panel = std::make_unique<app::DialPanel>(w);

    // The route list holds the bypass route through the gateway of the office network.
    netconfig::test::fillOfficeNetwork(static_cast<platform::FakeIpHelper&>(*platform.ipHelper));
    state.service.bypassAddress = QStringLiteral("203.0.113.80");
    routes = std::make_unique<netconfig::RouteControl>(state, prompt, *platform.ipHelper);
    QObject::connect(routes.get(), &netconfig::RouteControl::statusChanged, presenter.get(),
                     &app::StatusPresenter::showStatus);
    (void)routes->onRouteModeChanged(w.routeModeBox->currentIndex());
    makeDialer();
}

// Order matters. The dialer and changer hold references to the routes, the state and the model,
// and the routes were built on the platform's IP helper, so those objects go first. Window goes
// last because it owns the widgets and the model the others point at.
void DialerFixture::TearDown()
{
    dialer.reset();
    changer.reset();
    routes.reset();
    panel.reset();
    presenter.reset();
    window.reset();
}

LineChangerServices DialerFixture::changerServices()
{
    LineChangerServices services;
    // The changer's waits move the fake clock at once instead of sleeping, and always return true.
    services.delayWithMessages = [this](int ms) {
        advance(ms);
        return true;
    };
    services.nowMs = [this] { return elapsedMs; };
    return services;
}

void DialerFixture::makeDialer()
{
    // A test may call this again to rebuild both objects over the same state; the old ones are
    // freed first.
    dialer.reset();
    changer.reset();

    // The line changer walks the list and the line box as the window's does.
    LineSelection selection;
    selection.focusedRow = [this] { return changerFocusedRow(); };
    selection.dialedLine = [this] { return w.lineBox->currentText(); };
    // Moves the list's current row to the row with this id. The box follows only when it holds the
    // exact name; otherwise findText gives -1 and the box stays as it was.
    selection.select = [this](quint64 rowId, const QString& name) {
        const QModelIndex index = model->index(model->rowOfId(rowId), 0);
        w.lineList->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                 QItemSelectionModel::Rows);
        const int item = w.lineBox->findText(name, Qt::MatchExactly);
        if (item >= 0) {
            w.lineBox->setCurrentIndex(item);
        }
    };
    selection.focusList = [this] { w.lineList->setFocus(); };
    changer = std::make_unique<LineChanger>(state, prompt, *platform.ras, *model, *routes,
                                            std::move(selection), changerServices());
    // The redial and rotation timers belong to the changer; w only points at them.
    w.redialTimer = changer->redialTimer;
    w.rotationTimer = changer->rotationTimer;
    QObject::connect(changer.get(), &LineChanger::statusChanged, presenter.get(),
                     [this](const QString& text) {
                         presenter->showStatus(text);
                         // Rotation steps are counted by matching the status text against the
                         // next-line message in the current language, so changing languageCode
                         // changes which text counts.
                         if (text == pickText(state.languageCode, changemsg::NextLine)) {
                             ++rotationSteps;
                         }
                     });

    DialerWindow win;
    win.choice = [this] { return panel->choice(); };
    win.focusLineBox = [this] { panel->focusLineBox(); };
    win.focusedLine = [this] { return changerFocusedRow(); };
    DialerServices services;
    services.now = [this] { return startTime.addMSecs(elapsedMs); };
    // Each one-shot hook runs at the next wait of its kind, before time moves. It is moved out and
    // cleared before it runs, so a hook may set a new hook for the following wait without having
    // it erased.
    services.hangUpWait = [this](int ms) {
        if (duringHangUp) {
            auto f = std::move(duringHangUp);
            duringHangUp = nullptr;
            f();
        }
        advance(ms);
    };
    services.delayWithMessages = [this](int ms) {
        if (duringWait) {
            auto f = std::move(duringWait);
            duringWait = nullptr;
            f();
        }
        advance(ms);
    };
    // Counts each tunnel restart, runs a one-shot hook if one is set, and returns whatever
    // restartResult the test chose.
    services.restartTunnelServices = [this] {
        ++restarts;
        if (duringRestart) {
            auto f = std::move(duringRestart);
            duringRestart = nullptr;
            f();
        }
        return restartResult;
    };
    dialer = std::make_unique<Dialer>(state, platform, prompt, *routes, std::move(win),
                                      std::move(services));
    app::showDialer(*dialer, *panel, *presenter);
    // The dialer is attached to the changer only here, because the changer is built before the
    // dialer exists.
    changer->attachDialer(dialer.get());

    // What the window does with the dialer's reports, with stand-ins for the heartbeat's and
    // the expiry check's timers and a fixed caption.
    QObject::connect(dialer.get(), &Dialer::statusPanelChanged, presenter.get(),
                     [this](int index, const QString& text) { panels[index] = text; });
    QObject::connect(dialer.get(), &Dialer::trafficShown, presenter.get(),
                     [this](const QString& text) { panels[1] = text; });
    QObject::connect(dialer.get(), &Dialer::connectionAnnounced, presenter.get(),
                     [this](const QString& notice, bool toTray) {
                         minimised += toTray ? 1 : 0;
                         balloons << QStringLiteral("Qivora动态VPN(国内) v8.5|") + notice;
                         ++latencyStops;
                     });
    // With service credentials, both the heartbeat and expiry timers start. Otherwise only the
    // heartbeat stops, and the expiry timer keeps whatever state it had.
    QObject::connect(dialer.get(), &Dialer::connected, presenter.get(),
                     [this](bool serviceCredentials) {
                         if (serviceCredentials) {
                             w.heartbeatTimer->start();
                             w.expiryTimer->start();
                         } else {
                             w.heartbeatTimer->stop();
                         }
                     });
    QObject::connect(dialer.get(), &Dialer::watchStopped, presenter.get(), [this] {
        w.heartbeatTimer->stop();
        w.expiryTimer->stop();
    });
}

std::optional<quint64> DialerFixture::changerFocusedRow() const
{
    // An invalid or out-of-range current index, as when nothing is selected, gives no row.
    const QModelIndex at = w.lineList->currentIndex();
    return at.isValid() && at.row() < model->rowCount()
               ? std::optional<quint64>(model->rowId(at.row()))
               : std::nullopt;
}

// Null when the platform's RAS is not the simulator; advance then moves only the fixture's clock.
platform::SimRas* DialerFixture::sim() const
{
    return dynamic_cast<platform::SimRas*>(platform.ras.get());
}

void DialerFixture::choose(const QString& line)
{
    // For a name not in the box, findText gives -1, which clears the current item, so the
    // assertion stops the test on an unknown line.
    w.lineBox->setCurrentIndex(w.lineBox->findText(line));
    ASSERT_EQ(w.lineBox->currentText(), line);
}

// Moves the fixture's clock, and moves the simulator's hand-driven timers by the same amount when
// it has them, keeping the two in step.
void DialerFixture::advance(qint64 ms)
{
    elapsedMs += ms;
    if (auto* s = sim(); s && s->manualTimers()) {
        s->manualTimers()->advance(ms);
    }
}

// Drives the dialer's timed handlers by hand in whole seconds, so a call with 1500 ms runs two
// steps and moves 2000 ms. The progress and connected-notice handlers fire every second while
// their timers run. Traffic fires every 4 seconds counted from dialStartedMs, and the watchdog
// fires only 14 seconds after the dial. After connectAndPlay, play(20000) runs traffic at 4, 8,
// 12, 16 and 20 seconds.
void DialerFixture::play(qint64 ms)
{
    for (qint64 t = 0; t < ms; t += 1000) {
        advance(1000);
        const qint64 sinceDial = elapsedMs - dialStartedMs;
        if (dialer->dialProgressTimer->isActive()) {
            dialer->onDialProgressTick();
        }
        if (dialer->connectedNoticeTimer->isActive()) {
            dialer->onConnectedNotice();
        }
        if (dialer->trafficTimer->isActive() && sinceDial % 4000 == 0) {
            dialer->onTrafficTick();
        }
        if (dialer->dialWatchdog->isActive() && sinceDial == 14000) {
            dialer->onDialWatchdog();
        }
    }
}

void DialerFixture::connectAndPlay(qint64 ms)
{
    EXPECT_EQ(dialer->connectLine(), DialRequest::Done);
    // Set only after connectLine returns, so any fake time spent in its waits is not counted by
    // play.
    dialStartedMs = elapsedMs;
    play(ms);
}

// Counts the service's logged requests whose path holds the line-check word.
int DialerFixture::lineChecks() const
{
    int n = 0;
    for (const QJsonObject& r : s_service->requests()) {
        if (r.value(QStringLiteral("path")).toString().contains(QStringLiteral("ipcheckqv85"))) {
            ++n;
        }
    }
    return n;
}

bool DialerFixture::entryExists() const
{
    // An empty entry name counts as absent without asking RAS; otherwise the platform's name check
    // must report that the entry exists.
    return !state.dial.entryName.isEmpty() &&
           platform.ras->validateEntryName(state.dial.entryName.toStdString()) ==
               platform::EntryNameCheck::Exists;
}

} // namespace qv::dialer::test
