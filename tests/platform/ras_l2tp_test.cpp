// SPDX-License-Identifier: GPL-3.0-or-later
// L2TP dials over a real tunnel: the dialer's own xl2tpd against an xl2tpd server, both the
// system's, in a network and mount namespace of the test's own, with a fake pppd on each end.
#include "platform/linux/netlink_iphelper.h"
#include "platform/linux/ppp_ras.h"
#include "platform/linux/ppp_support.h"
#include "ras_test_util.h"
#include "support/l2tp_server.h"
#include "support/processes.h"
#include "support/skip.h"

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sched.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace qv::platform;
using qv::test::Notice;
using qv::test::NoticeLog;
using qv::test::QueuedDispatcher;
namespace fs = std::filesystem;

namespace {

std::string g_whyNot = "not set up";
fs::path g_dir; // the fake pppd and the folders of the process's tests

// The server's address, on the loopback interface and reached along the default route as far
// as the route table tells; nothing answers on 192.168.60.2.
constexpr const char* kServer = "192.168.60.1";
constexpr const char* kSilentServer = "192.168.60.2";

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::uint32_t ip(const char* text)
{
    in_addr a{};
    ::inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

// Whether the namespace's main table has this route, through the named interface.
bool hasRoute(const char* destination, const char* mask, const char* nextHop, const char* device)
{
    NetlinkIpHelper table;
    table.load();
    const auto routes = table.routes().valueOr({});
    const auto adapters = table.adapters().valueOr({});
    const auto adapter = std::find_if(adapters.begin(), adapters.end(),
                                      [&](const AdapterInfo& a) { return a.name == device; });
    return adapter != adapters.end() &&
           std::any_of(routes.begin(), routes.end(), [&](const RouteEntry& r) {
               return r.destination == ip(destination) && r.mask == ip(mask) &&
                      r.nextHop == ip(nextHop) && r.ifIndex == adapter->index;
           });
}

// Whether the process runs (a zombie that its new parent has not reaped yet does not).
bool running(pid_t pid)
{
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

std::size_t routeCount()
{
    NetlinkIpHelper table;
    table.load();
    return table.routes().valueOr({}).size();
}

RasEntry l2tpEntry(const char* server)
{
    RasEntry e;
    e.deviceName = "WAN Miniport (L2TP)";
    e.vpnStrategy = VpnStrategy::L2tpOnly;
    e.phoneNumber = server;
    e.remoteDefaultGateway = true;
    return e;
}

const char* const kConnectScript = "require nodetach\n"
                                   "require passive\n"
                                   "require nodefaultroute\n"
                                   "require passwordfd.so\n"
                                   "log Using interface ppp7\n"
                                   "log Connect: ppp7 <--> /dev/pts/3\n"
                                   "log CHAP authentication succeeded\n"
                                   "log local  IP address 10.1.2.3\n"
                                   "log remote IP address 10.1.2.1\n"
                                   "ip-down\n"
                                   "hold\n";

class L2tpDialer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!g_whyNot.empty()) {
            QV_SKIP_FOR_LACK() << g_whyNot;
        }
        std::string pattern = (g_dir / "case-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        fs::create_directories(run());
        fs::create_directories(m_dir / "server");
        std::ofstream(m_dir / "dev-ppp") << "";
        ::setenv("FAKE_PPPD_DIR", run().c_str(), 1);
        std::string why;
        ASSERT_TRUE(m_server.start((m_dir / "server").string(), kServer, why)) << why;

        config.entriesFolder = (m_dir / "phonebook").string();
        config.pppdProgram = "/usr/sbin/pppd"; // the fake, mounted there
        config.extraProgramFolders = {"/usr/sbin", "/sbin"};
        config.pppDevice = (m_dir / "dev-ppp").string();
        config.netClassFolder = (m_dir / "net").string();
        config.l2tpFolder = (m_dir / "l2tp").string();
        config.l2tpRetries = 1;
        config.killAfterMs = 1000;
        m_routesBefore = routeCount();
    }
    void TearDown() override
    {
        m_ras.reset();
        m_server.stop();
        ::unsetenv("FAKE_PPPD_DIR");
        if (!m_dir.empty()) {
            std::error_code ignored;
            fs::remove_all(m_dir, ignored);
        }
    }

    PppRas& ras()
    {
        if (!m_ras) {
            m_ras = std::make_unique<PppRas>(config, queue.dispatcher());
        }
        return *m_ras;
    }
    fs::path run() const { return m_dir / "run"; }
    void script(const std::string& text) { std::ofstream(run() / "script") << text; }
    bool waitFor(const std::function<bool()>& condition, int ms = 15000)
    {
        return qv::test::pollUntil(
            [&] {
                queue.drain();
                return condition();
            },
            ms);
    }
    RasHandle dial(const char* server, NoticeLog& log)
    {
        auto h = ras().dialEntry("0606950345", l2tpEntry(server), {"alice smith", "s3cret \"x\""},
                                 log.notifier());
        EXPECT_TRUE(h.ok()) << (h.ok() ? "" : h.error().message);
        return h.ok() ? h.value() : 0;
    }
    bool connected(RasHandle h)
    {
        const auto s = ras().status(h);
        return s.ok() && s.value().state == rasstate::Connected;
    }
    int endedWith(RasHandle h)
    {
        const auto s = ras().status(h);
        return s.ok() ? s.value().error : -1;
    }
    // The dial's private folders under the L2TP folder.
    std::vector<fs::path> dialFolders() const
    {
        std::vector<fs::path> out;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(config.l2tpFolder, ignored)) {
            out.push_back(entry.path());
        }
        return out;
    }

