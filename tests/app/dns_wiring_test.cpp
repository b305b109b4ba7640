// SPDX-License-Identifier: GPL-3.0-or-later
// The settings dialog's DNS options as the program runs them: opened from the main menu, they
// change the local adapter's servers through the main window's DNS control and put back the
// servers the first show remembered.
#include "app/main_window.h"
#include "app/settings_dialog.h"
#include "app/window_openers.h"
#include "common/app_state.h"
#include "netconfig/dns_control.h"
#include "platform/fake/fake_dns.h"
#include "platform/fake/fake_iphelper.h"
#include "platform/platform.h"
#include "support/modal.h"
#include "support/recording_prompt.h"

#include <QAction>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using Servers = std::vector<std::string>;

namespace {

constexpr std::uint32_t kGateway = 192u | 168u << 8 | 1u << 16 | 1u << 24;

// One local adapter, eth0 behind 192.168.1.1, whose own server is its gateway; a signed-in
// main window whose first show has recorded the route list and the adapter's servers.
class DnsWiringTest : public ::testing::Test
{
protected:
    DnsWiringTest()
      : platform(platform::createFakePlatform())
    {
        state.AppFolder = folder.path() + QLatin1Char('/');
        state.BypassAddress = QStringLiteral("203.0.113.5");
        platform::RouteEntry fallback;
        fallback.nextHop = kGateway;
        fallback.ifIndex = 2;
        fallback.type = platform::kRouteIndirect;
        fallback.protocol = platform::kProtoNetMgmt;
        ip().routeTable = {fallback};
        platform::AdapterInfo eth;
        eth.name = "eth0";
        eth.index = 2;
        eth.type = 6;
        eth.addresses = {{"192.168.1.10", "255.255.255.0"}};
        eth.gateways = {"192.168.1.1"};
        ip().adapterTable = {eth};
        dns().adapters["eth0"] = {{}, {"192.168.1.1"}};

        window = std::make_unique<app::Tfrmmain>(state, platform, prompt, [](int) {});
        window->signIn = [this] { state.SignedIn = true; };
        window->FormCreate();
        state.MainShowPending = true;
        window->mainshowTimer();
        app::installWindowOpeners(*window, state, prompt, platform);
        prompt.boxes.clear();
    }

    platform::FakeIpHelper& ip()
    {
        return static_cast<platform::FakeIpHelper&>(*platform.ipHelper);
    }
    platform::FakeDns& dns() { return static_cast<platform::FakeDns&>(*platform.dns); }

    // Opens the settings dialog from the main menu, picks a DNS option and presses OK.
    void choose(QRadioButton* app::TForm7::*option)
    {
        bool seen = false;
        test::whenModal<app::TForm7>([&](app::TForm7* dialog) {
            seen = true;
            ((*dialog).*option)->setChecked(true);
            dialog->sButton1->click();
            if (dialog->isVisible()) {
                dialog->sButton2->click();
            }
        });
        window->ui().N15->trigger();
        ASSERT_TRUE(seen) << "the settings dialog did not open";
    }

    QTemporaryDir folder;
    AppState state;
    platform::Platform platform;
    test::RecordingPrompt prompt;
    std::unique_ptr<app::Tfrmmain> window;
};

TEST_F(DnsWiringTest, PublicPairThenLocalDefaultsFromTheMenu)
{
    ASSERT_EQ(window->dnsControl()->SavedLocalDnsKind(), QStringLiteral("3"));

    choose(&app::TForm7::sRadioButton4);
    EXPECT_EQ(dns().adapters["eth0"].configured, (Servers{"208.67.222.222", "208.67.220.220"}));
    EXPECT_TRUE(prompt.boxes.empty()) << prompt.lastText().toStdString();

    choose(&app::TForm7::sRadioButton2);
    EXPECT_TRUE(dns().adapters["eth0"].configured.empty());
    EXPECT_EQ(dns().adapters["eth0"].fromDhcp, Servers{"192.168.1.1"});
    // Without a connection only the local adapter was ever touched.
    ASSERT_EQ(dns().changes.size(), 2u);
    EXPECT_EQ(dns().changes[0].adapter, "eth0");
    EXPECT_EQ(dns().changes[1].adapter, "eth0");
}

TEST_F(DnsWiringTest, ARefusedChangeIsToldAndTheSettingsAreStillTaken)
{
    dns().writeError =
        platform::DnsError{platform::DnsError::Kind::NotPermitted, 1, "Operation not permitted"};
    choose(&app::TForm7::sRadioButton3);
    ASSERT_EQ(prompt.boxes.size(), 1u);
    EXPECT_TRUE(prompt.boxes[0].text.startsWith(QStringLiteral("修改DNS服务器需要管理员权限")))
        << prompt.boxes[0].text.toStdString();
    EXPECT_TRUE(dns().adapters["eth0"].configured.empty());
    EXPECT_TRUE(dns().changes.empty());
    // Nothing was changed, so the local defaults have nothing to put back.
    EXPECT_TRUE(window->dnsControl()->DnsChanged().isEmpty());
}

} // namespace
