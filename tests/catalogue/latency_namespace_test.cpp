// SPDX-License-Identifier: GPL-3.0-or-later
// The batch on real ICMP sockets against a responder in network namespaces the test makes: the
// round-trip times it takes are the targets' known delays, losses and silent targets give the
// failure text and count, and a stopped batch writes nothing more.
#include "catalogue/latency_meter.h"
#include "common/app_state.h"
#include "platform/linux/socket_icmp.h"
#include "platform/timers.h"
#include "support/echo_lab.h"
#include "support/recording_prompt.h"
#include "support/skip.h"

#include <QCoreApplication>
#include <QTest>
#include <algorithm>
#include <condition_variable>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>

namespace qv::catalogue {
namespace {

using namespace std::chrono_literals;
using test::EchoLab;

// Measured minus the responder's real hold must stay below this (see the socket tests).
// The bounds leave room for a loaded machine (the test suite runs programs side by side):
// a thread preempted just before its send, or between two clock readings, adds a few
// milliseconds; timing from anything but the send would add hundreds.
constexpr auto kSlack = 15ms;

struct Stored
{
    qint64 roundTripUs;
    std::optional<std::chrono::microseconds> hold; // the responder's hold of that reply
};

class LatencyNamespaceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_problem = EchoLab::create(s_lab, &s_lackingRights);
        if (s_lab) {
            EchoLab::allowDatagramSockets(true);
        }
    }
    static void TearDownTestSuite() { s_lab.reset(); }

    void SetUp() override
    {
        if (!s_lab && s_lackingRights) {
            QV_SKIP_FOR_LACK() << "namespace tests skipped: " << s_problem;
        }
        ASSERT_TRUE(s_lab) << s_problem;
        latencyWindow.currentLine = [] { return QStringLiteral("L0"); };
        latencyWindow.dialogParent = &window;
        icmp = std::make_unique<platform::SocketIcmp>();
        ASSERT_TRUE(icmp->available()) << icmp->available().error().message;
    }

    void TearDown() override { meter.reset(); }

    // One row per target; results are collected by row name with the responder's hold.
    void start(const std::vector<std::pair<QString, std::string>>& rows)
    {
        std::vector<LineRecord> records;
        for (const auto& [name, address] : rows) {
            LineRecord r;
            r.name = name;
            r.ip = QString::fromStdString(address);
            r.delay = QStringLiteral("NA");
            records.push_back(r);
            addressOf[name] = address;
        }
        model.setRecords(records);
        meter = std::make_unique<LatencyMeter>(state, prompt, *icmp, clock, model, latencyWindow);
        QObject::connect(meter.get(), &LatencyMeter::echoStored, meter.get(),
                         [this](LineListModel::RowId id, qint64 us) {
                             const QString name = model.record(model.rowOfId(id)).name;
                             results[name].push_back({us, s_lab->lastHold(addressOf[name])});
                         });
        meter->toggleBatch();
    }

    const LineRecord& record(const QString& name) const
    {
        for (int i = 0; i < model.rowCount(); ++i) {
            if (model.record(i).name == name) {
                return model.record(i);
            }
        }
        throw std::runtime_error("no row");
    }

    static inline std::unique_ptr<EchoLab> s_lab;
    static inline std::string s_problem;
    static inline bool s_lackingRights = false;

    AppState state;
    test::RecordingPrompt prompt;
    std::unique_ptr<platform::SocketIcmp> icmp;
    // The program's clock, as the program sets it up: ticks come through the event loop.
    platform::SteadyTimers clock{[](std::function<void()> task) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task),
                                  Qt::QueuedConnection);
    }};
    LineListModel model;
    QWidget window;
    LatencyWindow latencyWindow;
    std::unique_ptr<LatencyMeter> meter;
    std::map<QString, std::string> addressOf;
    std::map<QString, std::vector<Stored>> results;
};

