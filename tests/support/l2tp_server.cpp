// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/l2tp_server.h"

#include "support/processes.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/mount.h>
#include <unistd.h>

namespace qv::test {

namespace fs = std::filesystem;

std::string systemXl2tpd()
{
    // The first of these paths that is executable wins.
    for (const char* path : {"/usr/sbin/xl2tpd", "/sbin/xl2tpd"}) {
        if (::access(path, X_OK) == 0) {
            return path;
        }
    }
    return {};
}

std::string replaceSystemPppd(const std::string& fakePppd)
{
    // A bind mount needs an existing file to cover, so a missing pppd is reported before anything
    // is mounted.
    if (::access("/usr/sbin/pppd", F_OK) != 0) {
        return "the system's pppd is not installed (xl2tpd runs /usr/sbin/pppd)";
    }
    // With shared propagation the bind mount would also appear in the mount namespaces this one is
    // peered with; making / recursively private first keeps the fake inside this namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(fakePppd.c_str(), "/usr/sbin/pppd", nullptr, MS_BIND, nullptr) != 0) {
        return "cannot put the fake pppd in place of /usr/sbin/pppd";
    }
    return {};
}

bool setUpDialerTestNetwork()
{
    // One shell chain joined by &&, so the first failing step stops the rest and makes the result
    // false; the loopback interface starts down in a new network namespace, so it is brought up
    // first.
    return std::system("ip link set lo up && ip addr add 192.168.60.1/32 dev lo && "
                       "ip link add veth0 type veth peer name veth1 && "
                       "ip addr add 192.168.50.2/24 dev veth0 && ip link set veth0 up && "
                       "ip link set veth1 up && "
                       "ip route add default via 192.168.50.1 dev veth0 && "
                       "ip tuntap add dev ppp7 mode tun && "
                       "ip addr add 10.1.2.3 peer 10.1.2.1 dev ppp7 && "
                       "ip link set ppp7 up") == 0;
}

L2tpServer::~L2tpServer()
{
    stop();
}

bool L2tpServer::start(const std::string& folder, const std::string& address, std::string& why)
{
    // Checked before anything is written, so a missing xl2tpd leaves the folder untouched.
    const std::string xl2tpd = systemXl2tpd();
    if (xl2tpd.empty()) {
        why = "xl2tpd is not installed";
        return false;
    }
    m_folder = folder;
    const fs::path dir(folder);
    fs::create_directories(dir / "pppd");
    std::ofstream(dir / "pppd" / "script") << "hold\n";
    // nodetach keeps each pppd that xl2tpd starts in the foreground instead of detaching.
    std::ofstream(dir / "pppd.options") << "nodetach\n";
    std::ofstream(dir / "l2tp-secrets") << "";
    std::ofstream(dir / "xl2tpd.conf") << "[global]\n"
                                          "listen-addr = "
                                       << address
                                       << "\n"
                                          "port = 1701\n"
                                          "\n"
                                          "[lns default]\n"
                                          "ip range = 10.1.2.3-10.1.2.20\n"
                                          "local ip = 10.1.2.1\n"
                                          "require authentication = no\n"
                                          "length bit = yes\n"
                                          "pppoptfile = "
                                       << (dir / "pppd.options").string() << "\n";
    // The server's pppd plays its own script; its lines go to a log of the server's.
    m_pid = spawnProgram(
        {"/bin/sh", "-c",
         "FAKE_PPPD_DIR=\"$1/pppd\" exec \"$2\" -D -c \"$1/xl2tpd.conf\" -s \"$1/l2tp-secrets\" "
         "-p \"$1/xl2tpd.pid\" -C \"$1/control\" >\"$1/xl2tpd.log\" 2>&1",
         "sh", folder, xl2tpd});
    // Because the shell execs xl2tpd, m_pid is xl2tpd's own pid and stop signals the server, not a
    // shell; folder and program reach the script as $1 and $2, so they are never parsed as script
    // text. The server counts as up once its log says it listens, within pollUntil's default of
    // ten seconds.
    const bool listening = m_pid > 0 && pollUntil([&] {
                               // The log is reopened on every poll so new output is seen.
                               std::ifstream log(dir / "xl2tpd.log");
                               const std::string text((std::istreambuf_iterator<char>(log)), {});
                               return text.find("Listening on IP address") != std::string::npos;
                           });
    if (!listening) {
        why = "the L2TP server did not come up (see " + (dir / "xl2tpd.log").string() + ")";
        // stop reaps the process and sets m_pid to -1, so the destructor's later stop does
        // nothing.
        stop();
        return false;
    }
    return true;
}

void L2tpServer::stop()
{
    // Gives three seconds' grace before SIGKILL; with m_pid at -1 this does nothing, so stop can
    // be called again.
    endProcess(m_pid, 3000);
}

bool L2tpServer::callArrived() const
{
    // False before start; after it, a pid file in the pppd folder is taken as the sign that pppd
    // was started.
    return !m_folder.empty() && fs::exists(fs::path(m_folder) / "pppd" / "pid");
}

} // namespace qv::test
