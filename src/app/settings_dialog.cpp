// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings_dialog.h"

#include "app/settings_dialog_texts.h"
#include "common/app_state.h"
#include "common/language.h"
#include "common/prompt.h"
#include "common/text_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>

namespace qv::app {

namespace {

// The design size of the dialog. layOut() can make it wider than 562 for longer texts, but the
// height always stays 388.
constexpr int kWidth = 562;
constexpr int kHeight = 388;
constexpr int kMargin = 8;
// The narrowest the left column may be; the right column's narrowest is then 562 - 3*8 - 300 =
// 238.
constexpr int kLeftColumn = 300;
constexpr int kInner = 10;     // space between a group's border and its controls
constexpr int kGroupTop = 20;  // room for a group's title
constexpr int kRow = 24;       // row step inside a group
constexpr int kEditWidth = 50; // the interval fields
constexpr int kDnsFieldWidth = 220;
constexpr int kTitleRoom = 30; // a group title's indent and padding

// A string_view need not end in a null, so its size is passed explicitly and the bytes are read as
// UTF-8.
QString fromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

template<class T>
T* named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Labels are plain text, so a translated caption is shown as written.
QLabel* label(QWidget* parent, const char* name)
{
    auto* l = named(new QLabel(parent), name);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// A size hint follows the widget's current text and font, so these widths are only right after
// applyTexts() has run.
int widthOf(const QWidget* w)
{
    return w->sizeHint().width();
}

// Places a row of widgets from x, each at its own width, `gap` apart; returns the right edge.
int placeRow(std::initializer_list<std::pair<QWidget*, int>> row, int x, int y, int gap = 4)
{
    for (const auto& [widget, width] : row) {
        widget->setGeometry(x, y, width, 22);
        x += width + gap;
    }
    return x - gap;
}

} // namespace

// The window has a title, a system menu and a close button but no minimise or maximise buttons,
// and it stays on top. The order of steps matters: layOut() measures the texts that applyTexts()
// has just set, and loadStoredSettings() then fills the widgets that have been placed.
SettingsDialog::SettingsDialog(const SettingsDialogContext& context, QWidget* parent)
  : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                        Qt::WindowStaysOnTopHint)
  , m_context(context)
{
    setObjectName(QStringLiteral("Form7"));
    buildWidgets();
    applyTexts();
    layOut();
    loadStoredSettings();
}

SettingsDialog::~SettingsDialog() = default;

void SettingsDialog::buildWidgets()
{
    m_hotKeyGroup = named(new QGroupBox(this), "sGroupBox2");
    m_hotKeyCheck = named(new QCheckBox(m_hotKeyGroup), "shortcutkeycheck");
    m_hotKeyBox = named(new QComboBox(m_hotKeyGroup), "shortcutname");
    // The hot key box is editable, so a name outside hotKeyChoices() can be typed in; submit()
    // checks it through settings::hotKeyCode().
    m_hotKeyBox->setEditable(true);
    for (const HotKeyChoice& choice : hotKeyChoices()) {
        m_hotKeyBox->addItem(fromView(choice.name));
    }
    m_hotKeyCleansCheck = named(new QCheckBox(m_hotKeyGroup), "shortcutdelcheck");

    m_autoChangeGroup = named(new QGroupBox(this), "sGroupBox1");
    m_autoChangeCheck = named(new QCheckBox(m_autoChangeGroup), "aclcheck");
    m_autoChangeIntervalLabel = label(m_autoChangeGroup, "sLabel1");
    m_autoChangeIntervalEdit = named(new QLineEdit(m_autoChangeGroup), "acltime");
    m_autoChangeSecondsLabel = label(m_autoChangeGroup, "sLabel2");
    m_autoChangeCleansCheck = named(new QCheckBox(m_autoChangeGroup), "acldelcheck");

    m_redialGroup = named(new QGroupBox(this), "sGroupBox3");
    m_redialCheck = named(new QCheckBox(m_redialGroup), "redialcheck");
    m_redialIntervalLabel = label(m_redialGroup, "sLabel3");
    m_redialIntervalEdit = named(new QLineEdit(m_redialGroup), "redialtime");
    m_redialSecondsLabel = label(m_redialGroup, "sLabel4");

    m_otherGroup = named(new QGroupBox(this), "sGroupBox4");
    m_minimizeToTrayCheck = named(new QCheckBox(m_otherGroup), "taskmincheck");

    m_dnsGroup = named(new QGroupBox(this), "sGroupBox5");
    m_keepDnsOption = named(new QRadioButton(m_dnsGroup), "sRadioButton1");
    m_restoreLocalDnsOption = named(new QRadioButton(m_dnsGroup), "sRadioButton2");
    m_googleDnsOption = named(new QRadioButton(m_dnsGroup), "sRadioButton3");
    m_openDnsOption = named(new QRadioButton(m_dnsGroup), "sRadioButton4");
    m_securityDnsOption = named(new QRadioButton(m_dnsGroup), "sRadioButton5");
    m_securityDnsOption->setToolTip(QString::fromUtf8(kSecureDnsHint));
    m_customDnsOption = named(new QRadioButton(m_dnsGroup), "sRadioButton6");
    m_customDnsEdit = named(new QLineEdit(m_dnsGroup), "dnsiptxt");
    m_customDnsEdit->setToolTip(QString::fromUtf8(kDnsFieldHint));
    // The DNS choice is not kept: every instance opens with the table's choice and custom list.
    dnsOption(settings::kDnsChoiceDefault)->setChecked(true);
    m_customDnsEdit->setText(fromView(settings::kDnsCustomDefault));

    m_hotKeyStatusLabel = label(this, "hotkeystatus");
    m_hotKeyStatusLabel->setWordWrap(true);
    m_hotKeyStatusLabel->setStyleSheet(QStringLiteral("color: red;"));
    m_hotKeyStatusLabel->hide();

    m_okButton = named(new QPushButton(this), "sButton1");
    m_okButton->setDefault(true);
    m_cancelButton = named(new QPushButton(this), "sButton2");
    m_cancelButton->setAutoDefault(false);

    // OK and Cancel are the only ways through which the dialog applies or drops the settings it
    // shows.
    connect(m_okButton, &QPushButton::clicked, this, &SettingsDialog::submit);
    connect(m_cancelButton, &QPushButton::clicked, this, &SettingsDialog::cancel);
}

// Maps each DNS choice to its radio button; a value outside the listed cases falls back to the
// keep-present button.
QRadioButton* SettingsDialog::dnsOption(settings::DnsChoice choice) const
{
    switch (choice) {
        case settings::DnsChoice::KeepPresent:
            return m_keepDnsOption;
        case settings::DnsChoice::RestoreLocal:
            return m_restoreLocalDnsOption;
        case settings::DnsChoice::Google:
            return m_googleDnsOption;
        case settings::DnsChoice::OpenDns:
            return m_openDnsOption;
        case settings::DnsChoice::SecurityDns:
            return m_securityDnsOption;
        case settings::DnsChoice::Custom:
            return m_customDnsOption;
    }
    return m_keepDnsOption;
}

// Each table entry is matched to a child by objectName; when no child has that name, every
// qobject_cast gets null and the entry is skipped. For Traditional Chinese, an entry with its own
// traditional source is converted from that source instead of being taken from the table.
void SettingsDialog::applyTexts()
{
    const int code = m_context.state.languageCode;
    setWindowTitle(pickText(code, kSettingsCaption));
    for (const SettingsText& entry : settingsDialogTexts()) {
        QObject* object = findChild<QObject*>(QString::fromLatin1(entry.objectName));
        QString value = pickText(code, entry.text);
        if (code == kLanguageTraditional && entry.traditionalSource) {
            value = ToTraditional(QString::fromUtf8(entry.traditionalSource));
        }
        if (auto* l = qobject_cast<QLabel*>(object)) {
            l->setText(value);
        } else if (auto* button = qobject_cast<QAbstractButton*>(object)) {
            button->setText(value);
        } else if (auto* group = qobject_cast<QGroupBox*>(object)) {
            group->setTitle(value);
        }
    }
}

void SettingsDialog::layOut()
{
    // What each group's rows need, from the texts of the current language.
    const int checkRow2 = widthOf(m_hotKeyCheck) + 6 + 80;
    const int intervalRow1 =
        widthOf(m_autoChangeIntervalLabel) + 4 + kEditWidth + 4 + widthOf(m_autoChangeSecondsLabel);
    const auto title = [this](const QGroupBox* group) {
        return fontMetrics().horizontalAdvance(group->title()) + kTitleRoom;
    };
    // Each column is as wide as its widest row plus the group's inner padding on both sides, or as
    // wide as its widest group title, and never narrower than its minimum.
    const int left =
        std::max({kLeftColumn, 2 * kInner + checkRow2, 2 * kInner + widthOf(m_hotKeyCleansCheck),
                  2 * kInner + widthOf(m_autoChangeCheck), 2 * kInner + intervalRow1,
                  2 * kInner + widthOf(m_autoChangeCleansCheck), title(m_autoChangeGroup),
                  title(m_hotKeyGroup)});
    const int intervalRow3 =
        widthOf(m_redialIntervalLabel) + 4 + kEditWidth + 4 + widthOf(m_redialSecondsLabel);
    const int right =
        std::max({kWidth - 3 * kMargin - kLeftColumn, 2 * kInner + widthOf(m_redialCheck),
                  2 * kInner + intervalRow3, 2 * kInner + widthOf(m_minimizeToTrayCheck),
                  title(m_redialGroup), title(m_otherGroup)});
    int dnsNeed = 0;
    for (QRadioButton* radio : {m_keepDnsOption, m_restoreLocalDnsOption, m_googleDnsOption,
                                m_openDnsOption, m_securityDnsOption}) {
        dnsNeed = std::max(dnsNeed, widthOf(radio));
    }
    dnsNeed = std::max(dnsNeed, widthOf(m_customDnsOption) + 6 + kDnsFieldWidth);
    // With short texts both columns keep their minimums: 3*8 + 300 + 238 = 562 = kWidth, so the
    // dialog keeps its design width. The DNS rows alone can also widen it.
    const int width =
        std::max({kWidth, 3 * kMargin + left + right, 2 * kMargin + 2 * kInner + dnsNeed});
    // At the minimums the right column starts at 562 - 8 - 238 = 316, which is 8 + 300 + 8, one
    // margin after the left column.
    const int rightLeft = width - kMargin - right;

    // Left column: the hot key, the timed change below it, the DNS choice below both.
    m_hotKeyGroup->setGeometry(kMargin, kMargin, left, kGroupTop + 2 * kRow + 4);
    placeRow({{m_hotKeyCheck, widthOf(m_hotKeyCheck)}, {m_hotKeyBox, 80}}, kInner, kGroupTop);
    placeRow({{m_hotKeyCleansCheck, left - 2 * kInner}}, kInner, kGroupTop + kRow);

    // bottom() is y + height - 1, so adding 1 gives the edge and 6 the gap: 8 + 72 = 80, so the
    // next group starts at 86.
    const int top1 = m_hotKeyGroup->geometry().bottom() + 1 + 6;
    m_autoChangeGroup->setGeometry(kMargin, top1, left, kGroupTop + 3 * kRow + 4);
    placeRow({{m_autoChangeCheck, left - 2 * kInner}}, kInner, kGroupTop);
    placeRow({{m_autoChangeIntervalLabel, widthOf(m_autoChangeIntervalLabel)},
              {m_autoChangeIntervalEdit, kEditWidth},
              {m_autoChangeSecondsLabel, widthOf(m_autoChangeSecondsLabel)}},
             kInner, kGroupTop + kRow);
    placeRow({{m_autoChangeCleansCheck, left - 2 * kInner}}, kInner, kGroupTop + 2 * kRow);

    // Right column: the redial, and the other options below it.
    m_redialGroup->setGeometry(rightLeft, kMargin, right, kGroupTop + 2 * kRow + 4);
    placeRow({{m_redialCheck, right - 2 * kInner}}, kInner, kGroupTop);
    placeRow({{m_redialIntervalLabel, widthOf(m_redialIntervalLabel)},
              {m_redialIntervalEdit, kEditWidth},
              {m_redialSecondsLabel, widthOf(m_redialSecondsLabel)}},
             kInner, kGroupTop + kRow);
    const int top4 = m_redialGroup->geometry().bottom() + 1 + 6;
    m_otherGroup->setGeometry(rightLeft, top4, right, kGroupTop + kRow + 4);
    placeRow({{m_minimizeToTrayCheck, right - 2 * kInner}}, kInner, kGroupTop);

    // The DNS choice across the window, below the left column.
    const int top5 = m_autoChangeGroup->geometry().bottom() + 1 + 6;
    // Six rows 22 apart make a group 20 + 132 + 4 = 156 high. It starts at 86 + 96 + 6 = 188 and
    // ends at 343.
    m_dnsGroup->setGeometry(kMargin, top5, width - 2 * kMargin, kGroupTop + 6 * 22 + 4);
    int y = kGroupTop;
    for (QRadioButton* radio : {m_keepDnsOption, m_restoreLocalDnsOption, m_googleDnsOption,
                                m_openDnsOption, m_securityDnsOption}) {
        placeRow({{radio, width - 2 * kMargin - 2 * kInner}}, kInner, y);
        y += 22;
    }
    placeRow({{m_customDnsOption, widthOf(m_customDnsOption)}, {m_customDnsEdit, kDnsFieldWidth}},
             kInner, y, 6);

    // The buttons at the bottom right; the hot key's state to their left.
    const int buttonTop = kHeight - kMargin - 28;
    m_cancelButton->setGeometry(width - kMargin - 90, buttonTop, 90, 28);
    m_okButton->setGeometry(width - kMargin - 90 - 8 - 90, buttonTop, 90, 28);
    // Below a DNS group that ends at 343, the status starts at 346 and is 388 - 346 - 2 = 40 high;
    // its width stops one margin before the OK button.
    const int statusTop = m_dnsGroup->geometry().bottom() + 1 + 2;
    m_hotKeyStatusLabel->setGeometry(kMargin, statusTop, m_okButton->x() - 2 * kMargin,
                                     kHeight - statusTop - 2);

    // The height is fixed at 388 whatever the texts, and only the width follows them.
    setFixedSize(width, kHeight);
}

// Settings that failed to save earlier in this run take precedence over the stored ones. They are
// shown, and then applied with the live hot key control, which also sets the starting hot key
// status.
void SettingsDialog::loadStoredSettings()
{
    const AdvancedSettings stored = m_context.unsaved && m_context.unsaved->has_value()
                                        ? **m_context.unsaved
                                        : loadAdvancedSettings(m_context.registry);
    showSettings(stored);
    m_hotKey = applyAdvancedSettings(stored, m_context.state.settings, m_context.hotKey);
}

void SettingsDialog::showSettings(const AdvancedSettings& s)
{
    m_hotKeyCleansCheck->setChecked(s.hotKeyCleans);
    m_hotKeyCheck->setChecked(s.hotKeyEnabled);
    m_hotKeyBox->setEditText(s.hotKeyName);
    m_autoChangeCleansCheck->setChecked(s.autoChangeCleans);
    m_autoChangeCheck->setChecked(s.autoChangeEnabled);
    m_autoChangeIntervalEdit->setText(s.autoChangeInterval);
    m_redialCheck->setChecked(s.redialEnabled);
    m_redialIntervalEdit->setText(s.redialInterval);
    m_minimizeToTrayCheck->setChecked(s.minimizeToTray);
}

// Reads the widgets back into settings; the hot key name is whatever text the box holds, typed or
// chosen.
AdvancedSettings SettingsDialog::settings() const
{
    AdvancedSettings s;
    s.hotKeyCleans = m_hotKeyCleansCheck->isChecked();
    s.hotKeyEnabled = m_hotKeyCheck->isChecked();
    s.hotKeyName = m_hotKeyBox->currentText();
    s.autoChangeCleans = m_autoChangeCleansCheck->isChecked();
    s.autoChangeEnabled = m_autoChangeCheck->isChecked();
    // Spaces around a typed number are no part of it.
    s.autoChangeInterval = m_autoChangeIntervalEdit->text().trimmed();
    s.redialEnabled = m_redialCheck->isChecked();
    s.redialInterval = m_redialIntervalEdit->text().trimmed();
    s.minimizeToTray = m_minimizeToTrayCheck->isChecked();
    return s;
}

// Only a show the program asks for prepares the dialog again. A spontaneous show from the window
// system, such as a restore, keeps the positions that prepareToShow() has already adjusted.
void SettingsDialog::showEvent(QShowEvent* event)
{
    if (!event->spontaneous()) {
        prepareToShow();
    }
    QDialog::showEvent(event);
}

void SettingsDialog::prepareToShow()
{
    // 1. Texts, and the places they need.
    applyTexts();
    layOut();
    // When no primary screen is known, the dialog stays where it is.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }

    // 2. The line change and its hot key are offered only when the service says so; without
    // them the redial and the other options move up and left, the DNS choice up.
    const bool rotation = m_context.state.service.rotationOffered;
    m_autoChangeGroup->setVisible(rotation);
    m_hotKeyGroup->setVisible(rotation);
    // These moves are made after a fresh layOut(), so they always start from the full layout. With
    // the example numbers, the other options go up to y 8 in the right column, the redial moves
    // left to x 8, and the DNS choice rises from 188 to 86.
    if (!rotation) {
        m_otherGroup->move(m_otherGroup->x(), m_redialGroup->y());
        m_redialGroup->move(m_autoChangeGroup->x(), m_redialGroup->y());
        m_dnsGroup->move(m_dnsGroup->x(), m_autoChangeGroup->y());
    }

    // 3. While connected only the DNS choice can change; the locked groups say why.
    const bool connected = m_context.state.dial.connected;
    const QString lockedTip =
        connected ? pickText(m_context.state.languageCode, settingsmsg::LockedWhileConnected)
                  : QString();
    // An empty tooltip clears the reason once the connection is down.
    for (QWidget* group : {m_autoChangeGroup, m_hotKeyGroup, m_redialGroup, m_otherGroup}) {
        group->setToolTip(lockedTip);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_autoChangeGroup, m_hotKeyGroup, m_redialGroup, m_otherGroup, m_autoChangeCheck,
             m_autoChangeIntervalEdit, m_autoChangeCleansCheck, m_autoChangeIntervalLabel,
             m_autoChangeSecondsLabel, m_redialIntervalLabel, m_redialSecondsLabel, m_hotKeyCheck,
             m_hotKeyBox, m_hotKeyCleansCheck, m_redialCheck, m_redialIntervalEdit,
             m_minimizeToTrayCheck}) {
        w->setEnabled(!connected);
    }
    // While connected these labels are greyed by a style sheet, and the empty sheet returns them
    // to their normal colour.
    for (QLabel* l : {m_autoChangeIntervalLabel, m_autoChangeSecondsLabel, m_redialIntervalLabel,
                      m_redialSecondsLabel}) {
        l->setStyleSheet(connected ? QStringLiteral("color: #a0a0a0;") : QString());
    }
    showHotKeyStatus();
}

