// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/timers.h"

#include <chrono>
#include <set>
#include <unordered_map>

namespace qv::platform {

std::uint64_t ManualTimers::callAt(std::int64_t atMs, std::function<void()> task)
{
    const std::uint64_t id = m_nextId++;
    // A time in the past is moved up to now, so advance never sets the clock backwards. Because
    // the increasing id is part of the key, tasks set for the same time run in the order they were
    // set.
    m_tasks.emplace(std::make_pair(atMs < m_now ? m_now : atMs, id), std::move(task));
    return id;
}

void ManualTimers::cancel(std::uint64_t id)
{
    // The map is ordered by time first, so finding an id takes a linear scan. An unknown id or one
    // that has already run does nothing.
    for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
        if (it->first.second == id) {
            m_tasks.erase(it);
            return;
        }
    }
}

void ManualTimers::advance(std::int64_t ms)
{
    // A negative or zero step only runs the tasks that are already due.
    const std::int64_t end = m_now + (ms > 0 ? ms : 0);
    while (!m_tasks.empty() && m_tasks.begin()->first.first <= end) {
        // The node is removed before its task runs, so the task may add or cancel tasks. Any task
        // it adds at or before end runs in the same advance. Example: from 0, advance(100) with
        // tasks at 30 and 70 runs them with nowMs() reading 30 and then 70, and leaves the clock
        // at 100.
        auto node = m_tasks.extract(m_tasks.begin());
        m_now = node.key().first;
        node.mapped()();
    }
    m_now = end;
}

namespace {

std::int64_t steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

// Held through a shared_ptr so closures already handed to the dispatcher can find out, through a
// weak_ptr, whether the timers still exist.
struct SteadyTimers::Shared
{
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::uint64_t nextId = 1;
    std::set<std::pair<std::int64_t, std::uint64_t>> due;
    std::unordered_map<std::uint64_t, std::function<void()>> tasks;
};

SteadyTimers::SteadyTimers(Dispatcher dispatcher)
  : m_dispatcher(std::move(dispatcher))
  , m_shared(std::make_shared<Shared>())
{
    if (m_dispatcher) {
        // The helper thread is started only when there is a dispatcher; without one nothing ever
        // waits or runs.
        m_thread = std::thread([this] { run(); });
    }
}

SteadyTimers::~SteadyTimers()
{
    {
        std::lock_guard lock(m_shared->mutex);
        // stopping is set under the lock, so run() cannot miss the notification between its check
        // and its wait.
        m_shared->stopping = true;
    }
    m_shared->wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

std::int64_t SteadyTimers::nowMs()
{
    return steadyMs();
}

std::uint64_t SteadyTimers::callAt(std::int64_t atMs, std::function<void()> task)
{
    std::uint64_t id = 0;
    {
        std::lock_guard lock(m_shared->mutex);
        id = m_shared->nextId++;
        // Without a dispatcher the id is still issued but the task is dropped; cancelling that id
        // later finds nothing.
        if (!m_dispatcher) {
            return id;
        }
        m_shared->due.emplace(atMs, id);
        m_shared->tasks.emplace(id, std::move(task));
    }
    // Wakes the helper thread, which may be waiting for a later task than the one just added.
    m_shared->wake.notify_all();
    return id;
}

void SteadyTimers::cancel(std::uint64_t id)
{
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->tasks.erase(id) != 0) {
        std::erase_if(m_shared->due, [id](const auto& d) { return d.second == id; });
    }
}

void SteadyTimers::run()
{
    std::unique_lock lock(m_shared->mutex);
    while (!m_shared->stopping) {
        if (m_shared->due.empty()) {
            m_shared->wake.wait(lock);
            continue;
        }
        const auto [at, id] = *m_shared->due.begin();
        const std::int64_t now = steadyMs();
        if (at > now) {
            // A new earlier task or a stop request wakes the wait early; the loop then looks at
            // the first due entry again.
            m_shared->wake.wait_for(lock, std::chrono::milliseconds(at - now));
            continue;
        }
        m_shared->due.erase(m_shared->due.begin());
        // The task itself stays in the table until it runs on the owner's thread, so that a
        // cancel in between still stops it.
        std::weak_ptr<Shared> weak = m_shared;
        // The lock is released while the dispatcher is called, so tasks can be set or cancelled
        // from other threads during the hand-over.
        lock.unlock();
        m_dispatcher([weak, taskId = id] {
            const auto shared = weak.lock();
            // The timers were destroyed before the dispatcher ran this closure, so there is
            // nothing left to run.
            if (!shared) {
                return;
            }
            std::function<void()> task;
            {
                std::lock_guard guard(shared->mutex);
                const auto it = shared->tasks.find(taskId);
                if (it == shared->tasks.end()) {
                    return;
                }
                task = std::move(it->second);
                shared->tasks.erase(it);
            }
            // The task runs outside the lock, so it may call callAt or cancel without deadlocking.
            task();
        });
        lock.lock();
    }
}

} // namespace qv::platform
