// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/file_registry.h"
#include "platform/linux/helper_client.h"
#include "platform/linux/linux_dns.h"
#include "platform/linux/netlink_iphelper.h"
#include "platform/linux/ppp_ras.h"
#include "platform/linux/private_files.h"
#include "platform/linux/shell.h"
#include "platform/linux/socket_icmp.h"
#include "platform/linux/systemd_services.h"
#include "platform/linux/xcb_hotkeys.h"
#include "platform/platform.h"
#include "platform/sim/sim_ras.h"

#include <cstdlib>

namespace qv::platform {

namespace {

std::unique_ptr<Ras> createRas(const std::function<void(const std::string&)>& diagnostics,
                               const Dispatcher& dispatcher)
{
    const char* choice = std::getenv("QV_RAS");
    const std::string which = choice != nullptr ? choice : "";
    if (which == "sim") {
        SimScenario scenario = SimScenario::builtIn();
        if (const char* file = std::getenv("QV_RAS_SCENARIO"); file != nullptr && *file != 0) {
            auto loaded = SimScenario::load(file);
            if (loaded) {
                scenario = std::move(loaded).value();
            } else if (diagnostics) {
                diagnostics("simulated dialer: " + loaded.error().message +
                            "; using the built-in scenario");
            }
        }
        return std::make_unique<SimRas>(std::move(scenario),
                                        std::make_unique<SteadyTimers>(dispatcher), dispatcher);
    }
    if (!which.empty() && which != "ppp" && diagnostics) {
        diagnostics("QV_RAS=" + which + " is not a dialer (sim or ppp); dialing through pppd");
    }
    // Entries of dials that a crash left hold their dial's password: they go before anything
    // dials (one client runs per user, so none of them is in use).
    if (const int left = removeLeftoverDialEntries(defaultPhoneBookFolder());
        left > 0 && diagnostics) {
        diagnostics("removed " + std::to_string(left) + " dial entries left by an earlier run");
    }
    if (!dialsItself()) {
        // Without rights of its own the program dials through the network helper (root dials
        // itself; QV_NET_HELPER=1 or 0 chooses either way).
        return std::make_unique<HelperRas>(std::string(), dispatcher);
    }
    PppConfig config;
    // The tunnel's DNS servers go with the tunnel, not at some later change.
    config.tunnelGone = [] { (void)createLinuxDns({})->forgetGoneAdapters(); };
    return std::make_unique<PppRas>(std::move(config), dispatcher);
}

} // namespace

Platform createSystemPlatform(const std::function<void(const std::string&)>& diagnostics,
                              Dispatcher dispatcher)
{
    // The process holds the account's password from here on: keep it out of core files.
    if (!disableCoreDumps() && diagnostics) {
        diagnostics("core files of this program could not be switched off");
    }
    Platform p;
    p.registry = std::make_unique<FileRegistry>(defaultUserRegistryFile(),
                                                defaultMachineRegistryFile(), diagnostics);
    p.hotKeys = std::make_unique<XcbHotKeys>();
    p.shell = std::make_unique<LinuxShell>();
    if (dialsItself()) {
        p.ipHelper = openClientRouteTable(diagnostics);
    } else {
        p.ipHelper = std::make_unique<HelperIpHelper>();
    }
    p.icmp = std::make_unique<SocketIcmp>();
    p.ras = createRas(diagnostics, dispatcher);
    p.timers = std::make_unique<SteadyTimers>(dispatcher);
    if (dialsItself()) {
        p.dns = createLinuxDns(diagnostics);
    } else {
        p.dns = std::make_unique<HelperDns>();
    }
    if (dialsItself()) {
        p.services = std::make_unique<SystemdServices>();
    } else {
        // Restarting services needs rights the user lacks: the network helper restarts the
        // tunnel's daemons instead.
        p.services = std::make_unique<HelperServices>();
    }
    return p;
}

} // namespace qv::platform
