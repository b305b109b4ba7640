// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/services.h"

#include <set>
#include <string>
#include <vector>

namespace qv::platform {

// A service manager in memory: the installed services, those whose restart fails, and a log of
// every restart asked for.
class FakeServices final : public Services
{
public:
    Result<bool> installed(std::string_view unit) override;
    Status restart(std::string_view unit) override;

    std::set<std::string, std::less<>> installedUnits;
    std::set<std::string, std::less<>> failingUnits; // installed, but their restart is refused
    bool unreachable = false;                        // the manager cannot be asked at all
    std::vector<std::string> restarted;              // every restart that succeeded, in order
};

} // namespace qv::platform
