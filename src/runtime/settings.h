// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/result.h"
#include "platform/registry.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qv {

// Every value the program keeps between runs: one row each, with its root, key, name, stored
// type, default and reading rule. Nothing else in the program spells a key, a name or a default
// of a kept value; windows and subsystems read and write through Settings below.
namespace settings {

using platform::RegistryRoot;

// The keys.
namespace key {
inline constexpr std::string_view SignIn = "Software\\qvvpnsoft";    // current user
inline constexpr std::string_view Options = "Software\\vpnclient";   // current user
inline constexpr std::string_view Selection = "Software\\qvvpnsoft"; // machine
inline constexpr std::string_view RasParameters =
    "SYSTEM\\CurrentControlSet\\Services\\RasMan\\Parameters"; // machine
inline constexpr std::string_view AdapterInterfaces =
    "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces"; // machine, + "\{GUID}"
} // namespace key

// A switch stored as a 32-bit 0 or 1. Reads: any non-zero number is on; a missing value, or one
// stored as text, reads `fallback`.
struct FlagRow
{
    RegistryRoot root;
    std::string_view key;
    std::string_view name;
    bool fallback;
};

// A text. Reads: the stored text as it is; a missing value, or one stored as a number, reads
// `fallback`. `formDefault` is what a window shows while the value has not been read.
struct TextRow
{
    RegistryRoot root;
    std::string_view key;
    std::string_view name;
    std::string_view fallback;
    std::string_view formDefault;
};

// A list position stored as decimal text, "-1" meaning none. Reads (see Settings::readIndex):
// missing, empty, "-1", not a whole number or outside the list all mean the first entry.
struct IndexRow
{
    RegistryRoot root;
    std::string_view key;
    std::string_view name;
};

// A time in seconds, stored as decimal text and shown as typed. The text reads as a TextRow
// (missing reads empty); intervalSeconds() gives the number a timer may use: none for an
// empty text, one that is not a whole number, or one below `minimum` (the dialog refuses such
// times; a file edited by hand can still hold them) or above kMaxIntervalSeconds.
struct IntervalRow
{
    RegistryRoot root;
    std::string_view key;
    std::string_view name;
    std::string_view formDefault;
    int minimum;
};

// A 32-bit number. Reads: the stored number; missing, or stored as text, reads no value.
struct NumberRow
{
    RegistryRoot root;
    std::string_view key;
    std::string_view name;
};

// Longest time an interval may hold: with the ten seconds the rotation adds, it still fits a
// timer's interval in milliseconds.
inline constexpr int kMaxIntervalSeconds = 2'000'000;

// Sign-in (current user).
inline constexpr FlagRow SavePassword{RegistryRoot::CurrentUser, key::SignIn, "savepassword",
                                      false};
inline constexpr FlagRow SaveAutoDial{RegistryRoot::CurrentUser, key::SignIn, "saveautodial",
                                      false}; // written, never read
// Index of the language list (0 Simplified Chinese, 1 English, 2 Traditional Chinese); an
// empty text means no language was chosen yet.
inline constexpr TextRow SaveLanguage{RegistryRoot::CurrentUser, key::SignIn, "savelang", "", ""};
// Name and password exactly as typed (the password in plain text, as the user asked when
// ticking "remember"); read only while SavePassword is on.
inline constexpr TextRow UserName{RegistryRoot::CurrentUser, key::SignIn, "username", "", ""};
inline constexpr TextRow Password{RegistryRoot::CurrentUser, key::SignIn, "password", "", ""};

// Remembered area and line (machine; writing needs the right to change the machine's values).
inline constexpr IndexRow AreaIndex{RegistryRoot::LocalMachine, key::Selection, "AREACombobox2"};
inline constexpr IndexRow LineIndex{RegistryRoot::LocalMachine, key::Selection, "IPCombobox2"};

// Advanced settings (current user). Switches read off when missing except MinimizeToTray.
inline constexpr FlagRow HotKeyCleans{RegistryRoot::CurrentUser, key::Options, "shortcutdelcheck",
                                      false};
inline constexpr FlagRow HotKeyEnabled{RegistryRoot::CurrentUser, key::Options, "shortcutkeycheck",
                                       false};
// Read only while HotKeyEnabled is on; one of kHotKeyNames registers a key, any other text is
// kept but registers none.
inline constexpr TextRow HotKeyName{RegistryRoot::CurrentUser, key::Options, "shortcutname", "",
                                    "F6"};
inline constexpr FlagRow AutoChangeCleans{RegistryRoot::CurrentUser, key::Options, "acldelcheck",
                                          false};
inline constexpr FlagRow AutoChangeEnabled{RegistryRoot::CurrentUser, key::Options, "aclcheck",
                                           false};
// Read only while AutoChangeEnabled is on.
inline constexpr IntervalRow AutoChangeInterval{RegistryRoot::CurrentUser, key::Options, "acltime",
                                                "180", 30};
inline constexpr FlagRow RedialEnabled{RegistryRoot::CurrentUser, key::Options, "redialcheck",
                                       false};
// Read only while RedialEnabled is on.
inline constexpr IntervalRow RedialInterval{RegistryRoot::CurrentUser, key::Options, "redialtime",
                                            "30", 15};
inline constexpr FlagRow MinimizeToTray{RegistryRoot::CurrentUser, key::Options, "taskmincheck",
                                        true};

// Values of the system the dialer and the DNS control change (machine).
// L2TP needs IPsec left to the dialer: 1 once set.
inline constexpr NumberRow ProhibitIpSec{RegistryRoot::LocalMachine, key::RasParameters,
                                         "ProhibitIPSec"};
// An adapter's DNS servers, under key::AdapterInterfaces + "\" + the adapter's GUID: the
// static list (empty means "from DHCP") and the list DHCP gave.
inline constexpr TextRow AdapterNameServer{RegistryRoot::LocalMachine, key::AdapterInterfaces,
                                           "NameServer", "", ""};
inline constexpr TextRow AdapterDhcpNameServer{RegistryRoot::LocalMachine, key::AdapterInterfaces,
                                               "DhcpNameServer", "", ""};

// Choices of the settings dialog that are not stored: every opening starts from these.
enum class DnsChoice
{
    KeepPresent,
    RestoreLocal,
    Google,
    OpenDns,
    SecurityDns,
    Custom,
};
inline constexpr DnsChoice kDnsChoiceDefault = DnsChoice::KeepPresent;
inline constexpr std::string_view kDnsCustomDefault = "202.96.209.5,202.96.128.143";
inline constexpr std::string_view kDnsGoogle = "8.8.8.8,8.8.4.4";
inline constexpr std::string_view kDnsOpenDns = "208.67.222.222,208.67.220.220";
inline constexpr std::string_view kDnsSecurity = "114.114.114.119,114.114.115.119";
// "Clear the static list": the adapter goes back to the servers DHCP gives.
inline constexpr std::string_view kDnsClear = "aa";

// The hot keys the dialog offers, with their key codes, registered without modifiers.
struct HotKeyChoice
{
    std::string_view name;
    std::uint16_t code;
};
inline constexpr std::array<HotKeyChoice, 9> kHotKeyNames{{{"F6", 117},
                                                           {"F7", 118},
                                                           {"F8", 119},
                                                           {"F9", 120},
                                                           {"F10", 121},
                                                           {"F11", 122},
                                                           {"F12", 123},
                                                           {"HOME", 36},
                                                           {"END", 35}}};
// The key code of a name of kHotKeyNames (exact spelling); none for any other text.
std::optional<std::uint16_t> hotKeyCode(const QString& name);

// The whole number of seconds an interval text holds (spaces around it allowed), 0 when it holds
// none: the form the process-wide settings keep it in.
int intervalNumber(const QString& text);

// The seconds a timer may use for an interval text (see IntervalRow).
std::optional<int> intervalSeconds(const IntervalRow& row, const QString& text);

// The list position a remembered text stands for in a list of `count` entries.
int indexFromText(const std::optional<QString>& text, int count);

// One row of the table, whatever its kind, for walking the whole table.
struct RowDescription
{
    RegistryRoot root;
    std::string_view key;
    std::string_view name;
    enum class Stored
    {
        Number,
        Text,
    } stored;
};
// Every row above, in the order above.
std::span<const RowDescription> allRows();

} // namespace settings

