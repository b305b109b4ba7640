// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/resolved_dns.h"

#include "platform/linux/bus_support.h"
#include "platform/linux/linux_dns.h"
#include "platform/linux/private_files.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <net/if.h>
#include <optional>
#include <sstream>
#include <unistd.h>

namespace qv::platform {

namespace {

// The resolver service's bus name, object path and interfaces. GetLink and SetLinkDNS are called
// on the manager. The DNS property is read from the link object whose path GetLink returns.
constexpr const char* kService = "org.freedesktop.resolve1";
constexpr const char* kManagerPath = "/org/freedesktop/resolve1";
constexpr const char* kManager = "org.freedesktop.resolve1.Manager";
constexpr const char* kLink = "org.freedesktop.resolve1.Link";

// Turns a failed bus call into a DnsError, where r is the negative errno the call returned and e
// the bus error it filled. Refusals by policy (access denied, interactive authorization required,
// the PolicyKit name) and EPERM or EACCES become NotPermitted. The service's NoSuchLink becomes
// UnknownAdapter with ENODEV, and anything else is Failed. The stored code is always positive, so
// r = -13 gives 13.
DnsError callError(int r, const sd_bus_error& e, const std::string& what)
{
    // The service's own message is preferred. Without one, the errno text of r is used, so r =
    // -EACCES with no message gives "setting the link's DNS servers: Permission denied".
    const std::string detail =
        what + ": " + (e.message != nullptr ? e.message : std::strerror(r < 0 ? -r : r));
    if (sd_bus_error_has_name(&e, SD_BUS_ERROR_ACCESS_DENIED) ||
        sd_bus_error_has_name(&e, SD_BUS_ERROR_INTERACTIVE_AUTHORIZATION_REQUIRED) ||
        sd_bus_error_has_name(&e, "org.freedesktop.PolicyKit1.Error.NotAuthorized") ||
        r == -EPERM || r == -EACCES) {
        return DnsError{DnsError::Kind::NotPermitted, r < 0 ? -r : r, detail};
    }
    if (sd_bus_error_has_name(&e, "org.freedesktop.resolve1.NoSuchLink")) {
        return DnsError{DnsError::Kind::UnknownAdapter, ENODEV, detail};
    }
    return DnsError{DnsError::Kind::Failed, r < 0 ? -r : r, detail};
}

// The error of a connection that failed with the negative errno `result`.
DnsError noBus(int result)
{
    // result is negative here, so -result is the positive errno that is both stored and described.
    return DnsError{DnsError::Kind::Failed, -result,
                    std::string("the resolver service's bus: ") + std::strerror(-result)};
}

// The servers the service has for the link, in its order.
Result<std::vector<std::string>, DnsError> linkServers(sd_bus* bus, int index)
{
    BusError error;
    BusMessage reply;
    // GetLink maps the interface index to the link's object path. An index the service does not
    // manage fails with NoSuchLink, which callError reports as UnknownAdapter.
    int r = sd_bus_call_method(bus, kService, kManagerPath, kManager, "GetLink", &error.e, &reply.m,
                               "i", index);
    if (r < 0) {
        return callError(r, error.e, "the resolver service's link");
    }
    const char* path = nullptr;
    if ((r = sd_bus_message_read(reply.m, "o", &path)) < 0) {
        return callError(r, error.e, "the resolver service's link");
    }
    const std::string linkPath = path;
    BusMessage property;
    // The DNS property is an array of (family, address bytes) records, one per server, in the
    // service's order. error.e is reused for this call.
    r = sd_bus_get_property(bus, kService, linkPath.c_str(), kLink, "DNS", &error.e, &property.m,
                            "a(iay)");
    if (r < 0) {
        return callError(r, error.e, "the link's DNS servers");
    }
    std::vector<std::string> out;
    if ((r = sd_bus_message_enter_container(property.m, 'a', "(iay)")) < 0) {
        return callError(r, error.e, "the link's DNS servers");
    }
    // Each record is entered in turn. enter_container returns 0 once the array is exhausted, which
    // ends the loop, and a negative value for a malformed array, which is reported after the loop.
    while ((r = sd_bus_message_enter_container(property.m, 'r', "iay")) > 0) {
        std::int32_t family = 0;
        const void* bytes = nullptr;
        std::size_t size = 0;
        if (sd_bus_message_read(property.m, "i", &family) < 0 ||
            sd_bus_message_read_array(property.m, 'y', &bytes, &size) < 0) {
            return DnsError{DnsError::Kind::Failed, EBADMSG, "unreadable DNS servers of the link"};
        }
        char text[INET6_ADDRSTRLEN] = {};
        const bool fits = (family == AF_INET && size == 4) || (family == AF_INET6 && size == 16);
        if (fits && ::inet_ntop(family, bytes, text, sizeof text) != nullptr) {
            out.emplace_back(text);
        }
        // The record must be left before the next enter_container can move on to the following
        // one.
        sd_bus_message_exit_container(property.m);
    }
    if (r < 0) {
        return callError(r, error.e, "the link's DNS servers");
    }
    return out;
}

// Sends SetLinkDNS with the interface index and the servers as (family, bytes) records in the
// given order. An empty list sends an empty array.
DnsStatus setLinkServers(sd_bus* bus, int index, const std::vector<std::string>& servers)
{
    BusMessage call;
    int r = sd_bus_message_new_method_call(bus, &call.m, kService, kManagerPath, kManager,
                                           "SetLinkDNS");
    // Each step runs only while r is non-negative, so the first failure stays in r and is reported
    // once, through callError, after all the steps.
    if (r >= 0) {
        r = sd_bus_message_append(call.m, "i", index);
    }
    if (r >= 0) {
        r = sd_bus_message_open_container(call.m, 'a', "(iay)");
    }
    for (const std::string& server : servers) {
        unsigned char bytes[16];
        const int family = ::inet_pton(AF_INET, server.c_str(), bytes) == 1 ? AF_INET : AF_INET6;
        if (family == AF_INET6 && ::inet_pton(AF_INET6, server.c_str(), bytes) != 1) {
            return DnsError{DnsError::Kind::BadAddress, EINVAL, server};
        }
        if (r >= 0) {
            r = sd_bus_message_open_container(call.m, 'r', "iay");
        }
        if (r >= 0) {
            r = sd_bus_message_append(call.m, "i", family);
        }
        if (r >= 0) {
            r = sd_bus_message_append_array(call.m, 'y', bytes, family == AF_INET ? 4 : 16);
        }
        if (r >= 0) {
            r = sd_bus_message_close_container(call.m);
        }
    }
    if (r >= 0) {
        // Closes the outer array opened before the loop.
        r = sd_bus_message_close_container(call.m);
    }
    BusError error;
    BusMessage reply;
    if (r >= 0) {
        // A timeout of 0 makes sd_bus_call use the bus's default timeout.
        r = sd_bus_call(bus, call.m, 0, &error.e, &reply.m);
    }
    if (r < 0) {
        return callError(r, error.e, "setting the link's DNS servers");
    }
    return Done{};
}

// Each item is preceded by a space, so {"a","b"} gives " a b" and an empty list gives "". Appended
// after "set" or "previous", this forms one line of the state file.
std::string joined(const std::vector<std::string>& list)
{
    std::string out;
    for (const std::string& s : list) {
        out += ' ';
        out += s;
    }
    return out;
}

// Reads the rest of a state line word by word. Words that canonicalDnsAddress rejects are dropped,
// so an edited state file cannot bring back something that is not an address.
std::vector<std::string> addresses(std::istringstream& in)
{
    std::vector<std::string> out;
    std::string word;
    while (in >> word) {
        if (const auto address = canonicalDnsAddress(word)) {
            out.push_back(*address);
        }
    }
    return out;
}

} // namespace

// Both values are only stored. No bus is connected and no file is read until servers or setServers
// is called.
ResolvedDns::ResolvedDns(std::string busAddress, std::string stateFolder)
  : m_busAddress(std::move(busAddress))
  , m_stateFolder(std::move(stateFolder))
{
}

std::string ResolvedDns::backendName() const
{
    return "resolver service";
}

// Opens a fresh connection and asks the bus daemon whether the service's name has an owner. A
// failed connection or a failed call gives false.
bool ResolvedDns::runs(const std::string& busAddress)
{
    int result = 0;
    const BusConnection bus = connectBus(busAddress, result);
    if (!bus) {
        return false;
    }
    BusError error;
    BusMessage reply;
    int has = 0;
    if (sd_bus_call_method(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "NameHasOwner", &error.e, &reply.m, "s",
                           kService) >= 0) {
        (void)sd_bus_message_read(reply.m, "b", &has); // unreadable: taken as not running
    }
    return has != 0;
}

// There is one state file per adapter name, directly in the state folder: folder "state" and
// adapter "eth0" give "state/eth0".
std::string ResolvedDns::statePath(const std::string& adapter) const
{
    return m_stateFolder + "/" + adapter;
}

// Reads the state file that setServers writes, made of a "set" line and a "previous" line. A
// missing file, or one without a "set" line, gives none. A later line with the same key replaces
// an earlier one, unknown keys are ignored, and a missing "previous" line leaves that list empty.
std::optional<ResolvedDns::Kept> ResolvedDns::kept(const std::string& adapter) const
{
    std::ifstream in(statePath(adapter));
    if (!in) {
        return std::nullopt;
    }
    Kept k;
    bool sawSet = false;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "set") {
            k.set = addresses(words);
            sawSet = true;
        } else if (key == "previous") {
            k.previous = addresses(words);
        }
    }
    if (!sawSet) {
        return std::nullopt;
    }
    return k;
}

