// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/language.h"
#include "common/result.h"
#include "dialer/connection_machine.h"
#include "platform/ras.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class QTimer;

namespace qv {
struct AppState;
class Clock;
class Prompt;
namespace platform {
struct Platform;
}
namespace netconfig {
class RouteControl;
}
} // namespace qv

namespace qv::dialer {

// What the window shows of the line to dial when a connect starts.
struct DialChoice
{
    QString line;          // the line to dial
    QString area;          // its area
    int routeMode = 0;     // 0 routes everything through the tunnel
    QString routeModeText; // the route mode's text; another mode needs one
    bool strongEncryption = false;
    bool modeTwo = false; // L2TP (mode two) rather than PPTP (mode one)
};

// How far a dial has come, as far as the window's controls are concerned.
enum class DialControls
{
    Dialing,      // a connect runs: the line, its settings and the tests are locked
    Connected,    // the line is up: the list and the batch test stay locked
    Idle,         // the dial is over: the controls of a new dial are free again
    Disconnected, // a disconnect ran: also the game controls are free again
};

// What a dial reads of the window and asks of it. Missing functions are skipped.
struct DialerWindow
{
    // The line, its area and settings as the window shows them.
    std::function<DialChoice()> choice;
    // Puts the focus on the line box (a connect without a line).
    std::function<void()> focusLineBox;
    // The row of the line list that has the focus, by its id.
    std::function<std::optional<quint64>()> focusedLine;
};

// What the service's line check is asked: the server of the line, the account and the code
// that proves the request comes from a signed-in client.
struct LineCheckRequest
{
    QString host;
    QString server;
    QString accountName;
    QString accountPassword;
    QString checkCode;
};

// The service's reply to a line check, as text; empty when none came (no connection, a time-out).
using LineCheckReply = QString;
// Asks the service and calls `done` with the reply, now or later, on the window's thread.
using LineCheck =
    std::function<void(const LineCheckRequest& request, std::function<void(LineCheckReply)> done)>;

// Time, waits and outside services the dial uses; tests hand in their own.
struct DialerServices
{
    // Local date and time for entry names and the online time.
    std::function<QDateTime()> now;
    // One pause of the wait for a hung-up connection to go; the window keeps working during it.
    std::function<void(int ms)> hangUpWait;
    // The responsive wait: returns after ms while the window keeps working.
    std::function<void(int ms)> delayWithMessages;
    // Makes the L2TP parameter take effect by restarting the services of the tunnel (see
    // ServicePreparation::restartTunnelServices): an error ends the attempt, texts of what could
    // not be done are shown and the connect goes on.
    std::function<Result<QStringList>()> restartTunnelServices;
    // The service's line check. Without one the request is made here and blocks until the reply
    // (or its time-out), after which the window catches up once.
    LineCheck checkLine;
};

// Outcome of a request to connect or disconnect.
enum class DialRequest
{
    Done,     // the procedure ran (its outcome shows in the window)
    Refused,  // the connection's state does not take the request now; nothing was done
    Deferred, // a step is under way: it stops at its next wait, then the request runs
};

// The dialer of the main window: the owner of the connection's life (see ConnectionState),
// the connect procedure, the watch over a dial and a live connection (its four timers), and the
// disconnect. It touches no widget: it reads the line to dial through DialerWindow and reports
// what happens as signals, which the window shows and the heartbeat, the expiry check and the
// line changer follow with their own timers. Every entry point runs on the window's thread, and
// every request meets the state of the connection through the one table of transition(): a
// request that arrives during a step's wait is accepted, deferred to the step's end (which then
// comes at once) or refused by the state it meets.
class Dialer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Dialer)

public:
    Dialer(AppState& state, platform::Platform& platform, Prompt& prompt,
           netconfig::RouteControl& routes, DialerWindow window, DialerServices services,
           QObject* parent = nullptr);
    ~Dialer() override;

    // Connect: the user's variant arms the timed rotation, the line-change variant does not.
    DialRequest connectLine();
    DialRequest connectForChange();
    // Disconnect: the user's variant stops the timed rotation, the line-change variant does not.
    DialRequest disconnectLine();
    DialRequest disconnectForChange();
    // The steps of a change of line that the line changer runs: the hang-up (from the change's
    // first pause) and the dial of the next line (after its last pause). Refused in any other
    // state: the change has been stopped meanwhile.
    DialRequest hangUpForChange();
    DialRequest dialForChange();
    // True while a connect, a hang-up or a change of line is under way.
    bool busy() const;

    // The connection's life.
    ConnectionState connectionState() const { return m_connection; }
    // Offers an event that the line changer or the window carries out itself (hot key, rotation
    // tick, redial poll): the transition is taken and returned; the caller does the work when it
    // is accepted.
    Transition offer(ConnectionEvent event);
    // The program ends: everything in progress stops at once, the timers stop, and nothing is
    // dialed any more. The caller then releases the dial and the route.
    void endProgram();
    // Marks the steps under way; a step that waited goes on only while its mark is current.
    quint64 stepMark() const { return m_epoch; }
    bool stepCurrent(quint64 mark) const;
    // A responsive wait inside a step, in short slices so that a stop is seen at once: false
    // when the step has been stopped (or the program ends) before or during the wait.
    bool waitInStep(int ms);
    // A change of line that stops without dialing: the window shows the connection as it is.
    void endChange();
    // The line the last connect dialed (its name), also when the list has changed since.
    QString dialedLine() const { return m_dialedLine; }
    // The connection was lost without a user action: the watch stops, the window goes idle and
    // the dial is released. False when a stop of the user's arrived meanwhile (nothing may be
    // dialed then).
    bool connectionLost();

    // The watch over a dial and a live connection.
    void onDialProgressTick();
    void onDialWatchdog();
    void onTrafficTick();
    void onConnectedNotice();

    // Ends the watch over the connection and gives the window back its controls of a new dial.
    void returnToIdle();
    // Hangs up what the client dialed, waits until it is gone (the window keeps working) and
    // deletes the temporary phone-book entry. False when a stop of the user's is waiting to be
    // run (it arrived during the wait); the step that released runs it.
    bool releaseDial();

    // The row focused when the last dial started; line changes continue from it.
    std::optional<quint64> currentLineRow() const { return m_currentLineRow; }
    void setCurrentLineRow(std::optional<quint64> row) { m_currentLineRow = row; }
    // The connection state as last reported or polled: a progress state, Connected or
    // Disconnected, or the RAS error code that ended the dial (see ras.h).
    std::uint32_t connectState() const { return m_connectState; }
    // Asks the dialer for the state of the current dial and keeps it: 601 when the handle is
    // unknown (also when there is none).
    std::uint32_t pollConnectState();

    // The dial's own timers: progress every second while dialing, the watchdog 14 s after the
    // start, the traffic every 4 s and the connection notice every second until it is shown.
    QTimer* dialProgressTimer = nullptr;
    QTimer* dialWatchdog = nullptr;
    QTimer* trafficTimer = nullptr;
    QTimer* connectedNoticeTimer = nullptr;

