// SPDX-License-Identifier: GPL-3.0-or-later
// The system's ICMP echo against a responder in a network namespace of the test's own: replies
// after known delays, losses, unreachable targets, concurrent echoes, and a process that may
// open no ICMP socket at all.
#include "platform/linux/socket_icmp.h"
#include "support/echo_lab.h"
#include "support/skip.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qv::platform {
namespace {

using namespace std::chrono_literals;
using test::EchoLab;
using Kind = SocketIcmp::SocketKind;

// Measured minus the responder's real hold time must stay below kSlack: the packets cross a veth
// pair and the kernel, nothing more. (The hold is the known delay plus the responder's own
// lateness on a busy machine, which is not the client's error.)
// The bounds leave room for a loaded machine (the test suite runs programs side by side):
// a thread preempted just before its send, or between two clock readings, adds a few
// milliseconds; timing from anything but the send would add hundreds.
constexpr auto kSlack = 15ms;

void expectMeasured(const EchoResult& result, std::chrono::milliseconds known,
                    std::optional<std::chrono::microseconds> hold)
{
    ASSERT_TRUE(result) << result.error().message;
    ASSERT_TRUE(hold);
    // The arrival comes from the kernel's wall-clock stamp converted to the monotonic clock,
    // which may put it a fraction of a millisecond early.
    EXPECT_GE(result.value().roundTrip, known - 1ms);
    EXPECT_LT(result.value().roundTrip, *hold + kSlack);
}

// Drops CAP_NET_RAW from the calling thread's effective set, or raises it again.
bool setRawCapability(bool on)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    if (on) {
        data[0].effective |= 1U << CAP_NET_RAW;
    } else {
        data[0].effective &= ~(1U << CAP_NET_RAW);
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

class SocketIcmpTest : public ::testing::TestWithParam<Kind>
{
protected:
    static void SetUpTestSuite()
    {
        s_problem = EchoLab::create(s_lab, &s_lackingRights, {"10.205.0.0/16"});
        if (s_problem.empty()) {
            EchoLab::allowDatagramSockets(true);
        }
    }
    static void TearDownTestSuite() { s_lab.reset(); }

    void SetUp() override
    {
        if (!s_lab && s_lackingRights) {
            QV_SKIP_FOR_LACK() << "echo tests skipped: " << s_problem;
        }
        ASSERT_TRUE(s_lab) << s_problem;
    }

    static EchoRequest request(const std::string& target, std::chrono::milliseconds timeout = 1s)
    {
        EchoRequest r;
        r.target = target;
        r.timeout = timeout;
        return r;
    }

    static inline std::unique_ptr<EchoLab> s_lab;
    static inline std::string s_problem;
    static inline bool s_lackingRights = false;
};

TEST_P(SocketIcmpTest, usesTheWantedSocketKind)
{
    SocketIcmp icmp(GetParam());
    ASSERT_TRUE(icmp.available()) << icmp.available().error().message;
    EXPECT_EQ(icmp.kind(), GetParam());
}

TEST_P(SocketIcmpTest, measuresKnownDelaysFromSendToReply)
{
    SocketIcmp icmp(GetParam());
    const std::vector<std::chrono::milliseconds> delays = {0ms, 1ms, 20ms, 75ms, 150ms};
    for (std::size_t i = 0; i < delays.size(); ++i) {
        s_lab->setBehaviour(EchoLab::target(static_cast<int>(i)), {delays[i]});
    }
    for (std::size_t i = 0; i < delays.size(); ++i) {
        SCOPED_TRACE("known delay " + std::to_string(delays[i].count()) + " ms");
        const std::string target = EchoLab::target(static_cast<int>(i));
        const EchoResult result = icmp.echo(request(target));
        expectMeasured(result, delays[i], s_lab->lastHold(target));
        if (result) {
            EXPECT_EQ(result.value().address, target);
        }
    }
}

// Forty echoes at once to targets of different delays: each must come back with its own
// target's delay, which it would not if one echo took another's reply.
TEST_P(SocketIcmpTest, concurrentEchoesKeepTheirOwnReplies)
{
    SocketIcmp icmp(GetParam());
    constexpr int kThreads = 40;
    std::vector<std::chrono::milliseconds> delays;
    for (int i = 0; i < kThreads; ++i) {
        delays.push_back(std::chrono::milliseconds(10 + (i * 37) % 200));
        s_lab->setBehaviour(EchoLab::target(100 + i), {delays.back()});
    }
    std::vector<std::optional<EchoResult>> results(kThreads);
    {
        std::vector<std::jthread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back(
                [&, i] { results[i] = icmp.echo(request(EchoLab::target(100 + i))); });
        }
    }
    for (int i = 0; i < kThreads; ++i) {
        SCOPED_TRACE("target " + EchoLab::target(100 + i));
        expectMeasured(*results[i], delays[i], s_lab->lastHold(EchoLab::target(100 + i)));
    }
}

TEST_P(SocketIcmpTest, reportsWhyAnEchoFailed)
{
    SocketIcmp icmp(GetParam());
    s_lab->setBehaviour(EchoLab::target(200), {0ms, true});
    struct Case
    {
        const char* what;
        EchoRequest request;
        EchoFailure failure;
    };
    EchoRequest lowTtl = request(EchoLab::kForwarded);
    lowTtl.ttl = 1;
    const std::vector<Case> cases = {
        {"silent target", request(EchoLab::target(200), 300ms), EchoFailure::TimedOut},
        {"no route", request(EchoLab::kNoRoute), EchoFailure::Unreachable},
        {"router reports unreachable", request(EchoLab::kRouterUnreachable),
         EchoFailure::Unreachable},
        {"time to live runs out at the router", lowTtl, EchoFailure::Unreachable},
        {"name without address", request("no-such-line.invalid"), EchoFailure::NameNotResolved},
        {"empty target", request(""), EchoFailure::NameNotResolved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EchoResult result = icmp.echo(c.request);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().failure, c.failure) << result.error().message;
    }
    EXPECT_NE(icmp.echo(lowTtl).error().message.find("time to live"), std::string::npos);
    EXPECT_NE(icmp.echo(request(EchoLab::kRouterUnreachable)).error().message.find("unreachable"),
              std::string::npos);
}

TEST_P(SocketIcmpTest, lostEchoesTimeOutAndLaterOnesAnswer)
{
    SocketIcmp icmp(GetParam());
    const std::string target = EchoLab::target(201);
    EchoLab::Behaviour everySecondLost{5ms};
    everySecondLost.dropEvery = 2;
    s_lab->setBehaviour(target, everySecondLost);
    const int seenBefore = s_lab->requestsSeen(target);
    std::vector<bool> answered;
    for (int i = 0; i < 4; ++i) {
        answered.push_back(icmp.echo(request(target, 200ms)).ok());
    }
    // The responder counts requests per target from 1 and drops each even-numbered one.
    std::vector<bool> expected;
    for (int i = 1; i <= 4; ++i) {
        expected.push_back((seenBefore + i) % 2 != 0);
    }
    EXPECT_EQ(answered, expected);
}

TEST_P(SocketIcmpTest, resolvesHostNamesAndCarriesAnyPayloadSize)
{
    SocketIcmp icmp(GetParam());
    const EchoResult local = icmp.echo(request("localhost"));
    ASSERT_TRUE(local) << local.error().message;
    EXPECT_EQ(local.value().address, "127.0.0.1");

    s_lab->setBehaviour(EchoLab::target(202), {2ms});
    for (std::size_t size : {0, 4, 32, 56, 1400}) {
        SCOPED_TRACE("payload " + std::to_string(size));
        EchoRequest r = request(EchoLab::target(202));
        r.payloadSize = size;
        const EchoResult result = icmp.echo(r);
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_GE(result.value().roundTrip, 2ms);
    }
}

TEST_P(SocketIcmpTest, aCancelledEchoStopsWaiting)
{
    SocketIcmp icmp(GetParam());
    s_lab->setBehaviour(EchoLab::target(203), {0ms, true});
    std::atomic<bool> cancel{false};
    EchoRequest r = request(EchoLab::target(203), 60s);
    r.cancel = &cancel;
    std::jthread canceller([&] {
        std::this_thread::sleep_for(50ms);
        cancel = true;
    });
    const EchoResult result = icmp.echo(r);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().failure, EchoFailure::Cancelled);
}

