// SPDX-License-Identifier: GPL-3.0-or-later
// The advanced settings dialog with the main window's hot key and the in-memory OS layer: how
// stored settings are read at start, what OK checks, saves and applies, what the DNS options do,
// and what the dialog says when the hot key cannot be had.
#include "app/advanced_settings.h"
#include "app/main_window.h"
#include "app/settings_dialog.h"
#include "app/window_openers.h"
#include "common/app_state.h"
#include "platform/fake/fake_hotkeys.h"
#include "platform/fake/memory_registry.h"
#include "platform/platform.h"
#include "runtime/settings.h"
#include "support/modal.h"
#include "support/named_child.h"
#include "support/recording_prompt.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qv;
using platform::RegistryRoot;

namespace {

using qv::test::named;

// Registry key, under the current user, where the dialog's values are kept. The last test uses it
// to pick the dialog's rows out of the settings table.
constexpr char kKey[] = "Software\\vpnclient";

// A stored value: a number (check box) or a text.
struct Stored
{
    // Value name under kKey. store() writes it as a number when number holds one, otherwise it
    // writes text as a string.
    const char* name;
    std::optional<std::uint32_t> number;
    const char* text = nullptr;
};

// A control of the dialog by its objectName.
template<class T>
T* control(const QWidget& dialog, const char* name)
{
    // A missing control fails the running test and names the control. Null is still returned to
    // the caller.
    T* found = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}
QCheckBox* check(const QWidget& dialog, const char* name)
{
    return control<QCheckBox>(dialog, name);
}
QLineEdit* edit(const QWidget& dialog, const char* name)
{
    return control<QLineEdit>(dialog, name);
}
QComboBox* keyBox(const QWidget& dialog)
{
    return control<QComboBox>(dialog, "shortcutname");
}
QGroupBox* group(const QWidget& dialog, const char* name)
{
    return control<QGroupBox>(dialog, name);
}
QRadioButton* option(const QWidget& dialog, const char* name)
{
    return control<QRadioButton>(dialog, name);
}
void press(const QWidget& dialog, const char* name)
{
    control<QPushButton>(dialog, name)->click();
}

// Fixture: a fake platform with an in-memory registry and hot keys, a main window over it, and a
// DNS layer that records calls. Every test in this file gets its own fixture.
class SettingsDialogTest : public ::testing::Test
{
protected:
    // appFolder gets a trailing slash after the temporary folder's path. rotationOffered starts
    // true, so the rotation groups are shown unless a test turns it off. The window's exit
    // callback does nothing.
    SettingsDialogTest()
      : platform(platform::createFakePlatform())
    {
        state.appFolder = folder.path() + QLatin1Char('/');
        state.service.rotationOffered = true;
        window = std::make_unique<app::MainWindow>(state, platform, prompt, [](int) {});
    }

    platform::MemoryRegistry& registry()
    {
        // The cast assumes the fake platform's registry object is a MemoryRegistry. The test needs
        // that type's setReadOnly and valueExists.
        return static_cast<platform::MemoryRegistry&>(*platform.registry);
    }
    platform::FakeHotKeys& hotKeys()
    {
        return static_cast<platform::FakeHotKeys&>(*platform.hotKeys);
    }
    // Creates the key before each write. The first test calls this once per value, so createKey
    // must succeed when the key already exists.
    void store(std::initializer_list<Stored> values)
    {
        ASSERT_TRUE(registry().createKey(RegistryRoot::CurrentUser, kKey));
        for (const Stored& v : values) {
            if (v.number) {
                ASSERT_TRUE(
                    registry().writeNumber(RegistryRoot::CurrentUser, kKey, v.name, *v.number));
            } else {
                ASSERT_TRUE(
                    registry().writeString(RegistryRoot::CurrentUser, kKey, v.name, v.text));
            }
        }
    }
    // Reads back a text value. nullopt means the value is absent, which some tests check with
    // has_value.
    std::optional<std::string> text(const char* name)
    {
        return registry().readString(RegistryRoot::CurrentUser, kKey, name);
    }
    // Reads back a number value, with nullopt when it is absent.
    std::optional<std::uint32_t> number(const char* name)
    {
        return registry().readNumber(RegistryRoot::CurrentUser, kKey, name);
    }

    // Each callback appends a tagged line to dnsCalls, so a test can compare the exact calls and
    // their order. Only the local change can fail, and only while localFails is set; it then
    // returns Error 5.
    app::DnsOperations recordingDns()
    {
        app::DnsOperations dns;
        dns.setLocalDns = [this](const QString& servers) -> Status {
            dnsCalls << QStringLiteral("local ") + servers;
            return localFails ? Status(Error{5, "refused"}) : success();
        };
        dns.setVpnDns = [this](const QString& servers) -> Status {
            dnsCalls << QStringLiteral("vpn ") + servers;
            return success();
        };
        dns.restoreLocalDns = [this]() -> Status {
            dnsCalls << QStringLiteral("restore");
            return success();
        };
        return dns;
    }

