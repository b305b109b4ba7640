// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/icmp.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace qv::platform {

// ICMP echo through the kernel's ICMP sockets. Each echo opens its own socket: a datagram ICMP
// socket when net.ipv4.ping_group_range admits the process (the kernel then hands it only its
// own replies), else a raw socket (root or CAP_NET_RAW), which sees every ICMP packet of the
// host and keeps the one that carries this echo's address, identifier, sequence number and
// payload cookie. Which kind works is found once, when the object is made, in the network
// namespace of the thread that makes it.
class SocketIcmp final : public Icmp
{
public:
    enum class SocketKind
    {
        Automatic, // datagram when allowed, else raw
        Datagram,
        Raw,
    };

    // Looks a host name up: its IPv4 address as a dotted text, or why it has none. The system's
    // resolver unless another is given.
    using NameLookup = std::function<Result<std::string, EchoError>(const std::string& name)>;

    explicit SocketIcmp(SocketKind wanted = SocketKind::Automatic, NameLookup lookup = {});

    // The kind in use: Datagram or Raw, or Automatic when neither can be opened.
    SocketKind kind() const { return m_kind; }

    Status available() const override { return m_available; }
    EchoResult echo(const EchoRequest& request) override;

private:
    SocketKind m_kind = SocketKind::Automatic;
    Status m_available;
    NameLookup m_lookup;
    std::uint64_t m_cookie = 0;
    std::uint16_t m_idBase = 0;
    std::atomic<std::uint32_t> m_counter{0};
};

} // namespace qv::platform
