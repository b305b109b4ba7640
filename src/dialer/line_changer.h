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
};

// Connecting and changing line without a click on Connect: the redial poll notices a connection
// lost without a user action, returns the window to idle and, when the user wants it, dials the
// same line again; the timed rotation hangs up every few minutes and dials the next line of the
// list; the one-key change (the global hot key) does one such change at once and is then
// refused for a cool-down. A change may clear the browser's traces.
//
// The timers `redialTimer`, `rotationTimer` and `coolDownTimer` are this object's; the
// dialer arms and disarms the first two as a connection comes and goes. One change of line runs
// at a time: a rotation tick during a change is skipped, a hot-key press during a change is
// refused like one during the cool-down, and the redial poll leaves a connection that a change
// is replacing to that change. Each wait keeps the window working, and the old connection is
// fully released before the next line is dialed. A Disconnect by the user during a change ends
// the change: nothing is dialed after it.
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

    // Makes the line after `currentLineRow` in the tree's display order (the first one after
    // the last, or when the start line is gone) the focused line, the current line node and the
    // line to dial. False when the list is empty.
    bool chooseNextLine();

    // Redials made in this run of the program.
    int redialCount() const { return m_redialCount; }
    // True while a timed or one-key change runs.
    bool changing() const { return m_changing; }

private:
    // The responsive wait of a change; false when the change must stop (the program is ending,
    // or the user disconnected since the change began).
    bool wait(int ms);
    void startCoolDown();
    std::optional<quint64> focusedRow() const;
    bool cleanTraces();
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
    bool m_changing = false;
    // The dialer's count of user disconnects when the running change began.
    int m_disconnectsAtStart = 0;
    // True during the cool-down's second period.
    bool m_coolDownTail = false;
};

} // namespace qv::dialer
