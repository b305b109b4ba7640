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
#include "dialer/line_changer.h"
#include "platform/fake/fake_iphelper.h"
#include "platform/fake/fake_services.h"
#include "platform/platform.h"
#include "platform/sim/sim_ras.h"
#include "service/service_request.h"
#include "service/sign_in_window.h"
#include "support/modal.h"
#include "support/named_child.h"
#include "support/recording_prompt.h"
#include "support/service_process.h"
#include "support/sign_in_steps.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qv;

namespace {

using qv::test::named;

class DialerWiring : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start()) << service.errorText();
        service.exportHosts();
        state.appFolder = folder.path() + QLatin1Char('/');
        platform = platform::createFakePlatform();
        // Hang-ups end at once, so no release waits on a clock the test does not move.
        platform.ras = std::make_unique<platform::SimRas>(
            platform::SimScenario::builtIn(), std::make_unique<platform::ManualTimers>(),
            platform::Dispatcher{}, 0);
        window = std::make_unique<app::MainWindow>(state, platform, prompt,
                                                   [this](int status) { exits.push_back(status); });
        app::installSignIn(*window, state, platform, prompt, [this](const QString& text) {
            state.lineList = catalogue::LineListDocument::parse(text);
        });
        test::whenModal<service::SignInWindow>([](service::SignInWindow* login) {
            test::submitSignIn(*login, QStringLiteral("demo"), QStringLiteral("demo123"));
        });
        window->startUp();
        ASSERT_TRUE(state.account.signedIn) << prompt.lastText().toStdString();
        window->show();
        window->runFirstShowPass();
    }

    // Clicks connect on a line of the first area and plays the watch until it is up.
    void connectLine(const QString& line)
    {
        named<QComboBox>(*window, "IPAddrTxt")
            ->setCurrentIndex(named<QComboBox>(*window, "IPAddrTxt")->findText(line));
        ASSERT_EQ(named<QComboBox>(*window, "IPAddrTxt")->currentText(), line);
        named<QPushButton>(*window, "btn_conn")->click();
        waitForLineCheck();
        auto* sim = static_cast<platform::SimRas*>(platform.ras.get());
        dialer::Dialer* d = window->lineDialer();
        for (int s = 0; s < 3; ++s) {
            sim->manualTimers()->advance(1000);
            if (d->dialProgressTimer->isActive()) {
                d->onDialProgressTick();
            }
            if (d->connectedNoticeTimer->isActive()) {
                d->onConnectedNotice();
            }
        }
    }

    // Waits until the service has answered the line checks the window asked for (the window
    // goes on meanwhile), and the dialer has taken the answers.
    void waitForLineCheck()
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                return window->lineDialer()->findChildren<service::ServiceRequest*>().isEmpty();
            },
            10000));
    }

    // Moves the window's clock on whenever the event loop is idle, as time passes for a user:
    // the waits of the window (which run the event loop) then end.
    void letTimePass()
    {
        clockDriver = std::make_unique<QTimer>();
        clockDriver->setInterval(0);
        QObject::connect(clockDriver.get(), &QTimer::timeout, clockDriver.get(), [this] {
            static_cast<platform::ManualTimers&>(*platform.timers).advance(250);
        });
        clockDriver->start();
    }

    test::ServiceProcess service;
    std::unique_ptr<QTimer> clockDriver;
    QTemporaryDir folder;
    AppState state;
    platform::Platform platform;
    test::RecordingPrompt prompt;
    std::vector<int> exits;
    std::unique_ptr<app::MainWindow> window;
};

TEST_F(DialerWiring, ConnectedTheCloseAsksAndHangsUpOnYes)
{
    connectLine(QStringLiteral("上海电信01"));
    ASSERT_TRUE(state.dial.connected)
        << named<QLabel>(*window, "statuslabel")->text().toStdString();
    EXPECT_EQ(named<QLabel>(*window, "statuslabel")->text(), QStringLiteral("连接成功"));
    EXPECT_EQ(window->statusPanel(0), QStringLiteral("服务器连接成功"));
    EXPECT_EQ(window->lastBalloon().first, window->windowTitle());
    EXPECT_FALSE(named<QPushButton>(*window, "btn_conn")->isEnabled());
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
    EXPECT_EQ(state.dial.rasHandle, 0u);
}

