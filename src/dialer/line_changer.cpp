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

#include <QTimer>

namespace qv::dialer {

namespace {

constexpr int kRedialPollMs = 20000;
constexpr int kRotationDefaultMs = 30000;
// The cool-down of the one-key change: a first period of 15 s, then a second one of 12 s during
// which the timer stays on and presses are still refused, 27 s in all.
constexpr int kCoolDownMs = 15000;
constexpr int kCoolDownTailMs = 12000;
// From this many redials in one run on, the poll stops itself after each drop it handles.
constexpr int kRedialLimit = 200;
// The shortest rotation period the settings accept, in seconds.
constexpr int kMinRotationSeconds = 30;

// Marks a change of line as running for its whole extent.
class ChangeScope
{
public:
    explicit ChangeScope(bool& flag)
      : m_flag(flag)
    {
        m_flag = true;
    }
    ~ChangeScope() { m_flag = false; }
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;

private:
    bool& m_flag;
};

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

bool LineChanger::wait(int ms)
{
    if (m_services.delayWithMessages && !m_services.delayWithMessages(ms)) {
        return false; // the program is ending
    }
    // The user's Disconnect during the wait ends the change: it must not dial on.
    return !m_dialer || m_dialer->userDisconnects() == m_disconnectsAtStart;
}

void LineChanger::attachDialer(Dialer* dialer)
{
    m_dialer = dialer;
    connect(dialer, &Dialer::userDialStarted, this, &LineChanger::onUserDialStarted);
    connect(dialer, &Dialer::connected, this, &LineChanger::onConnected);
    connect(dialer, &Dialer::disconnected, this, &LineChanger::onDisconnected);
    connect(dialer, &Dialer::rotationRestartDue, this, &LineChanger::onRotationRestartDue);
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
    if (const auto seconds = rotationSeconds()) {
        rotationTimer->setInterval((*seconds + 10) * 1000);
        rotationTimer->start();
    }
}

void LineChanger::onConnected()
{
    redialTimer->start();
}

void LineChanger::onDisconnected(bool byUser)
{
    redialTimer->stop();
    if (byUser) {
        rotationTimer->stop();
    }
}

void LineChanger::onRotationRestartDue()
{
    const auto seconds = rotationSeconds();
    if (!seconds || !rotationTimer->isActive()) {
        return;
    }
    // A failed line is replaced by the next one at once instead of at the end of the period.
    rotationTimer->stop();
    if (m_services.delayWithMessages) {
        (void)m_services.delayWithMessages(1000); // the step below sees an ending program itself
    }
    rotationTimer->setInterval((*seconds + 10) * 1000);
    onRotationTick();
    rotationTimer->start();
}

bool LineChanger::cleanTraces()
{
    showStatus(pickText(m_state.languageCode, changemsg::Cleaning));
    if (!wait(1000)) {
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
    // so that it does not dial the same line again; the first row when that is not listed.
    int row = -1;
    if (const auto start = m_dialer->currentLineRow()) {
        row = model.rowOfId(*start);
    }
    if (row < 0 && m_selection.dialedLine) {
        const QString dialed = m_selection.dialedLine();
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
    if (!m_state.settings.rotationEnabled || m_changing || !m_dialer) {
        return;
    }
    const ChangeScope scope(m_changing);
    m_disconnectsAtStart = m_dialer->userDisconnects();
    showStatus(pickText(m_state.languageCode, changemsg::NextLine));
    if (!wait(1000)) {
        return;
    }
    m_dialer->disconnectForChange();
    // Cleaning comes after the hang-up here; a failure leaves the connection down until the next
    // tick.
    if (m_state.settings.rotationCleans && !cleanTraces()) {
        return;
    }
    if (!chooseNextLine() || !wait(2000)) {
        return;
    }
    m_dialer->connectForChange();
}

void LineChanger::changeLineNow()
{
    if (coolDownTimer->isActive() || m_changing) {
        // During the cool-down, and while a change is still running, a request is refused. The
        // box does not wait for the user: a change running meanwhile has its connection down
        // and must dial on.
        m_prompt.notice(applicationTitle(m_state.languageCode),
                        pickText(m_state.languageCode, changemsg::TooOften), Prompt::Icon::Warning);
        return;
    }
    if (m_state.settings.hotKeyEnabled && m_dialer) {
        const ChangeScope scope(m_changing);
        m_disconnectsAtStart = m_dialer->userDisconnects();
        showStatus(pickText(m_state.languageCode, changemsg::NextLine));
        if (!wait(2000)) {
            startCoolDown();
            return;
        }
        // Cleaning comes before the hang-up here; a failure ends the change without a cool-down.
        if (m_state.settings.hotKeyCleans && !cleanTraces()) {
            if (m_dialer->userDisconnects() != m_disconnectsAtStart) {
                startCoolDown();
            }
            return;
        }
        // The focused row is where the change goes on from; without one, from the line dialed.
        // It is read before the tree takes the focus, which would make its first row current.
        const auto focused = focusedRow();
        if (m_selection.focusList) {
            m_selection.focusList();
        }
        if (focused) {
            m_dialer->setCurrentLineRow(focused);
        }
        m_dialer->disconnectForChange();
        if (chooseNextLine() && wait(2000)) {
            m_dialer->connectForChange();
        }
    }
    startCoolDown();
}

void LineChanger::startCoolDown()
{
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
    if (m_changing || !m_dialer) {
        // A change of line is replacing the connection; it dials the next one itself.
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
    m_dialer->returnToIdle();
    m_dialer->releaseDial();
    m_dialer->dialWatchdog->stop();
    m_state.dial.expiryReminderCount = 0;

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
