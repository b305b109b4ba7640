// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ras.h"

#include <deque>
#include <functional>
#include <mutex>
#include <ostream>
#include <vector>

namespace qv::test {

// A dispatcher that keeps what it is given until the test runs it, as an event loop would.
class QueuedDispatcher
{
public:
    platform::Dispatcher dispatcher()
    {
        return [this](std::function<void()> work) {
            std::lock_guard lock(m_mutex);
            m_work.push_back(std::move(work));
        };
    }
    // Runs everything queued, including what the work queues; returns how much ran.
    int drain()
    {
        int ran = 0;
        for (;;) {
            std::function<void()> work;
            {
                std::lock_guard lock(m_mutex);
                if (m_work.empty()) {
                    return ran;
                }
                work = std::move(m_work.front());
                m_work.pop_front();
            }
            work();
            ++ran;
        }
    }
    std::size_t queued()
    {
        std::lock_guard lock(m_mutex);
        return m_work.size();
    }

private:
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_work;
};

struct Notice
{
    std::uint32_t state = 0;
    int error = 0;
    bool operator==(const Notice&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Notice& n)
{
    return out << "{" << n.state << "," << n.error << "}";
}

// Records the notices of dials.
struct NoticeLog
{
    std::vector<Notice> notices;
    std::vector<platform::RasHandle> handles;
    platform::Ras::Notifier notifier()
    {
        return [this](platform::RasHandle h, std::uint32_t state, int error) {
            handles.push_back(h);
            notices.push_back({state, error});
        };
    }
};

inline platform::RasEntry pptpEntry(const std::string& server)
{
    platform::RasEntry e;
    e.deviceName = "WAN Miniport (PPTP)";
    e.vpnStrategy = platform::VpnStrategy::PptpOnly;
    e.phoneNumber = server;
    return e;
}

} // namespace qv::test
