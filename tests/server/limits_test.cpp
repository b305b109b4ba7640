// SPDX-License-Identifier: GPL-3.0-or-later
// What the service allows a client: slow clients are cut after their time and do not keep
// others waiting, the service stops at once however many there are, greedy requests are refused
// without the service's memory growing, and a burst of connections is served. Loopback only.
#include "http_client.h"
#include "support/service_process.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace qv::test;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

const std::string kNetCheck = "/sysadmin/useradmin/netcheckqv85.php";
const std::string kUserCheck = "/sysadmin/useradmin/usercheckqv85.php";
const Fields kDemo = {{"UserID", "demo"}, {"Upassword", "demo123"}};

int connectTo(const std::string& address, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
        return fd;
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return -1;
}

bool sendAll(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// True once the service has closed its side (end of stream or reset).
bool closedByPeer(int fd)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) {
        return false;
    }
    char buf[256];
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    return n <= 0;
}

long residentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Clients that send a request a byte at a time, never falling silent long enough for the
// idle limit, and never finishing.
class Tricklers
{
public:
    Tricklers(const std::string& address, int count)
    {
        for (int i = 0; i < count; ++i) {
            const int fd = connectTo(address, 8006);
            if (fd >= 0 && sendAll(fd, "POST " + kUserCheck + " HTTP/1.1\r\nHost: x\r\nX-Slow: ")) {
                m_fds.push_back(fd);
                m_closedAt.push_back({});
            } else if (fd >= 0) {
                ::close(fd);
            }
        }
        m_start = Clock::now();
        m_thread = std::thread([this] {
            while (!m_stop) {
                for (std::size_t i = 0; i < m_fds.size(); ++i) {
                    if (m_closedAt[i] == Clock::time_point{}) {
                        if (closedByPeer(m_fds[i]) || !sendAll(m_fds[i], "a")) {
                            m_closedAt[i] = Clock::now();
                        }
                    }
                }
                std::this_thread::sleep_for(200ms);
            }
        });
    }
    ~Tricklers()
    {
        m_stop = true;
        m_thread.join();
        for (const int fd : m_fds) {
            ::close(fd);
        }
    }
    std::size_t connected() const { return m_fds.size(); }
    // Seconds until the last of them was cut, once all were; a negative value while some
    // are still open.
    double allCutAfter() const
    {
        Clock::time_point last{};
        for (const auto& t : m_closedAt) {
            if (t == Clock::time_point{}) {
                return -1;
            }
            last = std::max(last, t);
        }
        return seconds(last - m_start);
    }

private:
    std::vector<int> m_fds;
    std::vector<Clock::time_point> m_closedAt;
    Clock::time_point m_start;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

ServiceOptions limited(const char* requestSeconds)
{
    ServiceOptions options;
    options.extraArgs = {"--request-seconds", requestSeconds, "--idle-seconds", "1"};
    return options;
}

} // namespace

TEST(ServiceLimits, SlowClientsAreCutAndKeepNobodyWaiting)
{
    {
        // Others are answered all the while: with ten minutes for a request, a service that gave
        // each slow client a worker of its own would answer nobody within the ten seconds
        // allowed here.
        ServiceProcess service(limited("600"));
        ASSERT_TRUE(service.start()) << service.errorText();
        Tricklers slow(service.address(), 64);
        ASSERT_EQ(slow.connected(), 64u);
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(httpPost(service, kUserCheck, kDemo, 8006, 10000).status, 200);
        }
        EXPECT_LT(slow.allCutAfter(), 0) << "no slow client is cut before its ten minutes";
    }

    // Each is cut once its 2 s for the request are over (checked a few times a second), and
    // not before.
    ServiceProcess service(limited("2"));
    ASSERT_TRUE(service.start()) << service.errorText();
    Tricklers slow(service.address(), 64);
    ASSERT_EQ(slow.connected(), 64u);
    double cut = -1;
    for (int i = 0; i < 300 && cut < 0; ++i) {
        std::this_thread::sleep_for(100ms);
        cut = slow.allCutAfter();
    }
    std::printf("64 slow clients all cut after %.2f s\n", cut);
    EXPECT_GE(cut, 1.9);
}

