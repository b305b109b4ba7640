// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/helper_protocol.h"

#include <arpa/inet.h>
#include <cstdint>

namespace qv::platform::helper {

namespace {

bool unicast(std::uint32_t address)
{
    const std::uint32_t first = ntohl(address) >> 24;
    return first != 0 && first != 127 && first < 224;
}

} // namespace

// Packs the entry's boolean options into one mask, one entryflag bit per field; entryOfCall
// unpacks the same bits, so a field added here needs its bit there too.
std::uint32_t entryFlags(const RasEntry& e)
{
    using namespace entryflag;
    std::uint32_t f = 0;
    f |= e.remoteDefaultGateway ? RemoteDefaultGateway : 0;
    f |= e.ipHeaderCompression ? IpHeaderCompression : 0;
    f |= e.softwareCompression ? SoftwareCompression : 0;
    f |= e.requireDataEncryption ? RequireDataEncryption : 0;
    f |= e.requireEncryptedPassword ? RequireEncryptedPassword : 0;
    f |= e.requirePap ? RequirePap : 0;
    f |= e.requireChap ? RequireChap : 0;
    f |= e.requireMsChap ? RequireMsChap : 0;
    f |= e.requireMsChap2 ? RequireMsChap2 : 0;
    return f;
}

// Rebuilds an entry from call arguments, or returns nothing for a bad server name, any flag bit
// outside All, a strategy other than PptpOnly or L2tpOnly, or an encryption other than RequireMax
// or Optional.
std::optional<RasEntry> entryOfCall(std::string_view server, std::uint32_t strategy,
                                    std::uint32_t flags, std::uint32_t encryption)
{
    using namespace entryflag;
    if (!isHelperServer(server) || (flags & ~All) != 0) {
        return std::nullopt;
    }
    if (strategy != static_cast<std::uint32_t>(VpnStrategy::PptpOnly) &&
        strategy != static_cast<std::uint32_t>(VpnStrategy::L2tpOnly)) {
        return std::nullopt;
    }
    if (encryption != static_cast<std::uint32_t>(EncryptionType::RequireMax) &&
        encryption != static_cast<std::uint32_t>(EncryptionType::Optional)) {
        return std::nullopt;
    }
    // Fields not carried by the call keep RasEntry's defaults; the server becomes the phone
    // number.
    RasEntry e;
    e.phoneNumber = std::string(server);
    e.vpnStrategy = static_cast<VpnStrategy>(strategy);
    e.encryptionType = static_cast<EncryptionType>(encryption);
    e.remoteDefaultGateway = (flags & RemoteDefaultGateway) != 0;
    e.ipHeaderCompression = (flags & IpHeaderCompression) != 0;
    e.softwareCompression = (flags & SoftwareCompression) != 0;
    e.requireDataEncryption = (flags & RequireDataEncryption) != 0;
    e.requireEncryptedPassword = (flags & RequireEncryptedPassword) != 0;
    e.requirePap = (flags & RequirePap) != 0;
    e.requireChap = (flags & RequireChap) != 0;
    e.requireMsChap = (flags & RequireMsChap) != 0;
    e.requireMsChap2 = (flags & RequireMsChap2) != 0;
    return e;
}

bool isHelperServer(std::string_view server)
{
    // Accepts only letters, digits, dots and hyphens, up to 253 characters, and refuses a name
    // that starts with a hyphen or a dot.
    if (server.empty() || server.size() > 253 || server.front() == '-' || server.front() == '.') {
        return false;
    }
    for (const char c : server) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool isHelperUserName(std::string_view user)
{
    // An empty name passes; only length and control bytes (below 0x20, and 0x7f) are checked, so
    // spaces and bytes of 0x80 and up are allowed.
    if (user.size() > kMaxUserName) {
        return false;
    }
    for (const char c : user) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            return false;
        }
    }
    return true;
}

bool isHelperPassword(std::string_view password)
{
    // Only the length is limited; any byte, control characters included, passes.
    return password.size() <= kMaxPassword;
}

bool isHelperRoute(const RouteEntry& route)
{
    return route.mask == 0xFFFFFFFFu && unicast(route.destination) &&
           (route.nextHop == 0 || unicast(route.nextHop)) &&
           route.ifIndex <= static_cast<std::uint32_t>(INT32_MAX);
}

bool isHelperBypassAddress(std::uint32_t address)
{
    return unicast(address);
}

bool isHelperAdapterName(std::string_view name)
{
    // 15 characters is the Linux interface name limit; "." and ".." are refused outright, and the
    // loop refuses spaces, control bytes, '/' and ':'.
    if (name.empty() || name.size() > 15 || name == "." || name == "..") {
        return false;
    }
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f || c == '/' || c == ':') {
            return false;
        }
    }
    return true;
}

bool isHelperDnsServers(const std::vector<std::string>& servers)
{
    if (servers.size() > kMaxDnsServers) {
        return false;
    }
    for (const std::string& s : servers) {
        // 45 characters is the longest textual IPv6 address.
        if (s.size() > 45 || !isDnsServerAddress(s)) {
            return false;
        }
    }
    return true;
}

bool isHelperServiceUnit(std::string_view unit)
{
    // Only these exact names pass: the comparison is case-sensitive and allows no prefix or
    // suffix.
    static constexpr std::string_view kUnits[] = {
        "strongswan-starter.service", "strongswan.service", "ipsec.service", "xl2tpd.service"};
    for (const std::string_view known : kUnits) {
        if (unit == known) {
            return true;
        }
    }
    return false;
}

std::int32_t dnsErrorWire(DnsError::Kind kind)
{
    // Sends each kind as its enum value plus one, so no kind travels as 0.
    return static_cast<std::int32_t>(kind) + 1;
}

DnsError::Kind dnsErrorOfWire(std::int32_t wire)
{
    // The cases must follow dnsErrorWire's value-plus-one numbering; any other value, including 0,
    // 1 and negatives, becomes Failed.
    switch (wire) {
        case 2:
            return DnsError::Kind::NotPermitted;
        case 3:
            return DnsError::Kind::ManagedElsewhere;
        case 4:
            return DnsError::Kind::UnknownAdapter;
        case 5:
            return DnsError::Kind::BadAddress;
        default:
            return DnsError::Kind::Failed;
    }
}

} // namespace qv::platform::helper
