// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/fake/scripted_icmp.h"

namespace qv::platform {

// Replaces any earlier script of the target. An empty list leaves the target scripted but
// answering like an unscripted one, with a timeout.
void ScriptedIcmp::script(const std::string& target, std::vector<Outcome> outcomes)
{
    std::lock_guard lock(m_mutex);
    m_scripts[target] = std::deque<Outcome>(outcomes.begin(), outcomes.end());
}

void ScriptedIcmp::setAvailable(Status status)
{
    std::lock_guard lock(m_mutex);
    m_available = std::move(status);
}

void ScriptedIcmp::hold()
{
    std::lock_guard lock(m_mutex);
    m_holding = true;
}

// The flag is cleared under the lock, and all waiters are woken after the lock is released. Held
// echoes then leave their wait and go on to their scripted answer.
void ScriptedIcmp::release()
{
    {
        std::lock_guard lock(m_mutex);
        m_holding = false;
    }
    m_changed.notify_all();
}

// Rechecks m_held on every notify from echo or release; returns false only when the limit passes
// before count echoes are held.
bool ScriptedIcmp::waitForHeld(std::size_t count, std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return m_held >= count; });
}

std::vector<EchoRequest> ScriptedIcmp::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::size_t ScriptedIcmp::requestCount() const
{
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

Status ScriptedIcmp::available() const
{
    std::lock_guard lock(m_mutex);
    return m_available;
}

// The request is recorded with its cancel pointer cleared, so the stored copy never points at the
// caller's flag. Unavailability is checked before holding, so an unavailable fake never blocks.
EchoResult ScriptedIcmp::echo(const EchoRequest& request)
{
    std::unique_lock lock(m_mutex);
    EchoRequest recorded = request;
    recorded.cancel = nullptr;
    m_requests.push_back(recorded);
    if (!m_available) {
        return EchoError{EchoFailure::NotPermitted, m_available.error().message};
    }
    if (m_holding) {
        ++m_held;
        m_changed.notify_all();
        // Waits in 20 ms slices as well as on notifications, because setting the cancel flag does
        // not notify. A cancelled held echo returns Cancelled without consuming its script.
        while (m_holding && !(request.cancel != nullptr && request.cancel->load())) {
            m_changed.wait_for(lock, std::chrono::milliseconds(20));
        }
        --m_held;
        if (request.cancel != nullptr && request.cancel->load()) {
            return EchoError{EchoFailure::Cancelled, request.target + ": cancelled"};
        }
    }
    auto found = m_scripts.find(request.target);
    if (found == m_scripts.end() || found->second.empty()) {
        return EchoError{EchoFailure::TimedOut, request.target + ": request timed out"};
    }
    // The last outcome is never popped, so a script {10 ms, 20 ms} answers 10, then 20 for this
    // and every later echo.
    const Outcome outcome = found->second.front();
    if (found->second.size() > 1) {
        found->second.pop_front();
    }
    if (outcome.failure) {
        return EchoError{*outcome.failure, request.target + ": scripted failure"};
    }
    EchoReply reply;
    reply.roundTrip = outcome.roundTrip;
    reply.address = request.target;
    reply.ttl = 64;
    return reply;
}

} // namespace qv::platform
