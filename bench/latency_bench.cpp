// SPDX-License-Identifier: GPL-3.0-or-later
// Accuracy and smoothness of the latency batch on real ICMP sockets. A responder in a network
// namespace made here answers 200 or 1,000 targets after known delays (20-200 ms, 5 % of echoes
// lost); the batch runs one full pass with a pool of 10 and of 40 threads while the line list is
// shown and sorted. Printed per run:
//   - measured minus known delay (median, 95th percentile, maximum), and measured minus the
//     responder's real hold of each reply (which leaves out the responder's own lateness);
//   - the same figure for timing from when the task was queued instead of from the send (the
//     classic error), estimated from the feed schedule, as a baseline;
//   - the pass time against the ideal rows x 50 ms: until the last answered echo of the pass,
//     and until every row has its first result (a lost echo holds its row for the 4 s time-out);
//   - the longest stall of the window thread: the longest time a call posted to it every 2 ms
//     waited for its turn, and the 99th percentile;
//   - a plain reference echo run beside the batch in the same run (one echo at a time, timed
//     from just before the send to the kernel's arrival stamp), and the batch's figures minus
//     the reference's.
// Needs root (network namespaces). Run with the argument "raw" to measure through a raw socket.
#include "catalogue/latency_meter.h"
#include "catalogue/line_list_model.h"
#include "catalogue/line_view.h"
#include "common/app_state.h"
#include "common/prompt.h"
#include "platform/linux/socket_icmp.h"
#include "platform/timers.h"
#include "support/echo_lab.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <linux/icmp.h>
#include <map>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace qv;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::EchoLab;

namespace {

class SilentPrompt final : public Prompt
{
public:
    void message(const QString&, const QString&, Icon) override {}
    Answer question(const QString&, const QString&) override { return Answer::Yes; }
    void notice(const QString&, const QString&, Icon) override {}
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// Posts a stamped call to the window thread every 2 ms and records how long each waited.
class StallProbe
{
public:
    explicit StallProbe(QObject* receiver)
      : m_receiver(receiver)
      , m_thread([this] { run(); })
    {
    }
    ~StallProbe()
    {
        m_stop = true;
        m_thread.join();
    }
    std::vector<double> waitsMs() const { return m_waits; } // read on the window thread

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

// The plain reference: one thread, one echo at a time, one socket of the same kind as the batch's,
// timed as a classic pinger does, from the wall clock read just before the send to the kernel's
// stamp of the reply's arrival. It runs beside the batch, to addresses of its own with a known
// delay, so both face the same machine and the same responder in the same run.
class ReferenceEcho
{
public:
    static constexpr int kTargets = 10;
    static constexpr auto kDelay = 20ms;
    static int targetIndex(int k) { return 60000 + k; }

    ReferenceEcho(EchoLab& lab, bool raw)
      : m_lab(lab)
      , m_raw(raw)
      , m_fd(::socket(AF_INET, (raw ? SOCK_RAW : SOCK_DGRAM) | SOCK_CLOEXEC, IPPROTO_ICMP))
    {
        for (int k = 0; k < kTargets; ++k) {
            m_lab.setBehaviour(EchoLab::target(targetIndex(k)), EchoLab::Behaviour{kDelay});
        }
        const int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
        if (m_raw) {
            icmp_filter filter{};
            filter.data = ~(1U << ICMP_ECHOREPLY);
            ::setsockopt(m_fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
        }
        m_thread = std::thread([this] { run(); });
    }
    ~ReferenceEcho()
    {
        stop();
        ::close(m_fd);
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    // Measured minus known delay, and measured minus the responder's real hold (ms); read them
    // after stop().
    const std::vector<double>& minusKnown() const { return m_minusKnown; }
    const std::vector<double>& minusHold() const { return m_minusHold; }

private:
    void run()
    {
        std::uint16_t sequence = 0;
        const auto id = static_cast<std::uint16_t>(::getpid() ^ 0x5a5a);
        while (!m_stop) {
            const std::string target = EchoLab::target(targetIndex(sequence % kTargets));
            ++sequence;
            std::uint8_t packet[64] = {ICMP_ECHO, 0, 0, 0};
            packet[4] = static_cast<std::uint8_t>(id >> 8);
            packet[5] = static_cast<std::uint8_t>(id & 0xff);
            packet[6] = static_cast<std::uint8_t>(sequence >> 8);
            packet[7] = static_cast<std::uint8_t>(sequence & 0xff);
            std::uint32_t sum = 0;
            for (std::size_t i = 0; i < sizeof packet; i += 2) {
                sum += static_cast<std::uint32_t>(packet[i] << 8 | packet[i + 1]);
            }
            while (sum >> 16 != 0) {
                sum = (sum & 0xffff) + (sum >> 16);
            }
            packet[2] = static_cast<std::uint8_t>((~sum >> 8) & 0xff);
            packet[3] = static_cast<std::uint8_t>(~sum & 0xff);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            ::inet_pton(AF_INET, target.c_str(), &to.sin_addr);

            const auto sent = std::chrono::system_clock::now();
            ::sendto(m_fd, packet, sizeof packet, 0, reinterpret_cast<const sockaddr*>(&to),
                     sizeof to);
            const auto arrived = awaitReply(id, sequence);
            if (!arrived) {
                continue;
            }
            const double measured =
                std::chrono::duration<double, std::milli>(*arrived - sent).count();
            m_minusKnown.push_back(measured - static_cast<double>(kDelay.count()));
            if (const auto hold = m_lab.lastHold(target)) {
                m_minusHold.push_back(measured - static_cast<double>(hold->count()) / 1000.0);
            }
        }
    }

    // The kernel's arrival stamp of the reply to this echo, or nothing after a second.
    std::optional<std::chrono::system_clock::time_point> awaitReply(std::uint16_t id,
                                                                    std::uint16_t sequence)
    {
        const auto deadline = Clock::now() + 1s;
        while (Clock::now() < deadline && !m_stop) {
            pollfd watch{m_fd, POLLIN, 0};
            if (::poll(&watch, 1, 100) <= 0) {
                continue;
            }
            std::uint8_t buffer[256];
            alignas(cmsghdr) char control[256];
            iovec part{buffer, sizeof buffer};
            msghdr message{};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            const ssize_t size = ::recvmsg(m_fd, &message, MSG_DONTWAIT);
            const std::size_t skip = m_raw ? static_cast<std::size_t>(buffer[0] & 0x0f) * 4 : 0;
            if (size < static_cast<ssize_t>(skip + 8)) {
                continue;
            }
            const std::uint8_t* icmp = buffer + skip;
            const auto replySequence = static_cast<std::uint16_t>(icmp[6] << 8 | icmp[7]);
            const auto replyId = static_cast<std::uint16_t>(icmp[4] << 8 | icmp[5]);
            if (icmp[0] != ICMP_ECHOREPLY || replySequence != sequence ||
                (m_raw && replyId != id)) {
                continue;
            }
            for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                    timespec stamp{};
                    std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
                    return std::chrono::system_clock::time_point(
                        std::chrono::duration_cast<std::chrono::system_clock::duration>(
                            std::chrono::seconds(stamp.tv_sec) +
                            std::chrono::nanoseconds(stamp.tv_nsec)));
                }
            }
            return std::chrono::system_clock::now();
        }
        return std::nullopt;
    }

