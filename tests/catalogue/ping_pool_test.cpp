// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/ping_pool.h"

#include <QTest>
#include <gtest/gtest.h>
#include <mutex>
#include <numeric>
#include <vector>

namespace qv::catalogue {
namespace {

using namespace std::chrono_literals;

// A gate that tasks wait at until the test opens it.
struct Gate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int waiting = 0;

    void pass()
    {
        std::unique_lock lock(mutex);
        ++waiting;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
        --waiting;
    }
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    int count()
    {
        std::lock_guard lock(mutex);
        return waiting;
    }
};

TEST(PingPool, worksOffTasksFirstInFirstOut)
{
    std::mutex mutex;
    std::vector<int> order;
    {
        PingPool pool(1, 1);
        Gate gate;
        pool.submit([&] { gate.pass(); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate.count() == 1; }, 5000));
        for (int i = 0; i < 20; ++i) {
            pool.submit([&, i] {
                std::lock_guard lock(mutex);
                order.push_back(i);
            });
        }
        EXPECT_EQ(pool.queuedCount(), 20u);
        gate.release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return pool.queuedCount() == 0; }, 5000));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                std::lock_guard lock(mutex);
                return order.size() == 20;
            },
            5000));
    }
    std::vector<int> expected(20);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
}

TEST(PingPool, growsToTheMaximumWhileBusyAndShrinksToTheMinimumWhenIdle)
{
    PingPool pool(2, 5, 50ms);
    Gate gate;
    for (int i = 0; i < 8; ++i) {
        pool.submit([&] { gate.pass(); });
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.count() == 5; }, 5000));
    EXPECT_EQ(pool.threadCount(), 5);
    EXPECT_EQ(pool.queuedCount(), 3u);
    gate.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pool.threadCount() == 2; }, 5000));
    EXPECT_EQ(pool.queuedCount(), 0u);
}

TEST(PingPool, endingCancelsWaitsAndDropsQueuedTasks)
{
    std::atomic<int> ran{0};
    std::atomic<bool> sawCancel{false};
    {
        PingPool pool(1, 1);
        std::atomic<bool> started{false};
        const std::atomic<bool>& cancel = pool.cancelFlag();
        pool.submit([&] {
            started = true;
            while (!cancel) {
                std::this_thread::sleep_for(1ms);
            }
            sawCancel = true;
        });
        for (int i = 0; i < 5; ++i) {
            pool.submit([&] { ++ran; });
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return started.load(); }, 5000));
    }
    EXPECT_TRUE(sawCancel);
    EXPECT_EQ(ran, 0);
}

} // namespace
} // namespace qv::catalogue
