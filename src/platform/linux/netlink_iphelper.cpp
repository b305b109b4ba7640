// SPDX-License-Identifier: GPL-3.0-or-later
//
// How the kernel's facts become the client's table fields:
//
// | client field                | Linux source                                                   |
// |-----------------------------|----------------------------------------------------------------|
// | adapter key (name)          | link name ("eth0"); the loopback link is left out              |
// | description                 | link alias when set, else the link kind ("veth"), else empty   |
// | hardware address            | IFLA_ADDRESS of the link, as many bytes as the link has        |
// | index                       | ifindex                                                        |
// | interface type              | ARPHRD_* link type as IANA ifType (ianaTypeOfLinkType)         |
// | addresses / masks           | IPv4 addresses of the link, prefix length as a dotted mask     |
// | current address             | empty: Linux singles out no current address                    |
// | gateways                    | next hops of the link's default routes (table main), by metric |
// | DHCP enabled, lease expiry  | 1 when an IPv4 address has a finite valid lifetime (only a     |
// |                             | lease client sets one); expiry = now + that lifetime           |
// | lease obtained, DHCP server | empty: the kernel does not keep them                           |
// | WINS servers                | empty: Linux has none                                          |
// | DNS servers, autoconfig     | empty / 0: DNS is resolver configuration, not the kernel's     |
// | state, friendly name        | not read (the tables leave them unfilled)                      |
// | neighbour type              | PERMANENT, NOARP -> Static; REACHABLE, STALE, DELAY, PROBE ->  |
// |                             | Dynamic; INCOMPLETE, FAILED -> Invalid; else Other             |
// | route rows                  | IPv4 routes of table main (254), one row per next hop          |
// | route type                  | unicast via a gateway -> remote; unicast on the link, local -> |
// |                             | local; blackhole, unreachable, prohibit -> invalid; else other |
// | route protocol              | kernel -> LOCAL; boot (ip route add) -> NETMGMT; static ->     |
// |                             | STATIC; dhcp, ra -> AUTO_STAT; redirect -> ICMP; ospf, rip,    |
// |                             | isis, bgp daemons -> their names; eigrp -> CISCO; else OTHER   |
// | next hop                    | the gateway; 0.0.0.0 for a route on the link                   |
// | metric 1                    | route priority; metrics 2-5 unused; policy, age, next-hop AS 0 |
//
// Routes this program creates go into table main as unicast routes of protocol static, whatever
// the template row said: the kernel records who installed a route, and this program is an
// administrator's tool, not the kernel or a routing daemon. An interface index that names no
// link (the caller's "unknown" value) is left out, so that the kernel picks the device that
// reaches the gateway.
#include "platform/linux/netlink_iphelper.h"

#include <algorithm>
#include <ctime>
#include <limits>
#include <linux/if_arp.h>
#include <linux/neighbour.h>
#include <linux/rtnetlink.h>
#include <memory>
#include <netlink/errno.h>
#include <netlink/netlink.h>
#include <netlink/route/addr.h>
#include <netlink/route/link.h>
#include <netlink/route/neighbour.h>
#include <netlink/route/nexthop.h>
#include <netlink/route/route.h>
#include <netlink/socket.h>
#include <sys/socket.h>

