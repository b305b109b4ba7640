// SPDX-License-Identifier: GPL-3.0-or-later
// Redial, timed rotation and the one-key change against the bundled service and the simulated
// dialer, with every clock moved by hand: which line is dialed next, what the user is told, and
// that the old connection is gone before the next one is dialed.
#include "catalogue/line_list_model.h"
#include "catalogue/line_record.h"
#include "dialer/line_changer.h"
#include "dialer_fixture.h"
#include "platform/sim/scenario.h"

#include <QTreeView>

namespace qv::dialer::test {
namespace {

class LineChangerTest : public DialerFixture
{
protected:
    void SetUp() override
    {
        DialerFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        showLines({QStringLiteral("发放"), QStringLiteral("自有"), QStringLiteral("派生")});
        rebuild();
    }

    // The dialer and the line changer together, as the main window wires them.
    void rebuild() { makeDialer(); }

    LineChangerServices changerServices() override
    {
        LineChangerServices services;
        services.delayWithMessages = [this](int ms) {
            waits << ms;
            runDuringWait();
            advance(ms);
            return true;
        };
        services.clearCookies = [this] {
            ++cleanings;
            return cleaningWorks;
        };
        services.clearUrlCache = [this] { return cleaningWorks; };
        services.showBalloon = [this](const QString& title, const QString& text) {
            balloons << title + QLatin1Char('|') + text;
        };
        services.nowMs = [this] { return elapsedMs; };
        return services;
    }
    void runDuringWait()
    {
        if (duringWait) {
            auto f = std::move(duringWait);
            duringWait = nullptr;
            f();
        }
    }

    // The line tree shows these lines of the test area, in this order.
    void showLines(const QStringList& names)
    {
        std::vector<catalogue::LineRecord> rows;
        for (const QString& name : names) {
            catalogue::LineRecord row;
            row.name = name;
            rows.push_back(row);
        }
        model->setRecords(std::move(rows));
    }
    QString lineOf(std::optional<quint64> id) const
    {
        const int row = id ? model->rowOfId(*id) : -1;
        return row >= 0 ? model->record(row).name : QString();
    }
    // Connections the dialer holds (dials under way and connections up).
    std::size_t connections() const { return platform.ras->connections().size(); }
    bool connected() const
    {
        const auto status = platform.ras->status(state.dial.rasHandle);
        return status.ok() && status.value().state == platform::rasstate::Connected;
    }
    // The line "掉线" drops 40 s after it came up: the connection is lost without a user action.
    void dropConnection() { advance(41000); }

