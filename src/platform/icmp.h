// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/result.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

namespace qv::platform {

// One ICMP echo request: where to, how big, how long to wait, with which time-to-live.
struct EchoRequest
{
    // A dotted IPv4 address or a host name (resolved before the echo is sent).
    std::string target;
    // Bytes of data after the ICMP header.
    std::size_t payloadSize = 56;
    // How long to wait for the reply, counted from the send.
    std::chrono::milliseconds timeout{4000};
    int ttl = 64;
    // When set and raised while the echo waits, the wait ends early with EchoFailure::Cancelled.
    const std::atomic<bool>* cancel = nullptr;
};

// Why an echo gave no round-trip time.
enum class EchoFailure
{
    TimedOut,        // no matching reply within the time-out
    Unreachable,     // no route, or a router or the target said it cannot be reached
    NameNotResolved, // the host name has no IPv4 address
    NotPermitted,    // the system allows this process no ICMP socket
    Cancelled,       // the caller gave up while waiting
    Failed,          // any other error of the system
};

struct EchoError
{
    EchoFailure failure = EchoFailure::Failed;
    std::string message;
};

// The one reply that answered an echo.
struct EchoReply
{
    // From just before the request left to the arrival of its reply (as the kernel stamped it).
    std::chrono::microseconds roundTrip{0};
    // Dotted address the echo was sent to (the resolved target).
    std::string address;
    // The reply's time-to-live as it arrived, or -1 when the socket does not report it.
    int ttl = -1;

    // The round-trip time in whole milliseconds, truncated, as the system's echo service reports
    // it.
    long long wholeMilliseconds() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(roundTrip).count();
    }
};

using EchoResult = Result<EchoReply, EchoError>;

// ICMP echo ("ping") of IPv4 hosts. echo() blocks its caller until the reply, the time-out or an
// error, and may be called from many threads at once: every echo is matched only to its own
// reply.
class Icmp
{
public:
    virtual ~Icmp() = default;

    // Whether this process can send echoes at all. When it cannot, every echo() fails with
    // EchoFailure::NotPermitted and the error here says why, once, for the user.
    virtual Status available() const = 0;

    virtual EchoResult echo(const EchoRequest& request) = 0;
};

} // namespace qv::platform
