// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/ppp_support.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace qv::platform::ppp {

namespace {

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// The word after a prefix ("Using interface ppp0" -> "ppp0").
std::string wordAfter(std::string_view line, std::string_view prefix)
{
    std::string_view rest = trim(line.substr(line.find(prefix) + prefix.size()));
    return std::string(rest.substr(0, rest.find(' ')));
}

} // namespace

std::string shellQuote(std::string_view text)
{
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    out += '\'';
    return out;
}

namespace {

// The options every dial gets, whichever tunnel carries it: log and password descriptors, names,
// link supervision, routes left to the dialer, and the entry's security and compression.
void addCommonOptions(std::vector<std::string>& a, std::string_view entryName,
                      const RasEntry& entry, const RasCredentials& credentials)
{
    const std::vector<std::string> fixed = {
        "logfd",
        std::to_string(kLogFd),
        "linkname",
        std::string(entryName),
        "ipparam",
        std::string(entryName),
        "user",
        credentials.userName,
        "plugin",
        "passwordfd.so",
        "passwordfd",
        std::to_string(kPasswordFd),
        // The server is not asked to prove itself (the system's default options would demand
        // it); one attempt, and echo requests to notice a dead link.
        "noauth",
        "maxfail",
        "1",
        "noipdefault",
        "usepeerdns",
        "lcp-echo-interval",
        "10",
        "lcp-echo-failure",
        "3",
        // pppd never touches the default route: it would leave an existing one in place, so
        // the dialer itself routes a full tunnel (see PppRas).
        "nodefaultroute",
        "refuse-eap",
    };
    a.insert(a.end(), fixed.begin(), fixed.end());

    // Authentication: the methods the entry names are the ones accepted; an entry naming none
    // accepts all, less the plain-text one when it asks for encrypted passwords.
    const bool named =
        entry.requirePap || entry.requireChap || entry.requireMsChap || entry.requireMsChap2;
    const bool pap = named ? entry.requirePap : !entry.requireEncryptedPassword;
    const bool chap = named ? entry.requireChap : true;
    const bool msChap = named ? entry.requireMsChap : true;
    const bool msChap2 = named ? entry.requireMsChap2 : true;
    if (!pap) {
        a.emplace_back("refuse-pap");
    }
    if (!chap) {
        a.emplace_back("refuse-chap");
    }
    if (!msChap) {
        a.emplace_back("refuse-mschap");
    }
    if (!msChap2) {
        a.emplace_back("refuse-mschap-v2");
    }

    // Encryption: required at the strongest level, or left to the server.
    if (entry.requireDataEncryption && entry.encryptionType == EncryptionType::RequireMax) {
        a.emplace_back("require-mppe-128");
    }
    if (!entry.ipHeaderCompression) {
        a.emplace_back("novj");
    }
    if (!entry.softwareCompression) {
        a.emplace_back("nobsdcomp");
        a.emplace_back("nodeflate");
    }
}

bool isControl(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
}

// The options of the dialer's lists that take a value (the word after them).
bool takesValue(std::string_view option)
{
    for (const char* name : {"logfd", "linkname", "ipparam", "user", "plugin", "passwordfd",
                             "maxfail", "lcp-echo-interval", "lcp-echo-failure", "mtu", "mru"}) {
        if (option == name) {
            return true;
        }
    }
    return false;
}

void appendQuoted(std::string& out, std::string_view word)
{
    out += '"';
    for (const char c : word) {
        if (c == '\\' || c == '"') {
            out += '\\';
        }
        out += c;
    }
    out += '"';
}

} // namespace

std::vector<std::string> pppdArguments(std::string_view entryName, const RasEntry& entry,
                                       const RasCredentials& credentials,
                                       std::string_view pptpProgram)
{
    std::vector<std::string> a = {
        "nodetach",
        "pty",
        shellQuote(pptpProgram) + " " + shellQuote(entry.phoneNumber) + " --nolaunchpppd",
    };
    addCommonOptions(a, entryName, entry, credentials);
    return a;
}

std::vector<std::string> l2tpPppdOptions(std::string_view entryName, const RasEntry& entry,
                                         const RasCredentials& credentials)
{
    std::vector<std::string> a;
    addCommonOptions(a, entryName, entry, credentials);
    // An L2TP frame carries 40 bytes of IP, UDP and L2TP headers: packets that fit a 1500-byte
    // link once wrapped.
    for (const char* option : {"mtu", "1400", "mru", "1400"}) {
        a.emplace_back(option);
    }
    return a;
}

std::string pppdOptionsFile(const std::vector<std::string>& options)
{
    std::string out = "# pppd options of one L2TP dial of qvclient; the password is not here.\n";
    for (const std::string& word : options) {
        if (std::any_of(word.begin(), word.end(), isControl)) {
            return {};
        }
    }
    // One option a line: its name, and its value quoted.
    for (std::size_t i = 0; i < options.size(); ++i) {
        out += options[i];
        if (takesValue(options[i]) && i + 1 < options.size()) {
            out += ' ';
            appendQuoted(out, options[++i]);
        }
        out += '\n';
    }
    return out;
}

