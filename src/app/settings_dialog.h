// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/advanced_settings.h"
#include "common/result.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qv {
struct AppState;
class Prompt;
} // namespace qv

namespace qv::app {

// The DNS changes the dialog's DNS options make: the local adapter's servers, the VPN adapter's
// servers, and the local adapter's own servers put back. Each tells the user itself when the
// system refuses a change and returns the failure. An operation left empty does nothing.
struct DnsOperations
{
    std::function<Status(const QString& servers)> setLocalDns;
    std::function<Status(const QString& servers)> setVpnDns;
    std::function<Status()> restoreLocalDns;
};

// What the settings dialog needs from the rest of the program.
struct SettingsDialogContext
{
    AppState& state;
    Prompt& prompt;
    platform::Registry& registry;
    HotKeyControl hotKey;
    DnsOperations dns;
    // Settings that apply although they could not be saved; shared by every dialog opened with
    // this context, so that reopening shows and keeps them instead of the stored ones until
    // a save succeeds.
    std::shared_ptr<std::optional<AdvancedSettings>> unsaved =
        std::make_shared<std::optional<AdvancedSettings>>();
};

// The advanced settings dialog. Every instance loads the stored settings when it is created and
// applies them to the process-wide values and the hot key, as the program's start does
// (applyStoredSettings), unless settings that could not be saved are in force. Shown, it offers the
// settings; OK makes the DNS change, checks, saves and applies them; Cancel closes without saving.
// Its controls are found by their objectNames.
class SettingsDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsDialog)

public:
    explicit SettingsDialog(const SettingsDialogContext& context, QWidget* parent = nullptr);
    ~SettingsDialog() override;

    // The last registration of the hot key by this instance (success when none was needed).
    const Status& hotKeyStatus() const { return m_hotKey; }
    // The settings as the controls hold them.
    AdvancedSettings settings() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildWidgets();
    // Loads the stored settings, shows them and applies them.
    void loadStoredSettings();
    // The steps of every showing: texts, places, the groups on offer and the hot key's state.
    void prepareToShow();
    // OK (the button `sButton1`): the DNS change, the checks, save, apply, close.
    void submit();
    // Cancel (the button `sButton2`).
    void cancel();
    // The option of a DNS choice.
    QRadioButton* dnsOption(settings::DnsChoice choice) const;
    void applyTexts();
    // Places the groups and controls so that every text has the room it needs in the current
    // language; the window is 562 x 388 unless a language's texts need more width.
    void layOut();
    void showSettings(const AdvancedSettings& settings);
    void showHotKeyStatus();
    // Makes the chosen DNS change; false when the custom list is empty (the user has been told).
    bool applyDnsChoice();
    void warn(const QString& text);

    SettingsDialogContext m_context;
    Status m_hotKey = success();

    QGroupBox* m_autoChangeGroup = nullptr;
    QCheckBox* m_autoChangeCheck = nullptr;
    QLabel* m_autoChangeIntervalLabel = nullptr;
    QLineEdit* m_autoChangeIntervalEdit = nullptr;
    QLabel* m_autoChangeSecondsLabel = nullptr;
    QCheckBox* m_autoChangeCleansCheck = nullptr;
    QGroupBox* m_hotKeyGroup = nullptr;
    QCheckBox* m_hotKeyCheck = nullptr;
    QComboBox* m_hotKeyBox = nullptr;
    QCheckBox* m_hotKeyCleansCheck = nullptr;
    QGroupBox* m_redialGroup = nullptr;
    QCheckBox* m_redialCheck = nullptr;
    QLabel* m_redialIntervalLabel = nullptr;
    QLineEdit* m_redialIntervalEdit = nullptr;
    QLabel* m_redialSecondsLabel = nullptr;
    QGroupBox* m_otherGroup = nullptr;
    QCheckBox* m_minimizeToTrayCheck = nullptr;
    QGroupBox* m_dnsGroup = nullptr;
    QRadioButton* m_keepDnsOption = nullptr;
    QRadioButton* m_restoreLocalDnsOption = nullptr;
    QRadioButton* m_googleDnsOption = nullptr;
    QRadioButton* m_openDnsOption = nullptr;
    QRadioButton* m_securityDnsOption = nullptr;
    QRadioButton* m_customDnsOption = nullptr;
    QLineEdit* m_customDnsEdit = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    // Why the enabled hot key is not in effect; hidden while it is.
    QLabel* m_hotKeyStatusLabel = nullptr;
};

} // namespace qv::app
