// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialer/dialer.h"

#include "common/app_state.h"
#include "netconfig/route_control.h"
#include "platform/platform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeView>

Q_LOGGING_CATEGORY(lcDialer, "qv.dialer")

namespace qv::dialer {

namespace {

// How long a hang-up is waited for, and the step of that wait.
constexpr int kHangUpWaitMs = 3000;
constexpr int kHangUpPollMs = 50;

void setEnabled(QWidget* w, bool on)
{
    if (w) {
        w->setEnabled(on);
    }
}

void stop(QTimer* t)
{
    if (t) {
        t->stop();
    }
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
               netconfig::RouteControl& routes, DialerWidgets widgets, DialerWindow window,
               DialerServices services, QObject* parent)
  : QObject(parent)
  , m_state(state)
  , m_platform(platform)
  , m_prompt(prompt)
  , m_routes(routes)
  , m_w(widgets)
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
    dialupstatus = timer("dialupstatus", 1000);
    dialupcheck = timer("dialupcheck", 14000);
    rast12 = timer("rast12", 4000);
    Timer2 = timer("Timer2", 1000);
    connect(dialupstatus, &QTimer::timeout, this, &Dialer::dialupstatusTimer);
    connect(dialupcheck, &QTimer::timeout, this, &Dialer::dialupcheckTimer);
    connect(rast12, &QTimer::timeout, this, &Dialer::rast12Timer);
    connect(Timer2, &QTimer::timeout, this, &Dialer::Timer2Timer);
}

Dialer::~Dialer() = default;

bool Dialer::busy() const
{
    return m_running > 0;
}

DialRequest Dialer::btn_connClick()
{
    return DialRequest::Refused;
}

DialRequest Dialer::btn_conn2Click()
{
    return DialRequest::Refused;
}

DialRequest Dialer::btn_disconnClick()
{
    return DialRequest::Refused;
}

DialRequest Dialer::btn_disconn2Click()
{
    return DialRequest::Refused;
}

void Dialer::dialupstatusTimer() {}

void Dialer::dialupcheckTimer() {}

void Dialer::rast12Timer() {}

void Dialer::Timer2Timer() {}

void Dialer::RestoreIdleControls()
{
    setEnabled(m_w.btn_speed, true);
    setEnabled(m_w.vt1, true);
    stop(rast12);
    stop(m_w.statuscheck);
    stop(m_w.datecheck);
    m_state.VpnConnected = false;
    setEnabled(m_w.IPAddrTxt, true);
    setEnabled(m_w.AreaTxt2, true);
    setEnabled(m_w.routetype, true);
    setEnabled(m_w.sCheckBox1, true);
    setEnabled(m_w.btn_conn, true);
    setEnabled(m_w.btn_disconn, false);
    setEnabled(m_w.rb_pptp, true);
    setEnabled(m_w.rb_lp2p, true);
    setEnabled(m_w.cesu, true);
    setEnabled(m_w.linenametxt, true);
    setEnabled(m_w.linenamesearch, true);
    m_state.VpnConnected = false;
}

void Dialer::ReleaseDialEntry()
{
    platform::Ras& ras = *m_platform.ras;
    // Waits until the handle reports the line down or is unknown, at most kHangUpWaitMs. The
    // wait does not serve the window: nothing may start before the old connection is gone.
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

    if (m_state.RasConnHandle != 0) {
        hangUpAndWait(m_state.RasConnHandle);
        m_state.RasConnHandle = 0;
    }
    // The connection state read by the watch is the one of the released dial: it is over.
    m_connectState = platform::rasstate::Disconnected;

    const std::string entryName = m_state.DialEntryName.toStdString();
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
