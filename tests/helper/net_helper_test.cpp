// SPDX-License-Identifier: GPL-3.0-or-later
// The network helper as it runs: on a private system bus started by the test, in a network
// namespace of the test's own, dialing with a fake pppd, and called by clients that run as other
// users.
#include "platform/linux/helper_client.h"
#include "platform/linux/helper_protocol.h"
#include "platform/linux/netlink_iphelper.h"
#include "support/fake_polkit.h"
#include "support/fake_service_manager.h"
#include "support/l2tp_server.h"
#include "support/processes.h"
#include "support/skip.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <mutex>
#include <regex>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <thread>
#include <unistd.h>

using namespace qv::platform;
namespace fs = std::filesystem;

namespace {

bool g_inNamespace = false;
std::string g_whyNot;
// L2TP dials need xl2tpd and the fake pppd in place of the system's; empty when they can run.
std::string g_l2tpWhyNot = "not set up";
fs::path g_fakePppdFolder;

constexpr uid_t kNobody = 65534; // a member of nogroup, the group the test allows
constexpr uid_t kDaemon = 1;     // in no allowed group

const char* const kConnectScript = "require nodetach\n"
                                   "require nodefaultroute\n"
                                   "require passwordfd.so\n"
                                   "log Using interface ppp7\n"
                                   "log Connect: ppp7 <--> /dev/pts/3\n"
                                   "log CHAP authentication succeeded\n"
                                   "log local  IP address 10.1.2.3\n"
                                   "log remote IP address 10.1.2.1\n"
                                   "hold\n";

std::uint32_t ip(const char* text)
{
    in_addr a{};
    ::inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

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

using qv::test::endProcess;
using qv::test::spawnProgram;

bool waitUntil(const std::function<bool()>& condition, int ms = 10000)
{
    return qv::test::pollUntil(condition, ms);
}

// The host route in the namespace's main table, if there is one.
bool hasRoute(const char* destination, const char* mask, const char* nextHop,
              const char* interfaceName)
{
    NetlinkIpHelper table;
    table.load();
    const auto routes = table.routes();
    const auto adapters = table.adapters();
    if (!routes || !adapters) {
        return false;
    }
    std::uint32_t index = 0;
    for (const auto& a : adapters.value()) {
        if (a.name == interfaceName) {
            index = a.index;
        }
    }
    return std::any_of(routes.value().begin(), routes.value().end(), [&](const RouteEntry& r) {
        return r.destination == ip(destination) && r.mask == ip(mask) && r.nextHop == ip(nextHop) &&
               r.ifIndex == index;
    });
}

std::vector<RouteEntry> routeTable()
{
    NetlinkIpHelper table;
    table.load();
    auto routes = table.routes();
    return routes ? routes.value() : std::vector<RouteEntry>{};
}

bool sameTable(const std::vector<RouteEntry>& a, const std::vector<RouteEntry>& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].destination != b[i].destination || a[i].mask != b[i].mask ||
            a[i].nextHop != b[i].nextHop || a[i].ifIndex != b[i].ifIndex) {
            return false;
        }
    }
    return true;
}

std::uint32_t veth0Index()
{
    NetlinkIpHelper table;
    table.load();
    for (const auto& a : table.adapters().valueOr({})) {
        if (a.name == "veth0") {
            return a.index;
        }
    }
    return 0;
}

// The host route the client keeps outside the tunnel, as the route control adds it.
RouteEntry bypassRoute()
{
    RouteEntry r;
    r.destination = ip("198.51.100.7");
    r.mask = 0xFFFFFFFFu;
    r.nextHop = ip("192.168.50.1");
    r.ifIndex = veth0Index();
    return r;
}

RasEntry fullTunnelEntry()
{
    RasEntry e;
    e.deviceName = "WAN Miniport (PPTP)";
    e.phoneNumber = "203.0.113.9";
    e.remoteDefaultGateway = true;
    return e;
}

// A child process running as another user. It talks to the test through two pipes: it says
// how far it got, the test says when to go on.
class Client
{
public:
    using Body = std::function<int(Client&)>;

