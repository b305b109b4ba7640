// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/language.h"
#include "common/result.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace qv {
struct AppState;
namespace platform {
class Registry;
}
} // namespace qv

namespace qv::app {

// The advanced settings as the settings dialog shows them: the automatic line change and its
// hot key, the automatic redial and the minimise-after-connecting choice.
struct AdvancedSettings
{
    bool shortcutdelcheck = false;
    bool shortcutkeycheck = false;
    QString shortcutname;
    bool acldelcheck = false;
    bool aclcheck = false;
    QString acltime;
    bool redialcheck = false;
    QString redialtime;
    bool taskmincheck = true;
};

// A key the rotation hot key may use: its name in the list and its virtual-key code.
struct HotKeyChoice
{
    const char* name;
    std::uint16_t code;
};

// The keys offered, in the order of the list.
std::span<const HotKeyChoice> hotKeyChoices();
// The code of a key name of the list (compared exactly), or nothing for any other text.
std::optional<std::uint16_t> hotKeyCode(const QString& name);

// How the settings reach the rotation hot key: the main window registers a key under its
// identifier and releases it with its atom.
struct HotKeyControl
{
    std::function<Status(std::uint16_t key)> registerKey;
    std::function<void()> release;
};

// The stored settings as the dialog opens with them (what is missing or unusable reads as its
// default).
AdvancedSettings loadAdvancedSettings(platform::Registry& registry);

// Copies the settings into the process-wide values that the line change, the redial and the
// connection monitor read, and registers or releases the hot key. Returns the hot key's
// registration: an error when an enabled key from the list could not be registered.
Status applyAdvancedSettings(const AdvancedSettings& settings, AppState& state,
                             const HotKeyControl& hotKey);

// Writes the settings under the user's key; each of the three groups of values is written on
// its own and a failure of one does not stop the others. Returns the first failure.
Status saveAdvancedSettings(const AdvancedSettings& settings, platform::Registry& registry);

// Why the dialog does not take the settings: a message, and the text it quotes (the interval
// that is not a number), if any.
struct SettingsRefusal
{
    Text message;
    QString quoted;
};

// The checks of the OK button, first failure first: rotation and redial together, the rotation
// interval (present, a whole number, at least 30 seconds), the redial interval (present, a whole
// number, at least 15 seconds). Both intervals are checked even when their feature is off.
std::optional<SettingsRefusal> checkAdvancedSettings(const AdvancedSettings& settings);

// The message for a hot key that could not be registered, in both languages ("%1" is the key,
// "%2" the system's reason where no better text exists).
Text hotKeyFailureText(const Error& error);

} // namespace qv::app
