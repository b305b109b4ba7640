// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/dns.h"

#include <functional>
#include <memory>
#include <string>

namespace qv::platform {

// The DNS facility of this system, chosen when the program starts. Problems found while
// choosing are reported through diagnostics.
std::unique_ptr<Dns> createLinuxDns(const std::function<void(const std::string&)>& diagnostics);

} // namespace qv::platform
