// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/dial_panel.h"
#include "app/status_presenter.h"
#include "catalogue/line_document.h"
#include "catalogue/line_list_model.h"
#include "common/app_state.h"
#include "dialer/dialer.h"
#include "dialer/line_changer.h"
#include "netconfig/route_control.h"
#include "platform/fake/fake_iphelper.h"
#include "platform/platform.h"
#include "platform/sim/sim_ras.h"
#include "support/recording_prompt.h"
#include "support/service_process.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeView>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace qv::dialer::test {

// The area of the test seed and its lines: name, server, and how the line is dialed.
//   mode 2: the service issues name and password; 1: the account itself; 4: a derived name;
//   0: the service says "the account itself"; 8: the service issues a name only.
// Servers ending in .91 are refused (691), .92 never answer, .93 are unreachable (800), .94
// drop after 40 s; every other server connects after 2 s.
inline constexpr char kArea[] = "测试";

// The widgets of a window that dials, and stand-ins for the timers of the heartbeat and the
// expiry check; the redial and rotation timers are the line changer's.
struct DialWindowWidgets : app::DialPanel::Controls
{
    QLabel* statusLabel = nullptr;
    QLabel* lineLabel = nullptr;
    QLabel* trafficLabel = nullptr;
    QLabel* panel0 = nullptr;
    QLabel* panel1 = nullptr;
    QTimer* heartbeatTimer = nullptr;
    QTimer* expiryTimer = nullptr;
    QTimer* redialTimer = nullptr;
    QTimer* rotationTimer = nullptr;
};

// A dialer and a line changer in a window of real widgets, wired as the main window wires them,
// against the bundled service and the simulated dialer, with time moved by hand: the
// simulator's clock, the local date and time and the waits all follow advance(); no test waits
// real time for a timer.
class DialerFixture : public ::testing::Test
{
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    void SetUp() override;
    void TearDown() override;

    // Makes a new dialer and line changer (after changing the platform's dialer, say).
    void makeDialer();
    // The waits and cleaning of the line changer; tests of changes record them.
    virtual LineChangerServices changerServices();
    // The id of the line list's focused row, as the window's catalogue reads it.
    std::optional<quint64> changerFocusedRow() const;
    // Selects a line of the test area in the line box.
    void choose(const QString& line);
    // Moves every clock on by ms.
    void advance(qint64 ms);
    // Plays the window's timers for ms, a second at a time, as the event loop would.
    void play(qint64 ms);
    // Connects the chosen line and plays the watch until the line is up (or ms have passed).
    void connectAndPlay(qint64 ms = 3000);
    int lineChecks() const; // line-check requests the service received
    bool entryExists() const;
    platform::SimRas* sim() const;

    static qv::test::ServiceProcess* s_service;

    AppState state;
    platform::Platform platform;
    qv::test::RecordingPrompt prompt;
    std::unique_ptr<QWidget> window;
    DialWindowWidgets w;
    std::unique_ptr<app::StatusPresenter> presenter;
    std::unique_ptr<app::DialPanel> panel;
    catalogue::LineListModel* model = nullptr; // the line list's rows
    std::unique_ptr<netconfig::RouteControl> routes;
    std::unique_ptr<LineChanger> changer;
    std::unique_ptr<Dialer> dialer;

    QDateTime startTime;
    qint64 elapsedMs = 0;
    qint64 dialStartedMs = -1;
    std::map<int, QString> panels;
    QStringList balloons;
    int minimised = 0;
    int latencyStops = 0;
    int rotationSteps = 0;
    int restarts = 0;
    Result<QStringList> restartResult = QStringList{};
    // Run inside the responsive wait of the dialer, once.
    std::function<void()> duringWait;
    // Run inside the wait for a hung-up connection to go, once.
    std::function<void()> duringHangUp;
    // Run inside the restart of the L2TP services, once.
    std::function<void()> duringRestart;
};

} // namespace qv::dialer::test