    PppConfig config;
    QueuedDispatcher queue;
    qv::test::L2tpServer m_server;
    std::size_t m_routesBefore = 0;

private:
    fs::path m_dir;
    std::unique_ptr<PppRas> m_ras;
};

// The tunnel stands between two xl2tpd, the client's pppd gets the password through its pipe,
// the full tunnel's routes hold while connected, and hang-up ends both programs, lets pppd do
// its ip-down work and leaves no route and no file behind.
TEST_F(L2tpDialer, DialsThroughXl2tpdAndHangsUpWithoutLeavingAnything)
{
    script(kConnectScript);
    NoticeLog log;
    const RasHandle h = dial(kServer, log);
    ASSERT_TRUE(waitFor([&] { return connected(h); }))
        << "state " << ras().status(h).value().state << ", error " << endedWith(h) << "\n"
        << [&] {
               std::string tail;
               for (const auto& line : ras().logTail(h)) {
                   tail += line + "\n";
               }
               return tail;
           }();
    // The server starts its side once our last message of the call reaches it, which can be a
    // moment after our side is up.
    EXPECT_TRUE(waitFor([&] { return m_server.callArrived(); }))
        << "the server never started its side of the call";
    EXPECT_EQ(ras().projection(h).value(), "10.1.2.3");
    EXPECT_EQ(log.notices.back(), (Notice{rasstate::Connected, 0}));

    // The password reached pppd through the descriptor and is in none of the dial's files.
    EXPECT_EQ(readFile(run() / "password"), "s3cret \"x\"");
    const std::string options = readFile(run() / "options");
    EXPECT_NE(options.find("user \"alice smith\""), std::string::npos) << options;
    EXPECT_NE(options.find("passwordfd \"4\""), std::string::npos) << options;
    const auto folders = dialFolders();
    ASSERT_EQ(folders.size(), 1u);
    struct stat st
    {};
    ASSERT_EQ(::stat(folders[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const auto& file : fs::directory_iterator(folders[0])) {
        if (file.is_regular_file()) {
            EXPECT_EQ(readFile(file.path()).find("s3cret"), std::string::npos) << file.path();
        }
    }

    // Full tunnel: the server along the old way, everything else through the tunnel.
    EXPECT_TRUE(hasRoute(kServer, "255.255.255.255", "192.168.50.1", "veth0"));
    EXPECT_TRUE(hasRoute("0.0.0.0", "128.0.0.0", "0.0.0.0", "ppp7"));
    EXPECT_TRUE(hasRoute("128.0.0.0", "128.0.0.0", "0.0.0.0", "ppp7"));

    const pid_t pppd = static_cast<pid_t>(std::stol(readFile(run() / "pid")));
    ASSERT_TRUE(ras().hangUp(h).ok());
    ASSERT_TRUE(waitFor([&] { return !ras().status(h).ok(); }));
    EXPECT_TRUE(fs::exists(run() / "ip-down")) << "pppd was not let finish its own work";
    EXPECT_FALSE(running(pppd));
    EXPECT_EQ(routeCount(), m_routesBefore);
    EXPECT_TRUE(dialFolders().empty());
}

// How the tunnel or pppd ended, before or after the link came up, as the dial's error; each
// time the routes and the dial's folder are gone when the end is told.
TEST_F(L2tpDialer, HowTheTunnelOrPppdEndsBecomesTheDialError)
{
    struct Case
    {
        const char* what;
        const char* server;
        const char* script;
        std::uint32_t state;
        int error;
    };
    const std::vector<Case> cases = {
        {"credentials refused", kServer, "log CHAP authentication failed\nexit 19\n",
         rasstate::OpenPort, raserror::AuthenticationFailed},
        {"negotiation failed", kServer, "exit 10\n", rasstate::OpenPort,
         raserror::NoCommonProtocol},
        {"no server answers", kSilentServer, "hold\n", rasstate::OpenPort, raserror::VpnFailed},
        {"the link drops", kServer,
         "log Using interface ppp7\nlog local  IP address 10.1.2.3\n"
         "log remote IP address 10.1.2.1\nwait drop\nlog Modem hangup\nexit 16\n",
         rasstate::Disconnected, raserror::PortDisconnected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        fs::remove(run() / "drop", ignored);
        script(c.script);
        NoticeLog log;
        const RasHandle h = dial(c.server, log);
        if (c.state == rasstate::Disconnected) {
            ASSERT_TRUE(waitFor([&] { return connected(h); }));
            std::ofstream(run() / "drop") << "";
        }
        ASSERT_TRUE(waitFor([&] { return endedWith(h) != 0; }, 20000));
        EXPECT_EQ(endedWith(h), c.error);
        if (c.state == rasstate::Disconnected) {
            EXPECT_EQ(ras().status(h).value().state, rasstate::Disconnected);
        }
        EXPECT_EQ(routeCount(), m_routesBefore);
        EXPECT_TRUE(dialFolders().empty());
        EXPECT_TRUE(ras().hangUp(h).ok());
    }
}

} // namespace

// The process runs in a network and mount namespace of its own, with the dialers' test network
// and the fake pppd in place of the system's. They must be made before any thread starts.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const char* source = std::getenv("QV_SOURCE_DIR");
    std::string pattern = (fs::temp_directory_path() / "qv-l2tp-XXXXXX").string();
    if (::geteuid() != 0) {
        g_whyNot = "needs root: xl2tpd and the routes of a full tunnel need it";
    } else if (source == nullptr) {
        g_whyNot = "QV_SOURCE_DIR names the source tree";
    } else if (qv::test::systemXl2tpd().empty()) {
        g_whyNot = "xl2tpd is not installed";
    } else if (::mkdtemp(pattern.data()) == nullptr) {
        g_whyNot = "cannot make a folder for the test";
    } else if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) {
        g_whyNot = "cannot make network and mount namespaces";
    } else {
        g_dir = pattern;
        fs::copy_file(fs::path(source) / "tests" / "platform" / "fake_pppd.sh", g_dir / "pppd");
        g_whyNot = qv::test::replaceSystemPppd((g_dir / "pppd").string());
        if (g_whyNot.empty() && !qv::test::setUpDialerTestNetwork()) {
            g_whyNot = "cannot set up the test network";
        }
    }
    const int result = RUN_ALL_TESTS();
    if (!g_dir.empty()) {
        std::error_code ignored;
        fs::remove_all(g_dir, ignored);
    }
    return result;
}
