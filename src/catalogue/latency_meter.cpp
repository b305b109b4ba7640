// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/latency_meter.h"

#include "catalogue/latency_texts.h"
#include "catalogue/line_document.h"
#include "catalogue/log.h"
#include "catalogue/ping_pool.h"
#include "catalogue/speed_test_window.h"
#include "common/app_state.h"
#include "common/prompt.h"
#include "common/text_helpers.h"
#include "platform/icmp.h"
#include "platform/timers.h"

#include <QListWidget>
#include <QTimer>
#include <algorithm>
#include <system_error>

namespace qv::catalogue {

namespace {

using namespace std::chrono_literals;

// Echo parameters of the batch and of the single test.
constexpr std::size_t kBatchPayload = 56;
constexpr auto kBatchTimeout = 4000ms;
constexpr int kBatchTtl = 64;
constexpr std::size_t kSinglePayload = 32;
constexpr auto kSingleTimeout = 1000ms;
constexpr int kSingleTtl = 64;
constexpr int kSortIntervalMs = 2000;

// The text in the line drop-down list (`IPAddrTxt`) that stands for "no line chosen yet".
const QString kChooseServer = QStringLiteral("选择服务器");

} // namespace

LatencyMeter::LatencyMeter(AppState& state, Prompt& prompt, platform::Icmp& icmp,
                           platform::Timers& clock, LineListModel& model, LatencyWindow window,
                           QObject* parent)
  : LatencyMeter(state, prompt, icmp, clock, model, std::move(window), Options{}, parent)
{
}

LatencyMeter::LatencyMeter(AppState& state, Prompt& prompt, platform::Icmp& icmp,
                           platform::Timers& clock, LineListModel& model, LatencyWindow window,
                           Options options, QObject* parent)
  : QObject(parent)
  , m_state(state)
  , m_prompt(prompt)
  , m_icmp(icmp)
  , m_clock(clock)
  , m_model(model)
  , m_window(std::move(window))
  , m_options(options)
  , m_sortTimer(new QTimer(this))
  , m_snapshot(std::make_shared<const std::vector<LineListModel::Target>>())
  , m_singlePool(std::make_unique<PingPool>(1, 1))
  , m_batchPool(std::make_unique<PingPool>(options.minThreads, options.maxThreads))
{
    // Read by pool threads; taken here, so that no task touches m_batchPool itself while it is
    // destroyed.
    m_batchCancel = &m_batchPool->cancelFlag();
    m_sortTimer->setObjectName(QStringLiteral("Timer1"));
    m_sortTimer->setInterval(kSortIntervalMs);
    connect(m_sortTimer, &QTimer::timeout, this, &LatencyMeter::onSortTick);

    // The worker walks the rows in the order they are shown; whenever that order or the rows
    // change, it gets a fresh copy of (id, address) to walk.
    connect(&m_model, &QAbstractItemModel::layoutChanged, this, &LatencyMeter::publishSnapshot);
    connect(&m_model, &QAbstractItemModel::modelReset, this, &LatencyMeter::publishSnapshot);
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, &LatencyMeter::publishSnapshot);
    connect(&m_model, &QAbstractItemModel::rowsRemoved, this, &LatencyMeter::publishSnapshot);
    connect(&m_model, &QAbstractItemModel::rowsMoved, this, &LatencyMeter::publishSnapshot);
}

LatencyMeter::~LatencyMeter()
{
    m_generation.fetch_add(1);
    cancelFeed();
    stopWorker();
    abandonSingleSeries();
    // The pools cancel echoes in flight and join their threads; results they still post to
    // this object are discarded with it.
    m_batchPool.reset();
    m_singlePool.reset();
    if (m_speedTestWindow != nullptr) {
        delete m_speedTestWindow.data();
    }
}

QString LatencyMeter::text(const Text& t) const
{
    return pickText(m_state.languageCode, t);
}

