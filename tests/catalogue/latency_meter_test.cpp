// SPDX-License-Identifier: GPL-3.0-or-later
// The batch and the single test against scripted echoes: what lands in the rows and the
// speed-test window, the captions, the pool status, and what happens when a batch stops while
// echoes are still out. The batch runs on a manual clock: each test moves it on tick by tick.
#include "catalogue/latency_meter.h"
#include "catalogue/line_document.h"
#include "catalogue/speed_test_window.h"
#include "common/app_state.h"
#include "common/text_helpers.h"
#include "platform/fake/scripted_icmp.h"
#include "platform/timers.h"
#include "support/recording_prompt.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace qv::catalogue {
namespace {

using namespace std::chrono_literals;
using platform::EchoFailure;
using platform::ScriptedIcmp;

LineRecord row(const QString& name, const QString& ip)
{
    LineRecord r;
    r.name = name;
    r.ip = ip;
    r.delay = QStringLiteral("NA");
    return r;
}

// The window's side of the measurement as the main window wires it: the buttons, the pool status
// label and the line and area boxes, following the meter's reports.
struct LatencyControls
{
    QPushButton* batchButton = nullptr;
    QPushButton* singleTestButton = nullptr;
    QLabel* poolStatusLabel = nullptr;
    QComboBox* lineBox = nullptr;
    QComboBox* areaBox = nullptr;

    LatencyWindow latencyWindow(QWidget* window) const
    {
        LatencyWindow w;
        w.currentLine = [this] { return lineBox->currentText(); };
        w.currentArea = [this] { return areaBox->currentText(); };
        w.focusLineBox = [this] { lineBox->setFocus(); };
        w.dialogParent = window;
        return w;
    }
    void follow(LatencyMeter& meter) const
    {
        QObject::connect(&meter, &LatencyMeter::batchCaptionChanged, batchButton,
                         &QPushButton::setText);
        QObject::connect(&meter, &LatencyMeter::poolStatusChanged, poolStatusLabel,
                         &QLabel::setText);
        QPushButton* single = singleTestButton;
        QObject::connect(&meter, &LatencyMeter::singleTestRunningChanged, single,
                         [single](bool running) { single->setEnabled(!running); });
    }
};

class LatencyMeterTest : public ::testing::Test
{
protected:
    LatencyMeterTest()
    {
        window.resize(600, 400);
        widgets.batchButton = new QPushButton(QStringLiteral("批量测速"), &window);
        widgets.singleTestButton = new QPushButton(QStringLiteral("单个测速"), &window);
        widgets.poolStatusLabel = new QLabel(QStringLiteral("PNA/PNA"), &window);
        widgets.lineBox = new QComboBox(&window);
        widgets.areaBox = new QComboBox(&window);
        widgets.lineBox->addItem(QStringLiteral("HK-1,fast"));
        widgets.areaBox->addItem(QStringLiteral("Hong Kong"));
    }

    ~LatencyMeterTest() override { meter.reset(); }

    void make(LatencyMeter::Options options = {})
    {
        meter = std::make_unique<LatencyMeter>(state, prompt, icmp, clock, model,
                                               widgets.latencyWindow(&window), options);
        widgets.follow(*meter);
        QObject::connect(meter.get(), &LatencyMeter::echoStored, meter.get(),
                         [this](LineListModel::RowId, qint64) { ++stored; });
    }

    // Moves the clock on by `ticks` feed intervals: the worker may queue that many rows.
    void feed(int ticks) { clock.advance(ticks * kFeedMs); }
    // One tick at a time, each time until the echo it let out has been sent: no task of a row
    // is still waiting in the queue when the row comes round again.
    bool feedOneByOne(int ticks)
    {
        for (int i = 0; i < ticks; ++i) {
            const std::size_t sent = icmp.requestCount();
            feed(1);
            if (!QTest::qWaitFor([&] { return icmp.requestCount() > sent; }, 5000)) {
                return false;
            }
        }
        return true;
    }

