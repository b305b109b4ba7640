// SPDX-License-Identifier: GPL-3.0-or-later
// A new user's way through the account windows, as the program wires them: register from the
// sign-in window, sign in, top up and change the password from the main window's menu, and sign
// in again with the new password; all against the bundled account service.
#include "app/main_window.h"
#include "app/sign_in_gate.h"
#include "app/window_openers.h"
#include "common/app_state.h"
#include "platform/platform.h"
#include "service/account_windows.h"
#include "service/sign_in_window.h"
#include "support/modal.h"
#include "support/named_child.h"
#include "support/recording_prompt.h"
#include "support/service_process.h"
#include "support/sign_in_steps.h"

#include <QAction>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;

namespace {

using qv::test::named;

class AccountJourneyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start()) << service.errorText();
        service.exportHosts();
        state.appFolder = folder.path() + QLatin1Char('/');
        window = std::make_unique<app::MainWindow>(state, platform, prompt, [](int) {});
        app::installSignIn(*window, state, platform, prompt, [](const QString&) {});
    }

    // The texts of the boxes shown so far, then forgets them.
    QStringList takeMessages()
    {
        QStringList out;
        for (const auto& box : prompt.boxes) {
            out << box.text;
        }
        prompt.boxes.clear();
        return out;
    }

    test::ServiceProcess service;
    QTemporaryDir folder;
    AppState state;
    platform::Platform platform = platform::createFakePlatform();
    test::RecordingPrompt prompt;
    std::unique_ptr<app::MainWindow> window;
};

TEST_F(AccountJourneyTest, RegisterTopUpChangeThePasswordAndSignInAgain)
{
    // The sign-in window's "Register" opens a fresh registration window; after it the new
    // account signs in.
    test::whenModal<service::SignInWindow>([](service::SignInWindow* login) {
        test::whenModal<service::RegistrationWindow>([](service::RegistrationWindow* form) {
            test::named<QLineEdit>(*form, "UserID")->setText(QStringLiteral("journey1"));
            test::named<QLineEdit>(*form, "Upassword")->setText(QStringLiteral("first12"));
            test::named<QLineEdit>(*form, "Upassword2")->setText(QStringLiteral("first12"));
            test::named<QLineEdit>(*form, "Email_Address")
                ->setText(QStringLiteral("j@example.org"));
            test::named<QPushButton>(*form, "sButton1")->click();
        });
        test::named<QPushButton>(*login, "sButton1")->click();
        test::submitSignIn(*login, QStringLiteral("journey1"), QStringLiteral("first12"));
    });
    window->startUp();
    EXPECT_EQ(takeMessages(), QStringList{QStringLiteral("注册成功")});
    ASSERT_TRUE(state.account.signedIn);
    EXPECT_EQ(state.account.name, QStringLiteral("journey1"));
    app::installWindowOpeners(*window, state, prompt, platform);

    // "Top Up" in the main menu, with a demo card.
    test::whenModal<service::TopUpWindow>([](service::TopUpWindow* form) {
        test::named<QLineEdit>(*form, "UserID")->setText(QStringLiteral("journey1"));
        test::named<QLineEdit>(*form, "Upassword")->setText(QStringLiteral("first12"));
        test::named<QLineEdit>(*form, "mycardid")->setText(QStringLiteral("880000000000000002"));
        test::named<QLineEdit>(*form, "mycardpass")->setText(QStringLiteral("110000000002"));
        test::named<QPushButton>(*form, "sButton1")->click();
    });
    named<QAction>(*window, "N3")->trigger();
    EXPECT_EQ(takeMessages(), QStringList{QStringLiteral("充值成功")});

    // "Update Password" in the main menu.
    test::whenModal<service::PasswordChangeWindow>([](service::PasswordChangeWindow* form) {
        test::named<QLineEdit>(*form, "UserID")->setText(QStringLiteral("journey1"));
        test::named<QLineEdit>(*form, "Upassword")->setText(QStringLiteral("first12"));
        test::named<QLineEdit>(*form, "Upassword1")->setText(QStringLiteral("second34"));
        test::named<QLineEdit>(*form, "Upassword2")->setText(QStringLiteral("second34"));
        test::named<QPushButton>(*form, "sButton1")->click();
    });
    named<QAction>(*window, "N4")->trigger();
    EXPECT_EQ(takeMessages(), QStringList{QStringLiteral("修改成功")});
    // The running client keeps the password it signed in with.
    EXPECT_EQ(state.account.password, QStringLiteral("first12"));

    // The forms went to the service the sign-in found.
    QStringList formPaths;
    for (const QJsonObject& o : service.requests()) {
        if (o.value(QStringLiteral("path")).toString().contains(QStringLiteral("save"))) {
            formPaths << o.value(QStringLiteral("listen")).toString() + QLatin1Char(' ') +
                             o.value(QStringLiteral("path")).toString();
        }
    }
    const QString host = QString::fromStdString(service.checkHost());
    EXPECT_EQ(formPaths,
              (QStringList{host + QStringLiteral(" /sysadmin/useradmin/user_self_new_saveqv85.php"),
                           host + QStringLiteral(" /sysadmin/useradmin/reckon_new_saveqv85.php"),
                           host + QStringLiteral(" /sysadmin/useradmin/mypass_saveqv85.php")}));

    // A new sign-in takes the new password and no longer the old one.
    AppState next;
    service::SignInWindow login(next, prompt, *platform.registry, *platform.shell,
                                service::configuredHosts(), {});
    login.show();
    test::submitSignIn(login, QStringLiteral("journey1"), QStringLiteral("first12"));
    EXPECT_FALSE(next.account.signedIn);
    prompt.boxes.clear();
    test::named<QLineEdit>(login, "edt_pass")->setText(QStringLiteral("second34"));
    test::pressSignIn(login);
    EXPECT_TRUE(next.account.signedIn) << prompt.lastText().toStdString();
}

TEST_F(AccountJourneyTest, EachOpeningIsAFreshWindow)
{
    window->signIn = [this] { state.account.signedIn = true; };
    window->startUp();
    app::installWindowOpeners(*window, state, prompt, platform);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        test::whenModal<service::RegistrationWindow>([](service::RegistrationWindow* form) {
            EXPECT_TRUE(test::named<QLineEdit>(*form, "UserID")->text().isEmpty());
            test::named<QLineEdit>(*form, "UserID")->setText(QStringLiteral("typed"));
            test::named<QPushButton>(*form, "sButton2")->click();
        });
        named<QAction>(*window, "N11")->trigger();
    }
    EXPECT_TRUE(window->findChildren<service::RegistrationWindow*>().isEmpty());
    EXPECT_TRUE(prompt.boxes.empty());
}

} // namespace
