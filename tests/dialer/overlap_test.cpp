// SPDX-License-Identifier: GPL-3.0-or-later
// Events that overlap: a request that arrives while a connect, a hang-up or a change of line
// waits, played against the bundled service and the simulated dialer with every clock moved by
// hand. Each row of the table is one overlap and what the user must end up with.
#include "catalogue/line_list_model.h"
#include "catalogue/line_record.h"
#include "dialer/line_changer_texts.h"
#include "dialer_fixture.h"
#include "platform/fake/memory_registry.h"

#include <QTreeView>

namespace qv::dialer::test {
namespace {

class OverlapTest;

struct Overlap
{
    const char* name;
    void (*play)(OverlapTest& t);
};

void PrintTo(const Overlap& overlap, std::ostream* out)
{
    *out << overlap.name;
}

class OverlapTest
  : public DialerFixture
  , public ::testing::WithParamInterface<Overlap>
{
public:
    // The rows of the table play on the fixture's window, dialer and service.
    using DialerFixture::changer;
    using DialerFixture::choose;
    using DialerFixture::connectAndPlay;
    using DialerFixture::dialer;
    using DialerFixture::duringHangUp;
    using DialerFixture::duringRestart;
    using DialerFixture::duringWait;
    using DialerFixture::elapsedMs;
    using DialerFixture::lineChecks;
    using DialerFixture::prompt;
    using DialerFixture::restartResult;
    using DialerFixture::restarts;
    using DialerFixture::rotationSteps;
    using DialerFixture::s_service;
    using DialerFixture::state;
    using DialerFixture::w;

    void SetUp() override
    {
        DialerFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        showLines({"发放", "自有", "派生"});
        makeDialer();
        w.lineList->setCurrentIndex(model->index(0, 0));
        state.settings.hotKeyEnabled = true;
    }

    LineChangerServices changerServices() override
    {
        LineChangerServices services;
        services.delayWithMessages = [this](int ms) {
            if (duringChange) {
                auto f = std::move(duringChange);
                duringChange = nullptr;
                f();
            }
            advance(ms);
            return true;
        };
        services.nowMs = [this] { return elapsedMs; };
        return services;
    }

    // The line tree shows these lines of the test area, in this order.
    void showLines(std::initializer_list<const char*> names)
    {
        std::vector<catalogue::LineRecord> rows;
        for (const char* name : names) {
            catalogue::LineRecord row;
            row.name = QString::fromUtf8(name);
            rows.push_back(row);
        }
        model->setRecords(std::move(rows));
    }
    void focusRow(int row) { w.lineList->setCurrentIndex(model->index(row, 0)); }
    void rotateEvery30s()
    {
        state.settings.rotationEnabled = true;
        state.settings.rotationInterval = 30;
    }
    // Connects a line by the user's Connect and plays the watch until it is up.
    void connectUp(const char* line)
    {
        choose(QString::fromUtf8(line));
        connectAndPlay();
        ASSERT_TRUE(connected()) << line;
    }
    // Plays the window's timers after a dial a change (or a redial) started.
    void playDial(qint64 ms)
    {
        dialStartedMs = elapsedMs;
        play(ms);
    }
    std::size_t connections() const { return platform.ras->connections().size(); }
    bool connected() const
    {
        const auto status = platform.ras->status(state.dial.rasHandle);
        return status.ok() && status.value().state == platform::rasstate::Connected;
    }
    QString line() const { return w.lineBox->currentText(); }
    ConnectionState now() const { return dialer->connectionState(); }

    // Run inside the next wait of a change of line, once.
    std::function<void()> duringChange;
};

QString u(const char* s)
{
    return QString::fromUtf8(s);
}

TEST_P(OverlapTest, EndsAsTheUserExpects)
{
    GetParam().play(*this);
}

const Overlap kOverlaps[] = {
    {"HotKeyDuringAConnect",
     [](OverlapTest& t) {
         // The press is refused and said; the connect goes on and brings its line up.
         t.choose(u("发放"));
         t.duringWait = [&t] { t.changer->changeLineNow(); };
         EXPECT_EQ(t.dialer->connectLine(), DialRequest::Done);
         ASSERT_EQ(t.prompt.boxes.size(), 1u);
         EXPECT_TRUE(t.prompt.boxes.front().notice);
         EXPECT_EQ(t.prompt.lastText(), u("你更换IP太频繁了，别累坏了，请稍等一下即可"));
         EXPECT_FALSE(t.changer->coolDownTimer->isActive());
         t.playDial(3000);
         EXPECT_TRUE(t.connected());
         EXPECT_EQ(t.line(), u("发放"));
         EXPECT_EQ(t.connections(), 1u);
     }},
    {"RotationTickDuringAConnect",
     [](OverlapTest& t) {
         // The tick is skipped; the connect dials its line and the rotation runs on.
         t.rotateEvery30s();
         t.choose(u("发放"));
         t.duringWait = [&t] { t.changer->onRotationTick(); };
         EXPECT_EQ(t.dialer->connectLine(), DialRequest::Done);
         EXPECT_EQ(t.rotationSteps, 0);
         t.playDial(3000);
         EXPECT_TRUE(t.connected());
         EXPECT_EQ(t.line(), u("发放"));
         EXPECT_TRUE(t.changer->rotationTimer->isActive());
     }},
    {"DisconnectDuringTheRotationRestartsPause",
     [](OverlapTest& t) {
         // A failed line's restart waits a second first: a Disconnect then ends the rotation
         // for good, nothing is dialed and the rotation is not armed again.
         t.showLines({"发放", "拒绝", "自有"});
         t.rotateEvery30s();
         t.connectUp("发放");
         t.changer->onRotationTick();
         ASSERT_EQ(t.line(), u("拒绝"));
         t.duringChange = [&t] { EXPECT_EQ(t.dialer->disconnectLine(), DialRequest::Done); };
         t.playDial(5000); // refused with 691; the restart pauses
         EXPECT_FALSE(t.duringChange);
         EXPECT_EQ(t.line(), u("拒绝"));
         EXPECT_EQ(t.connections(), 0u);
         EXPECT_FALSE(t.changer->rotationTimer->isActive());
         EXPECT_EQ(t.now(), ConnectionState::Idle);
         t.playDial(60000);
         EXPECT_EQ(t.connections(), 0u);
         EXPECT_FALSE(t.changer->rotationTimer->isActive());
     }},
    {"DisconnectDuringTheHangUpOfAChange",
     [](OverlapTest& t) {
         // The old line goes (the hang-up finishes), then the change stops: nothing is dialed.
         t.rotateEvery30s();
         t.connectUp("发放");
         t.duringHangUp = [&t] {
             EXPECT_EQ(t.now(), ConnectionState::ChangeHangingUp);
             EXPECT_TRUE(t.w.disconnectButton->isEnabled());
             EXPECT_EQ(t.dialer->disconnectLine(), DialRequest::Deferred);
         };
         t.changer->onRotationTick();
         EXPECT_FALSE(t.duringHangUp);
         EXPECT_EQ(t.connections(), 0u);
         EXPECT_EQ(t.line(), u("发放"));
         EXPECT_FALSE(t.changer->rotationTimer->isActive());
         EXPECT_EQ(t.now(), ConnectionState::Idle);
         EXPECT_TRUE(t.w.connectButton->isEnabled());
     }},
    {"DisconnectWhileAGivenUpDialIsHungUp",
     [](OverlapTest& t) {
         // The watchdog gives a silent line up; a Disconnect while it goes means no next line,
         // the rotation ends, and the next Connect dials as usual.
         t.showLines({"无应答", "自有"});
         t.rotateEvery30s();
         t.choose(u("无应答"));
         t.duringHangUp = [&t] {
             EXPECT_EQ(t.now(), ConnectionState::HangingUp);
             EXPECT_EQ(t.dialer->disconnectLine(), DialRequest::Deferred);
         };
         t.connectAndPlay(14000);
         EXPECT_FALSE(t.duringHangUp);
         EXPECT_EQ(t.rotationSteps, 0);
         EXPECT_FALSE(t.changer->rotationTimer->isActive());
         EXPECT_EQ(t.now(), ConnectionState::Idle);
         t.connectUp("自有");
     }},
    {"ConnectInTheGapOfAChange",
     [](OverlapTest& t) {
         // Between the hang-up and the next dial Disconnect is offered and Connect is not; a
         // Connect that comes anyway is refused, so the next line is dialed once.
         t.showLines({"自有", "发放"});
         t.connectUp("自有");
         t.s_service->clearLog();
         t.duringChange = [&t] {
             t.duringChange = [&t] {
                 EXPECT_EQ(t.now(), ConnectionState::ChangeSettling);
                 EXPECT_FALSE(t.w.connectButton->isEnabled());
                 EXPECT_TRUE(t.w.disconnectButton->isEnabled());
                 EXPECT_EQ(t.dialer->connectLine(), DialRequest::Refused);
             };
         };
         t.changer->changeLineNow();
         EXPECT_FALSE(t.duringChange);
         t.playDial(3000);
         EXPECT_TRUE(t.connected());
         EXPECT_EQ(t.line(), u("发放"));
         EXPECT_EQ(t.lineChecks(), 1);
         EXPECT_EQ(t.connections(), 1u);
     }},
    {"DisconnectWhileTheL2tpPreparationFails",
     [](OverlapTest& t) {
         // The stop asked for during the preparation is not lost: the window is idle, not
         // locked, and nothing is dialed.
         t.w.modeTwoButton->setChecked(true);
         t.restartResult = Error{1, "the L2TP services are not installed"};
         t.duringRestart = [&t] { EXPECT_EQ(t.dialer->disconnectLine(), DialRequest::Deferred); };
         t.choose(u("自有"));
         EXPECT_EQ(t.dialer->connectLine(), DialRequest::Done);
         EXPECT_EQ(t.restarts, 1);
         EXPECT_EQ(t.now(), ConnectionState::Idle);
         EXPECT_TRUE(t.w.connectButton->isEnabled());
         EXPECT_FALSE(t.w.disconnectButton->isEnabled());
         EXPECT_EQ(t.w.statusLabel->text(), u("连接已经断开"));
         EXPECT_EQ(t.connections(), 0u);
     }},
    {"DisconnectDuringThePreparationsWaits",
     [](OverlapTest& t) {
         // The preparation's waits (about 12 s) end at the Disconnect, not after them.
         t.w.modeTwoButton->setChecked(true);
         int waited = 0;
         t.duringRestart = [&t, &waited] {
             t.duringWait = [&t] { (void)t.dialer->disconnectLine(); };
             for (int i = 0; i < 12 && t.dialer->waitInStep(1000); ++i) {
                 ++waited;
             }
         };
         const qint64 before = t.elapsedMs;
         t.choose(u("自有"));
         EXPECT_EQ(t.dialer->connectLine(), DialRequest::Done);
         EXPECT_EQ(waited, 0);
         EXPECT_LE(t.elapsedMs - before, 100);
         EXPECT_EQ(t.now(), ConnectionState::Idle);
         EXPECT_EQ(t.connections(), 0u);
         EXPECT_FALSE(t.state.dial.routesLoaded);
     }},
    {"FailedLineCheckDuringATimedRotation",
     [](OverlapTest& t) {
         // The change hangs up with its own variant: the rotation goes on, and the next line
         // is taken at once.
         t.showLines({"自有", "发放", "派生"});
         t.rotateEvery30s();
         t.connectUp("自有");
         ASSERT_TRUE(t.s_service->setFault(8006, "refuse"));
         t.changer->onRotationTick();
         EXPECT_TRUE(t.changer->rotationTimer->isActive());
         EXPECT_EQ(t.line(), u("派生"));
         EXPECT_EQ(t.rotationSteps, 2);
         t.playDial(3000);
         EXPECT_TRUE(t.connected());
     }},
    {"HotKeyChangeOntoAFailingLineMovesOn",
     [](OverlapTest& t) {
         // The user asked for another line: failing lines are passed over until one comes up.
         t.showLines({"自有", "拒绝", "不通"});
         t.connectUp("自有");
         t.changer->changeLineNow();
         EXPECT_EQ(t.line(), u("拒绝"));
         t.playDial(3000); // 691: on to the next
         EXPECT_EQ(t.line(), u("不通"));
         t.playDial(5000); // 800: on to the next, the line the user was on
         EXPECT_EQ(t.line(), u("自有"));
         t.playDial(3000);
         EXPECT_TRUE(t.connected());
         EXPECT_EQ(t.rotationSteps, 3);
     }},
    {"HotKeyChangeGoesAtMostOnceAroundTheList",
     [](OverlapTest& t) {
         t.showLines({"拒绝", "不通", "拒绝发放"});
         t.choose(u("拒绝"));
         t.connectAndPlay(3000);
         ASSERT_EQ(t.now(), ConnectionState::Idle);
         t.changer->changeLineNow();
         QStringList dialed{t.line()};
         for (int i = 0; i < 6; ++i) {
             t.playDial(5000);
             if (t.line() != dialed.last()) {
                 dialed << t.line();
             }
         }
         EXPECT_EQ(dialed, (QStringList{u("不通"), u("拒绝发放"), u("拒绝")}));
         EXPECT_EQ(t.rotationSteps, 3);
         EXPECT_EQ(t.connections(), 0u);
         EXPECT_EQ(t.now(), ConnectionState::Idle);
     }},
    {"TimersStopWhenTheirDialEnds",
     [](OverlapTest& t) {
         t.choose(u("自有"));
         EXPECT_EQ(t.dialer->connectLine(), DialRequest::Done);
         EXPECT_EQ(t.dialer->disconnectLine(), DialRequest::Done);
         EXPECT_FALSE(t.dialer->dialProgressTimer->isActive());
         EXPECT_FALSE(t.dialer->connectedNoticeTimer->isActive());
         t.choose(u("无应答"));
         t.connectAndPlay(14000); // the watchdog gives the line up
         EXPECT_FALSE(t.dialer->dialProgressTimer->isActive());
         EXPECT_FALSE(t.dialer->connectedNoticeTimer->isActive());
         EXPECT_FALSE(t.dialer->dialWatchdog->isActive());
     }},
    {"AChangeAfterARefreshGoesOnFromTheDialedLine",
     [](OverlapTest& t) {
         // A refresh gives the rows new identities and puts the first line into the line box.
         t.rotateEvery30s();
         t.focusRow(1);
         t.connectUp("自有");
         t.showLines({"发放", "自有", "派生"});
         t.choose(u("发放"));
         t.changer->onRotationTick();
         EXPECT_EQ(t.line(), u("派生"));
     }},
};

INSTANTIATE_TEST_SUITE_P(Overlaps, OverlapTest, ::testing::ValuesIn(kOverlaps),
                         [](const ::testing::TestParamInfo<Overlap>& row) {
                             return std::string(row.param.name);
                         });

} // namespace
} // namespace qv::dialer::test
