// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/fake/fake_services.h"

namespace qv::platform {

// An unreachable manager fails every query with code 2. Otherwise a unit counts as installed only
// when it is in installedUnits, which the transparent comparator lets be searched by string_view.
Result<bool> FakeServices::installed(std::string_view unit)
{
    if (unreachable) {
        return Error{2, "the service manager does not answer"};
    }
    return installedUnits.find(unit) != installedUnits.end();
}

// The checks run unreachable, then not installed, then failing, so a unit in failingUnits but
// missing from installedUnits reports not found. Only a restart that passes all three is appended
// to restarted.
Status FakeServices::restart(std::string_view unit)
{
    if (unreachable) {
        return Error{2, "the service manager does not answer"};
    }
    if (installedUnits.find(unit) == installedUnits.end()) {
        return Error{5, "Unit " + std::string(unit) + " not found."};
    }
    if (failingUnits.find(unit) != failingUnits.end()) {
        return Error{13, "Access denied"};
    }
    restarted.emplace_back(unit);
    return success();
}

} // namespace qv::platform
