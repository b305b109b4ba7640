// SPDX-License-Identifier: GPL-3.0-or-later
// The checks that run while a connection is up (heartbeat, expiry check) and the update
// reminder, against the bundled account service and the simulated dialer on manual clocks: what
// reaches the service (its request log), what the user is told, and what happens to the
// connection when the service is down, slow or answers nonsense.
#include "common/app_state.h"
#include "common/language.h"
#include "common/text_helpers.h"
#include "platform/sim/scenario.h"
#include "platform/sim/sim_ras.h"
#include "platform/timers.h"
#include "service/expiry_check.h"
#include "service/http.h"
#include "service/session_heartbeat.h"
#include "service/update_reminder.h"
#include "support/recording_prompt.h"
#include "support/service_process.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace qv::service {
namespace {

using platform::ManualTimers;
using platform::SimRas;
using platform::SimScenario;

constexpr char kLineServer[] = "10.86.1.11";
constexpr char kToken[] = "9f3e7a1c5b8d2e6f0a4c7b1d3e5f8a20";

SimScenario scenario()
{
    // 100 bytes a second out and 600 in, a fixed tunnel address, up one second after the dial.
    auto parsed = SimScenario::parse("10.86.1.11 connect after=1 up=100 down=600 "
                                     "address=10.77.3.4\n");
    EXPECT_TRUE(parsed.ok());
    return parsed.value();
}

using Form = QList<QPair<QString, QString>>;
} // namespace
} // namespace qv::service

QT_BEGIN_NAMESPACE
// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace qv::service {
namespace {

QString disconnectedText(int language)
{
    switch (language) {
        case 2:
            return QStringLiteral("Disconnected");
        case 3:
            return QStringLiteral("已經斷開");
        default:
            return QStringLiteral("已经断开");
    }
}

class SessionChecks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start()) << service.errorText();
        service.clearLog();
        state.service.host = host(8006);
        state.service.alternateHost = host(8005);
        state.account.name = QStringLiteral("demo");
        state.account.password = QStringLiteral("demo123");
        state.service.clientPublicIp = QStringLiteral("198.51.100.7");
        state.dial.ownPassword = false;
    }

    SessionHooks hooks()
    {
        SessionHooks h;
        h.disconnect = [this] { ++disconnects; };
        h.showStatus = [this](const QString& text) { statuses << text; };
        h.showBalloon = [this](const QString& title, const QString& text) {
            balloons.append({title, text});
        };
        return h;
    }

    QString host(int port) const
    {
        return QString::fromStdString(service.address()) + QLatin1Char(':') + QString::number(port);
    }

    // Dials the test line through the simulator as the connect procedure would and waits
    // (on the simulator's clock) until it is up.
    void connectLine()
    {
        platform::RasEntry entry;
        entry.phoneNumber = kLineServer;
        state.dial.entryName = QStringLiteral("12129051245");
        ASSERT_TRUE(ras.setEntry(state.dial.entryName.toStdString(), entry).ok());
        auto handle = ras.dial(state.dial.entryName.toStdString(), {"qv1-demo", "pw"},
                               [](platform::RasHandle, std::uint32_t, int) {});
        ASSERT_TRUE(handle.ok());
        state.dial.rasHandle = handle.value();
        state.dial.startTime = clockNow;
        state.dial.uniqueId = QStringLiteral("2026060690503045") + QStringLiteral("31415926");
        state.dial.serverIp = QString::fromLatin1(kLineServer);
        advance(1000);
        ASSERT_EQ(ras.status(state.dial.rasHandle).value().state, platform::rasstate::Connected);
    }
    // Moves both the dialer's clock and the client's clock.
    void advance(qint64 ms)
    {
        ras.manualTimers()->advance(ms);
        clockNow = clockNow.addMSecs(ms);
    }

    // The forms of the logged requests whose path contains `part`.
    QList<Form> forms(const QString& part) const
    {
        QList<Form> out;
        for (const QJsonObject& o : service.requests()) {
            if (!o.value(QStringLiteral("path")).toString().contains(part)) {
                continue;
            }
            Form form;
            for (const auto& pair : o.value(QStringLiteral("form")).toArray()) {
                form.append({pair.toArray().at(0).toString(), pair.toArray().at(1).toString()});
            }
            out << form;
        }
        return out;
    }
    QStringList paths() const
    {
        QStringList out;
        for (const QJsonObject& o : service.requests()) {
            out << o.value(QStringLiteral("listen")).toString() + QLatin1Char(' ') +
                       o.value(QStringLiteral("path")).toString();
        }
        return out;
    }

    // Another computer of the same account reports itself, as a second client would.
    void otherComputerOnline(const QString& publicIp, const QString& account)
    {
        const FormFields fields{
            {QStringLiteral("serverip"), QStringLiteral("10.86.1.12")},
            {QStringLiteral("userpeerip"), publicIp},
            {QStringLiteral("clientip"), QStringLiteral("10.77.9.9")},
            {QStringLiteral("uniqueid"), QStringLiteral("1")},
            {QStringLiteral("username"), account},
            {QStringLiteral("xmitdata"), QStringLiteral("0")},
            {QStringLiteral("recvdata"), QStringLiteral("0")},
            {QStringLiteral("onlinetime"), QStringLiteral("0")},
        };
        const auto reply = PostForm(QStringLiteral("http://") + host(8006) +
                                        QStringLiteral("/sysadmin/useradmin/statuscheckqv85.php"),
                                    fields, 2000);
        ASSERT_TRUE(reply.ok());
        ASSERT_EQ(reply.value(), QStringLiteral("ok"));
    }

    // Lets the event loop run until a heartbeat or check has acted on its reply.
    template<class Check>
    static void settle(const Check& check)
    {
        EXPECT_TRUE(QTest::qWaitFor([&check] { return !check.isWaiting(); }, 30000));
    }

    test::ServiceProcess service;
    AppState state;
    // The client's local time, moved by hand.
    QDateTime clockNow = QDateTime(QDate(2026, 6, 6), QTime(9, 5, 3, 45));
    std::function<QDateTime()> now()
    {
        return [this] { return clockNow; };
    }
    test::RecordingPrompt prompt;
    SimRas ras{scenario(), std::make_unique<ManualTimers>()};
    int disconnects = 0;
    QStringList statuses;
    QList<QPair<QString, QString>> balloons;
};

