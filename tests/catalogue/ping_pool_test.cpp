// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/ping_pool.h"
#include "support/skip.h"

#include <QTest>
#include <atomic>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <numeric>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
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

    // pass increments waiting and wakes watchers before it blocks, so count() tells the test how
    // many tasks are parked. A task that arrives after release passes straight through, because
    // open never resets.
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
        // With one thread, the first task holds it at the gate, so all 20 later tasks must wait in
        // the queue. That gives the count of 20 before the release, and after it they run on that
        // one thread in submit order.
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
        // The block ends only after order holds 20 entries; destroying the pool earlier could drop
        // tasks not yet run. order is read under the same mutex the tasks write under.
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
    // Eight blocking tasks on a pool of at most 5 threads: 5 park at the gate and 3 stay queued.
    // After the release the queue drains, and the thread count falls back to the minimum of 2.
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
        // The task polls the pool's cancel flag by reference. Waiting for started ensures the pool
        // is destroyed while that task is running, not while it is still queued.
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

namespace qv::catalogue {
namespace {

// Runs body in a child process that may start only a few threads; true when it ended on its own
// with status 0 within the time limit.
bool endsInChildWithFewThreads(const std::function<void()>& body, int& status)
{
    // In the child, the process runs as user and group 65534 when started as root, caps
    // RLIMIT_NPROC at 6 (soft and hard), runs body, and leaves with _exit, which skips atexit
    // handlers and static destructors.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The thread limit binds only a user other than root.
        if (::getuid() == 0 && ::setgid(65534) == 0 && ::setuid(65534) != 0) {
            ::_exit(3);
        }
        struct rlimit few
        {};
        few.rlim_cur = few.rlim_max = 6;
        ::setrlimit(RLIMIT_NPROC, &few);
        body();
        ::_exit(0);
    }
    // The parent polls for up to 200 × 50 ms = 10 s. Only a normal exit with status 0 counts:
    // statuses 3 and 4 or a death by signal return false. A child still running is killed and
    // reaped, so no zombie remains.
    for (int waited = 0; waited < 200; ++waited) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        std::this_thread::sleep_for(50ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return false;
}

} // namespace

TEST(PingPoolLimits, NoMoreThreadsIsNeitherACrashNorAHangAtShutdown)
{
    if (::getuid() != 0) {
        // Other processes of this user may already use up the limit; the check needs a
        // user of its own.
        QV_SKIP_FOR_LACK() << "needs root to run the check as a separate user";
    }
    int status = 0;
    const bool ended = endsInChildWithFewThreads(
        [] {
            std::atomic<bool> release{false};
            // Thirty blocking tasks ask for up to 30 threads, but the process limit lets only a
            // few start, so submit must cope when a thread cannot be created.
            PingPool pool(2, 40);
            for (int i = 0; i < 30; ++i) {
                pool.submit([&release] {
                    while (!release) {
                        std::this_thread::sleep_for(1ms);
                    }
                });
            }
            // If 30 or more threads started, the limit had no effect; exit status 4 then turns the
            // run into a failure.
            if (pool.threadCount() >= 30) {
                ::_exit(4); // the limit did not bind: the check proves nothing
            }
            // Releasing lets the running tasks end; the queued ones are left for the pool's
            // destructor. If destruction does not return, the parent's 10 s wait kills the child
            // and the test fails.
            release = true;
        },
        status);
    EXPECT_TRUE(ended) << "child status " << status;
}

} // namespace qv::catalogue
