// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/result.h"

#include <string>
#include <vector>

namespace qv::platform {

// Why the DNS servers of an adapter could not be read or changed. The kind lets a caller pick
// the user's text; the message carries the detail for the log.
struct DnsError
{
    enum class Kind
    {
        Failed,           // anything else: the system's code and text are in code and message
        NotPermitted,     // changing DNS needs root or CAP_NET_ADMIN
        ManagedElsewhere, // another program owns the resolver configuration
        UnknownAdapter,   // no adapter of that name
        BadAddress,       // a server that is no IPv4 or IPv6 address
    };
    Kind kind = Kind::Failed;
    int code = -1;
    std::string message;
};

using DnsStatus = Result<Done, DnsError>;

// The servers of one adapter. "configured" are the servers set on purpose for the adapter (by
// this program through setServers); "fromDhcp" are the servers the adapter has of its own, from
// its lease or the system's configuration, and the ones it goes back to when the configured
// servers are cleared. A list may be empty.
struct DnsServers
{
    std::vector<std::string> configured;
    std::vector<std::string> fromDhcp;
};

// The DNS servers of network adapters. Adapters are named by their key in the adapter table
// (AdapterInfo::name). Every change either happens whole or not at all: a refused or failed
// change leaves the system's resolver configuration as it was.
class Dns
{
public:
    virtual ~Dns() = default;

    // A short name of the mechanism in use, for the log ("resolved", "resolver file", "fake").
    virtual std::string backendName() const = 0;

    virtual Result<DnsServers, DnsError> servers(const std::string& adapter) = 0;

    // Makes the given servers the adapter's configured servers, in this order. An empty list
    // clears the configured servers, so the adapter's own servers apply again exactly as they
    // were before this program changed them.
    virtual DnsStatus setServers(const std::string& adapter,
                                 const std::vector<std::string>& servers) = 0;

    // Whether configured servers can only be this program's own (set through setServers, never
    // by the user or the system). Then they are never the servers the machine had before, and
    // putting those back means clearing the configured servers.
    virtual bool configuredAreOwn() const { return true; }

    // Drops the configured servers of adapters that are gone (a tunnel's, once its connection
    // ended), as if they had been cleared before the adapter went. Nothing to do for mechanisms
    // that forget a gone adapter's servers by themselves.
    virtual DnsStatus forgetGoneAdapters() { return Done{}; }
};

// True for a dotted IPv4 address or an IPv6 address text.
bool isDnsServerAddress(const std::string& text);

} // namespace qv::platform
