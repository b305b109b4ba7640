// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/update_reminder.h"

#include "common/app_state.h"
#include "common/language.h"
#include "service/session_texts.h"
#include "service/sign_in_flow.h"

#include <QTimer>

namespace qv::service {

namespace {

// 15 seconds between ticks: the ticks at 15 and 30 seconds after the start can show balloons, and
// the third, at 45 seconds, only stops the timer.
constexpr int kReminderIntervalMs = 15000;
// Balloons shown after one sign-in.
constexpr int kMaxUpdateHints = 2;

} // namespace

UpdateReminder::UpdateReminder(AppState& state, Balloon showBalloon, QObject* parent)
  : QObject(parent)
  , m_state(state)
  , m_showBalloon(std::move(showBalloon))
  , m_reminderTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("updateReminder"));
    m_reminderTimer->setObjectName(QStringLiteral("vercheck"));
    m_reminderTimer->setInterval(kReminderIntervalMs);
    connect(m_reminderTimer, &QTimer::timeout, this, &UpdateReminder::remindOfUpdate);
}

UpdateReminder::~UpdateReminder() = default;

void UpdateReminder::remindOfUpdate()
{
    // The count lives in AppState; once it reaches two, a tick stops the timer instead of showing
    // anything.
    if (m_state.updateHintCount >= kMaxUpdateHints) {
        m_reminderTimer->stop();
        return;
    }
    if (m_state.service.latestVersion == QLatin1String(kAnnouncedVersion) && m_showBalloon) {
        const int code = m_state.languageCode;
        m_showBalloon(pickText(code, sessionmsg::UpdateTitle),
                      pickText(code, sessionmsg::UpdateText));
    }
    // Counted on every tick, also when no balloon was shown, so the timer stops at the third tick
    // whatever the version.
    ++m_state.updateHintCount;
}

} // namespace qv::service
