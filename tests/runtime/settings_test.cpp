// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/fake/memory_registry.h"
#include "runtime/settings.h"

#include <QString>
#include <gtest/gtest.h>
#include <set>
#include <utility>

using namespace qv;
namespace s = qv::settings;
using platform::MemoryRegistry;
using platform::RegistryRoot;

namespace {

// Lowercases byte by byte, so two spellings that differ only in letter case give the same text.
// The cast to unsigned char keeps bytes above 0x7F from reaching std::tolower as negative values.
std::string folded(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

} // namespace

// A fresh profile: what every row reads before anything was stored.
TEST(SettingsTable, FreshProfileReadsTheDefaults)
{
    // Each test builds its own empty in-memory registry, so nothing written by one test is seen by
    // another.
    MemoryRegistry registry;
    Settings settings(registry);
    // Each row is paired with the value it must read on a fresh profile; MinimizeToTray is the
    // only switch in this list that starts true.
    const std::pair<const s::FlagRow*, bool> flags[] = {
        {&s::SavePassword, false},  {&s::SaveAutoDial, false},     {&s::HotKeyCleans, false},
        {&s::HotKeyEnabled, false}, {&s::AutoChangeCleans, false}, {&s::AutoChangeEnabled, false},
        {&s::RedialEnabled, false}, {&s::MinimizeToTray, true},
    };
    for (const auto& [row, expected] : flags) {
        // Names the row in any failure message, since the loop body is shared by all rows.
        SCOPED_TRACE(std::string(row->name));
        EXPECT_EQ(settings.read(*row), expected);
        // Reading a default must not store it: the row still does not exist afterwards.
        EXPECT_FALSE(settings.exists(*row));
    }
    for (const s::TextRow* row : {&s::SaveLanguage, &s::UserName, &s::Password, &s::HotKeyName}) {
        SCOPED_TRACE(std::string(row->name));
        EXPECT_EQ(settings.read(*row), QString());
    }
    // Intervals read as empty text, not as their formDefault; the form default is only what the
    // dialog fills in.
    EXPECT_EQ(settings.read(s::AutoChangeInterval), QString());
    EXPECT_EQ(settings.read(s::RedialInterval), QString());
    // A missing numeric row reads as no value at all, not as zero.
    EXPECT_FALSE(settings.read(s::ProhibitIpSec).has_value());
    // A missing index reads as 0 whatever the count, even when the count is 0.
    EXPECT_EQ(settings.readIndex(s::AreaIndex, 5), 0);
    EXPECT_EQ(settings.readIndex(s::LineIndex, 0), 0);
    // What the settings dialog shows before it reads a value.
    EXPECT_EQ(s::HotKeyName.formDefault, "F6");
    EXPECT_EQ(s::AutoChangeInterval.formDefault, "180");
    EXPECT_EQ(s::RedialInterval.formDefault, "30");
    EXPECT_EQ(s::kDnsChoiceDefault, s::DnsChoice::KeepPresent);
    EXPECT_EQ(s::kDnsCustomDefault, "202.96.209.5,202.96.128.143");
}

// Written values come back; each lands under its own root and key with its stored type.
TEST(SettingsTable, WritesCreateTheKeyAndReadBack)
{
    MemoryRegistry registry;
    Settings settings(registry);
    // ASSERT rather than EXPECT: the reads below are meaningless if a write failed.
    ASSERT_TRUE(settings.write(s::SavePassword, true).ok());
    ASSERT_TRUE(settings.write(s::MinimizeToTray, false).ok());
    ASSERT_TRUE(settings.write(s::UserName, QStringLiteral(" 用户 & name ")).ok());
    ASSERT_TRUE(settings.write(s::AutoChangeInterval, QStringLiteral("45")).ok());
    ASSERT_TRUE(settings.write(s::AreaIndex, 3).ok());
    ASSERT_TRUE(settings.write(s::LineIndex, -1).ok());
    ASSERT_TRUE(settings.write(s::ProhibitIpSec, 1).ok());
    // This row takes an adapter id, which becomes the last part of the key path checked below.
    ASSERT_TRUE(
        settings.write(s::AdapterNameServer, "{A1-B2}", QStringLiteral("8.8.8.8,8.8.4.4")).ok());

    EXPECT_TRUE(settings.read(s::SavePassword));
    EXPECT_FALSE(settings.read(s::MinimizeToTray));
    // A stored false counts as existing, unlike the missing row on a fresh profile.
    EXPECT_TRUE(settings.exists(s::MinimizeToTray));
    EXPECT_EQ(settings.read(s::UserName), QStringLiteral(" 用户 & name "));
    EXPECT_EQ(settings.read(s::AutoChangeInterval), QStringLiteral("45"));
    EXPECT_EQ(settings.readIndex(s::AreaIndex, 5), 3);
    EXPECT_EQ(settings.read(s::LineIndex), QStringLiteral("-1"));
    EXPECT_EQ(settings.read(s::ProhibitIpSec), 1u);
    EXPECT_EQ(settings.read(s::AdapterNameServer, "{A1-B2}"), QStringLiteral("8.8.8.8,8.8.4.4"));

    // The stored form: switches as 32-bit numbers, everything else as text; the remembered
    // selection under the machine's root, whatever spelling of the key older versions used.
    EXPECT_EQ(registry.readNumber(RegistryRoot::CurrentUser, "Software\\qvvpnsoft", "savepassword"),
              1u);
    EXPECT_EQ(registry.readNumber(RegistryRoot::CurrentUser, "Software\\vpnclient", "taskmincheck"),
              0u);
    EXPECT_EQ(
        registry.readString(RegistryRoot::LocalMachine, "\\SOFTWARE\\qvvpnsoft", "AREACombobox2"),
        "3");
    EXPECT_EQ(registry.readString(RegistryRoot::LocalMachine,
                                  "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\"
                                  "Interfaces\\{A1-B2}",
                                  "NameServer"),
              "8.8.8.8,8.8.4.4");
}

// A value of the other type reads as missing; a refused write says so and changes nothing.
TEST(SettingsTable, WrongTypesAndRefusedWrites)
{
    MemoryRegistry registry;
    Settings settings(registry);
    // Plants values of the wrong type directly in the store, bypassing Settings.
    ASSERT_TRUE(registry.createKey(RegistryRoot::CurrentUser, "Software\\vpnclient").ok());
    ASSERT_TRUE(
        registry.writeString(RegistryRoot::CurrentUser, "Software\\vpnclient", "taskmincheck", "0")
            .ok());
    ASSERT_TRUE(
        registry.writeNumber(RegistryRoot::CurrentUser, "Software\\vpnclient", "shortcutname", 7)
            .ok());
    // The switch still reads its default true, because text under a switch name counts as missing.
    EXPECT_TRUE(settings.read(s::MinimizeToTray)) << "text in a switch reads as missing";
    EXPECT_EQ(settings.read(s::HotKeyName), QString()) << "a number in a text reads as missing";

    ASSERT_TRUE(settings.write(s::AreaIndex, 2).ok());
    // From here every write under LocalMachine is refused by the fake store.
    registry.setReadOnly(RegistryRoot::LocalMachine, true);
    const Status refused = settings.write(s::AreaIndex, 4);
    EXPECT_FALSE(refused.ok());
    EXPECT_FALSE(refused.error().message.empty());
    // The refused write of 4 left the earlier 2 in place.
    EXPECT_EQ(settings.readIndex(s::AreaIndex, 5), 2);
    // A key that cannot be created reads as nothing remembered.
    registry.setReadOnly(RegistryRoot::LocalMachine, false);
    // With the key gone and the root read-only, the key cannot be created again when Settings
    // opens it.
    ASSERT_TRUE(registry.deleteKey(RegistryRoot::LocalMachine, "Software\\qvvpnsoft").ok());
    registry.setReadOnly(RegistryRoot::LocalMachine, true);
    EXPECT_FALSE(settings.read(s::LineIndex).has_value());
    // The missing value falls back to index 0, as on a fresh profile.
    EXPECT_EQ(settings.readIndex(s::LineIndex, 5), 0);
}

// intervalSeconds accepts only plain decimal digits inside a per-row range. For AutoChangeInterval
// that range is 30 to 2000000, so "29" and "2000001" fail. For RedialInterval, 15 passes and 14
// fails. Spaces, signs, decimals and a letter O in place of zero all fail.
TEST(SettingsTable, IntervalReadingRule)
{
    struct Case
    {
        const s::IntervalRow* row;
        const char* text;
        std::optional<int> seconds;
    };
    // "99999999999" must be rejected, not wrapped into some other in-range number.
    const Case cases[] = {
        {&s::AutoChangeInterval, "180", 180},    {&s::AutoChangeInterval, "30", 30},
        {&s::AutoChangeInterval, "29", {}},      {&s::AutoChangeInterval, "", {}},
        {&s::AutoChangeInterval, "abc", {}},     {&s::AutoChangeInterval, "3O", {}},
        {&s::AutoChangeInterval, "30.5", {}},    {&s::AutoChangeInterval, " 30", {}},
        {&s::AutoChangeInterval, "-40", {}},     {&s::AutoChangeInterval, "2000000", 2000000},
        {&s::AutoChangeInterval, "2000001", {}}, {&s::AutoChangeInterval, "99999999999", {}},
        {&s::RedialInterval, "15", 15},          {&s::RedialInterval, "14", {}},
        {&s::RedialInterval, "45", 45},          {&s::RedialInterval, "0", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.row->name) + " = \"" + c.text + "\"");
        EXPECT_EQ(s::intervalSeconds(*c.row, QString::fromUtf8(c.text)), c.seconds);
    }
}

