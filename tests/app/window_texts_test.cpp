// SPDX-License-Identifier: GPL-3.0-or-later
// Every window of the program in each of its three languages: no visible text is left in another
// language, no label, button or group title is cut off by its widget or by the window, and no
// Chinese character is drawn without a glyph.
// Also: the sign-in window's language switch changes the main window and the tray menu at once.
#include "app/main_window.h"
#include "app/settings_dialog.h"
#include "app/sign_in_gate.h"
#include "app/skin.h"
#include "app/window_openers.h"
#include "catalogue/speed_test_window.h"
#include "common/app_state.h"
#include "common/language.h"
#include "common/text_helpers.h"
#include "platform/platform.h"
#include "service/account_windows.h"
#include "service/notice_board.h"
#include "service/sign_in_window.h"
#include "service/update_prompt.h"
#include "support/modal.h"
#include "support/named_child.h"
#include "support/recording_prompt.h"
#include "support/sign_in_steps.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextLayout>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace qv;

namespace {

using qv::test::named;

// Texts the program keeps in every language: the mode buttons and the notice board's caption
// have no other language, and "QQ/MSN:" reads the same in all.
const QStringList kFixedTexts{QStringLiteral("模式一"), QStringLiteral("模式二"),
                              QStringLiteral("公告栏"), QStringLiteral("QQ/MSN:")};

bool hasHan(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x3400 && c.unicode() <= 0x9FFF) {
            return true;
        }
    }
    return false;
}

bool hasLatinWord(const QString& text)
{
    int run = 0;
    for (const QChar c : text) {
        run = (c.unicode() < 0x80 && c.isLetter()) ? run + 1 : 0;
        if (run >= 3) {
            return true;
        }
    }
    return false;
}

// Why a text shown in the language `code` is in another language, or empty when it is not.
QString wrongLanguage(const QString& text, int code)
{
    if (text.isEmpty() || kFixedTexts.contains(text)) {
        return {};
    }
    if (code == kLanguageEnglish) {
        return hasHan(text) ? QStringLiteral("Chinese text in English") : QString();
    }
    if (code == kLanguageTraditional && ToTraditional(text) != text) {
        return QStringLiteral("Simplified text in Traditional Chinese");
    }
    // Chinese texts may hold names such as "IP", "DNS" or "Cookies", never only English.
    if (!hasHan(text) && hasLatinWord(text)) {
        return QStringLiteral("English text in Chinese");
    }
    return {};
}

// The text of a widget the test looks at, and the width that text needs in it.
struct Shown
{
    QString text;
    int needed = 0;
    bool wraps = false;
};

std::optional<Shown> shownText(QWidget* w)
{
    const QFontMetrics fm = w->fontMetrics();
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->wordWrap()) {
            return Shown{label->text(), 0, true};
        }
        const int frame = 2 * label->frameWidth() + 2 * label->margin() + 2 * label->indent();
        return Shown{label->text(), fm.horizontalAdvance(label->text()) + std::max(frame, 0)};
    }
    if (auto* push = qobject_cast<QPushButton*>(w)) {
        // The skin gives buttons 8 pixels of padding and a 1-pixel border on each side.
        return Shown{push->text(), fm.horizontalAdvance(push->text()) + 18};
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) { // check and radio buttons
        return Shown{button->text(), button->sizeHint().width()};
    }
    if (auto* group = qobject_cast<QGroupBox*>(w)) {
        return Shown{group->title(), fm.horizontalAdvance(group->title()) + 16};
    }
    return std::nullopt;
}

