// SPDX-License-Identifier: GPL-3.0-or-later
// The resolver-file DNS backend for real: in a mount and network namespace of the test's own,
// on files of the test and on a file bind-mounted over /etc/resolv.conf, as root, as another
// user and as root without CAP_NET_ADMIN. The machine's own resolver file is never touched.
#include "platform/linux/linux_dns.h"
#include "platform/linux/resolver_file_dns.h"
#include "support/processes.h"
#include "support/skip.h"

#include <filesystem>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qv::platform;
namespace fs = std::filesystem;
using Servers = std::vector<std::string>;

namespace {

bool g_inNamespace = false;
std::string g_whyNot;

std::optional<std::string> readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Gives up CAP_NET_ADMIN (and the right to take it back) in this process only.
bool dropNetAdmin()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    for (auto& d : data) {
        d.effective &= ~(1u << (CAP_NET_ADMIN % 32));
        d.permitted &= ~(1u << (CAP_NET_ADMIN % 32));
    }
    return ::prctl(PR_CAPBSET_DROP, CAP_NET_ADMIN, 0, 0, 0) == 0 &&
           ::syscall(SYS_capset, &header, data) == 0;
}

class ResolverFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!g_inNamespace) {
            QV_SKIP_FOR_LACK() << g_whyNot;
        }
        std::string pattern = (fs::temp_directory_path() / "qv-resolv-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        ::chmod(m_dir.c_str(), 0755);
    }
    void TearDown() override
    {
        if (!m_dir.empty()) {
            std::error_code ignored;
            fs::remove_all(m_dir, ignored);
        }
    }
    fs::path file() const { return m_dir / "resolv.conf"; }

    fs::path m_dir;
};