SpeedTestWindow* LatencyMeter::speedTestWindow() const
{
    return m_speedTestWindow.data();
}

QString LatencyMeter::currentLineOrFocus()
{
    const QString line = m_window.currentLine ? m_window.currentLine() : QString();
    if (line.trimmed().isEmpty() && m_window.focusLineBox) {
        m_window.focusLineBox();
    }
    return line;
}

void LatencyMeter::applyLanguage()
{
    emit batchCaptionChanged(
        text(m_batchRunning ? latency_text::PauseSpeed : latency_text::BatSpeed));
    if (m_speedTestWindow != nullptr) {
        m_speedTestWindow->applyTexts();
    }
}

bool LatencyMeter::refuseWhenUnmeasurable()
{
    const Status available = m_icmp.available();
    if (available) {
        return false;
    }
    qCWarning(lcCatalogue).noquote()
        << "latency cannot be measured:" << QString::fromStdString(available.error().message);
    m_prompt.message(applicationTitle(m_state.languageCode),
                     text(latency_text::CannotMeasure) + QStringLiteral("\n\n") +
                         QString::fromStdString(available.error().message),
                     Prompt::Icon::Warning);
    return true;
}

void LatencyMeter::toggleBatch()
{
    if (currentLineOrFocus().trimmed().isEmpty()) {
        return;
    }
    if (m_batchRunning) {
        stop(true);
        return;
    }
    if (refuseWhenUnmeasurable()) {
        return;
    }
    m_model.setSortKey(LineListModel::DelayColumn, Qt::AscendingOrder);
    // A worker still ending from an earlier batch is waited for, so only one ever runs.
    stopWorker();
    const quint64 generation = m_generation.fetch_add(1) + 1;
    m_state.speedTestRunning = true;
    publishSnapshot();
    {
        std::lock_guard lock(m_workerMutex);
        m_workerStop = false;
        m_ticks = 0;
    }
    try {
        m_batchWorker = std::thread(&LatencyMeter::runBatchWorker, this, generation);
    } catch (const std::system_error&) {
        // No thread to be had: the batch does not start and the button stays as it was.
        m_state.speedTestRunning = false;
        return;
    }
    m_feedDueMs = m_clock.nowMs();
    scheduleFeed(generation);
    m_batchRunning = true;
    emit batchCaptionChanged(text(latency_text::PauseSpeed));
    m_sortTimer->start();
}

void LatencyMeter::stopBatch()
{
    stop(false);
}

void LatencyMeter::stop(bool sort)
{
    const bool workerRan = m_batchWorker.joinable();
    m_state.speedTestRunning = false;
    m_generation.fetch_add(1);
    m_batchRunning = false;
    emit batchCaptionChanged(text(latency_text::BatSpeed));
    if (sort) {
        m_model.sortNow();
    }
    cancelFeed();
    stopWorker();
    m_sortTimer->stop();
    emit poolStatusChanged(QStringLiteral("PNA/PNA"));
    if (workerRan) {
        // The worker has been joined: every task of the batch is counted in m_tasksOut. The
        // check goes through the queue, behind the results already posted.
        m_finishPending = true;
        QMetaObject::invokeMethod(this, &LatencyMeter::finishWhenIdle, Qt::QueuedConnection);
    }
}

void LatencyMeter::taskEnded()
{
    m_tasksOut.fetch_sub(1);
    finishWhenIdle();
}

void LatencyMeter::finishWhenIdle()
{
    if (!m_finishPending || m_state.speedTestRunning || m_tasksOut.load() > 0) {
        return;
    }
    m_finishPending = false;
    emit batchFinished();
}

void LatencyMeter::stopWorker()
{
    {
        std::lock_guard lock(m_workerMutex);
        m_workerStop = true;
    }
    m_workerWake.notify_all();
    // The worker only ever waits on m_workerWake, just notified, and never for this thread, so
    // the join returns at once.
    if (m_batchWorker.joinable()) {
        m_batchWorker.join();
    }
}

