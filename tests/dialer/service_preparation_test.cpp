// SPDX-License-Identifier: GPL-3.0-or-later
// The preparation of the system for L2TP with a service manager in memory: the dialer's
// parameter written, the installed services restarted in order, and what the user is told when
// a service is missing, a restart is refused or the manager cannot be asked.
#include "common/app_state.h"
#include "common/text_helpers.h"
#include "dialer/service_preparation.h"
#include "platform/fake/fake_services.h"
#include "platform/fake/memory_registry.h"
#include "runtime/settings.h"
#include "support/recording_prompt.h"

#include <gtest/gtest.h>
#include <vector>

namespace qv::dialer {
namespace {

class ServicePreparationTest : public ::testing::Test
{
protected:
    ServicePreparation preparation()
    {
        return ServicePreparation(state, registry, services, [this](int ms) {
            waits.push_back(ms);
            return true;
        });
    }
    std::optional<std::uint32_t> parameter()
    {
        return registry.readNumber(settings::ProhibitIpSec.root, settings::ProhibitIpSec.key,
                                   "prohibitipsec"); // names do not depend on letter case
    }

    AppState state;
    platform::MemoryRegistry registry;
    platform::FakeServices services;
    test::RecordingPrompt prompt;
    // The waits asked for. A std::vector: this Qt compares two empty QLists with memcmp on null
    // pointers, which the undefined-behaviour sanitizer reports.
    std::vector<int> waits;
};

TEST_F(ServicePreparationTest, RestartsTheFirstInstalledIpsecServiceThenTheL2tpService)
{
    const QString noIpsec = QStringLiteral(
        "No IPsec service is installed (strongswan-starter, strongswan or ipsec): L2TP "
        "connections that need IPsec cannot be made on this computer.");
    const QString noL2tp = QStringLiteral(
        "The L2TP service xl2tpd is not installed: L2TP connections cannot be made on this "
        "computer.");
    struct Case
    {
        const char* name;
        std::vector<std::string> installed;
        std::vector<std::string> failing;
        std::vector<std::string> restarted;
        QStringList notes;
        std::vector<int> waits;
    };
    const Case cases[] = {
        {"all installed",
         {"strongswan-starter.service", "strongswan.service", "ipsec.service", "xl2tpd.service"},
         {},
         {"strongswan-starter.service", "xl2tpd.service"},
         {},
         {1000, 1000, 10000}},
        {"older IPsec service",
         {"ipsec.service", "xl2tpd.service"},
         {},
         {"ipsec.service", "xl2tpd.service"},
         {},
         {1000, 1000, 10000}},
        {"no IPsec", {"xl2tpd.service"}, {}, {"xl2tpd.service"}, {noIpsec}, {1000, 10000}},
        {"nothing installed", {}, {}, {}, {noIpsec, noL2tp}, {}},
        {"a restart refused",
         {"strongswan.service", "xl2tpd.service"},
         {"xl2tpd.service"},
         {"strongswan.service"},
         {QStringLiteral("The service xl2tpd.service could not be restarted: Access denied")},
         {1000, 1000, 10000}},
        {"every restart refused",
         {"strongswan.service", "xl2tpd.service"},
         {"strongswan.service", "xl2tpd.service"},
         {},
         {QStringLiteral("The service strongswan.service could not be restarted: Access denied"),
          QStringLiteral("The service xl2tpd.service could not be restarted: Access denied")},
         {1000, 1000}},
    };
    state.languageCode = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services = platform::FakeServices();
        services.installedUnits.insert(c.installed.begin(), c.installed.end());
        services.failingUnits.insert(c.failing.begin(), c.failing.end());
        waits.clear();
        (void)registry.deleteKey(settings::ProhibitIpSec.root,
                                 settings::ProhibitIpSec.key); // absent the first time

        const auto outcome = preparation().restartTunnelServices();
        ASSERT_TRUE(outcome.ok()) << outcome.error().message;
        EXPECT_EQ(outcome.value(), c.notes);
        EXPECT_EQ(services.restarted, c.restarted);
        EXPECT_EQ(waits, c.waits);
        EXPECT_EQ(parameter(), 1u);
    }
}

// The service manager cannot be asked: the parameter is written all the same, nothing is
// waited for, and the user is told why nothing was restarted, in the interface language.
TEST_F(ServicePreparationTest, AServiceManagerThatCannotBeAskedIsSaid)
{
    services.unreachable = true;
    state.languageCode = 0;
    const auto outcome = preparation().restartTunnelServices();
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(outcome.value(), QStringList{QStringLiteral(
                                   "没有重新启动L2TP隧道的服务：无法访问系统的服务管理器（the "
                                   "service manager does not answer）。")});
    EXPECT_TRUE(waits.empty());
    EXPECT_EQ(parameter(), 1u);
}

// Without the right to write the parameter nothing else happens.
TEST_F(ServicePreparationTest, AParameterThatCannotBeWrittenEndsThePreparation)
{
    services.installedUnits = {"strongswan.service", "xl2tpd.service"};
    registry.setReadOnly(platform::RegistryRoot::LocalMachine, true);
    const auto outcome = preparation().restartTunnelServices();
    EXPECT_FALSE(outcome.ok());
    EXPECT_TRUE(services.restarted.empty());
    EXPECT_TRUE(waits.empty());
    EXPECT_FALSE(parameter());
}

// The hidden menu command asks first; No changes nothing, Yes prepares and says it is done, in
// each language's own words.
TEST_F(ServicePreparationTest, TheMenuCommandAsksThenPreparesAndSaysSo)
{
    services.installedUnits = {"strongswan.service", "xl2tpd.service"};
    preparation().forceL2tpSettings(prompt);
    ASSERT_EQ(prompt.boxes.size(), 1u);
    EXPECT_EQ(prompt.boxes.front().text, QStringLiteral("确定要强制生效L2TP的设置吗？"));
    EXPECT_FALSE(parameter());
    EXPECT_TRUE(services.restarted.empty());

    const std::pair<int, QString> cases[] = {
        {2, QStringLiteral("Have finished setting!\r\n\r\nTry to connect")},
        {0, QStringLiteral("强制生效OK!\r\n\r\n尝试继续连接")},
        {3, ToTraditional(QStringLiteral("强制生效完成,尝试继续连接"))},
    };
    for (const auto& [language, done] : cases) {
        SCOPED_TRACE(language);
        state.languageCode = language;
        prompt.boxes.clear();
        services.restarted.clear();
        prompt.answers.push_back(Prompt::Answer::Yes);
        preparation().forceL2tpSettings(prompt);
        ASSERT_EQ(prompt.boxes.size(), 2u);
        EXPECT_EQ(prompt.boxes.back().text, done);
        EXPECT_EQ(prompt.boxes.back().icon, Prompt::Icon::Information);
        EXPECT_EQ(services.restarted,
                  (std::vector<std::string>{"strongswan.service", "xl2tpd.service"}));
        EXPECT_EQ(parameter(), 1u);
    }

    // A missing service is said before the box that says it is done.
    services.installedUnits = {"strongswan.service"};
    prompt.boxes.clear();
    prompt.answers.push_back(Prompt::Answer::Yes);
    preparation().forceL2tpSettings(prompt);
    ASSERT_EQ(prompt.boxes.size(), 3u);
    EXPECT_EQ(prompt.boxes[1].icon, Prompt::Icon::Warning);
    EXPECT_TRUE(prompt.boxes[1].text.contains(QStringLiteral("xl2tpd")));
}

} // namespace
} // namespace qv::dialer