// Every kind of file before comes back byte for byte once the adapter's servers are cleared;
// while the chosen servers are in force, the system's own first server stays the last one.
TEST_F(ResolverFile, ChosenServersThenTheFileBeforeByteForByte)
{
    struct Case
    {
        const char* what;
        std::optional<std::string> before;
        Servers chosen;
        Servers nameservers; // while the chosen servers are in force
    };
    const Case cases[] = {
        {"a usual file",
         "# made by the network manager\nsearch lan\nnameserver 192.168.1.1\n"
         "nameserver 192.168.1.2\noptions edns0\n",
         {"8.8.8.8", "8.8.4.4"},
         {"8.8.8.8", "8.8.4.4", "192.168.1.1"}},
        {"no newline at the end", "nameserver 10.0.0.1", {"1.1.1.1"}, {"1.1.1.1", "10.0.0.1"}},
        {"the system's server chosen again",
         "nameserver 10.0.0.1\n",
         {"10.0.0.1", "9.9.9.9"},
         {"10.0.0.1", "9.9.9.9"}},
        {"IPv6, spelt two ways",
         "nameserver 2001:db8::53\n",
         {"2001:DB8:0:0::1"},
         {"2001:db8::1", "2001:db8::53"}},
        {"no nameserver at all", "options ndots:2\n", {"8.8.8.8"}, {"8.8.8.8"}},
        {"an empty file", "", {"8.8.8.8"}, {"8.8.8.8"}},
        {"lines that look like this program's",
         "#| nameserver 6.6.6.6\n# qvclient adapter lo 6.6.6.6\n\nnameserver 10.0.0.1\n",
         {"8.8.8.8"},
         {"8.8.8.8", "10.0.0.1"}},
        {"no file", std::nullopt, {"8.8.8.8"}, {"8.8.8.8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file());
        if (c.before) {
            writeFile(file(), *c.before);
        }
        ResolverFileDns dns(file().string());
        const auto own = dns.servers("lo");
        ASSERT_TRUE(own.ok()) << own.error().message;
        EXPECT_TRUE(own.value().configured.empty());
        const Servers ownServers = ResolverFileDns::nameservers(c.before.value_or(""));
        EXPECT_EQ(own.value().fromDhcp, ownServers);

        const auto set = dns.setServers("lo", c.chosen);
        ASSERT_TRUE(set.ok()) << set.error().message;
        const std::string written = readFile(file()).value_or("");
        EXPECT_EQ(ResolverFileDns::nameservers(written), c.nameservers) << written;
        // Search domains and options of the file before stay in force.
        if (c.before && c.before->find("options edns0") != std::string::npos) {
            EXPECT_NE(written.find("\nsearch lan\n"), std::string::npos) << written;
            EXPECT_NE(written.find("\noptions edns0\n"), std::string::npos) << written;
        }
        // A program started later reads the same from the file.
        ResolverFileDns later(file().string());
        const auto read = later.servers("lo");
        ASSERT_TRUE(read.ok());
        Servers canonical;
        for (const auto& s : c.chosen) {
            canonical.push_back(canonicalDnsAddress(s).value());
        }
        EXPECT_EQ(read.value().configured, canonical);
        EXPECT_EQ(read.value().fromDhcp, ownServers);

        const auto cleared = later.setServers("lo", {});
        ASSERT_TRUE(cleared.ok()) << cleared.error().message;
        EXPECT_EQ(readFile(file()), c.before);
    }
}

// Two adapters share the one file: clearing one keeps the other's servers, clearing both gives
// the file before back.
TEST_F(ResolverFile, TwoAdaptersShareTheFile)
{
    const std::string before = "nameserver 192.168.1.1\n";
    writeFile(file(), before);
    ResolverFileDns dns(file().string());
    ASSERT_TRUE(dns.setServers("lo", {"8.8.8.8", "8.8.4.4"}).ok());
    ASSERT_TRUE(dns.setServers("veth0", {"8.8.8.8", "1.1.1.1"}).ok());
    EXPECT_EQ(ResolverFileDns::nameservers(readFile(file()).value()),
              (Servers{"8.8.8.8", "8.8.4.4", "1.1.1.1", "192.168.1.1"}));
    EXPECT_EQ(dns.servers("veth0").value().configured, (Servers{"8.8.8.8", "1.1.1.1"}));

    ASSERT_TRUE(dns.setServers("lo", {}).ok());
    EXPECT_EQ(ResolverFileDns::nameservers(readFile(file()).value()),
              (Servers{"8.8.8.8", "1.1.1.1", "192.168.1.1"}));
    EXPECT_TRUE(dns.servers("lo").value().configured.empty());
    ASSERT_TRUE(dns.setServers("veth0", {}).ok());
    EXPECT_EQ(readFile(file()), before);

    // A tunnel's servers go with the tunnel: once its adapter is gone, clearing the local
    // adapter gives the file before back.
    ASSERT_EQ(std::system("ip link add tun9 type veth peer name tun9b"), 0);
    ASSERT_TRUE(dns.setServers("lo", {"8.8.8.8"}).ok());
    ASSERT_TRUE(dns.setServers("tun9", {"8.8.8.8"}).ok());
    ASSERT_EQ(std::system("ip link del tun9"), 0);
    ASSERT_TRUE(dns.setServers("lo", {}).ok());
    EXPECT_EQ(readFile(file()), before);
    // Clearing with nothing of this program in force changes nothing.
    ASSERT_TRUE(dns.setServers("veth0", {}).ok());
    EXPECT_EQ(readFile(file()), before);
}

// A tunnel's servers leave the file as soon as someone notices the tunnel gone, with no other
// change needed; servers of adapters still there stay, and a file of another program is left as
// it is.
TEST_F(ResolverFile, ServersOfGoneAdaptersAreForgottenAtOnce)
{
    const std::string before = "nameserver 192.168.1.1\n";
    writeFile(file(), before);
    ResolverFileDns dns(file().string());
    ASSERT_EQ(std::system("ip link add tun8 type veth peer name tun8b"), 0);
    ASSERT_TRUE(dns.setServers("tun8", {"10.1.2.53"}).ok());
    ASSERT_TRUE(dns.forgetGoneAdapters().ok());
    EXPECT_EQ(dns.servers("tun8").value().configured, Servers{"10.1.2.53"});
    ASSERT_TRUE(dns.setServers("lo", {"8.8.8.8"}).ok());
    ASSERT_EQ(std::system("ip link del tun8"), 0);
    ASSERT_TRUE(dns.forgetGoneAdapters().ok());
    EXPECT_EQ(ResolverFileDns::nameservers(readFile(file()).value()),
              (Servers{"8.8.8.8", "192.168.1.1"}));
    ASSERT_TRUE(dns.setServers("lo", {}).ok());
    EXPECT_EQ(readFile(file()), before);

    ASSERT_EQ(std::system("ip link add tun8 type veth peer name tun8b"), 0);
    ASSERT_TRUE(dns.setServers("tun8", {"10.1.2.53"}).ok());
    ASSERT_EQ(std::system("ip link del tun8"), 0);
    ASSERT_TRUE(dns.forgetGoneAdapters().ok());
    EXPECT_EQ(readFile(file()), before);

    const std::string foreign = "# written by hand\nnameserver 9.9.9.9\n";
    writeFile(file(), foreign);
    ASSERT_TRUE(dns.forgetGoneAdapters().ok());
    EXPECT_EQ(readFile(file()), foreign);
}

// Two writers at once (the client as root and the network helper) change the file one after
// the other: no change is lost, and the file before comes back when both have cleared theirs.
// A temporary file that a crash left beside the file is cleared away by the next change.
TEST_F(ResolverFile, TwoWritersAtOnceLoseNothing)
{
    const std::string before = "nameserver 192.168.1.1\n";
    writeFile(file(), before);
    const fs::path leftOver = m_dir / ".resolv.conf.qvclient-Ab12Cd";
    writeFile(leftOver, "half a file");

    const auto writer = [this](const char* adapter, const char* server) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ResolverFileDns dns(file().string());
            for (int i = 0; i < 150; ++i) {
                if (!dns.setServers(adapter, {server}).ok() || !dns.setServers(adapter, {}).ok()) {
                    ::_exit(1);
                }
            }
            ::_exit(0);
        }
        return pid;
    };
    const pid_t first = writer("lo", "8.8.8.8");
    const pid_t second = writer("veth0", "1.1.1.1");
    for (const pid_t pid : {first, second}) {
        int status = -1;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(readFile(file()), before);
    EXPECT_FALSE(fs::exists(leftOver));
}

// What is refused is refused whole: the file stays exactly as it was.
TEST_F(ResolverFile, RefusalsLeaveTheFileAsItWas)
{
    const std::string before = "nameserver 192.168.1.1\n";
    writeFile(file(), before);
    ResolverFileDns dns(file().string());

    const auto badAddress = dns.setServers("lo", {"8.8.8.8", "8.8.8.8; rm -rf /"});
    ASSERT_FALSE(badAddress.ok());
    EXPECT_EQ(badAddress.error().kind, DnsError::Kind::BadAddress);
    const auto unknown = dns.setServers("nosuch0", {"8.8.8.8"});
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().kind, DnsError::Kind::UnknownAdapter);
    EXPECT_EQ(readFile(file()), before);

    // Another program rewrote the file after this program wrote it: neither a change nor the
    // restore overwrites that program's file.
    ASSERT_TRUE(dns.setServers("lo", {"8.8.8.8"}).ok());
    const std::string edited = readFile(file()).value() + "nameserver 10.9.9.9\n";
    writeFile(file(), edited);
    for (const Servers& servers : {Servers{}, Servers{"1.1.1.1"}}) {
        const auto refused = dns.setServers("lo", servers);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().kind, DnsError::Kind::ManagedElsewhere);
        EXPECT_EQ(readFile(file()), edited);
    }

    // A resolver file that is a link into another program's folder is never written through.
    fs::create_directories(m_dir / "run");
    writeFile(m_dir / "run" / "stub.conf", before);
    fs::remove(file());
    fs::create_symlink(m_dir / "run" / "stub.conf", file());
    const auto linked = dns.setServers("lo", {"8.8.8.8"});
    ASSERT_FALSE(linked.ok());
    EXPECT_EQ(linked.error().kind, DnsError::Kind::ManagedElsewhere);
    EXPECT_NE(linked.error().message.find("stub.conf"), std::string::npos);
    EXPECT_EQ(readFile(m_dir / "run" / "stub.conf"), before);
    EXPECT_TRUE(fs::is_symlink(file()));
    // Reading through the link is fine.
    EXPECT_EQ(dns.servers("lo").value().fromDhcp, Servers{"192.168.1.1"});
}

