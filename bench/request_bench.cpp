// SPDX-License-Identifier: GPL-3.0-or-later
// How long the window thread is held while the account service misbehaves. Hostile listeners on
// loopback play the service: one answers a days-left reply padded to 15 MB, one trickles its
// reply at a byte a second, one accepts and never answers, and one lets no connection through
// (its accept queue is full, so the kernel drops further connection requests, as a dead route
// would). The client's request layer and its windows face each in turn:
//   - the expiry check against the 15 MB reply, then (its alternate host) the dropped
//     connection, abandoned after a few seconds as the end of a connection would;
//   - a heartbeat-sized post against the trickle, until its overall deadline;
//   - the registration window against the silent service, until it shows its message;
//   - a catalogue-sized fetch of the 15 MB reply, accepted and decoded whole;
//   - a post to the dropped listener, abandoned after three seconds.
// A probe thread posts a stamped call to the window thread every 2 ms; the longest wait of such
// a call is the longest stall. Printed per phase beside the same figure for an idle event loop
// measured first in the same run, and beside one blocking post made on the window thread for
// comparison.
#include "common/app_state.h"
#include "common/prompt.h"
#include "platform/fake/fake_shell.h"
#include "service/account_windows.h"
#include "service/expiry_check.h"
#include "service/hosts.h"
#include "service/http.h"
#include "service/service_request.h"

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace qv;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

class CountingPrompt final : public Prompt
{
public:
    void message(const QString&, const QString& text, Icon) override
    {
        last = text;
        ++count;
    }
    Answer question(const QString&, const QString&) override { return Answer::Yes; }
    void notice(const QString&, const QString&, Icon) override {}
    QString last;
    int count = 0;
};

// Posts a stamped call to the window thread every 2 ms and records how long each waited.
class StallProbe
{
public:
    explicit StallProbe(QObject* receiver)
      : m_receiver(receiver)
      , m_thread([this] { run(); })
    {
    }
    ~StallProbe() { stop(); }
    StallProbe(const StallProbe&) = delete;
    StallProbe& operator=(const StallProbe&) = delete;

    void stop()
    {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    // The longest wait, in milliseconds; read on the window thread after the calls ran.
    double longestMs() const
    {
        return m_waits.empty() ? 0 : *std::max_element(m_waits.begin(), m_waits.end());
    }
    double percentileMs(double p) const
    {
        if (m_waits.empty()) {
            return 0;
        }
        std::vector<double> sorted = m_waits;
        std::sort(sorted.begin(), sorted.end());
        const auto index = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1));
        return sorted[index];
    }

private:
    void run()
    {
        while (!m_stop) {
            const auto posted = Clock::now();
            QMetaObject::invokeMethod(
                m_receiver,
                [this, posted] {
                    m_waits.push_back(
                        std::chrono::duration<double, std::milli>(Clock::now() - posted).count());
                },
                Qt::QueuedConnection);
            std::this_thread::sleep_for(2ms);
        }
    }

    QObject* m_receiver;
    std::vector<double> m_waits;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A listener on 127.0.0.1 that treats every connection the same way, each on its own thread.
class HostileListener
{
public:
    enum class Kind
    {
        Huge,    // a days-left reply padded to 15 MB
        Trickle, // a byte a second
        Silent,  // reads the request and never answers
        Dropped, // never accepts; its queue is full, so new connections get no answer
    };

    explicit HostileListener(Kind kind)
      : m_kind(kind)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_fd, kind == Kind::Dropped ? 0 : 16) != 0) {
            std::perror("listener");
            std::exit(1);
        }
        socklen_t length = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        if (kind == Kind::Dropped) {
            // Fill the accept queue (a backlog of 0 holds one, and the kernel lets one more
            // through); later connection requests are dropped without an answer.
            for (int i = 0; i < 3; ++i) {
                const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
                ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
                m_fillers.push_back(filler);
            }
            std::this_thread::sleep_for(100ms);
            return;
        }
        m_acceptor = std::thread([this] { acceptLoop(); });
    }
    ~HostileListener()
    {
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        if (m_acceptor.joinable()) {
            m_acceptor.join();
        }
        for (std::thread& t : m_connections) {
            t.join();
        }
        for (const int f : m_fillers) {
            ::close(f);
        }
        ::close(m_fd);
    }
    HostileListener(const HostileListener&) = delete;
    HostileListener& operator=(const HostileListener&) = delete;

    QString host() const { return QStringLiteral("127.0.0.1:") + QString::number(m_port); }
    QString url(const char* path) const
    {
        return QStringLiteral("http://") + host() + QString::fromLatin1(path);
    }

