// SPDX-License-Identifier: GPL-3.0-or-later
// The systemd backend of the service facility against a service manager of the test's own on a
// private bus: what it asks the manager, and how each answer of the manager comes back.
#include "platform/linux/systemd_services.h"
#include "support/fake_service_manager.h"
#include "support/skip.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The process environment, handed to posix_spawn so the daemon starts with the test's variables.
extern char** environ;

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// A bus daemon of the test's own; address() is empty when none could be started.
class PrivateBus
{
public:
    // Any early return leaves m_address empty, which the test reads as no bus: the steps are a
    // private directory, a config listening on a socket inside it, a pipe, and the daemon told to
    // print its address into that pipe.
    PrivateBus()
    {
        // mkdtemp replaces the trailing XXXXXX in place, so the string must be writable and end in
        // exactly that suffix.
        std::string pattern = (fs::temp_directory_path() / "qv-services-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        m_dir = pattern;
        // A session-type bus on a socket in the new directory, with EXTERNAL authentication and a
        // default policy letting any user own any name and send or receive every message type, so
        // the fake manager can take its name without a system policy.
        std::ofstream(m_dir / "bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
               "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:path="
            << (m_dir / "bus").string()
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow user=\"*\"/><allow own=\"*\"/><allow send_type=\"method_call\"/>"
               "<allow send_type=\"signal\"/><allow send_type=\"method_return\"/>"
               "<allow send_type=\"error\"/><allow receive_type=\"method_call\"/>"
               "<allow receive_type=\"method_return\"/><allow receive_type=\"error\"/>"
               "<allow receive_type=\"signal\"/></policy></busconfig>\n";
        int fds[2];
        if (::pipe(fds) != 0) {
            return;
        }
        const std::string config = "--config-file=" + (m_dir / "bus.conf").string();
        // The daemon writes its address to this descriptor number, which the child inherits
        // because the pipe was not opened close-on-exec.
        const std::string print = "--print-address=" + std::to_string(fds[1]);
        std::vector<char*> argv{const_cast<char*>("/usr/bin/dbus-daemon"),
                                const_cast<char*>(config.c_str()),
                                const_cast<char*>("--nofork"),
                                const_cast<char*>("--nopidfile"),
                                const_cast<char*>(print.c_str()),
                                nullptr};
        // On failure m_pid becomes -1, which skips the read loop and the destructor's kill.
        if (::posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
        }
        ::close(fds[1]);
        // The daemon prints its address once it listens.
        char c = 0;
        // Reads a byte at a time up to the line break; the parent closed its write end first, so a
        // daemon that exits without printing gives end of file instead of a hang.
        while (m_pid > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') {
            m_address += c;
        }
        ::close(fds[0]);
    }
    // Stops and reaps the daemon, then deletes the directory with its socket and config, ignoring
    // any removal error.
    ~PrivateBus()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
    const std::string& address() const { return m_address; }

private:
    fs::path m_dir;
    // -1 whenever no daemon was started.
    pid_t m_pid = -1;
    std::string m_address;
};

TEST(SystemdServices, AsksTheManagerAndReportsEachOfItsAnswers)
{
    PrivateBus bus;
    if (bus.address().empty()) {
        QV_SKIP_FOR_LACK() << "dbus-daemon could not be started (package dbus-daemon)";
    }
    SystemdServices services(bus.address(), 5'000'000);

    // No manager on the bus yet: both calls say the manager does not run.
    const auto before = services.installed("xl2tpd.service");
    ASSERT_FALSE(before.ok());
    EXPECT_NE(before.error().message.find("does not run"), std::string::npos)
        << before.error().message;

    // Each unit maps to the answer the fake gives: a state string, or a D-Bus error name sent back
    // as that error; ipsec.service, absent here, must come back as not installed.
    qv::test::FakeServiceManager manager(
        bus.address(), {{"xl2tpd.service", "enabled"},
                        {"strongswan.service", "disabled"},
                        {"locked.service", "org.freedesktop.DBus.Error.AccessDenied"},
                        {"masked.service", "org.freedesktop.systemd1.UnitMasked"}});
    ASSERT_TRUE(manager.ok());

    EXPECT_EQ(services.installed("xl2tpd.service").valueOr(false), true);
    // Any reported file state means the unit exists, so a disabled unit still counts as installed.
    EXPECT_EQ(services.installed("strongswan.service").valueOr(false), true); // installed, off
    // valueOr(true) turns an error into a failure here, so this passes only on a real "not
    // installed" answer.
    EXPECT_EQ(services.installed("ipsec.service").valueOr(true), false);

    EXPECT_TRUE(services.restart("xl2tpd.service").ok());
    const Status denied = services.restart("locked.service");
    ASSERT_FALSE(denied.ok());
    // The manager's AccessDenied error is reported as a need for administrator rights.
    EXPECT_NE(denied.error().message.find("administrator rights"), std::string::npos)
        << denied.error().message;
    const Status masked = services.restart("masked.service");
    ASSERT_FALSE(masked.ok());
    // The masked refusal names the unit it concerns.
    EXPECT_NE(masked.error().message.find("refused for masked.service"), std::string::npos);

    // Names that are no service names never reach the manager.
    for (const char* bad : {"", "x; reboot", "../xl2tpd.service", "a b.service"}) {
        // Each of these is rejected before any call, which the call log below confirms.
        EXPECT_FALSE(services.restart(bad).ok()) << bad;
        EXPECT_FALSE(services.installed(bad).ok()) << bad;
    }
    // Exactly the six well-formed calls, in order, each restart with mode replace; neither the
    // rejected names nor the call made before the manager existed leave an entry.
    EXPECT_EQ(manager.calls(),
              (std::vector<std::string>{
                  "GetUnitFileState xl2tpd.service", "GetUnitFileState strongswan.service",
                  "GetUnitFileState ipsec.service", "RestartUnit xl2tpd.service replace",
                  "RestartUnit locked.service replace", "RestartUnit masked.service replace"}));
}

TEST(SystemdServices, ABusThatCannotBeReachedIsAnError)
{
    // A socket in a directory that does not exist, so connecting always fails.
    SystemdServices services("unix:path=/nonexistent/qv-bus", 1'000'000);
    const auto installed = services.installed("xl2tpd.service");
    ASSERT_FALSE(installed.ok());
    EXPECT_NE(installed.error().message.find("system bus cannot be reached"), std::string::npos);
    EXPECT_FALSE(services.restart("xl2tpd.service").ok());
}

} // namespace
} // namespace qv::platform