    QString delayOf(const QString& name) const
    {
        for (int i = 0; i < model.rowCount(); ++i) {
            if (model.record(i).name == name) {
                return model.record(i).delay;
            }
        }
        return QStringLiteral("(no row)");
    }
    int lostOf(const QString& name) const
    {
        for (int i = 0; i < model.rowCount(); ++i) {
            if (model.record(i).name == name) {
                return model.record(i).lossCount;
            }
        }
        return -1;
    }

    static constexpr int kFeedMs = 50; // the default feed interval

    AppState state;
    test::RecordingPrompt prompt;
    ScriptedIcmp icmp;
    platform::ManualTimers clock;
    LineListModel model;
    QWidget window;
    LatencyControls widgets;
    std::unique_ptr<LatencyMeter> meter;
    int stored = 0;
};

// The delay stored is nine tenths of the whole milliseconds, truncated; a failed echo shows the
// failure text of the language and counts one loss.
TEST_F(LatencyMeterTest, storesNineTenthsOfTheRoundTripOrTheFailureText)
{
    struct Case
    {
        const char* name;
        ScriptedIcmp::Outcome outcome;
        const char* delay; // for language 0; failures vary by language below
        int lost;
    };
    const std::vector<Case> cases = {
        {"r100", ScriptedIcmp::reply(100ms), "90", 0},
        {"r100.9", ScriptedIcmp::reply(100900us), "90", 0},
        {"r1", ScriptedIcmp::reply(1ms), "0", 0},
        {"r0.4", ScriptedIcmp::reply(400us), "0", 0},
        {"r11", ScriptedIcmp::reply(11ms), "9", 0},
        {"r3999", ScriptedIcmp::reply(3999ms), "3599", 0},
        {"timeout", ScriptedIcmp::fail(EchoFailure::TimedOut), nullptr, 1},
        {"unreachable", ScriptedIcmp::fail(EchoFailure::Unreachable), nullptr, 1},
        {"unresolved", ScriptedIcmp::fail(EchoFailure::NameNotResolved), nullptr, 1},
    };
    const std::vector<std::pair<int, QString>> languages = {
        {0, QStringLiteral("禁ping")},
        {2, QStringLiteral("Unknown")},
        {3, ToTraditional(QStringLiteral("禁ping"))}};
    for (const auto& [language, failureText] : languages) {
        SCOPED_TRACE("language " + std::to_string(language));
        state.languageCode = language;
        widgets.batchButton->setText(language == 2 ? QStringLiteral("Bat Speed")
                                                   : pickText(language, {"", "批量测速"}));
        std::vector<LineRecord> rows;
        for (const Case& c : cases) {
            rows.push_back(row(QString::fromLatin1(c.name),
                               QStringLiteral("ip-") + QString::fromLatin1(c.name)));
            icmp.script(std::string("ip-") + c.name, {c.outcome});
        }
        model.setRecords(rows);
        make();
        stored = 0;
        meter->toggleBatch();
        feed(static_cast<int>(cases.size()));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return stored >= static_cast<int>(cases.size()); }, 5000));
        meter->toggleBatch();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(delayOf(QString::fromLatin1(c.name)),
                      c.delay != nullptr ? QString::fromLatin1(c.delay) : failureText);
            EXPECT_GE(lostOf(QString::fromLatin1(c.name)), c.lost);
            if (c.lost == 0) {
                EXPECT_EQ(lostOf(QString::fromLatin1(c.name)), 0);
            }
        }
        meter.reset();
    }
}

TEST_F(LatencyMeterTest, echoesCarryTheBatchParameters)
{
    model.setRecords({row(QStringLiteral("a"), QStringLiteral("10.0.0.1"))});
    icmp.script("10.0.0.1", {ScriptedIcmp::reply(5ms)});
    make();
    meter->toggleBatch();
    feed(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored >= 1; }, 5000));
    meter->toggleBatch();
    const platform::EchoRequest first = icmp.requests().front();
    EXPECT_EQ(first.target, "10.0.0.1");
    EXPECT_EQ(first.payloadSize, 56u);
    EXPECT_EQ(first.timeout, 4000ms);
    EXPECT_EQ(first.ttl, 64);
}

