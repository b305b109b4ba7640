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
//     waited for its turn, and the 99th percentile.
// Needs root (network namespaces). Run with the argument "raw" to measure through a raw socket.
#include "catalogue/latency_meter.h"
#include "catalogue/line_list_model.h"
#include "catalogue/line_view.h"
#include "common/app_state.h"
#include "common/prompt.h"
#include "platform/linux/socket_icmp.h"
#include "support/echo_lab.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <thread>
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

struct Figures
{
    std::vector<double> minusKnown;
    std::vector<double> minusHold;
    std::vector<double> queuedMinusKnown;
    int lost = 0;
    double passSeconds = 0;     // until every row has its first result
    double answeredSeconds = 0; // until the last answered echo of the pass
    std::vector<double> stalls;
};

Figures runBatch(EchoLab& lab, platform::Icmp& icmp, int rows, int threads, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayMs(20, 200);
    std::vector<catalogue::ps> records;
    std::map<QString, int> known;   // row name -> known delay (ms)
    std::map<QString, int> indexOf; // row name -> position in the first pass
    for (int i = 0; i < rows; ++i) {
        const std::string address = EchoLab::target(1000 + i);
        EchoLab::Behaviour behaviour{std::chrono::milliseconds(delayMs(random))};
        behaviour.dropChance = 0.05;
        lab.setBehaviour(address, behaviour);
        catalogue::ps r;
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
    catalogue::LatencyWidgets widgets;
    widgets.btn_speed = new QPushButton(QStringLiteral("批量测速"), &window);
    widgets.lbl_info = new QLabel(&window);
    widgets.IPAddrTxt = new QComboBox(&window);
    widgets.IPAddrTxt->addItem(QStringLiteral("L0000"));
    widgets.AreaTxt2 = new QComboBox(&window);
    widgets.mainWindow = &window;
    window.show();

    catalogue::LatencyMeter::Options options;
    options.minThreads = threads;
    options.maxThreads = threads;
    catalogue::LatencyMeter meter(state, prompt, icmp, model, widgets, options);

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
        start = Clock::now();
        meter.btn_speedClick();
        loop.exec();
        if (static_cast<int>(done.size()) != rows) {
            std::fprintf(stderr, "latency_bench: only %zu of %d rows measured\n", done.size(),
                         rows);
        }
        meter.btn_speedClick();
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
            const Figures f = runBatch(*lab, icmp, rows, threads, 7u + static_cast<unsigned>(rows));
            const double ideal = rows * 0.05;
            std::printf("%5d %7d | %7.2f %7.2f %8.2f   | %7.2f %7.2f   | %9.1f %9.1f    | "
                        "%6.1f %6.1f (%5.1f, %4.2f)  | %7.1f %7.1f   | %d\n",
                        rows, threads, percentile(f.minusKnown, 0.5),
                        percentile(f.minusKnown, 0.95), percentile(f.minusKnown, 1.0),
                        percentile(f.minusHold, 0.5), percentile(f.minusHold, 0.95),
                        percentile(f.queuedMinusKnown, 0.5), percentile(f.queuedMinusKnown, 0.95),
                        f.answeredSeconds, f.passSeconds, ideal, f.answeredSeconds / ideal,
                        percentile(f.stalls, 1.0), percentile(f.stalls, 0.99), f.lost);
            std::fflush(stdout);
        }
    }
    return 0;
}
