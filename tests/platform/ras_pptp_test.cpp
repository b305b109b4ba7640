// SPDX-License-Identifier: GPL-3.0-or-later
// PPTP dials against a real PPTP server: the system's pptp client of the dialer against the
// system's PPTP server daemon, in a network namespace of the test's own, with a fake pppd on
// each end.
#include "platform/linux/netlink_iphelper.h"
#include "platform/linux/ppp_ras.h"
#include "ras_test_util.h"
#include "support/l2tp_server.h"
#include "support/processes.h"
#include "support/skip.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sched.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace qv::platform;
using qv::test::NoticeLog;
using qv::test::QueuedDispatcher;
namespace fs = std::filesystem;

namespace {

std::string g_whyNot = "not set up";
fs::path g_dir; // the fake pppd and the folders of the process's tests

constexpr const char* kServer = "192.168.60.1";
const char* const kPptpd = "/usr/sbin/pptpd";
const char* const kPptp = "/usr/sbin/pptp";

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<RouteEntry> routeTable()
{
    NetlinkIpHelper table;
    table.load();
    return table.routes().valueOr({});
}

bool sameTable(const std::vector<RouteEntry>& a, const std::vector<RouteEntry>& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const RouteEntry& x, const RouteEntry& y) {
               return x.destination == y.destination && x.mask == y.mask &&
                      x.nextHop == y.nextHop && x.ifIndex == y.ifIndex;
           });
}

// Whether the process runs (a zombie that its new parent has not reaped yet does not).
bool running(pid_t pid)
{
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// Processes whose command line holds the text.
std::vector<pid_t> processesWith(const std::string& text)
{
    std::vector<pid_t> out;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::string line = readFile(entry.path() / "cmdline");
        std::replace(line.begin(), line.end(), '\0', ' ');
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (line.find(text) != std::string::npos && running(pid)) {
            out.push_back(pid);
        }
    }
    return out;
}

// The client's pppd: runs pptp, waits until the server's pppd was started for the call, checks
// the password as the server would, and comes up.
const char* const kConnectScript = "require nodetach\n"
                                   "require file\n"
                                   "pty-background\n"
                                   "wait server/pid\n"
                                   "log Using interface ppp7\n"
                                   "log Connect: ppp7 <--> /dev/pts/3\n"
                                   "check-password s3cret\n"
                                   "log CHAP authentication succeeded\n"
                                   "log local  IP address 10.1.2.3\n"
                                   "log remote IP address 10.1.2.1\n"
                                   "hold\n";

class PptpDialer : public ::testing::Test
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
        fs::create_directories(run() / "server");
        std::ofstream(m_dir / "dev-ppp") << "";
        std::ofstream(run() / "script") << kConnectScript;
        std::ofstream(run() / "server" / "script") << "hold\n";
        ::setenv("FAKE_PPPD_DIR", run().c_str(), 1);

        // The server: the PPTP daemon, starting the fake pppd for each call, with the fake's
        // records in a folder of its own.
        std::ofstream(m_dir / "pptpd.conf") << "localip 10.1.2.1\nremoteip 10.1.2.3-9\n";
        std::ofstream(m_dir / "pptpd-options") << "nodetach\n";
        m_server = qv::test::spawnProgram(
            {"/bin/sh", "-c",
             "FAKE_PPPD_DIR=\"$1/run/server\" exec \"$2\" -f -c \"$1/pptpd.conf\" -o "
             "\"$1/pptpd-options\" -e \"$3\" -l \"$4\" -p \"$1/pptpd.pid\" >\"$1/pptpd.log\" 2>&1",
             "sh", m_dir.string(), kPptpd, (g_dir / "server-pppd").string(), kServer});
        ASSERT_GT(m_server, 0);
        // Listening: 192.168.60.1:1723 in the kernel's table, state LISTEN.
        ASSERT_TRUE(qv::test::pollUntil([] {
            return readFile("/proc/net/tcp").find("013CA8C0:06BB 00000000:0000 0A") !=
                   std::string::npos;
        })) << "the PPTP server did not come up";

        config.entriesFolder = (m_dir / "phonebook").string();
        config.pppdProgram = (g_dir / "pppd").string();
        config.pptpProgram = kPptp;
        config.pppDevice = (m_dir / "dev-ppp").string();
        config.netClassFolder = (m_dir / "net").string();
        config.l2tpFolder = (m_dir / "dials").string();
        config.privateDialFolders = true;
        config.killAfterMs = 1000;
        m_before = routeTable();
    }
    void TearDown() override
    {
        m_ras.reset();
        qv::test::endProcess(m_server, 3000);
        // The server's pppd of a call stays until it is ended, as the real one would until its
        // link is gone.
        for (const pid_t pid : processesWith((g_dir / "server-pppd").string())) {
            ::kill(pid, SIGKILL);
        }
        for (const pid_t pid : processesWith("pptpd")) {
            ::kill(pid, SIGKILL); // a call's control process of this namespace's server
        }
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
    bool waitFor(const std::function<bool()>& condition, int ms = 15000)
    {
        return qv::test::pollUntil(
            [&] {
                queue.drain();
                return condition();
            },
            ms);
    }
    RasHandle dial(const char* password, NoticeLog& log)
    {
        RasEntry e = qv::test::pptpEntry(kServer);
        e.remoteDefaultGateway = true;
        auto h = ras().dialEntry("d1", e, {"alice", password}, log.notifier());
        EXPECT_TRUE(h.ok()) << (h.ok() ? "" : h.error().message);
        return h.ok() ? h.value() : 0;
    }
    // What went wrong, for a failure's message: the dial's log and the server's.
    std::string tail(RasHandle h)
    {
        std::string out;
        for (const auto& line : ras().logTail(h)) {
            out += line + "\n";
        }
        return out + "server:\n" + readFile(m_dir / "pptpd.log");
    }
    std::string left() const
    {
        std::string out = "pppd " + std::to_string(processesWith(config.pppdProgram + " ").size()) +
                          ", pptp " +
                          std::to_string(processesWith(std::string(kPptp) + " ").size()) +
                          ", routes as before " + std::to_string(sameTable(routeTable(), m_before));
        return out;
    }
    // Nothing of the dial is left: no pppd, no pptp, no route, no folder.
    bool nothingLeft() const
    {
        return processesWith(config.pppdProgram + " ").empty() &&
               processesWith(std::string(kPptp) + " ").empty() &&
               sameTable(routeTable(), m_before) && fs::is_empty(config.l2tpFolder);
    }

    PppConfig config;
    QueuedDispatcher queue;
    std::vector<RouteEntry> m_before;

private:
    fs::path m_dir;
    pid_t m_server = -1;
    std::unique_ptr<PppRas> m_ras;
};

