// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/result.h"
#include "platform/iphelper.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The routes of a full tunnel: every destination through the tunnel's interface, except the
// tunnel's own server, which keeps the way it had before the dial so that the tunnel's packets
// do not loop into the tunnel. Addresses are in network byte order read as a number, as the
// route table holds them.
namespace qv::platform::tunnel {

// The IPv4 address of a server: a dotted address as it is, a host name through the name
// service. An error when neither gives one.
Result<std::uint32_t> resolveServer(std::string_view server);

// The route the table would use to reach the address: the longest matching prefix, then the
// lowest metric. None when no route matches.
std::optional<RouteEntry> routeTowards(const std::vector<RouteEntry>& table, std::uint32_t address);

// A host route to the address along the given route (its next hop and interface).
RouteEntry hostRouteAlong(std::uint32_t address, const RouteEntry& along);

// The two halves of the address space through the interface. Being more specific than any
// default route, they take every destination into the tunnel without replacing the default
// route the system had, which therefore needs no restoring.
std::vector<RouteEntry> halfDefaultRoutes(std::uint32_t ifIndex);

// The index of the named interface in the adapter list, 0 when it is not there.
std::uint32_t interfaceIndex(const std::vector<AdapterInfo>& adapters, std::string_view name);

} // namespace qv::platform::tunnel