// The pace is the clock's: each tick lets out the next row in display order, pass after pass,
// and the end of each pass is announced; before the first tick nothing is sent.
TEST_F(LatencyMeterTest, eachTickOfTheClockQueuesTheNextRowInDisplayOrder)
{
    model.setRecords({row(QStringLiteral("c"), QStringLiteral("t2")),
                      row(QStringLiteral("a"), QStringLiteral("t0")),
                      row(QStringLiteral("b"), QStringLiteral("t1"))});
    for (const char* target : {"t0", "t1", "t2"}) {
        icmp.script(target, {ScriptedIcmp::reply(5ms)});
    }
    make();
    int passes = 0;
    QObject::connect(meter.get(), &LatencyMeter::passQueued, meter.get(), [&] { ++passes; });
    meter->toggleBatch();
    clock.advance(kFeedMs - 1);
    EXPECT_EQ(icmp.requestCount(), 0u);

    clock.advance(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return icmp.requestCount() == 1; }, 5000));
    ASSERT_TRUE(feedOneByOne(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return passes == 1; }, 5000));
    std::vector<std::string> targets;
    for (const platform::EchoRequest& r : icmp.requests()) {
        targets.push_back(r.target);
    }
    EXPECT_EQ(targets, (std::vector<std::string>{"t2", "t0", "t1"}));

    ASSERT_TRUE(feedOneByOne(3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return passes == 2; }, 5000));
    EXPECT_EQ(icmp.requestCount(), 6u);
    meter->toggleBatch();
    EXPECT_EQ(clock.pending(), 0u);
}

// Start and stop: the state table of the batch, in the three languages.
TEST_F(LatencyMeterTest, startAndStopMoveBetweenIdleAndRunning)
{
    struct Case
    {
        int language;
        QString idle;
        QString running;
    };
    const std::vector<Case> cases = {
        {0, QStringLiteral("批量测速"), QStringLiteral("暂停测速")},
        {2, QStringLiteral("Bat Speed"), QStringLiteral("Pause Speed")},
        {3, ToTraditional(QStringLiteral("批量测速")), ToTraditional(QStringLiteral("暂停测速"))},
    };
    model.setRecords({row(QStringLiteral("b"), QStringLiteral("x")),
                      row(QStringLiteral("a"), QStringLiteral("y"))});
    for (const Case& c : cases) {
        SCOPED_TRACE("language " + std::to_string(c.language));
        state.languageCode = c.language;
        widgets.batchButton->setText(c.idle);
        make();
        model.setSortKey(LineListModel::NameColumn, Qt::DescendingOrder);

        meter->toggleBatch();
        EXPECT_TRUE(state.speedTestRunning);
        EXPECT_EQ(clock.pending(), 1u); // the feed's next tick
        EXPECT_EQ(widgets.batchButton->text(), c.running);
        EXPECT_TRUE(meter->sortTimer()->isActive());
        EXPECT_EQ(meter->sortTimer()->interval(), 2000);
        // Starting forces the delay column, ascending, whatever the user sorted by.
        EXPECT_EQ(model.sortColumn(), LineListModel::DelayColumn);
        EXPECT_EQ(model.sortOrder(), Qt::AscendingOrder);

        meter->toggleBatch();
        EXPECT_FALSE(state.speedTestRunning);
        EXPECT_EQ(clock.pending(), 0u); // stopping cancels the feed
        EXPECT_EQ(widgets.batchButton->text(), c.idle);
        EXPECT_FALSE(meter->sortTimer()->isActive());
        EXPECT_EQ(widgets.poolStatusLabel->text(), QStringLiteral("PNA/PNA"));
        meter.reset();
    }
}

