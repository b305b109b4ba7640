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
#include <algorithm>

Q_LOGGING_CATEGORY(lcDialer, "qv.dialer", QtInfoMsg)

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
    return inProgress(m_connection) && m_connection != ConnectionState::Locked;
}

void Dialer::setConnection(ConnectionState state)
{
    if (m_connection == state || m_connection == ConnectionState::Ended) {
        return; // nothing leaves the program's end
    }
    qCDebug(lcDialer) << "connection" << stateName(m_connection) << "->" << stateName(state);
    m_connection = state;
    emit connectionStateChanged(state);
}

Transition Dialer::offer(ConnectionEvent event)
{
    return take(event, ~Effects{0});
}

Transition Dialer::take(ConnectionEvent event, Effects allowed)
{
    Transition t = transition(m_connection, event);
    t.effects &= allowed;
    qCDebug(lcDialer) << eventName(event) << "in" << stateName(m_connection) << "verdict"
                      << static_cast<int>(t.verdict);
    if ((t.effects & AbandonStep) != 0) {
        if (t.verdict == Verdict::Defer) {
            m_stopPending = true; // the step's wait ends at once and the step runs the stop
        } else {
            ++m_epoch; // the steps under way see it after their wait and go no further
        }
    }
    if ((t.effects & StopRotation) != 0) {
        emit stopRequested();
    }
    if ((t.effects & StopTimers) != 0) {
        stopWatchTimers();
        trafficTimer->stop();
    }
    if ((t.effects & StartChange) != 0) {
        m_beforeChange = m_connection;
    }
    // The connect and the disconnect procedures move the state through their own steps.
    if (t.verdict == Verdict::Accept && (t.effects & (RunConnect | RunDisconnect)) == 0) {
        setConnection(t.next);
    }
    return t;
}

void Dialer::endProgram()
{
    (void)offer(ConnectionEvent::ProgramEnd); // always taken
}

bool Dialer::stepCurrent(quint64 mark) const
{
    return mark == m_epoch && !m_stopPending && m_connection != ConnectionState::Ended;
}

bool Dialer::takeStop()
{
    if (!m_stopPending) {
        return false;
    }
    m_stopPending = false;
    ++m_epoch;
    return true;
}

bool Dialer::waitInStep(int ms)
{
    // Short slices: a Disconnect or the program's end during a long wait (the L2TP services'
    // restart waits about 12 s) ends it at once instead of at the end of its time.
    constexpr int kSliceMs = 100;
    const quint64 mark = m_epoch;
    int left = std::max(ms, 0);
    do {
        if (!stepCurrent(mark)) {
            return false;
        }
        const int slice = std::min(left, kSliceMs);
        if (m_services.delayWithMessages) {
            m_services.delayWithMessages(slice);
        }
        left -= slice;
    } while (left > 0);
    return stepCurrent(mark);
}

void Dialer::endChange()
{
    using S = ConnectionState;
    if (m_connection == S::ChangeWaiting) {
        // Nothing was hung up: the connection is as it was, unless it dropped meanwhile.
        const bool stillUp = m_beforeChange != S::Connected || m_state.dial.connected;
        setConnection(stillUp ? m_beforeChange : S::Idle);
    } else if (m_connection == S::ChangeHangingUp || m_connection == S::ChangeSettling) {
        setConnection(S::Idle);
    }
}

