// SPDX-License-Identifier: GPL-3.0-or-later
// Every window of the program in each of its three languages: no visible text is left in another
// language, and no label, button or group title is cut off by its widget or by the window.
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
#include "support/recording_prompt.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;

namespace {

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

class WindowTextsTest : public ::testing::Test
{
protected:
    WindowTextsTest()
    {
        // Measured with the look the program has.
        qApp->setStyleSheet(app::skinStyleSheet());
        state.AppFolder = folder.path() + QLatin1Char('/');
        state.RotationSwitch = QStringLiteral("2");
    }

    ~WindowTextsTest() override { qApp->setStyleSheet(QString()); }

    QTemporaryDir folder;
    AppState state;
    platform::Platform platform = platform::createFakePlatform();
    test::RecordingPrompt prompt;
};

TEST_F(WindowTextsTest, EveryWindowShowsItsWholeTextInTheChosenLanguage)
{
    app::Tfrmmain main(state, platform, prompt, [](int) {});
    main.signIn = [this] { state.SignedIn = true; };
    main.FormCreate();
    const service::AccountFormContext forms = app::accountFormContext(state, prompt, platform);
    const app::SettingsDialogContext settings =
        app::settingsDialogContext(main, state, prompt, platform, {});

    for (const int code : {1, kLanguageEnglish, kLanguageTraditional}) {
        // The sign-in window switches the language as the user does.
        service::Tfrmlogin login(state, prompt, *platform.registry, *platform.shell,
                                 service::configuredHosts(), {});
        login.lang->setCurrentIndex(code == kLanguageEnglish ? 1 : code == 1 ? 0 : 2);
        login.langChange();
        ASSERT_EQ(state.LanguageCode, code);
        login.show();
        checkWindow(&login, code);
        login.close();

        // The main window with the account labels as a sign-in fills them, in the longest form
        // the service sends.
        main.applyLanguage();
        const QString info =
            pickText(code, QStringLiteral("Expiry date: 2027-12-12  Days left: 365"),
                     QStringLiteral("到期日期：2027-12-12  剩余天数：365"));
        main.userlabel->setText(
            pickText(code, QStringLiteral("UserName："), QStringLiteral("用户名：")) +
            QStringLiteral("newuser1  ") + info);
        main.localiplabel->setText(
            pickText(code, QStringLiteral("Local IP："), QStringLiteral("本地IP为：")) +
            QStringLiteral("203.113.255.255"));
        main.datalabel->setText(
            pickText(code, QStringLiteral("Data:1235KB/9877KB  Time:01:02:03"),
                     QStringLiteral("已加速:1235KB/9877KB  在线时间:01:02:03")));
        main.show();
        checkWindow(&main, code);
        main.hide();

        std::vector<std::unique_ptr<QWidget>> others;
        others.push_back(std::make_unique<service::TForm2>(forms));
        others.push_back(std::make_unique<service::TForm3>(forms));
        others.push_back(std::make_unique<service::TForm4>(forms));
        others.push_back(std::make_unique<app::TForm7>(settings));
        others.push_back(std::make_unique<catalogue::TForm1>(state));
        others.push_back(std::make_unique<service::TForm6>(state, *platform.shell));
        others.push_back(std::make_unique<service::TForm5>(QStringLiteral("127.0.0.1")));
        for (const auto& window : others) {
            window->show();
            checkWindow(window.get(), code);
            window->close();
        }
    }
}

TEST_F(WindowTextsTest, SignInLanguageSwitchChangesTheMainWindowAndTrayMenuAtOnce)
{
    app::Tfrmmain main(state, platform, prompt, [](int) {});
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

    test::whenModal<service::Tfrmlogin>([&](service::Tfrmlogin* login) {
        for (const Expected& e : {english, traditional, simplified, english}) {
            SCOPED_TRACE(e.title.toStdString());
            login->lang->setCurrentIndex(e.index);
            login->langChange();
            EXPECT_EQ(login->windowTitle(), e.title);
            EXPECT_EQ(main.windowTitle().left(e.title.size()), e.title);
            EXPECT_EQ(main.btn_conn->text(), e.connect);
            EXPECT_EQ(main.sLabel2->text(), e.area);
            EXPECT_EQ(main.N14->text(), e.refresh);
            // The tray menu.
            EXPECT_EQ(main.N9->text(), e.showWindow);
            EXPECT_EQ(main.N7->text(), e.exit);
            EXPECT_EQ(main.N16->text(), e.settings);
            EXPECT_EQ(main.N8->text(), e.about);
            EXPECT_TRUE(main.taskmenu1->actions().contains(main.N16));
        }
        // No application name is set for the window system to append to every caption.
        EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
        login->btn_exit->click();
    });
    main.FormCreate();
}

} // namespace