TEST_F(LatencyMeterTest, withoutALineTheButtonsOnlyMoveTheFocus)
{
    make();
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    struct Case
    {
        const char* what;
        QString line;
        std::function<void()> click;
    };
    const std::vector<Case> cases = {
        {"batch, empty line", QStringLiteral("  "), [this] { meter->toggleBatch(); }},
        {"single, empty line", QString(), [this] { meter->startSingleTest(); }},
        {"single, placeholder", QStringLiteral("请选择服务器"),
         [this] { meter->startSingleTest(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        widgets.lineBox->clear();
        widgets.lineBox->addItem(c.line);
        widgets.batchButton->setFocus();
        c.click();
        EXPECT_EQ(QApplication::focusWidget(), widgets.lineBox);
        EXPECT_FALSE(state.speedTestRunning);
        EXPECT_EQ(widgets.batchButton->text(), QStringLiteral("批量测速"));
        EXPECT_EQ(meter->speedTestWindow(), nullptr);
    }
    EXPECT_EQ(icmp.requestCount(), 0u);
    EXPECT_TRUE(prompt.boxes.empty());
}

// Echoes still out when the batch stops, and rows that go away meanwhile: nothing is written
// after the stop, and no result lands in a row that is not its own.
TEST_F(LatencyMeterTest, resultsArrivingAfterTheStopOrForVanishedRowsAreDropped)
{
    std::vector<LineRecord> rows;
    for (int i = 0; i < 6; ++i) {
        rows.push_back(row(QStringLiteral("L%1").arg(i), QStringLiteral("t%1").arg(i)));
        icmp.script("t" + std::to_string(i), {ScriptedIcmp::reply(100ms)});
    }
    model.setRecords(rows);
    make();
    icmp.hold();
    meter->toggleBatch();
    feed(3);
    ASSERT_TRUE(icmp.waitForHeld(3, 5000ms));

    SCOPED_TRACE("stopped batch");
    bool finished = false;
    QObject::connect(meter.get(), &LatencyMeter::batchFinished, meter.get(),
                     [&finished] { finished = true; });
    meter->toggleBatch();
    EXPECT_FALSE(finished); // three echoes are still held
    icmp.release();
    // Every echo of the stopped batch has come back and been dealt with.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 5000));
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(delayOf(QStringLiteral("L%1").arg(i)), QStringLiteral("NA"));
    }
    EXPECT_EQ(stored, 0);

    SCOPED_TRACE("rows replaced while their echoes are out");
    icmp.hold();
    meter->toggleBatch();
    feed(2);
    ASSERT_TRUE(icmp.waitForHeld(2, 5000ms));
    std::vector<LineRecord> others;
    for (int i = 0; i < 3; ++i) {
        others.push_back(row(QStringLiteral("M%1").arg(i), QStringLiteral("u%1").arg(i)));
    }
    model.setRecords(others); // u* are not scripted: they time out
    icmp.release();
    // The pass under way ends on the rows it started with (four more), then the new rows.
    feed(4 + 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored >= 3; }, 5000));
    meter->toggleBatch();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(delayOf(QStringLiteral("M%1").arg(i)), QStringLiteral("禁ping"));
    }
}