// Reads and writes the rows of the settings table through the registry layer. A write creates
// the row's key when it is missing; a failed write leaves the stored value as it was and says
// why.
class Settings
{
public:
    explicit Settings(platform::Registry& registry);

    bool read(const settings::FlagRow& row);
    QString read(const settings::TextRow& row);
    QString read(const settings::IntervalRow& row);
    std::optional<std::uint32_t> read(const settings::NumberRow& row);
    // The raw text of an index row; missing reads no value.
    std::optional<QString> read(const settings::IndexRow& row);
    // The list position (see settings::indexFromText).
    int readIndex(const settings::IndexRow& row, int count);
    // True when the row's value is stored (of either type).
    bool exists(const settings::FlagRow& row);

    // The row's key, created when missing. Reading remembered values creates it first, as the
    // program always did; a failure means "nothing remembered".
    Status ensureKey(platform::RegistryRoot root, std::string_view key);

    Status write(const settings::FlagRow& row, bool on);
    Status write(const settings::TextRow& row, const QString& text);
    Status write(const settings::IntervalRow& row, const QString& text);
    Status write(const settings::NumberRow& row, std::uint32_t value);
    Status write(const settings::IndexRow& row, int index);

    // The same rows under a sub-key (the adapter rows take the adapter's GUID).
    QString read(const settings::TextRow& row, std::string_view subKey);
    Status write(const settings::TextRow& row, std::string_view subKey, const QString& text);

private:
    platform::Registry& m_registry;
};

} // namespace qv
