// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/main_window.h"
#include "common/app_state.h"
#include "platform/fake/fake_iphelper.h"
#include "platform/platform.h"
#include "support/recording_prompt.h"

#include <QTemporaryDir>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>

namespace qv::test {

// A main window over the fake platform, with one local adapter, eth0 (index 2), and a default
// route through its gateway 192.168.1.1; the bypass address is 203.0.113.5. A test adds what
// it needs to the fakes' tables in its constructor, then calls showMainWindow().
class MainWindowFixture : public ::testing::Test
{
protected:
    static constexpr std::uint32_t kGateway = 192u | 168u << 8 | 1u << 16 | 1u << 24;

    MainWindowFixture()
      : platform(platform::createFakePlatform())
    {
        state.appFolder = folder.path() + QLatin1Char('/');
        state.service.bypassAddress = QStringLiteral("203.0.113.5");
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
        ip().adapterTable = {eth};
    }

    // Creates the window, signed in when it asks, and runs its first show, which records the
    // route list and the adapter's DNS servers from the fakes as they are now.
    void showMainWindow()
    {
        window = std::make_unique<app::MainWindow>(state, platform, prompt, [](int) {});
        window->signIn = [this] { state.account.signedIn = true; };
        window->startUp();
        state.mainShowPending = true;
        window->runFirstShowPass();
    }

    platform::FakeIpHelper& ip()
    {
        return static_cast<platform::FakeIpHelper&>(*platform.ipHelper);
    }
    platform::AdapterInfo& eth0() { return ip().adapterTable.front(); }

    QTemporaryDir folder;
    AppState state;
    platform::Platform platform;
    RecordingPrompt prompt;
    std::unique_ptr<app::MainWindow> window;
};

} // namespace qv::test