private:
    void acceptLoop()
    {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) {
                continue;
            }
            const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                continue;
            }
            m_connections.emplace_back([this, client] { serve(client); });
        }
    }

    // True while the peer is there and the bench runs; waits up to ms for it to go.
    bool alive(int fd, int ms)
    {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) > 0) {
            char buffer[4096];
            if (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) == 0) {
                return false;
            }
        }
        return !m_stop;
    }

    void sendAll(int fd, const std::string& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                return;
            }
            sent += static_cast<size_t>(n);
        }
    }

    void serve(int fd)
    {
        alive(fd, 1000); // the request
        switch (m_kind) {
            case Kind::Huge: {
                const std::string body = "remaind day:" + std::string(15'000'000, 'x');
                sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
                                body);
                break;
            }
            case Kind::Trickle:
                sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
                            "Content-Length: 100\r\nConnection: close\r\n\r\n");
                for (int i = 0; i < 100 && alive(fd, 1000); ++i) {
                    sendAll(fd, "x");
                }
                break;
            case Kind::Silent:
                while (alive(fd, 100)) {
                }
                break;
            case Kind::Dropped:
                break;
        }
        ::close(fd);
    }

    Kind m_kind;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptor;
    std::vector<std::thread> m_connections;
    std::vector<int> m_fillers;
};

// Runs the event loop for at most ms, or until done() says so (checked every 10 ms).
void runLoop(int ms, const std::function<bool()>& done = {})
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end && !(done && done())) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

struct Phase
{
    std::string what;
    double longestMs = 0;
    double p99Ms = 0;
    double tookMs = 0;
    std::string outcome;
};

// Measures one phase: the probe runs while body drives the client through the event loop.
Phase measure(QObject& receiver, const std::string& what, const std::function<std::string()>& body)
{
    const auto start = Clock::now();
    StallProbe probe(&receiver);
    Phase phase;
    phase.what = what;
    phase.outcome = body();
    probe.stop();
    // The probe's last calls run now.
    QCoreApplication::sendPostedEvents();
    phase.tookMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    phase.longestMs = probe.longestMs();
    phase.p99Ms = probe.percentileMs(0.99);
    return phase;
}