// The call reaches the server's pppd through the PPTP server; the user name travels in the
// dial's private options file, never on a command line; hang-up leaves nothing behind.
TEST_F(PptpDialer, TheCallReachesTheServersPppdAndHangUpLeavesNothing)
{
    NoticeLog log;
    const RasHandle h = dial("s3cret", log);
    ASSERT_TRUE(waitFor([&] {
        const auto s = ras().status(h);
        return s.ok() && s.value().state == rasstate::Connected;
    })) << tail(h);
    const std::string serverArgs = readFile(run() / "server" / "args");
    EXPECT_NE(serverArgs.find("10.1.2.1:10.1.2.3"), std::string::npos) << serverArgs;
    const std::string clientArgs = readFile(run() / "args");
    EXPECT_EQ(clientArgs.find("alice"), std::string::npos);
    EXPECT_NE(readFile(run() / "options").find("user \"alice\""), std::string::npos);

    ASSERT_TRUE(ras().hangUp(h).ok());
    EXPECT_TRUE(waitFor([&] { return !ras().status(h).ok(); }));
    EXPECT_TRUE(waitFor([&] { return nothingLeft(); })) << left();
}

// A password the server refuses ends the dial with 691, after the call reached the server, and
// leaves nothing behind.
TEST_F(PptpDialer, AWrongPasswordEndsWith691)
{
    NoticeLog log;
    const RasHandle h = dial("wrong", log);
    ASSERT_TRUE(waitFor([&] {
        const auto s = ras().status(h);
        return s.ok() && s.value().error != 0;
    }));
    EXPECT_EQ(ras().status(h).value().error, 691);
    EXPECT_TRUE(fs::exists(run() / "server" / "pid")) << "the call never reached the server";
    ASSERT_TRUE(ras().hangUp(h).ok());
    EXPECT_TRUE(waitFor([&] { return !ras().status(h).ok(); }));
    EXPECT_TRUE(waitFor([&] { return nothingLeft(); })) << left();
}

} // namespace

// The process runs in network and mount namespaces of its own with the dialers' test network.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const char* source = std::getenv("QV_SOURCE_DIR");
    std::string pattern = (fs::temp_directory_path() / "qv-pptp-XXXXXX").string();
    if (::geteuid() != 0) {
        g_whyNot = "needs root: the PPTP server, pptp's GRE socket and the routes need it";
    } else if (source == nullptr) {
        g_whyNot = "QV_SOURCE_DIR names the source tree";
    } else if (::access(kPptpd, X_OK) != 0 || ::access(kPptp, X_OK) != 0) {
        g_whyNot = "the PPTP server (pptpd) or client (pptp) is not installed";
    } else if (::mkdtemp(pattern.data()) == nullptr) {
        g_whyNot = "cannot make a folder for the test";
    } else if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) {
        g_whyNot = "cannot make network and mount namespaces";
    } else if (!qv::test::setUpDialerTestNetwork()) {
        g_whyNot = "cannot set up the test network";
    } else {
        g_dir = pattern;
        ::chmod(pattern.c_str(), 0755);
        for (const char* name : {"pppd", "server-pppd"}) {
            fs::copy_file(fs::path(source) / "tests" / "platform" / "fake_pppd.sh", g_dir / name);
        }
        g_whyNot.clear();
    }
    const int result = RUN_ALL_TESTS();
    if (!g_dir.empty()) {
        std::error_code ignored;
        fs::remove_all(g_dir, ignored);
    }
    return result;
}
