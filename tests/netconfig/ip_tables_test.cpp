// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/text_helpers.h"
#include "netconfig/fixtures.h"
#include "netconfig/ip_tables.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::netconfig;
using qv::netconfig::test::fillOfficeNetwork;

namespace {

// Builds the expected list from UTF-8 literals.
QStringList lines(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* t : texts) {
        list << QString::fromUtf8(t);
    }
    return list;
}

TEST(AdapterTable, EachAdapterGivesItsFourLinesInTheFixedLayout)
{
    platform::FakeIpHelper ip;
    fillOfficeNetwork(ip);
    // The stale entry shows that AdapterLines replaces the list rather than appending to it.
    QStringList list{QStringLiteral("old")};
    // Each adapter gives four lines. The first holds the name and trimmed description. The second
    // is fixed-width: hex index, type label, hardware address, DHCP flag (1 for eth0, 0 for ppp0),
    // gateway, DHCP server, a blank column, the first DNS server only, and the status. The third
    // gives the address count with address/mask pairs, and the fourth is two blanks.
    AdapterLines(ip, &list);
    EXPECT_EQ(list,
              lines({"eth0|Intel Fast Ethernet|",
                     "0000000B|Ethernet|00-1A-2B-3C-4D-5E| 1|     192.168.1.1|     192.168.1.1|"
                     "                |         8.8.8.8|IF_OPER_STATUS_NONE           ",
                     "2 IP Addresse(s): 192.168.1.10/255.255.255.0 | 10.1.2.3/255.0.0.0 | ", "  ",
                     // Without addresses, hardware or gateway the adapter still has line C.
                     "ppp0||",
                     "00000003|PPP   |00-00-00-00-00-00| 0|                |                |"
                     "                |                |IF_OPER_STATUS_NONE           ",
                     "1 IP Addresse(s): 0.0.0.0/0.0.0.0 | ", "  "}));

    // What the DNS control reads from them: the key in line A, the gateway in field 4 of B.
    EXPECT_EQ(SplitFields(list[0], QStringLiteral("|"), 5)[0], QStringLiteral("eth0"));
    // Field 4 of the second line, once its padding is stripped, is the gateway.
    EXPECT_EQ(StripSpaces(SplitFields(list[1], QStringLiteral("|"), 5)[4]),
              QStringLiteral("192.168.1.1"));
    // The addresses sit in field 0 of the third line.
    EXPECT_TRUE(StripSpaces(SplitFields(list[2], QStringLiteral("|"), 5)[0])
                    .contains(QStringLiteral("192.168.1.10")));
}

TEST(AdapterTable, TheRecordKeepsEveryListAndAtLeastOneElementInEach)
{
    platform::FakeIpHelper ip;
    fillOfficeNetwork(ip);
    std::int32_t count = -1;
    TAdaptorRows rows;
    // Returns zero on success, with count set to the number of adapters.
    ASSERT_EQ(ReadAdapters(ip, count, rows), 0u);
    ASSERT_EQ(count, 2);
    const TAdaptorInfo& eth = rows[0];
    EXPECT_EQ(eth.Description, QStringLiteral("Intel Fast Ethernet"));
    EXPECT_EQ(eth.DNSServerTot, 2);
    EXPECT_EQ(eth.DNSServerList, lines({"8.8.8.8", "8.8.4.4"}));
    // Printed in FormatIp's padded form, here all zero.
    EXPECT_EQ(eth.CurrIPAddress, QStringLiteral("  0.  0.  0.  0"));
    const TAdaptorInfo& dial = rows[1];
    // An adapter without addresses still counts one, the placeholder 0.0.0.0.
    EXPECT_EQ(dial.IPAddressTot, 1);
    EXPECT_EQ(dial.IPMaskList, lines({"0.0.0.0"}));
    // Each of these lists holds one empty string rather than nothing.
    for (const QStringList* list : {&dial.GatewayList, &dial.DHCPServer, &dial.PrimWINSServer,
                                    &dial.SecWINSServer, &dial.DNSServerList}) {
        EXPECT_EQ(*list, lines({""}));
    }
}

