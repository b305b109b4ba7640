// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/dispatcher.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace qv::platform {

// A clock in milliseconds and one-shot timers on it, for facilities that play events over time.
// Tasks run on the owner's thread, in the order of their times.
class Timers
{
public:
    virtual ~Timers() = default;

    // Milliseconds on a clock that never goes back.
    virtual std::int64_t nowMs() = 0;
    // Runs task once, at or after atMs; the identifier cancels it.
    virtual std::uint64_t callAt(std::int64_t atMs, std::function<void()> task) = 0;
    virtual void cancel(std::uint64_t id) = 0;
};

// A clock that moves only when told to. advance() runs the tasks that fall due, each at its
// own time (nowMs() reads the task's time while it runs), including tasks they add.
class ManualTimers final : public Timers
{
public:
    std::int64_t nowMs() override { return m_now; }
    std::uint64_t callAt(std::int64_t atMs, std::function<void()> task) override;
    void cancel(std::uint64_t id) override;
    void advance(std::int64_t ms);
    std::size_t pending() const { return m_tasks.size(); }

private:
    std::int64_t m_now = 0;
    std::uint64_t m_nextId = 1;
    // Keyed by (time, id): equal times run in the order they were set.
    std::map<std::pair<std::int64_t, std::uint64_t>, std::function<void()>> m_tasks;
};

// The system's monotonic clock. A helper thread waits for the next task and hands it to the
// dispatcher, so tasks run on the owner's thread. Without a dispatcher no task ever runs: the
// owner then moves on only when it is called.
class SteadyTimers final : public Timers
{
public:
    explicit SteadyTimers(Dispatcher dispatcher);
    ~SteadyTimers() override;
    SteadyTimers(const SteadyTimers&) = delete;
    SteadyTimers& operator=(const SteadyTimers&) = delete;

    std::int64_t nowMs() override;
    std::uint64_t callAt(std::int64_t atMs, std::function<void()> task) override;
    void cancel(std::uint64_t id) override;

private:
    struct Shared;
    void run();

    Dispatcher m_dispatcher;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};

} // namespace qv::platform