const char* failureName(service::HttpFailure failure)
{
    switch (failure) {
        case service::HttpFailure::None:
            return "reply";
        case service::HttpFailure::NotSent:
            return "not sent";
        case service::HttpFailure::NoAnswer:
            return "no answer in time";
        case service::HttpFailure::TooLarge:
            return "too large";
        case service::HttpFailure::HttpStatus:
            return "HTTP status";
        case service::HttpFailure::Broken:
            return "broken";
        case service::HttpFailure::Cancelled:
            return "abandoned";
    }
    return "?";
}

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    QObject receiver;

    HostileListener huge(HostileListener::Kind::Huge);
    HostileListener trickle(HostileListener::Kind::Trickle);
    HostileListener silent(HostileListener::Kind::Silent);
    HostileListener dropped(HostileListener::Kind::Dropped);

    // Lets the platform finish its start before anything is measured.
    runLoop(300);
    const auto idlePhase = [&receiver] {
        return measure(receiver, "idle event loop (baseline)", [] {
            runLoop(2000);
            return std::string("-");
        });
    };
    std::vector<Phase> phases;
    phases.push_back(idlePhase());

    AppState state;
    state.account.name = QStringLiteral("demo");
    state.account.password = QStringLiteral("demo123");
    CountingPrompt prompt;

    phases.push_back(measure(receiver, "expiry check: 15 MB reply, then dropped connection", [&] {
        state.service.host = huge.host();
        state.service.alternateHost = dropped.host();
        service::ExpiryCheck check(state, prompt, {});
        check.watchConnection(true);
        check.checkExpiry();
        runLoop(4000, [&] { return !check.isWaiting(); });
        const bool waiting = check.isWaiting();
        check.stop(); // the connection ends: the check is abandoned
        return std::string(waiting ? "alternate host still connecting; abandoned"
                                   : "both hosts failed") +
               ", boxes shown: " + std::to_string(prompt.count);
    }));

    phases.push_back(measure(receiver, "heartbeat-sized post: reply at 1 byte/s", [&] {
        std::string outcome = "no outcome";
        auto* request = service::ServiceRequest::post(trickle.url("/statuscheck"), {},
                                                      service::kFormReadTimeoutMs,
                                                      service::kShortReplyBytes, &receiver);
        QObject::connect(
            request, &service::ServiceRequest::finished, &receiver,
            [&outcome](const service::HttpReply& reply) { outcome = failureName(reply.failure); });
        runLoop(10000, [&] { return outcome != "no outcome"; });
        return outcome;
    }));

    phases.push_back(measure(receiver, "registration window: service never answers", [&] {
        platform::FakeShell shell;
        state.service.registerUrl = silent.url("/sysadmin/useradmin/user_self_new_saveqv85.php");
        service::RegistrationWindow window({state, prompt, shell, service::configuredHosts()});
        window.show();
        window.findChild<QLineEdit*>(QStringLiteral("UserID"))->setText(QStringLiteral("slow1"));
        window.findChild<QLineEdit*>(QStringLiteral("Upassword"))
            ->setText(QStringLiteral("secret1"));
        window.findChild<QLineEdit*>(QStringLiteral("Upassword2"))
            ->setText(QStringLiteral("secret1"));
        window.findChild<QLineEdit*>(QStringLiteral("User_QQ"))->setText(QStringLiteral("1"));
        const int before = prompt.count;
        window.findChild<QPushButton*>(QStringLiteral("sButton1"))->click();
        runLoop(10000, [&] { return !window.isBusy(); });
        return prompt.count > before ? "message: " + prompt.last.toStdString()
                                     : std::string("no message");
    }));

    phases.push_back(measure(receiver, "catalogue-sized fetch: 15 MB reply accepted", [&] {
        std::string outcome = "no outcome";
        auto* request =
            service::ServiceRequest::get(huge.url("/vpnlist"), service::kDocumentReadTimeoutMs,
                                         service::kMaxReplyBytes, &receiver);
        QObject::connect(request, &service::ServiceRequest::finished, &receiver,
                         [&outcome](const service::HttpReply& reply) {
                             outcome = std::string(failureName(reply.failure)) + ", " +
                                       std::to_string(reply.text.size()) + " characters";
                         });
        runLoop(20000, [&] { return outcome != "no outcome"; });
        return outcome;
    }));

    phases.push_back(measure(receiver, "post to a dropped connection, abandoned after 3 s", [&] {
        auto* request = service::ServiceRequest::post(dropped.url("/datecheck"), {},
                                                      service::kFormReadTimeoutMs,
                                                      service::kShortReplyBytes, &receiver);
        bool reported = false;
        QObject::connect(request, &service::ServiceRequest::finished, &receiver,
                         [&reported](const service::HttpReply&) { reported = true; });
        runLoop(3000, [&] { return reported; });
        const auto cancelAt = Clock::now();
        delete request;
        const double cancelMs =
            std::chrono::duration<double, std::milli>(Clock::now() - cancelAt).count();
        char text[96];
        std::snprintf(text, sizeof text, "%s; abandoning took %.2f ms",
                      reported ? "reported" : "still connecting", cancelMs);
        return std::string(text);
    }));

    phases.push_back(
        measure(receiver, "for comparison: one blocking post on the window thread", [&] {
            const auto reply =
                service::PostForm(silent.url("/datecheck"), {}, service::kFormReadTimeoutMs);
            runLoop(50);
            return std::string(reply ? "reply" : "failed");
        }));

    // The blocking comparison stays out of the worst figure; a second idle run closes the list.
    double worst = 0;
    for (std::size_t i = 1; i + 1 < phases.size(); ++i) {
        worst = std::max(worst, phases[i].longestMs);
    }
    phases.push_back(idlePhase());
    const double idle = std::max(phases.front().longestMs, phases.back().longestMs);
    std::printf("%-58s %10s %8s %10s %8s  %s\n", "phase", "stall ms", "p99 ms", "- idle", "took ms",
                "outcome");
    for (const Phase& p : phases) {
        std::printf("%-58s %10.2f %8.2f %10.2f %8.0f  %s\n", p.what.c_str(), p.longestMs, p.p99Ms,
                    p.longestMs - idle, p.tookMs, p.outcome.c_str());
    }
    std::printf("\nlongest stall facing a hostile service: %.2f ms (idle loop: %.2f ms)\n", worst,
                idle);
    return 0;
}
