// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/advanced_settings.h"

#include "app/settings_dialog_texts.h"
#include "platform/hotkeys.h"
#include "platform/registry.h"

#include <functional>

namespace qv::app {

namespace {

QString fromView(std::string_view text)
{
    // The explicit length means the view does not need a terminating NUL.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// An interval as stored when it is usable (see settings::intervalSeconds), else the form's
// default.
QString readInterval(Settings& stored, const settings::IntervalRow& row)
{
    // A stored value that settings::intervalSeconds rejects, such as non-digit text, is replaced
    // by the form's default.
    const QString text = stored.read(row);
    return settings::intervalSeconds(row, text) ? text : fromView(row.formDefault);
}

std::optional<SettingsRefusal> checkInterval(const QString& text, const settings::IntervalRow& row,
                                             const Text& empty, const Text& tooShort)
{
    if (text.isEmpty()) {
        return SettingsRefusal{empty, QString()};
    }
    // The same whole numbers the next start reads back (settings::intervalSeconds).
    bool number = text.trimmed() == text;
    const int seconds = number ? text.toInt(&number) : 0;
    if (!number || seconds > settings::kMaxIntervalSeconds) {
        return SettingsRefusal{settingsmsg::NotANumber, text};
    }
    if (seconds < row.minimum) {
        return SettingsRefusal{tooShort, {}};
    }
    return std::nullopt;
}

} // namespace

std::span<const HotKeyChoice> hotKeyChoices()
{
    // Returns a view of the settings table itself; nothing is copied.
    return settings::kHotKeyNames;
}

AdvancedSettings loadAdvancedSettings(platform::Registry& registry)
{
    using namespace settings;
    Settings stored(registry);
    // The form defaults are filled in first, so every early return still shows usable values.
    AdvancedSettings s;
    s.hotKeyName = fromView(HotKeyName.formDefault);
    s.autoChangeInterval = fromView(AutoChangeInterval.formDefault);
    s.redialInterval = fromView(RedialInterval.formDefault);
    // The dialog's values share one key, created when missing.
    if (!stored.ensureKey(HotKeyEnabled.root, HotKeyEnabled.key)) {
        // When the key cannot be opened or created, nothing is read and the defaults stand.
        return s;
    }
    // Hot key: its name is read only while the key is enabled.
    s.hotKeyCleans = stored.read(HotKeyCleans);
    s.hotKeyEnabled = stored.read(HotKeyEnabled);
    // While the hot key is disabled, its stored name is ignored and the form default shows.
    if (s.hotKeyEnabled) {
        // A name emptied by the user stays empty (no key), as a missing one reads.
        s.hotKeyName = stored.read(HotKeyName);
    }
    // Timed line change.
    s.autoChangeCleans = stored.read(AutoChangeCleans);
    s.autoChangeEnabled = stored.read(AutoChangeEnabled);
    if (s.autoChangeEnabled) {
        // Intervals are read only for enabled features; a disabled one shows the form default.
        s.autoChangeInterval = readInterval(stored, AutoChangeInterval);
    }
    // Redial.
    s.redialEnabled = stored.read(RedialEnabled);
    if (s.redialEnabled) {
        s.redialInterval = readInterval(stored, RedialInterval);
    }
    // Minimise after connecting: the row's default unless stored otherwise.
    s.minimizeToTray = stored.read(MinimizeToTray);
    return s;
}

Status applyAdvancedSettings(const AdvancedSettings& s, UserSettings& inForce,
                             const HotKeyControl& hotKey)
{
    // All fields are put in force even when registering the key fails; the result of registration
    // is the only status returned.
    Status registered = success();
    if (s.hotKeyEnabled) {
        inForce.hotKeyEnabled = true;
        inForce.hotKeyName = s.hotKeyName;
        // A name that hotKeyCode does not map, or a missing registerKey callback, registers
        // nothing and leaves the status as success.
        if (const auto code = settings::hotKeyCode(s.hotKeyName); code && hotKey.registerKey) {
            registered = hotKey.registerKey(*code);
        }
    } else {
        inForce.hotKeyEnabled = false;
        if (hotKey.release) {
            hotKey.release();
        }
    }
    inForce.hotKeyCleans = s.hotKeyCleans;

    inForce.rotationEnabled = s.autoChangeEnabled;
    if (s.autoChangeEnabled) {
        // Intervals are copied only when enabled, so a disabled feature keeps its previous
        // interval in inForce.
        inForce.rotationInterval = settings::intervalNumber(s.autoChangeInterval);
    }
    inForce.rotationCleans = s.autoChangeCleans;

    inForce.redialEnabled = s.redialEnabled;
    if (s.redialEnabled) {
        inForce.redialInterval = settings::intervalNumber(s.redialInterval);
    }
    inForce.minimizeToTray = s.minimizeToTray;
    return registered;
}

Status applyStoredSettings(platform::Registry& registry, UserSettings& inForce,
                           const HotKeyControl& hotKey)
{
    return applyAdvancedSettings(loadAdvancedSettings(registry), inForce, hotKey);
}

Status saveAdvancedSettings(const AdvancedSettings& s, platform::Registry& registry)
{
    using namespace settings;
    Settings stored(registry);
    Status first = success();
    // Each group is written on its own; a failed write ends its group only.
    auto writeGroup = [&](std::initializer_list<std::function<Status()>> writes) {
        for (const auto& write : writes) {
            if (Status status = write(); !status) {
                if (first) {
                    first = std::move(status);
                }
                return;
            }
        }
    };
    writeGroup({[&] { return stored.write(HotKeyCleans, s.hotKeyCleans); },
                [&] { return stored.write(HotKeyEnabled, s.hotKeyEnabled); },
                [&] { return stored.write(HotKeyName, s.hotKeyName); }});
    writeGroup({[&] { return stored.write(MinimizeToTray, s.minimizeToTray); },
                [&] { return stored.write(AutoChangeCleans, s.autoChangeCleans); },
                [&] { return stored.write(AutoChangeEnabled, s.autoChangeEnabled); },
                [&] { return stored.write(AutoChangeInterval, s.autoChangeInterval); }});
    writeGroup({[&] { return stored.write(RedialEnabled, s.redialEnabled); },
                [&] { return stored.write(RedialInterval, s.redialInterval); }});
    return first;
}

std::optional<SettingsRefusal> checkAdvancedSettings(const AdvancedSettings& s)
{
    // Both features enabled together are refused first. Both intervals are checked even for a
    // disabled feature, and auto-change is checked before redial, so at most one refusal is
    // reported.
    if (s.autoChangeEnabled && s.redialEnabled) {
        return SettingsRefusal{settingsmsg::BothEnabled, {}};
    }
    if (auto refusal = checkInterval(s.autoChangeInterval, settings::AutoChangeInterval,
                                     settingsmsg::IntervalEmpty, settingsmsg::IntervalShort)) {
        return refusal;
    }
    return checkInterval(s.redialInterval, settings::RedialInterval, settingsmsg::RedialEmpty,
                         settingsmsg::RedialShort);
}

Text hotKeyFailureText(const Error& error)
{
    // Known hot key error codes get their own text; any other code gets the generic failure text.
    if (error.code == platform::hotkeyerror::NoDisplay) {
        return settingsmsg::HotKeyNoDisplay;
    }
    if (error.code == platform::hotkeyerror::Taken) {
        return settingsmsg::HotKeyTaken;
    }
    return settingsmsg::HotKeyFailed;
}

} // namespace qv::app
