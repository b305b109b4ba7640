// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/advanced_settings.h"

#include "app/settings_dialog_texts.h"
#include "common/app_state.h"
#include "platform/hotkeys.h"
#include "platform/registry.h"

namespace qv::app {

namespace {

using platform::RegistryRoot;

constexpr HotKeyChoice kHotKeys[] = {
    {"F6", 117},  {"F7", 118},  {"F8", 119},  {"F9", 120}, {"F10", 121},
    {"F11", 122}, {"F12", 123}, {"HOME", 36}, {"END", 35},
};

constexpr char kKey[] = "Software\\vpnclient";
constexpr char kDefaultHotKey[] = "F6";
constexpr char kDefaultRotation[] = "180";
constexpr char kDefaultRedial[] = "30";
constexpr int kMinimumRotation = 30;
constexpr int kMinimumRedial = 15;

QString flag(bool on)
{
    return on ? QStringLiteral("2") : QStringLiteral("1");
}

bool readBool(platform::Registry& registry, const char* name, bool missing)
{
    const auto value = registry.readNumber(RegistryRoot::CurrentUser, kKey, name);
    return value ? *value != 0 : missing;
}

QString readText(platform::Registry& registry, const char* name)
{
    const auto value = registry.readString(RegistryRoot::CurrentUser, kKey, name);
    return value ? QString::fromStdString(*value) : QString();
}

// An interval as stored: a whole number of at least `minimum` seconds, else the default.
QString readInterval(platform::Registry& registry, const char* name, const char* fallback,
                     int minimum)
{
    const QString text = readText(registry, name);
    bool number = false;
    const int seconds = text.toInt(&number);
    return number && seconds >= minimum ? text : QString::fromLatin1(fallback);
}

std::optional<SettingsRefusal> checkInterval(const QString& text, int minimum, const Text& empty,
                                             const Text& tooShort)
{
    if (text.isEmpty()) {
        return SettingsRefusal{empty, QString()};
    }
    bool number = false;
    const int seconds = text.toInt(&number);
    if (!number) {
        return SettingsRefusal{settingsmsg::NotANumber, text};
    }
    if (seconds < minimum) {
        return SettingsRefusal{tooShort, {}};
    }
    return std::nullopt;
}

} // namespace

std::span<const HotKeyChoice> hotKeyChoices()
{
    return kHotKeys;
}

std::optional<std::uint16_t> hotKeyCode(const QString& name)
{
    for (const HotKeyChoice& choice : kHotKeys) {
        if (name == QLatin1String(choice.name)) {
            return choice.code;
        }
    }
    return std::nullopt;
}

AdvancedSettings loadAdvancedSettings(platform::Registry& registry)
{
    AdvancedSettings s;
    s.shortcutname = QString::fromLatin1(kDefaultHotKey);
    s.acltime = QString::fromLatin1(kDefaultRotation);
    s.redialtime = QString::fromLatin1(kDefaultRedial);
    if (!registry.createKey(RegistryRoot::CurrentUser, kKey)) {
        return s;
    }
    // Hot key: its name is read only while the key is enabled.
    s.shortcutdelcheck = readBool(registry, "shortcutdelcheck", false);
    s.shortcutkeycheck = readBool(registry, "shortcutkeycheck", false);
    if (s.shortcutkeycheck) {
        const QString name = readText(registry, "shortcutname");
        if (!name.isEmpty()) {
            s.shortcutname = name;
        }
    }
    // Timed line change.
    s.acldelcheck = readBool(registry, "acldelcheck", false);
    s.aclcheck = readBool(registry, "aclcheck", false);
    if (s.aclcheck) {
        s.acltime = readInterval(registry, "acltime", kDefaultRotation, kMinimumRotation);
    }
    // Redial.
    s.redialcheck = readBool(registry, "redialcheck", false);
    if (s.redialcheck) {
        s.redialtime = readInterval(registry, "redialtime", kDefaultRedial, kMinimumRedial);
    }
    // Minimise after connecting: on unless stored otherwise.
    s.taskmincheck = readBool(registry, "taskmincheck", true);
    return s;
}

Status applyAdvancedSettings(const AdvancedSettings& s, AppState& state,
                             const HotKeyControl& hotKey)
{
    Status registered = success();
    if (s.shortcutkeycheck) {
        state.HotKeyEnabled = flag(true);
        state.HotKeyName = s.shortcutname;
        if (const auto code = hotKeyCode(s.shortcutname); code && hotKey.registerKey) {
            registered = hotKey.registerKey(*code);
        }
    } else {
        state.HotKeyEnabled = flag(false);
        if (hotKey.release) {
            hotKey.release();
        }
    }
    state.HotKeyCleans = flag(s.shortcutdelcheck);

    state.AutoChangeEnabled = flag(s.aclcheck);
    if (s.aclcheck) {
        state.AutoChangeInterval = s.acltime;
    }
    state.AutoChangeCleans = flag(s.acldelcheck);

    state.RedialEnabled = flag(s.redialcheck);
    if (s.redialcheck) {
        state.RedialInterval = s.redialtime;
    }
    state.MinimizeToTray = flag(s.taskmincheck);
    return registered;
}

Status saveAdvancedSettings(const AdvancedSettings& s, platform::Registry& registry)
{
    Status first = success();
    auto keep = [&first](Status status) {
        if (first && !status) {
            first = std::move(status);
        }
        return status.ok();
    };
    auto writeGroup = [&](std::initializer_list<std::pair<const char*, bool>> flags,
                          std::initializer_list<std::pair<const char*, QString>> texts) {
        if (!keep(registry.createKey(RegistryRoot::CurrentUser, kKey))) {
            return;
        }
        for (const auto& [name, on] : flags) {
            if (!keep(registry.writeNumber(RegistryRoot::CurrentUser, kKey, name, on ? 1 : 0))) {
                return;
            }
        }
        for (const auto& [name, text] : texts) {
            if (!keep(registry.writeString(RegistryRoot::CurrentUser, kKey, name,
                                           text.toStdString()))) {
                return;
            }
        }
    };
    writeGroup({{"shortcutdelcheck", s.shortcutdelcheck}, {"shortcutkeycheck", s.shortcutkeycheck}},
               {{"shortcutname", s.shortcutname}});
    writeGroup({{"taskmincheck", s.taskmincheck},
                {"acldelcheck", s.acldelcheck},
                {"aclcheck", s.aclcheck}},
               {{"acltime", s.acltime}});
    writeGroup({{"redialcheck", s.redialcheck}}, {{"redialtime", s.redialtime}});
    return first;
}

std::optional<SettingsRefusal> checkAdvancedSettings(const AdvancedSettings& s)
{
    if (s.aclcheck && s.redialcheck) {
        return SettingsRefusal{settingsmsg::BothEnabled, {}};
    }
    if (auto refusal = checkInterval(s.acltime, kMinimumRotation, settingsmsg::IntervalEmpty,
                                     settingsmsg::IntervalShort)) {
        return refusal;
    }
    return checkInterval(s.redialtime, kMinimumRedial, settingsmsg::RedialEmpty,
                         settingsmsg::RedialShort);
}

Text hotKeyFailureText(const Error& error)
{
    if (error.code == platform::hotkeyerror::NoDisplay) {
        return settingsmsg::HotKeyNoDisplay;
    }
    if (error.code == platform::hotkeyerror::Taken) {
        return settingsmsg::HotKeyTaken;
    }
    return settingsmsg::HotKeyFailed;
}

} // namespace qv::app
