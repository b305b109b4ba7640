// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/app_state.h"
#include "netconfig/dns_control.h"
#include "netconfig/fixtures.h"
#include "platform/fake/fake_dns.h"
#include "platform/ras.h"
#include "support/recording_prompt.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace qv;
using namespace qv::netconfig;
using qv::netconfig::test::fillOfficeNetwork;
using qv::test::RecordingPrompt;
using Servers = std::vector<std::string>;

namespace {

// A dialer that knows nothing but the client address of one connection.
class ProjectionRas final : public platform::Ras
{
public:
    // projection() hands this back only while the handle it is asked about is non-zero as well.
    // connect() sets both, and SetUp clears this one.
    std::string clientAddress; // empty: no connection

    bool simulated() const override { return true; }
    platform::EntryNameCheck validateEntryName(std::string_view) override
    {
        return platform::EntryNameCheck::Invalid;
    }
    Status setEntry(std::string_view, const platform::RasEntry&) override { return none(); }
    Result<platform::RasEntry> entry(std::string_view) override { return none(); }
    Status deleteEntry(std::string_view) override { return none(); }
    Status setCredentials(std::string_view, const platform::RasCredentials&) override
    {
        return none();
    }
    Result<platform::RasCredentials> credentials(std::string_view) override { return none(); }
    Result<platform::RasHandle> dial(std::string_view, const platform::RasCredentials&,
                                     Notifier) override
    {
        return none();
    }
    Result<platform::RasStatus> status(platform::RasHandle) override { return none(); }
    Status hangUp(platform::RasHandle) override { return none(); }
    std::vector<platform::RasConnectionInfo> connections() override { return {}; }
    Result<std::string> projection(platform::RasHandle handle) override
    {
        if (handle == 0 || clientAddress.empty()) {
            return Error{platform::raserror::ProjectionNotComplete, "no connection"};
        }
        return clientAddress;
    }
    Result<platform::RasStatistics> statistics(platform::RasHandle) override { return none(); }
    Status clearStatistics(platform::RasHandle) override { return none(); }

private:
    // One shared failure for every member the DNS tests leave alone, built with the same error
    // code as a projection that is not complete.
    static Error none() { return Error{platform::raserror::ProjectionNotComplete, "unused"}; }
};

// Builds an adapter of type 23, which the name table labels PPP, with one address under the host
// mask 255.255.255.255. The table cases pass an empty address when only the adapter name has to
// match.
platform::AdapterInfo tunnel(const std::string& name, const std::string& address)
{
    platform::AdapterInfo a;
    a.name = name;
    a.type = 23;
    a.addresses = {{address, "255.255.255.255"}};
    return a;
}

// The office network of the route tests (eth0 behind 192.168.1.1, a dial-up adapter ppp0) plus
// two tunnels, with the route list as the first show leaves it.
class DnsControlTest : public ::testing::Test
{
protected:
    // Also run again by table tests to start each case afresh.
    void SetUp() override
    {
        // The previous control goes first, because it was built on the fakes that the following
        // lines replace when a table test runs SetUp again.
        control.reset();
        ip = platform::FakeIpHelper{};
        dns = platform::FakeDns{};
        prompt.boxes.clear();
        ras.clientAddress.clear();
        // Reset here because the refused-change cases switch it to 2.
        state.languageCode = 0;
        fillOfficeNetwork(ip);
        // Appended after eth0 and ppp0, so tun-a precedes tun-b in the adapter list.
        ip.adapterTable.push_back(tunnel("tun-a", "10.0.0.12"));
        ip.adapterTable.push_back(tunnel("tun-b", "10.0.0.1"));
        // Each adapter gets an entry in the fake with no servers, so every adapter name has DNS
        // data to read and write.
        for (const auto& adapter : ip.adapterTable) {
            dns.adapters[adapter.name] = {};
        }
        // Only eth0 has leased servers, and readLocalDns falls back to these when it takes nothing
        // configured.
        dns.adapters["eth0"].fromDhcp = {"192.168.1.1", "192.168.1.2"};
        routeList.assign(2, {});
        routeList[0] = {QStringLiteral("203.0.113.5"), QStringLiteral("255.255.255.255"),
                        QStringLiteral("192.168.1.1")};
        // Handle 0 stands for not dialled, which ProjectionRas answers with an error.
        state.dial.rasHandle = 0;
        // Built last, after every fake it is given has been prepared.
        control = std::make_unique<DnsControl>(state, prompt, ip, ras, dns, routeList);
    }

    void connect(const std::string& clientAddress)
    {
        // Any non-zero handle will do; 7 only has to differ from the 0 that ProjectionRas refuses.
        state.dial.rasHandle = 7;
        ras.clientAddress = clientAddress;
    }