    // One context for every opening, as the window keeps one.
    app::SettingsDialogContext context()
    {
        // The context is built on the first opening, after the test body has set state such as
        // languageCode. Every later opening reuses it.
        if (!m_context) {
            m_context.emplace(
                app::settingsDialogContext(*window, state, prompt, platform, recordingDns()));
        }
        return *m_context;
    }

    // A dialog as the menu opens it: created (which loads and applies) and shown.
    std::unique_ptr<app::SettingsDialog> open()
    {
        // Constructing the dialog reads the stored settings and applies them. show() is what makes
        // the isVisible checks meaningful, since a dialog closed by OK or Cancel is hidden again.
        auto dialog = std::make_unique<app::SettingsDialog>(context());
        dialog->show();
        return dialog;
    }

    // Members are constructed in declaration order, so folder exists before the constructor body
    // reads its path.
    QTemporaryDir folder;
    AppState state;
    platform::Platform platform;
    test::RecordingPrompt prompt;
    // Declared last, so it is destroyed first, before the state, platform and prompt it was built
    // with.
    std::unique_ptr<app::MainWindow> window;
    // Calls recorded by recordingDns, in order, as "local …", "vpn …" or "restore".
    QStringList dnsCalls;
    // When set, the local DNS change reports failure.
    bool localFails = false;

private:
    // Holds the shared context once the first open() has built it.
    std::optional<app::SettingsDialogContext> m_context;
};

// The settings of a stored profile, as the program's start reads and applies them and as a
// dialog shows them.
TEST_F(SettingsDialogTest, StoredValuesAreReadByTheirRulesAtStart)
{
    // One stored profile, with what a dialog shows for it and what applying it at start leaves in
    // the state and the hot keys.
    struct Row
    {
        const char* what;
        std::vector<Stored> stored;
        // What the dialog shows.
        bool hotKey, rotation, redial, minimise;
        const char* keyName;
        const char* rotationTime;
        const char* redialTime;
        // What the process values become, and the key registered (0: none).
        const char* interval; // text of settings.rotationInterval ("" while rotation is off)
        const char* redialInterval;
        std::uint16_t registered;
    };
    // Rotation times below 30 and redial times below 15 fall back to the defaults 180 and 30. So
    // do non-numbers like "abc" and "1e3", a leading space in " 20", and 2000001, while "30" and
    // "15" are kept. Times of a feature that is off leave the interval at "" (0). A check box
    // stored as text is ignored, so aclcheck stays off and taskmincheck stays on. A name not in
    // the list (F5) is shown but not registered.
    const Row rows[] = {
        {"fresh profile", {}, false, false, false, true, "F6", "180", "30", "", "", 0},
        {"everything on",
         {{"shortcutkeycheck", 1u},
          {"shortcutdelcheck", 1u},
          {"shortcutname", std::nullopt, "F9"},
          {"aclcheck", 1u},
          {"acldelcheck", 1u},
          {"acltime", std::nullopt, "45"},
          {"redialcheck", 1u},
          {"redialtime", std::nullopt, "20"},
          {"taskmincheck", 0u}},
         true,
         true,
         true,
         false,
         "F9",
         "45",
         "20",
         "45",
         "20",
         120},
        {"times missing",
         {{"aclcheck", 1u}, {"redialcheck", 1u}},
         false,
         true,
         true,
         true,
         "F6",
         "180",
         "30",
         "180",
         "30",
         0},
        {"times not numbers",
         {{"aclcheck", 1u},
          {"acltime", std::nullopt, "abc"},
          {"redialcheck", 1u},
          {"redialtime", std::nullopt, "1e3"}},
         false,
         true,
         true,
         true,
         "F6",
         "180",
         "30",
         "180",
         "30",
         0},
        {"times below their minimum",
         {{"aclcheck", 1u},
          {"acltime", std::nullopt, "29"},
          {"redialcheck", 1u},
          {"redialtime", std::nullopt, "14"}},
         false,
         true,
         true,
         true,
         "F6",
         "180",
         "30",
         "180",
         "30",
         0},
        {"times too long for a timer",
         {{"aclcheck", 1u},
          {"acltime", std::nullopt, "2000001"},
          {"redialcheck", 1u},
          {"redialtime", std::nullopt, " 20"}},
         false,
         true,
         true,
         true,
         "F6",
         "180",
         "30",
         "180",
         "30",
         0},
        {"times at their minimum",
         {{"aclcheck", 1u},
          {"acltime", std::nullopt, "30"},
          {"redialcheck", 1u},
          {"redialtime", std::nullopt, "15"}},
         false,
         true,
         true,
         true,
         "F6",
         "30",
         "15",
         "30",
         "15",
         0},
        {"times of a feature that is off are not read",
         {{"acltime", std::nullopt, "45"}, {"redialtime", std::nullopt, "20"}},
         false,
         false,
         false,
         true,
         "F6",
         "180",
         "30",
         "",
         "",
         0},
        // A missing or emptied name is no key: F6 is not taken desktop-wide behind the user's back.
        {"hot key on without a name",
         {{"shortcutkeycheck", 1u}},
         true,
         false,
         false,
         true,
         "",
         "180",
         "30",
         "",
         "",
         0},
        {"hot key on with its name emptied",
         {{"shortcutkeycheck", 1u}, {"shortcutname", std::nullopt, ""}},
         true,
         false,
         false,
         true,
         "",
         "180",
         "30",
         "",
         "",
         0},
        {"hot key name not in the list",
         {{"shortcutkeycheck", 1u}, {"shortcutname", std::nullopt, "F5"}},
         true,
         false,
         false,
         true,
         "F5",
         "180",
         "30",
         "",
         "",
         0},
        {"check box stored as text",
         {{"aclcheck", std::nullopt, "1"}, {"taskmincheck", std::nullopt, "0"}},
         false,
         false,
         false,
         true,
         "F6",
         "180",
         "30",
         "",
         "",
         0},
    };
    // Each row starts from an empty key and fresh state, so nothing from the previous row carries
    // over.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        (void)registry().deleteKey(RegistryRoot::CurrentUser, kKey); // absent on the first row
        for (const Stored& v : row.stored) {
            store({v});
        }
        // A fresh AppState receives this row's applied settings.
        AppState fresh;
        // Each row gets its own hot key table, so registrations from earlier rows cannot satisfy
        // or spoil the check at the end.
        platform::FakeHotKeys keys;
        app::HotKeyControl hotKey;
        // Every registration uses id 1. Release unregisters that id.
        hotKey.registerKey = [&keys](std::uint16_t key) { return keys.registerKey(1, key); };
        hotKey.release = [&keys] { (void)keys.unregisterKey(1); };
        (void)app::applyStoredSettings(registry(), fresh.settings, hotKey);

        // A dialog opens with the same settings (its own process values and no hot key here).
        AppState other;
        // The dialog gets its own AppState and an empty hot key control. Its own load-and-apply
        // therefore touches neither fresh nor keys, and it is never shown.
        const app::SettingsDialog shown({other, prompt, registry(), {}, recordingDns()});
        EXPECT_FALSE(shown.isVisible());
        EXPECT_EQ(check(shown, "shortcutkeycheck")->isChecked(), row.hotKey);
        EXPECT_EQ(check(shown, "aclcheck")->isChecked(), row.rotation);
        EXPECT_EQ(check(shown, "redialcheck")->isChecked(), row.redial);
        EXPECT_EQ(check(shown, "taskmincheck")->isChecked(), row.minimise);
        EXPECT_EQ(keyBox(shown)->currentText(), QString::fromLatin1(row.keyName));
        EXPECT_EQ(edit(shown, "acltime")->text(), QString::fromLatin1(row.rotationTime));
        EXPECT_EQ(edit(shown, "redialtime")->text(), QString::fromLatin1(row.redialTime));

        // The intervals as the state keeps them: the whole number of the text, 0 for none.
        const auto seconds = [](const char* text) {
            return settings::intervalNumber(QString::fromLatin1(text));
        };
        EXPECT_EQ(fresh.settings.hotKeyEnabled, row.hotKey);
        EXPECT_EQ(fresh.settings.rotationEnabled, row.rotation);
        EXPECT_EQ(fresh.settings.redialEnabled, row.redial);
        EXPECT_EQ(fresh.settings.minimizeToTray, row.minimise);
        EXPECT_EQ(fresh.settings.rotationInterval, seconds(row.interval));
        EXPECT_EQ(fresh.settings.redialInterval, seconds(row.redialInterval));
        // The name is kept only while the hot key is on; otherwise it is an empty string.
        EXPECT_EQ(fresh.settings.hotKeyName,
                  row.hotKey ? QString::fromLatin1(row.keyName) : QString());
        // Each listed key must be registered exactly when its code equals row.registered. A row
        // with 0 therefore expects none of them registered.
        for (const app::HotKeyChoice& choice : app::hotKeyChoices()) {
            EXPECT_EQ(keys.isRegistered(choice.code), choice.code == row.registered) << choice.name;
        }
    }
}

