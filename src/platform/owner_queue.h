// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ras.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace qv::platform {

// Runs work on the thread that owns a facility. With a dispatcher the work is handed to it;
// without one it is kept until the owner calls flush(). Work posted before the queue is
// destroyed never runs afterwards.
class OwnerQueue final
{
public:
    explicit OwnerQueue(Dispatcher dispatcher);
    ~OwnerQueue();
    OwnerQueue(const OwnerQueue&) = delete;
    OwnerQueue& operator=(const OwnerQueue&) = delete;

    // From any thread.
    void post(std::function<void()> work);
    // On the owner's thread: runs the kept work, including work it posts. Calls made while
    // flushing return at once, so work may call back into the facility.
    void flush();
    bool hasDispatcher() const { return static_cast<bool>(m_dispatcher); }

private:
    Dispatcher m_dispatcher;
    std::shared_ptr<char> m_alive;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_kept;
    bool m_flushing = false;
};

} // namespace qv::platform