// Without root or CAP_NET_ADMIN the change is refused with its own kind, before anything is
// written, and the program goes on.
TEST_F(ResolverFile, WithoutRightsNothingIsWritten)
{
    const std::string before = "nameserver 192.168.1.1\n";
    writeFile(file(), before);
    ::chmod(file().c_str(), 0666); // even a file anyone may write is left alone
    const std::string path = file().string();
    const auto attempt = [&path] {
        ResolverFileDns dns(path);
        if (mayChangeDns()) {
            return 10;
        }
        const auto set = dns.setServers("lo", {"8.8.8.8"});
        if (set.ok() || set.error().kind != DnsError::Kind::NotPermitted) {
            return 11;
        }
        return dns.servers("lo").ok() ? 0 : 12;
    };
    EXPECT_EQ(qv::test::runInChild([&] {
                  if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 ||
                      ::setuid(65534) != 0) {
                      return 100;
                  }
                  return attempt();
              }),
              0)
        << "as nobody";
    EXPECT_EQ(qv::test::runInChild([&] { return dropNetAdmin() ? attempt() : 100; }), 0)
        << "as root without CAP_NET_ADMIN";
    EXPECT_EQ(readFile(file()), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1)
        << "a temporary file was left";
}

// The system's resolver file path, in the test's own mount namespace: a file bind-mounted over
// it (as containers have) is rewritten in place; on a folder of its own it is replaced whole;
// a link is refused.
TEST_F(ResolverFile, TheSystemPathInAPrivateMountNamespace)
{
    const std::string before = "search lan\nnameserver 192.168.50.1\n";
    const fs::path source = m_dir / "mounted.conf";
    writeFile(source, before);
    // In a child, so that the mounts go with it.
    EXPECT_EQ(qv::test::runInChild([&] {
                  if (::unshare(CLONE_NEWNS) != 0 ||
                      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                      ::mount(source.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
                      return 100;
                  }
                  ResolverFileDns dns;
                  if (!dns.setServers("veth0", {"8.8.8.8", "8.8.4.4"}).ok()) {
                      return 10;
                  }
                  // Still the mounted file, now with the chosen servers.
                  const auto seen = readFile("/etc/resolv.conf");
                  if (!seen || seen != readFile(source) ||
                      ResolverFileDns::nameservers(*seen) !=
                          Servers{"8.8.8.8", "8.8.4.4", "192.168.50.1"}) {
                      return 11;
                  }
                  if (!dns.setServers("veth0", {}).ok()) {
                      return 12;
                  }
                  return readFile(source) == before ? 0 : 13;
              }),
              0);
    EXPECT_EQ(readFile(source), before);

    EXPECT_EQ(qv::test::runInChild([&] {
                  if (::unshare(CLONE_NEWNS) != 0 ||
                      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                      ::mount("none", "/etc", "tmpfs", 0, "mode=0755") != 0) {
                      return 100;
                  }
                  writeFile("/etc/resolv.conf", before);
                  ResolverFileDns dns;
                  if (!dns.setServers("veth0", {"9.9.9.9"}).ok()) {
                      return 10;
                  }
                  if (ResolverFileDns::nameservers(readFile("/etc/resolv.conf").value_or("")) !=
                      Servers{"9.9.9.9", "192.168.50.1"}) {
                      return 11;
                  }
                  if (!dns.setServers("veth0", {}).ok() || readFile("/etc/resolv.conf") != before) {
                      return 12;
                  }
                  // Only the resolver file is in the folder: no temporary file is left.
                  if (std::distance(fs::directory_iterator("/etc"), fs::directory_iterator()) !=
                      1) {
                      return 13;
                  }
                  fs::create_directories("/etc/run");
                  writeFile("/etc/run/resolv.conf", before);
                  fs::remove("/etc/resolv.conf");
                  fs::create_symlink("run/resolv.conf", "/etc/resolv.conf");
                  const auto linked = dns.setServers("veth0", {"9.9.9.9"});
                  if (linked.ok() || linked.error().kind != DnsError::Kind::ManagedElsewhere) {
                      return 14;
                  }
                  return readFile("/etc/run/resolv.conf") == before ? 0 : 15;
              }),
              0);
}

} // namespace

// The process runs in a mount and network namespace of its own with a second adapter (veth0),
// made before any thread starts; the resolver file tests change files of the test only.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::geteuid() != 0) {
        g_whyNot = "needs root: the tests change rights and mounts";
    } else if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0 ||
               ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        g_whyNot = "cannot make a mount and network namespace";
    } else if (std::system("ip link set lo up && ip link add veth0 type veth peer name veth1") !=
               0) {
        g_whyNot = "cannot set up the test network";
    } else {
        g_inNamespace = true;
    }
    return RUN_ALL_TESTS();
}
