// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/language.h"
#include "common/result.h"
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

// Time, waits and outside services the dial uses; tests hand in their own.
struct DialerServices
{
    // Local date and time for entry names and the online time.
    std::function<QDateTime()> now;
    // A blocking pause of the hang-up wait (the window is not served meanwhile).
    std::function<void(int ms)> sleep;
    // The responsive wait: returns after ms while the window keeps working.
    std::function<void(int ms)> delayWithMessages;
    // Makes the L2TP parameter take effect by restarting the services of the tunnel (see
    // ServicePreparation::restartTunnelServices): an error ends the attempt, texts of what could
    // not be done are shown and the connect goes on.
    std::function<Result<QStringList>()> restartTunnelServices;
};

// Outcome of a request to connect or disconnect.
enum class DialRequest
{
    Done,     // the procedure ran (its outcome shows in the window)
    Refused,  // another connect or disconnect was running; nothing was done
    Deferred, // a connect is running: it is abandoned at its next step instead of dialing
};

// The dialer of the main window: the dial state, the connect procedure, the watch over a dial
// and a live connection (its four timers), and the disconnect. It touches no widget: it reads
// the line to dial through DialerWindow and reports what happens as signals, which the window
// shows and the heartbeat, the expiry check and the line changer follow with their own timers.
// Every entry point runs on the window's thread. Connect and disconnect never run inside each
// other: a connect or disconnect asked for while one is running is refused, except that a
// disconnect asked for during a connect makes that connect give up before it dials.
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
    // True while a connect or disconnect procedure runs.
    bool busy() const;
    // How often the user asked to disconnect in this run (also when the request was refused or
    // deferred). A change of line that sees it grow stops instead of dialing the next line.
    int userDisconnects() const { return m_userDisconnects; }

    // The watch over a dial and a live connection.
    void onDialProgressTick();
    void onDialWatchdog();
    void onTrafficTick();
    void onConnectedNotice();

    // Ends the watch over the connection and gives the window back its controls of a new dial.
    void returnToIdle();
    // Hangs up what the client dialed and deletes the temporary phone-book entry.
    void releaseDial();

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

private:
    DialRequest connectRequest(bool userVariant);
    DialRequest disconnectRequest(bool userVariant);
    void connectProcedure(bool userVariant);
    void disconnectProcedure(bool userVariant);
    // Step of the L2TP preparation; false when the attempt was given up.
    bool prepareL2tp();
    // Runs the disconnect for a connect that gives up, when one was asked for meanwhile.
    bool abandonedByRequest();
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
    int m_running = 0;
    int m_userDisconnects = 0;
    bool m_connecting = false;
    bool m_abandonRequested = false;
    bool m_abandonStopsRotation = false;
};

} // namespace qv::dialer
