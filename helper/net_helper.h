// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/linux/linux_dns.h"
#include "platform/linux/ppp_ras.h"

#include <string>

namespace qv::helper {

// How the helper runs. Only whoever starts the helper (the system's service manager, or a test)
// sets these; nothing a caller sends can change them.
struct HelperOptions
{
    // Where polkit does not run, root and the members of this group may call.
    std::string group = "qvnet";
    // Ask polkit when it runs on the bus.
    bool usePolkit = true;
    // The helper ends after this long with no caller's dial or route and no call.
    int idleMs = 60000;
    // The dialer's programs and device (entriesFolder is not used: callers send whole entries).
    platform::PppConfig ppp;
    // Where the system's DNS servers are changed (the resolver file, the folder that keeps the
    // servers an adapter had before).
    platform::LinuxDnsPlaces dns;
    // The bus of the service manager that restarts the tunnel's daemons; empty for the system bus.
    std::string serviceBus;
};

// Parses the command line; false with a message for anything it does not know.
bool parseOptions(int argc, char** argv, HelperOptions& options, std::string& message);

// Serves the helper on the system bus (or the bus DBUS_SYSTEM_BUS_ADDRESS names) until it has
// been idle for options.idleMs or is told to stop by SIGTERM or SIGINT. Returns the process's
// exit status.
int runHelper(const HelperOptions& options);

} // namespace qv::helper
