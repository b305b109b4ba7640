// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/dns.h"

#include <optional>
#include <string>
#include <vector>

namespace qv::platform {

// The DNS servers of a system whose resolver service keeps servers per network adapter
// ("link") and answers on the bus as org.freedesktop.resolve1. Setting servers replaces the
// link's servers; the ones it had are first kept in a small file per link in the state folder,
// and clearing puts exactly those back (only while the link still has the servers this program
// set: servers that another program set since are left alone).
class ResolvedDns final : public Dns
{
public:
    // busAddress: the service's bus; empty for the system bus.
    ResolvedDns(std::string busAddress, std::string stateFolder);

    std::string backendName() const override;
    Result<DnsServers, DnsError> servers(const std::string& adapter) override;
    DnsStatus setServers(const std::string& adapter,
                         const std::vector<std::string>& servers) override;

    // Whether the resolver service has its name on the bus.
    static bool runs(const std::string& busAddress);

private:
    // What this program set on a link and what the link had before.
    struct Kept
    {
        std::vector<std::string> set;
        std::vector<std::string> previous;
    };

    std::string statePath(const std::string& adapter) const;
    std::optional<Kept> kept(const std::string& adapter) const;

    std::string m_busAddress;
    std::string m_stateFolder;
};

} // namespace qv::platform
