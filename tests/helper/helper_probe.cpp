// SPDX-License-Identifier: GPL-3.0-or-later
// A client of the network helper for the test of the installed package: dials as the user who
// runs it, as the program would, and says how far it got on its standard output.
//   helper_probe SERVER   dials a full tunnel to SERVER with a bypass address and the tunnel's
//                         DNS server 10.1.2.53, prints "up", waits for a line on its input,
//                         hangs up, prints "down". Exit status 0 when all went well; the dial's
//                         error code (as "refused CODE") and status 3 when the dial was refused.
#include "platform/linux/helper_client.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

using namespace qv::platform;

namespace {

bool waitUntil(const std::function<bool()>& condition)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < until) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: helper_probe SERVER\n");
        return 2;
    }
    const char* home = std::getenv("HOME");
    HelperRas ras(std::string(home != nullptr ? home : "/tmp") + "/phonebook");
    RasEntry entry;
    entry.deviceName = "WAN Miniport (PPTP)";
    entry.phoneNumber = argv[1];
    entry.remoteDefaultGateway = true;
    if (!ras.setEntry("probe", entry).ok()) {
        std::fprintf(stderr, "cannot write the entry\n");
        return 4;
    }
    HelperIpHelper routes;
    routes.load();
    RouteEntry bypass;
    in_addr address{};
    ::inet_pton(AF_INET, "198.51.100.7", &address);
    bypass.destination = address.s_addr;
    bypass.mask = 0xFFFFFFFFu;
    (void)routes.createRoute(bypass); // remembered for the dial
    const auto dialed = ras.dial("probe", {"pptp-user-7", "s3cret"}, {});
    if (!dialed.ok()) {
        std::printf("refused %d\n", dialed.error().code);
        return 3;
    }
    const RasHandle h = dialed.value();
    if (!waitUntil([&] {
            const auto s = ras.status(h);
            return s.ok() && s.value().state == rasstate::Connected;
        })) {
        std::printf("not connected\n");
        return 5;
    }
    HelperDns dns;
    if (const auto set = dns.setServers("ppp7", {"10.1.2.53"}); !set.ok()) {
        std::printf("tunnel DNS refused: %s\n", set.error().message.c_str());
        return 6;
    }
    std::printf("up\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    if (!ras.hangUp(h).ok() || !waitUntil([&] { return !ras.status(h).ok(); })) {
        std::printf("hang-up failed\n");
        return 7;
    }
    std::printf("down\n");
    return 0;
}
