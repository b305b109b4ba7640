// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/fake/fake_dns.h"
#include "platform/fake/fake_hotkeys.h"
#include "platform/fake/fake_iphelper.h"
#include "platform/fake/fake_services.h"
#include "platform/fake/fake_shell.h"
#include "platform/fake/memory_registry.h"
#include "platform/fake/scripted_icmp.h"
#include "platform/platform.h"
#include "platform/sim/sim_ras.h"

namespace qv::platform {

// Builds a Platform made entirely of in-memory fakes. The RAS simulation plays the built-in
// scenario and is given its own ManualTimers instance, separate from the one stored in p.timers.
Platform createFakePlatform()
{
    Platform p;
    p.registry = std::make_unique<MemoryRegistry>();
    p.hotKeys = std::make_unique<FakeHotKeys>();
    p.shell = std::make_unique<FakeShell>();
    p.ipHelper = std::make_unique<FakeIpHelper>();
    p.icmp = std::make_unique<ScriptedIcmp>();
    p.ras = std::make_unique<SimRas>(SimScenario::builtIn(), std::make_unique<ManualTimers>());
    p.timers = std::make_unique<ManualTimers>();
    p.dns = std::make_unique<FakeDns>();
    p.services = std::make_unique<FakeServices>();
    return p;
}

} // namespace qv::platform