namespace qv::platform {

namespace {

constexpr unsigned kLinkLoopbackFlag = 0x8; // IFF_LOOPBACK
constexpr std::uint32_t kForever = 0xFFFFFFFFu;

// Route protocols that routing daemons register in rtnetlink (linux/rtnetlink.h names only
// some of them).
constexpr int kProtoOspfDaemon = 188;
constexpr int kProtoRipDaemon = 189;
constexpr int kProtoIsisDaemon = 187;
constexpr int kProtoBgpDaemon = 186;
constexpr int kProtoEigrpDaemon = 192;

struct CacheFree
{
    void operator()(nl_cache* cache) const { nl_cache_free(cache); }
};
using Cache = std::unique_ptr<nl_cache, CacheFree>;

struct AddrPut
{
    void operator()(nl_addr* addr) const { nl_addr_put(addr); }
};
using Addr = std::unique_ptr<nl_addr, AddrPut>;

struct RoutePut
{
    void operator()(rtnl_route* route) const { rtnl_route_put(route); }
};
using Route = std::unique_ptr<rtnl_route, RoutePut>;

Error netlinkError(int err)
{
    const int code = err < 0 ? -err : err;
    return Error{code == 0 ? NLE_FAILURE : code, nl_geterror(code == 0 ? NLE_FAILURE : code)};
}

RouteError routeError(int err)
{
    const int code = err < 0 ? -err : err;
    return RouteError{code, nl_geterror(code), code == NLE_PERM || code == NLE_NOACCESS};
}

// The 4 address bytes of a netlink address as the tables hold them: first octet lowest.
std::uint32_t ipv4Of(nl_addr* addr)
{
    std::uint32_t value = 0;
    if (addr != nullptr && nl_addr_get_family(addr) == AF_INET && nl_addr_get_len(addr) == 4) {
        const auto* b = static_cast<const std::uint8_t*>(nl_addr_get_binary_addr(addr));
        value = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
                std::uint32_t{b[3]} << 24;
    }
    return value;
}

Addr netlinkAddress(std::uint32_t address)
{
    const std::uint8_t bytes[4] = {
        static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8),
        static_cast<std::uint8_t>(address >> 16), static_cast<std::uint8_t>(address >> 24)};
    return Addr(nl_addr_build(AF_INET, bytes, sizeof bytes));
}

std::uint32_t maskOfPrefix(int prefix)
{
    const std::uint32_t ordered =
        prefix <= 0 ? 0u : (prefix >= 32 ? 0xFFFFFFFFu : ~((1u << (32 - prefix)) - 1u));
    return addressOrder(ordered); // the byte swap is its own inverse
}

// The prefix length of a contiguous mask, or -1.
int prefixOfMask(std::uint32_t mask)
{
    const std::uint32_t ordered = addressOrder(mask);
    int length = 0;
    while (length < 32 && (ordered & (0x80000000u >> length)) != 0) {
        ++length;
    }
    return maskOfPrefix(length) == mask ? length : -1;
}

std::string dotted(std::uint32_t address)
{
    return std::to_string(address & 0xFFu) + '.' + std::to_string(address >> 8 & 0xFFu) + '.' +
           std::to_string(address >> 16 & 0xFFu) + '.' + std::to_string(address >> 24 & 0xFFu);
}

std::vector<std::uint8_t> bytesOf(nl_addr* addr)
{
    if (addr == nullptr) {
        return {};
    }
    const auto* data = static_cast<const std::uint8_t*>(nl_addr_get_binary_addr(addr));
    return {data, data + nl_addr_get_len(addr)};
}

std::uint32_t routeTypeOf(int kernelType, bool hasGateway)
{
    switch (kernelType) {
        case RTN_UNICAST:
            return hasGateway ? kRouteIndirect : kRouteDirect;
        case RTN_LOCAL:
            return kRouteDirect;
        case RTN_BLACKHOLE:
        case RTN_UNREACHABLE:
        case RTN_PROHIBIT:
            return kRouteInvalid;
        default:
            return kRouteOther;
    }
}

std::uint32_t routeProtocolOf(int kernelProtocol)
{
    switch (kernelProtocol) {
        case RTPROT_KERNEL:
            return kProtoLocal;
        case RTPROT_BOOT:
            return kProtoNetMgmt;
        case RTPROT_STATIC:
            return kProtoStatic;
        case RTPROT_REDIRECT:
            return kProtoIcmp;
        case RTPROT_DHCP:
        case RTPROT_RA:
            return kProtoAutoStatic;
        case kProtoOspfDaemon:
            return kProtoOspf;
        case kProtoRipDaemon:
            return kProtoRip;
        case kProtoIsisDaemon:
            return kProtoIsIs;
        case kProtoBgpDaemon:
            return kProtoBgp;
        case kProtoEigrpDaemon:
            return kProtoCisco;
        default:
            return kProtoOther;
    }
}

std::uint32_t neighbourTypeOf(int state)
{
    if ((state & (NUD_PERMANENT | NUD_NOARP)) != 0) {
        return kNeighbourStatic;
    }
    if ((state & (NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE)) != 0) {
        return kNeighbourDynamic;
    }
    if ((state & (NUD_INCOMPLETE | NUD_FAILED)) != 0) {
        return kNeighbourInvalid;
    }
    return kNeighbourOther;
}

template<class T>
std::vector<T*> objectsOf(nl_cache* cache)
{
    std::vector<T*> objects;
    for (nl_object* o = nl_cache_get_first(cache); o != nullptr; o = nl_cache_get_next(o)) {
        objects.push_back(reinterpret_cast<T*>(o)); // libnl's objects start with their header
    }
    return objects;
}

bool isMainIpv4(rtnl_route* route)
{
    return rtnl_route_get_family(route) == AF_INET && rtnl_route_get_table(route) == RT_TABLE_MAIN;
}

} // namespace

