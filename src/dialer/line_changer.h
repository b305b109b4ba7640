// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QTimer;

namespace qv {
struct AppState;
class Prompt;
namespace catalogue {
class LineListModel;
}
namespace netconfig {
class RouteControl;
}
namespace platform {
class Ras;
}
} // namespace qv

namespace qv::dialer {

class Dialer;

// The line list and the line box as a change of line reads and moves them.
struct LineSelection
{
    // The id of the list's focused row, if any.
    std::function<std::optional<quint64>()> focusedRow;
    // The line the line box shows (the line being dialed).
    std::function<QString()> dialedLine;
    // Makes the row with id `rowId` the list's focused, selected and visible one, and the line
    // named `name` the one in the line box.
    std::function<void(quint64 rowId, const QString& name)> select;
    // Gives the list the keyboard focus.
    std::function<void()> focusList;
};

// What a line change needs besides the dialer. Missing functions are skipped (a missing wait
// returns at once).
struct LineChangerServices
{
    // The responsive wait; false when the application is ending (the change then stops).
    std::function<bool(int ms)> delayWithMessages;
    // Clear the embedded browser's cookies and its cache; false on failure.
    std::function<bool()> clearCookies;
    std::function<bool()> clearUrlCache;
    std::function<void(const QString& title, const QString& text)> showBalloon;
    // Milliseconds on the window's clock, for the cool-down of the one-key change.
    std::function<qint64()> nowMs;
};

// Connecting and changing line without a click on Connect: the redial poll notices a connection
// lost without a user action, returns the window to idle and, when the user wants it, dials the
// same line again; the timed rotation hangs up every few minutes and dials the next line of the
// list; the one-key change (the global hot key) does one such change at once and is then
// refused for a cool-down. A change may clear the browser's traces.
//
// The timers `redialTimer`, `rotationTimer` and `coolDownTimer` are this object's; the
// dialer arms and disarms the first two as a connection comes and goes. Every tick and press
// meets the dialer's connection state first (see transition()): one change of line runs at a
// time, a rotation tick during a connect or a change is skipped, a hot-key press then is
// refused, and the redial poll leaves a connection that a connect or a change is replacing to
// it. Each wait keeps the window working, and the old connection is fully released before the
// next line is dialed. A Disconnect by the user during a change ends the change: nothing is
// dialed after it. A line that fails is replaced by the next one at once, by the timed rotation
// while it runs, and by a one-key change until it has gone once around the list.
class LineChanger final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LineChanger)

signals:
    // Progress of a change and a dropped connection, for the status line.
    void statusChanged(const QString& text);

public:
    // lines is the model of the line tree; its row order is the order the user sees.
    LineChanger(AppState& state, Prompt& prompt, platform::Ras& ras,
                catalogue::LineListModel& lines, netconfig::RouteControl& routes,
                LineSelection selection, LineChangerServices services, QObject* parent = nullptr);
    ~LineChanger() override;

    // The dialer whose connect and disconnect procedures the changes run, and whose reports arm
    // and stop the redial poll and the rotation; set once, before any timer fires.
    void attachDialer(Dialer* dialer);

    // Redial poll: 20 s, after the first redial settings.redialInterval seconds.
    QTimer* redialTimer = nullptr;
    // Timed rotation: (settings.rotationInterval + 10) s, set by the dialer before it is started.
    QTimer* rotationTimer = nullptr;
    // Cool-down of the one-key change: 15 s, then a second period of 12 s.
    QTimer* coolDownTimer = nullptr;

    void onRedialPoll();
    void onRotationTick();
    void changeLineNow();
    void onCoolDownTick();

    // The dialer's reports: a user's dial arms the rotation; a connection starts the redial
    // poll; a disconnect stops it (and the user's also the rotation); a failed dial replaces the
    // line at once while the rotation runs.
    void onUserDialStarted();
    void onConnected();
    void onDisconnected(bool byUser);
    void onRotationRestartDue();
    void onStopRequested();

    // Makes the line after `currentLineRow` in the tree's display order (the first one after
    // the last, or when the start line is gone) the focused line, the current line node and the
    // line to dial. False when the list is empty.
    bool chooseNextLine();

    // Redials made in this run of the program.
    int redialCount() const { return m_redialCount; }
    // True while a timed or one-key change runs.
    bool changing() const;

private:
    enum class ChangeKind
    {
        Rotation,        // a tick of the timed rotation
        RotationRestart, // the rotation replacing a line that failed (its pause has passed)
        HotKey,          // the one-key change
        HotKeyMoveOn,    // the one-key change replacing a line that failed
    };

    // Runs changes of line: the first one, then one for each line that fails at once.
    void runChanges(std::optional<ChangeKind> first);
    void runChange(ChangeKind kind);
    // The change that replaces a line that failed, if one is due (its event taken).
    std::optional<ChangeKind> moveOnAfterFailure();
    // The responsive wait of a change; false when the change must stop (the program is ending,
    // or the user disconnected since the change began).
    bool wait(int ms, quint64 mark);
    void startCoolDown();
    qint64 nowMs() const;
    std::optional<quint64> focusedRow() const;
    bool cleanTraces(quint64 mark);
    void showStatus(const QString& text);
    // The rotation period in seconds when timed rotation is on and its period is usable.
    std::optional<int> rotationSeconds() const;

    AppState& m_state;
    Prompt& m_prompt;
    platform::Ras& m_ras;
    catalogue::LineListModel& m_lines;
    netconfig::RouteControl& m_routes;
    LineSelection m_selection;
    LineChangerServices m_services;
    Dialer* m_dialer = nullptr;
    int m_redialCount = 0;
    // Guards against running a change inside another: a line that fails while a change runs
    // (its line check) is replaced when that change's step returns.
    bool m_inChange = false;
    bool m_moveOnPending = false;
    // A rotation restart runs with the rotation timer stopped.
    bool m_restarting = false;
    // Stops of the user's in this run; a change that sees the count grow does not re-arm.
    int m_userStops = 0;
    // The one-key change under way, until its line is up: lines it moved on from a failure.
    bool m_hotKeyRun = false;
    int m_hotKeyMoveOns = 0;
    // The cool-down: the time of the press it started from, and its second period.
    qint64 m_coolDownStartMs = 0;
    bool m_coolDownTail = false;
};

} // namespace qv::dialer
