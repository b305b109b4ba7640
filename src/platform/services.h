// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/result.h"

#include <string>
#include <string_view>

namespace qv::platform {

// The system's service manager, asked only about the few daemons the client needs (those of
// the L2TP and IPsec tunnels). It restarts services through the manager and never ends a
// process itself.
class Services
{
public:
    virtual ~Services() = default;

    // Whether a service of that name is installed. An error when the service manager cannot be
    // asked.
    virtual Result<bool> installed(std::string_view unit) = 0;
    // Restarts the service (starts it when it does not run). Returns once the service manager
    // has taken the job on; an error when it refuses (no rights, a masked service, ...).
    virtual Status restart(std::string_view unit) = 0;
};

} // namespace qv::platform