// A name lookup that answers only when the test lets it, as a resolver whose server is silent.
struct HeldLookup
{
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    bool gaveUp = false; // nobody released it in time: the caller sat waiting for it

    SocketIcmp::NameLookup lookup(const std::string& answer)
    {
        return [this, answer](const std::string&) -> Result<std::string, EchoError> {
            std::unique_lock lock(mutex);
            entered = true;
            changed.notify_all();
            gaveUp = !changed.wait_for(lock, 30s, [this] { return released; });
            return answer;
        };
    }
    void waitEntered()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return entered; });
    }
    void release()
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

// An echo of a host name uses the lookup's address; one cancelled during a slow lookup ends at
// once instead of waiting for the resolver.
TEST_P(SocketIcmpTest, aCancelledEchoDoesNotWaitForTheNameLookup)
{
    s_lab->setBehaviour(EchoLab::target(204), {1ms});
    {
        auto held = std::make_shared<HeldLookup>();
        held->release();
        SocketIcmp icmp(GetParam(), held->lookup(EchoLab::target(204)));
        const EchoResult result = icmp.echo(request("far.lines.test"));
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(result.value().address, EchoLab::target(204));
    }

    // Shared: the lookup outlives the echo that gave up on it.
    auto held = std::make_shared<HeldLookup>();
    SocketIcmp icmp(GetParam(), [held](const std::string& name) {
        return held->lookup(EchoLab::target(204))(name);
    });
    std::atomic<bool> cancel{false};
    EchoRequest r = request("slow.lines.test", 60s);
    r.cancel = &cancel;
    std::optional<EchoResult> result;
    std::thread echo([&] { result.emplace(icmp.echo(r)); });
    held->waitEntered();
    cancel = true;
    echo.join(); // before the lookup is let go
    bool gaveUp = false;
    {
        std::lock_guard lock(held->mutex);
        gaveUp = held->gaveUp;
    }
    held->release();
    EXPECT_FALSE(gaveUp) << "the cancelled echo waited for the lookup";
    ASSERT_TRUE(result);
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error().failure, EchoFailure::Cancelled);
}

