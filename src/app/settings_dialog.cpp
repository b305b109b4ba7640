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

constexpr int kWidth = 562;
constexpr int kHeight = 388;
constexpr int kMargin = 8;
constexpr int kLeftColumn = 300;
constexpr int kInner = 10;     // space between a group's border and its controls
constexpr int kGroupTop = 20;  // room for a group's title
constexpr int kRow = 24;       // row step inside a group
constexpr int kEditWidth = 50; // the interval fields
constexpr int kDnsFieldWidth = 220;
constexpr int kTitleRoom = 30; // a group title's indent and padding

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

QLabel* label(QWidget* parent, const char* name)
{
    auto* l = named(new QLabel(parent), name);
    l->setTextFormat(Qt::PlainText);
    return l;
}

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

TForm7::TForm7(const SettingsDialogContext& context, QWidget* parent)
  : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                        Qt::WindowStaysOnTopHint)
  , m_context(context)
{
    setObjectName(QStringLiteral("Form7"));
    buildWidgets();
    applyTexts();
    layOut();
    FormCreate();
}

TForm7::~TForm7() = default;

void TForm7::buildWidgets()
{
    sGroupBox2 = named(new QGroupBox(this), "sGroupBox2");
    shortcutkeycheck = named(new QCheckBox(sGroupBox2), "shortcutkeycheck");
    shortcutname = named(new QComboBox(sGroupBox2), "shortcutname");
    shortcutname->setEditable(true);
    for (const HotKeyChoice& choice : hotKeyChoices()) {
        shortcutname->addItem(fromView(choice.name));
    }
    shortcutdelcheck = named(new QCheckBox(sGroupBox2), "shortcutdelcheck");

    sGroupBox1 = named(new QGroupBox(this), "sGroupBox1");
    aclcheck = named(new QCheckBox(sGroupBox1), "aclcheck");
    sLabel1 = label(sGroupBox1, "sLabel1");
    acltime = named(new QLineEdit(sGroupBox1), "acltime");
    sLabel2 = label(sGroupBox1, "sLabel2");
    acldelcheck = named(new QCheckBox(sGroupBox1), "acldelcheck");

    sGroupBox3 = named(new QGroupBox(this), "sGroupBox3");
    redialcheck = named(new QCheckBox(sGroupBox3), "redialcheck");
    sLabel3 = label(sGroupBox3, "sLabel3");
    redialtime = named(new QLineEdit(sGroupBox3), "redialtime");
    sLabel4 = label(sGroupBox3, "sLabel4");

    sGroupBox4 = named(new QGroupBox(this), "sGroupBox4");
    taskmincheck = named(new QCheckBox(sGroupBox4), "taskmincheck");

    sGroupBox5 = named(new QGroupBox(this), "sGroupBox5");
    sRadioButton1 = named(new QRadioButton(sGroupBox5), "sRadioButton1");
    sRadioButton2 = named(new QRadioButton(sGroupBox5), "sRadioButton2");
    sRadioButton3 = named(new QRadioButton(sGroupBox5), "sRadioButton3");
    sRadioButton4 = named(new QRadioButton(sGroupBox5), "sRadioButton4");
    sRadioButton5 = named(new QRadioButton(sGroupBox5), "sRadioButton5");
    sRadioButton5->setToolTip(QString::fromUtf8(kSecureDnsHint));
    sRadioButton6 = named(new QRadioButton(sGroupBox5), "sRadioButton6");
    dnsiptxt = named(new QLineEdit(sGroupBox5), "dnsiptxt");
    dnsiptxt->setToolTip(QString::fromUtf8(kDnsFieldHint));
    // The DNS choice is not kept: every instance opens with the table's choice and custom list.
    dnsOption(settings::kDnsChoiceDefault)->setChecked(true);
    dnsiptxt->setText(fromView(settings::kDnsCustomDefault));

    hotkeystatus = label(this, "hotkeystatus");
    hotkeystatus->setWordWrap(true);
    hotkeystatus->setStyleSheet(QStringLiteral("color: red;"));
    hotkeystatus->hide();

    sButton1 = named(new QPushButton(this), "sButton1");
    sButton1->setDefault(true);
    sButton2 = named(new QPushButton(this), "sButton2");
    sButton2->setAutoDefault(false);

    connect(sButton1, &QPushButton::clicked, this, &TForm7::sButton1Click);
    connect(sButton2, &QPushButton::clicked, this, &TForm7::sButton2Click);
}

