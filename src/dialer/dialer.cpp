// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialer/dialer.h"

#include "catalogue/line_document.h"
#include "common/app_state.h"
#include "common/language.h"
#include "common/prompt.h"
#include "common/text_helpers.h"
#include "dialer/dial_entry.h"
#include "dialer/dialer_texts.h"
#include "netconfig/route_control.h"
#include "platform/platform.h"
#include "runtime/settings.h"
#include "service/line_check.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

Q_LOGGING_CATEGORY(lcDialer, "qv.dialer")

namespace qv::dialer {

namespace {

// How long a hang-up is waited for, and the step of that wait.
constexpr int kHangUpWaitMs = 3000;
constexpr int kHangUpPollMs = 50;
// The status poll's answer for a handle the dialer does not know.
constexpr std::uint32_t kUnknownHandleState = 601;

// The value of a connection state as the watch reads it: a drop is Disconnected, an error that
// ended a dial is its code, anything else the state itself.
std::uint32_t watchedState(std::uint32_t state, int error)
{
    if (state == platform::rasstate::Disconnected || error == 0) {
        return state;
    }
    return static_cast<std::uint32_t>(error);
}

} // namespace

// Marks a connect or disconnect procedure as running for its whole extent.
class RunningScope
{
public:
    explicit RunningScope(int& count)
      : m_count(count)
    {
        ++m_count;
    }
    ~RunningScope() { --m_count; }
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;

private:
    int& m_count;
};

Dialer::Dialer(AppState& state, platform::Platform& platform, Prompt& prompt,
               netconfig::RouteControl& routes, DialerWindow window, DialerServices services,
               QObject* parent)
  : QObject(parent)
  , m_state(state)
  , m_platform(platform)
  , m_prompt(prompt)
  , m_routes(routes)
  , m_window(std::move(window))
  , m_services(std::move(services))
{
    setObjectName(QStringLiteral("dialer"));
    auto timer = [this](const char* name, int intervalMs) {
        auto* t = new QTimer(this);
        t->setObjectName(QString::fromLatin1(name));
        t->setInterval(intervalMs);
        return t;
    };
    dialProgressTimer = timer("dialupstatus", 1000);
    dialWatchdog = timer("dialupcheck", 14000);
    trafficTimer = timer("rast12", 4000);
    connectedNoticeTimer = timer("Timer2", 1000);
    connect(dialProgressTimer, &QTimer::timeout, this, &Dialer::onDialProgressTick);
    connect(dialWatchdog, &QTimer::timeout, this, &Dialer::onDialWatchdog);
    connect(trafficTimer, &QTimer::timeout, this, &Dialer::onTrafficTick);
    connect(connectedNoticeTimer, &QTimer::timeout, this, &Dialer::onConnectedNotice);
}

Dialer::~Dialer() = default;

QString Dialer::text(const Text& t) const
{
    return pickText(m_state.languageCode, t);
}

void Dialer::setStatus(const QString& s)
{
    emit statusChanged(s);
}

bool Dialer::busy() const
{
    return m_running > 0;
}

DialRequest Dialer::connectLine()
{
    return connectRequest(true);
}

DialRequest Dialer::connectForChange()
{
    return connectRequest(false);
}

DialRequest Dialer::disconnectLine()
{
    return disconnectRequest(true);
}

DialRequest Dialer::disconnectForChange()
{
    return disconnectRequest(false);
}

DialRequest Dialer::connectRequest(bool userVariant)
{
    // A connect runs the event loop while it asks the service and while it prepares L2TP; a
    // second connect arriving then (a click, a redial, a rotation) would dial a second line.
    if (busy()) {
        qCInfo(lcDialer) << "a connect was refused: another connect or disconnect is running";
        return DialRequest::Refused;
    }
    RunningScope running(m_running);
    m_abandonRequested = false;
    m_abandonStopsRotation = false;
    connectProcedure(userVariant);
    m_abandonRequested = false;
    return DialRequest::Done;
}

DialRequest Dialer::disconnectRequest(bool userVariant)
{
    if (userVariant) {
        ++m_userDisconnects;
    }
    if (busy()) {
        if (m_connecting) {
            // The connect gives up at its next step, before anything is dialed.
            m_abandonRequested = true;
            m_abandonStopsRotation = m_abandonStopsRotation || userVariant;
            return DialRequest::Deferred;
        }
        return DialRequest::Refused;
    }
    RunningScope running(m_running);
    disconnectProcedure(userVariant);
    return DialRequest::Done;
}

bool Dialer::abandonedByRequest()
{
    if (!m_abandonRequested) {
        return false;
    }
    m_abandonRequested = false;
    disconnectProcedure(m_abandonStopsRotation);
    m_abandonStopsRotation = false;
    return true;
}

void Dialer::connectProcedure(bool userVariant)
{
    struct ConnectingScope
    {
        explicit ConnectingScope(bool& flag)
          : f(flag)
        {
            f = true;
        }
        ~ConnectingScope() { f = false; }
        bool& f;
    } connecting(m_connecting);

    // 1. The row the dial starts from.
    if (m_window.focusedLine) {
        m_currentLineRow = m_window.focusedLine();
    }
    // 2. Without a line there is nothing to dial.
    const DialChoice choice = m_window.choice ? m_window.choice() : DialChoice{};
    const QString& line = choice.line;
    if (line.trimmed().isEmpty()) {
        if (m_window.focusLineBox) {
            m_window.focusLineBox();
        }
        return;
    }
    // 3. Lock the window and release an earlier dial. The watch of an earlier dial must not
    // judge this one while it is being prepared.
    emit controlsChanged(DialControls::Dialing);
    dialWatchdog->stop();
    dialProgressTimer->stop();
    m_state.dial.connected = false;
    releaseDial();

    // 4. The line's record.
    const QString value = m_state.lineList ? m_state.lineList->value(choice.area, line) : QString();
    if (value.isEmpty()) {
        m_prompt.message(applicationTitle(m_state.languageCode), text(text::LineValueMissing),
                         Prompt::Icon::Warning);
        return; // the window stays locked; the disconnect button is the way back
    }
    // 5. The server and the mode.
    const QStringList pieces = SplitFields(value, QStringLiteral(","));
    const QString server = UnscrambleB(pieces.at(0));
    const QString mode = pieces.at(3);

    // 6. Progress.
    emit statusPanelChanged(0, text(text::ConnectingPanel));
    setStatus(text(text::ConnectingLabel));
    emit lineShown(text(text::LinePrefix) + line);

    // 7.-9. The entry: tunnel type and device.
    const bool l2tp = choice.modeTwo;
    if (l2tp && !prepareL2tp()) {
        return;
    }
    if (abandonedByRequest()) {
        return;
    }
    const bool strong = choice.strongEncryption;
    // 10. The code that proves the line check comes from a signed-in client.
    const QString checkCode =
        service::lineCheckCode(m_state.account.checkToken1, m_state.account.checkToken2);
    // 11. The server.
    m_state.dial.serverIp = server;

    // 12. The credentials.
    platform::RasCredentials credentials;
    if (auto own = modeCredentials(mode, m_state.account.name, m_state.account.password)) {
        credentials = *own;
        m_state.dial.ownPassword = true;
    } else {
        const QString reply =
            service::requestLineCheck(m_state.service.host, server, m_state.account.name,
                                      m_state.account.password, checkCode);
        if (m_services.delayWithMessages) {
            m_services.delayWithMessages(0); // the window catches up once after the request
        }
        if (abandonedByRequest()) {
            return;
        }
        const service::LineCheckOutcome outcome =
            service::judgeLineCheckReply(reply, m_state.account.name, m_state.account.password);
        using Kind = service::LineCheckOutcome::Kind;
        if (outcome.kind == Kind::NoReply) {
            disconnectProcedure(true);
            setStatus(text(text::NetworkPoor));
            return;
        }
        if (outcome.kind == Kind::NoUserName) {
            m_prompt.message(applicationTitle(m_state.languageCode), text(text::NoLineInformation),
                             Prompt::Icon::Warning);
            disconnectProcedure(true);
            return;
        }
        credentials = {outcome.userName.toStdString(), outcome.password.toStdString()};
        m_state.dial.ownPassword = outcome.ownPassword;
    }

    // 13. The names of this dial.
    const QDateTime now = m_services.now ? m_services.now() : QDateTime::currentDateTime();
    m_state.dial.entryName = dialEntryName(now);
    m_state.dial.uniqueId = dialUniqueId(now);

    // 14. Security and compression.
    const platform::RasEntry entry = dialEntry(l2tp, strong, m_state.languageCode, server);

    // 15. The bypass route, once per connection.
    if (!m_state.dial.routesLoaded) {
        if (choice.routeMode == 0 || !choice.routeModeText.isEmpty()) {
            m_routes.addBypassRoutes();
        }
        m_state.dial.routesLoaded = true;
    }

    // 16.-17. The temporary entry and its credentials.
    platform::Ras& ras = *m_platform.ras;
    const std::string entryName = m_state.dial.entryName.toStdString();
    if (!ras.setEntry(entryName, entry) || !ras.setCredentials(entryName, credentials)) {
        m_prompt.message(applicationTitle(m_state.languageCode), text(text::ConnectionAdvice),
                         Prompt::Icon::Warning);
        disconnectProcedure(true);
        return;
    }

    // 18. Start the dial with the credentials read back from the entry.
    m_state.dial.rasHandle = 0;
    m_connectState = platform::rasstate::OpenPort;
    int startError = 0;
    const auto stored = ras.credentials(entryName);
    if (!stored) {
        startError = stored.error().code;
    } else {
        QPointer<Dialer> self(this);
        const auto handle = ras.dial(entryName, stored.value(),
                                     [self](platform::RasHandle h, std::uint32_t s, int e) {
                                         if (self) {
                                             self->dialNotice(h, s, e);
                                         }
                                     });
        if (handle) {
            m_state.dial.rasHandle = handle.value();
        } else {
            startError = handle.error().code;
        }
    }
    // 19. A dial that did not start. The bypass route added for it goes, as after a dial that
    // fails later: nothing is left that would route the server past a tunnel that never came.
    if (startError != 0) {
        setStatus(text(text::DialStartError) + QString::number(startError) + QLatin1Char('-') +
                  dialStartErrorText(m_state.languageCode, startError));
        removeRoutes();
        returnToIdle();
        releaseDial();
        return;
    }
    // 20. The watch takes over.
    dialProgressTimer->start();
    connectedNoticeTimer->start();
    trafficTimer->start();
    dialWatchdog->start();
    emit trafficCleared();
    m_state.dial.startTime = m_services.now ? m_services.now() : QDateTime::currentDateTime();

    // 21. The user's connect arms the timed rotation.
    if (userVariant) {
        emit userDialStarted();
    }
}

bool Dialer::prepareL2tp()
{
    Settings settings(*m_platform.registry);
    const settings::NumberRow& row = settings::ProhibitIpSec;
    // The RAS parameters must be writable; on a system that keeps none yet they are created.
    if (!settings.ensureKey(row.root, row.key)) {
        m_prompt.message(applicationTitle(m_state.languageCode), text(text::L2tpUnsupported),
                         Prompt::Icon::Warning);
        disconnectProcedure(true);
        return false;
    }
    const auto current = settings.read(row);
    if (current && *current == 1) {
        return true;
    }
    if (!settings.write(row, 1)) {
        m_prompt.message(applicationTitle(m_state.languageCode), text(text::L2tpUnsupported),
                         Prompt::Icon::Warning);
        disconnectProcedure(true);
        return false;
    }
    m_prompt.message(applicationTitle(m_state.languageCode), text(text::L2tpFirstUse),
                     Prompt::Icon::Information);
    setStatus(text(text::L2tpSetting));
    if (!m_services.restartTunnelServices) {
        return true;
    }
    const auto restarted = m_services.restartTunnelServices();
    if (!restarted) {
        // The attempt ends here; the window stays locked and the disconnect button is the way
        // back, as after a missing line.
        m_prompt.message(applicationTitle(m_state.languageCode),
                         QString::fromStdString(restarted.error().message), Prompt::Icon::Error);
        return false;
    }
    if (!restarted.value().isEmpty()) {
        // A service that is missing or was not restarted is said; the dial then shows whether
        // the tunnel can be made without it.
        m_prompt.message(applicationTitle(m_state.languageCode),
                         restarted.value().join(QStringLiteral("\r\n\r\n")), Prompt::Icon::Warning);
    }
    return true;
}

void Dialer::dialNotice(platform::RasHandle handle, std::uint32_t state, int error)
{
    // Notices of a dial that was released meanwhile are stale.
    if (handle == 0 || handle != m_state.dial.rasHandle) {
        return;
    }
    m_connectState = watchedState(state, error);
}

std::uint32_t Dialer::pollConnectState()
{
    m_connectState = kUnknownHandleState;
    if (m_state.dial.rasHandle != 0) {
        if (const auto status = m_platform.ras->status(m_state.dial.rasHandle)) {
            m_connectState = watchedState(status.value().state, status.value().error);
        }
    }
    return m_connectState;
}

void Dialer::connectedHandling(bool fromWatchdog)
{
    m_state.dial.connected = true;
    emit controlsChanged(DialControls::Connected);
    setStatus(text(text::ConnectedLabel));
    emit statusPanelChanged(0, text(text::ConnectedPanel));
    trafficTimer->start();
    if (!fromWatchdog) {
        deleteTemporaryEntry(); // the connection stays up without its entry
    }
    // The heartbeat and the expiry check watch only credentials the service issued; the redial
    // poll starts.
    emit connected(!m_state.dial.ownPassword);
    if (!fromWatchdog) {
        dialWatchdog->stop();
        dialProgressTimer->stop();
        m_state.dial.expiryReminderCount = 0;
    }
}

void Dialer::deleteTemporaryEntry()
{
    if (!m_state.dial.entryName.isEmpty()) {
        (void)m_platform.ras->deleteEntry(m_state.dial.entryName.toStdString()); // may be gone
    }
}

void Dialer::removeRoutes()
{
    if (m_state.dial.routesLoaded) {
        m_routes.removeBypassRoutes();
        m_state.dial.routesLoaded = false;
    }
}

void Dialer::onDialProgressTick()
{
    if (m_connectState == platform::rasstate::Connected) {
        connectedHandling(false);
        return;
    }
    if (!endsDial(m_connectState)) {
        return; // still dialing
    }
    const int code = static_cast<int>(m_connectState);
    setStatus(text(text::ErrorPrefix) + QString::number(code) + QLatin1Char(' ') +
              text(dialErrorMessage(code)));
    removeRoutes();
    returnToIdle();
    if (m_state.dial.rasHandle != 0) {
        (void)m_platform.ras->clearStatistics(m_state.dial.rasHandle); // the counter starts anew
    }
    releaseDial();
    dialWatchdog->stop();
    dialProgressTimer->stop();
    m_state.dial.expiryReminderCount = 0;
    emit rotationRestartDue();
}

void Dialer::onDialWatchdog()
{
    // The watchdog fires once; stopped first so that a dial started by the rotation below keeps
    // its own watchdog.
    dialWatchdog->stop();
    if (pollConnectState() == platform::rasstate::Connected) {
        connectedHandling(true);
    } else {
        setStatus(text(text::NoAnswerInTime));
        removeRoutes();
        returnToIdle();
        releaseDial();
    }
    deleteTemporaryEntry();
    m_state.dial.expiryReminderCount = 0;
    emit rotationRestartDue();
}

void Dialer::onTrafficTick()
{
    if (m_connectState != platform::rasstate::Connected || m_state.dial.rasHandle == 0) {
        return;
    }
    const auto stats = m_platform.ras->statistics(m_state.dial.rasHandle);
    if (!stats) {
        return;
    }
    const QDateTime now = m_services.now ? m_services.now() : QDateTime::currentDateTime();
    emit trafficShown(trafficText(m_state.languageCode, stats.value().bytesSent,
                                  stats.value().bytesReceived,
                                  m_state.dial.startTime.msecsTo(now)));
}

void Dialer::onConnectedNotice()
{
    if (m_connectState != platform::rasstate::Connected) {
        return;
    }
    const QString info = m_state.languageCode == kLanguageTraditional
                             ? ToTraditional(m_state.account.info)
                             : m_state.account.info;
    setStatus(text(text::ConnectedLabel));
    emit statusPanelChanged(0, text(text::ConnectedPanel));
    connectedNoticeTimer->stop();
    // A new connection ends a batch latency test: its echoes would now go through the tunnel.
    m_state.speedTestRunning = false;
    emit connectionAnnounced(text(text::NoticeUserName) + m_state.account.name + QLatin1Char('\n') +
                                 info,
                             m_state.settings.minimizeToTray);
}

void Dialer::disconnectProcedure(bool userVariant)
{
    setStatus(text(text::Disconnecting));
    returnToIdle();
    emit controlsChanged(DialControls::Disconnected);
    emit statusPanelChanged(0, text(text::DisconnectedPanel));
    setStatus(text(text::DisconnectedLabel));
    removeRoutes();
    if (m_state.dial.rasHandle != 0) {
        (void)m_platform.ras->clearStatistics(m_state.dial.rasHandle); // the counter starts anew
    }
    dialWatchdog->stop();
    releaseDial();
    emit disconnected(userVariant);
}

void Dialer::returnToIdle()
{
    trafficTimer->stop();
    m_state.dial.connected = false;
    emit watchStopped();
    emit controlsChanged(DialControls::Idle);
}

void Dialer::releaseDial()
{
    platform::Ras& ras = *m_platform.ras;
    // Waits until the handle reports the line down or is unknown, at most kHangUpWaitMs. The
    // wait does not serve the window: nothing may be dialed before the old connection is gone.
    auto hangUpAndWait = [&](platform::RasHandle handle) {
        (void)ras.hangUp(handle); // errors are ignored: the handle may already be gone
        for (int waited = 0; waited < kHangUpWaitMs; waited += kHangUpPollMs) {
            const auto status = ras.status(handle);
            if (!status || status.value().state == platform::rasstate::Disconnected) {
                return;
            }
            if (m_services.sleep) {
                m_services.sleep(kHangUpPollMs);
            }
        }
        qCWarning(lcDialer) << "a hang-up did not end within" << kHangUpWaitMs << "ms";
    };

    if (m_state.dial.rasHandle != 0) {
        hangUpAndWait(m_state.dial.rasHandle);
        m_state.dial.rasHandle = 0;
    }
    // What the watch reads now belongs to the released dial: it is over.
    m_connectState = platform::rasstate::Disconnected;

    const std::string entryName = m_state.dial.entryName.toStdString();
    if (entryName.empty() || ras.validateEntryName(entryName) == platform::EntryNameCheck::Free) {
        return;
    }
    const auto active = ras.connections();
    if (!active.empty() && active.front().entryName == entryName) {
        hangUpAndWait(active.front().handle);
    }
    (void)ras.deleteEntry(entryName); // a missing entry is no error here
    (void)ras.deleteEntry(entryName);
}

} // namespace qv::dialer
