// SPDX-License-Identifier: GPL-3.0-or-later
// Connecting, watching and disconnecting a line end to end: the bundled service answers the line
// checks, the simulated dialer plays the dials, and time moves by hand.
#include "common/text_helpers.h"
#include "dialer/dial_entry.h"
#include "dialer_fixture.h"
#include "netconfig/fixtures.h"
#include "platform/fake/memory_registry.h"
#include "platform/linux/ppp_ras.h"
#include "runtime/settings.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

namespace qv::dialer::test {
namespace {

using platform::rasstate::Connected;

// Shorthand that turns the UTF-8 literals used for line names and expected texts into QString.
QString u(const char* s)
{
    return QString::fromUtf8(s);
}

// Every credential kind: how the line is dialed, and whether the service was asked.
TEST_F(DialerFixture, EachModeDialsWithItsCredentialsAndAsksTheServiceOnlyWhenItMust)
{
    // One credential mode: the line to choose, how many line checks the service must log, whether
    // the dial keeps the user's own password, and a test on the credentials the simulated dialer
    // last dialed with.
    struct Case
    {
        const char* line;
        int lineChecks;
        bool ownPassword;
        std::function<bool(const platform::RasCredentials&)> credentials;
    };
    // The first two lines dial without asking the service. Each of the other three makes exactly
    // one line check.
    const Case cases[] = {
        {"自有", 0, true,
         [](const auto& c) { return c.userName == "demo" && c.password == "demo123"; }},
        {"派生", 0, true,
         [](const auto& c) {
             // The C++ literal "\\" is one backslash, so the expected user name is a prefix, one
             // backslash, then "demo".
             return c.userName == "kestrelon04\\demo" && c.password == "demo123";
         }},
        {"确认", 1, true,
         [](const auto& c) { return c.userName == "demo" && c.password == "demo123"; }},
        {"发放", 1, false,
         [](const auto& c) {
             // The issued credentials are generated, so only their shape is checked: a name that
             // starts with "qv" and ends with "-demo", and a 12-character password.
             return QString::fromStdString(c.userName).startsWith(QStringLiteral("qv")) &&
                    QString::fromStdString(c.userName).endsWith(QStringLiteral("-demo")) &&
                    c.password.size() == 12;
         }},
        {"名称", 1, true,
         [](const auto& c) {
             // Only the end of the name is fixed here, while the password stays the user's own.
             return QString::fromStdString(c.userName).endsWith(QStringLiteral("-demo")) &&
                    c.password == "demo123";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The log is cleared for each case, so lineChecks() counts only this case's requests.
        s_service->clearLog();
        choose(u(c.line));
        connectAndPlay();
        // The entry name is taken from the state after the connect and is the key under which the
        // simulator recorded the dial's credentials.
        const QString entry = state.dial.entryName;
        EXPECT_TRUE(c.credentials(sim()->lastDialCredentials(entry.toStdString())))
            << sim()->lastDialCredentials(entry.toStdString()).userName;
        EXPECT_EQ(lineChecks(), c.lineChecks);
        EXPECT_EQ(state.dial.ownPassword, c.ownPassword);
        EXPECT_TRUE(state.dial.connected);
        // The heartbeat and the expiry check run only for credentials the service issued.
        EXPECT_EQ(w.heartbeatTimer->isActive(), !c.ownPassword);
        EXPECT_EQ(w.expiryTimer->isActive(), !c.ownPassword);
        // Each case is disconnected, so the next case starts from an idle window with no
        // connection left.
        EXPECT_EQ(dialer->disconnectLine(), DialRequest::Done);
    }
    // The line check carried the agreed check code and the decoded server.
    choose(u("发放"));
    s_service->clearLog();
    connectAndPlay();
    const auto requests = s_service->requests();
    ASSERT_EQ(requests.size(), 1);
    // The form is an array of [name, value] pairs, and exactly four fields are expected.
    const QJsonArray form = requests.front().value(QStringLiteral("form")).toArray();
    ASSERT_EQ(form.size(), 4);
    EXPECT_EQ(form.at(0).toArray().at(1).toString(), QStringLiteral("10.86.9.11"));
    EXPECT_EQ(form.at(2).toArray().at(0).toString(), QStringLiteral("Upassword"));
    // The expected value is computed from the account's two check tokens and the fixed middle
    // text, so the test never has to hold a precomputed hash.
    EXPECT_EQ(
        form.at(3).toArray().at(1).toString(),
        Md5Hex(state.account.checkToken1 + QStringLiteral("729") + state.account.checkToken2));
}

TEST_F(DialerFixture, ADialLocksTheWindowThenTheConnectionIsShownAndAnnounced)
{
    // With minimise-to-tray on, the connection must minimise the window exactly once, as checked
    // below.
    state.settings.minimizeToTray = true;
    choose(u("自有"));
    // connectLine returns once the dial has started. No time has been played yet, so the checks
    // that follow see the window while it is dialing.
    EXPECT_EQ(dialer->connectLine(), DialRequest::Done);
    dialStartedMs = elapsedMs;
    // Dialing: locked, the watch running, the temporary entry written.
    EXPECT_FALSE(w.connectButton->isEnabled());
    EXPECT_TRUE(w.disconnectButton->isEnabled());
    EXPECT_FALSE(w.lineBox->isEnabled());
    EXPECT_FALSE(w.lineList->isEnabled());
    EXPECT_EQ(panels[0], u("正在建立连接"));
    EXPECT_EQ(w.statusLabel->text(), u("正在建立连接"));
    EXPECT_EQ(w.lineLabel->text(), u("连接线路：自有"));
    // All four timers of a running dial are active; each is named by its objectName in a failure.
    for (QTimer* t : {dialer->dialProgressTimer, dialer->connectedNoticeTimer, dialer->trafficTimer,
                      dialer->dialWatchdog}) {
        EXPECT_TRUE(t->isActive()) << t->objectName().toStdString();
    }
    EXPECT_TRUE(entryExists());
    EXPECT_EQ(state.dial.entryName, QStringLiteral("060695345"));
    EXPECT_TRUE(state.dial.uniqueId.startsWith(QStringLiteral("2026060695345")));
    // The unique id is 21 characters long: the 13-character prefix checked above plus 8 more.
    EXPECT_EQ(state.dial.uniqueId.size(), 13 + 8);
    EXPECT_TRUE(state.dial.routesLoaded);
    // The fixture's IP helper is the fake one, which records every route request it receives.
    const auto& ip = static_cast<platform::FakeIpHelper&>(*platform.ipHelper);
    ASSERT_EQ(ip.createRequests.size(), 1u);
    EXPECT_EQ(ip.createRequests.front().destination, netconfig::test::address(203, 0, 113, 80));

    // After one second the simulated line has not answered yet; it connects within the second
    // second of play.
    play(1000);
    EXPECT_FALSE(state.dial.connected);
    EXPECT_TRUE(balloons.isEmpty());
    play(1000);
    // Connected: shown, announced once, the entry gone, the watch handed to the redial poll.
    EXPECT_TRUE(state.dial.connected);
    EXPECT_EQ(w.statusLabel->text(), u("连接成功"));
    EXPECT_EQ(panels[0], u("服务器连接成功"));
    EXPECT_FALSE(entryExists());
    EXPECT_FALSE(dialer->dialProgressTimer->isActive());
    EXPECT_FALSE(dialer->dialWatchdog->isActive());
    EXPECT_FALSE(dialer->connectedNoticeTimer->isActive());
    EXPECT_TRUE(w.redialTimer->isActive());
    EXPECT_FALSE(w.batchTestButton->isEnabled());
    EXPECT_FALSE(w.gameBox->isEnabled());
    // The connection is announced with exactly one balloon, even though the dial timers ticked
    // several times.
    ASSERT_EQ(balloons.size(), 1);
    EXPECT_EQ(balloons.front(),
              u("Qivora动态VPN(国内) v8.5|用户名:demo\n到期日期：2027-06-06  剩余天数：365"));
    EXPECT_EQ(minimised, 1);
    EXPECT_EQ(latencyStops, 1);

    // Traffic and time grow while connected.
    play(8000);
    const QString first = w.trafficLabel->text();
    EXPECT_TRUE(first.startsWith(u("已加速:"))) << first.toStdString();
    EXPECT_TRUE(first.endsWith(u("在线时间:00:00:08"))) << first.toStdString();
    // The second panel shows the same text as the traffic label.
    EXPECT_EQ(panels[1], first);
    play(4000);
    // Four seconds later the traffic text has changed, and the online time reads 00:00:12.
    EXPECT_NE(w.trafficLabel->text(), first);
    EXPECT_TRUE(w.trafficLabel->text().endsWith(u("在线时间:00:00:12")));
    EXPECT_EQ(dialer->connectState(), Connected);
}

TEST_F(DialerFixture, WithoutMinimiseSettingTheBalloonIsShownButTheWindowStays)
{
    state.settings.minimizeToTray = false;
    // Language code 2 gives the English texts, as the expected "Connected" shows.
    state.languageCode = 2;
    choose(u("自有"));
    connectAndPlay();
    EXPECT_EQ(minimised, 0);
    ASSERT_EQ(balloons.size(), 1);
    // Only the part of the balloon in English is checked.
    EXPECT_TRUE(balloons.front().contains(QStringLiteral("|UserName:demo\n")));
    EXPECT_EQ(w.statusLabel->text(), QStringLiteral("Connected"));
}

// A dial the server ends: the message of its code, and the window idle with nothing left.
TEST_F(DialerFixture, ARefusedOrUnreachableLineEndsWithTheMessageOfItsCode)
{
    // One failing dial: the line, the language code, how many milliseconds to play, and the status
    // text it must end with.
    struct Case
    {
        const char* line;
        int language;
        qint64 playMs;
        const char* status;
    };
    // The same error code is shown in several languages; code 3 gives the traditional script. The
    // last row shows that a refused line with issued credentials gets the same 691 message.
    const Case cases[] = {
        {"拒绝", 0, 3000, "错误：691 用户名和密码无法验证"},
        {"拒绝", 2, 3000, "Error:691 Username or password cannot be verified"},
        {"不通", 0, 5000, "错误：800 可能您的网络有限制或此线路存在故障"},
        {"不通", 3, 5000, "錯誤：800 可能您的網絡有限制或此線路存在故障"},
        {"拒绝发放", 0, 3000, "错误：691 用户名和密码无法验证"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " " + std::to_string(c.language));
        state.languageCode = c.language;
        choose(u(c.line));
        // A refused line is given 3000 ms and an unreachable one 5000 ms before the window is
        // checked.
        connectAndPlay(c.playMs);
        EXPECT_EQ(w.statusLabel->text(), u(c.status));
        EXPECT_FALSE(state.dial.connected);
        EXPECT_TRUE(w.connectButton->isEnabled());
        EXPECT_FALSE(w.disconnectButton->isEnabled());
        // After a failure nothing is left behind: no routes, no handle, no entry and no
        // connection.
        EXPECT_FALSE(state.dial.routesLoaded);
        EXPECT_EQ(state.dial.rasHandle, 0u);
        EXPECT_FALSE(entryExists());
        EXPECT_TRUE(platform.ras->connections().empty());
        // None of the dial or account timers may still run after a failure.
        for (QTimer* t : {dialer->dialProgressTimer, dialer->trafficTimer, dialer->dialWatchdog,
                          w.heartbeatTimer, w.expiryTimer}) {
            EXPECT_FALSE(t->isActive()) << t->objectName().toStdString();
        }
        EXPECT_TRUE(balloons.isEmpty());
    }
}

// Every family of the error table, played by a dialer whose one server fails with that code.
TEST_F(DialerFixture, EveryErrorFamilyShowsItsMessage)
{
    // Each error code with its English message. The codes 720, 602 and 1000 share one message.
    const std::pair<int, const char*> cases[] = {
        {930, "Error:930 cannot be authenticated"},
        {619, "Error:619 May your network to limit or the line fault"},
        {756, "Error:756 System fault, please open the client or restart the computer"},
        {720, "Error:720 Unable to connect, please replace the line"},
        {602, "Error:602 Unable to connect, please replace the line"},
        {1000, "Error:1000 Unable to connect, please replace the line"},
        {615, "Error:615 The network helper cannot be reached: it is not installed, or the "
              "system bus does not run"},
        {616, "Error:616 This user may not dial: the network helper refused, ask the "
              "administrator to allow it"},
        {611, "Error:611 This computer failed to make the connection, please check the computer "
              "or restart the client"},
    };
    state.languageCode = 2;
    choose(u("自有"));
    for (const auto& [code, status] : cases) {
        SCOPED_TRACE(code);
        // The scenario rule names the chosen line's server and the code that server fails with.
        const std::string rule = "10.86.9.12 fail " + std::to_string(code) + " after=1";
        // Each case gets a new simulator with manual timers, and the dialer is rebuilt after the
        // swap so the case runs against that simulator.
        platform.ras = std::make_unique<platform::SimRas>(
            platform::SimScenario::parse(rule).value(), std::make_unique<platform::ManualTimers>());
        makeDialer();
        // Two seconds of play are enough for the failure to reach the window.
        connectAndPlay(2000);
        EXPECT_EQ(w.statusLabel->text(), QString::fromLatin1(status));
        EXPECT_TRUE(w.connectButton->isEnabled());
        EXPECT_TRUE(platform.ras->connections().empty());
    }
}

// A connection that drops is no longer watched as connected: the traffic line stops, and the
// state the redial poll reads says so.
TEST_F(DialerFixture, ADroppedConnectionStopsTheTrafficLine)
{
    choose(u("掉线"));
    // The line is given 40 seconds, enough for it to connect before it drops.
    connectAndPlay(40000);
    ASSERT_TRUE(state.dial.connected);
    const QString before = w.trafficLabel->text();
    // Eight more seconds leave the traffic text unchanged, because the traffic line stopped when
    // the connection dropped.
    play(8000);
    EXPECT_EQ(w.trafficLabel->text(), before);
    // The redial poll reads Disconnected from the same state.
    EXPECT_EQ(dialer->pollConnectState(), platform::rasstate::Disconnected);
}

TEST_F(DialerFixture, ALineThatNeverAnswersIsGivenUpAfterFourteenSeconds)
{
    choose(u("无应答"));
    // At 13 seconds the dial is still running: it can still be disconnected, and its entry still
    // exists.
    connectAndPlay(13000);
    EXPECT_TRUE(w.disconnectButton->isEnabled());
    EXPECT_TRUE(entryExists());
    // One more second reaches 14 seconds, and the watchdog gives up the line.
    play(1000);
    EXPECT_EQ(w.statusLabel->text(), u("不能连接，请更换其它线路再试"));
    EXPECT_FALSE(state.dial.connected);
    EXPECT_TRUE(w.connectButton->isEnabled());
    EXPECT_FALSE(entryExists());
    EXPECT_TRUE(platform.ras->connections().empty());
    EXPECT_FALSE(state.dial.routesLoaded);
    EXPECT_FALSE(dialer->dialWatchdog->isActive());
    // The follow-up of the dial keeps ticking but never calls a released dial connected.
    play(5000);
    EXPECT_FALSE(state.dial.connected);
    EXPECT_TRUE(balloons.isEmpty());
}

TEST_F(DialerFixture, DisconnectReturnsTheWindowToIdleFromEveryState)
{
    // While connected; the user's variant stops the rotation, the line change's keeps it.
    for (const bool user : {true, false}) {
        SCOPED_TRACE(user);
        choose(u("发放"));
        connectAndPlay();
        ASSERT_TRUE(state.dial.connected);
        // The rotation timer is started by hand so the test can see which disconnect variant stops
        // it.
        w.rotationTimer->start();
        const auto request = user ? dialer->disconnectLine() : dialer->disconnectForChange();
        EXPECT_EQ(request, DialRequest::Done);
        EXPECT_EQ(panels[0], u("连接已断开"));
        EXPECT_EQ(w.statusLabel->text(), u("连接已经断开"));
        EXPECT_FALSE(state.dial.connected);
        EXPECT_FALSE(state.dial.routesLoaded);
        EXPECT_EQ(state.dial.rasHandle, 0u);
        EXPECT_TRUE(platform.ras->connections().empty());
        EXPECT_TRUE(w.connectButton->isEnabled());
        EXPECT_FALSE(w.redialTimer->isActive());
        EXPECT_FALSE(w.heartbeatTimer->isActive());
        EXPECT_EQ(w.rotationTimer->isActive(), !user);
        // The rotation timer is stopped here so the next pass starts without it.
        w.rotationTimer->stop();
    }
    const auto& ip = static_cast<platform::FakeIpHelper&>(*platform.ipHelper);
    // Each of the two connections above had its bypass route deleted when it was disconnected.
    EXPECT_EQ(ip.deleteRequests.size(), 2u);

    // While dialing: the dial is hung up and its entry deleted; the later ticks stay idle.
    balloons.clear();
    choose(u("自有"));
    EXPECT_EQ(dialer->connectLine(), DialRequest::Done);
    dialStartedMs = elapsedMs;
    ASSERT_TRUE(entryExists());
    // A disconnect while dialing hangs up at once and removes the temporary entry.
    EXPECT_EQ(dialer->disconnectLine(), DialRequest::Done);
    EXPECT_FALSE(entryExists());
    EXPECT_TRUE(platform.ras->connections().empty());
    // Sixteen seconds is longer than the 14-second watchdog, so any late connection or watchdog
    // message would show up here.
    play(16000);
    EXPECT_FALSE(state.dial.connected);
    EXPECT_NE(w.statusLabel->text(), u("连接成功"));
    EXPECT_TRUE(balloons.isEmpty());

    // While idle: harmless.
    EXPECT_EQ(dialer->disconnectLine(), DialRequest::Done);
    EXPECT_EQ(w.statusLabel->text(), u("连接已经断开"));
}

TEST_F(DialerFixture, AConnectWhileConnectedHangsUpTheOldLineFirst)
{
    choose(u("自有"));
    connectAndPlay();
    const auto first = state.dial.rasHandle;
    advance(7);
    choose(u("派生"));
    connectAndPlay();
    EXPECT_TRUE(state.dial.connected);
    // The second connect dials a new connection with a new handle.
    EXPECT_NE(state.dial.rasHandle, first);
    const auto active = platform.ras->connections();
    // Only the new connection is active, so the old line was hung up before the new one was
    // dialed.
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active.front().handle, state.dial.rasHandle);
    // The bypass route was added by the first connect only.
    EXPECT_EQ(static_cast<platform::FakeIpHelper&>(*platform.ipHelper).createRequests.size(), 1u);
}

// The line check's failures: no answer, and an answer that names no user.
TEST_F(DialerFixture, ALineCheckWithoutUsableAnswerEndsTheAttemptWithItsMessage)
{
    choose(u("发放"));
    // With this fault set, the service gives the line check no usable answer.
    ASSERT_TRUE(s_service->setFault(8006, "refuse"));
    EXPECT_EQ(dialer->connectLine(), DialRequest::Done);
    // The attempt ends with a status text but no prompt box, and the window is idle again.
    EXPECT_EQ(w.statusLabel->text(), u("服务器繁忙或此时网络质量差，请更换线路或稍后再试"));
    EXPECT_TRUE(w.connectButton->isEnabled());
    EXPECT_FALSE(dialer->dialProgressTimer->isActive());
    EXPECT_TRUE(prompt.boxes.empty());
    // The faults are cleared so the second part starts from a normal service.
    ASSERT_TRUE(s_service->clearFaults());

    // The own-credential token followed by a line break is not the token.
    ASSERT_TRUE(s_service->setFault(8006, "body:h4n8r2w6t0y3p7k1m5q9v3x7z1b5d9f2\r\n", "ipcheck"));
    EXPECT_EQ(dialer->connectLine(), DialRequest::Done);
    // This failure is reported in exactly one prompt box, and the status shows the line as
    // disconnected.
    ASSERT_EQ(prompt.boxes.size(), 1u);
    EXPECT_EQ(prompt.lastText(), u("无法向服务器查询线路信息，请重新尝试连接或稍后再试."));
    EXPECT_EQ(w.statusLabel->text(), u("连接已经断开"));
    EXPECT_TRUE(w.connectButton->isEnabled());
    EXPECT_TRUE(platform.ras->connections().empty());
}

TEST_F(DialerFixture, ALineMissingFromTheCatalogueLeavesTheWindowLockedWithAWayBack)
{
    // A name is added to the box that the catalogue does not hold.
    w.lineBox->addItem(u("不存在"));
    choose(u("不存在"));
    EXPECT_EQ(dialer->connectLine(), DialRequest::Done);
    EXPECT_EQ(prompt.lastText(), u("发生错误，请关闭程序再重新运行"));
    // After this error the window stays locked; its only way out is the disconnect button, which
    // stays enabled.
    EXPECT_FALSE(w.connectButton->isEnabled());
    EXPECT_TRUE(w.disconnectButton->isEnabled());
    EXPECT_TRUE(platform.ras->connections().empty());
    // The disconnect unlocks the window again.
    EXPECT_EQ(dialer->disconnectLine(), DialRequest::Done);
    EXPECT_TRUE(w.connectButton->isEnabled());

    // No line at all: only the focus moves.
    w.lineBox->setCurrentIndex(-1);
    // The prompt boxes are cleared so the emptiness check below covers only this connect.
    prompt.boxes.clear();
    EXPECT_EQ(dialer->connectLine(), DialRequest::Done);
    EXPECT_TRUE(prompt.boxes.empty());
    EXPECT_TRUE(w.connectButton->isEnabled());
}

// Requests that arrive while a connect waits for the window: a second connect is refused, a
// disconnect makes the connect give up before it dials.
TEST_F(DialerFixture, NoSecondDialStartsWhileAConnectIsRunning)
{
    choose(u("发放"));
    DialRequest second = DialRequest::Done;
    // duringWait is run by the fixture while the connect waits. A connectForChange from there is
    // refused, and the first connect still finishes with one connection and one line check.
    duringWait = [&] { second = dialer->connectForChange(); };
    EXPECT_EQ(dialer->connectLine(), DialRequest::Done);
    EXPECT_EQ(second, DialRequest::Refused);
    EXPECT_EQ(platform.ras->connections().size(), 1u);
    EXPECT_EQ(lineChecks(), 1);

    DialRequest stop = DialRequest::Done;
    // A disconnect during the wait is deferred and makes the connect stop before it dials. The
    // window ends idle, and the dialer is no longer busy.
    duringWait = [&] { stop = dialer->disconnectLine(); };
    EXPECT_EQ(dialer->connectLine(), DialRequest::Done);
    EXPECT_EQ(stop, DialRequest::Deferred);
    EXPECT_TRUE(platform.ras->connections().empty());
    EXPECT_FALSE(entryExists());
    EXPECT_FALSE(dialer->dialProgressTimer->isActive());
    EXPECT_TRUE(w.connectButton->isEnabled());
    EXPECT_EQ(w.statusLabel->text(), u("连接已经断开"));
    EXPECT_FALSE(dialer->busy());
}

// The entry written for every tunnel type, security choice and language.
TEST_F(DialerFixture, TheEntryFollowsTunnelSecurityAndLanguage)
{
    // One entry setup: the tunnel type, the strong-encryption choice, the language code, the
    // expected device name and whether maximum encryption is required.
    struct Case
    {
        bool l2tp;
        bool strong;
        int language;
        const char* device;
        bool maxEncryption;
    };
    // Only PPTP with strong encryption requires maximum encryption; L2TP never does, whatever the
    // choice. Language 2 gives the English device name.
    const Case cases[] = {
        {false, true, 0, "WAN 微型端口 (PPTP)", true},
        {false, false, 0, "WAN 微型端口 (PPTP)", false},
        {true, true, 0, "WAN 微型端口 (L2TP)", false},
        {false, true, 2, "WAN Miniport (PPTP)", true},
        {true, false, 2, "WAN Miniport (L2TP)", false},
        {false, true, 3, "WAN 微型端口 (PPTP)", true},
        {true, true, 3, "WAN 微型端口 (L2TP)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + (c.strong ? " strong " : " ") +
                     std::to_string(c.language));
        state.languageCode = c.language;
        (c.l2tp ? w.modeTwoButton : w.modeOneButton)->setChecked(true);
        w.strongEncryptionCheck->setChecked(c.strong);
        choose(u("自有"));
        ASSERT_EQ(dialer->connectLine(), DialRequest::Done);
        // The entry is read back from the dialer by the name the connect stored in the state.
        const auto e = platform.ras->entry(state.dial.entryName.toStdString());
        ASSERT_TRUE(e.ok());
        // For language 3 the expected name is the traditional-script form of the simplified one.
        const QString device = c.language == 3 ? ToTraditional(u(c.device)) : u(c.device);
        EXPECT_EQ(QString::fromStdString(e.value().deviceName), device);
        EXPECT_EQ(e.value().vpnStrategy,
                  c.l2tp ? platform::VpnStrategy::L2tpOnly : platform::VpnStrategy::PptpOnly);
        EXPECT_EQ(e.value().phoneNumber, "10.86.9.12");
        EXPECT_EQ(e.value().deviceType, "vpn");
        EXPECT_TRUE(e.value().previewUserPw && e.value().previewPhoneNumber);
        EXPECT_TRUE(e.value().softwareCompression && e.value().custom);
        EXPECT_TRUE(e.value().requireDataEncryption && e.value().requireEncryptedPassword);
        EXPECT_TRUE(e.value().requireMsChap2 && e.value().ipHeaderCompression);
        // With maximum encryption PAP, CHAP and MS-CHAP are not required, while MS-CHAP v2 is
        // required in every case.
        EXPECT_EQ(e.value().encryptionType, c.maxEncryption ? platform::EncryptionType::RequireMax
                                                            : platform::EncryptionType::Optional);
        EXPECT_EQ(e.value().requirePap, !c.maxEncryption);
        EXPECT_EQ(e.value().requireChap, !c.maxEncryption);
        EXPECT_EQ(e.value().requireMsChap, !c.maxEncryption);
        EXPECT_EQ(dialer->disconnectLine(), DialRequest::Done);
        advance(1);
    }
}

TEST_F(DialerFixture, L2tpSetsTheRasParameterOnceAndRestartsTheServices)
{
    w.modeTwoButton->setChecked(true);
    choose(u("自有"));
    EXPECT_EQ(dialer->connectLine(), DialRequest::Done);
    // The first L2TP connect restarts the services once and shows one prompt with the first-use
    // notice.
    EXPECT_EQ(restarts, 1);
    ASSERT_EQ(prompt.boxes.size(), 1u);
    EXPECT_TRUE(prompt.lastText().startsWith(u("1、此台电脑是第一次使用L2TP模式")));
    // The connect left the parameter set to 1 in the registry.
    EXPECT_EQ(platform.registry->readNumber(platform::RegistryRoot::LocalMachine,
                                            "\\SYSTEM\\CurrentControlSet\\Services\\RasMan\\"
                                            "Parameters",
                                            "ProhibitIPSec"),
              1u);
    EXPECT_EQ(platform.ras->connections().size(), 1u);
    EXPECT_EQ(dialer->disconnectLine(), DialRequest::Done);
    // Set once: the next L2TP connect goes straight on.
    EXPECT_EQ(dialer->connectLine(), DialRequest::Done);
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(prompt.boxes.size(), 1u);
    EXPECT_EQ(dialer->disconnectLine(), DialRequest::Done);

    // Services that are missing are said, and the connect goes on to dial.
    ASSERT_TRUE(platform.registry->writeNumber(platform::RegistryRoot::LocalMachine,
                                               "\\SYSTEM\\CurrentControlSet\\Services\\RasMan\\"
                                               "Parameters",
                                               "ProhibitIpSec", 0));
    // The restart reports two missing services. Both are shown in one prompt, joined by a blank
    // line, and the connect still dials.
    restartResult = QStringList{QStringLiteral("no IPsec"), QStringLiteral("no L2TP")};
    EXPECT_EQ(dialer->connectLine(), DialRequest::Done);
    EXPECT_EQ(restarts, 2);
    EXPECT_EQ(prompt.lastText(), QStringLiteral("no IPsec\r\n\r\nno L2TP"));
    EXPECT_EQ(platform.ras->connections().size(), 1u);
    EXPECT_EQ(dialer->disconnectLine(), DialRequest::Done);

    // A restart that fails ends the attempt with its reason before anything is dialed.
    ASSERT_TRUE(platform.registry->writeNumber(platform::RegistryRoot::LocalMachine,
                                               "\\SYSTEM\\CurrentControlSet\\Services\\RasMan\\"
                                               "Parameters",
                                               "ProhibitIpSec", 0));
    // A restart that returns an Error shows its text, dials nothing, and leaves the disconnect
    // button enabled.
    restartResult = Error{1, "the L2TP services are not installed"};
    EXPECT_EQ(dialer->connectLine(), DialRequest::Done);
    EXPECT_EQ(prompt.lastText(), QStringLiteral("the L2TP services are not installed"));
    EXPECT_TRUE(platform.ras->connections().empty());
    EXPECT_TRUE(w.disconnectButton->isEnabled());
}

// Without the right to write the system's RAS parameters, L2TP is given up with its message.
TEST_F(DialerFixture, L2tpWithoutTheRightToSetTheParameterGivesUp)
{
    // The LocalMachine root is made read-only, so writing the parameter fails.
    static_cast<platform::MemoryRegistry&>(*platform.registry)
        .setReadOnly(platform::RegistryRoot::LocalMachine, true);
    w.modeTwoButton->setChecked(true);
    choose(u("自有"));
    EXPECT_EQ(dialer->connectLine(), DialRequest::Done);
    // The attempt ends with this prompt, with no restart and no connection, and the window is
    // idle.
    EXPECT_EQ(prompt.lastText(), u("系统出错，不支持L2TP，将以PPTP模式连接"));
    EXPECT_EQ(restarts, 0);
    EXPECT_TRUE(platform.ras->connections().empty());
    EXPECT_TRUE(w.connectButton->isEnabled());
    EXPECT_EQ(w.statusLabel->text(), u("连接已经断开"));
}

TEST_F(DialerFixture, TheUsersConnectArmsTheRotationFromThirtySeconds)
{
    state.settings.rotationEnabled = true;
    // Each row pairs an interval text with the expected timer interval, where -1 means the timer
    // is not armed. Texts below 30 and non-numbers do not arm it; otherwise the interval is
    // (seconds + 10) × 1000, so 30 gives 40000 and 180 gives 190000.
    const std::pair<const char*, int> cases[] = {
        {"29", -1}, {"30", 40000}, {"180", 190000}, {"x", -1}};
    for (const auto& [interval, expected] : cases) {
        SCOPED_TRACE(interval);
        // The stored text as the settings load keeps it.
        state.settings.rotationInterval = settings::intervalNumber(QString::fromLatin1(interval));
        choose(u("自有"));
        EXPECT_EQ(dialer->connectLine(), DialRequest::Done);
        EXPECT_EQ(w.rotationTimer->isActive(), expected > 0);
        if (expected > 0) {
            EXPECT_EQ(w.rotationTimer->interval(), expected);
        }
        EXPECT_EQ(dialer->disconnectLine(), DialRequest::Done);
        advance(1);
    }
    // The line-change variant leaves the rotation alone.
    state.settings.rotationInterval = 30;
    // Even with an interval of 30 set, connectForChange leaves the rotation timer stopped.
    EXPECT_EQ(dialer->connectForChange(), DialRequest::Done);
    EXPECT_FALSE(w.rotationTimer->isActive());
}

TEST_F(DialerFixture, AFailedLineIsReplacedAtOnceWhileRotating)
{
    state.settings.rotationEnabled = true;
    state.settings.rotationInterval = 60;
    choose(u("拒绝"));
    connectAndPlay(3000);
    // With rotation on, a refused line takes one rotation step at once and re-arms the timer: (60
    // + 10) × 1000 gives 70000.
    EXPECT_EQ(rotationSteps, 1);
    EXPECT_TRUE(w.rotationTimer->isActive());
    EXPECT_EQ(w.rotationTimer->interval(), 70000);

    // The watchdog's end of a silent line does the same.
    choose(u("无应答"));
    // Fourteen seconds lets the watchdog end the silent line, which also takes a rotation step.
    connectAndPlay(14000);
    EXPECT_EQ(rotationSteps, 2);
    EXPECT_TRUE(w.rotationTimer->isActive());

    // Without rotation nothing follows a failure.
    state.settings.rotationEnabled = false;
    w.rotationTimer->stop();
    choose(u("拒绝"));
    connectAndPlay(3000);
    // With rotation off, the refused line adds no step.
    EXPECT_EQ(rotationSteps, 2);
}

// On a system without kernel PPP the real dialer refuses at once; the window says so and goes
// back to idle without ever showing a connection.
TEST_F(DialerFixture, ADialThatCannotStartIsReportedWithItsCode)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A real PPP dialer is set up, with its entries written into the test's temporary folder.
    platform::PppConfig config;
    config.entriesFolder = folder.path().toStdString();
    // Stand-ins for the dialing programs: the dial must fail before either runs.
    const QString scripts = QStringLiteral(QV_SOURCE_ROOT "/tests/platform/");
    for (const char* name : {"pppd", "pptp"}) {
        const QString copy = folder.path() + QLatin1Char('/') + QString::fromLatin1(name);
        // The scripts are copied into the folder and made executable by the owner only.
        ASSERT_TRUE(QFile::copy(
            scripts + QStringLiteral("fake_%1.sh").arg(QString::fromLatin1(name)), copy));
        ASSERT_TRUE(
            QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    config.pppdProgram = (folder.path() + QStringLiteral("/pppd")).toStdString();
    config.pptpProgram = (folder.path() + QStringLiteral("/pptp")).toStdString();
    // Privilege checks are turned off, so the dial gets as far as opening the PPP device.
    config.checkPrivileges = false;
    // The device path does not exist in the folder, so opening the device fails and the dial
    // reports code 633.
    config.pppDevice = (folder.path() + QStringLiteral("/no-ppp")).toStdString();
    platform.ras = std::make_unique<platform::PppRas>(config);
    makeDialer();

    choose(u("自有"));
    // Even though the dial fails at once, connectLine still returns Done and the window shows the
    // error.
    EXPECT_EQ(dialer->connectLine(), DialRequest::Done);
    EXPECT_EQ(
        w.statusLabel->text(),
        u("错误代码633-本机出错：无法打开PPP设备（系统内核不支持PPP），此电脑无法建立VPN连接"));
    EXPECT_TRUE(w.connectButton->isEnabled());
    EXPECT_FALSE(w.disconnectButton->isEnabled());
    EXPECT_FALSE(dialer->dialProgressTimer->isActive());
    EXPECT_EQ(state.dial.rasHandle, 0u);
    EXPECT_FALSE(entryExists());
    EXPECT_FALSE(state.dial.connected);
    // The bypass route added for the dial is gone again, as after a dial that fails later.
    const auto& ip = static_cast<platform::FakeIpHelper&>(*platform.ipHelper);
    EXPECT_FALSE(state.dial.routesLoaded);
    // One route was created and one deleted, both for the same destination.
    ASSERT_EQ(ip.createRequests.size(), 1u);
    ASSERT_EQ(ip.deleteRequests.size(), 1u);
    EXPECT_EQ(ip.deleteRequests.front().destination, ip.createRequests.front().destination);
}

} // namespace
} // namespace qv::dialer::test
