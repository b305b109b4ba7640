// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/advanced_settings.h"
#include "common/result.h"

#include <QDialog>
#include <functional>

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
// system refuses a change and returns the failure. An operation left empty does nothing (the
// dialog's instance of the program's start never runs them).
struct DnsOperations
{
    std::function<Status(const QString& servers)> setlocaldns;
    std::function<Status(const QString& servers)> setvpndns;
    std::function<Status()> restorelocaldns;
};

// What the settings dialog needs from the rest of the program.
struct SettingsDialogContext
{
    AppState& state;
    Prompt& prompt;
    platform::Registry& registry;
    HotKeyControl hotKey;
    DnsOperations dns;
};

// The advanced settings dialog. Every instance loads the stored settings when it is created and
// applies them to the process-wide values and the hot key (the program makes one such instance
// at start and never shows it). Shown, it offers the settings; OK makes the DNS change, checks,
// saves and applies them; Cancel closes without saving.
class TForm7 final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TForm7)

public:
    explicit TForm7(const SettingsDialogContext& context, QWidget* parent = nullptr);
    ~TForm7() override;

    void FormCreate();
    void FormShow();
    void sButton1Click();
    void sButton2Click();

    // The last registration of the hot key by this instance (success when none was needed).
    const Status& hotKeyStatus() const { return m_hotKey; }
    // The settings as the controls hold them.
    AdvancedSettings settings() const;

    QGroupBox* sGroupBox1 = nullptr;
    QCheckBox* aclcheck = nullptr;
    QLabel* sLabel1 = nullptr;
    QLineEdit* acltime = nullptr;
    QLabel* sLabel2 = nullptr;
    QCheckBox* acldelcheck = nullptr;
    QGroupBox* sGroupBox2 = nullptr;
    QCheckBox* shortcutkeycheck = nullptr;
    QComboBox* shortcutname = nullptr;
    QCheckBox* shortcutdelcheck = nullptr;
    QGroupBox* sGroupBox3 = nullptr;
    QCheckBox* redialcheck = nullptr;
    QLabel* sLabel3 = nullptr;
    QLineEdit* redialtime = nullptr;
    QLabel* sLabel4 = nullptr;
    QGroupBox* sGroupBox4 = nullptr;
    QCheckBox* taskmincheck = nullptr;
    QGroupBox* sGroupBox5 = nullptr;
    QRadioButton* sRadioButton1 = nullptr;
    QRadioButton* sRadioButton2 = nullptr;
    QRadioButton* sRadioButton3 = nullptr;
    QRadioButton* sRadioButton4 = nullptr;
    QRadioButton* sRadioButton5 = nullptr;
    QRadioButton* sRadioButton6 = nullptr;
    QLineEdit* dnsiptxt = nullptr;
    QPushButton* sButton1 = nullptr;
    QPushButton* sButton2 = nullptr;
    // Why the enabled hot key is not in effect; hidden while it is.
    QLabel* hotkeystatus = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildWidgets();
    // The option of a DNS choice.
    QRadioButton* dnsOption(settings::DnsChoice choice) const;
    void applyTexts();
    // Places the groups and controls so that every text has the room it needs in the current
    // language; the window is 562 x 388 unless a language's texts need more width.
    void layOut();
    void showSettings(const AdvancedSettings& settings);
    void showHotKeyStatus();
    bool dnsAction();
    void warn(const QString& text);

    SettingsDialogContext m_context;
    Status m_hotKey = success();
};

} // namespace qv::app