// The status label: queued tasks "/" pool threads while running, "PNA/PNA" when idle; the timer
// and the end of every pass sort the rows by delay.
TEST_F(LatencyMeterTest, poolStatusAndSortingWhileRunning)
{
    model.setRecords({row(QStringLiteral("slow"), QStringLiteral("s")),
                      row(QStringLiteral("fast"), QStringLiteral("f")),
                      row(QStringLiteral("mid"), QStringLiteral("m"))});
    icmp.script("s", {ScriptedIcmp::reply(300ms)});
    icmp.script("f", {ScriptedIcmp::reply(20ms)});
    icmp.script("m", {ScriptedIcmp::reply(100ms)});
    LatencyMeter::Options options;
    options.minThreads = 2;
    options.maxThreads = 2;
    make(options);
    icmp.hold();
    meter->toggleBatch();
    feed(2);
    ASSERT_TRUE(icmp.waitForHeld(2, 5000ms));
    // The third row waits for a thread; the two held ones are queued again beside it, and the
    // waiting one is not.
    feed(4);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            meter->showPoolStatus();
            return widgets.poolStatusLabel->text().section(QLatin1Char('/'), 0, 0).toInt() >= 3;
        },
        5000));
    EXPECT_EQ(widgets.poolStatusLabel->text().section(QLatin1Char('/'), 1), QStringLiteral("2"));

    icmp.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored >= 3; }, 5000));
    meter->onSortTick();
    EXPECT_EQ(model.record(0).name, QStringLiteral("fast"));
    EXPECT_EQ(model.record(1).name, QStringLiteral("mid"));
    EXPECT_EQ(model.record(2).name, QStringLiteral("slow"));
    meter->toggleBatch();
    EXPECT_EQ(widgets.poolStatusLabel->text(), QStringLiteral("PNA/PNA"));
}

// Lines that never answer hold every pool thread for the whole time-out; the worker then does
// not queue a second task for a row whose task still waits, so the queue stays within one task per
// row however many passes go by. Lines that answer are measured once in every pass.
TEST_F(LatencyMeterTest, aRowWaitingInTheQueueIsNotQueuedAgain)
{
    constexpr int kRows = 4;
    constexpr int kPasses = 12;
    std::vector<LineRecord> rows;
    for (int i = 0; i < kRows; ++i) {
        rows.push_back(row(QStringLiteral("L%1").arg(i), QStringLiteral("t%1").arg(i)));
        icmp.script("t" + std::to_string(i), {ScriptedIcmp::reply(20ms)});
    }
    model.setRecords(rows);
    LatencyMeter::Options options;
    options.minThreads = 1;
    options.maxThreads = 1;

    SCOPED_TRACE("silent lines");
    make(options);
    int passes = 0;
    QObject::connect(meter.get(), &LatencyMeter::passQueued, meter.get(), [&] { ++passes; });
    icmp.hold(); // every echo waits: the one thread stays busy with the first
    meter->toggleBatch();
    feed(kPasses * kRows);
    ASSERT_TRUE(QTest::qWaitFor([&] { return passes >= kPasses; }, 10000));
    meter->showPoolStatus();
    const int queued = widgets.poolStatusLabel->text().section(QLatin1Char('/'), 0, 0).toInt();
    EXPECT_GE(queued, kRows - 1);
    EXPECT_LE(queued, kRows);
    meter->toggleBatch();
    icmp.release();
    meter.reset();

    SCOPED_TRACE("answering lines");
    make(options);
    passes = 0;
    QObject::connect(meter.get(), &LatencyMeter::passQueued, meter.get(), [&] { ++passes; });
    const std::size_t before = icmp.requestCount();
    meter->toggleBatch();
    ASSERT_TRUE(feedOneByOne(kPasses * kRows));
    ASSERT_TRUE(QTest::qWaitFor([&] { return passes >= kPasses; }, 10000));
    meter->toggleBatch();
    const auto requests = icmp.requests();
    for (int i = 0; i < kRows; ++i) {
        const auto sent = std::count_if(
            requests.begin() + static_cast<std::ptrdiff_t>(before), requests.end(),
            [&](const platform::EchoRequest& r) { return r.target == "t" + std::to_string(i); });
        EXPECT_EQ(sent, kPasses) << "row " << i;
    }
}