void Dialer::stopWatchTimers()
{
    dialWatchdog->stop();
    dialProgressTimer->stop();
    connectedNoticeTimer->stop();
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

DialRequest Dialer::hangUpForChange()
{
    if (m_connection != ConnectionState::ChangeWaiting) {
        return DialRequest::Refused;
    }
    disconnectProcedure(false, true);
    return DialRequest::Done;
}

DialRequest Dialer::dialForChange()
{
    if (m_connection != ConnectionState::ChangeSettling) {
        return DialRequest::Refused;
    }
    connectProcedure(false);
    return DialRequest::Done;
}

DialRequest Dialer::connectRequest(bool userVariant)
{
    // A second connect while one runs would dial a second line; the state decides.
    if (offer(ConnectionEvent::Connect).verdict != Verdict::Accept) {
        qCInfo(lcDialer) << "a connect was refused in state" << stateName(m_connection);
        return DialRequest::Refused;
    }
    connectProcedure(userVariant);
    return DialRequest::Done;
}

DialRequest Dialer::disconnectRequest(bool userVariant)
{
    // The line change's variant keeps the timed rotation running.
    const Transition t =
        take(ConnectionEvent::Disconnect, userVariant ? ~Effects{0} : ~Effects{StopRotation});
    switch (t.verdict) {
        case Verdict::Accept:
            disconnectProcedure(userVariant);
            return DialRequest::Done;
        case Verdict::Defer:
            return DialRequest::Deferred;
        case Verdict::Refuse:
        case Verdict::Ignore:
            break;
    }
    return DialRequest::Refused;
}

void Dialer::finishStopped()
{
    // At the program's end the close releases what is left; otherwise the stop that ended the
    // step runs now, unless a disconnect has taken it already.
    if (m_connection == ConnectionState::Ended || !takeStop()) {
        return;
    }
    disconnectProcedure(true);
}

void Dialer::connectProcedure(bool userVariant)
{
    const ConnectionState before = m_connection;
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
        if (before == ConnectionState::ChangeSettling) {
            endChange();
        }
        return;
    }
    setConnection(ConnectionState::Preparing);
    const quint64 mark = m_epoch;
    m_dialedLine = line;
    // 3. Lock the window and release an earlier dial. The watch of an earlier dial must not
    // judge this one while it is being prepared.
    emit controlsChanged(DialControls::Dialing);
    stopWatchTimers();
    m_state.dial.connected = false;
    (void)releaseDial(); // a stop meanwhile is seen below
    if (!stepCurrent(mark)) {
        finishStopped();
        return;
    }

    // 4. The line's record.
    const QString value = m_state.lineList ? m_state.lineList->value(choice.area, line) : QString();
    if (value.isEmpty()) {
        m_prompt.message(applicationTitle(m_state.languageCode), text(text::LineValueMissing),
                         Prompt::Icon::Warning);
        if (!stepCurrent(mark)) {
            finishStopped();
            return;
        }
        setConnection(ConnectionState::Locked); // the disconnect button is the way back
        return;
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
    if (choice.modeTwo) {
        const bool prepared = prepareL2tp();
        if (!stepCurrent(mark)) {
            finishStopped(); // also when the preparation failed: the stop is not lost
            return;
        }
        if (!prepared) {
            return;
        }
    }
    // 10. The code that proves the line check comes from a signed-in client.
    const QString checkCode =
        service::lineCheckCode(m_state.account.checkToken1, m_state.account.checkToken2);
    // 11. The server.
    m_state.dial.serverIp = server;

    // 12. The credentials: from the mode, or from the service's line check.
    PendingDial pending{mark, userVariant, choice, server};
    if (auto own = modeCredentials(mode, m_state.account.name, m_state.account.password)) {
        m_state.dial.ownPassword = true;
        dialLine(pending, *own);
        return;
    }
    setConnection(ConnectionState::CheckingLine);
    const LineCheckRequest request{m_state.service.host, server, m_state.account.name,
                                   m_state.account.password, checkCode};
    QPointer<Dialer> self(this);
    auto done = [self, pending](const LineCheckReply& reply) {
        if (self) {
            self->continueAfterLineCheck(pending, reply);
        }
    };
    if (m_services.checkLine) {
        m_services.checkLine(request, std::move(done));
        return;
    }
    const QString reply =
        service::requestLineCheck(request.host, request.server, request.accountName,
                                  request.accountPassword, request.checkCode);
    if (m_services.delayWithMessages) {
        m_services.delayWithMessages(0); // the window catches up once after the request
    }
    done(reply);
}

void Dialer::continueAfterLineCheck(const PendingDial& dial, const LineCheckReply& reply)
{
    if (!stepCurrent(dial.mark) || m_connection != ConnectionState::CheckingLine) {
        finishStopped();
        return;
    }
    const service::LineCheckOutcome outcome =
        service::judgeLineCheckReply(reply, m_state.account.name, m_state.account.password);
    using Kind = service::LineCheckOutcome::Kind;
    if (outcome.kind == Kind::NoReply) {
        lineCheckFailed(dial);
        setStatus(text(text::NetworkPoor));
        return;
    }
    if (outcome.kind == Kind::NoUserName) {
        m_prompt.message(applicationTitle(m_state.languageCode), text(text::NoLineInformation),
                         Prompt::Icon::Warning);
        if (!stepCurrent(dial.mark)) {
            finishStopped();
            return;
        }
        lineCheckFailed(dial);
        return;
    }
    m_state.dial.ownPassword = outcome.ownPassword;
    dialLine(dial, {outcome.userName.toStdString(), outcome.password.toStdString()});
}

void Dialer::lineCheckFailed(const PendingDial& dial)
{
    // A change of line hangs up with its own variant, so the timed rotation goes on, and the
    // next line is taken at once as after any line that fails.
    disconnectProcedure(dial.userVariant);
    if (!dial.userVariant) {
        emit rotationRestartDue();
    }
}

void Dialer::dialLine(const PendingDial& dial, const platform::RasCredentials& credentials)
{
    const DialChoice& choice = dial.choice;
    // 13. The names of this dial.
    const QDateTime now = m_services.now ? m_services.now() : QDateTime::currentDateTime();
    m_state.dial.entryName = dialEntryName(now);
    m_state.dial.uniqueId = dialUniqueId(now);

    // 14. Security and compression.
    const platform::RasEntry entry =
        dialEntry(choice.modeTwo, choice.strongEncryption, m_state.languageCode, dial.server);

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
        (void)takeStop(); // the disconnect below is the stop's as well
        if (m_connection != ConnectionState::Ended) {
            disconnectProcedure(true);
        }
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
        setConnection(ConnectionState::Idle);
        (void)releaseDial();
        (void)takeStop(); // the window is idle already
        return;
    }
    // 20. The watch takes over.
    setConnection(ConnectionState::Dialing);
    dialProgressTimer->start();
    connectedNoticeTimer->start();
    trafficTimer->start();
    dialWatchdog->start();
    emit trafficCleared();
    m_state.dial.startTime = m_services.now ? m_services.now() : QDateTime::currentDateTime();

    // 21. The user's connect arms the timed rotation.
    if (dial.userVariant) {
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
        setConnection(ConnectionState::Locked);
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
    setConnection(ConnectionState::Connected);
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
    if (m_connection != ConnectionState::Dialing && m_connection != ConnectionState::Connected) {
        dialProgressTimer->stop(); // its dial is over
        return;
    }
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
    if (m_state.dial.rasHandle != 0) {
        (void)m_platform.ras->clearStatistics(m_state.dial.rasHandle); // the counter starts anew
    }
    returnToIdle();
    stopWatchTimers();
    setConnection(ConnectionState::Idle);
    (void)releaseDial(); // a stop of the user's meanwhile is taken below
    m_state.dial.expiryReminderCount = 0;
    // A stop of the user's during the hang-up ends the rotation with it.
    if (!takeStop()) {
        emit rotationRestartDue();
    }
}

void Dialer::onDialWatchdog()
{
    // The watchdog fires once; stopped first so that a dial started by the rotation below keeps
    // its own watchdog.
    dialWatchdog->stop();
    if (offer(ConnectionEvent::Watchdog).verdict != Verdict::Accept) {
        return;
    }
    if (pollConnectState() == platform::rasstate::Connected) {
        connectedHandling(true);
    } else {
        setStatus(text(text::NoAnswerInTime));
        removeRoutes();
        returnToIdle();
        setConnection(ConnectionState::Idle);
        (void)releaseDial(); // a stop of the user's meanwhile is taken below
    }
    deleteTemporaryEntry();
    m_state.dial.expiryReminderCount = 0;
    if (!takeStop()) {
        emit rotationRestartDue();
    }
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

void Dialer::disconnectProcedure(bool userVariant, bool changeStep)
{
    using S = ConnectionState;
    // The hang-up of a change of line is a step of that change; any other is its own.
    const bool forChange = changeStep && m_connection == S::ChangeWaiting;
    setConnection(forChange ? S::ChangeHangingUp : S::HangingUp);
    setStatus(text(text::Disconnecting));
    returnToIdle();
    emit controlsChanged(DialControls::Disconnected);
    emit statusPanelChanged(0, text(text::DisconnectedPanel));
    setStatus(text(text::DisconnectedLabel));
    removeRoutes();
    if (m_state.dial.rasHandle != 0) {
        (void)m_platform.ras->clearStatistics(m_state.dial.rasHandle); // the counter starts anew
    }
    stopWatchTimers();
    (void)releaseDial();
    emit disconnected(userVariant);
    // A stop that arrived during the hang-up is done by this disconnect; a change it met ends.
    const bool stopped = takeStop();
    setConnection(forChange && !stopped ? S::ChangeSettling : S::Idle);
}

void Dialer::returnToIdle()
{
    // The watch of the dial ends with it.
    trafficTimer->stop();
    dialProgressTimer->stop();
    connectedNoticeTimer->stop();
    m_state.dial.connected = false;
    emit watchStopped();
    emit controlsChanged(DialControls::Idle);
}

bool Dialer::connectionLost()
{
    m_state.dial.connected = false;
    removeRoutes();
    returnToIdle();
    setConnection(ConnectionState::Idle);
    (void)releaseDial(); // a stop of the user's meanwhile is taken below
    dialWatchdog->stop();
    m_state.dial.expiryReminderCount = 0;
    return !takeStop();
}

bool Dialer::releaseDial()
{
    using S = ConnectionState;
    platform::Ras& ras = *m_platform.ras;
    // While the old connection goes, the client is hanging up: a request meets that state,
    // and the window keeps working. Nothing may be dialed before the old connection is gone.
    const S before = m_connection;
    bool waiting = false;
    auto enterHangUp = [&] {
        if (waiting || before == S::HangingUp || before == S::ChangeHangingUp ||
            before == S::Ended) {
            return;
        }
        waiting = true;
        const bool change = before == S::ChangeWaiting || before == S::ChangeSettling;
        setConnection(change ? S::ChangeHangingUp : S::HangingUp);
    };
    // Waits until the handle reports the line down or is unknown, at most kHangUpWaitMs.
    auto hangUpAndWait = [&](platform::RasHandle handle) {
        (void)ras.hangUp(handle); // errors are ignored: the handle may already be gone
        for (int waited = 0; waited < kHangUpWaitMs; waited += kHangUpPollMs) {
            const auto status = ras.status(handle);
            if (!status || status.value().state == platform::rasstate::Disconnected) {
                return;
            }
            enterHangUp();
            if (m_services.hangUpWait) {
                m_services.hangUpWait(kHangUpPollMs);
            }
        }
        qCWarning(lcDialer) << "a hang-up did not end within" << kHangUpWaitMs << "ms";
    };

    if (m_state.dial.rasHandle != 0) {
        const platform::RasHandle handle = m_state.dial.rasHandle;
        m_state.dial.rasHandle = 0; // a notice of it is stale from now on
        hangUpAndWait(handle);
    }
    // What the watch reads now belongs to the released dial: it is over.
    m_connectState = platform::rasstate::Disconnected;

    const std::string entryName = m_state.dial.entryName.toStdString();
    if (!entryName.empty() && ras.validateEntryName(entryName) != platform::EntryNameCheck::Free) {
        const auto active = ras.connections();
        if (!active.empty() && active.front().entryName == entryName) {
            hangUpAndWait(active.front().handle);
        }
        (void)ras.deleteEntry(entryName); // a missing entry is no error here
        (void)ras.deleteEntry(entryName);
    }
    if (waiting && (m_connection == S::HangingUp || m_connection == S::ChangeHangingUp)) {
        setConnection(before);
    }
    return !m_stopPending;
}

} // namespace qv::dialer
