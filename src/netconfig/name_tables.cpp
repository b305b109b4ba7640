// SPDX-License-Identifier: GPL-3.0-or-later
#include "netconfig/name_tables.h"

namespace qv::netconfig {

namespace {

// ARP entry kinds by number 1 to 4; entry() maps number n to element n - 1.
constexpr std::array<std::string_view, 4> kArpTypeNames = {"Other", "Invalid", "Dynamic", "Static"};
// Route kinds 1 to 4; routeTypeName(3) gives "local".
constexpr std::array<std::string_view, 4> kRouteTypeNames = {"other", "invalid", "local", "remote"};
// Route origins 1 to 18 in numbered order; routeProtocolName(3) gives "NETMGMT" and 18 gives
// "NOT_DOD".
constexpr std::array<std::string_view, 18> kRouteProtocolNames = {
    "OTHER", "LOCAL", "NETMGMT", "ICMP", "EGP", "GGP",   "HELO",      "RIP",    "IS_IS",
    "ES_IS", "CISCO", "BBN",     "OSPF", "BGP", "BOOTP", "AUTO_STAT", "STATIC", "NOT_DOD"};

// Looks up a 1-based number in a table of N names; N comes from the array type, so each table's
// bounds check follows its own length.
template<std::size_t N>
QString entry(const std::array<std::string_view, N>& table, std::uint32_t number)
{
    // Rejects 0 and anything above N before the index is formed, so number - 1 cannot wrap around
    // to a huge index.
    if (number < 1 || number > N) {
        return {};
    }
    const std::string_view name = table[number - 1];
    // Builds the QString from the view's data and size, since a string_view need not end in a
    // null.
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

} // namespace

// clang-format off
const std::array<std::string_view, 145> kAdapterTypeLabels = {
    "Other",     "Reg1822",   "HDH1822",   "DDN-X25",   "X25",        //   1 -   5
    "Ethernet",  "ISO88023",  "TokenBus",  "TokenRing", "ISO88026",   //   6 -  10
    "StarLan",   "Proteon10", "Proteon80", "HyperChan", "FDDI",       //  11 -  15
    "LAPB",      "SDLC",      "DS1",       "E1",        "BasicISDN",  //  16 -  20
    "PrimISDN",  "PropP2P",   "PPP",       "Loopback",  "EON",        //  21 -  25
    "Ether3Mb",  "NSIP",      "SLIP",      "Ultra",     "DS3",        //  26 -  30
    "SIP",       "FrameRly",  "RS232",     "Para",      "ARCnet",     //  31 -  35
    "ARCnetPls", "ATM",       "MIOX25",    "SONET",     "X25PLE",     //  36 -  40
    "ISO88022",  "LocalTalk", "SMDS-DXI",  "FRService", "V35",        //  41 -  45
    "HSSI",      "HIPPI",     "Modem",     "AAL5",      "SONETPath",  //  46 -  50
    "SONETVT",   "SMDS-ICIP", "PropVirt",  "PropMux",   "IEEE80212",  //  51 -  55
    "FibreChan", "HIPPI-IF",  "FRIntconn", "LANE8023",  "LANE8025",   //  56 -  60
    "CCTEmul",   "FastEther", "ISDN",      "V11",       "V36",        //  61 -  65
    "G703-64k",  "G703-2M",   "QLLC",      "FastEthFX", "Channel",    //  66 -  70
    "IEEE80211", "IBM370Par", "ESCON",     "DLSw",      "ISDN-S",     //  71 -  75
    "ISDN-U",    "LAPD",      "IPSwitch",  "RSRB",      "ATMLogic",   //  76 -  80
    "DS0",       "DS0Bundle", "BSC",       "Async",     "CNR",        //  81 -  85
    "TR-DTR",    "EPLRS",     "ARAP",      "PropCNLS",  "HostPAD",    //  86 -  90
    "TermPAD",   "FR-MPI",    "X213",      "ADSL",      "RADSL",      //  91 -  95
    "SDSL",      "VDSL",      "TR-CRFP",   "Myrinet",   "VoiceEM",    //  96 - 100
    "VoiceFXO",  "VoiceFXS",  "VoiceEnc",  "VoIP",      "ATM-DXI",    // 101 - 105
    "ATM-FUNI",  "ATM-IMA",   "PPPMulti",  "IPoCDLC",   "IPoCLAW",    // 106 - 110
    "Stack2Stk", "VirtualIP", "MPC",       "IPoATM",    "TR-Fiber",   // 111 - 115
    "TDLC",      "GigaEther", "HDLC",      "LAPF",      "V37",        // 116 - 120
    "X25MLP",    "X25Hunt",   "TrnspHDLC", "Interlv",   "Fast",       // 121 - 125
    "IP",        "DOCS-MAC",  "DOCS-Down", "DOCS-Up",   "A12MPP",     // 126 - 130
    "Tunnel",    "Coffee",    "CES",       "ATMSubIF",  "L2VLAN",     // 131 - 135
    "L3IPVLAN",  "L3IPXVLAN", "Powerline", "MailOvIP",  "DTM",        // 136 - 140
    "DCN",       "IPForward", "MSDSL",     "IEEE1394",  "IF-GSN",     // 141 - 145
};
// clang-format on

QString adapterTypeLabel(std::uint32_t type)
{
    // Type 6 gives "Ethernet", 71 gives "IEEE80211", and 0 or 146 give an empty label.
    // AdapterLines left-justifies this to six places, so a longer label such as "Ethernet" widens
    // that column.
    return entry(kAdapterTypeLabels, type);
}

QString arpTypeName(std::uint32_t type)
{
    // Kind 3 gives "Dynamic" and 4 gives "Static".
    return entry(kArpTypeNames, type);
}

QString routeTypeName(std::uint32_t type)
{
    // The route lines right-align this text in seven places.
    return entry(kRouteTypeNames, type);
}

QString routeProtocolName(std::uint32_t protocol)
{
    // Fills the origin column of the route lines, also right-aligned in seven places.
    return entry(kRouteProtocolNames, protocol);
}

} // namespace qv::netconfig