// Checks every visible label, button and group title of the window, its caption, its menus'
// items and (for the main window) the tray menu.
void checkWindow(QWidget* window, int code)
{
    SCOPED_TRACE(window->objectName().toStdString() + " in language " + std::to_string(code));
    ASSERT_TRUE(window->isVisible());
    // QV_WINDOW_SHOTS=<folder> keeps a picture of every window checked, for a look by eye.
    if (const QString shots = qEnvironmentVariable("QV_WINDOW_SHOTS"); !shots.isEmpty()) {
        window->grab().save(
            QStringLiteral("%1/%2-%3.png").arg(shots, window->objectName()).arg(code));
    }
    EXPECT_EQ(wrongLanguage(window->windowTitle(), code).toStdString(), "")
        << "caption: " << window->windowTitle().toStdString();
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window)) {
            continue;
        }
        const std::optional<Shown> shown = shownText(w);
        if (!shown || shown->text.isEmpty()) {
            continue;
        }
        // Controls placed wholly outside the window only hold state; what the user can see must
        // be in the chosen language and show its whole text.
        const QRect inWindow(w->mapTo(window, QPoint(0, 0)), w->size());
        if (!window->rect().intersects(inWindow)) {
            continue;
        }
        const std::string name =
            w->objectName().toStdString() + " \"" + shown->text.toStdString() + "\"";
        EXPECT_EQ(wrongLanguage(shown->text, code).toStdString(), "") << name;
        EXPECT_TRUE(window->rect().contains(inWindow)) << name << " reaches past the window";
        if (shown->wraps) {
            auto* label = static_cast<QLabel*>(w);
            EXPECT_LE(label->heightForWidth(label->width()), label->height()) << name;
        } else {
            EXPECT_LE(shown->needed, w->width()) << name << " needs " << shown->needed;
        }
    }
    for (QAction* action : window->findChildren<QAction*>()) {
        if (action->isVisible() && !action->isSeparator()) {
            EXPECT_EQ(wrongLanguage(action->text(), code).toStdString(), "")
                << "menu item " << action->objectName().toStdString() << " \""
                << action->text().toStdString() << "\"";
        }
    }
    for (QMenu* menu : window->findChildren<QMenu*>()) {
        EXPECT_EQ(wrongLanguage(menu->title(), code).toStdString(), "")
            << "menu " << menu->objectName().toStdString();
    }
}

// The characters of `text` that `font` cannot draw: those no face of its chain nor of Qt's
// fallback faces has, and those laid out as the missing-glyph box (glyph 0) all the same.
QString missingGlyphs(const QFont& font, const QString& text)
{
    const QFontMetrics metrics(font);
    QString missing;
    for (const char32_t c : text.toUcs4()) {
        if (c < 0x80 || QChar::isSpace(c)) {
            continue;
        }
        const QString one = QString::fromUcs4(&c, 1);
        bool drawn = metrics.inFontUcs4(c);
        if (drawn) {
            QTextLayout layout(one, font);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            const QList<QGlyphRun> runs = layout.glyphRuns();
            drawn = !runs.isEmpty();
            for (const QGlyphRun& run : runs) {
                const QList<quint32> glyphs = run.glyphIndexes();
                drawn = drawn && !glyphs.isEmpty() && !glyphs.contains(0u);
            }
        }
        if (!drawn && !missing.contains(one)) {
            missing += one;
        }
    }
    return missing;
}

void expectGlyphs(const QFont& font, const QString& text, const std::string& where)
{
    const QString missing = missingGlyphs(font, text);
    EXPECT_TRUE(missing.isEmpty()) << where << " \"" << text.toStdString() << "\" in the face "
                                   << QFontInfo(font).family().toStdString()
                                   << " has no glyph for \"" << missing.toStdString() << "\"";
}

// Every text the window shows, drawn in the font of the widget that shows it: labels, buttons,
// group titles, list entries, the menus and the caption.
void checkGlyphs(QWidget* window, int code)
{
    SCOPED_TRACE(window->objectName().toStdString() + " in language " + std::to_string(code));
    expectGlyphs(window->font(), window->windowTitle(), "caption");
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window)) {
            continue;
        }
        const std::string name = w->objectName().toStdString();
        if (const std::optional<Shown> shown = shownText(w)) {
            expectGlyphs(w->font(), shown->text, name);
        }
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < combo->count(); ++i) {
                expectGlyphs(combo->font(), combo->itemText(i), name);
            }
        }
    }
    for (QMenu* menu : window->findChildren<QMenu*>()) {
        expectGlyphs(menu->font(), menu->title(), menu->objectName().toStdString());
        for (QAction* action : menu->actions()) {
            if (action->isVisible() && !action->isSeparator()) {
                expectGlyphs(menu->font(), action->text(), action->objectName().toStdString());
            }
        }
    }
}