std::uint32_t ianaTypeOfLinkType(unsigned int linkType)
{
    switch (linkType) {
        case ARPHRD_ETHER:
        case ARPHRD_EETHER:
            return 6; // ethernetCsmacd
        case ARPHRD_LOOPBACK:
            return 24; // softwareLoopback
        case ARPHRD_PPP:
            return 23; // ppp
        case ARPHRD_SLIP:
        case ARPHRD_CSLIP:
            return 28; // slip
        case ARPHRD_IEEE80211:
        case ARPHRD_IEEE80211_PRISM:
        case ARPHRD_IEEE80211_RADIOTAP:
            return 71;    // ieee80211
        case ARPHRD_NONE: // tun, wireguard: layer 3 devices without a link layer
        case ARPHRD_TUNNEL:
        case ARPHRD_TUNNEL6:
        case ARPHRD_SIT:
        case ARPHRD_IPGRE:
        case ARPHRD_IP6GRE:
            return 131; // tunnel
        case ARPHRD_ATM:
            return 37; // atm
        case ARPHRD_IEEE802:
        case ARPHRD_IEEE802_TR:
            return 9; // iso88025TokenRing
        case ARPHRD_FDDI:
            return 15; // fddi
        case ARPHRD_HDLC:
            return 118; // hdlc
        case ARPHRD_X25:
            return 5; // rfc877x25
        case ARPHRD_DLCI:
        case ARPHRD_FRAD:
            return 32; // frameRelay
        case ARPHRD_ARCNET:
            return 35; // arcnet
        case ARPHRD_LOCALTLK:
            return 42; // localTalk
        case ARPHRD_IEEE1394:
            return 144; // ieee1394
        case ARPHRD_INFINIBAND:
            return 199; // infiniband
        case ARPHRD_IEEE802154:
            return 259; // ieee802154
        default:
            return 1; // other
    }
}

NetlinkIpHelper::~NetlinkIpHelper()
{
    if (m_socket != nullptr) {
        nl_socket_free(m_socket);
    }
}

bool NetlinkIpHelper::load()
{
    if (m_socket != nullptr) {
        return true;
    }
    nl_sock* socket = nl_socket_alloc();
    if (socket == nullptr) {
        return false;
    }
    if (nl_connect(socket, NETLINK_ROUTE) < 0) {
        nl_socket_free(socket);
        return false;
    }
    m_socket = socket;
    return true;
}

