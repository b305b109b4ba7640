// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/language.h"
#include "common/result.h"
#include "common/user_settings.h"
#include "runtime/settings.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace qv::platform {
class Registry;
}

namespace qv::app {

// The advanced settings as the settings dialog shows them: the automatic line change and its
// hot key, the automatic redial and the minimise-after-connecting choice. Each is one row of the
// settings table (runtime/settings.h), which holds its key, name and default; the switches start
// at the table's defaults, the texts are filled in by loadAdvancedSettings.
struct AdvancedSettings
{
    bool hotKeyCleans = settings::HotKeyCleans.fallback;
    bool hotKeyEnabled = settings::HotKeyEnabled.fallback;
    QString hotKeyName;
    bool autoChangeCleans = settings::AutoChangeCleans.fallback;
    bool autoChangeEnabled = settings::AutoChangeEnabled.fallback;
    QString autoChangeInterval;
    bool redialEnabled = settings::RedialEnabled.fallback;
    QString redialInterval;
    bool minimizeToTray = settings::MinimizeToTray.fallback;
};

// A key the rotation hot key may use: its name in the list and its virtual-key code.
using HotKeyChoice = settings::HotKeyChoice;

// The keys offered, in the order of the list (settings::kHotKeyNames).
std::span<const HotKeyChoice> hotKeyChoices();

// How the settings reach the rotation hot key: the main window registers a key under its
// identifier and releases it with its atom.
struct HotKeyControl
{
    std::function<Status(std::uint16_t key)> registerKey;
    std::function<void()> release;
};

// The stored settings as the dialog opens with them. A switch reads by its row's rule; the hot
// key's name and the intervals are read only while their feature is on, and a name that is
// missing or empty, or an interval that is missing, not a whole number, below its minimum or
// above the longest a timer takes, reads as the row's form default.
AdvancedSettings loadAdvancedSettings(platform::Registry& registry);

// Copies the settings into the settings in force (the process-wide values that the line change,
// the redial and the connection monitor read), and registers or releases the hot key. Returns the
// hot key's registration: an error when an enabled key from the list could not be registered.
Status applyAdvancedSettings(const AdvancedSettings& settings, UserSettings& inForce,
                             const HotKeyControl& hotKey);

// What the program does once at start, with no dialog: loads the stored settings
// (loadAdvancedSettings) and applies them (applyAdvancedSettings), which registers the hot key
// when it is enabled. Returns the hot key's registration.
Status applyStoredSettings(platform::Registry& registry, UserSettings& inForce,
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
// number, at least 15 seconds). Both intervals are checked even when their feature is off. A
// number with spaces around it or above settings::kMaxIntervalSeconds is refused as not valid:
// the next start would read the default in its place (and no timer can hold the latter).
std::optional<SettingsRefusal> checkAdvancedSettings(const AdvancedSettings& settings);

// The message for a hot key that could not be registered, in both languages ("%1" is the key,
// "%2" the system's reason where no better text exists).
Text hotKeyFailureText(const Error& error);

} // namespace qv::app
