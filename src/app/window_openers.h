// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/settings_dialog.h"
#include "service/account_windows.h"

namespace qv {
struct AppState;
class Prompt;
namespace platform {
struct Platform;
}
} // namespace qv

namespace qv::netconfig {
class DnsControl;
}

namespace qv::app {

class MainWindow;

// What the account windows need, with the configured service hosts.
service::AccountFormContext accountFormContext(AppState& state, Prompt& prompt,
                                               platform::Platform& platform);

// What the settings dialog needs: the hot key goes through the main window, the DNS options
// through dns.
SettingsDialogContext settingsDialogContext(MainWindow& window, AppState& state, Prompt& prompt,
                                            platform::Platform& platform, DnsOperations dns);

// The settings dialog's DNS options as the DNS control carries them out.
DnsOperations dnsOperations(netconfig::DnsControl& control);

// Makes the main window's menus open the registration, top-up, password-change and settings
// windows (each a fresh modal window), and applies the stored settings (applyStoredSettings),
// which registers the hot key. The settings dialog's DNS options change the adapters' servers
// through the window's DNS control. Call after a successful sign-in.
void installWindowOpeners(MainWindow& window, AppState& state, Prompt& prompt,
                          platform::Platform& platform);

} // namespace qv::app
