// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/ping_pool.h"

#include <algorithm>
#include <system_error>

namespace qv::catalogue {

PingPool::PingPool(int minThreads, int maxThreads, std::chrono::milliseconds idleLimit)
  : m_minThreads(std::max(1, minThreads))
  , m_maxThreads(std::max(std::max(1, minThreads), maxThreads))
  , m_idleLimit(idleLimit)
{
}

PingPool::~PingPool()
{
    std::unique_lock lock(m_mutex);
    m_stopping = true;
    m_cancel = true;
    m_queue.clear();
    m_wake.notify_all();
    // Threads leave the list as they end and say so; join each as it hands itself over.
    std::list<std::thread> threads;
    for (;;) {
        m_ended.wait(lock, [this] { return m_threads.empty() || !m_finished.empty(); });
        threads.splice(threads.end(), m_finished);
        const bool last = m_threads.empty();
        lock.unlock();
        for (std::thread& t : threads) {
            t.join();
        }
        threads.clear();
        if (last) {
            break;
        }
        lock.lock();
    }
}

void PingPool::submit(Task task)
{
    std::list<std::thread> ended;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) {
            return;
        }
        ended.swap(m_finished);
        m_queue.push_back(std::move(task));
        const int alive = static_cast<int>(m_threads.size());
        int wanted = 0;
        if (alive < m_minThreads) {
            wanted = m_minThreads - alive;
        } else if (static_cast<int>(m_queue.size()) > m_idle && alive < m_maxThreads) {
            wanted = 1;
        }
        for (int i = 0; i < wanted; ++i) {
            m_threads.emplace_back();
            auto self = std::prev(m_threads.end());
            try {
                *self = std::thread(&PingPool::run, this, self);
            } catch (const std::system_error&) {
                // The system gives no more threads: the pool goes on with those it has (the
                // task waits in the queue for one), and no empty entry is left behind.
                m_threads.erase(self);
                break;
            }
        }
    }
    m_wake.notify_one();
    for (std::thread& t : ended) {
        t.join();
    }
}

std::size_t PingPool::queuedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

int PingPool::threadCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_threads.size());
}

void PingPool::run(std::list<std::thread>::iterator self)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idle;
        const bool woke =
            m_wake.wait_for(lock, m_idleLimit, [this] { return m_stopping || !m_queue.empty(); });
        --m_idle;
        if (m_stopping) {
            break;
        }
        if (!woke) {
            if (static_cast<int>(m_threads.size()) > m_minThreads) {
                break;
            }
            continue;
        }
        Task task = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        try {
            task();
        } catch (...) {
            // A task's failure stays inside the task; the thread goes on with the next one.
        }
        lock.lock();
    }
    // Hand this thread's handle over to be joined by someone else.
    m_finished.splice(m_finished.end(), m_threads, self);
    m_ended.notify_all();
}

} // namespace qv::catalogue
