// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/socket_icmp.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <linux/errqueue.h>
#include <linux/icmp.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <optional>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qv::platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kIcmpHeaderSize = 8;
constexpr std::size_t kCookieSize = 8;
constexpr std::size_t kMaxPayload = 65507 - kIcmpHeaderSize;
// An echo that may be cancelled waits in slices of this length so it notices the request.
constexpr auto kCancelSlice = std::chrono::milliseconds(100);

constexpr std::uint8_t kEchoReply = 0;
constexpr std::uint8_t kDestinationUnreachable = 3;
constexpr std::uint8_t kEchoRequest = 8;
constexpr std::uint8_t kTimeExceeded = 11;

// Closes a descriptor when it goes out of scope.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd)
      : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

int socketType(SocketIcmp::SocketKind kind)
{
    return kind == SocketIcmp::SocketKind::Raw ? SOCK_RAW : SOCK_DGRAM;
}

int openSocket(SocketIcmp::SocketKind kind)
{
    return ::socket(AF_INET, socketType(kind) | SOCK_CLOEXEC, IPPROTO_ICMP);
}

std::string systemText(int error)
{
    return std::strerror(error);
}

EchoError failure(EchoFailure kind, std::string message)
{
    return EchoError{kind, std::move(message)};
}

std::uint16_t internetChecksum(const std::uint8_t* data, std::size_t size)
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

std::uint16_t read16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

void write16(std::uint8_t* p, std::uint16_t value)
{
    p[0] = static_cast<std::uint8_t>(value >> 8);
    p[1] = static_cast<std::uint8_t>(value & 0xff);
}

// The system resolver's first IPv4 address of a host name.
Result<std::string, EchoError> systemLookup(const std::string& target)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_RAW;
    hints.ai_protocol = IPPROTO_ICMP;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(target.c_str(), nullptr, &hints, &found);
    if (rc != 0 || found == nullptr) {
        return failure(EchoFailure::NameNotResolved,
                       target + ": " + (rc != 0 ? ::gai_strerror(rc) : "no address"));
    }
    const in_addr address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return std::string(text);
}

