// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "service/account_windows.h"

namespace qv {
struct AppState;
class Prompt;
namespace platform {
struct Platform;
}
} // namespace qv

namespace qv::app {

class Tfrmmain;

// What the account windows need, with the configured service hosts.
service::AccountFormContext accountFormContext(AppState& state, Prompt& prompt,
                                               platform::Platform& platform);

// Makes the main window's menus open the registration, top-up and password-change windows (each
// a fresh modal window). Call after a successful sign-in.
void installWindowOpeners(Tfrmmain& window, AppState& state, Prompt& prompt,
                          platform::Platform& platform);

} // namespace qv::app
