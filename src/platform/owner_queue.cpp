// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/owner_queue.h"

namespace qv::platform {

OwnerQueue::OwnerQueue(Dispatcher dispatcher)
  : m_dispatcher(std::move(dispatcher))
  , m_alive(std::make_shared<char>(0))
{
}

OwnerQueue::~OwnerQueue() = default;

void OwnerQueue::post(std::function<void()> work)
{
    if (m_dispatcher) {
        // The task holds only a weak reference to m_alive; once the queue is destroyed the lock
        // fails and the work is dropped unrun.
        m_dispatcher([alive = std::weak_ptr<char>(m_alive), work = std::move(work)] {
            if (alive.lock()) {
                work();
            }
        });
        return;
    }
    std::lock_guard lock(m_mutex);
    m_kept.push_back(std::move(work));
}

void OwnerQueue::flush()
{
    {
        std::lock_guard lock(m_mutex);
        // A nested flush, from work being run, returns at once; the outer loop picks up whatever
        // that work posted.
        if (m_flushing) {
            return;
        }
        m_flushing = true;
    }
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(m_mutex);
            if (m_kept.empty()) {
                m_flushing = false;
                return;
            }
            // One item is taken at a time and run with the lock released, so work can post more
            // and other threads are not blocked meanwhile.
            work = std::move(m_kept.front());
            m_kept.pop_front();
        }
        work();
    }
}

} // namespace qv::platform