std::string dotted(in_addr address)
{
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

// A name lookup in progress on a thread of its own, shared between that thread and the echo
// that waits for it. Whichever lets go last frees it.
struct PendingLookup
{
    std::mutex mutex;
    std::condition_variable finished;
    std::optional<Result<std::string, EchoError>> answer;
};

// The target as an IPv4 address: a dotted address as it is, a host name through the lookup.
// The system resolver can take many seconds and cannot be interrupted, so the lookup runs on a
// thread of its own and the echo waits for it only as long as it is not cancelled: a batch that
// is stopped, or a program that closes, never waits for the resolver.
Result<in_addr, EchoError> resolve(const std::string& target, const SocketIcmp::NameLookup& lookup,
                                   const std::atomic<bool>* cancel)
{
    in_addr address{};
    if (::inet_pton(AF_INET, target.c_str(), &address) == 1) {
        return address;
    }
    if (target.empty()) {
        return failure(EchoFailure::NameNotResolved, "no target given");
    }
    auto pending = std::make_shared<PendingLookup>();
    try {
        std::thread([pending, lookup, target] {
            Result<std::string, EchoError> answer = lookup(target);
            std::lock_guard lock(pending->mutex);
            pending->answer.emplace(std::move(answer));
            pending->finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        pending->answer.emplace(lookup(target)); // no thread to be had: look up in place
    }
    std::unique_lock lock(pending->mutex);
    while (!pending->answer) {
        if (cancel != nullptr && cancel->load()) {
            return failure(EchoFailure::Cancelled, target + ": cancelled");
        }
        pending->finished.wait_for(lock, kCancelSlice);
    }
    if (!*pending->answer) {
        return pending->answer->error();
    }
    const std::string& found = pending->answer->value();
    if (::inet_pton(AF_INET, found.c_str(), &address) != 1) {
        return failure(EchoFailure::NameNotResolved, target + ": no IPv4 address");
    }
    return address;
}

const char* unreachableText(std::uint8_t type, std::uint8_t code)
{
    if (type == kTimeExceeded) {
        return "time to live exceeded in transit";
    }
    switch (code) {
        case 0:
            return "destination network unreachable";
        case 1:
            return "destination host unreachable";
        case 2:
            return "destination protocol unreachable";
        case 3:
            return "destination port unreachable";
        case 4:
            return "fragmentation needed";
        case 9:
        case 10:
        case 13:
            return "communication administratively prohibited";
        default:
            return "destination unreachable";
    }
}

// What one received packet means for the echo being waited on.
enum class Match
{
    Other,       // someone else's packet
    Reply,       // the reply to this echo
    Unreachable, // an error report about this echo
};

struct Sent
{
    in_addr target{};
    std::uint16_t id = 0; // ignored for datagram sockets: the kernel sets and checks it
    std::uint16_t sequence = 0;
    std::vector<std::uint8_t> payload;
};

bool payloadMatches(const Sent& sent, const std::uint8_t* data, std::size_t size)
{
    const std::size_t compare = std::min(sent.payload.size(), kCookieSize);
    return compare == 0 ||
           (size >= compare && std::memcmp(data, sent.payload.data(), compare) == 0);
}

// A packet as a datagram socket delivers it: the ICMP message alone, from the kernel that has
// already matched the identifier to this socket.
Match classifyDatagram(const Sent& sent, const sockaddr_in& from, const std::uint8_t* icmp,
                       std::size_t size)
{
    if (size < kIcmpHeaderSize || icmp[0] != kEchoReply) {
        return Match::Other;
    }
    if (from.sin_addr.s_addr != sent.target.s_addr || read16(icmp + 6) != sent.sequence) {
        return Match::Other;
    }
    return payloadMatches(sent, icmp + kIcmpHeaderSize, size - kIcmpHeaderSize) ? Match::Reply
                                                                                : Match::Other;
}

// A packet as a raw socket delivers it: IP header, then the ICMP message, of any ICMP traffic
// of the host. Error reports carry the start of the packet they are about.
Match classifyRaw(const Sent& sent, const std::uint8_t* packet, std::size_t size,
                  std::uint8_t& type, std::uint8_t& code)
{
    if (size < 20) {
        return Match::Other;
    }
    const std::size_t headerSize = static_cast<std::size_t>(packet[0] & 0x0f) * 4;
    if (headerSize < 20 || size < headerSize + kIcmpHeaderSize) {
        return Match::Other;
    }
    const std::uint8_t* icmp = packet + headerSize;
    const std::size_t icmpSize = size - headerSize;
    type = icmp[0];
    code = icmp[1];
    if (type == kEchoReply) {
        in_addr source{};
        std::memcpy(&source, packet + 12, sizeof source);
        if (source.s_addr != sent.target.s_addr || read16(icmp + 4) != sent.id ||
            read16(icmp + 6) != sent.sequence) {
            return Match::Other;
        }
        return payloadMatches(sent, icmp + kIcmpHeaderSize, icmpSize - kIcmpHeaderSize)
                   ? Match::Reply
                   : Match::Other;
    }
    if (type != kDestinationUnreachable && type != kTimeExceeded) {
        return Match::Other;
    }
    // The quoted packet: its IP header, then at least the first 8 bytes of our echo request.
    const std::uint8_t* inner = icmp + kIcmpHeaderSize;
    const std::size_t innerSize = icmpSize - kIcmpHeaderSize;
    if (innerSize < 20) {
        return Match::Other;
    }
    const std::size_t innerHeader = static_cast<std::size_t>(inner[0] & 0x0f) * 4;
    if (innerHeader < 20 || innerSize < innerHeader + kIcmpHeaderSize || inner[9] != IPPROTO_ICMP) {
        return Match::Other;
    }
    in_addr innerTarget{};
    std::memcpy(&innerTarget, inner + 16, sizeof innerTarget);
    const std::uint8_t* innerIcmp = inner + innerHeader;
    if (innerTarget.s_addr != sent.target.s_addr || innerIcmp[0] != kEchoRequest ||
        read16(innerIcmp + 4) != sent.id || read16(innerIcmp + 6) != sent.sequence) {
        return Match::Other;
    }
    return Match::Unreachable;
}

// The round trip of an echo. The send is stamped on the wall clock just before the request
// leaves, the reply's arrival is stamped by the kernel on the same clock as it comes in: their
// distance leaves out how long the waiting thread took to be scheduled after the arrival (on a busy
// machine with many echoes in flight, most of the error) and needs no conversion between clocks.
// The monotonic time from the send to the read bounds it: a stamp that is missing, or that a step
// of the wall clock has put outside that bound, gives way to the monotonic time.
std::chrono::nanoseconds roundTripTime(msghdr& message,
                                       std::chrono::system_clock::time_point sentWall,
                                       Clock::time_point sentAt, Clock::time_point readAt)
{
    const auto upToRead = std::chrono::duration_cast<std::chrono::nanoseconds>(readAt - sentAt);
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
            timespec stamp{};
            std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
            const auto arrived = std::chrono::system_clock::time_point(
                std::chrono::duration_cast<std::chrono::system_clock::duration>(
                    std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec)));
            const auto stamped =
                std::chrono::duration_cast<std::chrono::nanoseconds>(arrived - sentWall);
            if (stamped >= std::chrono::nanoseconds::zero() && stamped <= upToRead) {
                return stamped;
            }
        }
    }
    return upToRead;
}

