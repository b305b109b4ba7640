// SPDX-License-Identifier: GPL-3.0-or-later
// The settings dialog's DNS options as the program runs them: opened from the main menu, they
// change the local adapter's servers through the main window's DNS control and put back the
// servers the first show remembered.
#include "app/settings_dialog.h"
#include "app/window_openers.h"
#include "main_window_fixture.h"
#include "netconfig/dns_control.h"
#include "platform/fake/fake_dns.h"
#include "support/modal.h"
#include "support/named_child.h"

#include <QAction>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace qv;
using Servers = std::vector<std::string>;

namespace {

using qv::test::named;

// The local adapter has the address 192.168.1.10 and its own server is its gateway; the main
// menu opens the program's windows.
class DnsWiringTest : public test::MainWindowFixture
{
protected:
    DnsWiringTest()
    {
        eth0().addresses = {{"192.168.1.10", "255.255.255.0"}};
        eth0().gateways = {"192.168.1.1"};
        dns().adapters["eth0"] = {{}, {"192.168.1.1"}};
        showMainWindow();
        app::installWindowOpeners(*window, state, prompt, platform);
        prompt.boxes.clear();
    }

    platform::FakeDns& dns() { return static_cast<platform::FakeDns&>(*platform.dns); }

    // Opens the settings dialog from the main menu, picks a DNS option and presses OK.
    // The option and the buttons are found by their objectNames.
    void choose(const char* option)
    {
        bool seen = false;
        test::whenModal<app::SettingsDialog>([&](app::SettingsDialog* dialog) {
            seen = true;
            const auto button = [dialog](const char* name) {
                return dialog->findChild<QAbstractButton*>(QString::fromLatin1(name));
            };
            button(option)->setChecked(true);
            button("sButton1")->click();
            if (dialog->isVisible()) {
                button("sButton2")->click();
            }
        });
        named<QAction>(*window, "N15")->trigger();
        ASSERT_TRUE(seen) << "the settings dialog did not open";
    }
};

TEST_F(DnsWiringTest, PublicPairThenLocalDefaultsFromTheMenu)
{
    ASSERT_EQ(window->dnsControl()->savedLocalDnsKind(), QStringLiteral("3"));

    choose("sRadioButton4");
    EXPECT_EQ(dns().adapters["eth0"].configured, (Servers{"208.67.222.222", "208.67.220.220"}));
    EXPECT_TRUE(prompt.boxes.empty()) << prompt.lastText().toStdString();

    choose("sRadioButton2");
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
    choose("sRadioButton3");
    ASSERT_EQ(prompt.boxes.size(), 1u);
    EXPECT_TRUE(prompt.boxes[0].text.startsWith(QStringLiteral("修改DNS服务器需要管理员权限")))
        << prompt.boxes[0].text.toStdString();
    EXPECT_TRUE(dns().adapters["eth0"].configured.empty());
    EXPECT_TRUE(dns().changes.empty());
    // Nothing was changed, so the local defaults have nothing to put back.
    EXPECT_TRUE(window->dnsControl()->dnsChanged().isEmpty());
}

} // namespace