// ---------------------------------------------------------------------------------------------
// Heartbeat

TEST_F(SessionChecks, HeartbeatReportsTheConnectionFieldByFieldInOrder)
{
    SessionHeartbeat heartbeat(state, ras, now(), prompt, hooks());
    EXPECT_EQ(heartbeat.heartbeatTimer()->objectName(), QStringLiteral("statuscheck"));
    EXPECT_EQ(heartbeat.heartbeatTimer()->interval(), 218000);
    EXPECT_FALSE(heartbeat.heartbeatTimer()->isActive());

    connectLine();
    advance(15000);                      // 15 s connected: 1500 bytes out, 9000 in
    clockNow = clockNow.addMSecs(49000); // the client's clock: 65 s since the dial started
    state.dial.serverIp = QStringLiteral("stale"); // refreshed from the connection's entry
    heartbeat.sendHeartbeat();
    settle(heartbeat);

    const auto sent = forms(QStringLiteral("statuscheckqv85.php"));
    ASSERT_EQ(sent.size(), 1) << paths().join(QLatin1Char('\n')).toStdString();
    const Form expected{
        {QStringLiteral("serverip"), QStringLiteral("10.86.1.11")},
        {QStringLiteral("userpeerip"), QStringLiteral("198.51.100.7")},
        {QStringLiteral("clientip"), QStringLiteral("10.77.3.4")},
        {QStringLiteral("uniqueid"), QStringLiteral("202606069050304531415926")},
        {QStringLiteral("username"), QStringLiteral("demo")},
        {QStringLiteral("xmitdata"), QStringLiteral("1500")},
        {QStringLiteral("recvdata"), QStringLiteral("9000")},
        {QStringLiteral("onlinetime"), QStringLiteral("65000")},
    };
    EXPECT_EQ(sent.front(), expected);
    EXPECT_EQ(service.requests().front().value(QStringLiteral("path")).toString(),
              QStringLiteral("/sysadmin/useradmin/statuscheckqv85.php"));
    EXPECT_EQ(disconnects, 0);
    EXPECT_TRUE(prompt.boxes.empty());
    EXPECT_EQ(state.dial.serverIp, QStringLiteral("10.86.1.11"));

    // Without its phone-book entry (the monitor deletes it once the link is up) the server
    // address stays as the dial set it.
    ASSERT_TRUE(ras.deleteEntry(state.dial.entryName.toStdString()).ok());
    state.dial.serverIp = QStringLiteral("10.86.1.99");
    heartbeat.sendHeartbeat();
    settle(heartbeat);
    ASSERT_EQ(forms(QStringLiteral("statuscheck")).size(), 2);
    EXPECT_EQ(forms(QStringLiteral("statuscheck")).back().front().second,
              QStringLiteral("10.86.1.99"));
}

