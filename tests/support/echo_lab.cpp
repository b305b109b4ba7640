// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/echo_lab.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <queue>
#include <random>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace qv::test {

namespace {

using Clock = std::chrono::steady_clock;

// Fixed hardware addresses with permanent neighbour entries: no echo ever waits for address
// resolution, not even the first.
constexpr const char* kNearMac = "02:71:76:00:00:01";
// Used both as the far end's address when the veth pair is made and in the near side's permanent
// neighbour entry, so the two must stay equal; kNearMac plays the same double part on the far
// side.
constexpr const char* kFarMac = "02:71:76:00:00:02";

// Returns false if the file cannot be opened or the write fails. The explicit flush makes a write
// error, such as the kernel refusing a sysctl value, show in the stream state before it is tested,
// rather than surfacing unseen when the destructor flushes.
bool writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
    out.flush();
    return static_cast<bool>(out);
}

std::uint32_t addressKey(const std::string& dotted)
{
    in_addr address{};
    ::inet_pton(AF_INET, dotted.c_str(), &address);
    return ntohl(address.s_addr);
}

// Ones'-complement sum of big-endian 16-bit words, with an odd last byte padded by a zero low byte
// and the carries folded back in. Example: bytes 00 01 ff ff sum to 0x10000, fold to 0x0001, and
// the result is 0xfffe.
std::uint16_t checksum(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
    }
    if (size % 2 != 0) {
        sum += static_cast<std::uint32_t>(data[size - 1] << 8);
    }
    while (sum >> 16 != 0) {
        sum = (sum & 0xffff) + (sum >> 16);
    }
    return static_cast<std::uint16_t>(~sum & 0xffff);
}

// Brings the namespace of the calling thread's loopback up and sets sysctls of that namespace.
std::string prepareNamespace(const std::vector<std::pair<std::string, std::string>>& sysctls)
{
    // runCommand also returns non-zero when the shell cannot find ip, which is why the message
    // asks about iproute2.
    if (runCommand("ip link set lo up") != 0) {
        return "cannot bring up the loopback device (is iproute2 installed?)";
    }
    // Each sysctl is written under /proc/sys/net/ipv4, which shows the network namespace of the
    // calling thread, so only that namespace changes.
    for (const auto& [name, value] : sysctls) {
        if (!writeFile("/proc/sys/net/ipv4/" + name, value)) {
            return "cannot set net.ipv4." + name;
        }
    }
    return {};
}

// The moment the kernel stamped a received packet, on the monotonic clock.
Clock::time_point kernelArrival(msghdr& message)
{
    // Both clocks are read once before the loop, so the result is measured against a single
    // instant.
    const auto now = Clock::now();
    const auto wallNow = std::chrono::system_clock::now();
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
            timespec stamp{};
            std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
            const auto wall = std::chrono::system_clock::time_point(
                std::chrono::duration_cast<std::chrono::system_clock::duration>(
                    std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec)));
            // The kernel stamps packets on the wall clock, so the age is taken on that clock and
            // then carried over to the monotonic one.
            const auto age = wallNow - wall;
            // A stamp from the future (after a clock step) or older than a second is not trusted.
            // Example: a stamp 300 µs old gives now − 300 µs.
            if (age >= std::chrono::system_clock::duration::zero() &&
                age < std::chrono::seconds(1)) {
                return now - std::chrono::duration_cast<Clock::duration>(age);
            }
        }
    }
    // With no timestamp control message, the moment of reading stands in for arrival.
    return now;
}

} // namespace

// A reply built and waiting in the responder's queue until its due time.
struct EchoLab::Pending
{
    Clock::time_point arrived;
    Clock::time_point due;
    // Kept in network order because it goes straight into sockaddr_in.
    std::uint32_t to = 0; // network order
    std::vector<std::uint8_t> packet;
    // Used through std::greater, this turns the priority queue into a min-heap on due, so the
    // earliest reply is at the top.
    bool operator>(const Pending& other) const { return due > other.due; }
};