    Client(uid_t uid, gid_t gid, const Body& body)
    {
        int up[2];
        int down[2];
        if (::pipe(up) != 0 || ::pipe(down) != 0) {
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(up[0]);
            ::close(down[1]);
            m_write = up[1];
            m_read = down[0];
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
                ::_exit(100);
            }
            ::_exit(body(*this));
        }
        ::close(up[1]);
        ::close(down[0]);
        m_read = up[0];
        m_write = down[1];
    }
    ~Client()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_read);
        ::close(m_write);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Either side: send or receive one number.
    void send(std::uint32_t value) { [[maybe_unused]] auto n = ::write(m_write, &value, 4); }
    bool receive(std::uint32_t& value) { return ::read(m_read, &value, 4) == 4; }

    // The test: the child's exit status (-1 when a signal ended it).
    int wait()
    {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void kill()
    {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_read = -1;
    int m_write = -1;
};

// In a client: waits for the dial to be connected, delivering notices by polling.
bool waitConnected(Ras& ras, RasHandle h)
{
    return waitUntil([&] {
        const auto s = ras.status(h);
        return s.ok() && s.value().state == rasstate::Connected;
    });
}

class NetHelper : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!g_inNamespace) {
            QV_SKIP_FOR_LACK() << g_whyNot;
        }
        const char* source = std::getenv("QV_SOURCE_DIR");
        const char* binary = std::getenv("QV_BINARY_DIR");
        ASSERT_TRUE(source != nullptr && binary != nullptr) << "QV_SOURCE_DIR, QV_BINARY_DIR";
        m_helperProgram = fs::path(binary) / "helper" / "qvnetd";
        ASSERT_TRUE(fs::exists(m_helperProgram)) << m_helperProgram;

        std::string pattern = (fs::temp_directory_path() / "qv-netd-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        ::chmod(m_dir.c_str(), 0755);
        const fs::path tests = fs::path(source) / "tests" / "platform";
        fs::create_directories(m_dir / "bin");
        fs::create_directories(run());
        fs::copy_file(tests / "fake_pppd.sh", m_dir / "bin" / "pppd");
        fs::copy_file(tests / "fake_pptp.sh", m_dir / "bin" / "pptp");
        writeFile(m_dir / "dev-ppp", "");
        // The clients' own folders, where their phone books live.
        for (const auto& [name, uid] : {std::pair{"nobody", kNobody}, {"daemon", kDaemon}}) {
            fs::create_directories(m_dir / name);
            ASSERT_EQ(::chown((m_dir / name).c_str(), uid, uid), 0);
        }
        script(kConnectScript);

        // A system bus of the test's own, with the helper's bus policy.
        const fs::path policy = fs::path(source) / "helper" / "org.qvclient.NetHelper1.conf";
        std::string why;
        ASSERT_TRUE(
            m_bus.start(m_dir.string(), "system",
                        "<policy context=\"default\"><allow user=\"*\"/><deny own=\"*\"/>"
                        "<deny send_type=\"method_call\"/><allow send_type=\"signal\"/>"
                        "<allow send_requested_reply=\"true\" send_type=\"method_return\"/>"
                        "<allow send_requested_reply=\"true\" send_type=\"error\"/>"
                        "<allow receive_type=\"method_call\"/>"
                        "<allow receive_type=\"method_return\"/><allow receive_type=\"error\"/>"
                        "<allow receive_type=\"signal\"/>"
                        "<allow send_destination=\"org.freedesktop.DBus\" "
                        "send_interface=\"org.freedesktop.DBus\"/></policy>"
                        // Where a test puts a stand-in polkit authority.
                        "<policy user=\"root\"><allow own=\"org.freedesktop.PolicyKit1\"/>"
                        "<allow send_destination=\"org.freedesktop.PolicyKit1\"/></policy>"
                        "<include>" +
                            policy.string() + "</include>",
                        why))
            << why;
        // The service manager's bus, where a test puts a stand-in manager.
        fs::create_directories(m_dir / "services");
        ASSERT_TRUE(m_serviceBus.start((m_dir / "services").string(), "session",
                                       qv::test::PrivateBus::openPolicy(), why))
            << why;
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", m_bus.address().c_str(), 1);
        ::setenv("FAKE_PPPD_DIR", run().c_str(), 1);
        startHelper(60000);
        m_before = routeTable();
    }

    void TearDown() override
    {
        endProcess(m_helper);
        m_bus.stop();
        m_serviceBus.stop();
        ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        ::unsetenv("FAKE_PPPD_DIR");
        if (!m_dir.empty()) {
            std::error_code ignored;
            fs::remove_all(m_dir, ignored);
        }
    }

    void startHelper(int idleMs, const std::string& group = "nogroup")
    {
        m_helper = spawnProgram({m_helperProgram.string(),
                                 "--group",
                                 group,
                                 "--idle-ms",
                                 std::to_string(idleMs),
                                 "--pppd",
                                 (m_dir / "bin" / "pppd").string(),
                                 "--pptp",
                                 (m_dir / "bin" / "pptp").string(),
                                 "--ppp-device",
                                 (m_dir / "dev-ppp").string(),
                                 "--net-class",
                                 (m_dir / "net").string(),
                                 "--l2tp-folder",
                                 (m_dir / "l2tp").string(),
                                 "--resolv-conf",
                                 resolverFile().string(),
                                 "--dns-state",
                                 (m_dir / "dns-state").string(),
                                 "--service-bus",
                                 m_serviceBus.address()});
        ASSERT_GT(m_helper, 0);
        ASSERT_TRUE(waitUntil([&] { return helperOnBus(); })) << "the helper never took its name";
    }

    bool helperOnBus()
    {
        sd_bus* bus = nullptr;
        if (sd_bus_open_system(&bus) < 0) {
            return false;
        }
        sd_bus_message* reply = nullptr;
        int has = 0;
        if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "NameHasOwner", nullptr, &reply, "s",
                               helper::kBusName) >= 0) {
            sd_bus_message_read(reply, "b", &has);
        }
        sd_bus_message_unref(reply);
        sd_bus_flush_close_unref(bus);
        return has != 0;
    }

    fs::path run() const { return m_dir / "run"; }
    fs::path resolverFile() const { return m_dir / "resolv.conf"; }
    fs::path home(const char* user) const { return m_dir / user / "book"; }
    void script(const std::string& text) { writeFile(run() / "script", text); }
    bool pppdAlive()
    {
        const std::string pid = readFile(run() / "pid");
        return !pid.empty() && ::kill(static_cast<pid_t>(std::stol(pid)), 0) == 0;
    }
    bool nothingLeft() { return sameTable(routeTable(), m_before) && !pppdAlive(); }

    fs::path m_dir;
    fs::path m_helperProgram;
    qv::test::PrivateBus m_bus;
    qv::test::PrivateBus m_serviceBus;
    pid_t m_helper = -1;
    std::vector<RouteEntry> m_before;
};

// Calls the helper as root from the test itself, for the arguments no client would send. The
// name of the bus error, empty when the call succeeded.
template<class... Args>
std::string rawCall(const char* method, const char* signature, Args... args)
{
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0) {
        return "no bus";
    }
    sd_bus_error e = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const int r = sd_bus_call_method(bus, helper::kBusName, helper::kObjectPath, helper::kInterface,
                                     method, &e, &reply, signature, args...);
    std::string name = r < 0 ? (e.name != nullptr ? e.name : "failed") : "";
    sd_bus_error_free(&e);
    sd_bus_message_unref(reply);
    sd_bus_flush_close_unref(bus);
    return name;
}

} // namespace

