// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/hotkeys.h"
#include "platform/iphelper.h"
#include "platform/registry.h"
#include "platform/shell.h"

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
};

// The facilities of the system the program runs on. Problems found while setting them up (a
// damaged settings file, say) are reported through diagnostics.
Platform createSystemPlatform(const std::function<void(const std::string&)>& diagnostics);

// In-memory facilities for tests.
Platform createFakePlatform();

} // namespace qv::platform
