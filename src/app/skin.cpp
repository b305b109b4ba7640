// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/skin.h"

#include <QApplication>
#include <QFontDatabase>
#include <QProxyStyle>

namespace qv::app {

namespace {

// The platform's style with the skin's hint timings.
class HintTimingStyle final : public QProxyStyle
{
public:
    // Only the two hint timings are replaced; every other hint, and all drawing, comes from the
    // platform style this proxy wraps.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        switch (hint) {
            // A wake-up delay of 0 shows a hint as soon as the pointer rests on a control.
            case SH_ToolTip_WakeUpDelay:
                return 0;
            // After a hint hides, the next one shows without the wake-up pause if it is asked for
            // within this many milliseconds.
            case SH_ToolTip_FallAsleepDelay:
                return 100;
            default:
                return QProxyStyle::styleHint(hint, option, widget, returnData);
        }
    }
};

} // namespace

void applySkin(QApplication& app)
{
    // The proxy is built without a base style, so it wraps the application's default style. The
    // style is set before the sheet, and the sheet then draws over it.
    QApplication::setStyle(new HintTimingStyle); // the application takes it over
    app.setStyleSheet(skinStyleSheet());
}

QString skinStyleSheet()
{
    // A raw string literal lets the sheet span lines without escapes. The #areaButton,
    // #statusPanel and [areaButton="true"] rules reach only widgets given that object name or
    // property.
    return QStringLiteral(R"(
QMainWindow, QDialog { background: #f7f3f3; }
QMenuBar { background: #b71c1c; color: white; }
QMenuBar::item { background: transparent; padding: 3px 10px; }
QMenuBar::item:selected { background: #d32f2f; }
QMenu { background: white; border: 1px solid #b71c1c; }
QMenu::item:selected { background: #ffcdd2; color: black; }
QPushButton {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #f1dede);
    border: 1px solid #c62828; border-radius: 3px; padding: 2px 8px; color: #3a0000;
}
QPushButton:hover { background: #ffebee; }
QPushButton:pressed { background: #ef9a9a; }
QPushButton:default { border: 2px solid #b71c1c; }
QPushButton:disabled { color: #a0a0a0; border-color: #d8b4b4; background: #f4f0f0; }
QGroupBox { border: 1px solid #d9a3a3; border-radius: 3px; margin-top: 8px; }
QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; color: #b71c1c; }
QComboBox, QLineEdit { border: 1px solid #c9a0a0; border-radius: 2px; padding: 1px 4px;
                       background: white; }
QComboBox:focus, QLineEdit:focus { border-color: #b71c1c; }
QComboBox QAbstractItemView { background: white; color: black; border: 1px solid #b71c1c; }
QComboBox::item { background: white; color: black; }
QComboBox::item:selected { background: #ffcdd2; color: black; }
QTreeView { border: 1px solid #c9a0a0; background: white; }
QHeaderView::section { background: #f3e4e4; border: 0; border-right: 1px solid #d9b9b9;
                       border-bottom: 1px solid #d9b9b9; padding: 2px 4px; }
QToolButton#areaButton, QPushButton[areaButton="true"] { text-align: left; }
QFrame#statusPanel { background: #efe6e6; border-top: 1px solid #c9a0a0; }
)");
}

QStringList chineseFontFamilies()
{
    // The faces of the Chinese font packages a desktop usually has, in order of preference.
    static const QStringList kPreferred{
        QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
        QStringLiteral("Source Han Sans SC"),  QStringLiteral("WenQuanYi Zen Hei"),
        QStringLiteral("Droid Sans Fallback"), QStringLiteral("AR PL UKai CN"),
        QStringLiteral("AR PL UMing CN")};
    // These are the families the font database reports as able to write Simplified Chinese, in the
    // database's order.
    const QStringList installed = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    QStringList chosen;
    for (const QString& family : kPreferred) {
        // Kept in the order of kPreferred, not the database's order. The match ignores letter
        // case, so a face the system names in another case still counts.
        if (installed.contains(family, Qt::CaseInsensitive)) {
            chosen << family;
        }
    }
    // Any other face that writes Chinese, proportional ones before fixed-pitch ones.
    QStringList fixedPitch;
    for (const QString& family : installed) {
        // A face already chosen is skipped so none appears twice, and the system's private
        // families are left out.
        if (chosen.contains(family, Qt::CaseInsensitive) ||
            QFontDatabase::isPrivateFamily(family)) {
            continue;
        }
        (QFontDatabase::isFixedPitch(family) ? fixedPitch : chosen) << family;
    }
    // Example: Noto Sans CJK SC is preferred and installed, A is proportional and B is
    // fixed-pitch, giving [Noto Sans CJK SC, A, B]. With no Chinese face installed the list is
    // empty.
    return chosen + fixedPitch;
}

QFont mainWindowFont()
{
    // 9 is a point size.
    QFont font(QStringLiteral("SimSun"), 9);
    // If no listed family is found, the font matcher falls back to a sans-serif face.
    font.setStyleHint(QFont::SansSerif);
    // The families are tried in order, so SimSun wins where it is installed. It may appear a
    // second time in the list when installed, and only the first entry matters.
    font.setFamilies(QStringList{QStringLiteral("SimSun")} + chineseFontFamilies());
    return font;
}

} // namespace qv::app
