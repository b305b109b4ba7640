// SPDX-License-Identifier: GPL-3.0-or-later
// The bypass route as the main window runs it: recorded by the first-show pass, added and removed
// by the hidden buttons, removed at close when a connection added it.
#include "main_window_fixture.h"
#include "netconfig/route_control.h"

#include <QPushButton>
#include <algorithm>
#include <gtest/gtest.h>

using namespace qv;

namespace {

constexpr std::uint32_t kBypass = 203u | 0u << 8 | 113u << 16 | 5u << 24;

// The gateway is in the neighbour cache, where adding the bypass route finds its interface.
class RouteWiringTest : public test::MainWindowFixture
{
protected:
    RouteWiringTest()
    {
        ip().neighbourTable = {{2, {0x02, 0, 0, 0, 0, 1}, kGateway, platform::kNeighbourStatic}};
        showMainWindow();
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
};

TEST_F(RouteWiringTest, FirstShowRecordsTheRouteAndTheHiddenButtonsAddAndRemoveIt)
{
    const netconfig::BypassRoute& first = window->routeControl()->routeList()[0];
    EXPECT_EQ(first.destination, QStringLiteral("203.0.113.5"));
    EXPECT_EQ(first.gateway, QStringLiteral("192.168.1.1"));

    button("sButton1")->click();
    EXPECT_EQ(bypassRoutes(), 1u);
    EXPECT_FALSE(state.dial.routesLoaded); // the buttons leave the flag to the connection
    button("sButton2")->click();
    EXPECT_EQ(bypassRoutes(), 0u);

    button("sButton3")->click();
    ASSERT_FALSE(prompt.boxes.empty());
    EXPECT_EQ(prompt.boxes.front().text, QStringLiteral("eth0"));
}

TEST_F(RouteWiringTest, CloseRemovesTheRouteOnlyWhenAConnectionAddedIt)
{
    window->routeControl()->addBypassRoutes();
    window->close();
    EXPECT_EQ(bypassRoutes(), 1u); // not loaded by a connection: left alone
}

TEST_F(RouteWiringTest, CloseRemovesALoadedRoute)
{
    window->routeControl()->addBypassRoutes();
    state.dial.routesLoaded = true;
    window->close();
    EXPECT_EQ(bypassRoutes(), 0u);
    EXPECT_FALSE(state.dial.routesLoaded);
}

} // namespace
