// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/line_list_model.h"
#include "common/language.h"

#include <QObject>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

class QTimer;
class QWidget;

namespace qv {
struct AppState;
class Prompt;
namespace platform {
class Icmp;
class Timers;
struct EchoError;
} // namespace platform
} // namespace qv

namespace qv::catalogue {

class PingPool;
class SpeedTestWindow;

// What the latency measurement reads of the window and asks of it. Missing functions read as
// empty or are skipped.
struct LatencyWindow
{
    // The line and the area the window shows as current.
    std::function<QString()> currentLine;
    std::function<QString()> currentArea;
    // Puts the focus on the line box (a test without a line).
    std::function<void()> focusLineBox;
    // The window the speed-test window belongs to and is placed beside; none for a free one.
    QWidget* dialogParent = nullptr;
};

// One task of the pool: one echo for one row, tagged with the batch it belongs to.
struct EchoTask
{
    LineListModel::RowId row;
    QString ip;
    quint64 generation;
};

// Latency measurement of the lines with ICMP echoes.
//
// The batch: a worker thread walks the rows in display order and hands one echo task per row
// to a pool of 10 to 40 threads, pass after pass, until the batch is stopped. The pace is one
// row every 50 ms on the program's clock: the clock's tick, on the window's thread, lets the
// worker take one step, so with a manual clock a test moves the batch on by hand. The round-trip
// times themselves are taken by the echo, from its send to its reply, not from this clock. The
// pool threads only measure; each result travels to the window's thread, which alone writes
// the row (nine tenths of the round-trip time, or the failure text and one more loss). A result
// for a row that has gone, or that arrives after its batch was stopped, is dropped. While a
// batch runs, the sort timer (`Timer1`) re-sorts the rows every 2 s and the pool status is
// reported for the window's pool status label (`lbl_info`).
//
// The single test: seven echoes of the current line, one after another, each off the window's
// thread, their results listed in the speed-test window.
class LatencyMeter final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LatencyMeter)

public:
    struct Options
    {
        int minThreads = 10;
        int maxThreads = 40;
        std::chrono::milliseconds feedInterval{50};
        int singleEchoes = 7;
    };

    // clock paces the batch; its tasks run on the window's thread.
    LatencyMeter(AppState& state, Prompt& prompt, platform::Icmp& icmp, platform::Timers& clock,
                 LineListModel& model, LatencyWindow window, QObject* parent = nullptr);
    LatencyMeter(AppState& state, Prompt& prompt, platform::Icmp& icmp, platform::Timers& clock,
                 LineListModel& model, LatencyWindow window, Options options,
                 QObject* parent = nullptr);
    ~LatencyMeter() override;

    // The button "批量测速": start or stop the batch.
    void toggleBatch();
    // Ends a running batch without the final sort, as a new connection does.
    void stopBatch();
    void onSortTick();
    // The pool status label := queued tasks "/" pool threads.
    void showPoolStatus();
    // Single test of the current line (button "单个测速", the line menu, the speed-test window's
    // retest button).
    void startSingleTest();
    // Reports the batch caption again and retitles the speed-test window, in the current language.
    void applyLanguage();

    bool batchRunning() const { return m_batchRunning; }
    bool singleTestRunning() const { return m_singleLeft > 0; }
    QTimer* sortTimer() const { return m_sortTimer; }
    SpeedTestWindow* speedTestWindow() const;

    // Body of the worker thread and of a pool task; they run on those threads.
    void runBatchWorker(quint64 generation);
    void measureRow(const EchoTask& task);