TEST_F(DialerWiring, TheTrayExitDisconnectsFirstWithoutAQuestion)
{
    connectLine(QStringLiteral("杭州电信01"));
    ASSERT_TRUE(state.dial.connected);
    named<QAction>(*window, "N7")->trigger();
    EXPECT_TRUE(prompt.boxes.empty());
    EXPECT_EQ(named<QLabel>(*window, "statuslabel")->text(), QStringLiteral("连接已经断开"));
    EXPECT_TRUE(platform.ras->connections().empty());
    EXPECT_EQ(exits, std::vector<int>{0});
}

TEST_F(DialerWiring, TheButtonsAndMenusConnectAndDisconnect)
{
    named<QComboBox>(*window, "IPAddrTxt")
        ->setCurrentIndex(
            named<QComboBox>(*window, "IPAddrTxt")->findText(QStringLiteral("杭州电信01")));
    named<QAction>(*window, "N18")->trigger();
    EXPECT_TRUE(named<QPushButton>(*window, "btn_disconn")->isEnabled());
    EXPECT_EQ(platform.ras->connections().size(), 1u);
    named<QPushButton>(*window, "btn_disconn")->click();
    EXPECT_TRUE(platform.ras->connections().empty());
    EXPECT_TRUE(named<QPushButton>(*window, "btn_conn")->isEnabled());
    named<QAction>(*window, "N5")->trigger();
    EXPECT_EQ(platform.ras->connections().size(), 1u);
    named<QAction>(*window, "N6")->trigger();
    EXPECT_TRUE(platform.ras->connections().empty());
}

// Closing the window while a connect waits for the service's line check ends the program
// without dialing: no connection, no entry with the dial's password, no bypass route.
TEST_F(DialerWiring, ACloseDuringAConnectDialsNothing)
{
    named<QComboBox>(*window, "IPAddrTxt")
        ->setCurrentIndex(
            named<QComboBox>(*window, "IPAddrTxt")->findText(QStringLiteral("上海电信01")));
    QTimer::singleShot(0, window.get(), [this] { window->close(); });
    named<QPushButton>(*window, "btn_conn")->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !exits.empty(); }, 10000));
    waitForLineCheck(); // its answer comes after the close and must dial nothing
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_TRUE(platform.ras->connections().empty());
    EXPECT_TRUE(state.dial.entryName.isEmpty());
    EXPECT_FALSE(state.dial.routesLoaded);
    EXPECT_TRUE(static_cast<platform::FakeIpHelper&>(*platform.ipHelper).createRequests.empty());
}

// Closing while a dial runs hangs it up and removes its entry and its bypass route.
TEST_F(DialerWiring, ACloseWhileDialingLeavesNothingBehind)
{
    named<QComboBox>(*window, "IPAddrTxt")
        ->setCurrentIndex(
            named<QComboBox>(*window, "IPAddrTxt")->findText(QStringLiteral("杭州电信01")));
    EXPECT_TRUE(named<QAction>(*window, "N18")->isEnabled());
    named<QPushButton>(*window, "btn_conn")->click();
    ASSERT_EQ(platform.ras->connections().size(), 1u);
    const std::string entry = state.dial.entryName.toStdString();
    ASSERT_EQ(platform.ras->validateEntryName(entry), platform::EntryNameCheck::Exists);
    // While the dial runs, Disconnect is offered and Connect is not, in the line menu too.
    EXPECT_FALSE(named<QPushButton>(*window, "btn_conn")->isEnabled());
    EXPECT_TRUE(named<QPushButton>(*window, "btn_disconn")->isEnabled());
    EXPECT_FALSE(named<QAction>(*window, "N18")->isEnabled());
    window->close();
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_TRUE(platform.ras->connections().empty());
    EXPECT_EQ(platform.ras->validateEntryName(entry), platform::EntryNameCheck::Free);
    EXPECT_FALSE(state.dial.routesLoaded);
    const auto& ip = static_cast<platform::FakeIpHelper&>(*platform.ipHelper);
    EXPECT_EQ(ip.deleteRequests.size(), ip.createRequests.size());
}