    QList<int> waits;
    int cleanings = 0;
    bool cleaningWorks = true;
};

// An interval whose milliseconds would not fit the timer leaves the poll at its own period.
TEST_F(LineChangerTest, ARedialIntervalPastTheLimitLeavesThePollAsItWas)
{
    state.settings.redialEnabled = true;
    state.settings.redialInterval = 3000000;
    choose(QStringLiteral("掉线"));
    connectAndPlay();
    ASSERT_TRUE(connected());
    dropConnection();
    changer->onRedialPoll();
    EXPECT_EQ(changer->redialCount(), 1);
    EXPECT_EQ(changer->redialTimer->interval(), 20000);
}

TEST_F(LineChangerTest, TimersAreNamedAndOffAtStart)
{
    const std::pair<QTimer*, std::pair<const char*, int>> expected[] = {
        {changer->redialTimer, {"autodialstatus", 20000}},
        {changer->rotationTimer, {"autochangeline", 30000}},
        {changer->coolDownTimer, {"onechangetime", 15000}},
    };
    for (const auto& [timer, named] : expected) {
        EXPECT_EQ(timer->objectName(), QString::fromLatin1(named.first));
        EXPECT_EQ(timer->interval(), named.second);
        EXPECT_FALSE(timer->isActive());
    }
}

// A dropped connection: the window goes idle with the message and the balloon, once, and the
// same line is dialed again when redial is on; the poll then runs at the user's interval.
TEST_F(LineChangerTest, ADroppedConnectionIsReportedOnceAndRedialed)
{
    state.settings.redialEnabled = true;
    state.settings.redialInterval = 45;
    choose(QStringLiteral("掉线"));
    connectAndPlay();
    ASSERT_TRUE(connected());
    EXPECT_TRUE(changer->redialTimer->isActive()); // the monitor armed the poll
    changer->onRedialPoll();                       // up: nothing happens
    EXPECT_EQ(changer->redialCount(), 0);

    dropConnection();
    balloons.clear();
    changer->onRedialPoll();
    EXPECT_EQ(balloons, QStringList{QStringLiteral("断开提示|已经断开连接")});
    EXPECT_EQ(changer->redialCount(), 1);
    EXPECT_EQ(changer->redialTimer->interval(), 45000);
    EXPECT_EQ(w.lineBox->currentText(), QStringLiteral("掉线"));
    dialStartedMs = elapsedMs;
    play(3000);
    EXPECT_TRUE(connected());
    EXPECT_EQ(connections(), 1u);

    // Without redial the drop still leaves an idle window, and only once.
    state.settings.redialEnabled = false;
    dropConnection();
    balloons.clear();
    changer->onRedialPoll();
    changer->onRedialPoll();
    EXPECT_EQ(balloons.size(), 1);
    EXPECT_EQ(w.statusLabel->text(), QStringLiteral("已断开连接"));
    EXPECT_FALSE(state.dial.connected);
    EXPECT_TRUE(w.connectButton->isEnabled());
    EXPECT_FALSE(w.disconnectButton->isEnabled());
    EXPECT_EQ(state.dial.rasHandle, 0u);
    EXPECT_EQ(changer->redialCount(), 1);
    EXPECT_EQ(connections(), 0u);
}

// From the 200th redial of a run on, the poll switches itself off after each drop it handles;
// the monitor switches it on again when the redial comes up.
TEST_F(LineChangerTest, FromTheTwoHundredthRedialThePollStopsAfterEachDrop)
{
    state.settings.redialEnabled = true;
    choose(QStringLiteral("掉线"));
    connectAndPlay();
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(connected()) << i;
        dropConnection();
        changer->onRedialPoll();
        EXPECT_EQ(changer->redialTimer->isActive(), i < 199) << i;
        dialStartedMs = elapsedMs;
        play(3000);
    }
    EXPECT_EQ(changer->redialCount(), 200);
    EXPECT_TRUE(changer->redialTimer->isActive()); // on again: the redial came up
}

// Every tick hangs up, moves to the next line of the list as shown (the first after the last)
// and dials it, with the old connection gone first.
TEST_F(LineChangerTest, TimedRotationWalksTheShownOrderAndWrapsAround)
{
    state.settings.rotationEnabled = true;
    state.settings.rotationInterval = 30;
    w.lineList->setCurrentIndex(model->index(0, 0));
    choose(QStringLiteral("发放"));
    connectAndPlay();
    ASSERT_TRUE(connected());
    EXPECT_TRUE(changer->rotationTimer->isActive());
    EXPECT_EQ(changer->rotationTimer->interval(), 40000);

    QStringList dialed;
    for (int step = 0; step < 4; ++step) {
        waits.clear();
        changer->onRotationTick();
        EXPECT_EQ(waits, (QList<int>{1000, 2000}));
        dialed << w.lineBox->currentText();
        EXPECT_EQ(lineOf(dialer->currentLineRow()), w.lineBox->currentText());
        EXPECT_EQ(connections(), 1u); // the new dial only
        dialStartedMs = elapsedMs;
        play(3000);
        EXPECT_TRUE(connected());
        EXPECT_TRUE(changer->rotationTimer->isActive());
    }
    EXPECT_EQ(dialed, (QStringList{QStringLiteral("自有"), QStringLiteral("派生"),
                                   QStringLiteral("发放"), QStringLiteral("自有")}));

    // A list sorted the other way round is walked in its new order.
    model->setSortKey(1, Qt::DescendingOrder);
    model->sortNow();
    QStringList shown;
    for (int row = 0; row < model->rowCount(); ++row) {
        shown << model->record(row).name;
    }
    const int at = shown.indexOf(QStringLiteral("自有"));
    changer->onRotationTick();
    EXPECT_EQ(w.lineBox->currentText(), shown.value((at + 1) % shown.size()));
}

// A line that fails is replaced by the next one at once, and the rotation goes on.
TEST_F(LineChangerTest, AFailedLineIsReplacedAtOnceByTheNext)
{
    showLines({QStringLiteral("发放"), QStringLiteral("拒绝"), QStringLiteral("自有")});
    state.settings.rotationEnabled = true;
    state.settings.rotationInterval = 30;
    w.lineList->setCurrentIndex(model->index(0, 0));
    choose(QStringLiteral("发放"));
    connectAndPlay();
    changer->onRotationTick();
    EXPECT_EQ(w.lineBox->currentText(), QStringLiteral("拒绝"));
    dialStartedMs = elapsedMs;
    play(5000); // refused; the monitor runs the rotation at once
    EXPECT_EQ(w.lineBox->currentText(), QStringLiteral("自有"));
    dialStartedMs = elapsedMs;
    play(3000);
    EXPECT_TRUE(connected());
    EXPECT_TRUE(changer->rotationTimer->isActive());
}

// Cleaning after the hang-up: a failure leaves the connection down and the rotation on.
TEST_F(LineChangerTest, ARotationWhoseCleaningFailsStopsAfterTheHangUp)
{
    state.settings.rotationEnabled = true;
    state.settings.rotationInterval = 30;
    state.settings.rotationCleans = true;
    choose(QStringLiteral("发放"));
    connectAndPlay();
    cleaningWorks = false;
    changer->onRotationTick();
    EXPECT_EQ(cleanings, 1);
    EXPECT_EQ(connections(), 0u);
    EXPECT_EQ(w.statusLabel->text(), QStringLiteral("正在清理缓存和cookies"));
    EXPECT_TRUE(changer->rotationTimer->isActive());
    // With working cleaning the next tick dials again.
    cleaningWorks = true;
    changer->onRotationTick();
    EXPECT_EQ(cleanings, 2);
    EXPECT_EQ(connections(), 1u);
}

// The restart that replaces a failed line is a rotation step like a tick: it cleans too.
TEST_F(LineChangerTest, ARotationRestartCleansAsItsTickDoes)
{
    showLines({QStringLiteral("发放"), QStringLiteral("拒绝"), QStringLiteral("自有")});
    state.settings.rotationEnabled = true;
    state.settings.rotationInterval = 30;
    state.settings.rotationCleans = true;
    w.lineList->setCurrentIndex(model->index(0, 0));
    choose(QStringLiteral("发放"));
    connectAndPlay();
    changer->onRotationTick();
    EXPECT_EQ(cleanings, 1);
    EXPECT_EQ(w.lineBox->currentText(), QStringLiteral("拒绝"));
    dialStartedMs = elapsedMs;
    play(5000); // refused; the restart replaces the line at once
    EXPECT_EQ(cleanings, 2);
    EXPECT_EQ(w.lineBox->currentText(), QStringLiteral("自有"));
}

// The one-key change: a change at once, then 27 s in which a request is refused with the
// message and changes nothing, then accepted again.
TEST_F(LineChangerTest, OneKeyChangeThenCoolDownThenAcceptedAgain)
{
    state.settings.hotKeyEnabled = true;
    w.lineList->setCurrentIndex(model->index(0, 0));
    choose(QStringLiteral("发放"));
    connectAndPlay();

    changer->changeLineNow();
    EXPECT_EQ(w.lineBox->currentText(), QStringLiteral("自有"));
    EXPECT_EQ(connections(), 1u);
    EXPECT_TRUE(changer->coolDownTimer->isActive());
    EXPECT_TRUE(prompt.boxes.empty());
    dialStartedMs = elapsedMs;
    play(3000);
    ASSERT_TRUE(connected());

    // The cool-down runs from the press: 2 + 2 s of the change and 3 s since leave 20 s, and
    // the refusal says so.
    const platform::RasHandle before = state.dial.rasHandle;
    changer->changeLineNow();
    ASSERT_EQ(prompt.boxes.size(), 1u);
    EXPECT_EQ(prompt.boxes.front().text,
              QStringLiteral("你更换IP太频繁了，别累坏了，请稍等一下即可（还需20秒）"));
    EXPECT_EQ(prompt.boxes.front().icon, Prompt::Icon::Warning);
    EXPECT_EQ(state.dial.rasHandle, before);
    EXPECT_EQ(w.lineBox->currentText(), QStringLiteral("自有"));

    // The cool-down's end: a second period of 12 s with the timer still on and requests still
    // refused, then off. Neither tick waits inside the handler, so a rotation or redial that
    // comes due meanwhile is not held up.
    waits.clear();
    changer->onCoolDownTick();
    EXPECT_TRUE(changer->coolDownTimer->isActive());
    EXPECT_EQ(changer->coolDownTimer->interval(), 12000);
    changer->changeLineNow();
    EXPECT_EQ(prompt.boxes.size(), 2u);
    EXPECT_EQ(w.lineBox->currentText(), QStringLiteral("自有"));
    changer->onCoolDownTick();
    EXPECT_FALSE(changer->coolDownTimer->isActive());
    EXPECT_TRUE(waits.isEmpty());
    changer->changeLineNow();
    EXPECT_EQ(w.lineBox->currentText(), QStringLiteral("派生"));
    EXPECT_EQ(prompt.boxes.size(), 2u);
    // The next cool-down starts again with its first period.
    EXPECT_EQ(changer->coolDownTimer->interval(), 15000);
}

// With the one-key change switched off a press changes nothing but still starts the cool-down;
// a failed cleaning ends the change before the hang-up, without a cool-down.
TEST_F(LineChangerTest, OneKeyChangeSwitchedOffOrWithFailedCleaning)
{
    w.lineList->setCurrentIndex(model->index(0, 0));
    choose(QStringLiteral("发放"));
    connectAndPlay();
    const platform::RasHandle handle = state.dial.rasHandle;

    state.settings.hotKeyEnabled = false;
    changer->changeLineNow();
    EXPECT_EQ(state.dial.rasHandle, handle);
    EXPECT_TRUE(changer->coolDownTimer->isActive());
    changer->changeLineNow();
    EXPECT_EQ(prompt.boxes.size(), 1u);
    changer->coolDownTimer->stop();

    state.settings.hotKeyEnabled = true;
    state.settings.hotKeyCleans = true;
    cleaningWorks = false;
    changer->changeLineNow();
    EXPECT_EQ(state.dial.rasHandle, handle);
    EXPECT_TRUE(connected());
    EXPECT_FALSE(changer->coolDownTimer->isActive());
}

// No second change starts while one runs: a rotation tick and a hot-key press during the waits
// of a change do nothing but tell the user.
TEST_F(LineChangerTest, NoSecondChangeStartsWhileOneRuns)
{
    state.settings.rotationEnabled = true;
    state.settings.rotationInterval = 30;
    state.settings.hotKeyEnabled = true;
    w.lineList->setCurrentIndex(model->index(0, 0));
    choose(QStringLiteral("发放"));
    connectAndPlay();
    duringWait = [this] {
        changer->onRotationTick();
        changer->changeLineNow();
    };
    changer->onRotationTick();
    EXPECT_EQ(w.lineBox->currentText(), QStringLiteral("自有")); // one step, not two
    ASSERT_EQ(prompt.boxes.size(), 1u);
    // The refusal does not wait for the user: the change, whose connection is down by now,
    // must not be held until the box is closed.
    EXPECT_TRUE(prompt.boxes.front().notice);
    EXPECT_EQ(connections(), 1u);
}

// The user's Disconnect during a change's first or last wait ends the change: the connection
// stays down and nothing is dialed after it.
TEST_F(LineChangerTest, AUserDisconnectDuringAChangeStopsIt)
{
    struct Case
    {
        const char* name;
        bool hotKey;
        int atWait; // 1 the first wait of the change, 2 the last one before the dial
    };
    const Case cases[] = {
        {"rotation, first wait", false, 1},
        {"rotation, last wait", false, 2},
        {"hot key, first wait", true, 1},
        {"hot key, last wait", true, 2},
    };
    state.settings.rotationEnabled = true;
    state.settings.rotationInterval = 30;
    state.settings.hotKeyEnabled = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        changer->coolDownTimer->stop();
        w.lineList->setCurrentIndex(model->index(0, 0));
        choose(QStringLiteral("发放"));
        connectAndPlay();
        ASSERT_TRUE(connected());
        auto disconnect = [this] { EXPECT_EQ(dialer->disconnectLine(), DialRequest::Done); };
        if (c.atWait == 1) {
            duringWait = disconnect;
        } else {
            duringWait = [this, disconnect] { duringWait = disconnect; };
        }
        if (c.hotKey) {
            changer->changeLineNow();
        } else {
            changer->onRotationTick();
        }
        EXPECT_FALSE(duringWait); // the wait asked for was reached
        EXPECT_EQ(connections(), 0u);
        EXPECT_EQ(state.dial.rasHandle, 0u);
        EXPECT_FALSE(changer->rotationTimer->isActive());
        EXPECT_FALSE(changer->changing());
        play(3000);
        EXPECT_EQ(connections(), 0u);
    }
}