Result<std::vector<AdapterInfo>> NetlinkIpHelper::adapters()
{
    if (m_socket == nullptr) {
        return netlinkError(NLE_BAD_SOCK);
    }
    nl_cache* raw = nullptr;
    int err = rtnl_link_alloc_cache(m_socket, AF_UNSPEC, &raw);
    if (err < 0) {
        return netlinkError(err);
    }
    Cache links(raw);
    err = rtnl_addr_alloc_cache(m_socket, &raw);
    if (err < 0) {
        return netlinkError(err);
    }
    Cache addresses(raw);
    err = rtnl_route_alloc_cache(m_socket, AF_INET, 0, &raw);
    if (err < 0) {
        return netlinkError(err);
    }
    Cache routeCache(raw);

    // Default routes of the main table, lowest metric first: the adapters' gateways.
    struct Gateway
    {
        std::uint32_t priority;
        int ifIndex;
        std::uint32_t address;
    };
    std::vector<Gateway> gateways;
    for (rtnl_route* route : objectsOf<rtnl_route>(routeCache.get())) {
        nl_addr* dst = rtnl_route_get_dst(route);
        if (!isMainIpv4(route) || rtnl_route_get_type(route) != RTN_UNICAST ||
            (dst != nullptr && nl_addr_get_prefixlen(dst) != 0)) {
            continue;
        }
        for (int i = 0; i < rtnl_route_get_nnexthops(route); ++i) {
            rtnl_nexthop* hop = rtnl_route_nexthop_n(route, i);
            const std::uint32_t via = ipv4Of(rtnl_route_nh_get_gateway(hop));
            if (via != 0) {
                gateways.push_back(
                    {rtnl_route_get_priority(route), rtnl_route_nh_get_ifindex(hop), via});
            }
        }
    }
    std::stable_sort(gateways.begin(), gateways.end(),
                     [](const Gateway& a, const Gateway& b) { return a.priority < b.priority; });

    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    std::vector<AdapterInfo> result;
    for (rtnl_link* link : objectsOf<rtnl_link>(links.get())) {
        if ((rtnl_link_get_flags(link) & kLinkLoopbackFlag) != 0) {
            continue;
        }
        AdapterInfo info;
        const int ifIndex = rtnl_link_get_ifindex(link);
        info.name = rtnl_link_get_name(link) != nullptr ? rtnl_link_get_name(link) : "";
        const char* alias = rtnl_link_get_ifalias(link);
        const char* kind = rtnl_link_get_type(link);
        info.description =
            alias != nullptr && *alias != '\0' ? alias : (kind != nullptr ? kind : "");
        info.hardwareAddress = bytesOf(rtnl_link_get_addr(link));
        info.index = static_cast<std::uint32_t>(ifIndex);
        info.type = ianaTypeOfLinkType(rtnl_link_get_arptype(link));

        for (rtnl_addr* addr : objectsOf<rtnl_addr>(addresses.get())) {
            if (rtnl_addr_get_family(addr) != AF_INET || rtnl_addr_get_ifindex(addr) != ifIndex) {
                continue;
            }
            info.addresses.push_back({dotted(ipv4Of(rtnl_addr_get_local(addr))),
                                      dotted(maskOfPrefix(rtnl_addr_get_prefixlen(addr)))});
            const std::uint32_t lifetime = rtnl_addr_get_valid_lifetime(addr);
            if (lifetime != kForever && !info.dhcpEnabled) {
                info.dhcpEnabled = true;
                info.leaseExpires = static_cast<std::int32_t>(std::min<std::int64_t>(
                    now + lifetime, std::numeric_limits<std::int32_t>::max()));
            }
        }
        for (const Gateway& gateway : gateways) {
            if (gateway.ifIndex == ifIndex) {
                info.gateways.push_back(dotted(gateway.address));
            }
        }
        result.push_back(std::move(info));
    }
    return result;
}

Result<std::vector<NeighbourEntry>> NetlinkIpHelper::neighbours()
{
    if (m_socket == nullptr) {
        return netlinkError(NLE_BAD_SOCK);
    }
    nl_cache* raw = nullptr;
    const int err = rtnl_neigh_alloc_cache(m_socket, &raw);
    if (err < 0) {
        return netlinkError(err);
    }
    Cache cache(raw);
    std::vector<NeighbourEntry> result;
    for (rtnl_neigh* neigh : objectsOf<rtnl_neigh>(cache.get())) {
        nl_addr* dst = rtnl_neigh_get_dst(neigh);
        if (rtnl_neigh_get_family(neigh) != AF_INET || dst == nullptr ||
            nl_addr_get_family(dst) != AF_INET) {
            continue;
        }
        NeighbourEntry entry;
        entry.index = static_cast<std::uint32_t>(rtnl_neigh_get_ifindex(neigh));
        entry.hardwareAddress = bytesOf(rtnl_neigh_get_lladdr(neigh));
        entry.address = ipv4Of(dst);
        entry.type = neighbourTypeOf(rtnl_neigh_get_state(neigh));
        result.push_back(std::move(entry));
    }
    return result;
}

