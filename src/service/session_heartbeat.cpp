// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/session_heartbeat.h"

#include "common/app_state.h"
#include "common/language.h"
#include "common/prompt.h"
#include "platform/ras.h"
#include "service/http.h"
#include "service/request_layer.h"
#include "service/service_request.h"
#include "service/session_texts.h"

#include <QTimer>

namespace qv::service {

namespace {

constexpr int kHeartbeatIntervalMs = 218000;

QString decimal(quint64 value)
{
    return QString::number(value);
}

} // namespace

SessionHeartbeat::SessionHeartbeat(AppState& state, platform::Ras& ras,
                                   std::function<QDateTime()> now, Prompt& prompt,
                                   SessionHooks hooks, QObject* parent)
  : QObject(parent)
  , m_state(state)
  , m_ras(ras)
  , m_now(std::move(now))
  , m_prompt(prompt)
  , m_hooks(std::move(hooks))
  , m_heartbeatTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("sessionHeartbeat"));
    m_heartbeatTimer->setObjectName(QStringLiteral("statuscheck"));
    m_heartbeatTimer->setInterval(kHeartbeatIntervalMs);
    connect(m_heartbeatTimer, &QTimer::timeout, this, &SessionHeartbeat::sendHeartbeat);
}

SessionHeartbeat::~SessionHeartbeat() = default;

void SessionHeartbeat::sendHeartbeat()
{
    // A connection dialled with the account's own password is none of the service's business;
    // the monitor never starts the timer for it, and a tick that comes anyway sends nothing.
    if (m_state.dial.ownPassword || isWaiting()) {
        return;
    }
    const platform::RasHandle handle = m_state.dial.rasHandle;
    const auto status = m_ras.status(handle);
    if (!status || status.value().state != platform::rasstate::Connected) {
        // The monitor notices the loss and stops the timer.
        return;
    }

    platform::RasStatistics counters;
    if (const auto read = m_ras.statistics(handle)) {
        counters = read.value();
    }
    QString tunnelAddress;
    if (const auto projection = m_ras.projection(handle)) {
        tunnelAddress = QString::fromStdString(projection.value());
    }
    // The server as dialled, from the connection's phone-book entry while it still exists; the
    // value set at dial time stays otherwise.
    std::string entryName = m_state.dial.entryName.toStdString();
    for (const auto& connection : m_ras.connections()) {
        if (connection.handle == handle) {
            entryName = connection.entryName;
        }
    }
    if (const auto entry = m_ras.entry(entryName)) {
        m_state.dial.serverIp = QString::fromStdString(entry.value().phoneNumber);
    }

    const qint64 onlineMs =
        m_state.dial.startTime.msecsTo(m_now ? m_now() : QDateTime::currentDateTime());
    const FormFields fields{
        {QStringLiteral("serverip"), m_state.dial.serverIp},
        {QStringLiteral("userpeerip"), m_state.service.clientPublicIp},
        {QStringLiteral("clientip"), tunnelAddress},
        {QStringLiteral("uniqueid"), m_state.dial.uniqueId},
        {QStringLiteral("username"), m_state.account.name},
        {QStringLiteral("xmitdata"), decimal(counters.bytesSent)},
        {QStringLiteral("recvdata"), decimal(counters.bytesReceived)},
        {QStringLiteral("onlinetime"), QString::number(onlineMs)},
    };
    m_request = ServiceRequest::post(serviceUrl(m_state.service.host, path::Heartbeat), fields,
                                     kFormReadTimeoutMs, kShortReplyBytes, this);
    connect(m_request, &ServiceRequest::finished, this, &SessionHeartbeat::onReply);
}

void SessionHeartbeat::onReply(const HttpReply& reply)
{
    m_request = nullptr;
    // Any failure is silent: the next tick tries again.
    if (!reply.ok() || reply.text != QLatin1String(kTooManyComputersToken)) {
        return;
    }
    if (m_hooks.disconnect) {
        m_hooks.disconnect();
    }
    // The disconnect stops the timer; this one stops it also when no dialer is wired.
    m_heartbeatTimer->stop();
    const int code = m_state.languageCode;
    if (m_hooks.showStatus) {
        m_hooks.showStatus(pickText(code, sessionmsg::Disconnected));
    }
    m_prompt.message(applicationTitle(code), pickText(code, sessionmsg::TooManyComputers));
}

void SessionHeartbeat::watchConnection(bool serviceCredentials)
{
    if (serviceCredentials) {
        m_heartbeatTimer->start();
    } else {
        stop();
    }
}

void SessionHeartbeat::stop()
{
    m_heartbeatTimer->stop();
    delete m_request; // abandons the report
}

} // namespace qv::service