QRadioButton* TForm7::dnsOption(settings::DnsChoice choice) const
{
    switch (choice) {
        case settings::DnsChoice::KeepPresent:
            return sRadioButton1;
        case settings::DnsChoice::RestoreLocal:
            return sRadioButton2;
        case settings::DnsChoice::Google:
            return sRadioButton3;
        case settings::DnsChoice::OpenDns:
            return sRadioButton4;
        case settings::DnsChoice::SecurityDns:
            return sRadioButton5;
        case settings::DnsChoice::Custom:
            return sRadioButton6;
    }
    return sRadioButton1;
}

void TForm7::applyTexts()
{
    const int code = m_context.state.LanguageCode;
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

void TForm7::layOut()
{
    // What each group's rows need, from the texts of the current language.
    const int checkRow2 = widthOf(shortcutkeycheck) + 6 + 80;
    const int intervalRow1 = widthOf(sLabel1) + 4 + kEditWidth + 4 + widthOf(sLabel2);
    const auto title = [this](const QGroupBox* group) {
        return fontMetrics().horizontalAdvance(group->title()) + kTitleRoom;
    };
    const int left =
        std::max({kLeftColumn, 2 * kInner + checkRow2, 2 * kInner + widthOf(shortcutdelcheck),
                  2 * kInner + widthOf(aclcheck), 2 * kInner + intervalRow1,
                  2 * kInner + widthOf(acldelcheck), title(sGroupBox1), title(sGroupBox2)});
    const int intervalRow3 = widthOf(sLabel3) + 4 + kEditWidth + 4 + widthOf(sLabel4);
    const int right =
        std::max({kWidth - 3 * kMargin - kLeftColumn, 2 * kInner + widthOf(redialcheck),
                  2 * kInner + intervalRow3, 2 * kInner + widthOf(taskmincheck), title(sGroupBox3),
                  title(sGroupBox4)});
    int dnsNeed = 0;
    for (QRadioButton* radio :
         {sRadioButton1, sRadioButton2, sRadioButton3, sRadioButton4, sRadioButton5}) {
        dnsNeed = std::max(dnsNeed, widthOf(radio));
    }
    dnsNeed = std::max(dnsNeed, widthOf(sRadioButton6) + 6 + kDnsFieldWidth);
    const int width =
        std::max({kWidth, 3 * kMargin + left + right, 2 * kMargin + 2 * kInner + dnsNeed});
    const int rightLeft = width - kMargin - right;

    // Left column: the hot key, the timed change below it, the DNS choice below both.
    sGroupBox2->setGeometry(kMargin, kMargin, left, kGroupTop + 2 * kRow + 4);
    placeRow({{shortcutkeycheck, widthOf(shortcutkeycheck)}, {shortcutname, 80}}, kInner,
             kGroupTop);
    placeRow({{shortcutdelcheck, left - 2 * kInner}}, kInner, kGroupTop + kRow);

    const int top1 = sGroupBox2->geometry().bottom() + 1 + 6;
    sGroupBox1->setGeometry(kMargin, top1, left, kGroupTop + 3 * kRow + 4);
    placeRow({{aclcheck, left - 2 * kInner}}, kInner, kGroupTop);
    placeRow({{sLabel1, widthOf(sLabel1)}, {acltime, kEditWidth}, {sLabel2, widthOf(sLabel2)}},
             kInner, kGroupTop + kRow);
    placeRow({{acldelcheck, left - 2 * kInner}}, kInner, kGroupTop + 2 * kRow);

    // Right column: the redial, and the other options below it.
    sGroupBox3->setGeometry(rightLeft, kMargin, right, kGroupTop + 2 * kRow + 4);
    placeRow({{redialcheck, right - 2 * kInner}}, kInner, kGroupTop);
    placeRow({{sLabel3, widthOf(sLabel3)}, {redialtime, kEditWidth}, {sLabel4, widthOf(sLabel4)}},
             kInner, kGroupTop + kRow);
    const int top4 = sGroupBox3->geometry().bottom() + 1 + 6;
    sGroupBox4->setGeometry(rightLeft, top4, right, kGroupTop + kRow + 4);
    placeRow({{taskmincheck, right - 2 * kInner}}, kInner, kGroupTop);

    // The DNS choice across the window, below the left column.
    const int top5 = sGroupBox1->geometry().bottom() + 1 + 6;
    sGroupBox5->setGeometry(kMargin, top5, width - 2 * kMargin, kGroupTop + 6 * 22 + 4);
    int y = kGroupTop;
    for (QRadioButton* radio :
         {sRadioButton1, sRadioButton2, sRadioButton3, sRadioButton4, sRadioButton5}) {
        placeRow({{radio, width - 2 * kMargin - 2 * kInner}}, kInner, y);
        y += 22;
    }
    placeRow({{sRadioButton6, widthOf(sRadioButton6)}, {dnsiptxt, kDnsFieldWidth}}, kInner, y, 6);

    // The buttons at the bottom right; the hot key's state to their left.
    const int buttonTop = kHeight - kMargin - 28;
    sButton2->setGeometry(width - kMargin - 90, buttonTop, 90, 28);
    sButton1->setGeometry(width - kMargin - 90 - 8 - 90, buttonTop, 90, 28);
    const int statusTop = sGroupBox5->geometry().bottom() + 1 + 2;
    hotkeystatus->setGeometry(kMargin, statusTop, sButton1->x() - 2 * kMargin,
                              kHeight - statusTop - 2);

    setFixedSize(width, kHeight);
}

void TForm7::FormCreate()
{
    const AdvancedSettings stored = loadAdvancedSettings(m_context.registry);
    showSettings(stored);
    m_hotKey = applyAdvancedSettings(stored, m_context.state, m_context.hotKey);
}

void TForm7::showSettings(const AdvancedSettings& s)
{
    shortcutdelcheck->setChecked(s.shortcutdelcheck);
    shortcutkeycheck->setChecked(s.shortcutkeycheck);
    shortcutname->setEditText(s.shortcutname);
    acldelcheck->setChecked(s.acldelcheck);
    aclcheck->setChecked(s.aclcheck);
    acltime->setText(s.acltime);
    redialcheck->setChecked(s.redialcheck);
    redialtime->setText(s.redialtime);
    taskmincheck->setChecked(s.taskmincheck);
}

AdvancedSettings TForm7::settings() const
{
    AdvancedSettings s;
    s.shortcutdelcheck = shortcutdelcheck->isChecked();
    s.shortcutkeycheck = shortcutkeycheck->isChecked();
    s.shortcutname = shortcutname->currentText();
    s.acldelcheck = acldelcheck->isChecked();
    s.aclcheck = aclcheck->isChecked();
    s.acltime = acltime->text();
    s.redialcheck = redialcheck->isChecked();
    s.redialtime = redialtime->text();
    s.taskmincheck = taskmincheck->isChecked();
    return s;
}

void TForm7::showEvent(QShowEvent* event)
{
    if (!event->spontaneous()) {
        FormShow();
    }
    QDialog::showEvent(event);
}

void TForm7::FormShow()
{
    // 1. Texts, and the places they need.
    applyTexts();
    layOut();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }

    // 2. The line change and its hot key are offered only when the service says so; without
    // them the redial and the other options move up and left, the DNS choice up.
    const bool rotation = m_context.state.RotationSwitch == QLatin1String("2");
    sGroupBox1->setVisible(rotation);
    sGroupBox2->setVisible(rotation);
    if (!rotation) {
        sGroupBox4->move(sGroupBox4->x(), sGroupBox3->y());
        sGroupBox3->move(sGroupBox1->x(), sGroupBox3->y());
        sGroupBox5->move(sGroupBox5->x(), sGroupBox1->y());
    }

    // 3. While connected only the DNS choice can change.
    const bool connected = m_context.state.VpnConnected;
    for (QWidget* w : std::initializer_list<QWidget*>{
             sGroupBox1, sGroupBox2, sGroupBox3, sGroupBox4, aclcheck, acltime, acldelcheck,
             sLabel1, sLabel2, sLabel3, sLabel4, shortcutkeycheck, shortcutname, shortcutdelcheck,
             redialcheck, redialtime, taskmincheck}) {
        w->setEnabled(!connected);
    }
    for (QLabel* l : {sLabel1, sLabel2, sLabel3, sLabel4}) {
        l->setStyleSheet(connected ? QStringLiteral("color: #a0a0a0;") : QString());
    }
    showHotKeyStatus();
}

