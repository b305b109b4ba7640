// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/text_helpers.h"
#include "netconfig/ip_tables.h"
#include "netconfig/ip_text.h"
#include "netconfig/name_tables.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

using namespace qv::netconfig;

namespace {

// Address values as the tables hold them: first octet in the lowest byte.
constexpr std::uint32_t address(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    return std::uint32_t{a} | std::uint32_t{b} << 8 | std::uint32_t{c} << 16 |
           std::uint32_t{d} << 24;
}

TEST(AddressText, FormatIpPadsEveryOctetToThreePlaces)
{
    const struct
    {
        std::uint32_t value;
        const char* text;
    } cases[] = {
        {0, "  0.  0.  0.  0"},
        {address(192, 168, 1, 1), "192.168.  1.  1"},
        {address(10, 0, 0, 1), " 10.  0.  0.  1"},
        {0xFFFFFFFFu, "255.255.255.255"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatIp(c.value), QString::fromLatin1(c.text));
    }
}

TEST(AddressText, ParseIpReadsTokensAndRestartsAfterABadOne)
{
    const struct
    {
        const char* text;
        std::uint32_t value;
    } cases[] = {
        {"255.255.255.255", 0xFFFFFFFFu},
        {"10.0.0.1", address(10, 0, 0, 1)},
        {"192.168.1.1", address(192, 168, 1, 1)},
        {"0.0.0.0", 0},
        // A bad token clears what was read so far; later tokens still count.
        {"192.168.x.7", address(0, 0, 0, 7)},
        {"a.2.3.4", address(0, 2, 3, 4)},
        // Missing tokens are empty, and an empty token is not a number.
        {"1.2.3", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Trace "192.168.x.7": 192 and 168 are read, the bad x clears them, and 7 still lands in
        // the highest byte, giving address(0, 0, 0, 7). In "1.2.3" the empty fourth token clears
        // everything read before it.
        EXPECT_EQ(ParseIp(QString::fromLatin1(c.text)), c.value);
    }
}

TEST(AddressText, ParseIpReadsWhatFormatIpWroteOnceTheSpacesAreGone)
{
    for (std::uint32_t value :
         {0u, address(192, 168, 1, 1), address(203, 0, 113, 5), 0xFFFFFFFFu}) {
        EXPECT_EQ(ParseIp(qv::StripSpaces(FormatIp(value))), value);
    }
}

TEST(AddressText, FormatMacWritesTheGivenLengthAndNoMore)
{
    const std::vector<std::uint8_t> six = {0x02, 0x00, 0x5e, 0x10, 0xab, 0xcd};
    const struct
    {
        std::vector<std::uint8_t> bytes;
        std::uint32_t length;
        const char* text;
    } cases[] = {
        {{}, 0, "00-00-00-00-00-00"},
        {six, 0, "00-00-00-00-00-00"},
        {six, 6, "02-00-5E-10-AB-CD"},
        {six, 3, "02-00-5E"},
        {{0x0a}, 1, "0A"},
        // A length beyond the bytes given stops at the bytes.
        {six, 8, "02-00-5E-10-AB-CD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Bytes are written as upper-case hex joined by hyphens. A length of 0 writes six zero
        // groups whatever bytes are given, and a length of 8 with six bytes stops after six.
        EXPECT_EQ(FormatMac(c.bytes, c.length), QString::fromLatin1(c.text));
    }
}

TEST(AddressText, CutTokenTakesTheTextBeforeTheFirstSeparator)
{
    const struct
    {
        const char* text;
        const char* token;
        const char* rest;
    } cases[] = {
        {"a.b.c", "a", "b.c"}, {"abc", "abc", ""}, {"", "", ""},
        {".x", "", "x"},       {"x.", "x", ""},    {"..", "", "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QString text = QString::fromLatin1(c.text);
        // The token and its separator are removed from text; with no separator the whole text is
        // taken and nothing is left.
        EXPECT_EQ(CutToken(text, u'.'), QString::fromLatin1(c.token));
        EXPECT_EQ(text, QString::fromLatin1(c.rest));
    }
}

TEST(AddressText, OnlyAWellFormedNonZeroAddressNamesARouteDestination)
{
    const struct
    {
        const char* text;
        bool host;
    } cases[] = {
        {"203.0.113.5", true},
        {" 203.0.113.5\r\n", true},
        {"255.255.255.255", true},
        {"0.0.0.0", false},
        {"", false},
        {"203.0.113", false},
        {"203.0.113.256", false},
        {"203.0.113.x", false},
        {"203.0.113.5.1", false},
        {"example.com", false},
        {"203..113.5", false},
        {"+1.2.3.4", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Surrounding whitespace is trimmed. After that the text needs exactly four decimal octets
        // from 0 to 255, not all zero, with no sign and no empty part.
        EXPECT_EQ(isHostAddress(QString::fromLatin1(c.text)), c.host);
    }
    // Only ASCII digits count.
    EXPECT_FALSE(isHostAddress(QStringLiteral("１.2.3.4"))); // a full-width digit
}

TEST(NameTables, AdapterTypeLabelsAreShortDistinctAndSafeInALine)
{
    std::set<std::string_view> seen;
    // Index i holds the label of type i + 1, which the trace reports.
    for (std::size_t i = 0; i < kAdapterTypeLabels.size(); ++i) {
        const std::string_view label = kAdapterTypeLabels[i];
        SCOPED_TRACE(i + 1);
        EXPECT_FALSE(label.empty());
        // Labels may have at most nine characters.
        EXPECT_LE(label.size(), 9u);
        EXPECT_EQ(label.find_first_of("| "), std::string_view::npos); // would split a line
        EXPECT_TRUE(seen.insert(label).second) << "label used twice: " << label;
    }
    const struct
    {
        std::uint32_t type;
        const char* label;
    } cases[] = {
        {1, "Other"},      {6, "Ethernet"}, {23, "PPP"},       {24, "Loopback"},
        {71, "IEEE80211"}, {131, "Tunnel"}, {144, "IEEE1394"}, {145, "IF-GSN"},
        {0, ""},           {146, ""},       {199, ""},         {0xFFFFFFFFu, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Type 0 and the types tried from 146 upward give an empty label.
        EXPECT_EQ(adapterTypeLabel(c.type), QString::fromLatin1(c.label));
    }
}

TEST(NameTables, ArpRouteAndProtocolNamesAreEmptyOutsideTheirRange)
{
    const struct
    {
        // A pointer to the lookup function, so one table covers all three name functions.
        QString (*name)(std::uint32_t);
        std::uint32_t value;
        const char* text;
    } cases[] = {
        {arpTypeName, 0, ""},
        {arpTypeName, 1, "Other"},
        {arpTypeName, 3, "Dynamic"},
        {arpTypeName, 4, "Static"},
        {arpTypeName, 5, ""},
        {routeTypeName, 0, ""},
        {routeTypeName, 3, "local"},
        {routeTypeName, 4, "remote"},
        {routeTypeName, 7, ""},
        {routeProtocolName, 0, ""},
        {routeProtocolName, 1, "OTHER"},
        {routeProtocolName, 3, "NETMGMT"},
        {routeProtocolName, 16, "AUTO_STAT"},
        {routeProtocolName, 18, "NOT_DOD"},
        {routeProtocolName, 19, ""},
        {routeProtocolName, 10002, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " " << c.text);
        // Values past each table give an empty name: ARP types 0 and 5, route types 0 and 7,
        // protocols 0, 19 and 10002.
        EXPECT_EQ(c.name(c.value), QString::fromLatin1(c.text));
    }
    // Status values are named after their enumerators.
    EXPECT_EQ(operStatusName(IF_OPER_STATUS_NONE), QStringLiteral("IF_OPER_STATUS_NONE"));
    EXPECT_EQ(operStatusName(IF_OPER_STATUS_LOWER_LAYER_DOWN),
              QStringLiteral("IF_OPER_STATUS_LOWER_LAYER_DOWN"));
}

} // namespace