// The network the demo runs in: addresses of an added prefix answer after a delay of their own.
TEST_P(SocketIcmpTest, addedPrefixesAnswerWithADelayOfTheirOwn)
{
    SocketIcmp icmp(GetParam());
    s_lab->spreadDelays(30, 90, 0);
    for (const char* target : {"10.205.1.11", "10.205.2.21"}) {
        SCOPED_TRACE(target);
        const EchoResult first = icmp.echo(request(target));
        const EchoResult second = icmp.echo(request(target));
        ASSERT_TRUE(first && second);
        EXPECT_GE(first.value().roundTrip, 30ms);
        EXPECT_LT(first.value().roundTrip, 90ms + kSlack);
        // The same delay both times.
        EXPECT_LT(std::chrono::abs(first.value().roundTrip - second.value().roundTrip), kSlack);
    }
    s_lab->spreadDelays(0, 0, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SocketIcmpTest, ::testing::Values(Kind::Datagram, Kind::Raw),
                         [](const auto& kind) {
                             return kind.param == Kind::Raw ? std::string("Raw")
                                                            : std::string("Datagram");
                         });

// Which socket the automatic choice takes, and the single clear state when no socket can be
// opened. Capabilities belong to a thread, so each case runs in a thread of its own.
TEST_F(SocketIcmpTest, automaticChoiceFallsBackAndSaysOnceWhenNothingIsAllowed)
{
    struct Case
    {
        const char* what;
        bool datagramAllowed;
        bool rawAllowed;
        std::optional<Kind> expected; // none: cannot measure
    };
    const std::vector<Case> cases = {
        {"both allowed: datagram", true, true, Kind::Datagram},
        {"datagram refused: raw", false, true, Kind::Raw},
        {"raw refused: datagram", true, false, Kind::Datagram},
        {"neither", false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(EchoLab::allowDatagramSockets(c.datagramAllowed));
        std::jthread([&] {
            ASSERT_TRUE(setRawCapability(c.rawAllowed));
            SocketIcmp icmp;
            if (c.expected) {
                ASSERT_TRUE(icmp.available());
                EXPECT_EQ(icmp.kind(), *c.expected);
                EXPECT_TRUE(icmp.echo(request("127.0.0.1")));
            } else {
                ASSERT_FALSE(icmp.available());
                EXPECT_NE(icmp.available().error().message.find("not permitted"),
                          std::string::npos);
                const EchoResult result = icmp.echo(request("127.0.0.1"));
                ASSERT_FALSE(result);
                EXPECT_EQ(result.error().failure, EchoFailure::NotPermitted);
            }
            setRawCapability(true);
        }).join();
    }
    EchoLab::allowDatagramSockets(true);
}

} // namespace
} // namespace qv::platform