void TForm7::showHotKeyStatus()
{
    const bool failed = shortcutkeycheck->isChecked() && !m_hotKey.ok();
    if (!failed) {
        hotkeystatus->hide();
        return;
    }
    const int code = m_context.state.LanguageCode;
    const QString reason =
        pickText(code, hotKeyFailureText(m_hotKey.error()))
            .arg(shortcutname->currentText(), QString::fromStdString(m_hotKey.error().message));
    hotkeystatus->setText(pickText(code, settingsmsg::HotKeyInactive).arg(reason));
    hotkeystatus->setVisible(m_context.state.RotationSwitch == QLatin1String("2"));
}

void TForm7::warn(const QString& text)
{
    m_context.prompt.message(applicationTitle(m_context.state.LanguageCode), text,
                             Prompt::Icon::Warning);
}

bool TForm7::dnsAction()
{
    const DnsOperations& dns = m_context.dns;
    const auto setBoth = [&](const QString& servers) {
        // The local adapter first; when it fails the VPN adapter is left alone. The DNS control
        // has told the user about a refusal already.
        if (dns.setlocaldns && dns.setlocaldns(servers) && dns.setvpndns) {
            (void)dns.setvpndns(servers);
        }
    };
    if (sRadioButton2->isChecked()) {
        if (dns.restorelocaldns) {
            (void)dns.restorelocaldns(); // a refusal has been told; the settings go on
        }
    } else if (sRadioButton3->isChecked()) {
        setBoth(fromView(settings::kDnsGoogle));
    } else if (sRadioButton4->isChecked()) {
        setBoth(fromView(settings::kDnsOpenDns));
    } else if (sRadioButton5->isChecked()) {
        setBoth(fromView(settings::kDnsSecurity));
    } else if (sRadioButton6->isChecked()) {
        if (dnsiptxt->text().isEmpty()) {
            warn(pickText(m_context.state.LanguageCode, settingsmsg::DnsEmpty));
            return false;
        }
        setBoth(dnsiptxt->text());
    }
    return true;
}