// A user without rights of their own, in the allowed group, dials through the helper, gets the
// tunnel's routes and a bypass route, and hangs up; another caller cannot touch the dial.
TEST_F(NetHelper, AllowedUserDialsGetsRoutesAndHangsUp)
{
    Client client(kNobody, kNobody, [this](Client& self) {
        HelperRas ras(home("nobody").string());
        if (!ras.setEntry("vpn 1", fullTunnelEntry()).ok()) {
            return 10;
        }
        std::vector<std::uint32_t> states;
        const auto h =
            ras.dial("vpn 1", {"alice", "s3cret"},
                     [&](RasHandle, std::uint32_t state, int) { states.push_back(state); });
        if (!h.ok()) {
            std::fprintf(stderr, "dial: %s\n", h.error().message.c_str());
            return 11;
        }
        if (!waitConnected(ras, h.value())) {
            return 12;
        }
        // The state can be read before its notice has crossed the bus: each call delivers the
        // notices that have arrived.
        if (!waitUntil([&] {
                ras.connections();
                return !states.empty() && states.back() == rasstate::Connected;
            }) ||
            ras.projection(h.value()).valueOr("") != "10.1.2.3") {
            return 13;
        }
        const auto list = ras.connections();
        if (list.size() != 1 || list[0].entryName != "vpn 1") {
            return 14;
        }
        HelperIpHelper routes;
        routes.load();
        if (!routes.createRoute(bypassRoute()).ok()) {
            return 15;
        }
        self.send(h.value());
        std::uint32_t go = 0;
        self.receive(go);
        if (!ras.hangUp(h.value()).ok()) {
            return 16;
        }
        if (!waitUntil([&] { return !ras.status(h.value()).ok(); })) {
            return 17;
        }
        if (!routes.deleteRoute(bypassRoute()).ok()) {
            return 18;
        }
        return ras.connections().empty() ? 0 : 19;
    });

    std::uint32_t handle = 0;
    ASSERT_TRUE(client.receive(handle)) << "the client ended early: " << client.wait();
    // While connected: everything through the tunnel, the server and the bypass address along
    // the old gateway.
    EXPECT_TRUE(hasRoute("0.0.0.0", "128.0.0.0", "0.0.0.0", "ppp7"));
    EXPECT_TRUE(hasRoute("128.0.0.0", "128.0.0.0", "0.0.0.0", "ppp7"));
    EXPECT_TRUE(hasRoute("203.0.113.9", "255.255.255.255", "192.168.50.1", "veth0"));
    EXPECT_TRUE(hasRoute("198.51.100.7", "255.255.255.255", "192.168.50.1", "veth0"));
    EXPECT_TRUE(hasRoute("0.0.0.0", "0.0.0.0", "192.168.50.1", "veth0"));
    // pppd got the password through its pipe only, from a helper that wrote it nowhere, and
    // the user name from a file only root reads: neither is on its command line, which every
    // local user can read. The caller's entry name reaches neither pppd nor its scripts.
    const auto args = nulFields(readFile(run() / "args"));
    EXPECT_EQ(readFile(run() / "password"), "s3cret");
    EXPECT_TRUE(std::none_of(args.begin(), args.end(), [](const std::string& a) {
        return a.find("s3cret") != a.npos || a.find("alice") != a.npos || a.find("vpn") != a.npos;
    }));
    EXPECT_NE(readFile(run() / "options").find("user \"alice\""), std::string::npos);
    const auto linkname = std::find(args.begin(), args.end(), "linkname");
    ASSERT_NE(linkname, args.end());
    EXPECT_TRUE(std::regex_match(*std::next(linkname), std::regex("d[0-9]+")));
    EXPECT_EQ(*std::next(std::find(args.begin(), args.end(), "ipparam")), *std::next(linkname));
    // Root is allowed, but the handle is not its own.
    EXPECT_EQ(rawCall("HangUp", "u", handle), "");
    EXPECT_TRUE(pppdAlive());

    client.send(1);
    EXPECT_EQ(client.wait(), 0);
    EXPECT_TRUE(waitUntil([&] { return nothingLeft(); }));
}

// In the program the notices come through its event loop, without anyone asking for the state.
TEST_F(NetHelper, NoticesReachTheEventLoopUnasked)
{
    Client client(kNobody, kNobody, [this](Client&) {
        std::mutex mutex;
        std::deque<std::function<void()>> loop;
        HelperRas ras(home("nobody").string(), [&](std::function<void()> work) {
            std::lock_guard lock(mutex);
            loop.push_back(std::move(work));
        });
        (void)ras.setEntry("vpn", fullTunnelEntry()); // the dial below fails if this did
        std::vector<std::uint32_t> states;
        const auto h = ras.dial("vpn", {"alice", "pw"}, [&](RasHandle, std::uint32_t state, int) {
            states.push_back(state);
        });
        if (!h.ok()) {
            return 10;
        }
        const bool connected = waitUntil([&] {
            for (;;) {
                std::function<void()> work;
                {
                    std::lock_guard lock(mutex);
                    if (loop.empty()) {
                        break;
                    }
                    work = std::move(loop.front());
                    loop.pop_front();
                }
                work();
            }
            return !states.empty() && states.back() == rasstate::Connected;
        });
        if (!connected) {
            return 11;
        }
        (void)ras.hangUp(h.value());
        return states.front() == rasstate::OpenPort ? 0 : 12;
    });
    EXPECT_EQ(client.wait(), 0);
    EXPECT_TRUE(waitUntil([&] { return nothingLeft(); }));
}

// A user outside the allowed group is refused with the clear errors, and nothing is started or
// changed.
TEST_F(NetHelper, UserOutsideTheGroupIsRefusedAndNothingChanges)
{
    Client client(kDaemon, kDaemon, [this](Client&) {
        HelperRas ras(home("daemon").string());
        if (!ras.setEntry("vpn", fullTunnelEntry()).ok()) {
            return 10;
        }
        const auto h = ras.dial("vpn", {"alice", "s3cret"}, {});
        if (h.ok() || h.error().code != raserror::NotAuthorized) {
            return 11;
        }
        HelperIpHelper routes;
        routes.load();
        const auto added = routes.createRoute(bypassRoute());
        if (added.ok() || !added.error().accessDenied) {
            return 12;
        }
        const auto removed = routes.deleteRoute(bypassRoute());
        return removed.ok() || !removed.error().accessDenied ? 13 : 0;
    });
    EXPECT_EQ(client.wait(), 0);
    EXPECT_FALSE(fs::exists(run() / "args")) << "pppd was started";
    EXPECT_TRUE(sameTable(routeTable(), m_before));
}

