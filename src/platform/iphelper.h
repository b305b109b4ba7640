// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv::platform {

// One network adapter as the client's tables need it. Addresses are dotted texts without
// padding ("192.168.1.10"). A list holds what the system knows; a fact the system cannot tell
// stays empty rather than invented.
struct AdapterInfo
{
    std::string name;        // the system's key for the adapter
    std::string description; // a human description, empty when the system has none
    std::vector<std::uint8_t> hardwareAddress;
    std::uint32_t index = 0; // interface index, as routes and neighbour entries name it
    std::uint32_t type = 1;  // IANA interface type (ifType), 1 "other" when unknown
    bool dhcpEnabled = false;
    // The address the system calls current, when it singles one out.
    std::string currentAddress;
    std::string currentMask;
    struct Address
    {
        std::string address;
        std::string mask;
    };
    std::vector<Address> addresses; // IPv4 addresses with their masks
    std::vector<std::string> gateways;
    std::vector<std::string> dhcpServers;
    std::vector<std::string> primaryWinsServers;
    std::vector<std::string> secondaryWinsServers;
    std::int32_t leaseObtained = 0; // seconds since 1970, 0 when unknown
    std::int32_t leaseExpires = 0;  // seconds since 1970, 0 when unknown
    std::uint32_t autoconfigEnabled = 0;
    std::uint32_t autoconfigActive = 0;
    std::string currentDnsServer;
    std::vector<std::string> dnsServers;
};

// Kinds of neighbour (ARP) entries, numbered as the client's ARP table shows them.
enum NeighbourType : std::uint32_t
{
    kNeighbourOther = 1,
    kNeighbourInvalid = 2,
    kNeighbourDynamic = 3,
    kNeighbourStatic = 4,
};

// One IPv4 neighbour entry. The address is in network byte order, read as a number: its first
// octet is the lowest byte.
struct NeighbourEntry
{
    std::uint32_t index = 0; // interface index
    std::vector<std::uint8_t> hardwareAddress;
    std::uint32_t address = 0;
    std::uint32_t type = kNeighbourOther;
};

// Route kinds and origins, numbered as the client's route table shows them.
enum RouteType : std::uint32_t
{
    kRouteOther = 1,
    kRouteInvalid = 2,
    kRouteDirect = 3,   // the destination is on the link ("local")
    kRouteIndirect = 4, // through a gateway ("remote")
};
enum RouteProtocol : std::uint32_t
{
    kProtoOther = 1,
    kProtoLocal = 2,   // made by the stack for its own addresses
    kProtoNetMgmt = 3, // set by an administrator or a management tool
    kProtoIcmp = 4,
    kProtoEgp = 5,
    kProtoGgp = 6,
    kProtoHello = 7,
    kProtoRip = 8,
    kProtoIsIs = 9,
    kProtoEsIs = 10,
    kProtoCisco = 11,
    kProtoBbn = 12,
    kProtoOspf = 13,
    kProtoBgp = 14,
    kProtoBootp = 15,
    kProtoAutoStatic = 16,
    kProtoStatic = 17,
    kProtoStaticNotDod = 18,
};

// One IPv4 route. Addresses are in network byte order, read as a number: the first octet is the
// lowest byte.
struct RouteEntry
{
    std::uint32_t destination = 0;
    std::uint32_t mask = 0;
    std::uint32_t policy = 0;
    std::uint32_t nextHop = 0; // 0.0.0.0 when the destination is on the link
    std::uint32_t ifIndex = 0;
    std::uint32_t type = kRouteOther;
    std::uint32_t protocol = kProtoOther;
    std::uint32_t age = 0; // seconds since the route changed, 0 when unknown
    std::uint32_t nextHopAs = 0;
    std::uint32_t metric1 = 0;
    std::uint32_t metric2 = 0xFFFFFFFFu; // unused metrics hold all ones
    std::uint32_t metric3 = 0xFFFFFFFFu;
    std::uint32_t metric4 = 0xFFFFFFFFu;
    std::uint32_t metric5 = 0xFFFFFFFFu;
};

// Why a route could not be created or deleted. accessDenied tells the refusal for lack of the
// right to change the routing table apart from every other failure.
struct RouteError
{
    int code = -1;
    std::string message;
    bool accessDenied = false;
};
using RouteStatus = Result<Done, RouteError>;

// An address (first octet in the lowest byte) as a number that sorts like the dotted text reads:
// first octet most significant.
std::uint32_t addressOrder(std::uint32_t address);

// Puts routes in the order routes() promises: destination (as an address), protocol, policy,
// next hop; rows equal in all four keep their order.
void sortRouteRows(std::vector<RouteEntry>& rows);

// The system's network configuration as the client reads and changes it: adapters, the
// neighbour (ARP) table, the IPv4 routing table, and host routes. Errors carry the system's
// code (never 0) and its text.
class IpHelper
{
public:
    virtual ~IpHelper() = default;

    // Makes the facility ready. Idempotent; after a failure the next call tries again. Every
    // other call may be made without it and then fails.
    virtual bool load() = 0;

    virtual Result<std::vector<AdapterInfo>> adapters() = 0;
    // The neighbour table in the system's order; an empty table is no error.
    virtual Result<std::vector<NeighbourEntry>> neighbours() = 0;
    // The IPv4 routes of the main table, sorted by destination (as an address, so 0.0.0.0
    // comes first), then protocol, policy and next hop.
    virtual Result<std::vector<RouteEntry>> routes() = 0;

    // Adds the route. The type, protocol and age of the entry are the system's business and
    // may be chosen by the backend.
    virtual RouteStatus createRoute(const RouteEntry& route) = 0;
    // Removes the route that a row of routes() describes.
    virtual RouteStatus deleteRoute(const RouteEntry& route) = 0;

    // The system's text for one of its codes.
    virtual std::string errorText(int code) const = 0;
    // The system's code for "this facility is not available here".
    virtual int notSupportedCode() const = 0;
};

} // namespace qv::platform