// With no ICMP socket allowed, either test says so once and measures nothing.
TEST_F(LatencyMeterTest, aSystemWithoutIcmpIsReportedOnceAndNothingRuns)
{
    icmp.setAvailable(Error{1, "ICMP echo is not permitted on this system: no socket"});
    model.setRecords({row(QStringLiteral("a"), QStringLiteral("x")),
                      row(QStringLiteral("b"), QStringLiteral("y"))});
    state.lineList =
        LineListDocument::parse(QStringLiteral("[Hong Kong]\nHK-1,fast=abc,95%,0,3\n"));
    make();
    for (const auto& click : std::vector<std::function<void()>>{
             [this] { meter->toggleBatch(); }, [this] { meter->startSingleTest(); }}) {
        prompt.boxes.clear();
        click();
        ASSERT_EQ(prompt.boxes.size(), 1u);
        EXPECT_TRUE(prompt.boxes[0].text.startsWith(QStringLiteral("无法测速")));
        EXPECT_TRUE(prompt.boxes[0].text.contains(QStringLiteral("not permitted")));
        EXPECT_EQ(prompt.boxes[0].icon, Prompt::Icon::Warning);
    }
    EXPECT_FALSE(state.speedTestRunning);
    EXPECT_EQ(widgets.batchButton->text(), QStringLiteral("批量测速"));
    EXPECT_EQ(meter->speedTestWindow(), nullptr);
    EXPECT_EQ(icmp.requestCount(), 0u);
    EXPECT_EQ(delayOf(QStringLiteral("a")), QStringLiteral("NA"));
}

class SingleTestTest : public LatencyMeterTest
{
protected:
    SingleTestTest()
    {
        state.lineList = LineListDocument::parse(
            QStringLiteral("[Hong Kong]\nHK-1,fast=%1,95%,0,3\nempty=\n").arg(kScrambled));
        target = UnscrambleB(kScrambled).toStdString();
        window.move(100, 50);
    }

    QStringList lines() const
    {
        QStringList out;
        const auto* list =
            meter->speedTestWindow()->findChild<QListWidget*>(QStringLiteral("ListBox1"));
        for (int i = 0; i < list->count(); ++i) {
            out << list->item(i)->text();
        }
        return out;
    }
    // The speed-test window's retest button.
    QPushButton* retestButton() const
    {
        return meter->speedTestWindow()->findChild<QPushButton*>(QStringLiteral("Button1"));
    }

    static inline const QString kScrambled = QStringLiteral("MTAuMS4yLjM=");
    std::string target;
};

TEST_F(SingleTestTest, sevenEchoesGiveSevenLinesInTheWindowsFormats)
{
    icmp.script(target, {ScriptedIcmp::reply(37ms), ScriptedIcmp::reply(400us),
                         ScriptedIcmp::fail(EchoFailure::TimedOut), ScriptedIcmp::reply(999ms),
                         ScriptedIcmp::reply(1ms), ScriptedIcmp::fail(EchoFailure::Unreachable),
                         ScriptedIcmp::reply(37900us)});
    make();
    meter->startSingleTest();
    EXPECT_FALSE(widgets.singleTestButton->isEnabled());
    ASSERT_NE(meter->speedTestWindow(), nullptr);
    EXPECT_TRUE(meter->speedTestWindow()->isVisible());
    EXPECT_EQ(meter->speedTestWindow()->pos(), window.pos() + QPoint(300, 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !meter->singleTestRunning(); }, 5000));
    EXPECT_TRUE(widgets.singleTestButton->isEnabled());
    EXPECT_EQ(lines(), QStringList({
                           QStringLiteral("HK-1:  time=37 ms"),
                           QStringLiteral("HK-1:  time<1 ms"),
                           QStringLiteral("Request timed out."),
                           QStringLiteral("HK-1:  time=999 ms"),
                           QStringLiteral("HK-1:  time=1 ms"),
                           QStringLiteral("Request timed out."),
                           QStringLiteral("HK-1:  time=37 ms"),
                       }));
    const auto requests = icmp.requests();
    ASSERT_EQ(requests.size(), 7u);
    EXPECT_EQ(requests[0].payloadSize, 32u);
    EXPECT_EQ(requests[0].timeout, 1000ms);
    EXPECT_EQ(meter->speedTestWindow()->windowTitle(), QStringLiteral("速度测试"));
    EXPECT_EQ(retestButton()->text(), QStringLiteral("重新测试"));

    SCOPED_TRACE("Retry Test empties the list and runs the test again");
    retestButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !meter->singleTestRunning(); }, 5000));
    EXPECT_EQ(lines().size(), 7);
    EXPECT_EQ(icmp.requestCount(), 14u);
}

