// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/fake/fake_iphelper.h"

#include <QString>
#include <cstdint>

namespace qv::netconfig::test {

// Address values as the tables hold them: first octet in the lowest byte.
constexpr std::uint32_t address(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    // For example, address(192, 168, 1, 1) is 0x0101A8C0: 192 (0xC0) fills bits 0 to 7 and 168
    // (0xA8) bits 8 to 15.
    return std::uint32_t{a} | std::uint32_t{b} << 8 | std::uint32_t{c} << 16 |
           std::uint32_t{d} << 24;
}

// A small office network: the local adapter eth0 (index 0x0B) behind the gateway 192.168.1.1,
// a dial-up adapter without addresses, the gateway's ARP entry and three routes.
inline void fillOfficeNetwork(platform::FakeIpHelper& ip)
{
    platform::AdapterInfo eth;
    eth.name = "eth0";
    // The spaces around the description are trimmed when the adapters are read.
    eth.description = " Intel Fast Ethernet ";
    eth.hardwareAddress = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
    // Printed as 0000000B in adapter lines and as B in ARP lines; all three routes use this index.
    eth.index = 0x0B;
    eth.type = 6;
    eth.dhcpEnabled = true;
    eth.addresses = {{"192.168.1.10", "255.255.255.0"}, {"10.1.2.3", "255.0.0.0"}};
    eth.gateways = {"192.168.1.1"};
    eth.dhcpServers = {"192.168.1.1"};
    eth.dnsServers = {"8.8.8.8", "8.8.4.4"};
    // Only name, index and type are set, so hardware address, addresses and gateways keep their
    // defaults.
    platform::AdapterInfo dial;
    dial.name = "ppp0";
    dial.index = 3;
    dial.type = 23;
    ip.adapterTable = {eth, dial};

    // The second entry is invalid, on another interface and without a hardware address. The third
    // is a multicast entry whose type 9 has no name.
    ip.neighbourTable = {
        {0x0B,
         {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x01},
         address(192, 168, 1, 1),
         platform::kNeighbourDynamic},
        {0x1A, {}, address(192, 168, 1, 77), platform::kNeighbourInvalid},
        {0x0B, {0x01, 0x00, 0x5e, 0x00, 0x00, 0x16}, address(224, 0, 0, 22), 9},
    };

    platform::RouteEntry subnet;
    subnet.destination = address(192, 168, 1, 0);
    subnet.mask = address(255, 255, 255, 0);
    subnet.ifIndex = 0x0B;
    subnet.type = platform::kRouteDirect;
    subnet.protocol = platform::kProtoLocal;
    subnet.metric1 = 256;
    platform::RouteEntry fallback;
    fallback.destination = 0;
    fallback.mask = 0;
    fallback.nextHop = address(192, 168, 1, 1);
    fallback.ifIndex = 0x0B;
    fallback.type = platform::kRouteIndirect;
    fallback.protocol = platform::kProtoNetMgmt;
    fallback.metric1 = 25;
    // Type 7 and protocol 10002 lie outside the name tables, so their columns print blank.
    platform::RouteEntry odd;
    odd.destination = address(10, 0, 0, 0);
    odd.mask = address(255, 0, 0, 0);
    odd.nextHop = address(192, 168, 1, 1);
    odd.ifIndex = 0x0B;
    odd.type = 7;
    odd.protocol = 10002;
    odd.metric1 = 5;
    // The routes are not in destination order, so the route listing has to sort them.
    ip.routeTable = {subnet, fallback, odd};
}

} // namespace qv::netconfig::test