// Arguments no honest client sends are refused before anything is started or changed, even from
// root.
TEST_F(NetHelper, HostileArgumentsAreRefused)
{
    const std::string longPassword(2000, 'x');
    const std::uint32_t pptp = 1;
    const std::uint32_t optional = 3;
    struct Case
    {
        const char* what;
        std::function<std::string()> call;
    };
    const std::vector<Case> cases = {
        {"entry name with a path",
         [&] {
             return rawCall("Dial", "ssuuussau", "../x", "a.b", pptp, 0u, optional, "u", "p", 0);
         }},
        {"empty entry name",
         [&] { return rawCall("Dial", "ssuuussau", "", "a.b", pptp, 0u, optional, "u", "p", 0); }},
        {"server read as an option",
         [&] { return rawCall("Dial", "ssuuussau", "e", "-d", pptp, 0u, optional, "u", "p", 0); }},
        {"server with shell syntax",
         [&] {
             return rawCall("Dial", "ssuuussau", "e", "a.b;touch /x", pptp, 0u, optional, "u", "p",
                            0);
         }},
        {"server as a command",
         [&] {
             return rawCall("Dial", "ssuuussau", "e", "$(reboot)", pptp, 0u, optional, "u", "p", 0);
         }},
        {"unknown tunnel type",
         [&] { return rawCall("Dial", "ssuuussau", "e", "a.b", 7u, 0u, optional, "u", "p", 0); }},
        {"unknown option bits",
         [&] {
             return rawCall("Dial", "ssuuussau", "e", "a.b", pptp, 1u << 20, optional, "u", "p", 0);
         }},
        {"unknown encryption",
         [&] { return rawCall("Dial", "ssuuussau", "e", "a.b", pptp, 0u, 9u, "u", "p", 0); }},
        {"user name carrying an option line",
         [&] {
             return rawCall("Dial", "ssuuussau", "e", "a.b", pptp, 0u, optional, "u\nplugin x.so",
                            "p", 0);
         }},
        {"password too long",
         [&] {
             return rawCall("Dial", "ssuuussau", "e", "a.b", pptp, 0u, optional, "u",
                            longPassword.c_str(), 0);
         }},
        {"wrong argument types", [&] { return rawCall("Dial", "s", "e"); }},
        {"a loopback bypass address", [&] { return rawCall("AddBypass", "u", ip("127.0.0.1")); }},
        {"a multicast bypass address", [&] { return rawCall("AddBypass", "u", ip("224.0.0.1")); }},
        {"the broadcast address as bypass",
         [&] { return rawCall("AddBypass", "u", ip("255.255.255.255")); }},
        {"a dial with a loopback bypass address",
         [&] {
             return rawCall("Dial", "ssuuussau", "e", "a.b", pptp, 0u, optional, "u", "p", 1,
                            ip("127.0.0.1"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), SD_BUS_ERROR_INVALID_ARGS);
    }
    EXPECT_FALSE(fs::exists(run() / "args")) << "pppd was started";
    EXPECT_TRUE(sameTable(routeTable(), m_before));
    EXPECT_TRUE(helperOnBus());
}

// A user in the allowed group changes the DNS servers of an adapter through the helper and puts
// the adapter's own back; a user outside the group is refused, and nothing is written.
TEST_F(NetHelper, DnsServersChangeThroughTheHelperForAllowedUsersOnly)
{
    const std::string before = "search lan\nnameserver 192.168.50.1\n";
    writeFile(resolverFile(), before);
    Client allowed(kNobody, kNobody, [this](Client& self) {
        HelperDns dns;
        const auto own = dns.servers("veth0");
        if (!own.ok() || own.value().fromDhcp != std::vector<std::string>{"192.168.50.1"}) {
            return 10;
        }
        if (!dns.setServers("veth0", {"8.8.8.8", "8.8.4.4"}).ok()) {
            return 11;
        }
        const auto chosen = dns.servers("veth0");
        if (!chosen.ok() ||
            chosen.value().configured != std::vector<std::string>{"8.8.8.8", "8.8.4.4"}) {
            return 12;
        }
        self.send(1);
        std::uint32_t go = 0;
        self.receive(go);
        const auto unknown = dns.setServers("nosuch0", {"8.8.8.8"});
        if (unknown.ok() || unknown.error().kind != DnsError::Kind::UnknownAdapter) {
            return 13;
        }
        return dns.setServers("veth0", {}).ok() ? 0 : 14;
    });
    std::uint32_t step = 0;
    ASSERT_TRUE(allowed.receive(step)) << "the client ended early: " << allowed.wait();
    const std::string written = readFile(resolverFile());
    EXPECT_NE(written.find("nameserver 8.8.8.8\nnameserver 8.8.4.4\nnameserver 192.168.50.1\n"),
              std::string::npos)
        << written;
    allowed.send(1);
    EXPECT_EQ(allowed.wait(), 0);
    EXPECT_EQ(readFile(resolverFile()), before);

    Client refused(kDaemon, kDaemon, [](Client&) {
        HelperDns dns;
        const auto set = dns.setServers("veth0", {"8.8.8.8"});
        return !set.ok() && set.error().kind == DnsError::Kind::NotPermitted ? 0 : 10;
    });
    EXPECT_EQ(refused.wait(), 0);
    EXPECT_EQ(readFile(resolverFile()), before);

    // Arguments no honest client sends, even from root.
    const std::vector<std::function<std::string()>> hostile = {
        [] { return rawCall("SetDns", "sas", "../etc", 1, "8.8.8.8"); },
        [] { return rawCall("SetDns", "sas", "", 1, "8.8.8.8"); },
        [] { return rawCall("SetDns", "sas", "veth0 lo", 1, "8.8.8.8"); },
        [] { return rawCall("SetDns", "sas", "averyveryverylongname", 1, "8.8.8.8"); },
        [] { return rawCall("SetDns", "sas", "veth0", 1, "8.8.8.8\nnameserver 6.6.6.6"); },
        [] { return rawCall("SetDns", "sas", "veth0", 1, "dns.example"); },
        [] {
            return rawCall("SetDns", "sas", "veth0", 9, "1.1.1.1", "1.1.1.2", "1.1.1.3", "1.1.1.4",
                           "1.1.1.5", "1.1.1.6", "1.1.1.7", "1.1.1.8", "1.1.1.9");
        },
        [] { return rawCall("GetDns", "s", "../etc"); },
    };
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(hostile[i](), SD_BUS_ERROR_INVALID_ARGS);
    }
    EXPECT_EQ(readFile(resolverFile()), before);
}

// A user in the allowed group asks about and restarts the tunnel's daemons through the helper,
// and hears the service manager's refusal; a user outside the group is refused; names other
// than the tunnel's services are refused, even from root, and never reach the service manager.
TEST_F(NetHelper, TunnelServicesRestartThroughTheHelperForAllowedUsersOnly)
{
    qv::test::FakeServiceManager manager(m_serviceBus.address(),
                                         {{"xl2tpd.service", "enabled"},
                                          {"strongswan.service", "disabled"},
                                          {"ipsec.service", "org.freedesktop.systemd1.UnitMasked"},
                                          {"sshd.service", "enabled"}});
    ASSERT_TRUE(manager.ok());

    Client allowed(kNobody, kNobody, [](Client&) {
        HelperServices services;
        if (services.installed("xl2tpd.service").valueOr(false) != true ||
            services.installed("strongswan.service").valueOr(false) != true ||
            services.installed("strongswan-starter.service").valueOr(true) != false) {
            return 10;
        }
        if (!services.restart("xl2tpd.service").ok()) {
            return 11;
        }
        const qv::Status masked = services.restart("ipsec.service");
        if (masked.ok() ||
            masked.error().message.find("refused for ipsec.service") == std::string::npos) {
            return 12;
        }
        return services.restart("sshd.service").ok() ? 13 : 0;
    });
    EXPECT_EQ(allowed.wait(), 0);

    Client refused(kDaemon, kDaemon, [](Client&) {
        HelperServices services;
        const qv::Status restarted = services.restart("xl2tpd.service");
        return !restarted.ok() && restarted.error().code == EPERM ? 0 : 10;
    });
    EXPECT_EQ(refused.wait(), 0);

    // Names no honest client sends, even from root.
    const std::string overlong = std::string(300, 'x') + ".service";
    for (const std::string& unit :
         {std::string("../x"), std::string("sshd.service"), std::string(""), overlong,
          std::string("xl2tpd.service\n"), std::string("xl2tpd"), std::string("XL2TPD.service")}) {
        SCOPED_TRACE(unit);
        EXPECT_EQ(rawCall("RestartService", "s", unit.c_str()), SD_BUS_ERROR_INVALID_ARGS);
        EXPECT_EQ(rawCall("ServiceInstalled", "s", unit.c_str()), SD_BUS_ERROR_INVALID_ARGS);
    }
    const std::vector<std::string> sent = {
        "GetUnitFileState xl2tpd.service", "GetUnitFileState strongswan.service",
        "GetUnitFileState strongswan-starter.service", "RestartUnit xl2tpd.service replace",
        "RestartUnit ipsec.service replace"};
    EXPECT_EQ(manager.calls(), sent);
}

// A client killed outright leaves no dial and no route behind once the helper sees it gone.
TEST_F(NetHelper, AKilledClientLeavesNothingBehind)
{
    Client client(kNobody, kNobody, [this](Client& self) {
        HelperRas ras(home("nobody").string());
        (void)ras.setEntry("vpn", fullTunnelEntry()); // the dial below fails if this did
        const auto h = ras.dial("vpn", {"alice", "pw"}, {});
        if (!h.ok() || !waitConnected(ras, h.value())) {
            return 10;
        }
        HelperIpHelper routes;
        routes.load();
        if (!routes.createRoute(bypassRoute()).ok()) {
            return 11;
        }
        self.send(h.value());
        for (;;) {
            ::pause();
        }
    });
    std::uint32_t handle = 0;
    ASSERT_TRUE(client.receive(handle)) << "the client ended early: " << client.wait();
    ASSERT_TRUE(pppdAlive());
    ASSERT_TRUE(hasRoute("198.51.100.7", "255.255.255.255", "192.168.50.1", "veth0"));
    ASSERT_TRUE(hasRoute("0.0.0.0", "128.0.0.0", "0.0.0.0", "ppp7"));

    client.kill();
    EXPECT_TRUE(waitUntil([&] { return nothingLeft(); }))
        << "pppd alive: " << pppdAlive()
        << ", routes as before: " << sameTable(routeTable(), m_before);
    EXPECT_TRUE(helperOnBus());
}

// An L2TP dial through the helper: its own xl2tpd makes a real tunnel to an L2TP server, the
// password reaches pppd only through its pipe, and hang-up leaves no program, route or file.
TEST_F(NetHelper, AllowedUserDialsL2tpThroughTheHelpersOwnXl2tpd)
{
    if (!g_l2tpWhyNot.empty()) {
        QV_SKIP_FOR_LACK() << g_l2tpWhyNot;
    }
    fs::create_directories(m_dir / "server");
    qv::test::L2tpServer server;
    std::string why;
    ASSERT_TRUE(server.start((m_dir / "server").string(), "192.168.60.1", why)) << why;
    script(std::string(kConnectScript)
               .replace(0, std::strlen("require nodetach\n"), "require passive\n"));

    Client client(kNobody, kNobody, [this](Client& self) {
        HelperRas ras(home("nobody").string());
        RasEntry e = fullTunnelEntry();
        e.deviceName = "WAN Miniport (L2TP)";
        e.vpnStrategy = VpnStrategy::L2tpOnly;
        e.phoneNumber = "192.168.60.1";
        if (!ras.setEntry("vpn 2", e).ok()) {
            return 10;
        }
        const auto h = ras.dial("vpn 2", {"alice", "s3cret"}, {});
        if (!h.ok()) {
            std::fprintf(stderr, "dial: %s\n", h.error().message.c_str());
            return 11;
        }
        if (!waitConnected(ras, h.value()) || ras.projection(h.value()).valueOr("") != "10.1.2.3") {
            return 12;
        }
        self.send(h.value());
        std::uint32_t go = 0;
        self.receive(go);
        if (!ras.hangUp(h.value()).ok() ||
            !waitUntil([&] { return !ras.status(h.value()).ok(); })) {
            return 13;
        }
        return 0;
    });
    std::uint32_t handle = 0;
    ASSERT_TRUE(client.receive(handle)) << "the client ended early: " << client.wait();
    EXPECT_TRUE(waitUntil([&] { return server.callArrived(); }));
    EXPECT_EQ(readFile(run() / "password"), "s3cret");
    EXPECT_EQ(readFile(run() / "options").find("s3cret"), std::string::npos);
    EXPECT_TRUE(hasRoute("192.168.60.1", "255.255.255.255", "192.168.50.1", "veth0"));
    EXPECT_TRUE(hasRoute("0.0.0.0", "128.0.0.0", "0.0.0.0", "ppp7"));
    EXPECT_FALSE(fs::is_empty(m_dir / "l2tp"));

    client.send(1);
    EXPECT_EQ(client.wait(), 0);
    EXPECT_TRUE(waitUntil([&] { return sameTable(routeTable(), m_before); }));
    EXPECT_TRUE(fs::is_empty(m_dir / "l2tp"));
}

// The routes of helper dials, as the kernel lists them under the helper's protocol number.
std::string ownRoutes()
{
    std::string out;
    if (FILE* p = ::popen("ip -4 route show table main proto 176", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, p) != nullptr) {
            out += line;
        }
        ::pclose(p);
    }
    return out;
}

