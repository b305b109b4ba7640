// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Error codes of dials made through the network helper, beside those of platform/ras.h; the
// dialer's errorText() gives their texts.
namespace qv::platform::raserror {
inline constexpr int HelperUnavailable = 615; // the network helper cannot be reached
inline constexpr int NotAuthorized = 616;     // the network helper refused this user
} // namespace qv::platform::raserror
