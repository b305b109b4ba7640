// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/platform.h"
#include "platform/sim/scenario.h"
#include "platform/sim/sim_ras.h"
#include "platform/timers.h"
#include "ras_test_util.h"
#include "support/temp_env.h"

#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <thread>

using namespace qv::platform;
using qv::test::Notice;
using qv::test::NoticeLog;
using qv::test::pptpEntry;
using qv::test::QueuedDispatcher;

namespace {

// Both state codes are copied as std::uint32_t, the type that progress() counts in, so they can be
// compared with the states of notices and status polls without mixing integer types.
constexpr std::uint32_t kConnected = rasstate::Connected;
constexpr std::uint32_t kDisconnected = rasstate::Disconnected;

// The simulator on a manual clock with a queued dispatcher, and one entry per server.
struct SimFixture
{
    // Members are built in declaration order, not in the order of this list: queue is built before
    // ras, so its dispatcher exists when ras takes it. clock binds to the ManualTimers that ras
    // now owns, so clock.advance() drives every timer of the simulator.
    explicit SimFixture(SimScenario scenario = SimScenario::builtIn())
      : ras(std::move(scenario), std::make_unique<ManualTimers>(), queue.dispatcher())
      , clock(*ras.manualTimers())
    {
    }
    // The entry is rewritten under the name before every dial. Dialing the same name again while
    // its dial is live fails with AlreadyDialing, so a test that keeps two dials open passes a
    // different name for each. On failure the test is marked failed and 0 is returned, so the
    // caller goes on with a handle that no call accepts.
    RasHandle dial(const std::string& server, NoticeLog& log, const std::string& name = "e1")
    {
        EXPECT_TRUE(ras.setEntry(name, pptpEntry(server)).ok());
        auto h = ras.dial(name, {"alice", "secret"}, log.notifier());
        EXPECT_TRUE(h.ok()) << (h.ok() ? "" : h.error().message);
        return h.ok() ? h.value() : 0;
    }
    // The clock moves first, which fires the due timers. The drain then delivers the notices those
    // timers posted through the dispatcher. With the steps the other way round, a step's notices
    // would wait in the queue until the next call.
    void advance(std::int64_t ms)
    {
        clock.advance(ms);
        queue.drain();
    }
    // On an error the expectation fails and an empty status is returned, so the loops over cases
    // still run to their end.
    RasStatus statusOf(RasHandle h)
    {
        auto s = ras.status(h);
        EXPECT_TRUE(s.ok());
        return s.ok() ? s.value() : RasStatus{};
    }

    // queue must stay declared before ras, because ras takes queue's dispatcher while it is being
    // built.
    QueuedDispatcher queue;
    SimRas ras;
    ManualTimers& clock;
};

// A text that does not parse fails the test with the parser's message. An empty scenario is then
// returned so that the fixture can still be built.
SimScenario scenario(std::string_view text)
{
    auto parsed = SimScenario::parse(text);
    EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? "" : parsed.error().message);
    return parsed.ok() ? parsed.value() : SimScenario{};
}

// This relies on the state codes being consecutive integers from OpenPort. For example,
// progress(Authenticate) holds one notice with error 0 for every state from OpenPort through
// Authenticate. A last state below OpenPort gives an empty list.
std::vector<Notice> progress(std::uint32_t last)
{
    std::vector<Notice> out;
    for (std::uint32_t s = rasstate::OpenPort; s <= last; ++s) {
        out.push_back({s, 0});
    }
    return out;
}

} // namespace