Result<std::vector<RouteEntry>> NetlinkIpHelper::routes()
{
    if (m_socket == nullptr) {
        return netlinkError(NLE_BAD_SOCK);
    }
    nl_cache* raw = nullptr;
    const int err = rtnl_route_alloc_cache(m_socket, AF_INET, 0, &raw);
    if (err < 0) {
        return netlinkError(err);
    }
    Cache cache(raw);
    std::vector<RouteEntry> result;
    for (rtnl_route* route : objectsOf<rtnl_route>(cache.get())) {
        if (!isMainIpv4(route)) {
            continue;
        }
        RouteEntry row;
        nl_addr* dst = rtnl_route_get_dst(route);
        row.destination = ipv4Of(dst);
        row.mask = maskOfPrefix(dst != nullptr ? static_cast<int>(nl_addr_get_prefixlen(dst)) : 0);
        row.protocol = routeProtocolOf(rtnl_route_get_protocol(route));
        row.metric1 = rtnl_route_get_priority(route);
        const int hops = rtnl_route_get_nnexthops(route);
        if (hops == 0) {
            row.type = routeTypeOf(rtnl_route_get_type(route), false);
            result.push_back(row);
        }
        for (int i = 0; i < hops; ++i) {
            rtnl_nexthop* hop = rtnl_route_nexthop_n(route, i);
            RouteEntry hopRow = row;
            hopRow.nextHop = ipv4Of(rtnl_route_nh_get_gateway(hop));
            hopRow.ifIndex = static_cast<std::uint32_t>(rtnl_route_nh_get_ifindex(hop));
            hopRow.type = routeTypeOf(rtnl_route_get_type(route), hopRow.nextHop != 0);
            result.push_back(hopRow);
        }
    }
    sortRouteRows(result);
    return result;
}

namespace {

// A route object naming what the row names; nullptr with an error when the row cannot be said
// to the kernel.
Route routeOfRow(nl_sock* socket, const RouteEntry& row, bool forDeletion, int ownProtocol,
                 bool removesOnlyOwn, RouteError& error)
{
    const int prefix = prefixOfMask(row.mask);
    if (prefix < 0) {
        error = routeError(NLE_INVAL);
        return nullptr;
    }
    Route route(rtnl_route_alloc());
    Addr dst = netlinkAddress(row.destination);
    if (!route || !dst) {
        error = routeError(NLE_NOMEM);
        return nullptr;
    }
    nl_addr_set_prefixlen(dst.get(), prefix);
    rtnl_route_set_family(route.get(), AF_INET);
    rtnl_route_set_table(route.get(), RT_TABLE_MAIN);
    rtnl_route_set_dst(route.get(), dst.get());
    rtnl_route_set_priority(route.get(), row.metric1);
    const auto protocol = static_cast<std::uint8_t>(ownProtocol > 0 ? ownProtocol : RTPROT_STATIC);
    if (forDeletion) {
        // Unset kind, origin and scope match any route the row stands for; a table that removes
        // only its own routes matches only those.
        rtnl_route_set_type(route.get(), RTN_UNSPEC);
        rtnl_route_set_protocol(route.get(),
                                ownProtocol > 0 && removesOnlyOwn ? protocol : RTPROT_UNSPEC);
        rtnl_route_set_scope(route.get(), RT_SCOPE_NOWHERE);
    } else {
        rtnl_route_set_type(route.get(), RTN_UNICAST);
        rtnl_route_set_protocol(route.get(), protocol);
        rtnl_route_set_scope(route.get(), row.nextHop != 0 ? RT_SCOPE_UNIVERSE : RT_SCOPE_LINK);
    }

    bool linkExists = false;
    if (row.ifIndex != 0 && row.ifIndex <= static_cast<std::uint32_t>(INT32_MAX)) {
        rtnl_link* link = nullptr;
        if (rtnl_link_get_kernel(socket, static_cast<int>(row.ifIndex), nullptr, &link) >= 0) {
            linkExists = true;
            rtnl_link_put(link);
        }
    }
    if (row.nextHop == 0 && !linkExists) {
        if (forDeletion && ownProtocol == 0) {
            return route; // nothing narrows the match further
        }
        if (forDeletion) {
            // An own route always names its way: one that names none is no route of ours.
            error = routeError(NLE_OBJ_NOTFOUND);
            return nullptr;
        }
        error = routeError(NLE_NODEV);
        return nullptr;
    }
    rtnl_nexthop* hop = rtnl_route_nh_alloc();
    if (hop == nullptr) {
        error = routeError(NLE_NOMEM);
        return nullptr;
    }
    if (linkExists) {
        rtnl_route_nh_set_ifindex(hop, static_cast<int>(row.ifIndex));
    }
    if (row.nextHop != 0) {
        Addr gateway = netlinkAddress(row.nextHop);
        if (!gateway) {
            rtnl_route_nh_free(hop);
            error = routeError(NLE_NOMEM);
            return nullptr;
        }
        rtnl_route_nh_set_gateway(hop, gateway.get());
    }
    rtnl_route_add_nexthop(route.get(), hop); // the route owns the next hop from here
    return route;
}

} // namespace

