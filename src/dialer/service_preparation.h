// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/result.h"

#include <QStringList>
#include <functional>

namespace qv {
struct AppState;
class Prompt;
namespace platform {
class Registry;
class Services;
} // namespace platform
} // namespace qv

namespace qv::dialer {

// The preparation of the system for L2TP tunnels: the dialer's parameter that leaves IPsec to
// the tunnel's own daemons ("ProhibitIPSec" = 1), and a restart of those daemons so that it
// counts at once: the first installed IPsec service of kIpsecUnits, then kL2tpUnit. Services are
// restarted through the service manager; no process is ever ended here.
class ServicePreparation final
{
public:
    // The IPsec services, in the order they are looked for; only the first installed one is
    // restarted.
    static const QStringList kIpsecUnits;
    static const QString kL2tpUnit;

    // delayWithMessages is the responsive wait; it returns false when the program is ending.
    ServicePreparation(AppState& state, platform::Registry& registry, platform::Services& services,
                       std::function<bool(int ms)> delayWithMessages);

    // Writes "ProhibitIPSec" = 1, creating its key when missing.
    Status SetProhibitIpSec();
    // Writes the parameter, then restarts the installed services with a second's wait after
    // each and ten seconds at the end, so they are up before anything dials. An error when the
    // parameter cannot be written (nothing else is done then). Otherwise what could not be done
    // (a service that is not installed, a restart that was refused, a service manager that
    // cannot be asked), one text each in the interface language; empty when all went well.
    Result<QStringList> restartTunnelServices();

    // The hidden menu command: asks first, then runs restartTunnelServices and says how it went.
    void forceL2tpSettings(Prompt& prompt);

private:
    bool wait(int ms);

    AppState& m_state;
    platform::Registry& m_registry;
    platform::Services& m_services;
    std::function<bool(int ms)> m_delayWithMessages;
};

} // namespace qv::dialer
