// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/tunnel_routes.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <string>

namespace qv::platform::tunnel {

namespace {

int prefixLength(std::uint32_t mask)
{
    return __builtin_popcount(mask);
}

} // namespace

Result<std::uint32_t> resolveServer(std::string_view server)
{
    const std::string text(server);
    in_addr numeric{};
    // A dotted address is used as it is, without asking the name service, and inet_pton already
    // gives network byte order.
    if (::inet_pton(AF_INET, text.c_str(), &numeric) == 1) {
        return numeric.s_addr;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int err = ::getaddrinfo(text.c_str(), nullptr, &hints, &found);
    if (err != 0 || found == nullptr) {
        // A lookup that reports success but yields nothing becomes "name not known", so the error
        // code here is never 0.
        return Error{err == 0 ? EAI_NONAME : err, ::gai_strerror(err == 0 ? EAI_NONAME : err)};
    }
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    const std::uint32_t value = address->sin_addr.s_addr;
    ::freeaddrinfo(found);
    return value;
}

std::optional<RouteEntry> routeTowards(const std::vector<RouteEntry>& table, std::uint32_t address)
{
    std::optional<RouteEntry> best;
    for (const auto& r : table) {
        if ((address & r.mask) != (r.destination & r.mask)) {
            continue;
        }
        if (!best || prefixLength(r.mask) > prefixLength(best->mask) ||
            (prefixLength(r.mask) == prefixLength(best->mask) && r.metric1 < best->metric1)) {
            best = r;
        }
    }
    return best;
}

RouteEntry hostRouteAlong(std::uint32_t address, const RouteEntry& along)
{
    RouteEntry r;
    r.destination = address;
    r.mask = 0xFFFFFFFFu;
    r.nextHop = along.nextHop;
    r.ifIndex = along.ifIndex;
    // A route with no next hop reaches its destination on the link, so the host route copied from
    // it is direct as well.
    r.type = along.nextHop != 0 ? kRouteIndirect : kRouteDirect;
    r.protocol = kProtoNetMgmt;
    r.metric1 = along.metric1;
    return r;
}

std::vector<RouteEntry> halfDefaultRoutes(std::uint32_t ifIndex)
{
    RouteEntry low;
    low.destination = 0;
    low.mask = htonl(0x80000000u);
    low.ifIndex = ifIndex;
    low.type = kRouteDirect;
    low.protocol = kProtoNetMgmt;
    RouteEntry high = low;
    high.destination = htonl(0x80000000u);
    return {low, high};
}

std::uint32_t interfaceIndex(const std::vector<AdapterInfo>& adapters, std::string_view name)
{
    for (const auto& a : adapters) {
        if (a.name == name) {
            return a.index;
        }
    }
    return 0;
}

} // namespace qv::platform::tunnel
