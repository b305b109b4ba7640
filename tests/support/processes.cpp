// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/processes.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX defines environ but no header declares it; passing it gives spawned programs the test's
// environment.
extern char** environ;

namespace qv::test {

bool pollUntil(const std::function<bool()>& condition, int timeoutMs)
{
    // The condition is tried before the deadline is checked, so a condition that holds on the
    // first try returns true even with a timeout of 0.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

pid_t spawnProgram(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args) {
        // posix_spawn takes char*, and the strings in args outlive the call.
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so args[0] must be a path; on failure it returns an error
    // number rather than -1.
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    return pid;
}

void endProcess(pid_t& pid, int graceMs)
{
    // The guard keeps kill away from 0 and -1, which would signal the whole process group or every
    // process it may signal.
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        int status = 0;
        // With WNOHANG, waitpid returns pid only once the child has ended and been reaped.
        if (!pollUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, graceMs)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
    }
    pid = -1;
}

int runInChild(const std::function<int()>& body, int timeoutMs)
{
    const pid_t pid = ::fork();
    if (pid < 0) {
        return -1;
    }
    // The child leaves through _exit, skipping atexit handlers and the destructors of state copied
    // from the parent.
    if (pid == 0) {
        int code = 99;
        try {
            // Only the low 8 bits reach the parent: a body that returns 256 gives 0.
            code = body();
        } catch (...) {
            // An exception escaping body makes the child exit with 98.
            code = 98;
        }
        ::_exit(code);
    }
    int status = 0;
    if (!pollUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, timeoutMs)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

PrivateBus::~PrivateBus()
{
    stop();
}

namespace {

bool acceptsConnections(const std::string& path)
{
    sockaddr_un address{};
    // sun_path needs room for a terminating zero, which the zeroed address supplies, so a path of
    // sizeof(sun_path) characters or more cannot be used.
    if (path.size() >= sizeof(address.sun_path)) {
        return false;
    }
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    // SOCK_CLOEXEC keeps this probe out of any program spawned while it is open.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

} // namespace

bool PrivateBus::start(const std::string& folder, const std::string& type,
                       const std::string& policy, std::string& why)
{
    namespace fs = std::filesystem;
    const fs::path socket = fs::path(folder) / "bus";
    const fs::path config = fs::path(folder) / "bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                             "Configuration 1.0//EN\" "
                             "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>"
                          << type << "</type><listen>unix:path=" << socket.string()
                          << "</listen><auth>EXTERNAL</auth>" << policy << "</busconfig>\n";
    // --nofork keeps dbus-daemon in the process that was spawned, so m_pid is the bus itself and
    // endProcess ends it.
    m_pid = spawnProgram(
        {"/usr/bin/dbus-daemon", "--config-file=" + config.string(), "--nofork", "--nopidfile"});
    if (m_pid <= 0) {
        why = "dbus-daemon cannot be started";
        return false;
    }
    // The socket's file appears when the bus binds it, a moment before it listens: the bus is
    // up once a connection to it is accepted.
    if (!pollUntil([&] { return acceptsConnections(socket.string()); })) {
        why = "the private bus never made its socket";
        stop();
        return false;
    }
    // Set only on success, so a failed start leaves address() as it was.
    m_address = "unix:path=" + socket.string();
    return true;
}

void PrivateBus::stop()
{
    endProcess(m_pid);
}

std::string PrivateBus::openPolicy()
{
    // Method returns and errors pass only as replies to calls that asked for them.
    return "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
           "<allow send_type=\"method_call\"/><allow send_type=\"signal\"/>"
           "<allow send_requested_reply=\"true\" send_type=\"method_return\"/>"
           "<allow send_requested_reply=\"true\" send_type=\"error\"/>"
           "<allow receive_type=\"method_call\"/><allow receive_type=\"method_return\"/>"
           "<allow receive_type=\"error\"/><allow receive_type=\"signal\"/></policy>";
}

} // namespace qv::test