class WindowTextsTest : public ::testing::Test
{
protected:
    WindowTextsTest()
    {
        // Measured with the look the program has.
        qApp->setStyleSheet(app::skinStyleSheet());
        state.appFolder = folder.path() + QLatin1Char('/');
        state.service.rotationOffered = true;
    }

    ~WindowTextsTest() override { qApp->setStyleSheet(QString()); }

    void forEveryWindow(std::initializer_list<int> codes,
                        const std::function<void(QWidget*, int)>& check);

    QTemporaryDir folder;
    AppState state;
    platform::Platform platform = platform::createFakePlatform();
    test::RecordingPrompt prompt;
};

// Shows every window of the program in each language of `codes`, switched in the sign-in
// window as the user does, and hands each shown window to `check`. Each window is made once,
// before the first language: what it shows in a later language it must have applied on show.
void WindowTextsTest::forEveryWindow(std::initializer_list<int> codes,
                                     const std::function<void(QWidget*, int)>& check)
{
    app::MainWindow main(state, platform, prompt, [](int) {});
    main.signIn = [this] { state.account.signedIn = true; };
    main.startUp();
    const service::AccountFormContext forms = app::accountFormContext(state, prompt, platform);
    const app::SettingsDialogContext settings =
        app::settingsDialogContext(main, state, prompt, platform, {});
    std::vector<std::unique_ptr<QWidget>> others;
    others.push_back(std::make_unique<service::RegistrationWindow>(forms));
    others.push_back(std::make_unique<service::TopUpWindow>(forms));
    others.push_back(std::make_unique<service::PasswordChangeWindow>(forms));
    others.push_back(std::make_unique<app::SettingsDialog>(settings));
    others.push_back(std::make_unique<catalogue::SpeedTestWindow>(state));
    others.push_back(std::make_unique<service::UpdatePrompt>(state, *platform.shell));
    others.push_back(std::make_unique<service::NoticeBoard>(QStringLiteral("127.0.0.1")));

    for (const int code : codes) {
        // The sign-in window switches the language as the user does.
        service::SignInWindow login(state, prompt, *platform.registry, *platform.shell,
                                    service::configuredHosts(), {});
        test::chooseLanguage(login, code == kLanguageEnglish ? 1 : code == 1 ? 0 : 2);
        ASSERT_EQ(state.languageCode, code);
        login.show();
        check(&login, code);
        login.close();

        // The main window with the account labels as a sign-in fills them, in the longest form
        // the service sends.
        main.applyLanguage();
        const QString info =
            pickText(code, QStringLiteral("Expiry date: 2027-12-12  Days left: 365"),
                     QStringLiteral("到期日期：2027-12-12  剩余天数：365"));
        named<QLabel>(main, "userlabel")
            ->setText(pickText(code, QStringLiteral("UserName："), QStringLiteral("用户名：")) +
                      QStringLiteral("newuser1  ") + info);
        named<QLabel>(main, "localiplabel")
            ->setText(pickText(code, QStringLiteral("Local IP："), QStringLiteral("本地IP为：")) +
                      QStringLiteral("203.113.255.255"));
        named<QLabel>(main, "datalabel")
            ->setText(pickText(code, QStringLiteral("Data:1235KB/9877KB  Time:01:02:03"),
                               QStringLiteral("已加速:1235KB/9877KB  在线时间:01:02:03")));
        main.show();
        check(&main, code);
        main.hide();

        for (const auto& window : others) {
            window->show();
            check(window.get(), code);
            window->close();
        }
    }
}

TEST_F(WindowTextsTest, EveryWindowShowsItsWholeTextInTheChosenLanguage)
{
    forEveryWindow({1, kLanguageEnglish, kLanguageTraditional}, checkWindow);
}

