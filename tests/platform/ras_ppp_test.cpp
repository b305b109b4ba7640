// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/fake/fake_iphelper.h"
#include "platform/linux/ppp_ras.h"
#include "platform/linux/ppp_support.h"
#include "platform/linux/tunnel_routes.h"
#include "ras_test_util.h"
#include "support/skip.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace qv::platform;
using qv::test::Notice;
using qv::test::NoticeLog;
using qv::test::pptpEntry;
using qv::test::QueuedDispatcher;
namespace fs = std::filesystem;

namespace {

// Reads the whole file in binary mode, so NUL separators and line ends come back unchanged; a file
// that cannot be opened gives an empty string, which lets tests compare against "" when the fake
// never wrote it.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Parent folders are made first, so callers can name nested paths such as
// net/ppp7/statistics/tx_bytes directly. The temporary stream closes at the end of the statement,
// so the file is complete when this returns.
void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Splits NUL-terminated fields, the form in which the fake programs record their argument lists.
// For example "user\0bob\0" gives {"user", "bob"}: the trailing NUL ends the last field without
// adding an empty one, while "a\0\0b\0" keeps an empty field between a and b.
std::vector<std::string> nulFields(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find('\0', pos);
        out.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

// Returns the element that follows the first exact match of the option. "<missing>" comes back
// when the option is absent or is the last element, so an expectation fails with a readable value
// instead of reading past the end.
std::string valueAfter(const std::vector<std::string>& args, const std::string& option)
{
    const auto it = std::find(args.begin(), args.end(), option);
    return it == args.end() || it + 1 == args.end() ? std::string("<missing>") : *(it + 1);
}

// Whole-element match only: has(args, "pw") is false for an argument that merely contains "pw".
bool has(const std::vector<std::string>& args, const std::string& option)
{
    return std::find(args.begin(), args.end(), option) != args.end();
}

std::uint32_t ip(const char* text)
{
    in_addr a{};
    ::inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

// Only metric1 carries the metric; every other RouteEntry field keeps its default.
RouteEntry routeRow(const char* destination, const char* mask, const char* nextHop,
                    std::uint32_t ifIndex, std::uint32_t metric = 0)
{
    RouteEntry r;
    r.destination = ip(destination);
    r.mask = ip(mask);
    r.nextHop = ip(nextHop);
    r.ifIndex = ifIndex;
    r.metric1 = metric;
    return r;
}

// A local network on interface 2 with its default gateway 192.168.1.1, and the tunnel's
// interface ppp7 (index 7) that pppd makes.
std::shared_ptr<FakeIpHelper> homeNetwork()
{
    auto table = std::make_shared<FakeIpHelper>();
    AdapterInfo eth;
    eth.name = "eth0";
    eth.index = 2;
    AdapterInfo tunnel;
    tunnel.name = "ppp7";
    tunnel.index = 7;
    // ppp7 is placed last on purpose: AFullTunnelThatCannotBeRoutedFails removes it with pop_back
    // to make the tunnel interface unknown.
    table->adapterTable = {eth, tunnel};
    table->routeTable = {routeRow("0.0.0.0", "0.0.0.0", "192.168.1.1", 2, 100),
                         routeRow("192.168.1.0", "255.255.255.0", "0.0.0.0", 2, 100)};
    return table;
}

// Compares destination, mask, next hop and interface index, but not the metric, so a route counts
// as present whatever metric the dialer gave it.
bool hasRoute(const std::vector<RouteEntry>& table, const char* destination, const char* mask,
              const char* nextHop, std::uint32_t ifIndex)
{
    return std::any_of(table.begin(), table.end(), [&](const RouteEntry& r) {
        return r.destination == ip(destination) && r.mask == ip(mask) && r.nextHop == ip(nextHop) &&
               r.ifIndex == ifIndex;
    });
}

// A private folder with a fake pppd and pptp first on PATH, a stand-in PPP device, a fake
// interface-counter folder and the entries folder; the dialer made against them.
class PppDialer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the XXXXXX in place, so after the call pattern holds the real folder
        // name.
        std::string pattern = (fs::temp_directory_path() / "qv-ppp-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        // The fake pppd and pptp scripts are copied from the source tree, so the test needs this
        // variable set and fails at once without it.
        const char* source = std::getenv("QV_SOURCE_DIR");
        ASSERT_NE(source, nullptr) << "QV_SOURCE_DIR names the source tree";
        const fs::path tests = fs::path(source) / "tests" / "platform";
        // bin holds the copied fakes and run is where they and the test exchange files; both must
        // exist before any dial.
        fs::create_directories(m_dir / "bin");
        fs::create_directories(run());
        fs::copy_file(tests / "fake_pppd.sh", m_dir / "bin" / "pppd");
        fs::copy_file(tests / "fake_pptp.sh", m_dir / "bin" / "pptp");
        // Created before the dialer exists, so config.pppDevice names a file that is actually
        // present.
        writeFile(m_dir / "dev-ppp", "");
        // The old PATH is kept for TearDown; putting bin first makes the plain names pppd and pptp
        // resolve to the fakes.
        m_savedPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
        ::setenv("PATH", ((m_dir / "bin").string() + ":" + m_savedPath).c_str(), 1);
        ::setenv("FAKE_PPPD_DIR", run().c_str(), 1);

        // The entries folder is nested below missing parents, so the dialer has to create the
        // whole path; EntriesArePrivateFilesThatKeepEveryValue checks that the last folder gets
        // mode 0700.
        config.entriesFolder = (m_dir / "config" / "qvclient" / "phonebook").string();
        config.extraProgramFolders = {};
        config.pppDevice = (m_dir / "dev-ppp").string();
        config.netClassFolder = (m_dir / "net").string();
        config.l2tpFolder = (run() / "l2tp").string();
        // A short wait before the kill keeps HangUpKillsAPppdThatIgnoresSigterm quick;
        // HangUpLetsPppdFinishItsOwnWork raises it before its first call to ras().
        config.killAfterMs = 300;
        config.checkPrivileges = false; // the fake pppd needs no rights, whoever runs the test
        // The fixture keeps its own pointer to the same fake table, so tests can read routeTable
        // and createRequests and flip denyRouteChanges while the dialer uses it.
        network = homeNetwork();
        config.routeTable = network; // never the routes of the machine running the test
    }
    void TearDown() override
    {
        // The dialer is destroyed first, while PATH and FAKE_PPPD_DIR still point at the fakes and
        // the folder still exists.
        m_ras.reset();
        ::setenv("PATH", m_savedPath.c_str(), 1);
        ::unsetenv("FAKE_PPPD_DIR");
        // Removal errors are swallowed so that leftover files cannot fail a test that has already
        // finished.
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    PppRas& ras()
    {
        // The dialer is built on first use, so a test can still change config beforehand.
        // Construction is also what FoldersOfL2tpDialsLeftByAnEndedDialerGo triggers with its bare
        // ras() call.
        if (!m_ras) {
            m_ras = std::make_unique<PppRas>(config, queue.dispatcher());
        }
        return *m_ras;
    }
    // FAKE_PPPD_DIR points the fake pppd at this same folder, so the fake and the test exchange
    // the script, pid, args, password and marker files here.
    fs::path run() const { return m_dir / "run"; }
    void script(const std::string& text) { writeFile(run() / "script", text); }
    // Writes an empty marker file; a script step "wait <name>" proceeds once that file appears, as
    // with "drop" and "go".
    void signal(const std::string& name) { writeFile(run() / name, ""); }
    // Uses the per-interface statistics/tx_bytes and rx_bytes layout under config.netClassFolder,
    // each value followed by a newline as the kernel writes it.
    void counters(const std::string& interfaceName, std::uint64_t sent, std::uint64_t received)
    {
        writeFile(m_dir / "net" / interfaceName / "statistics" / "tx_bytes",
                  std::to_string(sent) + "\n");
        writeFile(m_dir / "net" / interfaceName / "statistics" / "rx_bytes",
                  std::to_string(received) + "\n");
    }
    // Waits for a real process to get somewhere, delivering notices meanwhile.
    bool waitFor(const std::function<bool()>& condition, int ms = 10000)
    {
        // The deadline is fixed once; the condition is tested before the deadline on every round,
        // so it gets at least one look even when ms is zero.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            // Notices reach the NoticeLog only when the queue is drained, so each round drains
            // first and then tests the condition.
            queue.drain();
            if (condition()) {
                return true;
            }
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            // Polls every 5 ms, because the fake pppd is a separate process with no event to wait
            // on.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // setEntry and dial failures are recorded with EXPECT so the test keeps going; on a failed
    // dial the handle is 0, which later status calls treat as unknown.
    RasHandle dialEntry(const RasEntry& e, const RasCredentials& c, NoticeLog& log,
                        const std::string& name = "0606950345")
    {
        EXPECT_TRUE(ras().setEntry(name, e).ok());
        auto h = ras().dial(name, c, log.notifier());
        EXPECT_TRUE(h.ok()) << (h.ok() ? "" : h.error().message);
        return h.ok() ? h.value() : 0;
    }
    // A dial has ended when its handle is no longer known or its status carries a nonzero error; a
    // dropped link still answers status but has an error, so ended() is true for it as well.
    bool ended(RasHandle h)
    {
        const auto s = ras().status(h);
        return !s.ok() || s.value().error != 0;
    }
    // Only true once the handle itself is unknown; after a hang-up that happens once pppd has been
    // dealt with.
    bool gone(RasHandle h) { return !ras().status(h).ok(); }
    // The fake writes its process id to run/pid; stol throws if that file is missing or empty,
    // which ends the test with an exception.
    pid_t fakePid() { return static_cast<pid_t>(std::stol(readFile(run() / "pid"))); }

    PppConfig config;
    std::shared_ptr<FakeIpHelper> network;
    // The dialer posts notices through this queue's dispatcher, so they are delivered on the test
    // thread and only inside drain().
    QueuedDispatcher queue;

private:
    fs::path m_dir;
    std::string m_savedPath;
    std::unique_ptr<PppRas> m_ras;
};

// Each "log ..." step makes the fake write that line to pppd's log descriptor. The interface name
// ppp7 matches index 7 in homeNetwork, so full-tunnel routes can find the tunnel interface.
const char* const kConnectLog = "log Using interface ppp7\n"
                                "log Connect: ppp7 <--> /dev/pts/3\n"
                                "log CHAP authentication succeeded\n"
                                "log MPPE 128-bit stateless compression enabled\n"
                                "log local  IP address 10.1.2.3\n"
                                "log remote IP address 10.1.2.1\n"
                                "log primary   DNS address 10.1.2.1\n";

std::vector<Notice> connectedNotices()
{
    std::vector<Notice> out;
    // Relies on the states from OpenPort to Projected being consecutive numbers: one notice with
    // error 0 for each, in order, and then Connected.
    for (std::uint32_t s = rasstate::OpenPort; s <= rasstate::Projected; ++s) {
        out.push_back({s, 0});
    }
    out.push_back({rasstate::Connected, 0});
    return out;
}

} // namespace

TEST_F(PppDialer, FollowsTheLogToConnectedWithAddressAndCountersThenHangsUp)
{
    // These counters are the baseline taken when the link comes up, so statistics start at zero.
    counters("ppp7", 1000, 2000); // the interface's counters when the link comes up
    // pppd repeats some lines; a repeat brings no second notice.
    script(std::string(kConnectLog) + "log Connect: ppp7 <--> /dev/pts/3\nhold\n");
    NoticeLog log;
    const RasHandle h = dialEntry(pptpEntry("192.0.2.10"), {"alice", "s3cret"}, log);
    ASSERT_TRUE(waitFor([&] { return ras().status(h).value().state == rasstate::Connected; }));
    EXPECT_EQ(log.notices, connectedNotices());
    EXPECT_EQ(ras().projection(h).value(), "10.1.2.3");
    ASSERT_EQ(ras().connections().size(), 1u);
    EXPECT_EQ(ras().connections()[0].entryName, "0606950345");

    // Byte counts are relative to the baseline: sent 1500 - 1000 = 500 and received 9000 - 2000 =
    // 7000.
    EXPECT_EQ(ras().statistics(h).value().bytesSent, 0u);
    counters("ppp7", 1500, 9000);
    EXPECT_EQ(ras().statistics(h).value().bytesSent, 500u);
    EXPECT_EQ(ras().statistics(h).value().bytesReceived, 7000u);
    // Clearing takes a new baseline of 1500/9000, so 1600/9000 then reads as 100 sent and 0
    // received.
    ASSERT_TRUE(ras().clearStatistics(h).ok());
    counters("ppp7", 1600, 9000);
    EXPECT_EQ(ras().statistics(h).value().bytesSent, 100u);
    EXPECT_EQ(ras().statistics(h).value().bytesReceived, 0u);

    // The password went through the pipe, never on the command line.
    EXPECT_EQ(readFile(run() / "password"), "s3cret");
    // The fake records its argv NUL-separated, so each argument can be checked whole.
    const auto args = nulFields(readFile(run() / "args"));
    EXPECT_FALSE(has(args, "s3cret"));
    EXPECT_EQ(valueAfter(args, "passwordfd"), std::to_string(ppp::kPasswordFd));
    EXPECT_EQ(valueAfter(args, "logfd"), std::to_string(ppp::kLogFd));

    // The pid is read while the fake is still running, to check afterwards that the process has
    // really gone.
    const pid_t pid = fakePid();
    const auto noticesBefore = log.notices.size();
    // Hanging up removes the connection from the list at once, but the handle stays known until
    // the process has ended, hence the wait for gone(h).
    ASSERT_TRUE(ras().hangUp(h).ok());
    EXPECT_TRUE(ras().connections().empty());
    ASSERT_TRUE(waitFor([&] { return gone(h); }));
    EXPECT_EQ(ras().status(h).error().code, raserror::InvalidPortHandle);
    // kill with signal 0 only probes: -1 shows that no such process exists any more.
    EXPECT_EQ(::kill(pid, 0), -1);
    // A hang-up asked for by the caller brings no further notice.
    EXPECT_EQ(log.notices.size(), noticesBefore);
}

TEST_F(PppDialer, ALinkThatDropsReportsDisconnectedUntilHungUp)
{
    counters("ppp7", 0, 0);
    // The fake connects, blocks until the drop marker appears, logs a hangup and then exits with
    // status 16.
    script(std::string(kConnectLog) + "wait drop\nlog Modem hangup\nexit 16\n");
    NoticeLog log;
    const RasHandle h = dialEntry(pptpEntry("192.0.2.10"), {"alice", "pw"}, log);
    ASSERT_TRUE(waitFor([&] { return ras().status(h).value().state == rasstate::Connected; }));
    signal("drop");
    ASSERT_TRUE(waitFor([&] { return ras().status(h).value().state == rasstate::Disconnected; }));
    // A link lost after Connected reports Disconnected with PortDisconnected, and the handle stays
    // usable until hangUp releases it.
    EXPECT_EQ(ras().status(h).value().error, raserror::PortDisconnected);
    EXPECT_EQ(log.notices.back(), (Notice{rasstate::Disconnected, raserror::PortDisconnected}));
    EXPECT_TRUE(ras().connections().empty());
    // Once the link is down the address is no longer reported.
    EXPECT_FALSE(ras().projection(h).ok());
    ASSERT_TRUE(ras().hangUp(h).ok());
    EXPECT_EQ(ras().status(h).error().code, raserror::InvalidPortHandle);
}

// pppd's exit status (and what its log said) before the link came up, as the error the dial
// ends with.
TEST_F(PppDialer, MapsHowPppdEndedToTheDialError)
{
    struct Case
    {
        const char* what;
        const char* lines;
        int exitStatus;
        int error;
    };
    // Each case pairs pppd's exit status with the log lines before it. The log can decide on its
    // own: an exit of 0 after an authentication refusal gives AuthenticationFailed, while an exit
    // of 0 after "Connection terminated." gives PortDisconnected. A status outside the table, such
    // as 42, falls back to DialerFailed.
    const std::vector<Case> cases = {
        {"we failed to authenticate", "", 19, raserror::AuthenticationFailed},
        {"refusal in the log", "log MS-CHAP authentication failed: E=691\n", 0,
         raserror::AuthenticationFailed},
        {"PAP refused", "log PAP authentication failed\n", 19, raserror::AuthenticationFailed},
        {"no kernel PPP", "log Couldn't open the /dev/ppp device\n", 4,
         raserror::DeviceUnavailable},
        {"not root", "", 3, raserror::DialerNotPermitted},
        {"bad options", "", 2, raserror::DialerFailed},
        {"fatal", "", 1, raserror::DialerFailed},
        {"pptp failed", "", 9, raserror::VpnFailed},
        {"tunnel hung up", "log Modem hangup\n", 16, raserror::VpnFailed},
        {"no echo replies", "log No response to 3 echo-requests\n", 15, raserror::NoAnswer},
        {"negotiation failed", "", 10, raserror::NoCommonProtocol},
        {"encryption refused", "log MPPE required but peer refused\n", 10,
         raserror::NoCommonProtocol},
        {"server not authenticated", "", 11, raserror::ServerNotAuthenticated},
        {"ended by the peer", "log Connection terminated.\n", 0, raserror::PortDisconnected},
        {"ended by a signal", "", 5, raserror::PortDisconnected},
        {"unknown status", "", 42, raserror::DialerFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The script never logs IP addresses, so every case ends during authentication, and the
        // final notice carries Authenticate together with the mapped error.
        script(std::string("log Using interface ppp0\nlog Connect: ppp0 <--> /dev/pts/1\n") +
               c.lines + "exit " + std::to_string(c.exitStatus) + "\n");
        NoticeLog log;
        const RasHandle h = dialEntry(pptpEntry("192.0.2.10"), {"u", "p"}, log);
        ASSERT_TRUE(waitFor([&] { return ended(h); }));
        EXPECT_EQ(ras().status(h).value().error, c.error);
        EXPECT_EQ(ras().status(h).value().state, rasstate::Authenticate);
        EXPECT_EQ(log.notices.back(), (Notice{rasstate::Authenticate, c.error}));
        (void)ras().hangUp(h); // only to end the dial before the next test
    }
}

// Hang-up lets pppd end the link and run its ip-down work on its own; only a pppd that does
// not end is killed.
TEST_F(PppDialer, HangUpLetsPppdFinishItsOwnWork)
{
    // The hang-up must not kill pppd before it finishes; the longer wait keeps a slow machine from
    // reaching the kill.
    config.killAfterMs = 5000; // room for a loaded machine; pppd ends well before
    // The leading ip-down step makes the fake do its own closing work, leaving run/ip-down when it
    // ends of its own accord. That file's presence afterwards shows pppd was allowed to finish
    // rather than being killed first.
    script(std::string("ip-down\n") + kConnectLog + "hold\n");
    NoticeLog log;
    const RasHandle h = dialEntry(pptpEntry("192.0.2.10"), {"u", "p"}, log);
    ASSERT_TRUE(waitFor([&] { return ras().status(h).value().state == rasstate::Connected; }));
    ASSERT_TRUE(ras().hangUp(h).ok());
    ASSERT_TRUE(waitFor([&] { return gone(h); }));
    EXPECT_TRUE(fs::exists(run() / "ip-down"));
}

TEST_F(PppDialer, HangUpKillsAPppdThatIgnoresSigterm)
{
    // ignore-term makes the fake ignore SIGTERM. With only the interface line logged, the dial
    // gets as far as ConnectDevice.
    script("ignore-term\nlog Using interface ppp0\nhold\n");
    NoticeLog log;
    const RasHandle h = dialEntry(pptpEntry("192.0.2.10"), {"u", "p"}, log);
    ASSERT_TRUE(waitFor([&] { return ras().status(h).value().state == rasstate::ConnectDevice; }));
    const pid_t pid = fakePid();
    ASSERT_TRUE(ras().hangUp(h).ok());
    ASSERT_TRUE(waitFor([&] { return gone(h); }));
    // With killAfterMs at 300, hangUp has to go on from SIGTERM to SIGKILL for the process to
    // disappear.
    EXPECT_EQ(::kill(pid, 0), -1); // only SIGKILL could end it
    // ESRCH tells "no such process" apart from EPERM, which would mean the process still exists.
    EXPECT_EQ(errno, ESRCH);
}

// A full tunnel: the server keeps its way through the old gateway, everything else goes
// through the tunnel's interface while the link is up, and the table is as before once pppd has
// ended, whether hung up or dropped.
TEST_F(PppDialer, FullTunnelRoutesLastAsLongAsTheLink)
{
    // The table before any dial is kept, and its size is compared after each round.
    const auto before = network->routeTable;
    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "link drops" : "hung up");
        std::error_code ignored;
        // The drop marker left by the first round would otherwise release the second round's wait
        // at once.
        fs::remove(run() / "drop", ignored);
        // "wait go" holds the fake before any log line, so the test can see which routes exist
        // before pppd reports anything.
        script(std::string("wait go\n") + kConnectLog + "wait drop\nlog Modem hangup\nexit 16\n");
        NoticeLog log;
        const RasHandle h = dialEntry(pptpEntry("203.0.113.9"), {"u", "p"}, log);
        // The server's route is there before pppd starts its tunnel helper.
        EXPECT_TRUE(
            hasRoute(network->routeTable, "203.0.113.9", "255.255.255.255", "192.168.1.1", 2));
        EXPECT_FALSE(hasRoute(network->routeTable, "0.0.0.0", "128.0.0.0", "0.0.0.0", 7));
        signal("go");
        ASSERT_TRUE(waitFor([&] { return ras().status(h).value().state == rasstate::Connected; }));
        // Two /1 routes on interface 7 cover all addresses and are more specific than the default
        // route. They win without the old default being removed, which the next checks confirm is
        // still present.
        EXPECT_TRUE(hasRoute(network->routeTable, "0.0.0.0", "128.0.0.0", "0.0.0.0", 7));
        EXPECT_TRUE(hasRoute(network->routeTable, "128.0.0.0", "128.0.0.0", "0.0.0.0", 7));
        EXPECT_TRUE(
            hasRoute(network->routeTable, "203.0.113.9", "255.255.255.255", "192.168.1.1", 2));
        EXPECT_TRUE(hasRoute(network->routeTable, "0.0.0.0", "0.0.0.0", "192.168.1.1", 2));
        if (drop) {
            signal("drop");
            ASSERT_TRUE(waitFor([&] { return ended(h); }));
            // After a drop, the routes are taken away once pppd ends, without any hang-up.
            EXPECT_EQ(network->routeTable.size(), before.size());
            (void)ras().hangUp(h); // the dial already ended
        } else {
            ASSERT_TRUE(ras().hangUp(h).ok());
            ASSERT_TRUE(waitFor([&] { return gone(h); }));
            EXPECT_EQ(network->routeTable.size(), before.size());
        }
        // Both branches end with the handle released, and neither the tunnel routes nor the
        // server's host route is left.
        ASSERT_TRUE(waitFor([&] { return gone(h); }));
        EXPECT_EQ(network->routeTable.size(), before.size());
        EXPECT_FALSE(
            hasRoute(network->routeTable, "203.0.113.9", "255.255.255.255", "192.168.1.1", 2));
    }

    // An entry that keeps the local gateway leaves the table alone.
    RasEntry split = pptpEntry("203.0.113.9");
    // With remoteDefaultGateway off, the dial adds no routes at all.
    split.remoteDefaultGateway = false;
    script(std::string(kConnectLog) + "hold\n");
    NoticeLog log;
    const RasHandle h = dialEntry(split, {"u", "p"}, log);
    ASSERT_TRUE(waitFor([&] { return ras().status(h).value().state == rasstate::Connected; }));
    EXPECT_EQ(network->routeTable.size(), before.size());
    EXPECT_TRUE(network->createRequests.size() == 6u); // three of each full-tunnel dial
    (void)ras().hangUp(h);                             // only to end the dial before the next test
}

// A full tunnel whose routes cannot be set is no connection: refused before pppd starts when the
// server's route is refused, and ended (pppd too) when the tunnel's routes are.
TEST_F(PppDialer, AFullTunnelThatCannotBeRoutedFails)
{
    // The fake table refuses every route change, so the server route fails before pppd is started.
    network->denyRouteChanges = true;
    script(std::string(kConnectLog) + "hold\n");
    ASSERT_TRUE(ras().setEntry("e", pptpEntry("203.0.113.9")).ok());
    // An empty notifier is passed because this dial is expected to fail synchronously.
    const auto refused = ras().dial("e", {"u", "p"}, {});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, raserror::DialerNotPermitted);
    // No args file means the fake pppd never ran.
    EXPECT_FALSE(fs::exists(run() / "args"));

    // No tunnel interface by the name pppd gave: the dial ends, nothing is left behind.
    network->denyRouteChanges = false;
    // Removes ppp7, the last adapter, so the interface named in pppd's log has no index to route
    // through.
    network->adapterTable.pop_back();
    NoticeLog log;
    const RasHandle h = dialEntry(pptpEntry("203.0.113.9"), {"u", "p"}, log);
    ASSERT_TRUE(waitFor([&] { return ended(h); }));
    EXPECT_EQ(ras().status(h).value().error, raserror::DialerFailed);
    // The failure comes after the IP addresses were learned, so the dial ends in Projected and
    // never reports Connected.
    EXPECT_EQ(ras().status(h).value().state, rasstate::Projected);
    EXPECT_EQ(log.notices.back(), (Notice{rasstate::Projected, raserror::DialerFailed}));
    EXPECT_TRUE(std::none_of(log.notices.begin(), log.notices.end(),
                             [](const Notice& n) { return n.state == rasstate::Connected; }));
    const pid_t pid = fakePid();
    // The dialer ends pppd itself when the routes cannot be set.
    ASSERT_TRUE(waitFor([&] { return ::kill(pid, 0) != 0; }));
    // Any routes already added are withdrawn, leaving the two rows of homeNetwork.
    ASSERT_TRUE(waitFor([&] { return network->routeTable.size() == 2u; }));
    // The log tail names the interface in quotes, to make clear which interface could not be
    // found.
    const auto tail = ras().logTail(h);
    EXPECT_TRUE(std::any_of(tail.begin(), tail.end(), [](const std::string& line) {
        return line.find("interface \"ppp7\"") != std::string::npos;
    }));
    (void)ras().hangUp(h); // only to end the dial before the next test
}

// Names, credentials and addresses full of shell syntax reach pppd and the tunnel helper as
// the very same single arguments, and the password only through its pipe.
TEST_F(PppDialer, HostileTextsStayInertArguments)
{
    struct Case
    {
        std::string name;
        std::string user;
        std::string password;
        std::string server;
    };
    // The texts mix shell quoting, command substitution, variables, backslashes, newlines, tabs,
    // non-ASCII characters and leading dashes; any of them treated as shell input would create
    // CANARY.
    const std::vector<Case> cases = {
        {"line 1; touch CANARY", "o'brien \"x\" $(touch CANARY)", "p a$$ `touch CANARY` \\ '\"",
         "192.0.2.1;touch${IFS}CANARY"},
        {"线路 \"二\" $HOME", "kestrelon04\\alice", "pass\nword\twith|pipes&", "$(touch CANARY)"},
        {"it's", "", "", "a'b\"c `touch CANARY`"},
        {"x", "-user", "--help", "host.example.net"},
    };
    // The pty step makes the fake start its pty helper (the fake pptp), which writes its own
    // arguments to run/pptp-args, and then exits with 0.
    script("pty\nexit 0\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        // The previous case's helper arguments are removed, so a helper that did not run cannot
        // pass on stale data.
        fs::remove(run() / "pptp-args", ignored);
        NoticeLog log;
        RasEntry e = pptpEntry(c.server);
        e.remoteDefaultGateway = false; // a full tunnel would first look the name up
        const RasHandle h = dialEntry(e, {c.user, c.password}, log, c.name);
        ASSERT_TRUE(waitFor([&] { return ended(h); }));
        const auto args = nulFields(readFile(run() / "args"));
        EXPECT_EQ(valueAfter(args, "user"), c.user);
        EXPECT_EQ(valueAfter(args, "linkname"), c.name);
        EXPECT_EQ(valueAfter(args, "ipparam"), c.name);
        EXPECT_EQ(readFile(run() / "password"), c.password);
        // An empty password is skipped because find("") matches at position 0 in every argument.
        if (!c.password.empty()) {
            for (const auto& a : args) {
                EXPECT_EQ(a.find(c.password), std::string::npos) << a;
            }
        }
        const auto helper = nulFields(readFile(run() / "pptp-args"));
        // Exactly two arguments show the server reached pptp as one word, whatever characters it
        // holds, followed only by --nolaunchpppd.
        ASSERT_EQ(helper.size(), 2u);
        EXPECT_EQ(helper[0], c.server);
        EXPECT_EQ(helper[1], "--nolaunchpppd");
        // Both the run folder and the current directory are checked, as the two places a stray
        // touch CANARY would write to.
        EXPECT_FALSE(fs::exists(run() / "CANARY"));
        EXPECT_FALSE(fs::exists("CANARY"));
        (void)ras().hangUp(h); // clean-up only: the dial may have ended on its own already
    }
}

TEST_F(PppDialer, DialsThatCannotWorkFailAtOnceWithoutStartingPppd)
{
    struct Case
    {
        const char* what;
        std::function<void(PppConfig&, RasEntry&)> change;
        int error;
    };
    // Each case breaks one precondition in a copy of the config or the entry; every one must fail
    // inside dial() with its error and the matching errorText message.
    const std::vector<Case> cases = {
        {"L2TP without xl2tpd",
         [](PppConfig& c, RasEntry& e) {
             e.vpnStrategy = VpnStrategy::L2tpOnly;
             // No program of this name is on PATH, so L2TP cannot be offered.
             c.xl2tpdProgram = "qv-no-such-xl2tpd";
         },
         raserror::ProtocolUnavailable},
        {"pppd missing", [](PppConfig& c, RasEntry&) { c.pppdProgram = "qv-no-such-pppd"; },
         raserror::DialerMissing},
        {"pptp missing", [](PppConfig& c, RasEntry&) { c.pptpProgram = "qv-no-such-pptp"; },
         raserror::DialerMissing},
        {"pppd closed to this user",
         [this](PppConfig& c, RasEntry&) {
             // The file exists but with mode 0640 has no execute bit, so the expected result is
             // DialerNotPermitted rather than DialerMissing.
             writeFile(run() / "closed" / "pppd", "");
             ::chmod((run() / "closed" / "pppd").c_str(), 0640);
             c.pppdProgram = (run() / "closed" / "pppd").string();
         },
         raserror::DialerNotPermitted},
        {"no PPP device", [](PppConfig& c, RasEntry&) { c.pppDevice = "/nonexistent/ppp"; },
         raserror::DeviceUnavailable},
        {"server with a line break", [](PppConfig&, RasEntry& e) { e.phoneNumber = "a\nb"; },
         raserror::BadServerAddress},
        {"server read as an option", [](PppConfig&, RasEntry& e) { e.phoneNumber = "-d"; },
         raserror::BadServerAddress},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case changes its own copy, so the changes never reach the fixture's config or the
        // next case.
        PppConfig cfg = config;
        RasEntry e = pptpEntry("192.0.2.10");
        c.change(cfg, e);
        // This dialer is built without a dispatcher; its dials are all expected to fail before any
        // notice would be sent.
        PppRas dialer(cfg);
        ASSERT_TRUE(dialer.setEntry("e", e).ok());
        const auto h = dialer.dial("e", {"u", "p"}, {});
        ASSERT_FALSE(h.ok());
        EXPECT_EQ(h.error().code, c.error);
        EXPECT_EQ(h.error().message, errorText(c.error));
        EXPECT_FALSE(fs::exists(run() / "args"));
    }
    PppRas dialer(config);
    // An unknown name gives EntryNotFound, while a name with a path part is refused as invalid
    // before any lookup.
    EXPECT_EQ(dialer.dial("missing", {}, {}).error().code, raserror::EntryNotFound);
    EXPECT_EQ(dialer.dial("../x", {}, {}).error().code, raserror::InvalidEntryName);
}

// The folders of L2TP dials that a dialer ending abruptly left go when the next dialer starts;
// a folder whose xl2tpd still runs, or that another dialer has only just made, stays.
TEST_F(PppDialer, FoldersOfL2tpDialsLeftByAnEndedDialerGo)
{
    const fs::path l2tp = config.l2tpFolder;
    // The child exits at once and is reaped, which gives a pid that belongs to no running process.
    const pid_t gone = ::fork();
    if (gone == 0) {
        ::_exit(0);
    }
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    // Five minutes back makes a folder old; a folder with a fresh time counts as one another
    // dialer has only just made.
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
    struct Folder
    {
        const char* name;
        std::string pid; // the xl2tpd.pid file; empty: none
        bool old;
        bool stays;
    };
    // Old dial folders go when their xl2tpd.pid names no live process or there is no pid file. A
    // folder survives when its pid is this test's own live process, when it is fresh, or when its
    // name lacks the dial- prefix.
    const std::vector<Folder> folders = {
        {"dial-ended", std::to_string(gone), true, false},
        {"dial-nopid", "", true, false},
        {"dial-running", std::to_string(::getpid()), true, true},
        {"dial-starting", "", false, true},
        {"not-a-dial", "", true, true},
    };
    for (const auto& f : folders) {
        writeFile(l2tp / f.name / "options", "user \"alice\"\n");
        if (!f.pid.empty()) {
            writeFile(l2tp / f.name / "xl2tpd.pid", f.pid + "\n");
        }
        if (f.old) {
            // The folder time is set after its files are written, because writing them would
            // otherwise refresh it.
            fs::last_write_time(l2tp / f.name, old);
        }
    }
    // Only constructing the dialer is needed; the clean-up happens then.
    ras();
    for (const auto& f : folders) {
        EXPECT_EQ(fs::exists(l2tp / f.name), f.stays) << f.name;
    }
}

TEST_F(PppDialer, EntriesArePrivateFilesThatKeepEveryValue)
{
    RasEntry e = pptpEntry("vpn.example.net");
    e.deviceName = "WAN 微型端口 (PPTP)";
    e.requireDataEncryption = true;
    e.encryptionType = EncryptionType::RequireMax;
    e.requireEncryptedPassword = true;
    e.requireMsChap2 = true;
    e.softwareCompression = true;
    e.custom = true;
    e.previewUserPw = true;
    // The credentials hold '=', '%', a newline, a carriage return and '#', so the file format has
    // to keep them intact.
    const RasCredentials c{"kestrelon04\\alice", "a=b%41\nline2\r#"};

    EXPECT_EQ(ras().validateEntryName("0606950345"), EntryNameCheck::Free);
    ASSERT_TRUE(ras().setEntry("0606950345", e).ok());
    ASSERT_TRUE(ras().setCredentials("0606950345", c).ok());
    EXPECT_EQ(ras().validateEntryName("0606950345"), EntryNameCheck::Exists);

    // A second dialer reads only the files, so equality proves that every field survived being
    // written and read back.
    PppRas other(config); // a fresh reader of the same files
    EXPECT_EQ(other.entry("0606950345").value(), e);
    EXPECT_EQ(other.credentials("0606950345").value(), c);
    // Rewriting the entry does not drop the credentials stored for it.
    ASSERT_TRUE(ras().setEntry("0606950345", e).ok()); // rewriting keeps the credentials
    EXPECT_EQ(other.credentials("0606950345").value(), c);

    struct stat st
    {};
    ASSERT_EQ(::stat((config.entriesFolder + "/0606950345.entry").c_str(), &st), 0);
    // The entry file is readable only by its owner and the folder is private to the owner.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(config.entriesFolder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ASSERT_TRUE(ras().deleteEntry("0606950345").ok());
    EXPECT_EQ(ras().entry("0606950345").error().code, raserror::EntryNotFound);
    // Deleting again, or setting credentials on a deleted entry, reports EntryNotFound rather than
    // succeeding.
    EXPECT_EQ(ras().deleteEntry("0606950345").error().code, raserror::EntryNotFound);
    EXPECT_EQ(ras().setCredentials("0606950345", c).error().code, raserror::EntryNotFound);
    EXPECT_EQ(ras().validateEntryName("../escape"), EntryNameCheck::Invalid);
    EXPECT_EQ(ras().setEntry("../escape", e).error().code, raserror::InvalidEntryName);
    EXPECT_FALSE(ras().simulated());
}

// Dialing in the process itself needs root or a setuid-root pppd; everyone else dials through
// the network helper, which runs as root (see the helper's tests).
TEST_F(PppDialer, DirectDialingNeedsRootOrASetuidRootPppd)
{
    const std::string plain = (run() / "pppd-plain").string();
    const std::string setuid = (run() / "pppd-setuid").string();
    writeFile(plain, "");
    writeFile(setuid, "");
    ::chmod(plain.c_str(), 0755);
    // The setuid bit must be set for the check below to mean anything, so only this chmod is
    // asserted.
    ASSERT_EQ(::chmod(setuid.c_str(), 04755), 0);
    // The setuid file counts only when root owns it, and the files made here are root's only when
    // the test itself runs as root.
    const bool ownedByRoot = ::geteuid() == 0; // files we make are root's only when we are root
    // uid 0 may run a plain pppd, other users may not, and a missing file never qualifies.
    EXPECT_TRUE(mayRunPppd(plain, 0));
    EXPECT_FALSE(mayRunPppd(plain, 1000));
    EXPECT_EQ(mayRunPppd(setuid, 1000), ownedByRoot);
    EXPECT_FALSE(mayRunPppd((run() / "missing").string(), 1000));
}

// The two security cases of an entry as pppd options: strong encryption with MS-CHAP v2 only,
// or optional encryption with every password method.
// Entries of dials a crash left (named by their start time) go at the next start; other files
// of the folder stay.
TEST(PppEntries, LeftoverDialEntriesAreRemovedAtStart)
{
    std::string folder = (fs::temp_directory_path() / "qv-book-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    // The all-digit names of nine and thirteen digits go. Eight or fourteen digits, a letter among
    // the digits, a non-numeric name or an extra suffix all stay.
    const std::vector<std::pair<std::string, bool>> files = {
        {"060695345.entry", false}, {"1231235959999.entry", false},
        {"12345678.entry", true},   {"12312359599990.entry", true},
        {"home.entry", true},       {"060695345.entry.tmp", true},
        {"0606a5345.entry", true},
    };
    for (const auto& [name, stays] : files) {
        writeFile(fs::path(folder) / name, "[entry]\n");
    }
    // The return value counts the files removed.
    EXPECT_EQ(removeLeftoverDialEntries(folder), 2);
    for (const auto& [name, stays] : files) {
        EXPECT_EQ(fs::exists(fs::path(folder) / name), stays) << name;
    }
    // A missing folder removes nothing and reports 0.
    EXPECT_EQ(removeLeftoverDialEntries(folder + "/missing"), 0);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

TEST(PppOptions, SecurityOptionsBecomePppdOptions)
{
    RasEntry strong = pptpEntry("192.0.2.1");
    strong.requireDataEncryption = true;
    strong.encryptionType = EncryptionType::RequireMax;
    strong.requireEncryptedPassword = true;
    strong.requireMsChap2 = true;
    strong.ipHeaderCompression = true;
    strong.softwareCompression = true;

    // open starts as a copy of strong with encryption made optional and PAP, CHAP and MS-CHAP
    // named as well.
    RasEntry open = strong;
    open.encryptionType = EncryptionType::Optional;
    open.requirePap = open.requireChap = open.requireMsChap = true;

    struct Case
    {
        const char* what;
        RasEntry entry;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // plain requires an encrypted password but names no method. ipHeaderCompression is off here,
    // while strong has both compression options on, which is why novj and nobsdcomp appear only
    // for plain.
    RasEntry plain = pptpEntry("192.0.2.1");
    plain.requireEncryptedPassword = true;
    plain.remoteDefaultGateway = false;
    plain.ipHeaderCompression = false;
    // strong keeps only MS-CHAP v2 and requires 128-bit MPPE; optional refuses only EAP; plain
    // refuses clear-text PAP alone.
    const std::vector<Case> cases = {
        {"strong",
         strong,
         {"require-mppe-128", "refuse-pap", "refuse-chap", "refuse-mschap", "refuse-eap"},
         {"refuse-mschap-v2", "novj", "nobsdcomp"}},
        {"optional",
         open,
         {"refuse-eap"},
         {"require-mppe-128", "refuse-pap", "refuse-chap", "refuse-mschap", "refuse-mschap-v2"}},
        {"no methods named",
         plain,
         {"refuse-pap", "novj", "nobsdcomp", "nodeflate"},
         {"refuse-chap", "refuse-mschap", "refuse-mschap-v2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The pptp path is passed in and ends up inside the pty option's command.
        const auto args = ppp::pppdArguments("e", c.entry, {"u", "pw"}, "/usr/sbin/pptp");
        for (const auto& p : c.present) {
            EXPECT_TRUE(has(args, p)) << p;
        }
        for (const auto& a : c.absent) {
            EXPECT_FALSE(has(args, a)) << a;
        }
        EXPECT_TRUE(has(args, "nodetach"));
        // pppd would keep an existing default route; the dialer routes a full tunnel itself.
        EXPECT_TRUE(has(args, "nodefaultroute"));
        EXPECT_FALSE(has(args, "defaultroute"));
        EXPECT_FALSE(has(args, "replacedefaultroute"));
        EXPECT_EQ(valueAfter(args, "plugin"), "passwordfd.so");
        // The pty value is one argument in which program and server are each single-quoted for the
        // shell that pppd uses to run it.
        EXPECT_EQ(valueAfter(args, "pty"), "'/usr/sbin/pptp' '192.0.2.1' --nolaunchpppd");
        EXPECT_FALSE(has(args, "pw"));
    }
}

// An L2TP dial's pppd options go through a file that xl2tpd names to pppd: each value stays
// one word whatever it holds, and the password is never among them.
TEST(PppOptions, L2tpOptionsFileKeepsEachValueOneWordAndNoPassword)
{
    RasEntry e = pptpEntry("192.0.2.1");
    e.vpnStrategy = VpnStrategy::L2tpOnly;
    const auto options = ppp::l2tpPppdOptions("0606950345", e, {"alice", "pw-secret"});
    EXPECT_EQ(valueAfter(options, "logfd"), std::to_string(ppp::kLogFd));
    EXPECT_EQ(valueAfter(options, "passwordfd"), std::to_string(ppp::kPasswordFd));
    // The L2TP options carry a fixed MTU of 1400.
    EXPECT_EQ(valueAfter(options, "mtu"), "1400");
    EXPECT_TRUE(has(options, "nodefaultroute"));
    EXPECT_FALSE(has(options, "pty")); // xl2tpd hands pppd its terminal
    EXPECT_FALSE(has(options, "pw-secret"));

    struct Case
    {
        std::vector<std::string> words;
        const char* line; // the file's line for them; nullptr: refused
    };
    // Each value is written in double quotes with '"' and '\' escaped, for example say "hi" \o/
    // becomes "say \"hi\" \\o/". A value that looks like an option is still quoted. A newline or a
    // NUL in any value makes the whole file empty, so it is refused.
    const std::vector<Case> cases = {
        {{"noauth"}, "noauth\n"},
        {{"user", "alice"}, "user \"alice\"\n"},
        {{"user", "a b#c"}, "user \"a b#c\"\n"},
        {{"user", "say \"hi\" \\o/"}, "user \"say \\\"hi\\\" \\\\o/\"\n"},
        {{"user", "noauth"}, "user \"noauth\"\n"}, // a value that reads as an option
        {{"noauth", "novj"}, "noauth\nnovj\n"},
        {{"user", "张三"}, "user \"张三\"\n"},
        {{"user", "a\nplugin evil.so"}, nullptr},
        {{"user", std::string("a\0b", 3)}, nullptr},
    };
    // The file for no words is the common header that every accepted file starts with.
    const std::string header = ppp::pppdOptionsFile({});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.back());
        const std::string file = ppp::pppdOptionsFile(c.words);
        if (c.line == nullptr) {
            EXPECT_EQ(file, "");
        } else {
            EXPECT_EQ(file, header + c.line);
        }
    }

    // The arguments are the server, the port, the options file path and the retry count; each must
    // appear as its own line.
    const std::string config = ppp::xl2tpdConfig("192.0.2.1", 0, "/run/x/options", 5);
    for (const char* line :
         {"lns = 192.0.2.1\n", "port = 0\n", "redial = no\n", "autodial = yes\n",
          "pppoptfile = /run/x/options\n", "max retries = 5\n", "access control = yes\n"}) {
        EXPECT_NE(config.find(line), std::string::npos) << line;
    }
}

// xl2tpd's lines among pppd's: the tunnel's progress and how pppd ended.
TEST(PppOptions, Xl2tpdLinesTellTheTunnelAndPppdsEnd)
{
    using K = ppp::LogEvent::Kind;
    struct Case
    {
        const char* line;
        K kind;
        const char* value;
    };
    // Only lines that begin with xl2tpd's own tag count. "Connection established" means the tunnel
    // is up; a retry limit or a closed connection means it failed. A pppd exit gives its code as
    // the value, while a signal or an out-of-range code gives "-1". Text that merely quotes such a
    // line stays Other.
    const std::vector<Case> cases = {
        {"xl2tpd[2983]: Connection established to 10.50.0.1, 1701.  Local: 63101, Remote: 16482 "
         "(ref=0/0).",
         K::TunnelUp, ""},
        {"xl2tpd[2983]: Maximum retries exceeded for tunnel 63101.  Closing.", K::TunnelFailed, ""},
        {"xl2tpd[2983]: Connection 24 closed to 10.50.0.1, port 1701 (Timeout)", K::TunnelFailed,
         ""},
        {"xl2tpd[2983]: control_finish: Connection closed to 10.50.0.1, serial 1 ()",
         K::TunnelFailed, ""},
        {"xl2tpd[2983]: child_handler : pppd exited for call 38102 with code 19", K::PppdExited,
         "19"},
        {"xl2tpd[2983]: child_handler : pppd terminated for call 38102 by signal 9", K::PppdExited,
         "-1"},
        {"xl2tpd[2983]: child_handler : pppd exited for call 1 with code 99999", K::PppdExited,
         "-1"},
        {"xl2tpd[2983]: Using interface ppp0", K::Other, ""}, // only pppd's own line counts
        {"Remote message: xl2tpd[1]: Connection established to x", K::Other, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto event = ppp::parseLogLine(c.line);
        EXPECT_EQ(event.kind, c.kind);
        EXPECT_EQ(event.value, c.value);
    }
    // With a failed tunnel, exit 5 (PortDisconnected on its own in the earlier table) becomes
    // VpnFailed; a logged authentication failure overrides the tunnel failure.
    ppp::LogFacts failed;
    failed.tunnelFailed = true;
    EXPECT_EQ(ppp::dialErrorForExit(5, failed), raserror::VpnFailed);
    failed.authFailed = true;
    EXPECT_EQ(ppp::dialErrorForExit(5, failed), raserror::AuthenticationFailed);
}

// The system's own pppd on a kernel without PPP: the dial fails with the clear error, at once
// when the device is checked first, and from pppd's exit status when it is not.
TEST(SystemPppd, MissingKernelSupportBecomesAClearError)
{
    const std::string pppd = findProgram("pppd", {"/usr/sbin", "/sbin"});
    const std::string pptp = findProgram("pptp", {"/usr/sbin", "/sbin"});
    if (pppd.empty() || pptp.empty()) {
        QV_SKIP_FOR_LACK() << "pppd or pptp is not installed on this system";
    }
    // Without root or a usable setuid-root pppd, the system pppd could not even reach the device
    // check, so the test is skipped.
    if (!mayRunPppd(pppd, ::geteuid())) {
        QV_SKIP_FOR_LACK() << "pppd cannot get the rights it needs for this user (not root, no "
                              "setuid bit)";
    }
    // The second half needs pppd to actually fail on a missing /dev/ppp, so a kernel with PPP
    // cannot show it.
    if (::access("/dev/ppp", F_OK) == 0) {
        GTEST_SKIP() << "this kernel offers PPP (/dev/ppp exists); the test shows the "
                        "failure on systems without it";
    }
    std::string folder = (fs::temp_directory_path() / "qv-pppd-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    // Apart from the folder, the route table and the programs, this is the default config, whose
    // device check is expected to catch the missing PPP support before pppd starts.
    PppConfig config;
    config.entriesFolder = folder;
    config.routeTable = homeNetwork(); // never the routes of the machine running the test
    config.pppdProgram = pppd;
    config.pptpProgram = pptp;

    {
        PppRas checked(config);
        ASSERT_TRUE(checked.setEntry("e", pptpEntry("127.0.0.1")).ok());
        const auto h = checked.dial("e", {"u", "p"}, {});
        ASSERT_FALSE(h.ok());
        EXPECT_EQ(h.error().code, raserror::DeviceUnavailable);
        EXPECT_NE(h.error().message.find("no PPP support"), std::string::npos);
    }

    // An empty device path switches the check off, so the failure can only come from pppd's own
    // exit status.
    config.pppDevice.clear();
    PppRas unchecked(config);
    NoticeLog log;
    ASSERT_TRUE(unchecked.setEntry("e", pptpEntry("127.0.0.1")).ok());
    const auto h = unchecked.dial("e", {"u", "p"}, log.notifier());
    ASSERT_TRUE(h.ok()) << h.error().message;
    // This dialer has no dispatcher, so the loop only polls status, giving pppd up to 20 seconds
    // to fail.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (unchecked.status(h.value()).value().error == 0 &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(unchecked.status(h.value()).value().error, raserror::DeviceUnavailable);
    ASSERT_FALSE(log.notices.empty());
    EXPECT_EQ(log.notices.back().error, raserror::DeviceUnavailable);
    // pppd's own lines about /dev/ppp are kept in the log tail after the dial fails.
    const auto tail = unchecked.logTail(h.value());
    EXPECT_TRUE(std::any_of(tail.begin(), tail.end(), [](const std::string& line) {
        return line.find("/dev/ppp") != std::string::npos;
    })) << "pppd's own words are kept for diagnosis";
    // Hanging up a dial that has already failed still succeeds and releases the handle.
    EXPECT_TRUE(unchecked.hangUp(h.value()).ok());
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