int runCommand(const std::string& command)
{
    // Output is thrown away so that test logs stay readable.
    const std::string quiet = command + " >/dev/null 2>&1";
    const int status = std::system(quiet.c_str());
    if (status == -1) {
        return -1;
    }
    // Returns -1 when system() itself fails, 128 when the shell ended by a signal, and otherwise
    // the exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

std::string EchoLab::target(int index)
{
    return "10.201." + std::to_string(index / 250) + "." + std::to_string(index % 250 + 1);
}

bool EchoLab::allowDatagramSockets(bool allow)
{
    // "0 2147483647" admits every group id, while "1 0" is an empty range that admits none.
    return writeFile("/proc/sys/net/ipv4/ping_group_range", allow ? "0 2147483647" : "1 0");
}

std::string EchoLab::create(std::unique_ptr<EchoLab>& lab, bool* lackingRights,
                            const std::vector<std::string>& extraPrefixes)
{
    // Cleared first, so every failure except EPERM from unshare leaves it false.
    if (lackingRights != nullptr) {
        *lackingRights = false;
    }
    // Moves only the calling thread; threads it starts afterwards inherit the new namespace.
    if (::unshare(CLONE_NEWNET) != 0) {
        if (lackingRights != nullptr) {
            *lackingRights = errno == EPERM;
        }
        return std::string("cannot make a network namespace (") + std::strerror(errno) +
               "): the echo tests need root or CAP_SYS_ADMIN";
    }
    if (std::string problem = prepareNamespace({}); !problem.empty()) {
        return problem;
    }
    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<EchoLab> made(new EchoLab);
    made->m_extraPrefixes = extraPrefixes;
    // The destructor writes to this descriptor to wake the responder out of ppoll.
    made->m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

    // The far thread moves into its own namespace and reports its thread id; the near side then
    // hands it one end of the veth pair; the far thread configures its end and starts answering.
    std::promise<std::pair<pid_t, std::string>> farReady;
    std::promise<void> linkMade;
    std::promise<std::string> farConfigured;
    auto farReadyFuture = farReady.get_future();
    auto linkMadeFuture = linkMade.get_future().share();
    auto farConfiguredFuture = farConfigured.get_future();
    EchoLab* self = made.get();
    // Order of the handshake: the thread unshares, reports its tid, waits until qvfar exists,
    // configures it, reports the outcome, and only then answers echoes until m_stop is set.
    made->m_responder = std::thread([self, &farReady, linkMadeFuture, &farConfigured] {
        if (::unshare(CLONE_NEWNET) != 0) {
            farReady.set_value(
                {0, std::string("cannot make the far namespace: ") + std::strerror(errno)});
            return;
        }
        // The thread id, not the process id, because the far namespace belongs to this thread
        // alone; ip moves qvfar into it through "netns <tid>".
        farReady.set_value({::gettid(), {}});
        // Without this wait, setUpFar would try to configure qvfar before it exists.
        linkMadeFuture.wait();
        std::string problem = self->setUpFar();
        const bool ok = problem.empty();
        farConfigured.set_value(std::move(problem));
        if (ok) {
            self->respond();
        }
    });
    // Blocks until the far thread has its own namespace, or has failed to get one.
    auto [farTid, farProblem] = farReadyFuture.get();
    std::string problem = farProblem;
    if (problem.empty() && runCommand(std::string("ip link add qvnear address ") + kNearMac +
                                      " type veth peer name qvfar address " + kFarMac + " netns " +
                                      std::to_string(farTid)) != 0) {
        problem = "cannot make the veth pair";
    }
    // Set even when the veth pair failed, so the far thread never waits forever; its setup then
    // fails and it returns without responding.
    linkMade.set_value();
    // The far thread has already returned, so joining cannot block.
    if (!farProblem.empty()) {
        made->m_responder.join();
        return problem;
    }
    // Waiting here makes sure the far side is configured before the near routes are added and
    // before the lab is handed out.
    std::string farSetUp = farConfiguredFuture.get();
    // A near-side veth error takes precedence over the far side's report.
    if (problem.empty()) {
        problem = farSetUp;
    }
    if (problem.empty()) {
        std::vector<std::string> commands = {"ip addr add 10.200.0.1/30 dev qvnear",
                                             "ip link set qvnear up",
                                             std::string("ip neigh replace 10.200.0.2 lladdr ") +
                                                 kFarMac + " dev qvnear nud permanent",
                                             "ip route add 10.201.0.0/16 via 10.200.0.2",
                                             "ip route add 10.203.0.0/16 via 10.200.0.2",
                                             "ip route add 10.204.0.0/16 via 10.200.0.2"};
        for (const std::string& prefix : extraPrefixes) {
            commands.push_back("ip route add " + prefix + " via 10.200.0.2");
        }
        for (const std::string& command : commands) {
            if (runCommand(command) != 0) {
                problem = "near side: " + command + " failed";
                break;
            }
        }
    }
    // Destroying the lab stops and joins the responder and deletes qvnear.
    if (!problem.empty()) {
        made.reset();
        return problem;
    }
    // lab is only touched on success.
    lab = std::move(made);
    return {};
}

std::string EchoLab::setUpFar()
{
    // With echoes ignored by the kernel, only respond() answers. Forwarding carries 10.204 traffic
    // back, and a zero rate limit keeps the kernel's unreachable and time-exceeded reports from
    // being throttled.
    if (std::string problem = prepareNamespace(
            {{"icmp_echo_ignore_all", "1"}, {"ip_forward", "1"}, {"icmp_ratelimit", "0"}});
        !problem.empty()) {
        return "far side: " + problem;
    }
    std::vector<std::string> commands = {
        "ip addr add 10.200.0.2/30 dev qvfar",
        "ip link set qvfar up",
        std::string("ip neigh replace 10.200.0.1 lladdr ") + kNearMac + " dev qvfar nud permanent",
        "ip route add local 10.201.0.0/16 dev lo",
        "ip route add 10.203.0.0/16 via 10.200.0.1",
        "iptables -A FORWARD -d 10.203.0.0/16 -j REJECT --reject-with icmp-host-unreachable",
        "ip route add 10.204.0.0/16 via 10.200.0.1"};
    for (const std::string& prefix : m_extraPrefixes) {
        commands.push_back("ip route add local " + prefix + " dev lo");
    }
    for (const std::string& command : commands) {
        if (runCommand(command) != 0) {
            return "far side: " + command + " failed";
        }
    }
    return {};
}

EchoLab::~EchoLab()
{
    // The flag is set before the wake-up, so the woken responder sees it.
    m_stop = true;
    if (m_wake >= 0) {
        const std::uint64_t one = 1;
        // Breaks ppoll at once; otherwise the responder would wait up to a second, or until its
        // next reply is due.
        [[maybe_unused]] auto written = ::write(m_wake, &one, sizeof one);
    }
    if (m_responder.joinable()) {
        m_responder.join();
    }
    // Closed only after the join, so the responder never polls a closed descriptor.
    if (m_wake >= 0) {
        ::close(m_wake);
    }
    // Deleting one end of a veth pair removes both. This also runs when the pair was never made,
    // in which case the failure is ignored.
    runCommand("ip link del qvnear");
}

void EchoLab::setBehaviour(const std::string& address, Behaviour behaviour)
{
    std::lock_guard lock(m_mutex);
    // Replaces any earlier behaviour and applies from the next request on.
    m_behaviours[addressKey(address)] = behaviour;
}

std::optional<std::chrono::microseconds> EchoLab::lastHold(const std::string& address) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_lastHold.find(addressKey(address));
    // Stays nullopt until a reply to the address has been sent.
    return found == m_lastHold.end() ? std::nullopt : std::optional(found->second);
}

