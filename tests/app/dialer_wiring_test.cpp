// SPDX-License-Identifier: GPL-3.0-or-later
// A signed-in user connects a line of the demo service from the main window, sees it connected
// and leaves: by the close button (asked first) or by the tray's exit (disconnected first).
#include "app/main_window.h"
#include "app/sign_in_gate.h"
#include "catalogue/area_bar.h"
#include "catalogue/catalogue.h"
#include "catalogue/line_document.h"
#include "common/app_state.h"
#include "dialer/dialer.h"
#include "platform/platform.h"
#include "platform/sim/sim_ras.h"
#include "service/sign_in_window.h"
#include "support/modal.h"
#include "support/recording_prompt.h"
#include "support/service_process.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qv;

namespace {

class DialerWiring : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start()) << service.errorText();
        service.exportHosts();
        state.AppFolder = folder.path() + QLatin1Char('/');
        platform = platform::createFakePlatform();
        // Hang-ups end at once, so no release waits on a clock the test does not move.
        platform.ras = std::make_unique<platform::SimRas>(
            platform::SimScenario::builtIn(), std::make_unique<platform::ManualTimers>(),
            platform::Dispatcher{}, 0);
        window = std::make_unique<app::Tfrmmain>(state, platform, prompt,
                                                 [this](int status) { exits.push_back(status); });
        app::installSignIn(*window, state, platform, prompt, [this](const QString& text) {
            state.LineListDocument = catalogue::LineListDocument::parse(text);
        });
        test::whenModal<service::Tfrmlogin>([](service::Tfrmlogin* login) {
            login->edt_user->setText(QStringLiteral("demo"));
            login->edt_pass->setText(QStringLiteral("demo123"));
            login->btn_login->click();
        });
        window->FormCreate();
        ASSERT_TRUE(state.SignedIn) << prompt.lastText().toStdString();
        window->show();
        window->mainshowTimer();
    }

    // Clicks connect on a line of the first area and plays the watch until it is up.
    void connectLine(const QString& line)
    {
        window->ui().IPAddrTxt->setCurrentIndex(window->ui().IPAddrTxt->findText(line));
        ASSERT_EQ(window->ui().IPAddrTxt->currentText(), line);
        window->ui().btn_conn->click();
        auto* sim = static_cast<platform::SimRas*>(platform.ras.get());
        dialer::Dialer* d = window->lineDialer();
        for (int s = 0; s < 3; ++s) {
            sim->manualTimers()->advance(1000);
            if (d->dialupstatus->isActive()) {
                d->dialupstatusTimer();
            }
            if (d->Timer2->isActive()) {
                d->Timer2Timer();
            }
        }
    }

    test::ServiceProcess service;
    QTemporaryDir folder;
    AppState state;
    platform::Platform platform;
    test::RecordingPrompt prompt;
    std::vector<int> exits;
    std::unique_ptr<app::Tfrmmain> window;
};

TEST_F(DialerWiring, ConnectedTheCloseAsksAndHangsUpOnYes)
{
    connectLine(QStringLiteral("上海电信01"));
    ASSERT_TRUE(state.VpnConnected) << window->ui().statuslabel->text().toStdString();
    EXPECT_EQ(window->ui().statuslabel->text(), QStringLiteral("连接成功"));
    EXPECT_EQ(window->statusPanel(0), QStringLiteral("服务器连接成功"));
    EXPECT_EQ(window->lastBalloon().first, window->windowTitle());
    EXPECT_FALSE(window->ui().btn_conn->isEnabled());
    EXPECT_EQ(platform.ras->connections().size(), 1u);

    // No: the window stays and so does the connection.
    prompt.answers.push_back(Prompt::Answer::No);
    window->close();
    EXPECT_TRUE(exits.empty());
    EXPECT_EQ(platform.ras->connections().size(), 1u);
    // Yes: the close hangs up.
    prompt.answers.push_back(Prompt::Answer::Yes);
    window->close();
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_TRUE(platform.ras->connections().empty());
    EXPECT_EQ(state.RasConnHandle, 0u);
}

TEST_F(DialerWiring, TheTrayExitDisconnectsFirstWithoutAQuestion)
{
    connectLine(QStringLiteral("杭州电信01"));
    ASSERT_TRUE(state.VpnConnected);
    window->ui().N7->trigger();
    EXPECT_TRUE(prompt.boxes.empty());
    EXPECT_EQ(window->ui().statuslabel->text(), QStringLiteral("连接已经断开"));
    EXPECT_TRUE(platform.ras->connections().empty());
    EXPECT_EQ(exits, std::vector<int>{0});
}

TEST_F(DialerWiring, TheButtonsAndMenusConnectAndDisconnect)
{
    window->ui().IPAddrTxt->setCurrentIndex(
        window->ui().IPAddrTxt->findText(QStringLiteral("杭州电信01")));
    window->ui().N18->trigger();
    EXPECT_TRUE(window->ui().btn_disconn->isEnabled());
    EXPECT_EQ(platform.ras->connections().size(), 1u);
    window->ui().btn_disconn->click();
    EXPECT_TRUE(platform.ras->connections().empty());
    EXPECT_TRUE(window->ui().btn_conn->isEnabled());
    window->ui().N5->trigger();
    EXPECT_EQ(platform.ras->connections().size(), 1u);
    window->ui().N6->trigger();
    EXPECT_TRUE(platform.ras->connections().empty());
}

} // namespace