RouteStatus NetlinkIpHelper::createRoute(const RouteEntry& row)
{
    if (m_socket == nullptr) {
        return routeError(NLE_BAD_SOCK);
    }
    RouteError error;
    Route route = routeOfRow(m_socket, row, false, m_ownProtocol, m_removesOnlyOwn, error);
    if (!route) {
        return error;
    }
    const int err = rtnl_route_add(m_socket, route.get(), NLM_F_CREATE | NLM_F_EXCL);
    if (err < 0) {
        return routeError(err);
    }
    return Done{};
}

RouteStatus NetlinkIpHelper::deleteRoute(const RouteEntry& row)
{
    if (m_socket == nullptr) {
        return routeError(NLE_BAD_SOCK);
    }
    RouteError error;
    Route route = routeOfRow(m_socket, row, true, m_ownProtocol, m_removesOnlyOwn, error);
    if (!route) {
        return error;
    }
    const int err = rtnl_route_delete(m_socket, route.get(), 0);
    if (err < 0) {
        return routeError(err);
    }
    return Done{};
}

Result<int> NetlinkIpHelper::removeOwnRoutes()
{
    if (m_socket == nullptr || m_ownProtocol <= 0) {
        return netlinkError(NLE_BAD_SOCK);
    }
    nl_cache* raw = nullptr;
    const int err = rtnl_route_alloc_cache(m_socket, AF_INET, 0, &raw);
    if (err < 0) {
        return netlinkError(err);
    }
    Cache cache(raw);
    int removed = 0;
    for (rtnl_route* route : objectsOf<rtnl_route>(cache.get())) {
        if (isMainIpv4(route) && rtnl_route_get_protocol(route) == m_ownProtocol &&
            rtnl_route_delete(m_socket, route, 0) >= 0) {
            ++removed;
        }
    }
    return removed;
}

std::unique_ptr<NetlinkIpHelper> openClientRouteTable(
    const std::function<void(const std::string&)>& diagnostics)
{
    auto table = std::make_unique<NetlinkIpHelper>(kClientRouteProtocol, false);
    if (!table->load()) {
        return table; // the route control tells of a table it cannot read when it needs it
    }
    const Result<int> removed = table->removeOwnRoutes();
    if (diagnostics && removed && removed.value() > 0) {
        diagnostics(std::to_string(removed.value()) +
                    " route(s) an earlier run of the client left were removed");
    }
    return table;
}

std::string NetlinkIpHelper::errorText(int code) const
{
    return nl_geterror(code);
}

int NetlinkIpHelper::notSupportedCode() const
{
    return NLE_OPNOTSUPP;
}

} // namespace qv::platform