void EchoLab::spreadDelays(int minMs, int maxMs, double lossChance)
{
    std::lock_guard lock(m_mutex);
    m_spreadMin = minMs;
    // A reversed range collapses to minMs. Example: spreadDelays(50, 20, 0) gives every address 50
    // ms.
    m_spreadMax = std::max(minMs, maxMs);
    m_spreadLoss = lossChance;
}

int EchoLab::requestsSeen(const std::string& address) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_seen.find(addressKey(address));
    // Returns 0 for unseen addresses. The count includes dropped requests, because counting comes
    // before the drop decision.
    return found == m_seen.end() ? 0 : found->second;
}

void EchoLab::respond()
{
    // The listening socket is non-blocking so the inner recvmsg loop drains it and stops when it
    // is empty. An IPPROTO_RAW socket sends the IP header that is built below.
    const int listen = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
    const int send = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW);
    if (listen < 0 || send < 0) {
        return;
    }
    icmp_filter filter{};
    filter.data = ~(1U << 8); // echo requests only
    ::setsockopt(listen, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
    // A 4 MiB receive buffer lets bursts of requests wait to be read instead of being dropped.
    const int bufferSize = 4 << 20;
    ::setsockopt(listen, SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof bufferSize);
    const int on = 1;
    ::setsockopt(listen, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    // Replies leave on time even on a busy machine (best effort: needs root).
    sched_param priority{};
    priority.sched_priority = 10;
    ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &priority);

    // A fixed seed makes random drops repeat from run to run for the same order of requests.
    std::mt19937_64 random(m_seed);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    std::priority_queue<Pending, std::vector<Pending>, std::greater<>> pending;
    // Large enough for the largest IPv4 packet.
    std::vector<std::uint8_t> buffer(65536);

    while (!m_stop) {
        timespec limit{1, 0};
        if (!pending.empty()) {
            // Negative waits are clamped to zero so that overdue replies make ppoll return at
            // once.
            const auto wait = std::max(Clock::duration::zero(), pending.top().due - Clock::now());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
            limit.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            limit.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        }
        pollfd watch[2] = {{listen, POLLIN, 0}, {m_wake, POLLIN, 0}};
        ::ppoll(watch, 2, &limit, nullptr);

        for (;;) {
            // Room for the SCM_TIMESTAMPNS message; the header is rebuilt each time because
            // recvmsg rewrites msg_controllen.
            alignas(cmsghdr) char control[128];
            iovec part{buffer.data(), buffer.size()};
            msghdr message{};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            const ssize_t size = ::recvmsg(listen, &message, 0);
            if (size <= 0) {
                break;
            }
            const auto arrived = kernelArrival(message);
            const auto length = static_cast<std::size_t>(size);
            // The IHL nibble times 4 gives the header length. Example: 0x45 gives 20.
            const std::size_t header = static_cast<std::size_t>(buffer[0] & 0x0f) * 4;
            // Needs a full 8-byte ICMP header, and type 8, an echo request.
            if (length < header + 8 || buffer[header] != 8) {
                continue;
            }
            std::uint32_t from = 0;
            std::uint32_t to = 0;
            // Offsets 12 and 16 hold the source and destination, kept in network order.
            std::memcpy(&from, buffer.data() + 12, 4);
            std::memcpy(&to, buffer.data() + 16, 4);
            Behaviour behaviour;
            {
                std::lock_guard lock(m_mutex);
                const int seen = ++m_seen[ntohl(to)];
                // An explicit behaviour always wins over the spread.
                if (auto found = m_behaviours.find(ntohl(to)); found != m_behaviours.end()) {
                    behaviour = found->second;
                } else if (m_spreadMax > 0) {
                    // A delay of its own for every address, the same on every echo.
                    const std::uint32_t mixed = ntohl(to) * 2654435761U;
                    behaviour.delay = std::chrono::milliseconds(
                        m_spreadMin +
                        static_cast<int>(mixed >> 8) % (m_spreadMax - m_spreadMin + 1));
                    behaviour.dropChance = m_spreadLoss;
                }
                // Example: with dropEvery 3, the 3rd, 6th and so on are lost. The random draw
                // happens only when no earlier test already dropped the request.
                if (behaviour.silent ||
                    (behaviour.dropEvery > 0 && seen % behaviour.dropEvery == 0) ||
                    (behaviour.dropChance > 0 && chance(random) < behaviour.dropChance)) {
                    continue;
                }
            }
            // The reply: an IP header from the target back to the sender, then the request's
            // ICMP message turned into a reply.
            const std::size_t icmpSize = length - header;
            // Due is counted from the kernel's arrival stamp, so time spent before reading does
            // not add to the delay.
            Pending reply;
            reply.arrived = arrived;
            reply.due = arrived + behaviour.delay;
            reply.to = from;
            reply.packet.assign(20 + icmpSize, 0);
            std::uint8_t* ip = reply.packet.data();
            // Version 4 with a 20-byte header, total length big-endian in bytes 2–3, and a TTL of
            // 64; the other fields stay zero.
            ip[0] = 0x45;
            ip[2] = static_cast<std::uint8_t>((20 + icmpSize) >> 8);
            ip[3] = static_cast<std::uint8_t>((20 + icmpSize) & 0xff);
            ip[8] = 64;
            ip[9] = IPPROTO_ICMP;
            // Source and destination are swapped, so the reply appears to come from the probed
            // target.
            std::memcpy(ip + 12, &to, 4);
            std::memcpy(ip + 16, &from, 4);
            std::uint8_t* icmp = ip + 20;
            // Identifier, sequence and payload are copied unchanged so the requester can match the
            // reply. The type becomes 0 and the checksum is zeroed before it is recomputed.
            std::memcpy(icmp, buffer.data() + header, icmpSize);
            icmp[0] = 0;
            icmp[2] = 0;
            icmp[3] = 0;
            const std::uint16_t sum = checksum(icmp, icmpSize);
            icmp[2] = static_cast<std::uint8_t>(sum >> 8);
            icmp[3] = static_cast<std::uint8_t>(sum & 0xff);
            pending.push(std::move(reply));
        }

        const auto now = Clock::now();
        // Sends every reply that is due, earliest first.
        while (!pending.empty() && pending.top().due <= now) {
            const Pending& reply = pending.top();
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = reply.to;
            ::sendto(send, reply.packet.data(), reply.packet.size(), 0,
                     reinterpret_cast<const sockaddr*>(&to), sizeof to);
            // Measured after sendto, from kernel arrival, so it includes the responder's own
            // lateness.
            const auto hold =
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - reply.arrived);
            std::uint32_t from = 0;
            // The reply's source is the target address, which is the key used by lastHold.
            std::memcpy(&from, reply.packet.data() + 12, 4);
            {
                std::lock_guard lock(m_mutex);
                m_lastHold[ntohl(from)] = hold;
            }
            // Popped last, because reply refers to the top element.
            pending.pop();
        }
    }
    ::close(listen);
    ::close(send);
}

} // namespace qv::test
