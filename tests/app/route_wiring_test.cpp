// SPDX-License-Identifier: GPL-3.0-or-later
// The bypass route as the main window runs it: recorded by the first-show pass, added and removed
// by the hidden buttons, removed at close when a connection added it.
#include "app/main_window.h"
#include "common/app_state.h"
#include "netconfig/route_control.h"
#include "platform/fake/fake_iphelper.h"
#include "platform/platform.h"
#include "support/recording_prompt.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

using namespace qv;

namespace {

constexpr std::uint32_t kGateway = 192u | 168u << 8 | 1u << 16 | 1u << 24;
constexpr std::uint32_t kBypass = 203u | 0u << 8 | 113u << 16 | 5u << 24;

class RouteWiringTest : public ::testing::Test
{
protected:
    RouteWiringTest()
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
        ip().neighbourTable = {{2, {0x02, 0, 0, 0, 0, 1}, kGateway, platform::kNeighbourStatic}};
        platform::AdapterInfo eth;
        eth.name = "eth0";
        eth.index = 2;
        eth.type = 6;
        ip().adapterTable = {eth};
        window = std::make_unique<app::Tfrmmain>(state, platform, prompt, [](int) {});
        window->signIn = [this] { state.SignedIn = true; };
        window->FormCreate();
        state.MainShowPending = true;
        window->mainshowTimer();
    }

    platform::FakeIpHelper& ip()
    {
        return static_cast<platform::FakeIpHelper&>(*platform.ipHelper);
    }
    std::size_t bypassRoutes()
    {
        return std::count_if(
            ip().routeTable.begin(), ip().routeTable.end(),
            [](const platform::RouteEntry& r) { return r.destination == kBypass; });
    }
    QPushButton* button(const char* name)
    {
        return window->findChild<QPushButton*>(QString::fromLatin1(name));
    }

    QTemporaryDir folder;
    AppState state;
    platform::Platform platform;
    test::RecordingPrompt prompt;
    std::unique_ptr<app::Tfrmmain> window;
};

TEST_F(RouteWiringTest, FirstShowRecordsTheRouteAndTheHiddenButtonsAddAndRemoveIt)
{
    const netconfig::Tmyrouter& first = window->routeControl()->routerlist()[0];
    EXPECT_EQ(first.destionation, QStringLiteral("203.0.113.5"));
    EXPECT_EQ(first.gateway, QStringLiteral("192.168.1.1"));

    button("sButton1")->click();
    EXPECT_EQ(bypassRoutes(), 1u);
    EXPECT_FALSE(state.RoutesLoaded); // the buttons leave the flag to the connection
    button("sButton2")->click();
    EXPECT_EQ(bypassRoutes(), 0u);

    button("sButton3")->click();
    ASSERT_FALSE(prompt.boxes.empty());
    EXPECT_EQ(prompt.boxes.front().text, QStringLiteral("eth0"));
}

TEST_F(RouteWiringTest, CloseRemovesTheRouteOnlyWhenAConnectionAddedIt)
{
    window->routeControl()->addroutes();
    window->close();
    EXPECT_EQ(bypassRoutes(), 1u); // not loaded by a connection: left alone
}

TEST_F(RouteWiringTest, CloseRemovesALoadedRoute)
{
    window->routeControl()->addroutes();
    state.RoutesLoaded = true;
    window->close();
    EXPECT_EQ(bypassRoutes(), 0u);
    EXPECT_FALSE(state.RoutesLoaded);
}

} // namespace
