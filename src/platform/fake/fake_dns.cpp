// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/fake/fake_dns.h"

namespace qv::platform {

std::string FakeDns::backendName() const
{
    return "fake";
}

// The checks run in order: a set readError wins over everything, then an unknown adapter fails. A
// known adapter returns a copy of its stored servers, its fixture fromDhcp list included.
Result<DnsServers, DnsError> FakeDns::servers(const std::string& adapter)
{
    if (readError) {
        return *readError;
    }
    const auto it = adapters.find(adapter);
    if (it == adapters.end()) {
        return DnsError{DnsError::Kind::UnknownAdapter, -1, "no adapter " + adapter};
    }
    return it->second;
}

DnsStatus FakeDns::setServers(const std::string& adapter, const std::vector<std::string>& servers)
{
    if (writeError) {
        return *writeError;
    }
    const auto it = adapters.find(adapter);
    if (it == adapters.end()) {
        return DnsError{DnsError::Kind::UnknownAdapter, -1, "no adapter " + adapter};
    }
    for (const std::string& server : servers) {
        if (!isDnsServerAddress(server)) {
            return DnsError{DnsError::Kind::BadAddress, -1, server};
        }
    }
    it->second.configured = servers;
    changes.push_back({adapter, servers});
    return Done{};
}

} // namespace qv::platform
