// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/dns.h"
#include "platform/hotkeys.h"
#include "platform/icmp.h"
#include "platform/iphelper.h"
#include "platform/ras.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/shell.h"
#include "platform/timers.h"

#include <functional>
#include <memory>
#include <string>

namespace qv::platform {

// Everything the client asks of the operating system, one object per facility. main() makes
// the system's set; tests make one from fakes.
struct Platform
{
    std::unique_ptr<Registry> registry;
    std::unique_ptr<HotKeys> hotKeys;
    std::unique_ptr<Shell> shell;
    std::unique_ptr<IpHelper> ipHelper;
    std::unique_ptr<Icmp> icmp;
    std::unique_ptr<Ras> ras;
    // The program's clock: timed waits and timers of the subsystems run on it. Manual in the
    // fake set, so tests move time by hand.
    std::unique_ptr<Timers> timers;
    std::unique_ptr<Dns> dns;
    // The service manager, for the daemons of the L2TP tunnel.
    std::unique_ptr<Services> services;
};

// The facilities of the system the program runs on. From this call on the process writes no
// core file and cannot be attached to by other programs of the user, since it will hold the
// account's password. Problems found while setting them up (a
// damaged settings file, say) are reported through diagnostics. The dispatcher brings the
// dialer's notices to the caller's thread (see Ras); the program passes one that posts to its
// event loop.
//
// The dialer: QV_RAS=sim plays dials with the simulator in real time, with the scenario file
// named by QV_RAS_SCENARIO or the built-in one; QV_RAS=ppp or no QV_RAS dials through pppd.
Platform createSystemPlatform(const std::function<void(const std::string&)>& diagnostics,
                              Dispatcher dispatcher = {});

// In-memory facilities for tests. The clock is a ManualTimers; the dialer is the simulator on a
// manual clock of its own (SimRas::manualTimers()) with the built-in scenario and no
// dispatcher.
Platform createFakePlatform();

} // namespace qv::platform