// An allowed user reaches no route outside a dial of its own: it can neither add a route of its
// choosing nor remove any route it did not make (the system's, the kernel's peer route of a
// tunnel, another's), not even with a request that names no next hop or interface.
TEST_F(NetHelper, AllowedUserTouchesNoRouteOutsideItsDials)
{
    ASSERT_EQ(std::system("ip route add 198.51.100.50/32 via 192.168.50.1 dev veth0"), 0);
    m_before = routeTable();
    Client client(kNobody, kNobody, [](Client&) {
        const std::uint32_t host = 0xFFFFFFFFu;
        const std::uint32_t index = veth0Index();
        // The calls an older helper took; none may change anything now.
        rawCall("CreateRoute", "uuuuu", ip("8.8.8.8"), host, ip("192.168.50.1"), index, 0u);
        rawCall("CreateRoute", "uuuuu", ip("169.254.169.254"), host, 0u, index, 0u);
        rawCall("DeleteRoute", "uuuuu", ip("198.51.100.50"), host, 0u, 0u, 0u);
        rawCall("DeleteRoute", "uuuuu", ip("10.1.2.1"), host, 0u, 0u, 0u);
        // A bypass address without a dial routes nothing.
        rawCall("AddBypass", "u", ip("8.8.8.8"));
        HelperIpHelper routes;
        routes.load();
        RouteEntry system;
        system.destination = ip("198.51.100.50");
        system.mask = host;
        (void)routes.deleteRoute(system);
        return 0;
    });
    EXPECT_EQ(client.wait(), 0);
    EXPECT_TRUE(sameTable(routeTable(), m_before));
    EXPECT_TRUE(hasRoute("198.51.100.50", "255.255.255.255", "192.168.50.1", "veth0"));
    EXPECT_TRUE(hasRoute("10.1.2.1", "255.255.255.255", "0.0.0.0", "ppp7"));
}

