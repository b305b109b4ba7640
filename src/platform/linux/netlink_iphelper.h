// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/iphelper.h"

#include <functional>
#include <memory>
#include <string>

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
    // marked, with exactly the next hop and interface named. With removesOnlyOwn false it
    // marks what it adds but removes any route a row names, as the unmarked table does.
    explicit NetlinkIpHelper(int ownProtocol, bool removesOnlyOwn = true)
      : m_ownProtocol(ownProtocol)
      , m_removesOnlyOwn(removesOnlyOwn)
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
    bool m_removesOnlyOwn = true;
};

// The kernel route protocol number that marks the routes the client adds itself, running with
// the right to (an unassigned one, another than the network helper's).
inline constexpr int kClientRouteProtocol = 177;

// The route table of a client that changes routes itself: what it adds is marked as the
// client's, and the routes an earlier run left marked (the client was killed before it could
// remove them) are removed now; one client runs per user, so none is in use. Removals report
// through diagnostics.
std::unique_ptr<NetlinkIpHelper> openClientRouteTable(
    const std::function<void(const std::string&)>& diagnostics);

// The IANA interface type of a Linux link-layer (ARPHRD_*) type; 1 "other" when none fits.
std::uint32_t ianaTypeOfLinkType(unsigned int linkType);

} // namespace qv::platform
