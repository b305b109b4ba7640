// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/file_registry.h"
#include "platform/linux/netlink_iphelper.h"
#include "platform/linux/shell.h"
#include "platform/linux/xcb_hotkeys.h"
#include "platform/platform.h"

namespace qv::platform {

Platform createSystemPlatform(const std::function<void(const std::string&)>& diagnostics)
{
    Platform p;
    p.registry = std::make_unique<FileRegistry>(defaultUserRegistryFile(),
                                                defaultMachineRegistryFile(), diagnostics);
    p.hotKeys = std::make_unique<XcbHotKeys>();
    p.shell = std::make_unique<LinuxShell>();
    p.ipHelper = std::make_unique<NetlinkIpHelper>();
    return p;
}

} // namespace qv::platform
