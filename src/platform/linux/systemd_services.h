// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/services.h"

#include <cstdint>
#include <string>

namespace qv::platform {

// The services of a Linux system through systemd's manager on the system bus (its D-Bus API,
// no command line): a service counts as installed when the manager has a unit file for it, and
// a restart is the manager's RestartUnit job in "replace" mode. A caller without the right to
// manage units gets the manager's refusal as the error; nothing asks for a password while the
// window waits. Each call opens its own connection, so the object holds nothing between calls.
class SystemdServices final : public Services
{
public:
    // busAddress empty: the system bus; else that bus address (tests run their own bus).
    explicit SystemdServices(std::string busAddress = {}, std::uint64_t timeoutUs = 10'000'000);

    Result<bool> installed(std::string_view unit) override;
    Status restart(std::string_view unit) override;

private:
    std::string m_busAddress;
    std::uint64_t m_timeoutUs;
};

} // namespace qv::platform