std::string xl2tpdConfig(std::string_view serverAddress, int port, std::string_view optionsFile,
                         int retries)
{
    std::string out = "; One L2TP tunnel of qvclient, made by its dialer for one dial.\n"
                      "[global]\n"
                      "port = " +
                      std::to_string(port) +
                      "\n"
                      "access control = yes\n"
                      "max retries = " +
                      std::to_string(retries) +
                      "\n"
                      "\n"
                      "[lac qvclient]\n"
                      "lns = " +
                      std::string(serverAddress) +
                      "\n"
                      "autodial = yes\n"
                      "redial = no\n"
                      "require authentication = no\n"
                      "defaultroute = no\n"
                      "length bit = yes\n"
                      "pppoptfile = " +
                      std::string(optionsFile) + "\n";
    return out;
}

namespace {

// xl2tpd's own lines start "xl2tpd[PID]: "; their rest, or nothing for any other line.
std::optional<std::string_view> xl2tpdLine(std::string_view line)
{
    if (!startsWith(line, "xl2tpd[")) {
        return std::nullopt;
    }
    const auto end = line.find("]: ");
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    return trim(line.substr(end + 3));
}

LogEvent parseXl2tpdLine(std::string_view line)
{
    using K = LogEvent::Kind;
    if (startsWith(line, "Connection established to ")) {
        return {K::TunnelUp, {}};
    }
    if (startsWith(line, "Maximum retries exceeded for tunnel") ||
        (startsWith(line, "Connection ") && contains(line, " closed to ")) ||
        contains(line, "Connection closed to ") || contains(line, "Host name lookup failed") ||
        contains(line, "Denied connection")) {
        return {K::TunnelFailed, {}};
    }
    // "child_handler : pppd exited for call 38102 with code 19"; a signal or an unknown end
    // has no code.
    if (contains(line, "pppd exited for call") || contains(line, "pppd terminated for call")) {
        const auto at = line.find(" with code ");
        std::string code =
            at == std::string_view::npos ? std::string("-1") : wordAfter(line, " with code ");
        if (code.empty() || code.size() > 3 ||
            code.find_first_not_of("0123456789") != std::string::npos) {
            code = "-1";
        }
        return {K::PppdExited, code};
    }
    return {};
}

} // namespace

LogEvent parseLogLine(std::string_view rawLine)
{
    const std::string_view line = trim(rawLine);
    using K = LogEvent::Kind;
    if (const auto own = xl2tpdLine(line)) {
        return parseXl2tpdLine(*own);
    }
    if (startsWith(line, "Using interface ")) {
        return {K::Interface, wordAfter(line, "Using interface ")};
    }
    if (startsWith(line, "Connect: ")) {
        return {K::LinkUp, {}};
    }
    if (contains(line, "authentication succeeded")) {
        return {K::AuthOk, {}};
    }
    if (contains(line, "authentication failed")) {
        return {K::AuthFailed, {}};
    }
    if (contains(line, "MPPE required but peer refused")) {
        return {K::MppeRefused, {}};
    }
    if (startsWith(line, "local  IP address ")) {
        return {K::LocalAddress, wordAfter(line, "local  IP address ")};
    }
    if (startsWith(line, "remote IP address ")) {
        return {K::RemoteAddress, wordAfter(line, "remote IP address ")};
    }
    if (startsWith(line, "No response to ") && contains(line, "echo-requests")) {
        return {K::EchoTimeout, {}};
    }
    if (startsWith(line, "Modem hangup")) {
        return {K::Hangup, {}};
    }
    if (startsWith(line, "Connection terminated")) {
        return {K::Terminated, {}};
    }
    return {};
}

// pppd's exit status, before the link came up, as the dialer's error code:
//
//   exit  pppd's meaning                        error
//   0     ended by the peer                     619 closed before the link came up
//   1     fatal error                           611 dialing program failed
//   2     bad options                           611
//   3     not root, not setuid                  610 needs administrator rights
//   4     no PPP support in the kernel          633 PPP device unavailable
//   5     ended by a signal                     619
//   6, 7  cannot lock or open the device        611
//   8     connect script failed                 800 server unreachable or refused
//   9     pty command (pptp) failed             800
//   10    negotiation failed                    720 no common link options
//   11    the server failed to authenticate     930 server could not prove itself
//   12,13 idle or connect-time limit            619
//   15    no echo replies                       721 server does not answer
//   16    hang-up of the tunnel                 800
//   17    loopback detected                     720
//   19    we failed to authenticate             691 user name or password refused
//   other                                       611
//
// A log line saying authentication failed gives 691 and one saying the server refused the
// required encryption gives 720, whatever the status; an L2TP tunnel that failed before then
// gives 800.
int dialErrorForExit(int exitStatus, const LogFacts& facts)
{
    using namespace raserror;
    if (facts.authFailed) {
        return AuthenticationFailed;
    }
    if (facts.mppeRefused) {
        return NoCommonProtocol;
    }
    if (facts.tunnelFailed) {
        return VpnFailed;
    }
    switch (exitStatus) {
        case 0:
        case 5:
        case 12:
        case 13:
        case -1:
            return PortDisconnected;
        case 3:
            return DialerNotPermitted;
        case 4:
            return DeviceUnavailable;
        case 8:
        case 9:
        case 16:
            return VpnFailed;
        case 10:
        case 17:
            return NoCommonProtocol;
        case 11:
            return ServerNotAuthenticated;
        case 15:
            return NoAnswer;
        case 19:
            return AuthenticationFailed;
        default:
            return DialerFailed;
    }
}

