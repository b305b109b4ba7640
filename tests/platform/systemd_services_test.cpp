// SPDX-License-Identifier: GPL-3.0-or-later
// The systemd backend of the service facility against a service manager of the test's own on a
// private bus: what it asks the manager, and how each answer of the manager comes back.
#include "platform/linux/systemd_services.h"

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

extern char** environ;

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// A bus daemon of the test's own; address() is empty when none could be started.
class PrivateBus
{
public:
    PrivateBus()
    {
        std::string pattern = (fs::temp_directory_path() / "qv-services-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        m_dir = pattern;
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
        const std::string print = "--print-address=" + std::to_string(fds[1]);
        std::vector<char*> argv{const_cast<char*>("/usr/bin/dbus-daemon"),
                                const_cast<char*>(config.c_str()),
                                const_cast<char*>("--nofork"),
                                const_cast<char*>("--nopidfile"),
                                const_cast<char*>(print.c_str()),
                                nullptr};
        if (::posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
        }
        ::close(fds[1]);
        // The daemon prints its address once it listens.
        char c = 0;
        while (m_pid > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') {
            m_address += c;
        }
        ::close(fds[0]);
    }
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
    pid_t m_pid = -1;
    std::string m_address;
};

// The parts of systemd's manager the backend calls, answering from a table of unit files: a
// unit's state, or the name of the error the manager gives for it.
class FakeManager
{
public:
    FakeManager(const std::string& address, std::map<std::string, std::string> units)
      : m_units(std::move(units))
    {
        sd_bus_new(&m_bus);
        sd_bus_set_address(m_bus, address.c_str());
        sd_bus_set_bus_client(m_bus, 1);
        m_ok = sd_bus_start(m_bus) >= 0 &&
               sd_bus_add_object_vtable(m_bus, nullptr, "/org/freedesktop/systemd1",
                                        "org.freedesktop.systemd1.Manager", kVtable, this) >= 0 &&
               sd_bus_request_name(m_bus, "org.freedesktop.systemd1", 0) >= 0;
        m_thread = std::thread([this] {
            while (!m_stop) {
                if (sd_bus_process(m_bus, nullptr) == 0) {
                    sd_bus_wait(m_bus, 100000);
                }
            }
        });
    }
    ~FakeManager()
    {
        m_stop = true;
        m_thread.join();
        sd_bus_flush_close_unref(m_bus);
    }
    bool ok() const { return m_ok; }
    std::vector<std::string> calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    // The unit's entry: its state, or an error name (containing "Error" or "systemd1.").
    static int answer(sd_bus_message* m, void* self, sd_bus_error* error, bool restart)
    {
        auto* fake = static_cast<FakeManager*>(self);
        const char* name = nullptr;
        const char* mode = nullptr;
        const int r = restart ? sd_bus_message_read(m, "ss", &name, &mode)
                              : sd_bus_message_read(m, "s", &name);
        if (r < 0) {
            return r;
        }
        {
            std::lock_guard lock(fake->m_mutex);
            fake->m_calls.push_back((restart ? "RestartUnit " : "GetUnitFileState ") +
                                    std::string(name) + (restart ? " " + std::string(mode) : ""));
        }
        const auto it = fake->m_units.find(name);
        if (it == fake->m_units.end()) {
            return sd_bus_error_setf(error, "org.freedesktop.DBus.Error.FileNotFound",
                                     "No such file or directory");
        }
        if (it->second.find('.') != std::string::npos) {
            return sd_bus_error_setf(error, it->second.c_str(), "refused for %s", name);
        }
        return restart ? sd_bus_reply_method_return(m, "o", "/org/freedesktop/systemd1/job/7")
                       : sd_bus_reply_method_return(m, "s", it->second.c_str());
    }
    static int getUnitFileState(sd_bus_message* m, void* self, sd_bus_error* error)
    {
        return answer(m, self, error, false);
    }
    static int restartUnit(sd_bus_message* m, void* self, sd_bus_error* error)
    {
        return answer(m, self, error, true);
    }
    static inline const sd_bus_vtable kVtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("GetUnitFileState", "s", "s", getUnitFileState, 0),
        SD_BUS_METHOD("RestartUnit", "ss", "o", restartUnit, 0),
        SD_BUS_VTABLE_END,
    };

    sd_bus* m_bus = nullptr;
    bool m_ok = false;
    std::map<std::string, std::string> m_units;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::thread m_thread;
};

TEST(SystemdServices, AsksTheManagerAndReportsEachOfItsAnswers)
{
    PrivateBus bus;
    if (bus.address().empty()) {
        GTEST_SKIP() << "dbus-daemon could not be started (package dbus-daemon)";
    }
    SystemdServices services(bus.address(), 5'000'000);

    // No manager on the bus yet: both calls say the manager does not run.
    const auto before = services.installed("xl2tpd.service");
    ASSERT_FALSE(before.ok());
    EXPECT_NE(before.error().message.find("does not run"), std::string::npos)
        << before.error().message;

    FakeManager manager(bus.address(),
                        {{"xl2tpd.service", "enabled"},
                         {"strongswan.service", "disabled"},
                         {"locked.service", "org.freedesktop.DBus.Error.AccessDenied"},
                         {"masked.service", "org.freedesktop.systemd1.UnitMasked"}});
    ASSERT_TRUE(manager.ok());

    EXPECT_EQ(services.installed("xl2tpd.service").valueOr(false), true);
    EXPECT_EQ(services.installed("strongswan.service").valueOr(false), true); // installed, off
    EXPECT_EQ(services.installed("ipsec.service").valueOr(true), false);

    EXPECT_TRUE(services.restart("xl2tpd.service").ok());
    const Status denied = services.restart("locked.service");
    ASSERT_FALSE(denied.ok());
    EXPECT_NE(denied.error().message.find("administrator rights"), std::string::npos)
        << denied.error().message;
    const Status masked = services.restart("masked.service");
    ASSERT_FALSE(masked.ok());
    EXPECT_NE(masked.error().message.find("refused for masked.service"), std::string::npos);

    // Names that are no service names never reach the manager.
    for (const char* bad : {"", "x; reboot", "../xl2tpd.service", "a b.service"}) {
        EXPECT_FALSE(services.restart(bad).ok()) << bad;
        EXPECT_FALSE(services.installed(bad).ok()) << bad;
    }
    EXPECT_EQ(manager.calls(),
              (std::vector<std::string>{
                  "GetUnitFileState xl2tpd.service", "GetUnitFileState strongswan.service",
                  "GetUnitFileState ipsec.service", "RestartUnit xl2tpd.service replace",
                  "RestartUnit locked.service replace", "RestartUnit masked.service replace"}));
}

TEST(SystemdServices, ABusThatCannotBeReachedIsAnError)
{
    SystemdServices services("unix:path=/nonexistent/qv-bus", 1'000'000);
    const auto installed = services.installed("xl2tpd.service");
    ASSERT_FALSE(installed.ok());
    EXPECT_NE(installed.error().message.find("system bus cannot be reached"), std::string::npos);
    EXPECT_FALSE(services.restart("xl2tpd.service").ok());
}

} // namespace
} // namespace qv::platform