TEST_F(SessionChecks, HeartbeatSendsNothingWithoutALiveConnectionOrForOwnPasswordDials)
{
    SessionHeartbeat heartbeat(state, ras, now(), prompt, hooks());
    // No dial at all.
    heartbeat.sendHeartbeat();
    settle(heartbeat);
    // A dial still on its way up.
    platform::RasEntry entry;
    entry.phoneNumber = kLineServer;
    ASSERT_TRUE(ras.setEntry("slow", entry).ok());
    state.dial.rasHandle =
        ras.dial("slow", {"a", "b"}, [](platform::RasHandle, std::uint32_t, int) {}).value();
    heartbeat.sendHeartbeat();
    settle(heartbeat);
    // A connection dialled with the account's own password, hours online.
    connectLine();
    state.dial.ownPassword = true;
    advance(5 * 3600 * 1000);
    for (int i = 0; i < 3; ++i) {
        heartbeat.sendHeartbeat();
        settle(heartbeat);
    }
    EXPECT_TRUE(forms(QStringLiteral("statuscheck")).isEmpty())
        << paths().join(QLatin1Char('\n')).toStdString();
    // A connection that has dropped.
    state.dial.ownPassword = false;
    ASSERT_TRUE(ras.hangUp(state.dial.rasHandle).ok());
    advance(1000);
    heartbeat.sendHeartbeat();
    settle(heartbeat);
    EXPECT_TRUE(forms(QStringLiteral("statuscheck")).isEmpty());
    EXPECT_EQ(disconnects, 0);
}

// A second computer of an account that may have one online: the service answers the later one
// with the token, and the client hangs up and says why, in each language.
TEST_F(SessionChecks, OverTheComputerLimitTheConnectionEndsWithTheMessage)
{
    struct Case
    {
        int language;
        QString message;
    };
    const QList<Case> cases{
        {0, QStringLiteral("您的帐户已经超出在线电脑连接数，请检查以前的连接是否断开")},
        {2, QStringLiteral("Your account has been beyond the online computer connection number, "
                           "please check the previous connection is disconnected")},
        {3,
         ToTraditional(QStringLiteral("您的帐户已经超出在线电脑连接数，请检查以前的连接是否断开"))},
    };
    state.account.name = QStringLiteral("soon"); // one computer allowed
    connectLine();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        disconnects = 0;
        statuses.clear();
        prompt.boxes.clear();
        state.languageCode = c.language;
        // Each round a new computer came online first (the one of the round before has been
        // silent for longer than the service waits for a computer).
        ASSERT_TRUE(service.advanceClock(3600));
        otherComputerOnline(QStringLiteral("203.0.113.%1").arg(++n), QStringLiteral("soon"));
        state.service.clientPublicIp = QStringLiteral("198.51.100.%1").arg(n);
        SessionHeartbeat heartbeat(state, ras, now(), prompt, hooks());
        heartbeat.heartbeatTimer()->start();
        heartbeat.sendHeartbeat();
        settle(heartbeat);
        EXPECT_EQ(disconnects, 1);
        EXPECT_FALSE(heartbeat.heartbeatTimer()->isActive());
        EXPECT_EQ(statuses, QStringList{disconnectedText(c.language)});
        ASSERT_EQ(prompt.boxes.size(), 1u);
        EXPECT_EQ(prompt.boxes.front().text, c.message);
        EXPECT_FALSE(prompt.boxes.front().question);
    }
}

