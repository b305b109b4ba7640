// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/dns.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qv::platform {

// Where the system's DNS mechanisms are found. Tests point them at their own bus, files and
// folders; the program uses the defaults.
struct LinuxDnsPlaces
{
    // The resolver file the system's resolver reads.
    std::string resolverFile = "/etc/resolv.conf";
    // The bus of the resolver service; empty: the system bus.
    std::string resolverBus;
    // Where the servers an adapter had before this program changed them are kept while the
    // resolver service holds the change (memory-backed, so they go with a restart, as the
    // service's own per-adapter settings do).
    std::string stateFolder = "/run/qvclient/dns";
};

// The DNS facility of this system, chosen when the program starts: the resolver service when
// it runs on the bus, else the resolver file. Problems found while choosing are reported
// through diagnostics.
std::unique_ptr<Dns> createLinuxDns(const std::function<void(const std::string&)>& diagnostics,
                                    const LinuxDnsPlaces& places = {});

// Whether this process may change the system's DNS servers: root, or CAP_NET_ADMIN in its
// effective capabilities.
bool mayChangeDns();

// Whether the system has a network adapter (interface) of that name.
bool isNetworkAdapter(const std::string& name);

// The address in the system's own spelling ("2001:db8::1" for "2001:DB8:0::1"); none for a
// text that is no IPv4 or IPv6 address.
std::optional<std::string> canonicalDnsAddress(const std::string& text);

} // namespace qv::platform
