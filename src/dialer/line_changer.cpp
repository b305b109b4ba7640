// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialer/line_changer.h"

#include "catalogue/line_list_model.h"
#include "common/app_state.h"
#include "common/language.h"
#include "common/prompt.h"
#include "dialer/dialer.h"
#include "dialer/line_changer_texts.h"
#include "netconfig/route_control.h"
#include "platform/ras.h"
#include "runtime/settings.h"

#include <QDateTime>
#include <QTimer>
#include <algorithm>

namespace qv::dialer {

namespace {

constexpr int kRedialPollMs = 20000;
constexpr int kRotationDefaultMs = 30000;
// The cool-down of the one-key change: a first period of 15 s, then a second one of 12 s during
// which the timer stays on and presses are still refused, 27 s in all.
constexpr int kCoolDownMs = 15000;
constexpr int kCoolDownTailMs = 12000;
constexpr int kCoolDownTotalMs = kCoolDownMs + kCoolDownTailMs;
// From this many redials in one run on, the poll stops itself after each drop it handles.
constexpr int kRedialLimit = 200;
// The shortest rotation period the settings accept, in seconds.
constexpr int kMinRotationSeconds = 30;

} // namespace

LineChanger::LineChanger(AppState& state, Prompt& prompt, platform::Ras& ras,
                         catalogue::LineListModel& lines, netconfig::RouteControl& routes,
                         LineSelection selection, LineChangerServices services, QObject* parent)
  : QObject(parent)
  , m_state(state)
  , m_prompt(prompt)
  , m_ras(ras)
  , m_lines(lines)
  , m_routes(routes)
  , m_selection(std::move(selection))
  , m_services(std::move(services))
{
    setObjectName(QStringLiteral("lineChanger"));
    auto timer = [this](const char* name, int intervalMs) {
        auto* t = new QTimer(this);
        t->setObjectName(QString::fromLatin1(name));
        t->setInterval(intervalMs);
        return t;
    };
    redialTimer = timer("autodialstatus", kRedialPollMs);
    rotationTimer = timer("autochangeline", kRotationDefaultMs);
    coolDownTimer = timer("onechangetime", kCoolDownMs);
    connect(redialTimer, &QTimer::timeout, this, &LineChanger::onRedialPoll);
    connect(rotationTimer, &QTimer::timeout, this, &LineChanger::onRotationTick);
    connect(coolDownTimer, &QTimer::timeout, this, &LineChanger::onCoolDownTick);
}

LineChanger::~LineChanger() = default;

bool LineChanger::wait(int ms, quint64 mark)
{
    if (m_services.delayWithMessages && !m_services.delayWithMessages(ms)) {
        return false; // the program is ending
    }
    // A Disconnect of the user's (or the program's end) during the wait ends the change: it
    // must not dial on.
    return m_dialer && m_dialer->stepCurrent(mark);
}

bool LineChanger::changing() const
{
    using S = ConnectionState;
    const S s = m_dialer ? m_dialer->connectionState() : S::Idle;
    return m_inChange || s == S::ChangeWaiting || s == S::ChangeHangingUp || s == S::ChangeSettling;
}

qint64 LineChanger::nowMs() const
{
    return m_services.nowMs ? m_services.nowMs() : QDateTime::currentMSecsSinceEpoch();
}

void LineChanger::attachDialer(Dialer* dialer)
{
    m_dialer = dialer;
    connect(dialer, &Dialer::userDialStarted, this, &LineChanger::onUserDialStarted);
    connect(dialer, &Dialer::connected, this, &LineChanger::onConnected);
    connect(dialer, &Dialer::disconnected, this, &LineChanger::onDisconnected);
    connect(dialer, &Dialer::rotationRestartDue, this, &LineChanger::onRotationRestartDue);
    connect(dialer, &Dialer::stopRequested, this, &LineChanger::onStopRequested);
    connect(dialer, &Dialer::connectionStateChanged, this, [this](ConnectionState state) {
        if (state == ConnectionState::Ended) {
            // The program ends: nothing redials, rotates or cools down any more.
            redialTimer->stop();
            rotationTimer->stop();
            coolDownTimer->stop();
        }
    });
}

void LineChanger::showStatus(const QString& text)
{
    emit statusChanged(text);
}

std::optional<int> LineChanger::rotationSeconds() const
{
    const int seconds = m_state.settings.rotationInterval;
    if (!m_state.settings.rotationEnabled || seconds < kMinRotationSeconds) {
        return std::nullopt;
    }
    return seconds;
}

void LineChanger::onUserDialStarted()
{
    m_hotKeyRun = false;
    if (const auto seconds = rotationSeconds()) {
        rotationTimer->setInterval((*seconds + 10) * 1000);
        rotationTimer->start();
    }
}

void LineChanger::onConnected()
{
    m_hotKeyRun = false; // the one-key change has found a line that works
    redialTimer->start();
}

void LineChanger::onDisconnected(bool byUser)
{
    redialTimer->stop();
    if (byUser) {
        rotationTimer->stop();
    }
}

void LineChanger::onStopRequested()
{
    // Also when the hang-up itself follows only when a running step has stopped.
    ++m_userStops;
    m_hotKeyRun = false;
    redialTimer->stop();
    rotationTimer->stop();
}

void LineChanger::onRotationRestartDue()
{
    if (m_inChange) {
        m_moveOnPending = true; // the running change moves on when its dial step returns
        return;
    }
    runChanges(std::nullopt);
}

std::optional<LineChanger::ChangeKind> LineChanger::moveOnAfterFailure()
{
    if (!m_dialer) {
        return std::nullopt;
    }
    const auto seconds = rotationSeconds();
    if (seconds && (rotationTimer->isActive() || m_restarting)) {
        // The timed rotation replaces a failed line at once instead of at the end of its period,
        // after a pause of a second in which a Disconnect ends it.
        rotationTimer->stop();
        if (m_dialer->offer(ConnectionEvent::RotationTick).verdict != Verdict::Accept) {
            if (m_dialer->connectionState() != ConnectionState::Ended) {
                rotationTimer->start(); // a step under way goes on; the period runs on
            }
            return std::nullopt;
        }
        const int stopsBefore = m_userStops;
        if (!wait(1000, m_dialer->stepMark())) {
            m_dialer->endChange();
            if (m_userStops == stopsBefore &&
                m_dialer->connectionState() != ConnectionState::Ended) {
                rotationTimer->start();
            }
            return std::nullopt;
        }
        rotationTimer->setInterval((*seconds + 10) * 1000);
        return ChangeKind::RotationRestart;
    }
    // The one-key change goes on to the next line, at most once around the list: the last
    // line it tries is the one the user was on.
    if (m_hotKeyRun && m_hotKeyMoveOns + 1 < m_lines.rowCount()) {
        ++m_hotKeyMoveOns;
        if (m_dialer->offer(ConnectionEvent::HotKey).verdict == Verdict::Accept) {
            return ChangeKind::HotKeyMoveOn;
        }
    }
    m_hotKeyRun = false;
    return std::nullopt;
}

void LineChanger::runChanges(std::optional<ChangeKind> first)
{
    const bool outer = !m_inChange;
    m_inChange = true;
    std::optional<ChangeKind> kind = first ? first : moveOnAfterFailure();
    while (kind) {
        const int stopsBefore = m_userStops;
        const bool restart = *kind == ChangeKind::RotationRestart;
        m_restarting = m_restarting || restart;
        runChange(*kind);
        if (restart) {
            m_restarting = false;
            // The period starts again from here, unless the user stopped the rotation.
            if (m_userStops == stopsBefore && rotationSeconds() &&
                m_dialer->connectionState() != ConnectionState::Ended) {
                rotationTimer->start();
            }
        }
        if (!m_moveOnPending) {
            break;
        }
        m_moveOnPending = false;
        kind = moveOnAfterFailure();
    }
    if (outer) {
        m_inChange = false;
        m_moveOnPending = false;
    }
}

void LineChanger::runChange(ChangeKind kind)
{
    const quint64 mark = m_dialer->stepMark();
    const bool hotKey = kind == ChangeKind::HotKey;
    showStatus(pickText(m_state.languageCode, changemsg::NextLine));
    if (!wait(hotKey ? 2000 : 1000, mark)) {
        m_dialer->endChange();
        return;
    }
    if (hotKey) {
        // Cleaning comes before the hang-up here; a failure ends the change without a
        // cool-down.
        if (m_state.settings.hotKeyCleans && !cleanTraces(mark)) {
            if (m_dialer->stepCurrent(mark)) {
                coolDownTimer->stop();
            }
            m_dialer->endChange();
            return;
        }
        // The focused row is where the change goes on from; without one, from the line
        // dialed. It is read before the tree takes the focus, which would make its first row
        // current.
        const auto focused = focusedRow();
        if (m_selection.focusList) {
            m_selection.focusList();
        }
        if (focused) {
            m_dialer->setCurrentLineRow(focused);
        }
    }
    if (m_dialer->hangUpForChange() != DialRequest::Done || !m_dialer->stepCurrent(mark)) {
        return; // stopped meanwhile
    }
    // Cleaning comes after the hang-up in the timed rotation; a failure leaves the connection
    // down until the next tick.
    const bool rotation = kind == ChangeKind::Rotation || kind == ChangeKind::RotationRestart;
    if (rotation && m_state.settings.rotationCleans && !cleanTraces(mark)) {
        m_dialer->endChange();
        return;
    }
    if (!chooseNextLine() || !wait(2000, mark)) {
        m_dialer->endChange();
        return;
    }
    (void)m_dialer->dialForChange(); // refused only when the change was stopped meanwhile
}

bool LineChanger::cleanTraces(quint64 mark)
{
    showStatus(pickText(m_state.languageCode, changemsg::Cleaning));
    if (!wait(1000, mark)) {
        return false;
    }
    const bool cookies = !m_services.clearCookies || m_services.clearCookies();
    return cookies && (!m_services.clearUrlCache || m_services.clearUrlCache());
}

std::optional<quint64> LineChanger::focusedRow() const
{
    return m_selection.focusedRow ? m_selection.focusedRow() : std::nullopt;
}

bool LineChanger::chooseNextLine()
{
    if (!m_dialer) {
        return false;
    }
    const catalogue::LineListModel& model = m_lines;
    if (model.rowCount() == 0) {
        return false;
    }
    // The row after the start row in the present display order; the first row after the last
    // one. Without a start row (the tree had no focused row when the line was chosen in the line
    // box, or the list was rebuilt without it) the change goes on from the line being dialed,
    // so that it does not dial the same line again; the first row when that is not listed. A
    // refresh of the list puts its first line into the line box: the line the dialer dialed
    // counts before the box.
    int row = -1;
    if (const auto start = m_dialer->currentLineRow()) {
        row = model.rowOfId(*start);
    }
    if (row < 0) {
        QString dialed = m_dialer->dialedLine();
        if (dialed.isEmpty() && m_selection.dialedLine) {
            dialed = m_selection.dialedLine();
        }
        for (int r = 0; r < model.rowCount() && !dialed.isEmpty(); ++r) {
            if (model.record(r).name == dialed) {
                row = r;
                break;
            }
        }
    }
    const int next = row >= 0 && row + 1 < model.rowCount() ? row + 1 : 0;
    const quint64 id = model.rowId(next);
    m_dialer->setCurrentLineRow(id);
    if (m_selection.select) {
        m_selection.select(id, model.record(next).name);
    }
    return true;
}

void LineChanger::onRotationTick()
{
    if (!m_state.settings.rotationEnabled || !m_dialer) {
        return;
    }
    // A connect or a change under way goes on; the period runs on from the timer's ticks.
    if (m_dialer->offer(ConnectionEvent::RotationTick).verdict != Verdict::Accept) {
        return;
    }
    runChanges(ChangeKind::Rotation);
}

void LineChanger::changeLineNow()
{
    if (!m_dialer) {
        return;
    }
    const int code = m_state.languageCode;
    if (coolDownTimer->isActive()) {
        // The cool-down runs from the press: the refusal says how long it still lasts. The box
        // does not wait for the user: a change running meanwhile must dial on.
        const qint64 left = kCoolDownTotalMs - (nowMs() - m_coolDownStartMs);
        const qint64 seconds = std::max<qint64>(1, (left + 999) / 1000);
        m_prompt.notice(applicationTitle(code),
                        pickText(code, changemsg::TooOftenWait).arg(seconds),
                        Prompt::Icon::Warning);
        return;
    }
    if (!m_state.settings.hotKeyEnabled) {
        startCoolDown(); // a press with the change switched off still starts the cool-down
        return;
    }
    const Transition t = m_dialer->offer(ConnectionEvent::HotKey);
    if (t.verdict != Verdict::Accept) {
        // A connect or a change under way is not cut short.
        if ((t.effects & TellRefusal) != 0) {
            m_prompt.notice(applicationTitle(code), pickText(code, changemsg::TooOften),
                            Prompt::Icon::Warning);
        }
        return;
    }
    startCoolDown();
    m_hotKeyRun = true;
    m_hotKeyMoveOns = 0;
    runChanges(ChangeKind::HotKey);
}

void LineChanger::startCoolDown()
{
    m_coolDownStartMs = nowMs();
    m_coolDownTail = false;
    coolDownTimer->setInterval(kCoolDownMs);
    coolDownTimer->start();
}

void LineChanger::onCoolDownTick()
{
    // The second period keeps the timer on without holding the window's thread in a wait: a
    // wait here would hold up a rotation or a redial that comes due meanwhile.
    if (!m_coolDownTail) {
        m_coolDownTail = true;
        coolDownTimer->setInterval(kCoolDownTailMs);
        return;
    }
    m_coolDownTail = false;
    coolDownTimer->stop();
    coolDownTimer->setInterval(kCoolDownMs);
}

void LineChanger::onRedialPoll()
{
    // Only a connection that was up can drop; a connect or a change under way reports its own
    // end.
    if (!m_dialer || m_dialer->offer(ConnectionEvent::RedialPoll).verdict != Verdict::Accept) {
        return;
    }
    const auto status = m_ras.status(m_state.dial.rasHandle);
    const std::uint32_t state =
        status ? status.value().state : std::uint32_t(platform::raserror::InvalidPortHandle);
    if (state != platform::rasstate::Disconnected) {
        return;
    }
    const int code = m_state.languageCode;
    m_state.dial.connected = false;
    showStatus(pickText(code, changemsg::Dropped));
    if (m_services.showBalloon) {
        m_services.showBalloon(pickText(code, changemsg::DroppedTitle),
                               pickText(code, changemsg::DroppedText));
    }
    if (m_state.dial.routesLoaded) {
        m_routes.removeBypassRoutes();
        m_state.dial.routesLoaded = false;
    }
    if (!m_dialer->connectionLost()) {
        return; // the user stopped during the hang-up: nothing is dialed
    }

    if (m_state.settings.redialEnabled) {
        if (m_dialer->connectLine() == DialRequest::Done) {
            ++m_redialCount;
        }
        const int seconds = m_state.settings.redialInterval;
        // Seconds as the timer's milliseconds; a value past the settings' limit would overflow
        // them, and leaves the poll as it was (as does 0, no usable interval).
        if (seconds > 0 && seconds <= settings::kMaxIntervalSeconds) {
            redialTimer->setInterval(seconds * 1000);
        }
    }
    if (m_redialCount >= kRedialLimit) {
        redialTimer->stop();
    }
}

} // namespace qv::dialer
