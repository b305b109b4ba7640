// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/expiry_check.h"

#include "common/app_state.h"
#include "common/language.h"
#include "common/prompt.h"
#include "common/text_helpers.h"
#include "service/http.h"
#include "service/request_layer.h"
#include "service/service_request.h"
#include "service/session_texts.h"

#include <QTimer>

namespace qv::service {

namespace {

// 900000 ms is 15 minutes between ticks.
constexpr int kExpiryIntervalMs = 900000;
// Reminders are shown while fewer than this many were shown during the connection.
constexpr int kMaxReminders = 2;
// A reminder is due when this many days or fewer are left.
constexpr int kReminderDays = 3;

} // namespace

// The timer is a child of this object and is destroyed with it. It is not started here, only by
// watchConnection.
ExpiryCheck::ExpiryCheck(AppState& state, Prompt& prompt, SessionHooks hooks, QObject* parent)
  : QObject(parent)
  , m_state(state)
  , m_prompt(prompt)
  , m_hooks(std::move(hooks))
  , m_expiryTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("expiryCheck"));
    m_expiryTimer->setObjectName(QStringLiteral("datecheck"));
    m_expiryTimer->setInterval(kExpiryIntervalMs);
    connect(m_expiryTimer, &QTimer::timeout, this, &ExpiryCheck::checkExpiry);
}

ExpiryCheck::~ExpiryCheck() = default;

void ExpiryCheck::checkExpiry()
{
    // Skipping here keeps at most one check out at a time. A fresh tick always starts on the
    // service host.
    if (isWaiting()) {
        return;
    }
    ask(m_state.service.host, false);
}

void ExpiryCheck::ask(const QString& host, bool alternate)
{
    const FormFields fields{
        {QStringLiteral("UserID"), m_state.account.name},
        {QStringLiteral("Upassword"), m_state.account.password},
    };
    // The flag captured in the lambda tells the reply handler which host was asked. m_request
    // becomes null again once the request object is destroyed.
    m_request = ServiceRequest::post(serviceUrl(host, path::ExpiryCheck, m_state.languageCode),
                                     fields, kFormReadTimeoutMs, kShortReplyBytes, this);
    connect(m_request, &ServiceRequest::finished, this,
            [this, alternate](const HttpReply& reply) { onReply(reply, alternate); });
}

void ExpiryCheck::onReply(const HttpReply& reply, bool alternate)
{
    // Cleared first so that isWaiting() is false during handling and the retry below can store its
    // own request.
    m_request = nullptr;
    if (!reply.ok()) {
        // Only a failure on the service host leads to a retry. A failed alternate attempt just
        // ends the check.
        if (!alternate) {
            ask(m_state.service.alternateHost, true);
        }
        return; // both hosts silent: the next tick tries again
    }
    if (alternate) {
        // A successful answer from the alternate host makes that host the one asked on later
        // ticks.
        m_state.service.host = m_state.service.alternateHost;
    }
    judge(reply.text);
}

void ExpiryCheck::judge(const QString& text)
{
    const int code = m_state.languageCode;
    // Only these three exact replies end the connection and stop the timer.
    if (text == QLatin1String("expire")) {
        endConnection(code, pickText(code, sessionmsg::AccountExpired));
    } else if (text == QLatin1String("useup")) {
        endConnection(code, pickText(code, sessionmsg::TrialUsedUp));
    } else if (text == QLatin1String("error")) {
        endConnection(code, pickText(code, sessionmsg::AccountFaulty));
    }

    // A count of 2 or more, or a negative one, means no more reminders for this connection.
    if (m_state.dial.expiryReminderCount >= kMaxReminders || m_state.dial.expiryReminderCount < 0) {
        return;
    }
    // A days-left reply looks like "remaind day:2". value() yields an empty string for a missing
    // part, and that empty label then fails the test below.
    const QStringList parts = SplitFields(text, QStringLiteral(":"));
    const QString label = parts.value(0);
    const QString days = parts.value(1);
    const QString chineseLabel = code == kLanguageTraditional
                                     ? ToTraditional(QStringLiteral("剩余天数"))
                                     : QStringLiteral("剩余天数");
    if (!ContainsText(label, QStringLiteral("remaind day")) && !ContainsText(label, chineseLabel)) {
        return;
    }
    bool whole = false;
    // For "2" the count is 2, which is 3 or fewer, so the balloon is shown. For "5" nothing
    // happens.
    const int count = days.toInt(&whole);
    if (!whole) {
        // The count of a days-left reply must be a whole number; anything else is reported to
        // the user with the text received, and the tick ends.
        m_prompt.message(applicationTitle(code),
                         pickText(code, sessionmsg::BadDayCount).arg(ShownServiceText(days)),
                         Prompt::Icon::Error);
        return;
    }
    if (count > kReminderDays) {
        return;
    }
    if (m_hooks.showBalloon) {
        m_hooks.showBalloon(pickText(code, sessionmsg::ExpiryTitle),
                            pickText(code, sessionmsg::ExpiryHead) + days +
                                pickText(code, sessionmsg::ExpiryTail));
    }
    // The count rises even when no balloon hook is set.
    ++m_state.dial.expiryReminderCount;
}

// The order is: drop the connection, stop further ticks, show the disconnected status, then give
// the message.
void ExpiryCheck::endConnection(int languageCode, const QString& message)
{
    if (m_hooks.disconnect) {
        m_hooks.disconnect();
    }
    m_expiryTimer->stop();
    if (m_hooks.showStatus) {
        m_hooks.showStatus(pickText(languageCode, sessionmsg::Disconnected));
    }
    m_prompt.message(applicationTitle(languageCode), message);
}

void ExpiryCheck::watchConnection(bool serviceCredentials)
{
    // Without service credentials the timer is left as it is.
    if (serviceCredentials) {
        m_expiryTimer->start();
    }
}

void ExpiryCheck::stop()
{
    m_expiryTimer->stop();
    // Deleting a null QPointer does nothing. Deleting a waiting request removes its connections,
    // so onReply is never called for it.
    delete m_request; // abandons the check
}

} // namespace qv::service
