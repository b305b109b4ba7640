// SPDX-License-Identifier: GPL-3.0-or-later
#include "netconfig/ip_tables.h"

#include "netconfig/ip_text.h"
#include "netconfig/name_tables.h"
#include "platform/iphelper.h"

#include <array>

namespace qv::netconfig {

namespace {

// Indexed directly by the TIF_OPER_STATUS value, so the order must follow the enum's numbers 0 to
// 7.
constexpr std::array<const char*, 8> kOperStatusNames = {
    "IF_OPER_STATUS_NONE",        "IF_OPER_STATUS_UP",
    "IF_OPER_STATUS_DOWN",        "IF_OPER_STATUS_TESTING",
    "IF_OPER_STATUS_UNKNOWN",     "IF_OPER_STATUS_DORMANT",
    "IF_OPER_STATUS_NOT_PRESENT", "IF_OPER_STATUS_LOWER_LAYER_DOWN"};

// The platform layer's std::string texts are read as UTF-8 by fromStdString.
QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

// A list of the system's texts with at least one element: `empty` stands for a list the
// system left empty.
QStringList atLeastOne(const std::vector<std::string>& items, const QString& empty = {})
{
    QStringList list;
    for (const std::string& item : items) {
        list << text(item);
    }
    // An empty input yields a one-element list holding `empty`, so value(0) works and the Tot
    // counts taken from these lists are never zero.
    if (list.isEmpty()) {
        list << empty;
    }
    return list;
}

// Pads on the right to at least `width`; a longer text is kept whole, so that column of the line
// gets wider.
QString left(const QString& s, int width)
{
    return s.leftJustified(width, u' ');
}

QString right(const QString& s, int width)
{
    return s.rightJustified(width, u' ');
}

// Upper-case hexadecimal padded on the left: hex(11, 8, '0') gives "0000000B", and with a space
// fill "       B".
QString hex(std::uint32_t value, int width, QChar fill)
{
    return QString::number(value, 16).toUpper().rightJustified(width, fill);
}

QString decimal(std::uint32_t value, int width, QChar fill)
{
    return QString::number(value).rightJustified(width, fill);
}

// Converts one platform adapter into a table row; each count is set from its list's size after the
// fallbacks, so each is at least 1.
TAdaptorInfo adaptorOf(const platform::AdapterInfo& a)
{
    TAdaptorInfo row;
    row.AdapterName = text(a.name).trimmed();
    row.Description = text(a.description).trimmed();
    row.MacAddress =
        FormatMac(a.hardwareAddress, static_cast<std::uint32_t>(a.hardwareAddress.size()));
    row.Index = a.index;
    row.aType = a.type;
    row.DHCPEnabled = a.dhcpEnabled ? 1 : 0;
    // Both current fields depend on whether a current address exists; without one they take
    // FormatIp(0), the space-padded zero address, instead of the system's texts.
    row.CurrIPAddress = a.currentAddress.empty() ? FormatIp(0) : text(a.currentAddress);
    row.CurrIPMask = a.currentAddress.empty() ? FormatIp(0) : text(a.currentMask);
    // Addresses and masks are appended in pairs, so both lists keep the same length and
    // IPMaskList.value(i) lines up with IPAddressList[i].
    for (const platform::AdapterInfo::Address& address : a.addresses) {
        row.IPAddressList << text(address.address);
        row.IPMaskList << text(address.mask);
    }
    if (row.IPAddressList.isEmpty()) {
        row.IPAddressList << QStringLiteral("0.0.0.0");
        row.IPMaskList << QStringLiteral("0.0.0.0");
    }
    row.IPAddressTot = static_cast<std::int32_t>(row.IPAddressList.size());
    row.GatewayList = atLeastOne(a.gateways);
    row.GatewayTot = static_cast<std::int32_t>(row.GatewayList.size());
    row.DHCPServer = atLeastOne(a.dhcpServers);
    row.DHCPTot = static_cast<std::int32_t>(row.DHCPServer.size());
    row.PrimWINSServer = atLeastOne(a.primaryWinsServers);
    row.PrimWINSTot = static_cast<std::int32_t>(row.PrimWINSServer.size());
    row.SecWINSServer = atLeastOne(a.secondaryWinsServers);
    row.SecWINSTot = static_cast<std::int32_t>(row.SecWINSServer.size());
    row.LeaseObtained = a.leaseObtained;
    row.LeaseExpires = a.leaseExpires;
    row.AutoConfigEnabled = a.autoconfigEnabled;
    row.AutoConfigActive = a.autoconfigActive;
    row.CurrentDNSServer = text(a.currentDnsServer);
    row.DNSServerList = atLeastOne(a.dnsServers);
    row.DNSServerTot = static_cast<std::int32_t>(row.DNSServerList.size());
    return row;
}

} // namespace

// A value past 7 can only come from a cast; it gives an empty text.
QString operStatusName(TIF_OPER_STATUS status)
{
    return status < kOperStatusNames.size() ? QString::fromLatin1(kOperStatusNames[status])
                                            : QString();
}

bool LoadIpHelper(platform::IpHelper& ip)
{
    return ip.load();
}

std::uint32_t ReadAdapters(platform::IpHelper& ip, std::int32_t& count, TAdaptorRows& rows)
{
    // The outputs are reset before anything can fail, so on any nonzero return count is 0 and rows
    // is empty.
    count = 0;
    rows.clear();
    if (!LoadIpHelper(ip)) {
        return static_cast<std::uint32_t>(ip.notSupportedCode());
    }
    auto adapters = ip.adapters();
    if (!adapters) {
        return static_cast<std::uint32_t>(adapters.error().code);
    }
    for (const platform::AdapterInfo& adapter : adapters.value()) {
        rows.push_back(adaptorOf(adapter));
    }
    count = static_cast<std::int32_t>(rows.size());
    return 0;
}

void AdapterLines(platform::IpHelper& ip, QStringList* list)
{
    if (list == nullptr) {
        return;
    }
    list->clear();
    std::int32_t count = 0;
    TAdaptorRows rows;
    const std::uint32_t code = ReadAdapters(ip, count, rows);
    if (code != 0) {
        *list << text(ip.errorText(static_cast<int>(code)));
        return;
    }
    if (count == 0) {
        *list << QStringLiteral("no entries.");
        return;
    }
    // Each adapter gives line A, then line B with the first element of each server list (empty for
    // a list the system left empty), then line C and a two-space separator.
    for (const TAdaptorInfo& a : rows) {
        *list << a.AdapterName + u'|' + a.Description + u'|' + a.FriendlyName;
        *list << hex(a.Index, 8, u'0') + u'|' + left(adapterTypeLabel(a.aType), 6) + u'|' +
                     right(a.MacAddress, 16) + u'|' + decimal(a.DHCPEnabled, 2, u' ') + u'|' +
                     right(a.GatewayList.value(0), 16) + u'|' + right(a.DHCPServer.value(0), 16) +
                     u'|' + right(a.PrimWINSServer.value(0), 16) + u'|' +
                     right(a.DNSServerList.value(0), 16) + u'|' +
                     left(operStatusName(a.OperStatus), 30);
        if (a.IPAddressTot > 0) {
            QString line = QString::number(a.IPAddressTot) + QStringLiteral(" IP Addresse(s): ");
            for (qsizetype i = 0; i < a.IPAddressList.size(); ++i) {
                line += a.IPAddressList[i] + u'/' + a.IPMaskList.value(i) + QStringLiteral(" | ");
            }
            *list << line;
        }
        *list << QStringLiteral("  ");
    }
}

void ArpLines(platform::IpHelper& ip, QStringList* list)
{
    // Unlike AdapterLines, these return before clear() when the facility is not ready, so the
    // caller's old lines stay.
    if (list == nullptr || !LoadIpHelper(ip)) {
        return;
    }
    list->clear();
    auto entries = ip.neighbours();
    if (!entries) {
        *list << text(entries.error().message);
        return;
    }
    if (entries.value().empty()) {
        *list << QStringLiteral(" ARP-cache empty.");
        return;
    }
    // Field 0 is the space-padded hexadecimal index, which RouteControl::addBypassRoutes reads
    // back in base 16 after stripping spaces; field 2 is the address it compares with a gateway.
    for (const platform::NeighbourEntry& e : entries.value()) {
        *list << hex(e.index, 8, u' ') + QStringLiteral(" | ") +
                     right(FormatMac(e.hardwareAddress,
                                     static_cast<std::uint32_t>(e.hardwareAddress.size())),
                           12) +
                     QStringLiteral(" | ") + right(FormatIp(e.address), 16) + QStringLiteral("| ") +
                     right(arpTypeName(e.type), 10);
    }
}

void RouteLines(platform::IpHelper& ip, QStringList* list)
{
    if (list == nullptr || !LoadIpHelper(ip)) {
        return;
    }
    list->clear();
    auto routes = ip.routes();
    if (!routes) {
        return; // an unreadable table: no line, so no caller takes an error text for a route
    }
    if (routes.value().empty()) {
        *list << QStringLiteral("no entries.");
        return;
    }
    // Split at '|', the first three fields are destination, mask and next hop; recordBypassRoute
    // takes the gateway from field 2 of the first line. Zero-filled decimals print metric 1 as
    // "01".
    for (const platform::RouteEntry& r : routes.value()) {
        *list << right(FormatIp(r.destination), 15) + u'|' + right(FormatIp(r.mask), 15) + u'|' +
                     right(FormatIp(r.nextHop), 15) + u'|' + hex(r.ifIndex, 8, u'0') + u'|' +
                     right(routeTypeName(r.type), 7) + QStringLiteral("|   ") +
                     decimal(r.nextHopAs, 5, u'0') + QStringLiteral("|    ") +
                     right(routeProtocolName(r.protocol), 7) + QStringLiteral("|        ") +
                     decimal(r.metric1, 2, u'0');
    }
}

} // namespace qv::netconfig
