// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/app_state.h"
#include "common/language.h"
#include "netconfig/fixtures.h"
#include "netconfig/ip_tables.h"
#include "netconfig/route_control.h"
#include "support/recording_prompt.h"

#include <QComboBox>
#include <QLabel>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

using namespace qv;
using namespace qv::netconfig;
using qv::netconfig::test::address;
using qv::netconfig::test::fillOfficeNetwork;
using qv::test::RecordingPrompt;

namespace {

constexpr std::uint32_t kBypass = address(203, 0, 113, 5);

class RouteControlTest : public ::testing::Test
{
protected:
    // Also run again by table tests to start each case afresh.
    void SetUp() override
    {
        control.reset();
        ip = platform::FakeIpHelper{};
        fillOfficeNetwork(ip);
        prompt.boxes.clear();
        state.languageCode = 0;
        state.service.bypassAddress = QStringLiteral("203.0.113.5");
        combo.clear();
        combo.addItem(QStringLiteral("全局加速"));
        combo.setCurrentIndex(0);
        label.setText(QStringLiteral("未连接"));
        control = std::make_unique<RouteControl>(state, prompt, ip);
        // The window's wiring: the mode box drives the control, which reports on the status line.
        QObject::connect(&combo, &QComboBox::currentIndexChanged, control.get(),
                         &RouteControl::onRouteModeChanged);
        QObject::connect(control.get(), &RouteControl::statusChanged, &label, &QLabel::setText);
    }

    std::vector<platform::RouteEntry> routesTo(std::uint32_t destination) const
    {
        std::vector<platform::RouteEntry> found;
        std::copy_if(ip.routeTable.begin(), ip.routeTable.end(), std::back_inserter(found),
                     [&](const platform::RouteEntry& r) { return r.destination == destination; });
        return found;
    }