void LatencyMeter::onSortTick()
{
    m_model.sortNow();
    showPoolStatus();
}

void LatencyMeter::showPoolStatus()
{
    emit poolStatusChanged(QString::number(m_batchPool->queuedCount()) + QLatin1Char('/') +
                           QString::number(m_batchPool->threadCount()));
}

void LatencyMeter::publishSnapshot()
{
    if (!m_state.speedTestRunning) {
        return;
    }
    auto rows = std::make_shared<const std::vector<LineListModel::Target>>(m_model.snapshot());
    std::lock_guard lock(m_snapshotMutex);
    m_snapshot = std::move(rows);
}

std::shared_ptr<const std::vector<LineListModel::Target>> LatencyMeter::snapshot() const
{
    std::lock_guard lock(m_snapshotMutex);
    return m_snapshot;
}

bool LatencyMeter::measuring(quint64 generation) const
{
    return m_state.speedTestRunning && m_generation.load() == generation;
}

// Sets the next tick one feed interval after the last one. A clock far behind (a stalled
// machine, a window thread held up) does not hurry to catch up: the next tick is then one
// interval from now.
void LatencyMeter::scheduleFeed(quint64 generation)
{
    const std::int64_t interval = std::max<std::int64_t>(1, m_options.feedInterval.count());
    const std::int64_t now = m_clock.nowMs();
    if (m_feedDueMs < now - interval) {
        m_feedDueMs = now;
    }
    m_feedDueMs += interval;
    m_feedTimer = m_clock.callAt(m_feedDueMs, [this, generation] { feedTick(generation); });
}

void LatencyMeter::feedTick(quint64 generation)
{
    m_feedTimer = 0;
    // A batch whose flag was cleared elsewhere (the program ending) gets no more ticks; the
    // worker is still woken, finds the flag cleared and ends.
    const bool running = measuring(generation);
    if (running) {
        std::lock_guard lock(m_workerMutex);
        ++m_ticks;
    }
    m_workerWake.notify_all();
    if (running) {
        scheduleFeed(generation);
    }
}

void LatencyMeter::cancelFeed()
{
    if (m_feedTimer != 0) {
        m_clock.cancel(m_feedTimer);
        m_feedTimer = 0;
    }
}

bool LatencyMeter::waitForTick()
{
    std::unique_lock lock(m_workerMutex);
    m_workerWake.wait(lock,
                      [this] { return m_workerStop || !m_state.speedTestRunning || m_ticks > 0; });
    if (m_workerStop || !m_state.speedTestRunning) {
        return false;
    }
    --m_ticks;
    return true;
}

void LatencyMeter::runBatchWorker(quint64 generation)
{
    auto rows = snapshot();
    std::size_t next = 0;
    while (m_state.speedTestRunning) {
        if (!waitForTick()) {
            break;
        }
        if (next == 0) {
            // Each pass starts again with the first row in the present display order.
            rows = snapshot();
        }
        if (rows->empty()) {
            continue;
        }
        const LineListModel::Target& row = (*rows)[next];
        bool waiting = false;
        {
            std::lock_guard lock(m_waitingMutex);
            const auto [it, added] = m_waitingRows.try_emplace(row.id, generation);
            waiting = !added && it->second == generation;
            it->second = generation;
        }
        if (!waiting) {
            EchoTask task{row.id, row.ip, generation};
            m_tasksOut.fetch_add(1);
            m_batchPool->submit([this, task] {
                measureRow(task);
                // Behind the task's result in the window thread's queue.
                QMetaObject::invokeMethod(this, &LatencyMeter::taskEnded, Qt::QueuedConnection);
            });
        }
        if (++next >= rows->size()) {
            next = 0;
            QMetaObject::invokeMethod(
                this, [this, generation] { passFinished(generation); }, Qt::QueuedConnection);
        }
    }
    QMetaObject::invokeMethod(
        this, [this, generation] { workerFinished(generation); }, Qt::QueuedConnection);
}