void TForm7::sButton1Click()
{
    const int code = m_context.state.LanguageCode;
    // 1. The DNS change is made even when a later check refuses the settings.
    if (!dnsAction()) {
        return;
    }
    // 2-6. The checks.
    const AdvancedSettings chosen = settings();
    if (const auto refusal = checkAdvancedSettings(chosen)) {
        const QString text = pickText(code, refusal->message);
        warn(refusal->quoted.isNull() ? text : text.arg(refusal->quoted));
        return;
    }
    // 7. Save and apply.
    const Status saved = saveAdvancedSettings(chosen, m_context.registry);
    m_hotKey = applyAdvancedSettings(chosen, m_context.state, m_context.hotKey);
    if (!saved) {
        warn(pickText(code, settingsmsg::SaveFailed)
                 .arg(QString::fromStdString(saved.error().message)));
    }
    if (chosen.shortcutkeycheck && !m_hotKey) {
        // The settings are kept; the dialog stays open so that another key can be chosen.
        showHotKeyStatus();
        warn(pickText(code, hotKeyFailureText(m_hotKey.error()))
                 .arg(chosen.shortcutname, QString::fromStdString(m_hotKey.error().message)));
        return;
    }
    // 8. Close.
    accept();
}

void TForm7::sButton2Click()
{
    reject();
}

} // namespace qv::app
