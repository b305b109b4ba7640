// SPDX-License-Identifier: GPL-3.0-or-later
// qv_echo_net: runs a command inside a small network of its own in which every address of the
// given prefixes answers ICMP echoes after a delay of its own, so that latency measurements show
// real, varied delays without sending a single echo beyond this machine.
//
//   qv_echo_net [--prefix A.B.C.D/N]... [--delays MIN-MAX] [--loss CHANCE] -- command [args...]
//
// Defaults: --delays 15-180 (milliseconds), --loss 0.02. The command shares the network with
// nothing else: the loopback address inside is its own. Needs root.
#include "support/echo_lab.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

volatile std::sig_atomic_t g_child = 0;

void forward(int signal)
{
    if (g_child > 0) {
        ::kill(static_cast<pid_t>(g_child), signal);
    }
}

int usage()
{
    std::fprintf(stderr, "usage: qv_echo_net [--prefix A.B.C.D/N]... [--delays MIN-MAX] "
                         "[--loss CHANCE] -- command [args...]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> prefixes;
    int minMs = 15;
    int maxMs = 180;
    double loss = 0.02;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (i + 1 >= argc) {
            return usage();
        }
        if (arg == "--prefix") {
            prefixes.emplace_back(argv[++i]);
        } else if (arg == "--delays") {
            if (std::sscanf(argv[++i], "%d-%d", &minMs, &maxMs) != 2 || minMs < 0 ||
                maxMs < minMs) {
                return usage();
            }
        } else if (arg == "--loss") {
            loss = std::atof(argv[++i]);
        } else {
            return usage();
        }
    }
    if (i >= argc) {
        return usage();
    }

    std::unique_ptr<qv::test::EchoLab> lab;
    if (const std::string problem = qv::test::EchoLab::create(lab, nullptr, prefixes);
        !problem.empty()) {
        std::fprintf(stderr, "qv_echo_net: %s\n", problem.c_str());
        return 1;
    }
    lab->spreadDelays(minMs, maxMs, loss);
    qv::test::EchoLab::allowDatagramSockets(true);

    pid_t child = 0;
    if (const int rc = ::posix_spawnp(&child, argv[i], nullptr, nullptr, argv + i, environ);
        rc != 0) {
        std::fprintf(stderr, "qv_echo_net: cannot start %s: %s\n", argv[i], std::strerror(rc));
        return 127;
    }
    g_child = child;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        std::signal(signal, forward);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