TEST_F(SettingsDialogTest, OkSavesAppliesAndTheNextStartReadsTheSame)
{
    // Starts from a fresh profile, so every stored value checked below was written by this OK.
    auto dialog = open();
    // The dialog opens at a fixed size of 562 by 388.
    EXPECT_EQ(dialog->size(), QSize(562, 388));
    check(*dialog, "shortcutkeycheck")->setChecked(true);
    keyBox(*dialog)->setCurrentText(QStringLiteral("F8"));
    check(*dialog, "shortcutdelcheck")->setChecked(true);
    check(*dialog, "aclcheck")->setChecked(true);
    edit(*dialog, "acltime")->setText(QStringLiteral("60"));
    check(*dialog, "taskmincheck")->setChecked(false);
    edit(*dialog, "redialtime")->setText(QStringLiteral("25")); // kept although redial is off
    // sButton1 is OK. It must close the dialog accepted without any message box.
    press(*dialog, "sButton1");
    EXPECT_TRUE(prompt.boxes.empty()) << prompt.lastText().toStdString();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);

    // Check boxes are stored as numbers 1 or 0 and times as text. Unticked boxes such as
    // acldelcheck and redialcheck are written as 0, not left out.
    EXPECT_EQ(number("shortcutkeycheck"), 1u);
    EXPECT_EQ(number("shortcutdelcheck"), 1u);
    EXPECT_EQ(text("shortcutname"), "F8");
    EXPECT_EQ(number("aclcheck"), 1u);
    EXPECT_EQ(number("acldelcheck"), 0u);
    EXPECT_EQ(text("acltime"), "60");
    EXPECT_EQ(number("redialcheck"), 0u);
    EXPECT_EQ(text("redialtime"), "25");
    EXPECT_EQ(number("taskmincheck"), 0u);

    // The same choices are now in force in the shared state, without a restart.
    EXPECT_TRUE(state.settings.hotKeyEnabled);
    EXPECT_EQ(state.settings.hotKeyName, QStringLiteral("F8"));
    EXPECT_TRUE(state.settings.hotKeyCleans);
    EXPECT_TRUE(state.settings.rotationEnabled);
    EXPECT_EQ(state.settings.rotationInterval, 60);
    EXPECT_FALSE(state.settings.rotationCleans);
    EXPECT_FALSE(state.settings.redialEnabled);
    EXPECT_FALSE(state.settings.minimizeToTray);
    // The key rotates the line through the main window's hot key.
    EXPECT_TRUE(hotKeys().isRegistered(119));
    // Counts how often the rotate action fires.
    int rotations = 0;
    QObject::connect(named<QAction>(*window, "onechangeline"), &QAction::triggered,
                     [&rotations] { ++rotations; });
    // The change the key starts waits on the window's clock: time passes while the loop runs.
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, &clock, [this] {
        static_cast<platform::ManualTimers&>(*platform.timers).advance(500);
    });
    // Started before the key press so the clock already runs when pollHotKeys waits.
    clock.start(0);
    hotKeys().press(119);
    // Polls the fake for the pressed key; the press must fire the rotate action exactly once.
    window->pollHotKeys();
    clock.stop();
    EXPECT_EQ(rotations, 1);

    // The next opening shows what was kept; clearing the hot key releases it at once.
    auto again = open();
    EXPECT_TRUE(check(*again, "shortcutkeycheck")->isChecked());
    EXPECT_EQ(keyBox(*again)->currentText(), QStringLiteral("F8"));
    EXPECT_EQ(edit(*again, "acltime")->text(), QStringLiteral("60"));
    EXPECT_FALSE(check(*again, "taskmincheck")->isChecked());
    // Unticking the hot key and pressing OK must unregister code 119 and remove the "MyHotKey"
    // atom.
    check(*again, "shortcutkeycheck")->setChecked(false);
    press(*again, "sButton1");
    EXPECT_FALSE(hotKeys().isRegistered(119));
    EXPECT_FALSE(state.settings.hotKeyEnabled);
    EXPECT_FALSE(hotKeys().atomExists("MyHotKey"));

    // Cancel keeps nothing.
    auto cancelled = open();
    check(*cancelled, "aclcheck")->setChecked(false);
    press(*cancelled, "sButton2");
    EXPECT_EQ(number("aclcheck"), 1u);
    EXPECT_TRUE(state.settings.rotationEnabled);

    // What OK wrote is exactly the settings table's rows of the dialog, each of its type.
    for (const settings::RowDescription& row : settings::allRows()) {
        // Rows of other roots or keys are not written by this dialog.
        if (row.root != RegistryRoot::CurrentUser || row.key != kKey) {
            continue;
        }
        const std::string name(row.name);
        SCOPED_TRACE(name);
        if (row.stored == settings::RowDescription::Stored::Number) {
            EXPECT_TRUE(number(name.c_str()).has_value());
        } else {
            EXPECT_TRUE(text(name.c_str()).has_value());
        }
    }
}