void SettingsDialog::showHotKeyStatus()
{
    // Shows a failure only while the hot key is switched on and the last registration or apply
    // left an error in m_hotKey.
    const bool failed = m_hotKeyCheck->isChecked() && !m_hotKey.ok();
    if (!failed) {
        m_hotKeyStatusLabel->hide();
        return;
    }
    const int code = m_context.state.languageCode;
    const QString reason =
        pickText(code, hotKeyFailureText(m_hotKey.error()))
            .arg(m_hotKeyBox->currentText(), QString::fromStdString(m_hotKey.error().message));
    m_hotKeyStatusLabel->setText(pickText(code, settingsmsg::HotKeyInactive).arg(reason));
    // The status stays hidden when the service offers no rotation, since the hot key group is
    // hidden then too.
    m_hotKeyStatusLabel->setVisible(m_context.state.service.rotationOffered);
}

// A blocking warning titled with the application's name in the current language.
void SettingsDialog::warn(const QString& text)
{
    m_context.prompt.message(applicationTitle(m_context.state.languageCode), text,
                             Prompt::Icon::Warning);
}

// Returns false only when the custom choice is picked with an empty field. Keep-present changes
// nothing, and an operation that was not supplied is skipped.
bool SettingsDialog::applyDnsChoice()
{
    const DnsOperations& dns = m_context.dns;
    const auto setBoth = [&](const QString& servers) {
        // The local adapter first; when it fails the VPN adapter is left alone. The DNS control
        // has told the user about a refusal already.
        if (dns.setLocalDns && dns.setLocalDns(servers) && dns.setVpnDns) {
            (void)dns.setVpnDns(servers);
        }
    };
    if (m_restoreLocalDnsOption->isChecked()) {
        if (dns.restoreLocalDns) {
            (void)dns.restoreLocalDns(); // a refusal has been told; the settings go on
        }
    } else if (m_googleDnsOption->isChecked()) {
        setBoth(fromView(settings::kDnsGoogle));
    } else if (m_openDnsOption->isChecked()) {
        setBoth(fromView(settings::kDnsOpenDns));
    } else if (m_securityDnsOption->isChecked()) {
        setBoth(fromView(settings::kDnsSecurity));
    } else if (m_customDnsOption->isChecked()) {
        if (m_customDnsEdit->text().isEmpty()) {
            warn(pickText(m_context.state.languageCode, settingsmsg::DnsEmpty));
            return false;
        }
        setBoth(m_customDnsEdit->text());
    }
    return true;
}

