// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/app_state.h"
#include "dialer/dialer.h"
#include "netconfig/route_control.h"
#include "platform/platform.h"
#include "support/recording_prompt.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace qv::dialer {
namespace {

// Builds a dialer on the fake platform with empty services and checks that its four named timers
// exist with the expected intervals and are not running.
TEST(DialerTimers, NamedWithTheirIntervalsAndOffAtStart)
{
    AppState state;
    auto platform = platform::createFakePlatform();
    test::RecordingPrompt prompt;
    netconfig::RouteControl routes(state, prompt, *platform.ipHelper, {});
    Dialer dialer(state, platform, prompt, routes, {}, {}, {});
    // Each pair is a timer's object name and its interval in milliseconds; findChild looks the
    // timer up by that name among the dialer's children.
    const std::pair<const char*, int> expected[] = {
        {"dialupstatus", 1000}, {"dialupcheck", 14000}, {"rast12", 4000}, {"Timer2", 1000}};
    for (const auto& [name, interval] : expected) {
        SCOPED_TRACE(name);
        auto* t = dialer.findChild<QTimer*>(QString::fromLatin1(name));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->interval(), interval);
        // Constructing the dialer alone must not start any of these timers.
        EXPECT_FALSE(t->isActive());
    }
}

} // namespace
} // namespace qv::dialer
