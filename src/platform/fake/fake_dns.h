// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/dns.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qv::platform {

// DNS servers for tests: a table of adapters that the test fills, changes that really change
// it, a record of every change asked for, and a switch for the refusal a caller must cope with.
// Clearing brings back nothing but an empty configured list: the adapter's own servers
// ("fromDhcp") are the test's fixture and never change.
class FakeDns final : public Dns
{
public:
    std::string backendName() const override;
    Result<DnsServers, DnsError> servers(const std::string& adapter) override;
    DnsStatus setServers(const std::string& adapter,
                         const std::vector<std::string>& servers) override;
    bool configuredAreOwn() const override { return ownConfigured; }

    // Whether the fake's configured servers count as this program's own; off, they may be the
    // user's, as on systems where anyone can set an adapter's servers.
    bool ownConfigured = false;

    // The adapters the fake knows; any other name is an unknown adapter.
    std::map<std::string, DnsServers> adapters;

    // Every setServers call that was accepted, in order.
    struct Change
    {
        std::string adapter;
        std::vector<std::string> servers;
    };
    std::vector<Change> changes;

    // When set, reading and changing fail with this error and nothing changes.
    std::optional<DnsError> readError;
    std::optional<DnsError> writeError;
};

} // namespace qv::platform
