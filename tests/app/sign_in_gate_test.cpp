// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's creation with the real sign-in window in front of it, against the bundled
// account service.
#include "app/main_window.h"
#include "app/sign_in_gate.h"
#include "common/app_state.h"
#include "platform/platform.h"
#include "service/sign_in_window.h"
#include "support/modal.h"
#include "support/named_child.h"
#include "support/recording_prompt.h"
#include "support/service_process.h"
#include "support/sign_in_steps.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <gtest/gtest.h>

using namespace qv;

namespace {

using qv::test::named;

// Fixture: the account service started as a separate process, a main window on the fake platform,
// and the sign-in gate installed in front of it.
class SignInGateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A service that does not start fails the test with its error text.
        ASSERT_TRUE(service.start()) << service.errorText();
        service.exportHosts();
        state.appFolder = folder.path() + QLatin1Char('/');
        // Exit statuses the window requests are recorded instead of ending the process.
        window = std::make_unique<app::MainWindow>(state, platform, prompt,
                                                   [this](int status) { exits.push_back(status); });
        // Each line list text delivered after sign-in is collected.
        app::installSignIn(*window, state, platform, prompt,
                           [this](const QString& text) { lineLists << text; });
    }

    // Declared first, so the service process outlives the window and state that use it.
    test::ServiceProcess service;
    QTemporaryDir folder;
    AppState state;
    platform::Platform platform = platform::createFakePlatform();
    test::RecordingPrompt prompt;
    std::vector<int> exits;
    QStringList lineLists;
    std::unique_ptr<app::MainWindow> window;
};

// Pressing btn_exit must request exit status 0, leave the window hidden and signed out, and send
// the service no request.
TEST_F(SignInGateTest, LeavingTheSignInEndsTheProgramWithStatusZero)
{
    test::whenModal<service::SignInWindow>([](service::SignInWindow* login) {
        test::named<QPushButton>(*login, "btn_exit")->click();
    });
    window->startUp();
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(state.account.signedIn);
    EXPECT_TRUE(service.requests().isEmpty());
}

// Language index 1 gives English labels, 2 Traditional and 0 Simplified Chinese.
TEST_F(SignInGateTest, TheAccountLabelsFollowTheSignInInEachLanguage)
{
    const struct
    {
        int index;
        QString user;
        QString status;
        QString localIp;
    } cases[] = {
        {1, QStringLiteral("UserName："), QStringLiteral("Disconnected"),
         QStringLiteral("Local IP：")},
        {2, QStringLiteral("用戶名："), QStringLiteral("未連接"), QStringLiteral("本地IP爲：")},
        {0, QStringLiteral("用户名："), QStringLiteral("未连接"), QStringLiteral("本地IP为：")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // Resets the flag so each case signs in again.
        state.account.signedIn = false;
        test::whenModal<service::SignInWindow>([&](service::SignInWindow* login) {
            test::chooseLanguage(*login, c.index);
            test::submitSignIn(*login, QStringLiteral("demo"), QStringLiteral("demo123"));
        });
        window->signIn();
        ASSERT_TRUE(state.account.signedIn) << prompt.lastText().toStdString();
        // The user label is the prefix, the user name, two spaces, then the account info.
        EXPECT_EQ(named<QLabel>(*window, "userlabel")->text(),
                  c.user + QStringLiteral("demo  ") + state.account.info);
        EXPECT_EQ(named<QLabel>(*window, "statuslabel")->text(), c.status);
        EXPECT_EQ(named<QLabel>(*window, "localiplabel")->text(),
                  c.localIp + state.service.clientPublicIp);
    }
}

TEST_F(SignInGateTest, ASuccessfulSignInOpensTheMainWindowWithTheAccountAndTheServicePages)
{
    // Signing in through startUp with the default language gives the Simplified Chinese labels.
    test::whenModal<service::SignInWindow>([](service::SignInWindow* login) {
        test::submitSignIn(*login, QStringLiteral("demo"), QStringLiteral("demo123"));
    });
    window->startUp();
    ASSERT_TRUE(state.account.signedIn) << prompt.lastText().toStdString();
    EXPECT_TRUE(exits.empty());
    EXPECT_EQ(named<QLabel>(*window, "userlabel")->text(),
              QStringLiteral("用户名：demo  ") + state.account.info);
    EXPECT_EQ(named<QLabel>(*window, "statuslabel")->text(), QStringLiteral("未连接"));
    // Exactly one non-empty line list is delivered after sign-in.
    ASSERT_EQ(lineLists.size(), 1);
    EXPECT_FALSE(lineLists[0].isEmpty());

    window->show();
    // The first-show pass fills in both check tokens.
    window->runFirstShowPass();
    EXPECT_EQ(state.account.checkToken1, QStringLiteral("dbb476ace871672a93d29d5dc8718d91"));
    EXPECT_EQ(state.account.checkToken2, QStringLiteral("724c9ab59a443901e26980b3d5756d63"));
    const QString base = QStringLiteral("http://") + state.service.host;
    // The pages load from the service.
    for (const auto& [view, page] :
         {std::pair{named<QWebEngineView>(*window, "web1"), "/qvclient/maintop.htm"},
          std::pair{named<QWebEngineView>(*window, "web2"), "/qvclient/news.htm"}}) {
        const QString url = base + QString::fromLatin1(page);
        // Each view must reach its page URL within the 10000 limit.
        EXPECT_TRUE(test::waitUntil([&] { return view->url().toString() == url; }, 10000))
            << view->url().toString().toStdString();
    }
    // Five requests in all: net check, user check, list and the two pages.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return service.requests().size() >= 5; // net check, user check, list, two pages
        },
        10000));
}

} // namespace