void LatencyMeter::measureRow(const EchoTask& task)
{
    {
        std::lock_guard lock(m_waitingMutex);
        const auto it = m_waitingRows.find(task.row);
        if (it != m_waitingRows.end() && it->second == task.generation) {
            m_waitingRows.erase(it); // the row may be queued again from now on
        }
    }
    // A task of a stopped batch stores nothing, so its echo is not sent either.
    if (!measuring(task.generation)) {
        return;
    }
    platform::EchoRequest request;
    request.target = task.ip.toStdString();
    request.payloadSize = kBatchPayload;
    request.timeout = kBatchTimeout;
    request.ttl = kBatchTtl;
    request.cancel = m_batchCancel;
    const platform::EchoResult result = m_icmp.echo(request);
    if (!measuring(task.generation)) {
        return;
    }
    if (!result && result.error().failure == platform::EchoFailure::Cancelled) {
        return;
    }
    std::optional<std::chrono::microseconds> roundTrip;
    if (result) {
        roundTrip = result.value().roundTrip;
    } else {
        qCDebug(lcCatalogue).noquote()
            << "echo to" << task.ip << "failed:" << QString::fromStdString(result.error().message);
    }
    QMetaObject::invokeMethod(
        this,
        [this, row = task.row, generation = task.generation, roundTrip] {
            storeResult(row, generation, roundTrip);
        },
        Qt::QueuedConnection);
}

void LatencyMeter::storeResult(LineListModel::RowId row, quint64 generation,
                               std::optional<std::chrono::microseconds> roundTrip)
{
    if (!measuring(generation) || m_model.rowOfId(row) < 0) {
        return;
    }
    if (roundTrip) {
        // The delay shown is nine tenths of the whole milliseconds measured, truncated.
        const auto wholeMs = std::chrono::duration_cast<std::chrono::milliseconds>(*roundTrip);
        m_model.updateDelay(row, QString::number(wholeMs.count() * 9 / 10), 0);
        emit echoStored(row, roundTrip->count());
    } else {
        m_model.updateDelay(row, text(latency_text::EchoFailed), 1);
        emit echoStored(row, -1);
    }
}

void LatencyMeter::passFinished(quint64 generation)
{
    if (!measuring(generation)) {
        return;
    }
    m_model.sortNow();
    showPoolStatus();
    emit passQueued();
}

void LatencyMeter::workerFinished(quint64 generation)
{
    if (m_generation.load() != generation && m_state.speedTestRunning) {
        return; // a newer batch runs; its status stays
    }
    emit poolStatusChanged(QStringLiteral("PNA/PNA"));
}

void LatencyMeter::startSingleTest()
{
    const QString line = m_window.currentLine ? m_window.currentLine() : QString();
    if (line.contains(kChooseServer, Qt::CaseInsensitive) || line.trimmed().isEmpty()) {
        if (m_window.focusLineBox) {
            m_window.focusLineBox();
        }
        return;
    }
    const QString area = m_window.currentArea ? m_window.currentArea() : QString();
    const QString value = m_state.lineList ? m_state.lineList->value(area, line) : QString();
    if (value.isEmpty()) {
        m_prompt.message(applicationTitle(m_state.languageCode), text(latency_text::NoLineValue));
        return;
    }
    if (refuseWhenUnmeasurable()) {
        return;
    }
    // One series at a time: a new request (the retry button among them) starts over.
    abandonSingleSeries();
    m_singleTarget = UnscrambleB(SplitFields(value, QStringLiteral(","), 5).value(0)).toStdString();

    if (m_speedTestWindow == nullptr) {
        m_speedTestWindow = new SpeedTestWindow(m_state, m_window.dialogParent);
        connect(m_speedTestWindow, &SpeedTestWindow::retestRequested, this,
                &LatencyMeter::startSingleTest);
    }
    m_speedTestWindow->clearResults();
    if (m_window.dialogParent != nullptr) {
        m_speedTestWindow->move(m_window.dialogParent->pos() + QPoint(300, 20));
    }
    m_speedTestWindow->show();
    m_speedTestWindow->raise();

    emit singleTestRunningChanged(true);
    m_singleLeft = m_options.singleEchoes;
    ++m_singleSeries;
    m_singleCancel = std::make_shared<std::atomic<bool>>(false);
    sendSingleEcho();
}