signals:
    // Which controls of the window the dial leaves usable.
    void controlsChanged(qv::dialer::DialControls controls);
    // Texts of the status line, the line label, the status panels (0 the state, 1 the traffic).
    void statusChanged(const QString& text);
    void lineShown(const QString& text);
    void statusPanelChanged(int panel, const QString& text);
    // The traffic and online time of the live connection; cleared when a dial starts.
    void trafficShown(const QString& text);
    void trafficCleared();
    // A connect of the user's (not one of a change of line) has started its dial.
    void userDialStarted();
    // The line is up; serviceCredentials when the service issued the dial name and password (the
    // heartbeat and the expiry check watch only those).
    void connected(bool serviceCredentials);
    // The connection is announced once it is up: the notice for the tray, and whether the
    // window goes to the tray (the user's setting).
    void connectionAnnounced(const QString& notice, bool toTray);
    // The watch over a connection ended (the dial failed, timed out or was released).
    void watchStopped();
    // A dial ended in an error, or its watchdog ran: a timed rotation that is running replaces
    // the line at once instead of at the end of its period.
    void rotationRestartDue();
    // A disconnect ran; byUser for the user's disconnect (it ends the timed rotation).
    void disconnected(bool byUser);
    // The user (or the service) stopped the connection: the timed rotation and the redial poll
    // end now, also when the hang-up follows when the running step has stopped.
    void stopRequested();
    // The connection's life moved on.
    void connectionStateChanged(qv::dialer::ConnectionState state);

private:
    // What a connect carries from before the line check to the dial.
    struct PendingDial
    {
        quint64 mark = 0;
        bool userVariant = true;
        DialChoice choice;
        QString server;
    };

    DialRequest connectRequest(bool userVariant);
    DialRequest disconnectRequest(bool userVariant);
    void connectProcedure(bool userVariant);
    void continueAfterLineCheck(const PendingDial& dial, const LineCheckReply& reply);
    void dialLine(const PendingDial& dial, const platform::RasCredentials& credentials);
    // A connect that meets a stop: the stop's disconnect runs (not at the program's end).
    void finishStopped();
    // A line check of a change that failed: the change's disconnect, and the next line at once.
    void lineCheckFailed(const PendingDial& dial);
    // changeStep: the hang-up of a change of line, after which the change goes on.
    void disconnectProcedure(bool userVariant, bool changeStep = false);
    // Step of the L2TP preparation; false when the attempt was given up.
    bool prepareL2tp();
    // Takes the transition of an event, with only the allowed effects.
    Transition take(ConnectionEvent event, Effects allowed);
    void setConnection(ConnectionState state);
    // Takes a stop that arrived during a step; true when there was one.
    bool takeStop();
    void stopWatchTimers();
    void dialNotice(platform::RasHandle handle, std::uint32_t state, int error);
    void connectedHandling(bool fromWatchdog);
    void deleteTemporaryEntry();
    void removeRoutes();
    void setStatus(const QString& text);
    QString text(const Text& t) const;

    AppState& m_state;
    platform::Platform& m_platform;
    Prompt& m_prompt;
    netconfig::RouteControl& m_routes;
    DialerWindow m_window;
    DialerServices m_services;
    std::optional<quint64> m_currentLineRow;
    std::uint32_t m_connectState = platform::rasstate::Disconnected;
    ConnectionState m_connection = ConnectionState::Idle;
    // The state a change of line started from (its connection may still be up).
    ConnectionState m_beforeChange = ConnectionState::Idle;
    quint64 m_epoch = 0;
    // A stop (Disconnect) that arrived during a step's wait: the step ends at once and runs it.
    bool m_stopPending = false;
    QString m_dialedLine;
};

} // namespace qv::dialer