namespace {

std::string escapeValue(std::string_view value)
{
    std::string out;
    for (const char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == '%') {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", u);
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

std::string unescapeValue(std::string_view value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%' && i + 2 < value.size() && hexDigit(value[i + 1]) >= 0 &&
            hexDigit(value[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(value[i + 1]) * 16 + hexDigit(value[i + 2]));
            i += 2;
        } else {
            out += value[i];
        }
    }
    return out;
}

} // namespace

std::string formatEntryFile(const RasEntry& e, const RasCredentials& credentials)
{
    std::string out = "# Phone-book entry of qvclient. Private to the user: it holds a password.\n";
    const auto text = [&out](std::string_view key, std::string_view value) {
        out += key;
        out += '=';
        out += escapeValue(value);
        out += '\n';
    };
    const auto flag = [&text](std::string_view key, bool value) { text(key, value ? "1" : "0"); };
    text("deviceType", e.deviceType);
    text("deviceName", e.deviceName);
    text("vpnStrategy", std::to_string(static_cast<int>(e.vpnStrategy)));
    text("phoneNumber", e.phoneNumber);
    flag("previewUserPw", e.previewUserPw);
    flag("previewPhoneNumber", e.previewPhoneNumber);
    flag("remoteDefaultGateway", e.remoteDefaultGateway);
    flag("ipHeaderCompression", e.ipHeaderCompression);
    flag("softwareCompression", e.softwareCompression);
    flag("custom", e.custom);
    flag("requireDataEncryption", e.requireDataEncryption);
    text("encryptionType", std::to_string(static_cast<int>(e.encryptionType)));
    flag("promoteAlternates", e.promoteAlternates);
    flag("requireEncryptedPassword", e.requireEncryptedPassword);
    flag("requirePap", e.requirePap);
    flag("requireChap", e.requireChap);
    flag("requireMsChap", e.requireMsChap);
    flag("requireMsChap2", e.requireMsChap2);
    text("userName", credentials.userName);
    text("password", credentials.password);
    return out;
}

void parseEntryFile(std::string_view text, RasEntry& e, RasCredentials& credentials)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        const auto eq = line.find('=');
        if (line.empty() || line.front() == '#' || eq == std::string_view::npos) {
            continue;
        }
        const std::string_view key = line.substr(0, eq);
        const std::string value = unescapeValue(line.substr(eq + 1));
        const bool on = value == "1";
        if (key == "deviceType") {
            e.deviceType = value;
        } else if (key == "deviceName") {
            e.deviceName = value;
        } else if (key == "vpnStrategy") {
            e.vpnStrategy = value == "3" ? VpnStrategy::L2tpOnly : VpnStrategy::PptpOnly;
        } else if (key == "phoneNumber") {
            e.phoneNumber = value;
        } else if (key == "previewUserPw") {
            e.previewUserPw = on;
        } else if (key == "previewPhoneNumber") {
            e.previewPhoneNumber = on;
        } else if (key == "remoteDefaultGateway") {
            e.remoteDefaultGateway = on;
        } else if (key == "ipHeaderCompression") {
            e.ipHeaderCompression = on;
        } else if (key == "softwareCompression") {
            e.softwareCompression = on;
        } else if (key == "custom") {
            e.custom = on;
        } else if (key == "requireDataEncryption") {
            e.requireDataEncryption = on;
        } else if (key == "encryptionType") {
            e.encryptionType = value == "2" ? EncryptionType::RequireMax : EncryptionType::Optional;
        } else if (key == "promoteAlternates") {
            e.promoteAlternates = on;
        } else if (key == "requireEncryptedPassword") {
            e.requireEncryptedPassword = on;
        } else if (key == "requirePap") {
            e.requirePap = on;
        } else if (key == "requireChap") {
            e.requireChap = on;
        } else if (key == "requireMsChap") {
            e.requireMsChap = on;
        } else if (key == "requireMsChap2") {
            e.requireMsChap2 = on;
        } else if (key == "userName") {
            credentials.userName = value;
        } else if (key == "password") {
            credentials.password = value;
        }
    }
}

} // namespace qv::platform::ppp