TEST(AdapterTable, NoAdaptersAnErrorOrNoFacilityGiveOneLine)
{
    platform::FakeIpHelper ip;
    QStringList list;
    // An empty table yields the single line "no entries.".
    AdapterLines(ip, &list);
    EXPECT_EQ(list, lines({"no entries."}));

    ip.adaptersError = Error{1168, "Element not found."};
    AdapterLines(ip, &list);
    EXPECT_EQ(list, lines({"Element not found."}));

    // Without the facility ReadAdapters returns 50, zeroes the count and empties rows that held
    // three entries.
    ip.loadSucceeds = false;
    std::int32_t count = 7;
    TAdaptorRows rows(3);
    EXPECT_EQ(ReadAdapters(ip, count, rows), 50u);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(rows.empty());
    AdapterLines(ip, &list);
    // AdapterLines then writes the text for that code, whereas ArpLines and RouteLines leave the
    // list as it was.
    EXPECT_EQ(list, lines({"The request is not supported."}));

    AdapterLines(ip, nullptr); // nothing to fill, nothing happens
}

TEST(ArpTable, EachEntryGivesOneLineInTheFixedLayout)
{
    platform::FakeIpHelper ip;
    fillOfficeNetwork(ip);
    QStringList list;
    ArpLines(ip, &list);
    // Each line holds the interface index in hex without zero padding, the hardware address, the
    // padded address and the ARP type name right-aligned. Type 9 leaves the name column blank.
    EXPECT_EQ(list, lines({"       B | 00-1A-2B-3C-4D-01 |  192.168.  1.  1|    Dynamic",
                           "      1A | 00-00-00-00-00-00 |  192.168.  1. 77|    Invalid",
                           "       B | 01-00-5E-00-00-16 |  224.  0.  0. 22|           "}));
    // The route control reads the interface from field 0 and the address from field 2.
    const QStringList fields = SplitFields(list[0], QStringLiteral("|"), 5);
    EXPECT_EQ(StripSpaces(fields[0]), QStringLiteral("B"));
    EXPECT_EQ(StripSpaces(fields[2]), QStringLiteral("192.168.1.1"));
}

TEST(ArpTable, EmptyTableErrorAndMissingFacility)
{
    platform::FakeIpHelper ip;
    QStringList list{QStringLiteral("old")};
    ArpLines(ip, &list);
    // The stale entry is replaced, and the text keeps its leading space.
    EXPECT_EQ(list, lines({" ARP-cache empty."}));

    ip.neighboursError = Error{87, "The parameter is incorrect."};
    ArpLines(ip, &list);
    EXPECT_EQ(list, lines({"The parameter is incorrect."}));

    ip.loadSucceeds = false;
    list = lines({"kept"});
    // Without the facility the list keeps what it had.
    ArpLines(ip, &list);
    EXPECT_EQ(list, lines({"kept"}));
}

TEST(RouteTable, RoutesAreSortedByDestinationInTheFixedLayout)
{
    platform::FakeIpHelper ip;
    fillOfficeNetwork(ip);
    QStringList list;
    RouteLines(ip, &list);
    EXPECT_EQ(list, lines({"  0.  0.  0.  0|  0.  0.  0.  0|192.168.  1.  1|0000000B| remote|"
                           "   00000|    NETMGMT|        25",
                           // Kind 7 and origin 10002 have no names.
                           " 10.  0.  0.  0|255.  0.  0.  0|192.168.  1.  1|0000000B|       |"
                           "   00000|           |        05",
                           "192.168.  1.  0|255.255.255.  0|  0.  0.  0.  0|0000000B|  local|"
                           "   00000|      LOCAL|        256"}));
    // Split into ten fields, where field 2 is the next hop.
    EXPECT_EQ(StripSpaces(SplitFields(list[0], QStringLiteral("|"), 10)[2]),
              QStringLiteral("192.168.1.1"));
}

TEST(RouteTable, EmptyTableUnreadableTableAndMissingFacility)
{
    platform::FakeIpHelper ip;
    QStringList list;
    RouteLines(ip, &list);
    // An empty table gives "no entries.", as for adapters.
    EXPECT_EQ(list, lines({"no entries."}));

    // An unreadable table gives no line at all: the route control must not take an error
    // text for the default route.
    ip.routesError = Error{87, "The parameter is incorrect."};
    list = lines({"old"});
    RouteLines(ip, &list);
    EXPECT_TRUE(list.isEmpty());

    ip.loadSucceeds = false;
    list = lines({"kept"});
    RouteLines(ip, &list);
    // Without the facility the list keeps what it had, as with ArpLines.
    EXPECT_EQ(list, lines({"kept"}));
}

} // namespace