// Only the exact token means anything; every fault of the service is silent and leaves the
// connection and the timer alone. A service that stalls for ten minutes lets go of the window
// at the request's own limits (their length is the request layer's test).
TEST_F(SessionChecks, HeartbeatIgnoresAnyOtherReplyAndEveryFault)
{
    connectLine();
    SessionHeartbeat heartbeat(state, ras, now(), prompt, hooks());
    heartbeat.heartbeatTimer()->start();
    const QList<QPair<std::string, bool>> faults{
        {std::string("body:") + kToken, true},
        {std::string("body:") + kToken + "\r\n", false},
        {"body:9F3E7A1C5B8D2E6F0A4C7B1D3E5F8A20", false},
        {"body:", false},
        {"body:<html>error</html>", false},
        {"status:500", false},
        {"status:404", false},
        {"stall:600000", false},
        {"refuse", false},
    };
    for (const auto& [fault, ends] : faults) {
        SCOPED_TRACE(fault);
        disconnects = 0;
        prompt.boxes.clear();
        heartbeat.heartbeatTimer()->start();
        service.clearFaults();
        ASSERT_TRUE(service.setFault(8006, fault, fault == "refuse" ? "" : "statuscheck"));
        heartbeat.sendHeartbeat();
        settle(heartbeat);
        EXPECT_EQ(disconnects, ends ? 1 : 0);
        EXPECT_EQ(prompt.boxes.size(), ends ? 1u : 0u);
        EXPECT_EQ(heartbeat.heartbeatTimer()->isActive(), !ends);
    }
}

// ---------------------------------------------------------------------------------------------
// Expiry check

// The real service's answers for each kind of account, in each language form.
TEST_F(SessionChecks, ExpiryCheckAsksInTheUsersLanguageAndActsOnEachAnswer)
{
    struct Case
    {
        QString account;
        QString password;
        int language;
        QString path;
        QString message; // empty: none
        QString balloon; // empty: none
    };
    const QString p = QStringLiteral("/sysadmin/useradmin/datecheckqv85");
    const QList<Case> cases{
        {QStringLiteral("demo"), QStringLiteral("demo123"), 0, p + QStringLiteral(".php"), {}, {}},
        {QStringLiteral("soon"),
         QStringLiteral("soon123"),
         0,
         p + QStringLiteral(".php"),
         {},
         QStringLiteral("您的帐户剩余天数为2天，请及时充值")},
        {QStringLiteral("soon"),
         QStringLiteral("soon123"),
         2,
         p + QStringLiteral("_en.php"),
         {},
         QStringLiteral("Your Account remaind day:2day,please top up in time")},
        {QStringLiteral("soon"),
         QStringLiteral("soon123"),
         3,
         p + QStringLiteral("_tw.php"),
         {},
         ToTraditional(QStringLiteral("您的帐户剩余天数为2天，请及时充值"))},
        {QStringLiteral("old"),
         QStringLiteral("old1234"),
         0,
         p + QStringLiteral(".php"),
         QStringLiteral("此帐户已过期，请及时充值后才能使用此功能"),
         {}},
        {QStringLiteral("trial"),
         QStringLiteral("trial123"),
         2,
         p + QStringLiteral("_en.php"),
         QStringLiteral("This account free test time has run out, please register normal account"),
         {}},
        {QStringLiteral("demo"),
         QStringLiteral("wrong"),
         2,
         p + QStringLiteral("_en.php"),
         QStringLiteral("This account  exist error, please contact customer service"),
         {}},
        {QStringLiteral("demo"),
         QStringLiteral("wrong"),
         3,
         p + QStringLiteral("_tw.php"),
         ToTraditional(QStringLiteral("此帐户存在错误，请联系客服人员")),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.account + QLatin1Char(' ') + QString::number(c.language)).toStdString());
        service.clearLog();
        disconnects = 0;
        statuses.clear();
        balloons.clear();
        prompt.boxes.clear();
        state.account.name = c.account;
        state.account.password = c.password;
        state.languageCode = c.language;
        state.dial.expiryReminderCount = 0;
        ExpiryCheck check(state, prompt, hooks());
        check.expiryTimer()->start();
        check.checkExpiry();
        settle(check);

        const auto requests = service.requests();
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests.front().value(QStringLiteral("path")).toString(), c.path);
        const Form expected{{QStringLiteral("UserID"), c.account},
                            {QStringLiteral("Upassword"), c.password}};
        EXPECT_EQ(forms(QStringLiteral("datecheck")).front(), expected);

        const bool ends = !c.message.isEmpty();
        EXPECT_EQ(disconnects, ends ? 1 : 0);
        EXPECT_EQ(check.expiryTimer()->isActive(), !ends);
        ASSERT_EQ(prompt.boxes.size(), ends ? 1u : 0u);
        if (ends) {
            EXPECT_EQ(prompt.boxes.front().text, c.message);
            EXPECT_EQ(statuses, QStringList{disconnectedText(c.language)});
        }
        ASSERT_EQ(balloons.size(), c.balloon.isEmpty() ? 0 : 1);
        if (!c.balloon.isEmpty()) {
            EXPECT_EQ(balloons.front().first,
                      c.language == 2 ? QStringLiteral("Expired prompt")
                                      : (c.language == 3 ? ToTraditional(QStringLiteral("过期提醒"))
                                                         : QStringLiteral("过期提醒")));
            EXPECT_EQ(balloons.front().second, c.balloon);
            EXPECT_EQ(state.dial.expiryReminderCount, 1);
        }
    }
}

