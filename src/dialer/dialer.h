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

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QTreeView;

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

// The widgets of the main window that dialing locks, unlocks and reports in, and the timers of
// other parts that a dial starts and stops.
struct DialerWidgets
{
    QComboBox* lineBox = nullptr; // the line to dial
    QComboBox* areaBox = nullptr;  // its area
    QComboBox* routeModeBox = nullptr;
    QCheckBox* strongEncryptionCheck = nullptr; // strong encryption
    QRadioButton* modeOneButton = nullptr; // mode one
    QRadioButton* modeTwoButton = nullptr; // mode two
    QPushButton* connectButton = nullptr;
    QPushButton* disconnectButton = nullptr;
    QPushButton* singleTestButton = nullptr;
    QPushButton* batchTestButton = nullptr;
    QTreeView* lineList = nullptr;
    QLineEdit* searchEdit = nullptr;
    QPushButton* searchButton = nullptr;
    QComboBox* gameBox = nullptr;
    QPushButton* gameButton = nullptr;
    QLabel* statusLabel = nullptr;
    QLabel* lineLabel = nullptr;
    QLabel* trafficLabel = nullptr;

    // Timers owned elsewhere: the heartbeat, the expiry check, the redial poll and the rotation.
    QTimer* heartbeatTimer = nullptr;
    QTimer* expiryTimer = nullptr;
    QTimer* redialTimer = nullptr;
    QTimer* rotationTimer = nullptr;
};

// What a dial asks of the main window beyond its widgets. Missing functions are skipped.
struct DialerWindow
{
    std::function<void(int panel, const QString& text)> setStatusPanel;
    std::function<QString()> caption;
    std::function<void(const QString& text)> setTrayHint;
    std::function<void(const QString& title, const QString& text)> showBalloon;
    std::function<void()> minimizeToTray;
    // The row of the line list that has the focus, by its id.
    std::function<std::optional<quint64>()> focusedLine;
    // Ends a running batch latency test (the connection notice does).
    std::function<void()> stopLatencyBatch;
    // One step of the timed rotation, run at once when a dial fails while rotation is on.
    std::function<void()> onRotationTick;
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
    // ServicePreparation::restartTunnelServices): an error ends the attempt, texts of what could not be
    // done are shown and the connect goes on.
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
// and a live connection (its four timers), and the disconnect. Every entry point runs on the
// window's thread. Connect and disconnect never run inside each other: a connect or disconnect
// asked for while one is running is refused, except that a disconnect asked for during a
// connect makes that connect give up before it dials.
class Dialer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Dialer)

public:
    Dialer(AppState& state, platform::Platform& platform, Prompt& prompt,
           netconfig::RouteControl& routes, DialerWidgets widgets, DialerWindow window,
           DialerServices services, QObject* parent = nullptr);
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

    // The window back to the not-connected state.
    void restoreIdleControls();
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

    QTimer* dialProgressTimer = nullptr;
    QTimer* dialWatchdog = nullptr;
    QTimer* trafficTimer = nullptr;
    QTimer* connectedNoticeTimer = nullptr;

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
    void rotationRestart();
    void deleteTemporaryEntry();
    void removeRoutes();
    void setStatus(const QString& text);
    QString text(const Text& t) const;

    AppState& m_state;
    platform::Platform& m_platform;
    Prompt& m_prompt;
    netconfig::RouteControl& m_routes;
    DialerWidgets m_w;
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