// The routes a dial needs come with the dial: a bypass address asked for before the dial is
// routed along the local gateway once the dial runs, all of the dial's routes carry the
// helper's protocol number, and exactly those go at hang-up, leaving a route to the same host
// that the system had.
TEST_F(NetHelper, BypassAddressesTravelWithTheDial)
{
    ASSERT_EQ(std::system("ip route add 198.51.100.8/32 via 192.168.50.1 dev veth0 metric 50"), 0);
    m_before = routeTable();
    Client client(kNobody, kNobody, [this](Client& self) {
        HelperIpHelper routes;
        routes.load();
        RouteEntry bypass = bypassRoute();
        if (!routes.createRoute(bypass).ok()) {
            return 10;
        }
        HelperRas ras(home("nobody").string());
        (void)ras.setEntry("vpn", fullTunnelEntry()); // the dial below fails if this did
        const auto h = ras.dial("vpn", {"alice", "pw"}, {});
        if (!h.ok() || !waitConnected(ras, h.value())) {
            return 11;
        }
        bypass.destination = ip("198.51.100.8");
        if (!routes.createRoute(bypass).ok()) {
            return 12;
        }
        self.send(1);
        std::uint32_t go = 0;
        self.receive(go);
        (void)ras.hangUp(h.value());
        return waitUntil([&] { return !ras.status(h.value()).ok(); }) ? 0 : 13;
    });
    std::uint32_t step = 0;
    ASSERT_TRUE(client.receive(step)) << "the client ended early: " << client.wait();
    EXPECT_TRUE(hasRoute("198.51.100.7", "255.255.255.255", "192.168.50.1", "veth0"));
    const std::string own = ownRoutes();
    for (const char* route :
         {"0.0.0.0/1 dev ppp7", "128.0.0.0/1 dev ppp7", "203.0.113.9 via 192.168.50.1 dev veth0",
          "198.51.100.7 via 192.168.50.1 dev veth0"}) {
        EXPECT_NE(own.find(route), std::string::npos) << route << " in\n" << own;
    }
    // A host route the system has already is the way: the dial adds none beside it.
    EXPECT_EQ(own.find("198.51.100.8"), std::string::npos) << own;
    client.send(1);
    EXPECT_EQ(client.wait(), 0);
    EXPECT_TRUE(waitUntil([&] { return nothingLeft(); }));
    EXPECT_EQ(ownRoutes(), "");
}