// The hot key's change runs its waits on the window's clock with the window working: a second
// press during them is refused with a box that does not hold the change up, the old line is
// hung up and the next line dialed.
TEST_F(DialerWiring, AOneKeyChangeWaitsWithTheWindowWorkingAndDialsTheNextLine)
{
    state.settings.hotKeyEnabled = true;
    connectLine(QStringLiteral("上海电信01"));
    ASSERT_TRUE(state.dial.connected);
    const platform::RasHandle before = state.dial.rasHandle;

    letTimePass();
    bool pressedAgain = false;
    QTimer::singleShot(0, window.get(), [&] {
        pressedAgain = true;
        named<QAction>(*window, "onechangeline")->trigger(); // refused: a change is running
    });
    named<QAction>(*window, "onechangeline")->trigger();
    waitForLineCheck(); // the next line's, before its dial
    EXPECT_TRUE(pressedAgain);
    ASSERT_EQ(prompt.boxes.size(), 1u);
    EXPECT_TRUE(prompt.boxes.front().notice);
    // The cool-down runs from the first press; the refusal says how long it still lasts.
    EXPECT_EQ(prompt.boxes.front().text,
              QStringLiteral("你更换IP太频繁了，别累坏了，请稍等一下即可（还需27秒）"));
    EXPECT_NE(named<QComboBox>(*window, "IPAddrTxt")->currentText(), QStringLiteral("上海电信01"));
    const auto active = platform.ras->connections();
    ASSERT_EQ(active.size(), 1u);
    EXPECT_NE(active.front().handle, before);
    EXPECT_TRUE(named<QTimer>(*window, "onechangetime")->isActive());
}

// The hidden L2TP command restarts the installed services of the tunnel through the platform's
// service manager, with the window's waits; an L2TP connect only writes the parameter, as the
// client's own L2TP daemon needs none of the system's services.
TEST_F(DialerWiring, OnlyTheHiddenL2tpCommandRestartsTheTunnelsServices)
{
    auto& services = static_cast<platform::FakeServices&>(*platform.services);
    services.installedUnits = {"strongswan.service", "xl2tpd.service"};
    letTimePass();

    prompt.answers.push_back(Prompt::Answer::Yes);
    named<QAction>(*window, "L2TPQ1")->trigger();
    EXPECT_EQ(services.restarted,
              (std::vector<std::string>{"strongswan.service", "xl2tpd.service"}));
    EXPECT_EQ(prompt.lastText(), QStringLiteral("强制生效OK!\r\n\r\n尝试继续连接"));
    EXPECT_EQ(platform.registry->readNumber(platform::RegistryRoot::LocalMachine,
                                            "SYSTEM\\CurrentControlSet\\Services\\RasMan\\"
                                            "Parameters",
                                            "ProhibitIPSec"),
              1u);

    // An L2TP connect on a system whose parameter is not set yet writes it, restarts nothing,
    // and dials.
    ASSERT_TRUE(platform.registry->writeNumber(platform::RegistryRoot::LocalMachine,
                                               "SYSTEM\\CurrentControlSet\\Services\\RasMan\\"
                                               "Parameters",
                                               "ProhibitIPSec", 0));
    services.installedUnits = {"strongswan.service"};
    services.restarted.clear();
    named<QRadioButton>(*window, "rb_lp2p")->setChecked(true);
    named<QComboBox>(*window, "IPAddrTxt")
        ->setCurrentIndex(
            named<QComboBox>(*window, "IPAddrTxt")->findText(QStringLiteral("杭州电信01")));
    named<QPushButton>(*window, "btn_conn")->click();
    EXPECT_TRUE(services.restarted.empty());
    EXPECT_FALSE(prompt.lastText().contains(QStringLiteral("xl2tpd")));
    EXPECT_EQ(platform.registry->readNumber(platform::RegistryRoot::LocalMachine,
                                            "SYSTEM\\CurrentControlSet\\Services\\RasMan\\"
                                            "Parameters",
                                            "ProhibitIPSec"),
              1u);
    EXPECT_EQ(platform.ras->connections().size(), 1u);
}

} // namespace