// Echoes that answer 5 ms at once until `open` of them have gone; later ones wait until the test
// lets them through, or until their caller cancels them.
class GatedIcmp final : public platform::Icmp
{
public:
    explicit GatedIcmp(int open)
      : m_open(open)
    {
    }
    Status available() const override { return success(); }
    platform::EchoResult echo(const platform::EchoRequest& request) override
    {
        std::unique_lock lock(m_mutex);
        ++m_sent;
        if (m_sent > m_open) {
            ++m_waiting;
            m_changed.notify_all();
            while (m_sent > m_open && !(request.cancel != nullptr && request.cancel->load())) {
                m_changed.wait_for(lock, 2ms); // also notices the cancel flag
            }
            --m_waiting;
            if (request.cancel != nullptr && request.cancel->load()) {
                return platform::EchoError{EchoFailure::Cancelled, "cancelled"};
            }
        }
        platform::EchoReply reply;
        reply.roundTrip = 5ms;
        return reply;
    }
    void openAll()
    {
        std::lock_guard lock(m_mutex);
        m_open = 1000;
        m_changed.notify_all();
    }
    int waiting() const
    {
        std::lock_guard lock(m_mutex);
        return m_waiting;
    }
    int sent() const
    {
        std::lock_guard lock(m_mutex);
        return m_sent;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_open;
    int m_sent = 0;
    int m_waiting = 0;
};

// "Retry Test" while a series still runs starts the series over: the list shows the seven lines of
// the new series only, the old series' echo in flight is given up, and the button comes back.
TEST_F(SingleTestTest, retryInTheMiddleOfASeriesStartsItOver)
{
    GatedIcmp gated(3);
    meter = std::make_unique<LatencyMeter>(state, prompt, gated, clock, model,
                                           widgets.latencyWindow(&window));
    widgets.follow(*meter);
    meter->startSingleTest();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines().size() == 3 && gated.waiting() == 1; }, 5000));

    retestButton()->click();
    EXPECT_TRUE(lines().isEmpty());
    EXPECT_TRUE(meter->singleTestRunning());
    EXPECT_FALSE(widgets.singleTestButton->isEnabled());
    gated.openAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !meter->singleTestRunning(); }, 5000));
    EXPECT_EQ(lines(), QStringList(7, QStringLiteral("HK-1:  time=5 ms")));
    EXPECT_TRUE(widgets.singleTestButton->isEnabled());
    // Three answered, one given up, seven of the new series.
    EXPECT_EQ(gated.sent(), 11);
}

TEST_F(SingleTestTest, anErrorEndsTheSeriesAndALineWithoutValueSendsNothing)
{
    make();
    SCOPED_TRACE("a name that does not resolve");
    icmp.script(target,
                {ScriptedIcmp::reply(5ms), ScriptedIcmp::fail(EchoFailure::NameNotResolved)});
    meter->startSingleTest();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !meter->singleTestRunning(); }, 5000));
    EXPECT_EQ(lines(), QStringList({QStringLiteral("HK-1:  time=5 ms")}));
    EXPECT_TRUE(widgets.singleTestButton->isEnabled());

    SCOPED_TRACE("a line without value");
    widgets.lineBox->clear();
    widgets.lineBox->addItem(QStringLiteral("empty"));
    const std::size_t before = icmp.requestCount();
    meter->startSingleTest();
    ASSERT_EQ(prompt.boxes.size(), 1u);
    EXPECT_EQ(prompt.boxes[0].text, QStringLiteral("发生错误，请关闭程序再重新运行"));
    EXPECT_EQ(icmp.requestCount(), before);
    EXPECT_TRUE(widgets.singleTestButton->isEnabled());
}

} // namespace
} // namespace qv::catalogue