// With a count of 3 the valid indices are 0 to 2. "3", negative text, trailing junk and missing
// text all give 0; a leading plus sign is accepted, so "+1" gives 1.
TEST(SettingsTable, RememberedIndexReadingRule)
{
    const std::pair<std::optional<QString>, int> cases[] = {
        {std::nullopt, 0},         {QStringLiteral(""), 0},   {QStringLiteral("-1"), 0},
        {QStringLiteral("2"), 2},  {QStringLiteral("3"), 0},  {QStringLiteral("x"), 0},
        {QStringLiteral("1x"), 0}, {QStringLiteral("+1"), 1}, {QStringLiteral("0"), 0},
    };
    for (const auto& [text, index] : cases) {
        SCOPED_TRACE(text.value_or(QStringLiteral("(missing)")).toStdString());
        EXPECT_EQ(s::indexFromText(text, 3), index);
    }
}

// Key names match exactly and case-sensitively: "f6" fails, and names outside the table such as
// "F5" give no code.
TEST(SettingsTable, HotKeyNamesAndIntervalNumbers)
{
    EXPECT_EQ(s::hotKeyCode(QStringLiteral("F6")), 117);
    EXPECT_EQ(s::hotKeyCode(QStringLiteral("F12")), 123);
    EXPECT_EQ(s::hotKeyCode(QStringLiteral("HOME")), 36);
    EXPECT_EQ(s::hotKeyCode(QStringLiteral("END")), 35);
    EXPECT_FALSE(s::hotKeyCode(QStringLiteral("f6")).has_value());
    EXPECT_FALSE(s::hotKeyCode(QStringLiteral("F5")).has_value());
    EXPECT_FALSE(s::hotKeyCode(QString()).has_value());
    // The interval the process-wide settings keep: the whole number, 0 for any other text.
    const std::pair<const char*, int> intervals[] = {{"30", 30}, {" 45 ", 45},      {"-40", -40},
                                                     {"", 0},    {"x", 0},          {"30.5", 0},
                                                     {"3O", 0},  {"99999999999", 0}};
    for (const auto& [text, seconds] : intervals) {
        EXPECT_EQ(s::intervalNumber(QString::fromLatin1(text)), seconds) << text;
    }
}

// Every row is one value: no two rows share root, key and name (the store ignores letter case
// and the backslashes around a key).
TEST(SettingsTable, EveryRowIsADifferentValue)
{
    // insert().second is false for an id seen before, which flags the duplicate row.
    std::set<std::string> seen;
    for (const s::RowDescription& row : s::allRows()) {
        std::string key = folded(row.key);
        // Only leading backslashes are dropped, so "\\SOFTWARE\\qvvpnsoft" and
        // "Software\\qvvpnsoft" fold to the same key.
        while (!key.empty() && key.front() == '\\') {
            key.erase(0, 1);
        }
        // The id is the root's number, then the folded key, then the folded name, joined by '|'.
        // For example, AREACombobox2 under LocalMachine gives
        // "<root>|software\\qvvpnsoft|areacombobox2".
        const std::string id =
            std::to_string(static_cast<int>(row.root)) + "|" + key + "|" + folded(row.name);
        EXPECT_TRUE(seen.insert(id).second) << id;
    }
}
