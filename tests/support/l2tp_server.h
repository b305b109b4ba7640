// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <sys/types.h>

// A real L2TP tunnel for the dialer's tests: the system's xl2tpd as the server end, and the
// fake pppd in place of the system's pppd, which xl2tpd always runs from /usr/sbin/pppd. Tests
// using it run in mount and network namespaces of their own (and so as root).
namespace qv::test {

// The system's xl2tpd, or empty when it is not installed.
std::string systemXl2tpd();

// Puts fakePppd over /usr/sbin/pppd with a bind mount, after making every mount of the
// process's (already private) mount namespace private. Call before any thread starts. Empty on
// success, else why it could not.
std::string replaceSystemPppd(const std::string& fakePppd);

// The network of the dialers' tests, made in the process's own network namespace: a local
// network on veth0 (192.168.50.2/24, default gateway 192.168.50.1), the L2TP server's address
// 192.168.60.1 on the loopback interface, and ppp7 (10.1.2.3, peer 10.1.2.1), a point-to-point
// interface that stands for the tunnel pppd would make. False when it could not be made.
bool setUpDialerTestNetwork();

// xl2tpd as an L2TP server on address, UDP port 1701, handing addresses from 10.1.2.0/24. Its
// pppd (the fake, from the same mount namespace) records how it was started in its own folder
// and stays until ended.
class L2tpServer
{
public:
    L2tpServer() = default;
    ~L2tpServer();
    L2tpServer(const L2tpServer&) = delete;
    L2tpServer& operator=(const L2tpServer&) = delete;

    // Writes the server's configuration into folder (which must exist) and starts it; false with
    // the reason in why when it did not come up.
    bool start(const std::string& folder, const std::string& address, std::string& why);
    void stop();

    // Whether a call came through the tunnel: the server's xl2tpd started its pppd.
    bool callArrived() const;

private:
    pid_t m_pid = -1;
    std::string m_folder;
};

} // namespace qv::test