// Each outcome of the demonstration scenario: the notices in order, the moment the dial is
// decided, and what a status poll says just before and at that moment.
TEST(SimRas, BuiltInScenarioPlaysEachOutcome)
{
    // Each case holds the full notice list for one server, the millisecond at which its outcome is
    // set, and the status expected from that moment on.
    struct Case
    {
        std::string server;
        std::vector<Notice> notices; // everything within the first minute
        std::int64_t decidedAtMs;    // -1: never
        RasStatus decided;
    };
    auto connected = progress(rasstate::Projected);
    connected.push_back({kConnected, 0});
    // A refusal reports Authenticate twice: first without an error as the step begins, then with
    // 691.
    auto refused = progress(rasstate::Authenticate);
    refused.push_back({rasstate::Authenticate, 691});
    auto unreachable = progress(rasstate::ConnectDevice);
    unreachable.push_back({rasstate::ConnectDevice, 800});
    // A dropped dial runs the whole connected sequence and then gets one Disconnected notice that
    // carries PortDisconnected.
    auto dropped = connected;
    dropped.push_back({kDisconnected, raserror::PortDisconnected});

    const std::vector<Case> cases = {
        {"203.0.113.7", connected, 2000, {kConnected, 0}},
        {"vpn.example.net", connected, 2000, {kConnected, 0}},
        {"203.0.113.91", refused, 2000, {rasstate::Authenticate, 691}},
        {"AUTH-FAIL.example.net", refused, 2000, {rasstate::Authenticate, 691}},
        {"203.0.113.92", progress(rasstate::ConnectDevice), -1, {}},
        {"203.0.113.93", unreachable, 4000, {rasstate::ConnectDevice, 800}},
        {"203.0.113.94", dropped, 42000, {kDisconnected, raserror::PortDisconnected}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        // Each case gets a fresh simulator and log, so neither timers nor handles carry over from
        // the case before.
        SimFixture sim;
        NoticeLog log;
        const RasHandle h = sim.dial(c.server, log);
        if (c.decidedAtMs >= 0) {
            sim.advance(c.decidedAtMs - 1);
            EXPECT_FALSE(sim.statusOf(h).state == c.decided.state &&
                         sim.statusOf(h).error == c.decided.error);
            sim.advance(1);
            EXPECT_EQ(sim.statusOf(h).state, c.decided.state);
            EXPECT_EQ(sim.statusOf(h).error, c.decided.error);
        }
        // This fills the rest of the first minute. The drop case moves 42000 + 18000 ms. For the
        // case with no outcome, max turns -1 into 0, so one 60000 ms step is taken.
        sim.advance(60000 - std::max<std::int64_t>(c.decidedAtMs, 0));
        EXPECT_EQ(log.notices, c.notices);
        // Every notice must carry the handle that dial() returned.
        for (const RasHandle each : log.handles) {
            EXPECT_EQ(each, h);
        }
    }
}

TEST(SimRas, NoAnswerStaysDialingUntilHungUp)
{
    SimFixture sim;
    NoticeLog log;
    const RasHandle h = sim.dial("198.51.100.92", log);
    // One hour passes without any outcome: the dial stays at ConnectDevice with no error, it stays
    // listed as a connection, and it has no address.
    sim.advance(3600 * 1000);
    EXPECT_EQ(sim.statusOf(h).state, rasstate::ConnectDevice);
    EXPECT_EQ(sim.statusOf(h).error, 0);
    ASSERT_EQ(sim.ras.connections().size(), 1u);
    EXPECT_EQ(sim.ras.connections()[0].entryName, "e1");
    EXPECT_EQ(sim.ras.connections()[0].handle, h);
    EXPECT_FALSE(sim.ras.projection(h).ok());
}

TEST(SimRas, StatisticsGrowWhileConnectedResetAndStopAtTheDrop)
{
    SimFixture sim(scenario("* connect after=1 drop=10 up=1000 down=5000 address=10.9.8.7\n"));
    NoticeLog log;
    const RasHandle h = sim.dial("192.0.2.1", log);
    // This reads both counters as one pair. It reads value() even when the status is not ok, after
    // the expectation has failed.
    const auto stats = [&] {
        auto s = sim.ras.statistics(h);
        EXPECT_TRUE(s.ok());
        return std::make_pair(s.value().bytesSent, s.value().bytesReceived);
    };
    sim.advance(500);
    EXPECT_EQ(stats(), std::make_pair(0u, 0u)); // still dialing
    EXPECT_EQ(sim.ras.projection(h).error().code, raserror::ProjectionNotComplete);
    // The dial connected at 1 s, so at 3.5 s it has been up for 2.5 s. At 1000 and 5000 bytes a
    // second that gives 2500 sent and 12500 received.
    sim.advance(3000); // 2.5 s connected
    EXPECT_EQ(stats(), std::make_pair(2500u, 12500u));
    EXPECT_EQ(sim.ras.projection(h).value(), "10.9.8.7");
    ASSERT_TRUE(sim.ras.clearStatistics(h).ok());
    EXPECT_EQ(stats(), std::make_pair(0u, 0u));
    sim.advance(1000);
    EXPECT_EQ(stats(), std::make_pair(1000u, 5000u));
    sim.advance(60000); // the drop came at 11 s: counters froze there
    // The counters were cleared at 3.5 s and the link dropped at 11 s, so they hold 7.5 s of
    // traffic: 7500 and 37500 bytes.
    EXPECT_EQ(stats(), std::make_pair(7500u, 37500u));
    EXPECT_EQ(sim.statusOf(h).state, kDisconnected);
    EXPECT_FALSE(sim.ras.projection(h).ok());
    EXPECT_TRUE(sim.ras.connections().empty());
}

TEST(SimRas, CountersWrapAt32Bits)
{
    SimFixture sim(scenario("* connect after=0 up=4000000000 down=1\n"));
    NoticeLog log;
    const RasHandle h = sim.dial("192.0.2.1", log);
    sim.advance(2000);
    // Two seconds at 4000000000 bytes a second is 8000000000. This is more than 32 bits can hold,
    // so the counter must show 8000000000 − 4294967296 = 3705032704.
    EXPECT_EQ(sim.ras.statistics(h).value().bytesSent,
              static_cast<std::uint32_t>(8000000000ULL % 4294967296ULL));
}

TEST(SimRas, HangUpTakesAShortWhileThenTheHandleIsGone)
{
    SimFixture sim(scenario("* connect after=1 drop=5\n"));
    NoticeLog log;
    const RasHandle h = sim.dial("192.0.2.1", log);
    sim.advance(1000);
    ASSERT_EQ(sim.statusOf(h).state, kConnected);
    const auto noticesBefore = log.notices.size();

    // The connection leaves the list at once. Its handle still answers status polls until
    // kDefaultHangUpDelayMs have passed, and from then on every call gets InvalidPortHandle.
    ASSERT_TRUE(sim.ras.hangUp(h).ok());
    EXPECT_TRUE(sim.ras.connections().empty());
    EXPECT_TRUE(sim.ras.hangUp(h).ok()); // again while tearing down: harmless
    sim.advance(SimRas::kDefaultHangUpDelayMs - 1);
    EXPECT_TRUE(sim.ras.status(h).ok());
    sim.advance(1);
    EXPECT_EQ(sim.ras.status(h).error().code, raserror::InvalidPortHandle);
    EXPECT_EQ(sim.ras.hangUp(h).error().code, raserror::InvalidPortHandle);
    // The scenario planned a drop at 6 s. Because the dial was hung up first, no notice of any
    // kind arrives.
    sim.advance(10000); // the drop the scenario had planned never comes
    EXPECT_EQ(log.notices.size(), noticesBefore);
    // Handle 0 is also rejected as InvalidPortHandle.
    EXPECT_EQ(sim.ras.status(0).error().code, raserror::InvalidPortHandle);
}

TEST(SimRas, HangUpWhileDialingStopsTheDialAndFailedDialsGoAtOnce)
{
    SimFixture sim;
    NoticeLog log;
    const RasHandle dialing = sim.dial("192.0.2.1", log, "a");
    sim.advance(500);
    ASSERT_TRUE(sim.ras.hangUp(dialing).ok());
    sim.advance(5000);
    EXPECT_EQ(sim.ras.status(dialing).error().code, raserror::InvalidPortHandle);
    // At 500 ms the dial had reached ConnectDevice, and no notice follows the hang-up.
    EXPECT_EQ(log.notices.back().state, rasstate::ConnectDevice); // nothing after the hang-up

    NoticeLog refusedLog;
    const RasHandle refused = sim.dial("192.0.2.91", refusedLog, "b");
    sim.advance(2000);
    // The refused dial's handle outlives its failure, but hanging it up removes it at once, with
    // no teardown delay as a connected dial has.
    ASSERT_EQ(sim.statusOf(refused).error, 691); // the handle stays until hung up
    ASSERT_TRUE(sim.ras.hangUp(refused).ok());
    EXPECT_EQ(sim.ras.status(refused).error().code, raserror::InvalidPortHandle);
}

// A caller that polls in a loop while no timer can fire (a window blocked in a hang-up wait)
// still sees the dial move on, and without a dispatcher the notices come at the end of its
// calls, in order, on its thread; a notifier may call back into the facility.
TEST(SimRas, PollingAloneMovesTheModelAndDeliversNotices)
{
    // callAt never runs its task, so the model can only move when it is polled, at the time the
    // test writes into now. This SimRas is built without a dispatcher.
    class StoppedTimers final : public Timers
    {
    public:
        std::int64_t nowMs() override { return now; }
        std::uint64_t callAt(std::int64_t, std::function<void()>) override { return 1; }
        void cancel(std::uint64_t) override {}
        std::int64_t now = 0;
    };
    auto timers = std::make_unique<StoppedTimers>();
    StoppedTimers& clock = *timers;
    SimRas ras(SimScenario::builtIn(), std::move(timers));
    ASSERT_TRUE(ras.setEntry("e", pptpEntry("192.0.2.1")).ok());
    std::vector<Notice> seen;
    RasHandle handle = 0;
    // handle is still 0 while dial() runs, so a notice sent before dial() returns would fail the
    // first expectation. On Connected the notifier calls hangUp from inside the notice to show
    // that the facility accepts the call back.
    const auto h = ras.dial("e", {}, [&](RasHandle each, std::uint32_t state, int error) {
        EXPECT_EQ(each, handle);
        seen.push_back({state, error});
        if (state == kConnected) {
            EXPECT_TRUE(ras.hangUp(each).ok());
        }
    });
    ASSERT_TRUE(h.ok());
    handle = h.value();
    EXPECT_TRUE(seen.empty()); // nothing before the caller holds the handle
    // One status poll at 2000 ms plays every state up to Connected and delivers all their notices
    // before it returns. The hang-up made in the notifier starts at 2000 ms, so the handle is gone
    // 2000 + kDefaultHangUpDelayMs into the run.
    clock.now = 2000;
    EXPECT_EQ(ras.status(handle).value().state, kConnected);
    auto expected = progress(rasstate::Projected);
    expected.push_back({kConnected, 0});
    EXPECT_EQ(seen, expected);
    clock.now = 2000 + SimRas::kDefaultHangUpDelayMs;
    EXPECT_EQ(ras.status(handle).error().code, raserror::InvalidPortHandle);
}

TEST(SimRas, PhoneBookAndDialStartErrors)
{
    SimFixture sim;
    Ras& ras = sim.ras;
    EXPECT_EQ(ras.validateEntryName("0606950345"), EntryNameCheck::Free);
    RasEntry e = pptpEntry("192.0.2.5");
    e.requireMsChap2 = true;
    e.encryptionType = EncryptionType::RequireMax;
    ASSERT_TRUE(ras.setEntry("0606950345", e).ok());
    EXPECT_EQ(ras.validateEntryName("0606950345"), EntryNameCheck::Exists);
    EXPECT_EQ(ras.entry("0606950345").value(), e);
    ASSERT_TRUE(ras.setCredentials("0606950345", {"kestrelon04\\alice", "p w"}).ok());
    ASSERT_TRUE(ras.setEntry("0606950345", e).ok()); // rewriting keeps the credentials
    EXPECT_EQ(ras.credentials("0606950345").value(), (RasCredentials{"kestrelon04\\alice", "p w"}));

    // Each of these names is refused both by the check and by setEntry: the empty name, a leading
    // dot, a slash, a backslash, a tab and a leading space.
    for (const char* bad : {"", ".hidden", "a/b", "a\\b", "tab\there", " lead"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ras.validateEntryName(bad), EntryNameCheck::Invalid);
        EXPECT_EQ(ras.setEntry(bad, e).error().code, raserror::InvalidEntryName);
    }

    struct Case
    {
        const char* what;
        std::function<void()> prepare;
        const char* entry;
        int code;
    };
    NoticeLog log;
    // The cases run in order, and each prepare runs just before its dial. The last one starts a
    // dial of 0606950345 that stays live, and the end of this test relies on it.
    const std::vector<Case> cases = {
        {"missing entry", [] {}, "nothing", raserror::EntryNotFound},
        {"no server", [&] { EXPECT_TRUE(ras.setEntry("blank", pptpEntry("")).ok()); }, "blank",
         raserror::BadServerAddress},
        {"server read as option", [&] { EXPECT_TRUE(ras.setEntry("dash", pptpEntry("-x")).ok()); },
         "dash", raserror::BadServerAddress},
        {"not a VPN device",
         [&] {
             RasEntry modem = pptpEntry("192.0.2.1");
             modem.deviceType = "modem";
             EXPECT_TRUE(ras.setEntry("modem", modem).ok());
         },
         "modem", raserror::ProtocolUnavailable},
        {"dialed twice", [&] { EXPECT_TRUE(ras.dial("0606950345", {}, log.notifier()).ok()); },
         "0606950345", raserror::AlreadyDialing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        const auto h = ras.dial(c.entry, {}, log.notifier());
        ASSERT_FALSE(h.ok());
        EXPECT_EQ(h.error().code, c.code);
        EXPECT_FALSE(h.error().message.empty());
    }

    // Deleting the entry of a live connection leaves the connection up.
    sim.advance(2000);
    // The connection of the deleted entry stays up and connected. Its name becomes free again, and
    // a second delete reports EntryNotFound.
    ASSERT_TRUE(ras.deleteEntry("0606950345").ok());
    EXPECT_EQ(ras.validateEntryName("0606950345"), EntryNameCheck::Free);
    EXPECT_EQ(ras.deleteEntry("0606950345").error().code, raserror::EntryNotFound);
    ASSERT_EQ(ras.connections().size(), 1u);
    EXPECT_EQ(ras.status(ras.connections()[0].handle).value().state, kConnected);
}

TEST(SimRas, DialsWithTheGivenCredentialsAndAFreshAddressEach)
{
    SimFixture sim;
    NoticeLog log;
    const RasHandle a = sim.dial("192.0.2.1", log, "a");
    const RasHandle b = sim.dial("192.0.2.2", log, "b");
    EXPECT_NE(a, b);
    sim.advance(2000);
    // Two dials that are connected at the same time get different addresses. The credentials
    // passed to the last dial of an entry are kept for that entry.
    EXPECT_NE(sim.ras.projection(a).value(), sim.ras.projection(b).value());
    EXPECT_EQ(sim.ras.lastDialCredentials("a"), (RasCredentials{"alice", "secret"}));
}

TEST(SimScenario, ParsesRulesAndReportsTheBadLine)
{
    // Comments and blank lines are skipped. after and drop are given in seconds and stored in
    // milliseconds: 0.25 becomes 250, 12 becomes 12000 and 1.5 becomes 1500.
    const auto parsed = SimScenario::parse("# demo\n"
                                           "\n"
                                           "10.0.0.? fail 930 after=0.25  # a comment\n"
                                           "*.slow   connect after=12 drop=1.5 up=7 down=9\n"
                                           "quiet.*  noanswer\n");
    ASSERT_TRUE(parsed.ok()) << parsed.error().message;
    const auto& rules = parsed.value().rules();
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules[0].behaviour.outcome, SimBehaviour::Outcome::Fail);
    EXPECT_EQ(rules[0].behaviour.error, 930);
    EXPECT_EQ(rules[0].behaviour.afterMs, 250);
    EXPECT_EQ(rules[1].behaviour.afterMs, 12000);
    EXPECT_EQ(rules[1].behaviour.dropAfterMs, 1500);
    EXPECT_EQ(rules[1].behaviour.sentPerSecond, 7u);
    EXPECT_EQ(rules[1].behaviour.receivedPerSecond, 9u);
    EXPECT_EQ(rules[2].behaviour.outcome, SimBehaviour::Outcome::NoAnswer);
    EXPECT_EQ(parsed.value().behaviourFor("10.0.0.7").error, 930);
    EXPECT_EQ(parsed.value().behaviourFor("10.0.0.17").outcome,
              SimBehaviour::Outcome::Connect); // no rule: connects

    for (const char* bad :
         {"x", "x explode", "x fail", "x fail 601", "x fail 1001", "x fail 691 drop=3",
          "x connect after=soon", "x connect after=1.2345", "x connect address=10.0.0.256",
          "x connect colour=red", "x connect up=-1"}) {
        SCOPED_TRACE(bad);
        const auto result = SimScenario::parse(std::string("* connect\n") + bad + "\n");
        ASSERT_FALSE(result.ok());
        EXPECT_NE(result.error().message.find("line 2"), std::string::npos)
            << result.error().message;
    }
    EXPECT_FALSE(SimScenario::load("/nonexistent/scenario").ok());
}

TEST(SimScenario, WildcardsMatchTheWholeAddress)
{
    struct Case
    {
        const char* pattern;
        const char* text;
        bool match;
    };
    for (const auto& c : std::vector<Case>{{"*.91", "10.1.1.91", true},
                                           {"*.91", "10.1.1.191", false},
                                           {"*.91", "10.91.1.1", false},
                                           {"AUTH-*", "auth-fail.example", true},
                                           {"a?c", "abc", true},
                                           {"a?c", "ac", false},
                                           {"*a*b", "xxaxxbxb", true},
                                           {"*", "", true},
                                           {"", "x", false}}) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.text);
        EXPECT_EQ(wildcardMatch(c.pattern, c.text), c.match);
    }
}