// Any return before accept() leaves the dialog open with what the user entered.
void SettingsDialog::submit()
{
    const int code = m_context.state.languageCode;
    // 1. The DNS change is made even when a later check refuses the settings.
    if (!applyDnsChoice()) {
        return;
    }
    // 2-6. The checks.
    const AdvancedSettings chosen = settings();
    // A refusal with a null quoted value has no %1 to fill, so its text is shown as it is.
    if (const auto refusal = checkAdvancedSettings(chosen)) {
        const QString text = pickText(code, refusal->message);
        warn(refusal->quoted.isNull() ? text : text.arg(refusal->quoted));
        return;
    }
    // 7. The hot key first: a key that cannot be had leaves everything as it was, and the
    // dialog stays open so that another key can be chosen (or Cancel changes nothing).
    HotKeyControl hotKey = m_context.hotKey;
    if (const auto key = settings::hotKeyCode(chosen.hotKeyName);
        chosen.hotKeyEnabled && key && hotKey.registerKey) {
        if (Status registered = hotKey.registerKey(*key); !registered) {
            // The failure is kept so that the status label shows it; nothing has been saved or
            // applied at this point.
            m_hotKey = std::move(registered);
            showHotKeyStatus();
            warn(pickText(code, hotKeyFailureText(m_hotKey.error()))
                     .arg(chosen.hotKeyName, QString::fromStdString(m_hotKey.error().message)));
            return;
        }
        // Registered just now: applying the settings does not register it twice.
        hotKey.registerKey = [](std::uint16_t) { return success(); };
    }
    // 8. Save and apply. Settings that could not be saved still apply, until the program ends.
    const Status saved = saveAdvancedSettings(chosen, m_context.registry);
    m_hotKey = applyAdvancedSettings(chosen, m_context.state.settings, hotKey);
    if (m_context.unsaved) {
        *m_context.unsaved = saved ? std::nullopt : std::optional<AdvancedSettings>(chosen);
    }
    if (!saved) {
        warn(pickText(code, settingsmsg::SaveFailed)
                 .arg(QString::fromStdString(saved.error().message)));
    }
    // 9. Close.
    accept();
}

void SettingsDialog::cancel()
{
    // Closes without applying anything; a DNS change made by an earlier OK that was then refused
    // stays in place.
    reject();
}

} // namespace qv::app