TEST_F(SettingsDialogTest, RefusedSettingsKeepTheDialogOpenAndSaveNothing)
{
    // Checks, rotation and redial choices, and typed texts; message is the single warning OK must
    // show.
    struct Row
    {
        bool rotation, redial;
        const char* rotationTime;
        const char* redialTime;
        const char* message; // nullptr: accepted
    };
    // Worked bounds: "29" and "-40" both get the below-30 message. "4x", "99999999999" and
    // "2000001" are not whole numbers of seconds, while 2000000 is accepted. " 45 " is trimmed and
    // stored as "45". Redial has its own empty and below-15 messages.
    const Row rows[] = {
        {true, true, "180", "30", "Auto redial and Auto Change IP cannot simultaneously enabled"},
        {false, false, "", "30", "Interval can not be empty"},
        {false, false, "29", "30", "Interval Time cannot be less than 30 seconds"},
        {false, false, "-40", "30", "Interval Time cannot be less than 30 seconds"},
        {false, false, "4x", "30", "'4x' is not a valid whole number of seconds"},
        {false, false, "99999999999", "30", "'99999999999' is not a valid whole number of seconds"},
        {false, false, "2000001", "30", "'2000001' is not a valid whole number of seconds"},
        {false, false, "2000000", "30", nullptr},
        {false, false, " 45 ", "30", nullptr}, // typed with spaces: saved as 45
        {false, true, "180", "", "auto redial Interval can not be empty"},
        {false, true, "180", "14", "auto redial Interval Time cannot be less than 15 seconds"},
        {true, false, "30", "15", nullptr},
        {false, true, "30", "15", nullptr},
    };
    // With this language code the messages compared below are the English ones.
    state.languageCode = 2;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.rotationTime) + "/" + row.redialTime);
        (void)registry().deleteKey(RegistryRoot::CurrentUser, kKey); // absent on the first row
        // Clears earlier warnings, so the size check counts only this row's.
        prompt.boxes.clear();
        auto dialog = open();
        check(*dialog, "aclcheck")->setChecked(row.rotation);
        check(*dialog, "redialcheck")->setChecked(row.redial);
        edit(*dialog, "acltime")->setText(QString::fromLatin1(row.rotationTime));
        edit(*dialog, "redialtime")->setText(QString::fromLatin1(row.redialTime));
        press(*dialog, "sButton1");
        if (!row.message) {
            EXPECT_TRUE(prompt.boxes.empty()) << prompt.lastText().toStdString();
            EXPECT_FALSE(dialog->isVisible());
            // An accepted rotation time is stored as its trimmed text.
            EXPECT_EQ(text("acltime"),
                      QString::fromLatin1(row.rotationTime).trimmed().toStdString());
            continue;
        }
        // A refused OK shows exactly one warning, with the warning icon and the program caption.
        ASSERT_EQ(prompt.boxes.size(), 1u);
        EXPECT_EQ(prompt.boxes[0].text, QString::fromLatin1(row.message));
        EXPECT_EQ(prompt.boxes[0].icon, Prompt::Icon::Warning);
        EXPECT_EQ(prompt.boxes[0].caption, QStringLiteral("QV Network Client v8.5"));
        // The dialog stays open and nothing is written, not even the valid fields.
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(registry().valueExists(RegistryRoot::CurrentUser, kKey, "acltime"));
    }
}