TEST(ServiceLimits, StopsAtOnceWhileSlowClientsHoldConnections)
{
    ServiceOptions options;
    options.extraArgs = {"--idle-seconds", "30"};
    ServiceProcess service(options);
    ASSERT_TRUE(service.start()) << service.errorText();
    ASSERT_TRUE(service.setFault(8005, "stall:600000"));
    std::thread stalled([&] { httpGet(service, kNetCheck, 8005, 20000); });
    Tricklers slow(service.address(), 100);
    ASSERT_EQ(slow.connected(), 100u);
    // The stalled request is logged once the service has it.
    for (int i = 0; i < 1000 && service.logLines().empty(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(service.logLines().size(), 1u);

    // stop() waits five seconds for the service to end on SIGTERM before it kills it.
    EXPECT_TRUE(service.stop()); // SIGTERM alone, no SIGKILL
    stalled.join();
}

TEST(ServiceLimits, GreedyRequestsAreRefusedWithoutTheServiceGrowing)
{
    // The service closes connections whose requests it refuses while they are still being sent.
    std::signal(SIGPIPE, SIG_IGN);
    ServiceProcess service;
    ASSERT_TRUE(service.start()) << service.errorText();
    httpPost(service, kUserCheck, kDemo);
    const long before = residentKiB(service.pid());
    ASSERT_GT(before, 0);

    // 200,000 headers (2.6 MB): refused once they pass the room for headers.
    {
        const int fd = connectTo(service.address(), 8006);
        ASSERT_GE(fd, 0);
        std::string request = "GET " + kNetCheck + " HTTP/1.1\r\nHost: x\r\n";
        for (int i = 0; i < 200000; ++i) {
            request += "X-H" + std::to_string(i % 10) + ": v\r\n";
        }
        request += "\r\n";
        sendAll(fd, request); // may fail half-way once the service has answered and closed
        std::string reply(512, '\0');
        const ssize_t n = ::recv(fd, reply.data(), reply.size(), 0);
        reply.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        ::close(fd);
        EXPECT_TRUE(reply.empty() || reply.find(" 431 ") != std::string::npos ||
                    reply.find(" 413 ") != std::string::npos)
            << reply;
        EXPECT_EQ(reply.find(" 200 "), std::string::npos);
    }

    // A form body sent in chunks without a length: cut once it passes 16 KiB, long before the
    // 256 MiB it would be.
    std::size_t sent = 0;
    {
        const int fd = connectTo(service.address(), 8006);
        ASSERT_GE(fd, 0);
        sendAll(fd, "POST " + kUserCheck +
                        " HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded"
                        "\r\nTransfer-Encoding: chunked\r\n\r\n");
        const std::string chunk = "10000\r\n" + std::string(0x10000, 'a') + "\r\n";
        while (sent < (256u << 20) && sendAll(fd, chunk)) {
            sent += 0x10000;
        }
        ::close(fd);
    }
    std::printf("chunked body: service stopped reading after %zu KiB\n", sent / 1024);
    EXPECT_LT(sent, 16u << 20);

    // An announced body over the limit is refused before it is sent.
    const HttpReply announced = httpPostRaw(service, kUserCheck, std::string(1 << 20, 'a'),
                                            "application/x-www-form-urlencoded");
    EXPECT_TRUE(announced.status == 413 || announced.status == 0) << announced.status;

    const long after = residentKiB(service.pid());
    std::printf("resident memory %ld KiB before, %ld KiB after\n", before, after);
    EXPECT_LT(after - before, 16 * 1024);
    EXPECT_EQ(httpPost(service, kUserCheck, kDemo).status, 200);
}

TEST(ServiceLimits, ABurstOfConnectionsIsServed)
{
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    const int count = static_cast<int>(std::min<rlim_t>(1000, files.rlim_cur / 3));
    ServiceProcess service;
    ASSERT_TRUE(service.start()) << service.errorText();

    // All connect first, then all send their request, then all wait for the reply.
    const auto t0 = Clock::now();
    std::vector<int> fds;
    for (int i = 0; i < count; ++i) {
        const int fd = connectTo(service.address(), i % 2 ? 8005 : 8006);
        ASSERT_GE(fd, 0) << "connection " << i;
        fds.push_back(fd);
    }
    const std::string request =
        "GET " + kNetCheck + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    for (const int fd : fds) {
        ASSERT_TRUE(sendAll(fd, request));
    }
    int answered = 0;
    const auto deadline = t0 + 20s;
    std::vector<std::string> replies(fds.size());
    std::vector<bool> done(fds.size(), false);
    int open = count;
    while (open > 0 && Clock::now() < deadline) {
        std::vector<pollfd> polls;
        std::vector<std::size_t> which;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (!done[i]) {
                polls.push_back({fds[i], POLLIN, 0});
                which.push_back(i);
            }
        }
        ::poll(polls.data(), polls.size(), 200);
        for (std::size_t k = 0; k < polls.size(); ++k) {
            if (polls[k].revents == 0) {
                continue;
            }
            char buf[2048];
            const ssize_t n = ::recv(polls[k].fd, buf, sizeof buf, 0);
            if (n > 0) {
                replies[which[k]].append(buf, static_cast<std::size_t>(n));
            } else {
                done[which[k]] = true;
                --open;
                answered += replies[which[k]].rfind("HTTP/1.1 200", 0) == 0 ? 1 : 0;
            }
        }
    }
    const double took = seconds(Clock::now() - t0);
    for (const int fd : fds) {
        ::close(fd);
    }
    std::printf("%d connections at once: %d answered in %.2f s\n", count, answered, took);
    EXPECT_EQ(answered, count); // within the 20 s deadline of the loop above
}