TEST_F(LatencyNamespaceTest, batchTakesTheKnownDelaysAndCountsLosses)
{
    const std::vector<std::chrono::milliseconds> delays = {20ms, 45ms, 80ms, 130ms, 200ms};
    std::vector<std::pair<QString, std::string>> rows;
    for (std::size_t i = 0; i < delays.size(); ++i) {
        const std::string address = EchoLab::target(300 + static_cast<int>(i));
        s_lab->setBehaviour(address, {delays[i]});
        rows.push_back({QStringLiteral("D%1").arg(delays[i].count()), address});
    }
    EchoLab::Behaviour halfLost{30ms};
    halfLost.dropEvery = 2;
    s_lab->setBehaviour(EchoLab::target(310), halfLost);
    rows.push_back({QStringLiteral("halfLost"), EchoLab::target(310)});
    EchoLab::Behaviour silent;
    silent.silent = true;
    s_lab->setBehaviour(EchoLab::target(311), silent);
    rows.push_back({QStringLiteral("silent"), EchoLab::target(311)});

    start(rows);
    // Two passes over the answering rows, and the 4 s time-outs of the silent row and of the
    // first lost echo.
    const auto failed = [&](const QString& name) {
        return std::any_of(results[name].begin(), results[name].end(),
                           [](const Stored& s) { return s.roundTripUs < 0; });
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const auto& [name, address] : rows) {
                if (results[name].size() < 2 && name != QStringLiteral("silent")) {
                    return false;
                }
            }
            return failed(QStringLiteral("silent")) && failed(QStringLiteral("halfLost"));
        },
        15000));
    meter->toggleBatch();

    for (std::size_t i = 0; i < delays.size(); ++i) {
        const QString name = QStringLiteral("D%1").arg(delays[i].count());
        SCOPED_TRACE(name.toStdString());
        for (const Stored& s : results[name]) {
            ASSERT_GE(s.roundTripUs, 0) << "echo failed";
            ASSERT_TRUE(s.hold);
            EXPECT_GE(std::chrono::microseconds(s.roundTripUs) + 1ms, delays[i]);
            EXPECT_LT(std::chrono::microseconds(s.roundTripUs), *s.hold + kSlack);
        }
        // The row shows nine tenths of the last whole milliseconds measured.
        const qint64 lastMs = results[name].back().roundTripUs / 1000;
        EXPECT_EQ(record(name).delay, QString::number(lastMs * 9 / 10));
        EXPECT_EQ(record(name).lossCount, 0);
    }

    int failures = 0;
    for (const Stored& s : results[QStringLiteral("halfLost")]) {
        failures += s.roundTripUs < 0 ? 1 : 0;
    }
    EXPECT_GE(failures, 1);
    EXPECT_EQ(record(QStringLiteral("halfLost")).lossCount, failures);
    EXPECT_EQ(record(QStringLiteral("halfLost")).delay,
              results[QStringLiteral("halfLost")].back().roundTripUs < 0
                  ? QStringLiteral("禁ping")
                  : QString::number(results[QStringLiteral("halfLost")].back().roundTripUs / 1000 *
                                    9 / 10));
    EXPECT_EQ(record(QStringLiteral("silent")).delay, QStringLiteral("禁ping"));
    EXPECT_EQ(record(QStringLiteral("silent")).lossCount,
              static_cast<int>(results[QStringLiteral("silent")].size()));
}

TEST_F(LatencyNamespaceTest, aStoppedBatchStoresNothingAfterwards)
{
    const std::string address = EchoLab::target(320);
    s_lab->setBehaviour(address, {300ms});
    const int seenBefore = s_lab->requestsSeen(address);
    start({{QStringLiteral("slow"), address}});
    // Stop while the echo is out: its reply comes 300 ms later and must not be stored.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s_lab->requestsSeen(address) > seenBefore; }, 5000));
    bool finished = false;
    QObject::connect(meter.get(), &LatencyMeter::batchFinished, meter.get(),
                     [&finished] { finished = true; });
    meter->toggleBatch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return s_lab->lastHold(address).has_value(); }, 5000));
    // The echo has come back and its task has ended: a stray result would have been delivered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 5000));
    EXPECT_EQ(record(QStringLiteral("slow")).delay, QStringLiteral("NA"));
    EXPECT_TRUE(results[QStringLiteral("slow")].empty());
}

} // namespace
} // namespace qv::catalogue

namespace qv::catalogue {
namespace {

// Closing while a row's host name is still being looked up (a resolver whose server never
// answers): the batch ends, and the program with it, without waiting for the lookup.
TEST_F(LatencyNamespaceTest, closingDuringABatchDoesNotWaitForANameLookup)
{
    struct Lookup
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool released = false;
        bool gaveUp = false;
    };
    auto lookup = std::make_shared<Lookup>();
    icmp = std::make_unique<platform::SocketIcmp>(
        platform::SocketIcmp::SocketKind::Automatic,
        [lookup](const std::string&) -> Result<std::string, platform::EchoError> {
            std::unique_lock lock(lookup->mutex);
            lookup->entered = true;
            lookup->changed.notify_all();
            lookup->gaveUp = !lookup->changed.wait_for(lock, 30s, [&] { return lookup->released; });
            return EchoLab::target(330);
        });
    start({{QStringLiteral("named"), "line.lookup.test"}});
    // The batch's clock ticks through the event loop, so the wait lets it run.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            std::lock_guard lock(lookup->mutex);
            return lookup->entered;
        },
        5000));

    meter.reset(); // what the close does with the batch
    bool gaveUp = false;
    {
        std::lock_guard lock(lookup->mutex);
        gaveUp = lookup->gaveUp;
        lookup->released = true;
        lookup->changed.notify_all();
    }
    EXPECT_FALSE(gaveUp) << "the close waited for the name lookup";
}

} // namespace
} // namespace qv::catalogue