// The tunnel's DNS servers can be set only on the tunnel of the caller's own dial and go with
// it, at hang-up or when the caller is killed; the servers of the local adapter are left to
// those who may change the machine's.
TEST_F(NetHelper, TunnelDnsGoesWithTheDial)
{
    const std::string before = "nameserver 192.168.50.1\n";
    writeFile(resolverFile(), before);
    for (const bool kill : {false, true}) {
        SCOPED_TRACE(kill ? "caller killed" : "hang-up");
        Client client(kNobody, kNobody, [this](Client& self) {
            HelperRas ras(home("nobody").string());
            (void)ras.setEntry("vpn", fullTunnelEntry()); // the dial below fails if this did
            const auto h = ras.dial("vpn", {"alice", "pw"}, {});
            if (!h.ok() || !waitConnected(ras, h.value())) {
                return 10;
            }
            HelperDns dns;
            if (!dns.setServers("ppp7", {"10.1.2.53"}).ok()) {
                return 11;
            }
            self.send(1);
            std::uint32_t go = 0;
            self.receive(go);
            (void)ras.hangUp(h.value());
            return waitUntil([&] { return !ras.status(h.value()).ok(); }) ? 0 : 12;
        });
        std::uint32_t step = 0;
        ASSERT_TRUE(client.receive(step)) << "the client ended early: " << client.wait();
        EXPECT_NE(readFile(resolverFile()).find("nameserver 10.1.2.53"), std::string::npos);
        // No other caller can touch that tunnel's servers, not even root.
        EXPECT_EQ(rawCall("SetDns", "sas", "ppp7", 0), SD_BUS_ERROR_ACCESS_DENIED);
        if (kill) {
            client.kill();
        } else {
            client.send(1);
            EXPECT_EQ(client.wait(), 0);
        }
        EXPECT_TRUE(waitUntil([&] { return readFile(resolverFile()) == before; }))
            << readFile(resolverFile());
        EXPECT_TRUE(waitUntil([&] { return nothingLeft(); }));
    }
}

// Limits count users, not their bus connections: a user's fifth dial is refused however many
// connections it spreads them over.
TEST_F(NetHelper, LimitsCountUsersNotConnections)
{
    Client client(kNobody, kNobody, [this](Client&) {
        std::vector<std::unique_ptr<HelperRas>> connections;
        RasEntry split = fullTunnelEntry();
        split.remoteDefaultGateway = false;
        int dialed = 0;
        for (int i = 0; i < helper::kMaxDialsPerUser + 1; ++i) {
            connections.push_back(std::make_unique<HelperRas>(home("nobody").string()));
            (void)connections.back()->setEntry("vpn", split);
            dialed += connections.back()->dial("vpn", {"alice", "pw"}, {}).ok() ? 1 : 0;
        }
        return dialed;
    });
    EXPECT_EQ(client.wait(), helper::kMaxDialsPerUser);
    EXPECT_TRUE(waitUntil([&] { return nothingLeft(); }));

    // Bypass addresses count per user too: two dials of 20 each are more than a user may hold.
    Client bypass(kNobody, kNobody, [this](Client&) {
        HelperIpHelper routes;
        routes.load();
        RouteEntry r = bypassRoute();
        for (std::uint32_t i = 1; i <= 20; ++i) {
            r.destination = ip("198.51.100.0") + htonl(i);
            if (!routes.createRoute(r).ok()) {
                return 10;
            }
        }
        RasEntry split = fullTunnelEntry();
        split.remoteDefaultGateway = false;
        HelperRas first(home("nobody").string());
        HelperRas second(home("nobody").string());
        (void)first.setEntry("vpn", split);
        (void)second.setEntry("vpn 2", split);
        const bool firstDialed = first.dial("vpn", {"alice", "pw"}, {}).ok();
        const bool secondDialed = second.dial("vpn 2", {"alice", "pw"}, {}).ok();
        return firstDialed && !secondDialed ? 0 : 11;
    });
    EXPECT_EQ(bypass.wait(), 0);
    EXPECT_TRUE(waitUntil([&] { return nothingLeft(); }));
}

// The group is asked on every call: a user taken out of it loses its rights on a connection
// it already holds.
TEST_F(NetHelper, GroupIsCheckedOnEveryCall)
{
    const fs::path groups = m_dir / "group";
    const std::string system = readFile("/etc/group");
    writeFile(groups, system + "qvtest:x:4242:daemon\n");
    ASSERT_EQ(::mount(groups.c_str(), "/etc/group", nullptr, MS_BIND, nullptr), 0);
    endProcess(m_helper);
    startHelper(60000, "qvtest");
    Client client(kDaemon, kDaemon, [](Client& self) {
        sd_bus* bus = nullptr;
        if (sd_bus_open_system(&bus) < 0) {
            return 10;
        }
        const auto allowed = [bus] {
            sd_bus_error e = SD_BUS_ERROR_NULL;
            sd_bus_message* reply = nullptr;
            const int r = sd_bus_call_method(bus, helper::kBusName, helper::kObjectPath,
                                             helper::kInterface, "Connections", &e, &reply, "");
            const bool denied = sd_bus_error_has_name(&e, SD_BUS_ERROR_ACCESS_DENIED);
            sd_bus_error_free(&e);
            sd_bus_message_unref(reply);
            return r >= 0 ? 1 : denied ? 0 : 2;
        };
        const int first = allowed();
        self.send(1);
        std::uint32_t go = 0;
        self.receive(go);
        const int second = allowed();
        sd_bus_flush_close_unref(bus);
        return first * 10 + second;
    });
    std::uint32_t step = 0;
    ASSERT_TRUE(client.receive(step)) << "the client ended early: " << client.wait();
    writeFile(groups, system);
    client.send(1);
    EXPECT_EQ(client.wait(), 10) << "allowed first (1x), refused after (x0)";
    ::umount("/etc/group");
}