signals:
    // The caption of the batch button: "批量测速" when no batch runs, its pause text while one
    // does.
    void batchCaptionChanged(const QString& caption);
    // The pool status: queued tasks "/" pool threads while a batch runs, "PNA/PNA" after it.
    void poolStatusChanged(const QString& status);
    // A single test started (the window locks its button) or ended.
    void singleTestRunningChanged(bool running);
    // A batch result was stored in a row: the raw round-trip time in microseconds, or -1.
    void echoStored(qv::catalogue::LineListModel::RowId row, qint64 roundTripUs);
    // A single test has ended (all echoes done, or ended early by an error).
    void singleTestFinished();
    // The worker has handed out one task for every row of a pass of the running batch.
    void passQueued();
    // A stopped batch has wound down: its worker has ended and every echo task it handed out
    // has come back, its result stored or dropped. Nothing of that batch is written after this.
    void batchFinished();

private:
    void stop(bool sort);
    void stopWorker();
    void publishSnapshot();
    std::shared_ptr<const std::vector<LineListModel::Target>> snapshot() const;
    // The feed on the window's thread: one tick of the clock lets the worker take one step.
    void scheduleFeed(quint64 generation);
    void feedTick(quint64 generation);
    void cancelFeed();
    // The worker's wait for the next tick; false when the worker is to end.
    bool waitForTick();
    bool measuring(quint64 generation) const;
    void storeResult(LineListModel::RowId row, quint64 generation,
                     std::optional<std::chrono::microseconds> roundTrip);
    void passFinished(quint64 generation);
    void workerFinished(quint64 generation);
    // A task of m_batchPool has ended (after its result, if any, was posted).
    void taskEnded();
    // Emits batchFinished once a stopped batch has no task out any more.
    void finishWhenIdle();
    void sendSingleEcho();
    void singleEchoDone(quint64 series, std::optional<long long> roundTripMs, bool endsSeries);
    // Ends the running single series at once: its echo in flight is cancelled and whatever it
    // still reports is dropped.
    void abandonSingleSeries();
    // One result line in the speed-test window; a round-trip time of 1000 ms or more is a
    // time-out.
    void listSingleReply(long long roundTripMs);
    bool refuseWhenUnmeasurable();
    // The current line, or none after putting the focus on the line box.
    QString currentLineOrFocus();
    QString text(const Text& t) const;

    AppState& m_state;
    Prompt& m_prompt;
    platform::Icmp& m_icmp;
    platform::Timers& m_clock;
    LineListModel& m_model;
    LatencyWindow m_window;
    Options m_options;
    bool m_batchRunning = false; // from a started batch to its stop
    QTimer* m_sortTimer;
    QPointer<SpeedTestWindow> m_speedTestWindow;

    std::atomic<quint64> m_generation{0};
    std::thread m_batchWorker;
    std::mutex m_workerMutex;
    std::condition_variable m_workerWake;
    bool m_workerStop = false;
    int m_ticks = 0;               // steps the feed has allowed and the worker not yet taken
    std::uint64_t m_feedTimer = 0; // the clock's next tick, 0 when none is set
    std::int64_t m_feedDueMs = 0;  // its time on the clock
    mutable std::mutex m_snapshotMutex;
    std::shared_ptr<const std::vector<LineListModel::Target>> m_snapshot;

    const std::atomic<bool>* m_batchCancel = nullptr; // raised when m_batchPool ends
    // Rows whose task still waits in m_batchPool's queue, with the batch of that task. The worker
    // does not queue a second task for such a row: with lines that never answer, every echo holds a
    // thread for the whole time-out and the queue would otherwise grow pass after pass.
    std::mutex m_waitingMutex;
    std::unordered_map<LineListModel::RowId, quint64> m_waitingRows;
    // Tasks handed to m_batchPool that have not reported their end on the window's thread yet.
    std::atomic<int> m_tasksOut{0};
    bool m_finishPending = false; // a batch was stopped and batchFinished is still to come
    int m_singleLeft = 0;
    std::string m_singleTarget;
    quint64 m_singleSeries = 0; // counts the single series started; results carry theirs
    std::shared_ptr<std::atomic<bool>> m_singleCancel; // raised to end the current series' echo

    // Last: destroyed first, so no thread of theirs outlives what they use.
    std::unique_ptr<PingPool> m_singlePool;
    std::unique_ptr<PingPool> m_batchPool;
};

} // namespace qv::catalogue
