// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/icmp.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace qv::platform {

// ICMP echo for tests: every target answers from a script of round-trip times and failures,
// at once (no real waiting). Targets without a script time out. Echoes can be held back until
// the test releases them, to see what callers do while echoes are in flight.
class ScriptedIcmp final : public Icmp
{
public:
    // One scripted answer: a round-trip time, or a failure.
    struct Outcome
    {
        std::chrono::microseconds roundTrip{0};
        std::optional<EchoFailure> failure;
    };
    static Outcome reply(std::chrono::microseconds roundTrip) { return {roundTrip, {}}; }
    static Outcome fail(EchoFailure failure) { return {{}, failure}; }

    // The answers of a target in order; the last one repeats.
    void script(const std::string& target, std::vector<Outcome> outcomes);
    void setAvailable(Status status);

    // While held, echo() blocks (until release(), or the request's cancel flag).
    void hold();
    void release();
    // Waits until `count` echoes are blocked in hold (or returns false after `limit`).
    bool waitForHeld(std::size_t count, std::chrono::milliseconds limit);

    std::vector<EchoRequest> requests() const;
    std::size_t requestCount() const;

    Status available() const override;
    EchoResult echo(const EchoRequest& request) override;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, std::deque<Outcome>> m_scripts;
    std::vector<EchoRequest> m_requests;
    Status m_available = success();
    bool m_holding = false;
    std::size_t m_held = 0;
};

} // namespace qv::platform