TEST(SimRas, FakePlatformDialsWithTheSimulatorOnAManualClock)
{
    Platform p = createFakePlatform();
    ASSERT_TRUE(p.ras);
    EXPECT_TRUE(p.ras->simulated());
    auto* sim = dynamic_cast<SimRas*>(p.ras.get());
    ASSERT_NE(sim, nullptr);
    ASSERT_NE(sim->manualTimers(), nullptr);
    ASSERT_TRUE(p.ras->setEntry("e", pptpEntry("192.0.2.1")).ok());
    NoticeLog log;
    const RasHandle h = p.ras->dial("e", {}, log.notifier()).value();
    // The fake platform's notices reach the log during advance itself, with no queue to drain.
    sim->manualTimers()->advance(2000);
    EXPECT_EQ(log.notices.back(), (Notice{kConnected, 0}));
    EXPECT_EQ(p.ras->status(h).value().state, kConnected);
}

TEST(SteadyTimers, RunsTasksThroughTheDispatcherAndHonoursCancel)
{
    QueuedDispatcher queue;
    // Tasks that fall due are handed to the dispatcher, and they run only when the queue is
    // drained. Here they run in the order of their due times, not the order in which they were
    // scheduled.
    SteadyTimers timers(queue.dispatcher());
    std::vector<int> ran;
    const std::int64_t now = timers.nowMs();
    timers.callAt(now + 20, [&] { ran.push_back(2); });
    timers.callAt(now, [&] { ran.push_back(1); });
    const auto cancelled = timers.callAt(now + 10, [&] { ran.push_back(99); });
    // The task cancelled before its due time never reaches the queue. That is why exactly two
    // tasks are awaited.
    timers.cancel(cancelled);
    // Wait (bounded) for both tasks to reach the dispatcher; they run only when drained.
    const std::int64_t until = timers.nowMs() + 5000;
    while (queue.queued() < 2 && timers.nowMs() < until) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(ran.empty());
    queue.drain();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));

    // A task cancelled after it was handed over but before it ran does not run.
    const auto late = timers.callAt(timers.nowMs(), [&] { ran.push_back(3); });
    const std::int64_t until2 = timers.nowMs() + 5000;
    while (queue.queued() < 1 && timers.nowMs() < until2) {
        std::this_thread::yield();
    }
    // The task is already in the queue here, and cancelling it still keeps it from running.
    timers.cancel(late);
    queue.drain();
    EXPECT_EQ(ran.size(), 2u);
}

