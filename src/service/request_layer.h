// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "service/addresses.h"

#include <QString>

namespace qv {
struct AppState;
struct ServiceInfo;
}

namespace qv::service {

struct ServiceHosts;

// Reads the net check reply into the service's values. fromFallback tells which host answered:
// the check host makes p2 the service host and the fallback host the alternate; the fallback host
// makes itself the service host and p2 the alternate.
void applyNetCheck(ServiceInfo& service, const QString& reply, bool fromFallback,
                   const ServiceHosts& hosts);

// Asks the check host (port 8006), else the fallback host (port 8005), for the service's
// addresses and announcements. True when one of them answered; on false the state keeps its
// previous values.
bool DiscoverHosts(AppState& state, const ServiceHosts& hosts);

} // namespace qv::service