    AppState state;
    RecordingPrompt prompt;
    platform::FakeIpHelper ip;
    QComboBox combo;
    QLabel label;
    std::unique_ptr<RouteControl> control;
};

TEST_F(RouteControlTest, FirstShowRecordsTheBypassRouteThroughTheDefaultGateway)
{
    ASSERT_TRUE(control->onRouteModeChanged(combo.currentIndex()).ok());
    const BypassRoutes& list = control->routeList();
    ASSERT_EQ(list.size(), 2000u);
    EXPECT_EQ(list[0].destination, QStringLiteral("203.0.113.5"));
    EXPECT_EQ(list[0].mask, QStringLiteral("255.255.255.255"));
    EXPECT_EQ(list[0].gateway, QStringLiteral("192.168.1.1"));
    EXPECT_TRUE(std::all_of(list.begin() + 1, list.end(),
                            [](const BypassRoute& r) { return r.destination.isEmpty(); }));
}

TEST_F(RouteControlTest, AnUnreadableOrEmptyTableLeavesTheListEmpty)
{
    ASSERT_TRUE(control->recordBypassRoute().ok());
    ip.routesError = Error{87, "The parameter is incorrect."};
    EXPECT_FALSE(control->recordBypassRoute().ok());
    EXPECT_TRUE(control->routeList()[0].destination.isEmpty());

    // "no entries." is no route: it names no gateway.
    ip.routesError.reset();
    ip.routeTable.clear();
    EXPECT_FALSE(control->recordBypassRoute().ok());
    EXPECT_TRUE(control->routeList()[0].destination.isEmpty());
}

TEST_F(RouteControlTest, AnotherRoutingModeLeavesTheListAlone)
{
    combo.addItem(QStringLiteral("other"));
    combo.setCurrentIndex(1); // the change signal runs onRouteModeChanged
    EXPECT_TRUE(control->routeList()[0].destination.isEmpty());
    combo.setCurrentIndex(0);
    EXPECT_EQ(control->routeList()[0].destination, QStringLiteral("203.0.113.5"));
}

TEST_F(RouteControlTest, AddroutesAddsOneHostRouteOnTheGatewaysInterface)
{
    (void)control->onRouteModeChanged(
        combo.currentIndex()); // the route list and the tables show the outcome
    control->addBypassRoutes();
    ASSERT_EQ(ip.createRequests.size(), 1u);
    const platform::RouteEntry& row = ip.createRequests[0];
    EXPECT_EQ(row.destination, kBypass);
    EXPECT_EQ(row.mask, 0xFFFFFFFFu);
    EXPECT_EQ(row.nextHop, address(192, 168, 1, 1));
    EXPECT_EQ(row.ifIndex, 0x0Bu);
    // The rest comes from the first route of the table, the default route.
    EXPECT_EQ(row.type, std::uint32_t{platform::kRouteIndirect});
    EXPECT_EQ(row.protocol, std::uint32_t{platform::kProtoNetMgmt});
    EXPECT_EQ(row.metric1, 25u);
    EXPECT_EQ(routesTo(kBypass).size(), 1u);
    EXPECT_EQ(label.text(), QStringLiteral("未连接"));
}

TEST_F(RouteControlTest, AGatewayWithoutArpEntryUsesTheUnknownInterface)
{
    (void)control->onRouteModeChanged(
        combo.currentIndex()); // the route list and the tables show the outcome
    ip.neighbourTable.clear();
    control->addBypassRoutes();
    ASSERT_EQ(ip.createRequests.size(), 1u);
    EXPECT_EQ(ip.createRequests[0].ifIndex, kUnknownInterfaceIndex);
}

TEST_F(RouteControlTest, NothingChangesWithoutTableBypassAddressOrFacility)
{
    struct Case
    {
        const char* name;
        void (*spoil)(platform::FakeIpHelper&);
    };
    const Case cases[] = {
        {"unreadable table",
         [](platform::FakeIpHelper& helper) {
             helper.routesError = Error{5, "no"};
         }},
        {"empty table", [](platform::FakeIpHelper& helper) { helper.routeTable.clear(); }},
        {"no facility", [](platform::FakeIpHelper& helper) { helper.loadSucceeds = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        (void)control->recordBypassRoute(); // the route list and the tables show the outcome
        c.spoil(ip);
        control->addBypassRoutes();
        control->removeBypassRoutes();
        EXPECT_TRUE(ip.createRequests.empty());
        EXPECT_TRUE(ip.deleteRequests.empty());
    }

    SetUp();
    state.service.bypassAddress.clear();
    (void)control->recordBypassRoute(); // the route list and the tables show the outcome
    control->addBypassRoutes();
    control->removeBypassRoutes();
    EXPECT_TRUE(ip.createRequests.empty());
    EXPECT_TRUE(ip.deleteRequests.empty());
}

TEST_F(RouteControlTest, DelroutesRemovesEveryRouteToTheBypassAddressAndOnlyThose)
{
    (void)control->onRouteModeChanged(
        combo.currentIndex()); // the route list and the tables show the outcome
    control->addBypassRoutes();
    // A route to the same address that someone else made, with another mask and next hop.
    platform::RouteEntry foreign;
    foreign.destination = kBypass;
    foreign.mask = address(255, 255, 255, 255);
    foreign.ifIndex = 0x1A;
    foreign.metric1 = 7;
    ip.routeTable.push_back(foreign);
    const std::size_t others = ip.routeTable.size() - 2;

    control->removeBypassRoutes();
    EXPECT_TRUE(routesTo(kBypass).empty());
    EXPECT_EQ(ip.routeTable.size(), others);
    EXPECT_EQ(routesTo(0).size(), 1u); // the default route stays

    ip.deleteRequests.clear();
    control->removeBypassRoutes(); // nothing left to remove
    EXPECT_TRUE(ip.deleteRequests.empty());
}

TEST_F(RouteControlTest, ABypassAddressThatIsNoAddressNeverTouchesTheDefaultRoute)
{
    // Such texts read as 0.0.0.0 (or a network), so they would name the default route.
    for (const char* text : {"203.0.113.x", "0.0.0.0", "vpn.example.com", "203.0.113"}) {
        SCOPED_TRACE(text);
        SetUp();
        state.service.bypassAddress = QString::fromLatin1(text);
        (void)control->onRouteModeChanged(
            combo.currentIndex()); // the route list and the tables show the outcome
        control->addBypassRoutes();
        control->removeBypassRoutes();
        EXPECT_TRUE(ip.createRequests.empty());
        EXPECT_TRUE(ip.deleteRequests.empty());
        EXPECT_EQ(routesTo(0).size(), 1u);
    }
}

TEST_F(RouteControlTest, ARefusalForLackOfRightsIsToldInTheUsersLanguage)
{
    const struct
    {
        int language;
        const char* start;
    } cases[] = {
        {kLanguageEnglish, "No permission to change the routing table"},
        {0, "没有修改路由表的权限"},
        {kLanguageTraditional, "沒有修改路由表的權限"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        SetUp();
        state.languageCode = c.language;
        (void)control->onRouteModeChanged(
            combo.currentIndex()); // the route list and the tables show the outcome
        ip.denyRouteChanges = true;
        control->addBypassRoutes();
        EXPECT_TRUE(label.text().startsWith(QString::fromUtf8(c.start)))
            << label.text().toStdString();
        EXPECT_TRUE(routesTo(kBypass).empty());
    }
}

TEST_F(RouteControlTest, ARefusedRemovalIsToldAndOtherFailuresStaySilent)
{
    (void)control->onRouteModeChanged(
        combo.currentIndex()); // the route list and the tables show the outcome
    control->addBypassRoutes();
    ip.denyRouteChanges = true;
    control->removeBypassRoutes();
    EXPECT_TRUE(label.text().contains(QStringLiteral("未能删除")));

    // Any other refusal, as for an unknown interface, is not reported.
    SetUp();
    (void)control->onRouteModeChanged(
        combo.currentIndex()); // the route list and the tables show the outcome
    ip.createError = platform::RouteError{87, "The parameter is incorrect.", false};
    control->addBypassRoutes();
    EXPECT_EQ(ip.createRequests.size(), 1u);
    EXPECT_EQ(label.text(), QStringLiteral("未连接"));
}

TEST_F(RouteControlTest, TheAdapterDiagnosticShowsFieldZeroOfEveryLine)
{
    state.languageCode = kLanguageEnglish;
    ip.adapterTable.resize(1);
    control->showAdapters();
    std::vector<QString> texts;
    for (const RecordingPrompt::Box& box : prompt.boxes) {
        EXPECT_EQ(box.caption, applicationTitle(kLanguageEnglish));
        texts.push_back(box.text);
    }
    EXPECT_EQ(texts,
              (std::vector<QString>{QStringLiteral("eth0"), QStringLiteral("0000000B"),
                                    QStringLiteral("2 IP Addresse(s): 192.168.1.10/255.255.255.0 "),
                                    QStringLiteral("  ")}));

    prompt.boxes.clear();
    ip.routesError = Error{5, "denied"};
    control->showAdapters();
    EXPECT_TRUE(prompt.boxes.empty());
}

} // namespace