// Without a focused row in the tree (the line was chosen in the line box) a change goes on
// from the line being dialed instead of dialing the first line, that same one, again.
TEST_F(LineChangerTest, WithoutAFocusedRowAChangeGoesOnFromTheDialedLine)
{
    state.settings.rotationEnabled = true;
    state.settings.rotationInterval = 30;
    state.settings.hotKeyEnabled = true;
    for (const bool hotKey : {false, true}) {
        SCOPED_TRACE(hotKey ? "hot key" : "rotation");
        w.lineList->setCurrentIndex(QModelIndex());
        dialer->setCurrentLineRow(std::nullopt);
        choose(QStringLiteral("发放"));
        connectAndPlay();
        ASSERT_TRUE(connected());
        ASSERT_FALSE(dialer->currentLineRow());
        if (hotKey) {
            changer->changeLineNow();
        } else {
            changer->onRotationTick();
        }
        EXPECT_EQ(w.lineBox->currentText(), QStringLiteral("自有"));
        EXPECT_EQ(lineOf(dialer->currentLineRow()), QStringLiteral("自有"));
        EXPECT_EQ(connections(), 1u);
        EXPECT_EQ(dialer->disconnectLine(), DialRequest::Done);
    }
}

} // namespace
} // namespace qv::dialer::test
