// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace qv::platform {
class IpHelper;
}

namespace qv::netconfig {

// Operational state of an adapter as the adapter lines name it.
enum TIF_OPER_STATUS : std::uint8_t
{
    IF_OPER_STATUS_NONE = 0,
    IF_OPER_STATUS_UP = 1,
    IF_OPER_STATUS_DOWN = 2,
    IF_OPER_STATUS_TESTING = 3,
    IF_OPER_STATUS_UNKNOWN = 4,
    IF_OPER_STATUS_DORMANT = 5,
    IF_OPER_STATUS_NOT_PRESENT = 6,
    IF_OPER_STATUS_LOWER_LAYER_DOWN = 7,
};
QString operStatusName(TIF_OPER_STATUS status);

// One adapter as the tables hold it. Address texts are the system's dotted texts, unpadded.
// Every address list holds at least one element: an adapter without an address lists
// "0.0.0.0" with the mask "0.0.0.0", and a list the system leaves empty holds one empty text.
// The state is never filled and stays IF_OPER_STATUS_NONE; the friendly name stays empty.
struct TAdaptorInfo
{
    QString AdapterName; // the adapter's key
    QString Description;
    QString MacAddress;
    std::uint32_t Index = 0;
    std::uint32_t aType = 0; // IANA interface type
    std::uint32_t DHCPEnabled = 0;
    QString CurrIPAddress;
    QString CurrIPMask;
    std::int32_t IPAddressTot = 0;
    QStringList IPAddressList;
    QStringList IPMaskList;
    std::int32_t GatewayTot = 0;
    QStringList GatewayList;
    std::int32_t DHCPTot = 0;
    QStringList DHCPServer;
    bool HaveWINS = false;
    std::int32_t PrimWINSTot = 0;
    QStringList PrimWINSServer;
    std::int32_t SecWINSTot = 0;
    QStringList SecWINSServer;
    std::int32_t LeaseObtained = 0;
    std::int32_t LeaseExpires = 0;
    std::uint32_t AutoConfigEnabled = 0;
    std::uint32_t AutoConfigActive = 0;
    QString CurrentDNSServer;
    std::int32_t DNSServerTot = 0;
    QStringList DNSServerList;
    QString FriendlyName;
    TIF_OPER_STATUS OperStatus = IF_OPER_STATUS_NONE;
};
using TAdaptorRows = std::vector<TAdaptorInfo>;

// The interface index used when the gateway's interface cannot be found (hexadecimal 10004).
inline constexpr std::uint32_t kUnknownInterfaceIndex = 65540;

// Makes the system's network facility ready; idempotent, retried after a failure. Every table
// reader calls it first.
bool LoadIpHelper(platform::IpHelper& ip);

// Reads the adapters into rows (count = their number). Returns 0 or the system's error code;
// the facility's "not supported" code when it cannot be made ready.
std::uint32_t ReadAdapters(platform::IpHelper& ip, std::int32_t& count, TAdaptorRows& rows);

// The three tables as text lines with fixed columns, split by callers at "|". Each clears the
// list first; a null list is left alone. When the facility cannot be made ready, ArpLines and
// RouteLines leave the list as it was, and AdapterLines holds the "not supported" error text.
//
// Adapter lines, per adapter:
//   A  key|description|friendly name
//   B  %8.8X index|%-6s type label|%16s hardware address|%2d DHCP|%16s gateway|%16s DHCP
//      server|%16s WINS server|%16s DNS server|%-30s state
//   C  "<count> IP Addresse(s): " then "<address>/<mask> | " per address (only with count > 0)
//   D  two spaces
//   A table error gives one line with the system's text; no adapters gives "no entries.".
// ARP lines: "%8X | %12s | %16s| %10s" over index, hardware address, padded address and kind;
//   an empty table gives " ARP-cache empty.".
// Route lines, sorted by destination: "%15s|%15s|%15s|%8.8X|%7s|   %5.5d|    %7s|        %2.2d"
//   over padded destination, mask and next hop, interface index, kind, next-hop AS, origin and
//   metric; an unreadable table leaves the list empty, an empty one gives "no entries.".
void AdapterLines(platform::IpHelper& ip, QStringList* list);
void ArpLines(platform::IpHelper& ip, QStringList* list);
void RouteLines(platform::IpHelper& ip, QStringList* list);

} // namespace qv::netconfig
