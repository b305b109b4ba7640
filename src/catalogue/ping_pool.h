// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace qv::catalogue {

// A pool of threads that works off tasks first in, first out. It keeps at least minThreads
// threads once the first task arrives, adds one whenever a task is queued while no thread is
// free (up to maxThreads), and lets a thread above the minimum end after idleLimit without work
// (a time-out of the pool's own wait for work: it paces nothing, so it is not on the program's
// clock).
// Threads are plain system threads started from the thread that submits, so they inherit its
// network namespace and capabilities. The destructor raises cancelFlag() (long waits inside tasks
// that watch it end early), drops queued tasks and joins every thread.
class PingPool final
{
    Q_DISABLE_COPY_MOVE(PingPool)

public:
    using Task = std::function<void()>;

    PingPool(int minThreads, int maxThreads,
             std::chrono::milliseconds idleLimit = std::chrono::milliseconds(2000));
    ~PingPool();

    void submit(Task task);

    // Tasks waiting for a thread.
    std::size_t queuedCount() const;
    // Threads alive (busy or idle).
    int threadCount() const;
    // Raised when the pool is being destroyed.
    const std::atomic<bool>& cancelFlag() const { return m_cancel; }

private:
    void run(std::list<std::thread>::iterator self);

    const int m_minThreads;
    const int m_maxThreads;
    const std::chrono::milliseconds m_idleLimit;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;  // work queued, or the pool is ending
    std::condition_variable m_ended; // a thread has handed itself over to be joined
    std::deque<Task> m_queue;
    std::list<std::thread> m_threads;
    std::list<std::thread> m_finished; // ended threads, joined by the next submit or the end
    int m_idle = 0;
    bool m_stopping = false;
    std::atomic<bool> m_cancel{false};
};

} // namespace qv::catalogue