    EchoLab& m_lab;
    bool m_raw;
    int m_fd;
    std::atomic<bool> m_stop{false};
    std::vector<double> m_minusKnown;
    std::vector<double> m_minusHold;
    std::thread m_thread;
};

struct Figures
{
    std::vector<double> minusKnown;
    std::vector<double> minusHold;
    std::vector<double> queuedMinusKnown;
    int lost = 0;
    double passSeconds = 0;     // until every row has its first result
    double answeredSeconds = 0; // until the last answered echo of the pass
    std::vector<double> stalls;
    std::vector<double> referenceMinusKnown;
    std::vector<double> referenceMinusHold;
};

Figures runBatch(EchoLab& lab, platform::Icmp& icmp, bool raw, int rows, int threads, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayMs(20, 200);
    std::vector<catalogue::LineRecord> records;
    std::map<QString, int> known;   // row name -> known delay (ms)
    std::map<QString, int> indexOf; // row name -> position in the first pass
    for (int i = 0; i < rows; ++i) {
        const std::string address = EchoLab::target(1000 + i);
        EchoLab::Behaviour behaviour{std::chrono::milliseconds(delayMs(random))};
        behaviour.dropChance = 0.05;
        lab.setBehaviour(address, behaviour);
        catalogue::LineRecord r;
        r.name = QStringLiteral("L%1").arg(i, 4, 10, QLatin1Char('0'));
        r.ip = QString::fromStdString(address);
        r.delay = QStringLiteral("NA");
        records.push_back(r);
        known[r.name] = static_cast<int>(behaviour.delay.count() / 1000);
        indexOf[r.name] = i;
    }

    AppState state;
    SilentPrompt prompt;
    catalogue::LineListModel model;
    model.setRecords(records);
    QWidget window;
    window.resize(420, 600);
    auto* view = new QTreeView(&window);
    view->resize(400, 580);
    catalogue::setupLineView(view, &model);
    catalogue::LatencyWindow latencyWindow;
    latencyWindow.currentLine = [] { return QStringLiteral("L0000"); };
    latencyWindow.dialogParent = &window;
    window.show();

    catalogue::LatencyMeter::Options options;
    options.minThreads = threads;
    options.maxThreads = threads;
    // The program's clock: its ticks come through the event loop, as in the program.
    platform::SteadyTimers clock([](std::function<void()> task) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task),
                                  Qt::QueuedConnection);
    });
    catalogue::LatencyMeter meter(state, prompt, icmp, clock, model, latencyWindow, options);