Result<DnsServers, DnsError> ResolvedDns::servers(const std::string& adapter)
{
    // if_nametoindex returns 0 for an unknown name, and 0 is never a valid interface index.
    const unsigned index = ::if_nametoindex(adapter.c_str());
    if (index == 0) {
        return DnsError{DnsError::Kind::UnknownAdapter, ENODEV, "no adapter " + adapter};
    }
    int result = 0;
    const BusConnection bus = connectBus(m_busAddress, result);
    if (!bus) {
        return noBus(result);
    }
    auto current = linkServers(bus.get(), static_cast<int>(index));
    if (!current) {
        return current.error();
    }
    DnsServers out;
    const auto k = kept(adapter);
    // The kept state is believed only while its set list equals the link's list exactly, in the
    // same order. Example: kept set {A} and link {A} give configured {A} and fromDhcp from kept
    // previous. Kept set {A} and link {B} (changed by another program) give fromDhcp {B} and leave
    // configured empty.
    if (k && k->set == current.value()) {
        out.configured = current.value();
        out.fromDhcp = k->previous;
    } else {
        out.fromDhcp = current.value();
    }
    return out;
}

DnsStatus ResolvedDns::setServers(const std::string& adapter,
                                  const std::vector<std::string>& servers)
{
    const unsigned index = ::if_nametoindex(adapter.c_str());
    if (index == 0) {
        return DnsError{DnsError::Kind::UnknownAdapter, ENODEV, "no adapter " + adapter};
    }
    // Every server is canonicalised before anything is touched, and one bad address rejects the
    // whole call with BadAddress.
    std::vector<std::string> chosen;
    for (const std::string& server : servers) {
        const auto address = canonicalDnsAddress(server);
        if (!address) {
            return DnsError{DnsError::Kind::BadAddress, EINVAL, server};
        }
        chosen.push_back(*address);
    }
    int result = 0;
    const BusConnection bus = connectBus(m_busAddress, result);
    if (!bus) {
        return noBus(result);
    }
    auto current = linkServers(bus.get(), static_cast<int>(index));
    if (!current) {
        return current.error();
    }
    const auto k = kept(adapter);
    // ours means the link still carries exactly what this program last set, so the kept previous
    // list is the one to restore or to keep.
    const bool ours = k && k->set == current.value();
    const std::string path = statePath(adapter);

    // An empty list clears this program's servers from the link.
    if (chosen.empty()) {
        if (!ours) {
            // Nothing of this program is in force on the link: what it has stays.
            ::unlink(path.c_str());
            return Done{};
        }
        // The servers from before are put back first. The state file is removed only if that
        // succeeds, so a failed restore leaves the kept list in place for another attempt.
        if (auto put = setLinkServers(bus.get(), static_cast<int>(index), k->previous); !put) {
            return put;
        }
        ::unlink(path.c_str());
        return Done{};
    }

    // The link's own servers are kept before they are replaced, so that they can come back.
    const std::vector<std::string> previous = ours ? k->previous : current.value();
    // The state folder is created with mode 0700 before the first write. An errno of EACCES or
    // EPERM from makeFolders is reported as NotPermitted.
    if (!makeFolders(m_stateFolder, 0700)) {
        const int e = errno;
        return DnsError{e == EACCES || e == EPERM ? DnsError::Kind::NotPermitted
                                                  : DnsError::Kind::Failed,
                        e, m_stateFolder + ": " + std::strerror(e)};
    }
    // The state is saved before the link is changed. Example: chosen {A,B} and previous {C} give
    // "set A B\nprevious C\n".
    const std::string keep = "set" + joined(chosen) + "\nprevious" + joined(previous) + "\n";
    if (Status saved = replacePrivateFile(path, keep); !saved) {
        const int e = saved.error().code;
        return DnsError{e == EACCES || e == EPERM ? DnsError::Kind::NotPermitted
                                                  : DnsError::Kind::Failed,
                        e, path + ": " + saved.error().message};
    }
    // If the service refuses, the state file is set back to its earlier content, or removed when
    // there was none, so that it matches the unchanged link again.
    if (auto set = setLinkServers(bus.get(), static_cast<int>(index), chosen); !set) {
        // Nothing changed on the link: what was kept before stands again.
        if (k) {
            (void)replacePrivateFile(path, "set" + joined(k->set) + "\nprevious" +
                                               joined(k->previous) + "\n"); // best effort
        } else {
            ::unlink(path.c_str());
        }
        return set;
    }
    return Done{};
}

} // namespace qv::platform