void LatencyMeter::abandonSingleSeries()
{
    if (m_singleCancel) {
        m_singleCancel->store(true);
    }
    m_singleLeft = 0;
}

void LatencyMeter::sendSingleEcho()
{
    platform::EchoRequest request;
    request.target = m_singleTarget;
    request.payloadSize = kSinglePayload;
    request.timeout = kSingleTimeout;
    request.ttl = kSingleTtl;
    request.cancel = m_singleCancel.get();
    // The task keeps the series' cancel flag alive for as long as its echo may look at it.
    m_singlePool->submit([this, request, series = m_singleSeries, cancel = m_singleCancel] {
        if (cancel->load()) {
            return; // its series was abandoned while the task waited for the thread
        }
        const platform::EchoResult result = m_icmp.echo(request);
        std::optional<long long> roundTripMs;
        bool endsSeries = false;
        if (result) {
            roundTripMs = result.value().wholeMilliseconds();
        } else {
            using platform::EchoFailure;
            const EchoFailure failure = result.error().failure;
            // An echo without a reply is a time-out line; anything else (a name that does not
            // resolve, no permission) ends the series.
            endsSeries = failure != EchoFailure::TimedOut && failure != EchoFailure::Unreachable;
            if (failure == EchoFailure::Cancelled) {
                return;
            }
            if (endsSeries) {
                qCWarning(lcCatalogue).noquote()
                    << "the single test of" << QString::fromStdString(request.target)
                    << "ended early:" << QString::fromStdString(result.error().message);
            }
        }
        QMetaObject::invokeMethod(
            this,
            [this, series, roundTripMs, endsSeries] {
                singleEchoDone(series, roundTripMs, endsSeries);
            },
            Qt::QueuedConnection);
    });
}

void LatencyMeter::singleEchoDone(quint64 series, std::optional<long long> roundTripMs,
                                  bool endsSeries)
{
    if (series != m_singleSeries || m_singleLeft <= 0) {
        return; // an echo of a series that was started over
    }
    if (!endsSeries) {
        listSingleReply(roundTripMs.value_or(kSingleTimeout.count()));
    }
    if (!endsSeries && --m_singleLeft > 0) {
        sendSingleEcho();
        return;
    }
    m_singleLeft = 0;
    emit singleTestRunningChanged(false);
    emit singleTestFinished();
}

void LatencyMeter::listSingleReply(long long roundTripMs)
{
    const QString current = m_window.currentLine ? m_window.currentLine() : QString();
    if (current.isEmpty()) {
        m_prompt.message(applicationTitle(m_state.languageCode),
                         text(latency_text::ReplyWithoutLine));
    }
    const QString line = current.section(QLatin1Char(','), 0, 0);
    QString entry;
    if (roundTripMs <= 0) {
        entry = line + QStringLiteral(":  time") + QStringLiteral("<1") + QStringLiteral(" ms");
    } else if (roundTripMs < kSingleTimeout.count()) {
        entry = QString::asprintf("%s:  time%s%d ms", line.toUtf8().constData(), "=",
                                  static_cast<int>(roundTripMs));
    } else {
        entry = QString::fromLatin1(latency_text::kTimedOutLine);
    }
    if (m_speedTestWindow != nullptr) {
        m_speedTestWindow->addResult(entry);
    }
}

} // namespace qv::catalogue