// With the Chinese font package installed (scripts/setup installs one), every character of the
// Chinese texts is drawn from a real glyph in the font each widget really uses, after
// fontconfig's substitutes and Qt's fallback faces; none is left to the empty box.
TEST_F(WindowTextsTest, ChineseTextsHaveAGlyphForEveryCharacter)
{
    EXPECT_FALSE(app::chineseFontFamilies().isEmpty())
        << "no font with Chinese is installed (scripts/setup installs fonts-wqy-microhei)";
    // The main window's face asks for a Chinese family that exists here, whatever fontconfig
    // makes of "SimSun".
    const QStringList families = app::mainWindowFont().families();
    const QStringList installed = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    EXPECT_TRUE(std::any_of(families.begin(), families.end(), [&](const QString& family) {
        return installed.contains(family, Qt::CaseInsensitive);
    })) << families.join(QLatin1Char(',')).toStdString();

    forEveryWindow({1, kLanguageTraditional}, checkGlyphs);
}

TEST_F(WindowTextsTest, SignInLanguageSwitchChangesTheMainWindowAndTrayMenuAtOnce)
{
    app::MainWindow main(state, platform, prompt, [](int) {});
    app::installSignIn(main, state, platform, prompt, [](const QString&) {});
    struct Expected
    {
        int index;
        QString title, connect, area, showWindow, exit, settings, about, refresh;
    };
    // The texts as the document gives them; Traditional Chinese is the conversion of the
    // Simplified text.
    const Expected english{1,
                           QStringLiteral("QV Network Client v8.5"),
                           QStringLiteral("Connect"),
                           QStringLiteral("Area:"),
                           QStringLiteral("Show Main Window"),
                           QStringLiteral("Exit"),
                           QStringLiteral("Advanced settings"),
                           QStringLiteral("About"),
                           QStringLiteral("Refresh line")};
    const Expected simplified{0,
                              QStringLiteral("Qivora动态VPN(国内) v8.5"),
                              QStringLiteral("启动连接"),
                              QStringLiteral("地区:"),
                              QStringLiteral("显示主界面"),
                              QStringLiteral("退出"),
                              QStringLiteral("高级设置"),
                              QStringLiteral("关于"),
                              QStringLiteral("刷新线路")};
    Expected traditional = simplified;
    traditional.index = 2;
    for (QString* t :
         {&traditional.title, &traditional.connect, &traditional.area, &traditional.showWindow,
          &traditional.exit, &traditional.settings, &traditional.about, &traditional.refresh}) {
        *t = ToTraditional(*t);
    }
    ASSERT_NE(traditional.settings, simplified.settings);

    test::whenModal<service::SignInWindow>([&](service::SignInWindow* login) {
        for (const Expected& e : {english, traditional, simplified, english}) {
            SCOPED_TRACE(e.title.toStdString());
            test::chooseLanguage(*login, e.index);
            EXPECT_EQ(login->windowTitle(), e.title);
            EXPECT_EQ(main.windowTitle().left(e.title.size()), e.title);
            EXPECT_EQ(named<QPushButton>(main, "btn_conn")->text(), e.connect);
            EXPECT_EQ(named<QLabel>(main, "sLabel2")->text(), e.area);
            EXPECT_EQ(named<QAction>(main, "N14")->text(), e.refresh);
            // The tray menu.
            EXPECT_EQ(named<QAction>(main, "N9")->text(), e.showWindow);
            EXPECT_EQ(named<QAction>(main, "N7")->text(), e.exit);
            EXPECT_EQ(named<QAction>(main, "N16")->text(), e.settings);
            EXPECT_EQ(named<QAction>(main, "N8")->text(), e.about);
            EXPECT_TRUE(
                named<QMenu>(main, "taskmenu1")->actions().contains(named<QAction>(main, "N16")));
        }
        // No application name is set for the window system to append to every caption.
        EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
        test::named<QPushButton>(*login, "btn_exit")->click();
    });
    main.startUp();
}

} // namespace
