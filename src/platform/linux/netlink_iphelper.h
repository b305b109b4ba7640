// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/iphelper.h"

struct nl_sock;

namespace qv::platform {

// The network configuration of the namespace the process lives in, read and changed over
// rtnetlink. The socket is opened by load() and kept until destruction; every read takes a fresh
// dump, so the tables always show the kernel's state of the moment.
class NetlinkIpHelper final : public IpHelper
{
public:
    NetlinkIpHelper() = default;
    // A table whose changes carry the kernel route protocol ownProtocol (1 to 255) in place of
    // "static": the routes it adds are marked as its owner's, and it removes only routes so
    // marked, with exactly the next hop and interface named.
    explicit NetlinkIpHelper(int ownProtocol)
      : m_ownProtocol(ownProtocol)
    {
    }
    ~NetlinkIpHelper() override;
    NetlinkIpHelper(const NetlinkIpHelper&) = delete;
    NetlinkIpHelper& operator=(const NetlinkIpHelper&) = delete;

    bool load() override;
    Result<std::vector<AdapterInfo>> adapters() override;
    Result<std::vector<NeighbourEntry>> neighbours() override;
    Result<std::vector<RouteEntry>> routes() override;
    RouteStatus createRoute(const RouteEntry& route) override;
    RouteStatus deleteRoute(const RouteEntry& route) override;
    std::string errorText(int code) const override;
    int notSupportedCode() const override;

    // Tables with an own protocol: removes every IPv4 route of table main that carries it (what
    // an earlier run left behind). The number removed.
    Result<int> removeOwnRoutes();

private:
    nl_sock* m_socket = nullptr;
    int m_ownProtocol = 0;
};

// The IANA interface type of a Linux link-layer (ARPHRD_*) type; 1 "other" when none fits.
std::uint32_t ianaTypeOfLinkType(unsigned int linkType);

} // namespace qv::platform