// While one caller's authentication waits for its user, everyone else is answered; the local
// adapter's DNS servers and the services need an administrator's authentication, and a
// service restarts at most once a minute, whoever asks.
TEST_F(NetHelper, NobodyWaitsForAnotherCallersAuthentication)
{
    qv::test::FakePolkit polkit(m_bus.address(), {{helper::kDialAction, {true, 0}},
                                                  {helper::kDnsAction, {false, 3000}},
                                                  {helper::kServicesAction, {true, 0}}});
    ASSERT_TRUE(polkit.ok());
    qv::test::FakeServiceManager manager(m_serviceBus.address(), {{"xl2tpd.service", "enabled"}});
    ASSERT_TRUE(manager.ok());
    writeFile(resolverFile(), "nameserver 192.168.50.1\n");
    Client asking(kNobody, kNobody, [](Client&) {
        HelperDns dns;
        const auto set = dns.setServers("veth0", {"8.8.8.8"});
        return !set.ok() && set.error().kind == DnsError::Kind::NotPermitted ? 0 : 10;
    });
    ASSERT_TRUE(waitUntil([&] { return !polkit.actions().empty(); }));
    const auto start = std::chrono::steady_clock::now();
    Client other(kNobody, kNobody, [](Client&) {
        HelperServices services;
        return services.restart("xl2tpd.service").ok() ? 0 : 10;
    });
    EXPECT_EQ(other.wait(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    EXPECT_EQ(asking.wait(), 0);
    EXPECT_EQ(readFile(resolverFile()), "nameserver 192.168.50.1\n");
    const std::vector<std::string> asked = {helper::kDnsAction, helper::kServicesAction};
    EXPECT_EQ(polkit.actions(), asked);

    Client again(kNobody, kNobody, [](Client&) {
        HelperServices services;
        const qv::Status restarted = services.restart("xl2tpd.service");
        return !restarted.ok() && restarted.error().code == EBUSY ? 0 : 10;
    });
    EXPECT_EQ(again.wait(), 0);
    EXPECT_EQ(manager.calls(), std::vector<std::string>{"RestartUnit xl2tpd.service replace"});
}

// A helper killed outright leaves its dials' programs, routes and tunnel DNS servers behind;
// the next helper removes them as it starts.
TEST_F(NetHelper, ARestartedHelperRemovesWhatAKilledOneLeft)
{
    const std::string before = "nameserver 192.168.50.1\n";
    writeFile(resolverFile(), before);
    Client client(kNobody, kNobody, [this](Client& self) {
        HelperRas ras(home("nobody").string());
        (void)ras.setEntry("vpn", fullTunnelEntry()); // the dial below fails if this did
        const auto h = ras.dial("vpn", {"alice", "pw"}, {});
        if (!h.ok() || !waitConnected(ras, h.value()) ||
            !HelperDns().setServers("ppp7", {"10.1.2.53"}).ok()) {
            return 10;
        }
        self.send(1);
        for (;;) {
            ::pause();
        }
    });
    std::uint32_t step = 0;
    ASSERT_TRUE(client.receive(step)) << "the client ended early: " << client.wait();
    ::kill(m_helper, SIGKILL);
    ::waitpid(m_helper, nullptr, 0);
    m_helper = -1;
    client.kill();
    ASSERT_TRUE(pppdAlive());
    ASSERT_NE(ownRoutes(), "");
    ASSERT_NE(readFile(resolverFile()), before);

    startHelper(60000);
    EXPECT_TRUE(waitUntil([&] { return nothingLeft(); }))
        << "pppd alive: " << pppdAlive() << ", routes:\n"
        << ownRoutes();
    EXPECT_EQ(readFile(resolverFile()), before);
    EXPECT_TRUE(fs::is_empty(m_dir / "l2tp"));
}

// With nothing to look after, the helper ends by itself (the bus starts it again when needed).
TEST_F(NetHelper, EndsByItselfWhenIdle)
{
    endProcess(m_helper);
    startHelper(200);
    int status = 0;
    EXPECT_TRUE(waitUntil([&] { return ::waitpid(m_helper, &status, WNOHANG) == m_helper; }));
    m_helper = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(helperOnBus());
}

// The process runs in network and mount namespaces of its own, with the dialers' test network
// (a local network on veth0, ppp7 for the tunnel, the L2TP server's address) and the fake pppd
// in place of the system's for xl2tpd. They must be made before any thread starts.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::geteuid() != 0) {
        g_whyNot = "needs root: the helper runs as root and the clients as other users";
    } else if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
        g_whyNot = "cannot make network and mount namespaces";
    } else if (!qv::test::setUpDialerTestNetwork()) {
        g_whyNot = "cannot set up the test network";
    } else {
        g_inNamespace = true;
        // xl2tpd runs /usr/sbin/pppd and no other: the fake takes its place in this namespace.
        std::string pattern = (fs::temp_directory_path() / "qv-netd-pppd-XXXXXX").string();
        const char* source = std::getenv("QV_SOURCE_DIR");
        if (qv::test::systemXl2tpd().empty()) {
            g_l2tpWhyNot = "xl2tpd is not installed";
        } else if (source == nullptr || ::mkdtemp(pattern.data()) == nullptr) {
            g_l2tpWhyNot = "no folder for the fake pppd";
        } else {
            g_fakePppdFolder = pattern;
            ::chmod(pattern.c_str(), 0755);
            fs::copy_file(fs::path(source) / "tests" / "platform" / "fake_pppd.sh",
                          g_fakePppdFolder / "pppd");
            g_l2tpWhyNot = qv::test::replaceSystemPppd((g_fakePppdFolder / "pppd").string());
        }
    }
    const int result = RUN_ALL_TESTS();
    if (!g_fakePppdFolder.empty()) {
        std::error_code ignored;
        fs::remove_all(g_fakePppdFolder, ignored);
    }
    return result;
}