    AppState state;
    RecordingPrompt prompt;
    platform::FakeIpHelper ip;
    ProjectionRas ras;
    platform::FakeDns dns;
    BypassRoutes routeList;
    std::unique_ptr<DnsControl> control;
};

TEST_F(DnsControlTest, ServersFromTheLeaseAreRememberedAsKindThreeAndRestoredByClearing)
{
    control->readLocalDns();
    EXPECT_EQ(control->savedLocalDns(), QStringLiteral("192.168.1.1,192.168.1.2"));
    EXPECT_EQ(control->savedLocalDnsKind(), QStringLiteral("3"));

    // Nothing to restore before a set operation has run.
    ASSERT_TRUE(control->restoreLocalDns().ok());
    EXPECT_TRUE(dns.changes.empty());

    ASSERT_TRUE(control->setLocalDns(QStringLiteral("8.8.8.8,8.8.4.4")).ok());
    ASSERT_TRUE(control->restoreLocalDns().ok());
    // The first change is the set and the second the restore, which writes an empty list to eth0
    // so no configured servers remain.
    ASSERT_EQ(dns.changes.size(), 2u);
    EXPECT_EQ(dns.changes[1].adapter, "eth0");
    EXPECT_EQ(dns.changes[1].servers, Servers{});
    EXPECT_TRUE(dns.adapters["eth0"].configured.empty());
}

TEST_F(DnsControlTest, ConfiguredServersAreRememberedAsKindTwoAndWrittenBackAsTheyWere)
{
    dns.adapters["eth0"].configured = {"9.9.9.9", "149.112.112.112"};
    control->readLocalDns();
    EXPECT_EQ(control->savedLocalDns(), QStringLiteral("9.9.9.9,149.112.112.112"));
    EXPECT_EQ(control->savedLocalDnsKind(), QStringLiteral("2"));

    ASSERT_TRUE(control->setLocalDns(QStringLiteral("aa")).ok());
    EXPECT_TRUE(dns.adapters["eth0"].configured.empty()) << "aa clears, it is no address";
    ASSERT_TRUE(control->restoreLocalDns().ok());
    // The restore writes back both servers in the order they were read.
    EXPECT_EQ(dns.adapters["eth0"].configured, (Servers{"9.9.9.9", "149.112.112.112"}));
}

// Where configured servers are only ever this program's, the servers a first run chose are no
// "local defaults" for the next run: the restore clears them, and the backend puts back what the
// machine had before the program's first change.
TEST_F(DnsControlTest, RestoreAfterARestartClearsTheProgramsOwnServers)
{
    dns.ownConfigured = true;
    dns.adapters["eth0"].configured = {"8.8.8.8", "8.8.4.4"}; // left by the run before
    control->readLocalDns();
    EXPECT_EQ(control->savedLocalDns(), QStringLiteral("192.168.1.1,192.168.1.2"));
    EXPECT_EQ(control->savedLocalDnsKind(), QStringLiteral("3"));

    ASSERT_TRUE(control->setLocalDns(QStringLiteral("1.1.1.1")).ok());
    ASSERT_TRUE(control->restoreLocalDns().ok());
    ASSERT_EQ(dns.changes.size(), 2u);
    EXPECT_EQ(dns.changes[1].servers, Servers{});
    EXPECT_TRUE(dns.adapters["eth0"].configured.empty());
}

// The set operations as the settings dialog calls them: which adapter is written, and whether
// dnsChanged is set, across the ways the adapter search can end.
TEST_F(DnsControlTest, SetOperationsFindTheirAdapterByTheAdapterLines)
{
    struct Case
    {
        const char* name;
        std::string clientAddress; // empty: not connected
        // False clears the destination of the first route entry before the calls.
        bool routeListReady;
        std::string gateway;
        std::vector<platform::AdapterInfo> extraAdapters;
        // Adapter and servers of every write, in the order setLocalDns and then setVpnDns made
        // them.
        std::vector<std::pair<std::string, Servers>> expectedChanges;
        // True expects dnsChanged() to read "2"; false expects it empty.
        bool dnsChanged;
    };
    const Servers google{"8.8.8.8", "8.8.4.4"};
    const Case cases[] = {
        {"disconnected: only the local adapter",
         "",
         true,
         "192.168.1.1",
         {},
         {{"eth0", google}},
         true},
        {"connected: local, then the tunnel holding the client address",
         "10.0.0.12",
         true,
         "192.168.1.1",
         {},
         {{"eth0", google}, {"tun-a", google}},
         true},
        {"10.0.0.1 also matches 10.0.0.12, and the first adapter in the list wins",
         "10.0.0.1",
         true,
         "192.168.1.1",
         {},
         {{"eth0", google}, {"tun-a", google}},
         true},
        {"no route list prepared: nothing at all",
         "10.0.0.12",
         false,
         "192.168.1.1",
         {},
         {},
         false},
        {"no adapter behind the gateway: nothing written, still changed",
         "",
         true,
         "172.16.0.1",
         {},
         {},
         true},
        {"a match on the first line has no adapter line before it",
         "",
         true,
         "192.168.1.99",
         {},
         {},
         true},
        {"an address match on the first line has no adapter line two before",
         "10.9.9.9",
         true,
         "172.16.0.1",
         {},
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from SetUp's network, with handle 0 and a fresh control.
        SetUp();
        // Adapter keys that make the first adapter line itself match.
        if (c.gateway == "192.168.1.99") {
            ip.adapterTable.insert(ip.adapterTable.begin(), tunnel("a|b|c|d|192.168.1.99", ""));
            routeList[0].gateway = QStringLiteral("192.168.1.99");
        } else if (c.clientAddress == "10.9.9.9") {
            // The name puts the client address into the very first adapter line, with no lines
            // above it.
            ip.adapterTable.insert(ip.adapterTable.begin(), tunnel("10.9.9.9-link", ""));
        }
        if (c.gateway == "172.16.0.1") {
            routeList[0].gateway = QStringLiteral("172.16.0.1");
        }
        if (!c.routeListReady) {
            routeList[0].destination.clear();
        }
        if (!c.clientAddress.empty()) {
            connect(c.clientAddress);
        }

        // Both calls report success in every case, including those that write nothing.
        ASSERT_TRUE(control->setLocalDns(QStringLiteral("8.8.8.8,8.8.4.4")).ok());
        ASSERT_TRUE(control->setVpnDns(QStringLiteral("8.8.8.8, 8.8.4.4")).ok());

        std::vector<std::pair<std::string, Servers>> changes;
        for (const auto& change : dns.changes) {
            changes.emplace_back(change.adapter, change.servers);
        }
        EXPECT_EQ(changes, c.expectedChanges);
        EXPECT_EQ(control->dnsChanged(), c.dnsChanged ? QStringLiteral("2") : QString());
        // No case shows a box, even when no adapter is found.
        EXPECT_TRUE(prompt.boxes.empty());
    }
}

TEST_F(DnsControlTest, ARefusedChangeIsToldChangesNothingAndLeavesDnsChangedAlone)
{
    struct Case
    {
        const char* name;
        // Left empty where the list is refused before anything is written.
        std::optional<platform::DnsError> writeError;
        QString dnsList;
        QString expectedText;
    };
    const Case cases[] = {
        {"no rights", platform::DnsError{platform::DnsError::Kind::NotPermitted, 1, "EPERM"},
         QStringLiteral("8.8.8.8"), QStringLiteral("needs administrator rights")},
        {"owned by another program",
         platform::DnsError{platform::DnsError::Kind::ManagedElsewhere, -1,
                            "/etc/resolv.conf points to /run/resolver/stub.conf"},
         QStringLiteral("8.8.8.8"), QStringLiteral("/run/resolver/stub.conf")},
        {"not an address", std::nullopt, QStringLiteral("8.8.8.8,dns.example"),
         QStringLiteral("\"dns.example\" is not the address")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Each expected text below is matched with language code 2.
        state.languageCode = 2;
        dns.writeError = c.writeError;
        const Status result = control->setLocalDns(c.dnsList);
        EXPECT_FALSE(result.ok());
        // A refusal from the backend and a bad entry in the list both leave no recorded write, an
        // empty eth0 and an empty dnsChanged.
        EXPECT_TRUE(dns.changes.empty());
        EXPECT_TRUE(dns.adapters["eth0"].configured.empty());
        EXPECT_TRUE(control->dnsChanged().isEmpty());
        ASSERT_EQ(prompt.boxes.size(), 1u);
        EXPECT_EQ(prompt.boxes[0].icon, Prompt::Icon::Warning);
        // The warning carries the backend's detail, such as the resolver path, or quotes the entry
        // that is not an address. On a mismatch the whole text is printed.
        EXPECT_TRUE(prompt.boxes[0].text.contains(c.expectedText))
            << prompt.lastText().toStdString();
    }
}

TEST_F(DnsControlTest, AnUnreadableAdapterAtStartRemembersNothing)
{
    // With every read failing, readLocalDns remembers nothing and shows no box.
    dns.readError = platform::DnsError{platform::DnsError::Kind::Failed, 5, "bus gone"};
    control->readLocalDns();
    EXPECT_TRUE(control->savedLocalDns().isEmpty());
    EXPECT_TRUE(control->savedLocalDnsKind().isEmpty());
    EXPECT_TRUE(prompt.boxes.empty());

    // With nothing remembered, the restore changes nothing even after a set.
    dns.readError.reset();
    ASSERT_TRUE(control->setLocalDns(QStringLiteral("1.1.1.1")).ok());
    ASSERT_TRUE(control->restoreLocalDns().ok());
    // Only the set's own write is recorded: with no saved servers the restore writes nothing back.
    EXPECT_EQ(dns.changes.size(), 1u);
}

} // namespace