// Replies the bundled service does not give by itself, set through its fault switch: only the
// exact keywords end the connection; a days-left label is found whatever its letter case.
TEST_F(SessionChecks, ExpiryRepliesAreComparedExactly)
{
    struct Case
    {
        const char* reply;
        int language;
        bool ends;
        const char* balloon; // nullptr: none
    };
    const Case cases[] = {
        {"expire", 0, true, nullptr},
        {"Expire", 0, false, nullptr},
        {"expire\r\n", 0, false, nullptr},
        {"useup", 2, true, nullptr},
        {"error", 0, true, nullptr},
        {"ok", 0, false, nullptr},
        {"", 0, false, nullptr},
        {"剩余天数:3", 0, false, "您的帐户剩余天数为3天，请及时充值"},
        {"剩余天数:4", 0, false, nullptr},
        {"剩余天数:0", 0, false, "您的帐户剩余天数为0天，请及时充值"},
        {"Remaind Day:1", 2, false, "Your Account remaind day:1day,please top up in time"},
        {"remaind day:1", 0, false, "您的帐户剩余天数为1天，请及时充值"},
        {"hello:abc", 0, false, nullptr},
        {"hello:1", 0, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        disconnects = 0;
        balloons.clear();
        prompt.boxes.clear();
        state.dial.expiryReminderCount = 0;
        state.languageCode = c.language;
        service.clearFaults();
        ASSERT_TRUE(service.setFault(8006, std::string("body:") + c.reply, "datecheck"));
        ExpiryCheck check(state, prompt, hooks());
        check.expiryTimer()->start();
        check.checkExpiry();
        settle(check);
        EXPECT_EQ(disconnects, c.ends ? 1 : 0);
        EXPECT_EQ(prompt.boxes.size(), c.ends ? 1u : 0u);
        EXPECT_EQ(check.expiryTimer()->isActive(), !c.ends);
        ASSERT_EQ(balloons.size(), c.balloon ? 1 : 0);
        if (c.balloon) {
            EXPECT_EQ(balloons.front().second, QString::fromUtf8(c.balloon));
        }
    }
}

// Two reminders per connection, the next connection starting again from none.
TEST_F(SessionChecks, ExpiryReminderIsShownAtMostTwicePerConnection)
{
    state.account.name = QStringLiteral("soon");
    state.account.password = QStringLiteral("soon123");
    ExpiryCheck check(state, prompt, hooks());
    for (int tick = 0; tick < 4; ++tick) {
        check.checkExpiry();
        settle(check);
    }
    EXPECT_EQ(balloons.size(), 2);
    EXPECT_EQ(state.dial.expiryReminderCount, 2);
    EXPECT_EQ(forms(QStringLiteral("datecheck")).size(), 4); // the check itself goes on
    state.dial.expiryReminderCount = 0;                      // a new connection
    check.checkExpiry();
    settle(check);
    EXPECT_EQ(balloons.size(), 3);
}

// A days-left reply whose count is no number shows the reply's count in an error box and no
// reminder; the connection stays.
TEST_F(SessionChecks, ADayCountThatIsNoNumberIsReported)
{
    ASSERT_TRUE(service.setFault(8006, "body:剩余天数:abc", "datecheck"));
    ExpiryCheck check(state, prompt, hooks());
    check.expiryTimer()->start();
    check.checkExpiry();
    settle(check);
    EXPECT_TRUE(balloons.isEmpty());
    EXPECT_EQ(disconnects, 0);
    EXPECT_TRUE(check.expiryTimer()->isActive());
    ASSERT_EQ(prompt.boxes.size(), 1u);
    EXPECT_TRUE(prompt.boxes.front().text.contains(QStringLiteral("abc")));
    EXPECT_EQ(state.dial.expiryReminderCount, 0);
}

// The service host down: the alternate host answers and stays the service host; both down or
// stalled: nothing happens, and the check returns at the requests' limits.
TEST_F(SessionChecks, ExpiryCheckFallsBackToTheAlternateHostAndIsSilentWhenBothFail)
{
    state.account.name = QStringLiteral("old");
    state.account.password = QStringLiteral("old1234");
    ExpiryCheck check(state, prompt, hooks());
    check.expiryTimer()->start();

    const QList<QPair<std::string, std::string>> bothDown{
        {"refuse", "refuse"}, {"stall:600000", "status:503"}, {"status:500", "stall:600000"}};
    for (const auto& [main, alternate] : bothDown) {
        SCOPED_TRACE(main + " / " + alternate);
        service.clearFaults();
        ASSERT_TRUE(service.setFault(8006, main, main == "refuse" ? "" : "datecheck"));
        ASSERT_TRUE(service.setFault(8005, alternate, alternate == "refuse" ? "" : "datecheck"));
        check.checkExpiry();
        settle(check);
        EXPECT_EQ(disconnects, 0);
        EXPECT_TRUE(prompt.boxes.empty());
        EXPECT_TRUE(check.expiryTimer()->isActive());
        EXPECT_EQ(state.service.host, host(8006));
    }

    service.clearFaults();
    ASSERT_TRUE(service.setFault(8006, "refuse"));
    service.clearLog();
    check.checkExpiry();
    settle(check);
    EXPECT_EQ(state.service.host, host(8005));
    EXPECT_EQ(disconnects, 1); // the alternate host's answer counts: "expire"
    const QStringList asked = paths();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(
        asked.front().endsWith(QStringLiteral(":8005 /sysadmin/useradmin/datecheckqv85.php")))
        << asked.front().toStdString();
}

// A days-left reply far longer than any day count is no answer: nothing is shown, and the
// window never lays the text out.
TEST_F(SessionChecks, AnOversizedExpiryReplyIsAFailedRequest)
{
    connectLine();
    ASSERT_TRUE(service.setFault(8006, "body:remaind day:" + std::string(2000, 'x'), "datecheck"));
    ASSERT_TRUE(service.setFault(8005, "body:remaind day:" + std::string(600, '1'), "datecheck"));
    ExpiryCheck check(state, prompt, hooks());
    check.watchConnection(true);
    check.checkExpiry();
    settle(check);
    EXPECT_TRUE(prompt.boxes.empty());
    EXPECT_TRUE(balloons.isEmpty());
    EXPECT_EQ(disconnects, 0);
    // Both hosts were asked; neither answer was usable, so the service host stays.
    EXPECT_EQ(forms(QStringLiteral("datecheck")).size(), 2);
    EXPECT_EQ(state.service.host, host(8006));
}

// A silent service never holds up the caller: the heartbeat and the check return at once and
// act when the reply comes. A tick while one waits asks nothing more, and the end of the watch
// abandons what still waits, so that a late answer about the old connection acts on nothing.
TEST_F(SessionChecks, ChecksNeverWaitOnTheServiceAndTheEndOfTheWatchAbandonsThem)
{
    connectLine();
    ASSERT_TRUE(service.setFault(8006, "stall:600000", "check")); // statuscheck and datecheck
    SessionHeartbeat heartbeat(state, ras, now(), prompt, hooks());
    ExpiryCheck check(state, prompt, hooks());
    heartbeat.watchConnection(true);
    check.watchConnection(true);

    QElapsedTimer clock;
    clock.start();
    heartbeat.sendHeartbeat();
    check.checkExpiry();
    EXPECT_LT(clock.elapsed(), 50);
    EXPECT_TRUE(heartbeat.isWaiting());
    EXPECT_TRUE(check.isWaiting());
    ASSERT_TRUE(QTest::qWaitFor([this] { return paths().size() == 2; }, 5000));

    heartbeat.sendHeartbeat();
    check.checkExpiry();
    QTest::qWait(200);
    EXPECT_EQ(paths().size(), 2) << paths().join(QLatin1Char('\n')).toStdString();

    heartbeat.stop();
    check.stop();
    EXPECT_FALSE(heartbeat.isWaiting());
    EXPECT_FALSE(check.isWaiting());
    // The abandoned check does not go on to the alternate host.
    QTest::qWait(300);
    EXPECT_EQ(paths().size(), 2);
    EXPECT_EQ(disconnects, 0);
    EXPECT_TRUE(prompt.boxes.empty());
}

// ---------------------------------------------------------------------------------------------
// Update reminder

TEST_F(SessionChecks, UpdateReminderShowsTwoBalloonsAfterAnAnnouncementAndStops)
{
    struct Case
    {
        QString version;
        int language;
        int balloons;
        QString title;
    };
    const QList<Case> cases{
        {QStringLiteral("8.6"), 0, 2, QStringLiteral("更新提示")},
        {QStringLiteral("8.6"), 2, 2, QStringLiteral("Update Info")},
        {QStringLiteral("8.6"), 3, 2, ToTraditional(QStringLiteral("更新提示"))},
        {QStringLiteral("8.5"), 0, 0, {}},
        {QStringLiteral("8.7"), 2, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.version + QLatin1Char(' ') + QString::number(c.language)).toStdString());
        balloons.clear();
        state.service.latestVersion = c.version;
        state.languageCode = c.language;
        state.updateHintCount = 0;
        UpdateReminder reminder(state, hooks().showBalloon);
        EXPECT_EQ(reminder.reminderTimer()->objectName(), QStringLiteral("vercheck"));
        EXPECT_EQ(reminder.reminderTimer()->interval(), 15000);
        reminder.reminderTimer()->start();
        for (int tick = 0; tick < 5; ++tick) {
            reminder.remindOfUpdate();
        }
        EXPECT_FALSE(reminder.reminderTimer()->isActive());
        ASSERT_EQ(balloons.size(), c.balloons);
        for (const auto& [title, text] : balloons) {
            EXPECT_EQ(title, c.title);
            EXPECT_EQ(text,
                      c.language == 2
                          ? QStringLiteral("There have been updated version, the old "
                                           "version may not be available, we strongly "
                                           "recommend that you download the latest version")
                          : pickText(c.language, QString(),
                                     QStringLiteral("已经有更新版本，强烈建议您下载最新版本")));
        }
    }
}

} // namespace
} // namespace qv::service