    Figures figures;
    std::map<catalogue::LineListModel::RowId, bool> done;
    Clock::time_point start;
    Clock::time_point last;
    Clock::time_point lastAnswered;
    QObject::connect(
        &meter, &catalogue::LatencyMeter::echoStored, &meter,
        [&](catalogue::LineListModel::RowId id, qint64 roundTripUs) {
            if (done.count(id) != 0) {
                return;
            }
            done[id] = true;
            last = Clock::now();
            lastAnswered = roundTripUs >= 0 ? last : lastAnswered;
            const QString name = model.record(model.rowOfId(id)).name;
            if (roundTripUs < 0) {
                ++figures.lost;
                return;
            }
            const double measured = static_cast<double>(roundTripUs) / 1000.0;
            figures.minusKnown.push_back(measured - known[name]);
            if (auto hold = lab.lastHold(EchoLab::target(1000 + indexOf[name]))) {
                figures.minusHold.push_back(measured - static_cast<double>(hold->count()) / 1000.0);
            }
            // The task of the i-th row of the first pass was queued (i + 1) feed intervals
            // after the start: what a clock started at the queueing would have shown.
            const auto queuedAt = start + (indexOf[name] + 1) * 50ms;
            figures.queuedMinusKnown.push_back(
                std::chrono::duration<double, std::milli>(last - queuedAt).count() - known[name]);
        });

    {
        // A plain event loop, as the program runs: nothing sleeps on the window thread.
        QEventLoop loop;
        QObject::connect(&meter, &catalogue::LatencyMeter::echoStored, &loop, [&] {
            if (static_cast<int>(done.size()) == rows) {
                loop.quit();
            }
        });
        QTimer::singleShot(rows * 50 + 15000, &loop, &QEventLoop::quit);
        StallProbe probe(&meter);
        ReferenceEcho reference(lab, raw);
        start = Clock::now();
        meter.toggleBatch();
        loop.exec();
        reference.stop();
        figures.referenceMinusKnown = reference.minusKnown();
        figures.referenceMinusHold = reference.minusHold();
        if (static_cast<int>(done.size()) != rows) {
            std::fprintf(stderr, "latency_bench: only %zu of %d rows measured\n", done.size(),
                         rows);
        }
        meter.toggleBatch();
        figures.stalls = probe.waitsMs();
    }
    figures.passSeconds = std::chrono::duration<double>(last - start).count();
    figures.answeredSeconds = std::chrono::duration<double>(lastAnswered - start).count();
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    std::unique_ptr<EchoLab> lab;
    if (const std::string problem = EchoLab::create(lab); !problem.empty()) {
        std::fprintf(stderr, "latency_bench: %s\n", problem.c_str());
        return 1;
    }
    EchoLab::allowDatagramSockets(true);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // "latency_bench raw" measures through a raw socket instead of a datagram socket.
    const bool raw = argc > 1 && std::string(argv[1]) == "raw";
    platform::SocketIcmp icmp(raw ? platform::SocketIcmp::SocketKind::Raw
                                  : platform::SocketIcmp::SocketKind::Automatic);
    if (!icmp.available()) {
        std::fprintf(stderr, "latency_bench: %s\n", icmp.available().error().message.c_str());
        return 1;
    }
    std::printf("echo socket: %s\n",
                icmp.kind() == platform::SocketIcmp::SocketKind::Datagram ? "datagram" : "raw");
    std::printf("%5s %7s | %-26s | %-17s | %-22s | %-31s | %-17s | %s\n", "rows", "threads",
                "measured-known ms med/p95/max", "-hold ms med/p95", "queue-timed-known med/p95",
                "pass s answered/all (ideal, ratio)", "stall ms max/p99", "lost");
    for (const int rows : {200, 1000}) {
        for (const int threads : {10, 40}) {
            const Figures f =
                runBatch(*lab, icmp, raw, rows, threads, 7u + static_cast<unsigned>(rows));
            const double ideal = rows * 0.05;
            std::printf("%5d %7d | %7.2f %7.2f %8.2f   | %7.2f %7.2f   | %9.1f %9.1f    | "
                        "%6.1f %6.1f (%5.1f, %4.2f)  | %7.1f %7.1f   | %d\n",
                        rows, threads, percentile(f.minusKnown, 0.5),
                        percentile(f.minusKnown, 0.95), percentile(f.minusKnown, 1.0),
                        percentile(f.minusHold, 0.5), percentile(f.minusHold, 0.95),
                        percentile(f.queuedMinusKnown, 0.5), percentile(f.queuedMinusKnown, 0.95),
                        f.answeredSeconds, f.passSeconds, ideal, f.answeredSeconds / ideal,
                        percentile(f.stalls, 1.0), percentile(f.stalls, 0.99), f.lost);
            const double refKnown = percentile(f.referenceMinusKnown, 0.5);
            const double refHold = percentile(f.referenceMinusHold, 0.5);
            std::printf("      reference beside it: measured-known med %.3f ms, -hold med %.3f ms "
                        "(%zu echoes); batch minus reference: -known %+.3f ms, -hold %+.3f ms\n",
                        refKnown, refHold, f.referenceMinusKnown.size(),
                        percentile(f.minusKnown, 0.5) - refKnown,
                        percentile(f.minusHold, 0.5) - refHold);
            std::fflush(stdout);
        }
    }
    return 0;
}
