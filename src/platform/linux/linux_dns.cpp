// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/linux_dns.h"

#include "platform/linux/resolved_dns.h"
#include "platform/linux/resolver_file_dns.h"

#include <arpa/inet.h>
#include <linux/capability.h>
#include <net/if.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qv::platform {

// The resolver service is used whenever it answers on the given bus. Otherwise the resolver file
// is used, and a missing capability is only reported through diagnostics, never refused.
std::unique_ptr<Dns> createLinuxDns(const std::function<void(const std::string&)>& diagnostics,
                                    const LinuxDnsPlaces& places)
{
    if (ResolvedDns::runs(places.resolverBus)) {
        return std::make_unique<ResolvedDns>(places.resolverBus, places.stateFolder);
    }
    if (diagnostics && !mayChangeDns()) {
        diagnostics("DNS servers: " + places.resolverFile +
                    " can be changed only by root or with CAP_NET_ADMIN");
    }
    return std::make_unique<ResolverFileDns>(places.resolverFile);
}

bool mayChangeDns()
{
    // Version 3 with pid 0 asks about this process and fills two 32-bit words of capability sets.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    // A failed query counts as no permission.
    if (::syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    // Capability N lives in word N / 32 at bit N % 32.
    return (data[CAP_NET_ADMIN / 32].effective & (1u << (CAP_NET_ADMIN % 32))) != 0;
}

bool isNetworkAdapter(const std::string& name)
{
    // IF_NAMESIZE counts the closing NUL, so the name must be shorter than it. A result of 0 from
    // if_nametoindex means no such interface.
    return !name.empty() && name.size() < IF_NAMESIZE && ::if_nametoindex(name.c_str()) != 0;
}

std::optional<std::string> canonicalDnsAddress(const std::string& text)
{
    // Sixteen bytes hold either family.
    unsigned char bytes[16];
    char out[INET6_ADDRSTRLEN] = {};
    // Parsing and then printing gives the system's spelling. For example, "::FFFF:A" comes back as
    // "::ffff:a". IPv4 is tried first.
    for (const int family : {AF_INET, AF_INET6}) {
        if (::inet_pton(family, text.c_str(), bytes) == 1 &&
            ::inet_ntop(family, bytes, out, sizeof out) != nullptr) {
            return std::string(out);
        }
    }
    return std::nullopt;
}

} // namespace qv::platform