int receivedTtl(msghdr& message)
{
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL) {
            int ttl = -1;
            std::memcpy(&ttl, CMSG_DATA(c), sizeof ttl);
            return ttl;
        }
    }
    return -1;
}

// Reads one error report from a datagram socket's error queue. Returns true when it ends the
// echo, with the reason in `error`.
bool readErrorQueue(int fd, EchoError& error)
{
    std::uint8_t data[576];
    alignas(cmsghdr) char control[512];
    sockaddr_in from{};
    iovec part{data, sizeof data};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (::recvmsg(fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) {
        return false;
    }
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR) {
            continue;
        }
        sock_extended_err report{};
        std::memcpy(&report, CMSG_DATA(c), sizeof report);
        if (report.ee_origin == SO_EE_ORIGIN_ICMP) {
            error =
                failure(EchoFailure::Unreachable, unreachableText(report.ee_type, report.ee_code));
        } else {
            error =
                failure(EchoFailure::Unreachable, systemText(static_cast<int>(report.ee_errno)));
        }
        return true;
    }
    return false;
}

EchoFailure sendFailure(int error)
{
    switch (error) {
        case ENETUNREACH:
        case EHOSTUNREACH:
        case EHOSTDOWN:
        case ENETDOWN:
        case EADDRNOTAVAIL:
            return EchoFailure::Unreachable;
        case EACCES:
        case EPERM:
            return EchoFailure::NotPermitted;
        default:
            return EchoFailure::Failed;
    }
}

} // namespace

SocketIcmp::SocketIcmp(SocketKind wanted, NameLookup lookup)
  : m_available(success())
  , m_lookup(lookup ? std::move(lookup) : NameLookup(systemLookup))
{
    std::random_device entropy;
    m_cookie = (static_cast<std::uint64_t>(entropy()) << 32) ^ entropy();
    m_idBase = static_cast<std::uint16_t>(entropy() & 0xffff);

    std::vector<SocketKind> candidates;
    if (wanted == SocketKind::Automatic || wanted == SocketKind::Datagram) {
        candidates.push_back(SocketKind::Datagram);
    }
    if (wanted == SocketKind::Automatic || wanted == SocketKind::Raw) {
        candidates.push_back(SocketKind::Raw);
    }
    std::string reasons;
    for (SocketKind kind : candidates) {
        FileDescriptor probe(openSocket(kind));
        if (probe.get() >= 0) {
            m_kind = kind;
            return;
        }
        const int error = errno;
        if (!reasons.empty()) {
            reasons += "; ";
        }
        reasons += kind == SocketKind::Raw
                       ? "raw ICMP socket: " + systemText(error) + " (needs root or CAP_NET_RAW)"
                       : "ICMP datagram socket: " + systemText(error) +
                             " (the group is outside net.ipv4.ping_group_range)";
    }
    m_available = Error{EPERM, "ICMP echo is not permitted on this system: " + reasons};
}

