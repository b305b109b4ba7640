// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/dns.h"
#include "platform/iphelper.h"
#include "platform/ras.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the network helper and its clients agree on: the helper's address on the system bus, its
// methods, how an entry travels, and which arguments the helper accepts. The helper checks every
// argument with these itself; the client checks first only to give a better error.
//
// The helper acts for a caller only within the caller's own dials: it adds and removes the
// routes a dial needs itself (the server's and bypass addresses' host routes along the way they
// have before the tunnel, the tunnel's routes), marks them with its own route protocol number,
// and removes exactly those when the dial ends, is hung up or its caller leaves the bus. The
// tunnel's DNS servers can be set only on the interface of a live dial of the caller and go
// with the dial. The DNS servers of any other adapter, and restarts of the tunnel's system
// services, need an administrator's authentication (kept for a while).
//
// Methods of the interface (signatures in D-Bus notation):
//   Dial(s name, s server, u strategy, u flags, u encryption, s user, s password, au bypass)
//       -> (u handle, i code, s message)       code 0: dialing; otherwise the dial's error
//       bypass: host addresses that keep their way while a full tunnel carries the rest
//   Status(u handle) -> (i code, u state, i error)
//   HangUp(u handle) -> (i code)
//   Connections() -> (a(us))                   the caller's own dials
//   Projection(u handle) -> (i code, s address)
//   Statistics(u handle) -> (i code, u sent, u received)
//   ClearStatistics(u handle) -> (i code)
//   AddBypass(u address) -> (i code, s message)
//       a further bypass address for the caller's live dials; code 601 when it has none
//   RemoveBypass(u address) -> (i code)
//   GetDns(s adapter) -> (i kind, i code, s message, as configured, as fromDhcp)
//   SetDns(s adapter, as servers) -> (i kind, i code, s message)
//       kind 0: done; otherwise dnsErrorKind of the refusal, with the system's code and text.
//       An empty list puts back the servers the adapter had before this program changed them.
//   ServiceInstalled(s unit) -> (i code, s message, b installed)
//   RestartService(s unit) -> (i code, s message)
//       code 0: done; otherwise the errno of the service manager's refusal, with its text;
//       EBUSY when the unit was restarted less than kRestartIntervalS seconds ago
// Signal, sent to the dial's owner only:
//   StateChanged(u handle, u state, i error)
// A refused caller gets the bus error org.freedesktop.DBus.Error.AccessDenied; an argument
// outside what the helper accepts gets org.freedesktop.DBus.Error.InvalidArgs and a limit
// reached org.freedesktop.DBus.Error.LimitsExceeded. Handles belong to the connection that
// dialed: to any other caller they are unknown.
namespace qv::platform::helper {

inline constexpr const char* kBusName = "org.qvclient.NetHelper1";
inline constexpr const char* kObjectPath = "/org/qvclient/NetHelper1";
inline constexpr const char* kInterface = "org.qvclient.NetHelper1";

// The polkit actions, one per kind of operation. Dialing covers what a dial needs (its routes,
// the tunnel's DNS servers); the local DNS servers and the system's services need an
// administrator.
inline constexpr const char* kDialAction = "org.qvclient.nethelper.dial";
inline constexpr const char* kDnsAction = "org.qvclient.nethelper.dns";
inline constexpr const char* kServicesAction = "org.qvclient.nethelper.services";

// The kernel route protocol number that marks the helper's routes (an unassigned one): what
// carries it is the helper's to remove, at a dial's end or when a helper starts after a crash.
inline constexpr int kRouteProtocol = 176;

// Where polkit does not run: root and the members of this group may call.
inline constexpr const char* kDefaultGroup = "qvnet";

// The entry's switches as one number.
namespace entryflag {
inline constexpr std::uint32_t RemoteDefaultGateway = 1u << 0;
inline constexpr std::uint32_t IpHeaderCompression = 1u << 1;
inline constexpr std::uint32_t SoftwareCompression = 1u << 2;
inline constexpr std::uint32_t RequireDataEncryption = 1u << 3;
inline constexpr std::uint32_t RequireEncryptedPassword = 1u << 4;
inline constexpr std::uint32_t RequirePap = 1u << 5;
inline constexpr std::uint32_t RequireChap = 1u << 6;
inline constexpr std::uint32_t RequireMsChap = 1u << 7;
inline constexpr std::uint32_t RequireMsChap2 = 1u << 8;
inline constexpr std::uint32_t All = (1u << 9) - 1;
} // namespace entryflag

// Limits of what one user (whatever number of bus connections it opens) and all users together
// may hold at once.
inline constexpr int kMaxDialsPerUser = 4;
inline constexpr int kMaxDials = 16;
inline constexpr std::size_t kMaxBypassPerDial = 32;
inline constexpr int kMaxBypassPerUser = 32;
inline constexpr int kMaxBypass = 128;
// A tunnel service is restarted at most once in this many seconds.
inline constexpr int kRestartIntervalS = 60;
inline constexpr std::size_t kMaxUserName = 256;
inline constexpr std::size_t kMaxPassword = 1024;
inline constexpr std::size_t kMaxDnsServers = 8;

std::uint32_t entryFlags(const RasEntry& entry);

// The entry a Dial call describes; none when any part is outside what the helper accepts.
std::optional<RasEntry> entryOfCall(std::string_view server, std::uint32_t strategy,
                                    std::uint32_t flags, std::uint32_t encryption);

// A server the helper dials: a host name or dotted address of letters, digits, "." and "-",
// 1 to 253 bytes, not starting with "-" or ".".
bool isHelperServer(std::string_view server);
// A user name: at most kMaxUserName bytes without control characters.
bool isHelperUserName(std::string_view user);
// A password: at most kMaxPassword bytes.
bool isHelperPassword(std::string_view password);

// The routes the helper changes: host routes (mask 255.255.255.255) to a unicast address
// outside 0.0.0.0/8, 127.0.0.0/8 and 224.0.0.0 upwards, through no next hop or a unicast one,
// on an interface index the kernel can name.
bool isHelperRoute(const RouteEntry& route);
// A bypass address: a unicast address as isHelperRoute accepts it as a destination.
bool isHelperBypassAddress(std::uint32_t address);

// An adapter whose DNS servers the helper changes: an interface name as the kernel allows it
// (1 to 15 bytes, not "." or "..", without "/", ":", blanks or control characters).
bool isHelperAdapterName(std::string_view name);
// DNS servers the helper sets: at most kMaxDnsServers IPv4 or IPv6 addresses.
bool isHelperDnsServers(const std::vector<std::string>& servers);

// A service the helper asks about and restarts: only the daemons of the L2TP and IPsec tunnels
// (strongswan-starter.service, strongswan.service, ipsec.service, xl2tpd.service).
bool isHelperServiceUnit(std::string_view unit);

// A DNS error's kind on the wire: 0 is no error.
std::int32_t dnsErrorWire(DnsError::Kind kind);
DnsError::Kind dnsErrorOfWire(std::int32_t wire);

} // namespace qv::platform::helper
