// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qv::test {

// A small network made of two namespaces for echo tests and benchmarks. The calling thread moves
// into a fresh "near" namespace (threads it starts later follow it); a responder thread lives in
// a "far" namespace joined to it by a veth pair. The far side owns every address of
// 10.201.0.0/16 and answers echo requests to them in user space, after a delay and with losses
// chosen per address, because the kernel there is told to ignore echoes.
//
// Also reachable from the near side:
//   10.202.0.0/16  has no route (sending fails at once: unreachable),
//   10.203.0.0/16  is routed to the far side, whose firewall reports it unreachable,
//   10.204.0.0/16  is routed to the far side, which forwards it back (an echo with a time-to-live
//                  of 1 dies there and is reported as such).
class EchoLab
{
public:
    // How the far side treats echo requests to one address.
    struct Behaviour
    {
        std::chrono::microseconds delay{0};
        bool silent = false; // never answers
        int dropEvery = 0; // when > 0, every dropEvery-th request (1st, 2nd...: n % k == 0) is lost
        double dropChance = 0; // chance of losing each request, from a seeded generator
    };

    // Empty text on success, else why the lab cannot be built; `lackingRights` tells whether
    // that is only because the process may not make namespaces (the one reason to skip).
    // Addresses of extraPrefixes (such as "10.86.0.0/16") are owned and answered by the far side
    // too.
    static std::string create(std::unique_ptr<EchoLab>& lab, bool* lackingRights = nullptr,
                              const std::vector<std::string>& extraPrefixes = {});
    ~EchoLab();
    EchoLab(const EchoLab&) = delete;
    EchoLab& operator=(const EchoLab&) = delete;

    // The i-th target address of the far side (i from 0 to 65,000).
    static std::string target(int index);
    static constexpr const char* kNoRoute = "10.202.0.1";
    static constexpr const char* kRouterUnreachable = "10.203.0.1";
    static constexpr const char* kForwarded = "10.204.0.1";

    // Addresses without a behaviour are answered at once, or, after spreadDelays(), after a delay
    // between minMs and maxMs that each address keeps, losing echoes at lossChance.
    void spreadDelays(int minMs, int maxMs, double lossChance);
    void setBehaviour(const std::string& address, Behaviour behaviour);
    // How long the far side really held its last reply to an address, from the arrival of the
    // request (as the kernel stamped it) to the send of the reply: the known delay plus the
    // responder's own lateness.
    std::optional<std::chrono::microseconds> lastHold(const std::string& address) const;
    // Requests the far side has seen for an address.
    int requestsSeen(const std::string& address) const;

    // Lets processes of this thread's namespace use datagram ICMP sockets (ping_group_range).
    static bool allowDatagramSockets(bool allow);

private:
    EchoLab() = default;
    void respond();
    std::string setUpFar();

    struct Pending;
    mutable std::mutex m_mutex;
    std::map<std::uint32_t, Behaviour> m_behaviours;
    std::map<std::uint32_t, int> m_seen;
    std::map<std::uint32_t, std::chrono::microseconds> m_lastHold;
    std::thread m_responder;
    std::atomic<bool> m_stop{false};
    int m_wake = -1;
    std::uint64_t m_seed = 12345;
    std::vector<std::string> m_extraPrefixes;
    int m_spreadMin = 0;
    int m_spreadMax = 0;
    double m_spreadLoss = 0;
};

// Runs a shell command; returns its exit status (0 = success).
int runCommand(const std::string& command);

} // namespace qv::test
