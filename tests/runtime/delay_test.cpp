// SPDX-License-Identifier: GPL-3.0-or-later
// The responsive wait on a manual clock. The last test tells the application to quit, which
// ends every later event loop of the process: it runs in a program of its own and stays last.
#include "platform/timers.h"
#include "runtime/delay.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qv;

TEST(DelayWithMessages, EndsWhenTheTimeHasPassedAndKeepsTheLoopRunning)
{
    platform::ManualTimers clock;
    clock.advance(5000); // a clock that does not start at zero
    std::vector<std::int64_t> seen;
    bool posted = false;
    // Work posted before the wait runs during it; the clock moves in steps from inside.
    QTimer::singleShot(0, [&] {
        posted = true;
        clock.advance(600);
        seen.push_back(clock.nowMs());
        QTimer::singleShot(0, [&] {
            clock.advance(399);
            seen.push_back(clock.nowMs());
            QTimer::singleShot(0, [&] {
                clock.advance(1);
                seen.push_back(clock.nowMs());
            });
        });
    });
    EXPECT_EQ(DelayWithMessages(clock, 1000), DelayEnd::Elapsed);
    EXPECT_TRUE(posted);
    EXPECT_EQ(seen, (std::vector<std::int64_t>{5600, 5999, 6000}));
    EXPECT_EQ(clock.pending(), 0u);
}

TEST(DelayWithMessages, ZeroOrLessRunsPendingWorkOnce)
{
    platform::ManualTimers clock;
    for (const int ms : {0, -5}) {
        bool ran = false;
        QTimer::singleShot(0, [&] { ran = true; });
        EXPECT_EQ(DelayWithMessages(clock, ms), DelayEnd::Elapsed) << ms;
        EXPECT_TRUE(ran) << ms;
        EXPECT_EQ(clock.pending(), 0u);
    }
}

TEST(DelayWithMessages, NestedWaitsEachEndAtTheirOwnTime)
{
    platform::ManualTimers clock;
    DelayEnd inner = DelayEnd::Terminating;
    std::int64_t innerEnd = -1;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [&] { clock.advance(300); });
        inner = DelayWithMessages(clock, 300);
        innerEnd = clock.nowMs();
        QTimer::singleShot(0, [&] { clock.advance(700); });
    });
    EXPECT_EQ(DelayWithMessages(clock, 1000), DelayEnd::Elapsed);
    EXPECT_EQ(inner, DelayEnd::Elapsed);
    EXPECT_EQ(innerEnd, 300);
    EXPECT_EQ(clock.nowMs(), 1000);
}

// Keep last: see the top of the file.
TEST(DelayWithMessages, ReturnsAtOnceWhenTheApplicationIsEnding)
{
    platform::ManualTimers clock;
    DelayEnd first = DelayEnd::Elapsed;
    DelayEnd later = DelayEnd::Elapsed;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        first = DelayWithMessages(clock, 60000);
        later = DelayWithMessages(clock, 60000);
    });
    QCoreApplication::exec();
    EXPECT_EQ(first, DelayEnd::Terminating);
    EXPECT_EQ(later, DelayEnd::Terminating) << "a wait after the quit does not block";
    EXPECT_EQ(clock.pending(), 0u) << "an ended wait leaves no task behind";
    EXPECT_EQ(clock.nowMs(), 0);
}