TEST_F(SettingsDialogTest, DnsOptionsRunBeforeTheChecks)
{
    // A DNS option button, an optional custom list for the edit box, and the DNS calls OK must
    // make.
    struct Row
    {
        const char* option;
        const char* custom;
        QStringList calls;
    };
    // Option 1 makes no call and option 2 only restores. Options 3 to 5 set a fixed pair on the
    // local then the VPN adapter. Option 6 passes the edit's text unchanged, spaces included.
    const Row rows[] = {
        {"sRadioButton1", "", {}},
        {"sRadioButton2", "", {"restore"}},
        {"sRadioButton3", "", {"local 8.8.8.8,8.8.4.4", "vpn 8.8.8.8,8.8.4.4"}},
        {"sRadioButton4",
         "",
         {"local 208.67.222.222,208.67.220.220", "vpn 208.67.222.222,208.67.220.220"}},
        {"sRadioButton5",
         "",
         {"local 114.114.114.119,114.114.115.119", "vpn 114.114.114.119,114.114.115.119"}},
        {"sRadioButton6", "1.1.1.1, 9.9.9.9", {"local 1.1.1.1, 9.9.9.9", "vpn 1.1.1.1, 9.9.9.9"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.calls.join(QLatin1Char('|')).toStdString());
        dnsCalls.clear();
        auto dialog = open();
        // Each opening starts on option 1 with the preset list in the edit box.
        EXPECT_TRUE(option(*dialog, "sRadioButton1")->isChecked());
        EXPECT_EQ(edit(*dialog, "dnsiptxt")->text(), QStringLiteral("202.96.209.5,202.96.128.143"));
        option(*dialog, row.option)->setChecked(true);
        // Only the custom row types a list.
        if (*row.custom) {
            edit(*dialog, "dnsiptxt")->setText(QString::fromLatin1(row.custom));
        }
        // Both features on is refused, but the DNS change has been made.
        check(*dialog, "aclcheck")->setChecked(true);
        check(*dialog, "redialcheck")->setChecked(true);
        press(*dialog, "sButton1");
        EXPECT_EQ(dnsCalls, row.calls);
        // The refused dialog stays open.
        EXPECT_TRUE(dialog->isVisible());
    }

    // An empty custom list is refused before anything else; a refused local change skips the
    // VPN adapter.
    dnsCalls.clear();
    prompt.boxes.clear();
    // Opened with the default language code, so the message compared is the Chinese one.
    auto dialog = open();
    option(*dialog, "sRadioButton6")->setChecked(true);
    // An empty custom list is refused before any DNS call or save.
    edit(*dialog, "dnsiptxt")->clear();
    press(*dialog, "sButton1");
    EXPECT_EQ(prompt.lastText(), QStringLiteral("DNS IP不能为空"));
    EXPECT_TRUE(dnsCalls.isEmpty());
    EXPECT_FALSE(registry().valueExists(RegistryRoot::CurrentUser, kKey, "acltime"));
    // A failing local change must stop before the VPN change. The settings are still accepted and
    // the dialog closes.
    localFails = true;
    auto other = open();
    option(*other, "sRadioButton3")->setChecked(true);
    press(*other, "sButton1");
    EXPECT_EQ(dnsCalls, QStringList{QStringLiteral("local 8.8.8.8,8.8.4.4")});
    EXPECT_FALSE(other->isVisible()); // the settings themselves were taken
}

TEST_F(SettingsDialogTest, AHotKeyThatCannotBeHadIsExplained)
{
    // Taken by another program when the settings are applied at start: the dialog says so
    // when it is opened, and again when OK cannot register the key.
    store({{"shortcutkeycheck", 1u}, {"shortcutname", std::nullopt, "F7"}});
    // The fake now refuses every registration.
    hotKeys().setRefuse(true);
    state.languageCode = 2;
    auto dialog = open();
    // The dialog shows, on opening, why the key is not active.
    EXPECT_TRUE(control<QLabel>(*dialog, "hotkeystatus")->isVisible());
    EXPECT_EQ(control<QLabel>(*dialog, "hotkeystatus")->text(),
              QStringLiteral("Hot key not active: The hot key F7 could not be registered: another "
                             "program already uses this key. Choose another key."));
    // The refused key is tried before anything is saved or applied: the redial ticked with it
    // is neither stored nor in force, so Cancel would change nothing.
    check(*dialog, "redialcheck")->setChecked(true);
    press(*dialog, "sButton1");
    // One box with the same reason, and the dialog stays open.
    ASSERT_EQ(prompt.boxes.size(), 1u);
    EXPECT_EQ(prompt.boxes[0].text,
              QStringLiteral("The hot key F7 could not be registered: another program already "
                             "uses this key. Choose another key."));
    EXPECT_TRUE(dialog->isVisible());
    // The stored name is still the F7 written at the start of the test.
    EXPECT_EQ(text("shortcutname"), "F7"); // the choice is kept
    // redialcheck was never stored, and the state keeps redial off.
    EXPECT_FALSE(number("redialcheck").has_value());
    EXPECT_FALSE(state.settings.redialEnabled);

    // Another key once the program lets go: accepted, and the explanation goes.
    hotKeys().setRefuse(false);
    keyBox(*dialog)->setCurrentText(QStringLiteral("F10"));
    press(*dialog, "sButton1");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(hotKeys().isRegistered(121));

    // The texts for the other reasons.
    struct Row
    {
        Error error;
        const char* english;
    };
    // NoDisplay has its own text. Error code 3 has none, so it falls to the general text, which
    // puts the error message in %2.
    for (const Row& row :
         {Row{{platform::hotkeyerror::NoDisplay, "no X display"},
              "The hot key %1 could not be registered: there is no display to take global keys "
              "from."},
          Row{{3, "the keyboard has no key for code 36"},
              "The hot key %1 could not be registered (%2)."}}) {
        // Only the English template is compared.
        EXPECT_STREQ(app::hotKeyFailureText(row.error).english, row.english);
    }
}

// Settings that cannot be written apply until the program ends, as the warning says: opening
// the dialog again (and cancelling it) keeps them instead of going back to the stored ones.
TEST_F(SettingsDialogTest, SettingsThatCannotBeSavedApplyUntilTheProgramEnds)
{
    // Stored so the key exists with redial off before writes start failing.
    store({{"redialcheck", 0u}});
    // While read-only, every write under the current user root fails.
    registry().setReadOnly(RegistryRoot::CurrentUser, true);
    state.languageCode = 2;
    auto dialog = open();
    check(*dialog, "redialcheck")->setChecked(true);
    edit(*dialog, "redialtime")->setText(QStringLiteral("40"));
    // A failed save still closes the dialog and puts the settings in force. The warning says they
    // could not be saved.
    press(*dialog, "sButton1");
    ASSERT_EQ(prompt.boxes.size(), 1u);
    EXPECT_TRUE(prompt.boxes[0].text.startsWith(QStringLiteral("The settings could not be saved")))
        << prompt.lastText().toStdString();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(state.settings.redialEnabled);
    EXPECT_EQ(state.settings.redialInterval, 40);

    // Reopening, then closing with either Cancel or OK, must show and keep the in-force values.
    // The stored 0 must not be brought back.
    for (const char* closeWith : {"sButton2", "sButton1"}) {
        SCOPED_TRACE(closeWith);
        // Replacing the pointer destroys the previous dialog.
        dialog = open();
        EXPECT_TRUE(check(*dialog, "redialcheck")->isChecked());
        EXPECT_EQ(edit(*dialog, "redialtime")->text(), QStringLiteral("40"));
        EXPECT_TRUE(state.settings.redialEnabled);
        EXPECT_EQ(state.settings.redialInterval, 40);
        press(*dialog, closeWith);
    }

    // Once a save succeeds, the stored settings are the ones a new dialog reads.
    registry().setReadOnly(RegistryRoot::CurrentUser, false);
    dialog = open();
    press(*dialog, "sButton1");
    EXPECT_EQ(number("redialcheck"), 1u);
    // Writing 0 behind the dialog's back shows that a new dialog now reads the store, not the
    // values held since the failed save.
    ASSERT_TRUE(registry().writeNumber(RegistryRoot::CurrentUser, kKey, "redialcheck", 0u));
    dialog = open();
    EXPECT_FALSE(check(*dialog, "redialcheck")->isChecked());
}

TEST_F(SettingsDialogTest, WithoutRotationOrWhileConnectedTheGroupsChange)
{
    auto dialog = open();
    // The positions used when rotation is offered are the reference for the moved layout below.
    const QRect group1 = group(*dialog, "sGroupBox1")->geometry();
    const QRect group3 = group(*dialog, "sGroupBox3")->geometry();
    dialog->close();

    // Without rotation, groups 1 and 2 are hidden. Group 3 takes group 1's x and keeps its own y,
    // group 4 stays on group 3's row, and group 5 rises to group 1's y.
    state.service.rotationOffered = false;
    auto without = open();
    EXPECT_FALSE(group(*without, "sGroupBox1")->isVisible());
    EXPECT_FALSE(group(*without, "sGroupBox2")->isVisible());
    EXPECT_EQ(group(*without, "sGroupBox3")->pos(), QPoint(group1.x(), group3.y()));
    EXPECT_EQ(group(*without, "sGroupBox4")->y(), group3.y());
    EXPECT_EQ(group(*without, "sGroupBox5")->y(), group1.y());
    // Nothing overlaps after the move.
    const QList<QGroupBox*> shown{group(*without, "sGroupBox3"), group(*without, "sGroupBox4"),
                                  group(*without, "sGroupBox5")};
    // Every pair of distinct visible groups must not intersect.
    for (QGroupBox* a : shown) {
        for (QGroupBox* b : shown) {
            EXPECT_TRUE(a == b || !a->geometry().intersects(b->geometry()))
                << a->objectName().toStdString() << " " << b->objectName().toStdString();
        }
    }
    without->close();

    state.service.rotationOffered = true;
    // While connected, the feature and hot key controls are disabled. The DNS group, its options,
    // its edit and OK stay usable.
    state.dial.connected = true;
    auto connected = open();
    for (QWidget* w : std::initializer_list<QWidget*>{
             check(*connected, "aclcheck"), edit(*connected, "acltime"),
             check(*connected, "shortcutkeycheck"), keyBox(*connected),
             check(*connected, "redialcheck"), edit(*connected, "redialtime"),
             check(*connected, "taskmincheck")}) {
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    }
    EXPECT_TRUE(group(*connected, "sGroupBox5")->isEnabled());
    EXPECT_TRUE(option(*connected, "sRadioButton3")->isEnabled());
    EXPECT_TRUE(edit(*connected, "dnsiptxt")->isEnabled());
    EXPECT_TRUE(control<QPushButton>(*connected, "sButton1")->isEnabled());
    // The locked groups say why they are locked; the DNS group needs no word.
    for (const char* name : {"sGroupBox1", "sGroupBox2", "sGroupBox3", "sGroupBox4"}) {
        // Each locked group carries a tooltip; group 5 has none.
        EXPECT_FALSE(group(*connected, name)->toolTip().isEmpty()) << name;
    }
    EXPECT_TRUE(group(*connected, "sGroupBox5")->toolTip().isEmpty());
}

// A stored hot key that cannot be had at start, or that works only inside the program's
// windows, is told once the window first shows (a box here: the test has no notification area),
// without waiting for the user.
TEST_F(SettingsDialogTest, AHotKeyProblemAtStartIsToldAtTheFirstShow)
{
    // How the fake hot keys behave, and a fragment the first-show notice must contain.
    struct Case
    {
        const char* what;
        bool refuse, onlyOwnWindows;
        const char* told; // nullptr: nothing
    };
    const Case cases[] = {
        {"taken", true, false,
         "The hot key F9 could not be registered: another program already uses this key."},
        {"own windows only", false, true, "the hot key F9 works only while a window of this"},
        {"fine", false, false, nullptr},
    };
    state.languageCode = 2;
    // Stored once for all cases. Each case installs the openers again, which applies F9.
    store({{"shortcutkeycheck", 1u}, {"shortcutname", std::nullopt, "F9"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new window per case, so its first-show pass runs again.
        window = std::make_unique<app::MainWindow>(state, platform, prompt, [](int) {});
        // Must be set before installWindowOpeners, which applies the stored key.
        hotKeys().setRefuse(c.refuse);
        hotKeys().onlyOwnWindows = c.onlyOwnWindows;
        prompt.boxes.clear();
        app::installWindowOpeners(*window, state, prompt, platform);
        // Installing applies the settings but reports nothing yet.
        EXPECT_TRUE(prompt.boxes.empty()) << "nothing is said before the window shows";
        window->show();
        // The first-show pass is where the problem is told, as a notice, once.
        window->runFirstShowPass();
        if (!c.told) {
            EXPECT_TRUE(prompt.boxes.empty()) << prompt.lastText().toStdString();
            continue;
        }
        ASSERT_EQ(prompt.boxes.size(), 1u);
        EXPECT_TRUE(prompt.boxes[0].notice);
        EXPECT_TRUE(prompt.boxes[0].text.contains(QString::fromLatin1(c.told)))
            << prompt.boxes[0].text.toStdString();
    }
    // Leaves the fake accepting registrations again.
    hotKeys().setRefuse(false);
}

TEST_F(SettingsDialogTest, MenuAndTrayOpenAFreshDialog)
{
    // The stored settings apply as the openers are installed, with no dialog.
    store({{"shortcutkeycheck", 1u}, {"shortcutname", std::nullopt, "F9"}});
    // Installing the openers applies the stored F9 (code 120) without creating any dialog.
    app::installWindowOpeners(*window, state, prompt, platform);
    EXPECT_TRUE(state.settings.hotKeyEnabled);
    EXPECT_EQ(state.settings.hotKeyName, QStringLiteral("F9"));
    EXPECT_TRUE(hotKeys().isRegistered(120));
    EXPECT_TRUE(window->findChildren<app::SettingsDialog*>().isEmpty());

    // Both opener actions are tried in turn with the same expectations.
    for (QAction* opener : {named<QAction>(*window, "N15"), named<QAction>(*window, "N16")}) {
        SCOPED_TRACE(opener->objectName().toStdString());
        // Runs when the modal settings dialog appears. Each opening must show 180 even though the
        // previous one typed 90 and was cancelled, so every opening builds a new dialog.
        test::whenModal<app::SettingsDialog>([](app::SettingsDialog* dialog) {
            EXPECT_EQ(edit(*dialog, "acltime")->text(), QStringLiteral("180"));
            edit(*dialog, "acltime")->setText(QStringLiteral("90"));
            press(*dialog, "sButton2");
        });
        opener->trigger();
    }
    // No dialog stays behind.
    EXPECT_TRUE(window->findChildren<app::SettingsDialog*>().isEmpty());
}

} // namespace
