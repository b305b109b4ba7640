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

#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include <QTreeView>

namespace qv::dialer {

namespace {

constexpr int kRedialPollMs = 20000;
constexpr int kRotationDefaultMs = 30000;
constexpr int kCoolDownMs = 15000;
// The cool-down's second half: the timer stays on (and presses are refused) during this wait.
constexpr int kCoolDownTailMs = 12000;
// From this many redials in one run on, the poll stops itself after each drop it handles.
constexpr int kRedialLimit = 200;

bool on(const QString& flag)
{
    return flag == QLatin1String("2");
}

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
                         LineChangerWidgets widgets, LineChangerServices services, QObject* parent)
  : QObject(parent)
  , m_state(state)
  , m_prompt(prompt)
  , m_ras(ras)
  , m_lines(lines)
  , m_routes(routes)
  , m_w(widgets)
  , m_services(std::move(services))
{
    setObjectName(QStringLiteral("lineChanger"));
    auto timer = [this](const char* name, int intervalMs) {
        auto* t = new QTimer(this);
        t->setObjectName(QString::fromLatin1(name));
        t->setInterval(intervalMs);
        return t;
    };
    autodialstatus = timer("autodialstatus", kRedialPollMs);
    autochangeline = timer("autochangeline", kRotationDefaultMs);
    onechangetime = timer("onechangetime", kCoolDownMs);
    connect(autodialstatus, &QTimer::timeout, this, &LineChanger::autodialstatusTimer);
    connect(autochangeline, &QTimer::timeout, this, &LineChanger::autochangelineTimer);
    connect(onechangetime, &QTimer::timeout, this, &LineChanger::onechangetimeTimer);
}

LineChanger::~LineChanger() = default;

bool LineChanger::wait(int ms)
{
    return m_services.delayWithMessages ? m_services.delayWithMessages(ms) : true;
}

void LineChanger::showStatus(const QString& text)
{
    if (m_w.statuslabel) {
        m_w.statuslabel->setText(text);
    }
}

bool LineChanger::cleanTraces()
{
    showStatus(pickText(m_state.LanguageCode, changemsg::Cleaning));
    if (!wait(1000)) {
        return false;
    }
    const bool cookies = !m_services.clearCookies || m_services.clearCookies();
    return cookies && (!m_services.clearUrlCache || m_services.clearUrlCache());
}

std::optional<quint64> LineChanger::focusedRow() const
{
    const QModelIndex focused = m_w.vt1 ? m_w.vt1->currentIndex() : QModelIndex();
    if (!focused.isValid() || focused.row() >= m_lines.rowCount()) {
        return std::nullopt;
    }
    return m_lines.rowId(focused.row());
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
    // one, when there is no start row, or when the list was rebuilt without it.
    int next = 0;
    if (const auto start = m_dialer->CurrentLineNode()) {
        const int row = model.rowOfId(*start);
        if (row >= 0 && row + 1 < model.rowCount()) {
            next = row + 1;
        }
    }
    const quint64 id = model.rowId(next);
    if (m_w.vt1 && m_w.vt1->selectionModel()) {
        const QModelIndex index = model.index(next, 0);
        m_w.vt1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                              QItemSelectionModel::Rows);
        m_w.vt1->scrollTo(index);
    }
    m_dialer->setCurrentLineNode(id);
    if (m_w.IPAddrTxt) {
        const int item = m_w.IPAddrTxt->findText(model.record(next).name, Qt::MatchExactly);
        if (item >= 0) {
            m_w.IPAddrTxt->setCurrentIndex(item);
        }
    }
    return true;
}

void LineChanger::autochangelineTimer()
{
    if (!on(m_state.AutoChangeEnabled) || m_changing || !m_dialer) {
        return;
    }
    const ChangeScope scope(m_changing);
    showStatus(pickText(m_state.LanguageCode, changemsg::NextLine));
    if (!wait(1000)) {
        return;
    }
    m_dialer->btn_disconn2Click();
    // Cleaning comes after the hang-up here; a failure leaves the connection down until the next
    // tick.
    if (on(m_state.AutoChangeCleans) && !cleanTraces()) {
        return;
    }
    if (!chooseNextLine() || !wait(2000)) {
        return;
    }
    m_dialer->btn_conn2Click();
}

void LineChanger::onechangelineClick()
{
    if (onechangetime->isActive() || m_changing) {
        // During the cool-down, and while a change is still running, a request is refused.
        m_prompt.message(applicationTitle(m_state.LanguageCode),
                         pickText(m_state.LanguageCode, changemsg::TooOften),
                         Prompt::Icon::Warning);
        return;
    }
    if (on(m_state.HotKeyEnabled) && m_dialer) {
        const ChangeScope scope(m_changing);
        showStatus(pickText(m_state.LanguageCode, changemsg::NextLine));
        if (!wait(2000)) {
            return;
        }
        // Cleaning comes before the hang-up here; a failure ends the change without a cool-down.
        if (on(m_state.HotKeyCleans) && !cleanTraces()) {
            return;
        }
        if (m_w.vt1) {
            m_w.vt1->setFocus();
        }
        m_dialer->setCurrentLineNode(focusedRow());
        m_dialer->btn_disconn2Click();
        if (chooseNextLine() && wait(2000)) {
            m_dialer->btn_conn2Click();
        }
    }
    onechangetime->start();
}

void LineChanger::onechangetimeTimer()
{
    wait(kCoolDownTailMs);
    onechangetime->stop();
}

void LineChanger::autodialstatusTimer()
{
    if (m_changing || !m_dialer) {
        // A change of line is replacing the connection; it dials the next one itself.
        return;
    }
    const auto status = m_ras.status(m_state.RasConnHandle);
    const std::uint32_t state =
        status ? status.value().state : std::uint32_t(platform::raserror::InvalidPortHandle);
    if (state != platform::rasstate::Disconnected) {
        return;
    }
    const int code = m_state.LanguageCode;
    m_state.VpnConnected = false;
    showStatus(pickText(code, changemsg::Dropped));
    if (m_services.showBalloon) {
        m_services.showBalloon(pickText(code, changemsg::DroppedTitle),
                               pickText(code, changemsg::DroppedText));
    }
    if (m_state.RoutesLoaded) {
        m_routes.delroutes();
        m_state.RoutesLoaded = false;
    }
    m_dialer->RestoreIdleControls();
    m_dialer->ReleaseDialEntry();
    m_dialer->dialupcheck->stop();
    m_state.ExpiryReminderCount = 0;

    if (on(m_state.RedialEnabled)) {
        if (m_dialer->btn_connClick() == DialRequest::Done) {
            ++m_redialCount;
        }
        bool number = false;
        const int seconds = m_state.RedialInterval.toInt(&number);
        if (!m_state.RedialInterval.isEmpty() && number && seconds > 0) {
            autodialstatus->setInterval(seconds * 1000);
        }
    }
    if (m_redialCount >= kRedialLimit) {
        autodialstatus->stop();
    }
}

} // namespace qv::dialer