EchoResult SocketIcmp::echo(const EchoRequest& request)
{
    if (!m_available) {
        return failure(EchoFailure::NotPermitted, m_available.error().message);
    }
    if (request.payloadSize > kMaxPayload) {
        return failure(EchoFailure::Failed, "payload too large");
    }
    auto resolved = resolve(request.target, m_lookup, request.cancel);
    if (!resolved) {
        return resolved.error();
    }

    const bool raw = m_kind == SocketKind::Raw;
    FileDescriptor fd(openSocket(m_kind));
    if (fd.get() < 0) {
        const int error = errno;
        return failure(error == EPERM || error == EACCES ? EchoFailure::NotPermitted
                                                         : EchoFailure::Failed,
                       "cannot open an ICMP socket: " + systemText(error));
    }
    const int ttl = request.ttl;
    const int on = 1;
    const int noFragmentFlag = IP_PMTUDISC_DONT;
    ::setsockopt(fd.get(), IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
    ::setsockopt(fd.get(), IPPROTO_IP, IP_MTU_DISCOVER, &noFragmentFlag, sizeof noFragmentFlag);
    ::setsockopt(fd.get(), IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
    ::setsockopt(fd.get(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    if (raw) {
        // Only replies and error reports reach this socket; requests of other programs do not.
        icmp_filter filter{};
        filter.data =
            ~((1U << kEchoReply) | (1U << kDestinationUnreachable) | (1U << kTimeExceeded));
        ::setsockopt(fd.get(), SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
    } else {
        ::setsockopt(fd.get(), IPPROTO_IP, IP_RECVERR, &on, sizeof on);
    }

    const std::uint32_t serial = m_counter.fetch_add(1, std::memory_order_relaxed);
    Sent sent;
    sent.target = resolved.value();
    sent.id = static_cast<std::uint16_t>(m_idBase + (serial >> 16));
    sent.sequence = static_cast<std::uint16_t>(serial & 0xffff);
    sent.payload.resize(request.payloadSize);
    for (std::size_t i = 0; i < sent.payload.size(); ++i) {
        sent.payload[i] = static_cast<std::uint8_t>('a' + i % 23);
    }
    const std::uint64_t cookie = m_cookie ^ serial;
    if (!sent.payload.empty()) {
        std::memcpy(sent.payload.data(), &cookie, std::min(kCookieSize, sent.payload.size()));
    }

    std::vector<std::uint8_t> packet(kIcmpHeaderSize + sent.payload.size());
    packet[0] = kEchoRequest;
    write16(packet.data() + 4, sent.id);
    write16(packet.data() + 6, sent.sequence);
    std::copy(sent.payload.begin(), sent.payload.end(), packet.begin() + kIcmpHeaderSize);
    write16(packet.data() + 2, internetChecksum(packet.data(), packet.size()));

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = sent.target;
    const std::string address = dotted(sent.target);

    // A datagram socket is connected first: the route lookup and the choice of identifier then
    // happen before the send is stamped, not between the stamp and the request leaving. (A raw
    // socket stays unconnected: a connected one would not see the error reports of routers.)
    if (!raw && ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) {
        const int error = errno;
        return failure(sendFailure(error), address + ": " + systemText(error));
    }
    const auto sentAt = Clock::now();
    const auto sentWall = std::chrono::system_clock::now(); // last: closest to the send
    const ssize_t written = raw ? ::sendto(fd.get(), packet.data(), packet.size(), 0,
                                           reinterpret_cast<const sockaddr*>(&to), sizeof to)
                                : ::send(fd.get(), packet.data(), packet.size(), 0);
    if (written < 0) {
        const int error = errno;
        return failure(sendFailure(error), address + ": " + systemText(error));
    }
    const auto deadline = sentAt + request.timeout;

    std::vector<std::uint8_t> buffer(packet.size() + 60 + 576);
    alignas(cmsghdr) char control[256];
    for (;;) {
        auto now = Clock::now();
        if (now >= deadline) {
            return failure(EchoFailure::TimedOut, address + ": request timed out");
        }
        auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now);
        if (request.cancel != nullptr) {
            if (request.cancel->load()) {
                return failure(EchoFailure::Cancelled, address + ": cancelled");
            }
            wait = std::min<std::chrono::nanoseconds>(wait, kCancelSlice);
        }
        timespec limit{};
        limit.tv_sec = static_cast<time_t>(wait.count() / 1'000'000'000);
        limit.tv_nsec = static_cast<long>(wait.count() % 1'000'000'000);
        pollfd watch{fd.get(), POLLIN, 0};
        const int ready = ::ppoll(&watch, 1, &limit, nullptr);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            return failure(EchoFailure::Failed, address + ": " + systemText(error));
        }
        if (ready == 0) {
            continue;
        }
        if ((watch.revents & POLLERR) != 0 && !raw) {
            EchoError error;
            if (readErrorQueue(fd.get(), error)) {
                error.message = address + ": " + error.message;
                return error;
            }
        }
        if ((watch.revents & POLLIN) == 0) {
            continue;
        }
        sockaddr_in from{};
        iovec part{buffer.data(), buffer.size()};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t size = ::recvmsg(fd.get(), &message, MSG_DONTWAIT);
        const auto readAt = Clock::now();
        if (size < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                continue;
            }
            // A datagram socket reports a queued error this way when the error queue is off.
            const int error = errno;
            return failure(sendFailure(error) == EchoFailure::Unreachable ? EchoFailure::Unreachable
                                                                          : EchoFailure::Failed,
                           address + ": " + systemText(error));
        }
        const auto length = static_cast<std::size_t>(size);
        std::uint8_t type = 0;
        std::uint8_t code = 0;
        const Match match = raw ? classifyRaw(sent, buffer.data(), length, type, code)
                                : classifyDatagram(sent, from, buffer.data(), length);
        if (match == Match::Reply) {
            EchoReply reply;
            reply.roundTrip = std::chrono::duration_cast<std::chrono::microseconds>(
                roundTripTime(message, sentWall, sentAt, readAt));
            reply.address = address;
            reply.ttl = raw ? buffer[8] : receivedTtl(message);
            return reply;
        }
        if (match == Match::Unreachable) {
            return failure(EchoFailure::Unreachable, address + ": " + unreachableText(type, code));
        }
    }
}

} // namespace qv::platform