TEST(RasTexts, NamedCodesHaveTheirOwnTextAndTheRestAGeneralOne)
{
    std::set<std::string> texts;
    // Each named code must have its own text, none of them the general wording. Codes without
    // their own text, such as 602 and 1000, get a text that contains the number.
    for (int code : {601, 619, 633, 691, 720, 721, 736, 756, 769, 800, 930}) {
        SCOPED_TRACE(code);
        const std::string text = errorText(code);
        EXPECT_EQ(text.find("Remote access error"), std::string::npos);
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), 11u); // each its own
    EXPECT_NE(errorText(602).find("602"), std::string::npos);
    EXPECT_NE(errorText(1000).find("1000"), std::string::npos);
    EXPECT_EQ(connectStateText(rasstate::Connected), "Connected/Online");
    // connectStateText gives a state's name for a state code and the error text for an error code.
    EXPECT_EQ(connectStateText(691), errorText(691));
}

// QV_RAS picks the dialer; a simulator scenario file that cannot be used is reported and the
// built-in rules apply instead.
TEST(SystemPlatform, ChoosesTheDialerFromTheEnvironment)
{
    qv::test::TempEnv env;
    const std::string good = env.file("refuse.scenario");
    const std::string bad = env.file("broken.scenario");
    std::ofstream(good) << "* fail 691 after=0\n";
    std::ofstream(bad) << "* explode\n";

    struct Case
    {
        const char* ras;      // nullptr: unset
        const char* scenario; // nullptr: unset
        bool simulated;
        int errorAtOnce; // of a dial to 192.0.2.1 (simulator only)
        bool reported;
    };
    const std::vector<Case> cases = {
        {nullptr, nullptr, false, 0, false},     {"ppp", nullptr, false, 0, false},
        {"modem", nullptr, false, 0, true},      {"sim", nullptr, true, 0, false},
        {"sim", good.c_str(), true, 691, false}, {"sim", bad.c_str(), true, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ras ? c.ras : "(unset)") + " " + (c.scenario ? c.scenario : ""));
        // Both variables are set or cleared on every pass, so no case sees a value left by the
        // case before it.
        c.ras ? ::setenv("QV_RAS", c.ras, 1) : ::unsetenv("QV_RAS");
        c.scenario ? ::setenv("QV_RAS_SCENARIO", c.scenario, 1) : ::unsetenv("QV_RAS_SCENARIO");
        std::vector<std::string> reports;
        Platform p = createSystemPlatform([&](const std::string& r) { reports.push_back(r); });
        ASSERT_TRUE(p.ras);
        EXPECT_EQ(p.ras->simulated(), c.simulated);
        EXPECT_EQ(!reports.empty(), c.reported);
        if (c.simulated) {
            ASSERT_TRUE(p.ras->setEntry("e", pptpEntry("192.0.2.1")).ok());
            const RasHandle h = p.ras->dial("e", {}, {}).value();
            // The status is read straight after the dial, with no time passing, so only a rule
            // with after=0 can already show its error.
            EXPECT_EQ(p.ras->status(h).value().error, c.errorAtOnce);
        }
    }
    ::unsetenv("QV_RAS");
    ::unsetenv("QV_RAS_SCENARIO");
}

// Notices still queued in the event loop when the facility goes away are dropped, not run
// against a destroyed object.
TEST(SimRas, NoNoticeRunsAfterTheFacilityIsGone)
{
    // The queue and the log outlive the simulator. The notices queued while it lived are drained
    // after it is destroyed, and none of them reaches the log.
    QueuedDispatcher queue;
    NoticeLog log;
    {
        SimRas ras(SimScenario::builtIn(), std::make_unique<ManualTimers>(), queue.dispatcher());
        ASSERT_TRUE(ras.setEntry("e", pptpEntry("192.0.2.1")).ok());
        ASSERT_TRUE(ras.dial("e", {}, log.notifier()).ok());
        ras.manualTimers()->advance(2000);
        ASSERT_GT(queue.queued(), 0u);
    }
    queue.drain();
    EXPECT_TRUE(log.notices.empty());
}
