// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "service/session_hooks.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <functional>

class QTimer;

namespace qv {
struct AppState;
class Prompt;
namespace platform {
class Ras;
}
} // namespace qv

namespace qv::service {

// The reply by which the service says that the account has more computers online than it may.
inline constexpr char kTooManyComputersToken[] = "9f3e7a1c5b8d2e6f0a4c7b1d3e5f8a20";

// The session heartbeat: while a connection dialled with credentials issued by the service is
// up, it reports the connection (addresses, dial identifier, account, traffic, time online) to
// the service every 218 s. The service answers an account with too many computers online with a
// fixed token; the heartbeat then ends the connection and tells the user. Any other reply, and
// any failure to reach the service, changes nothing: the next tick tries again.
//
// The timer `statuscheck` is this object's; the connection monitor starts and stops it.
class ServiceRequest;
struct HttpReply;

class SessionHeartbeat final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionHeartbeat)

public:
    // now gives the local date and time (the online time runs from dial.startTime to it).
    SessionHeartbeat(AppState& state, platform::Ras& ras, std::function<QDateTime()> now,
                     Prompt& prompt, SessionHooks hooks, QObject* parent = nullptr);
    ~SessionHeartbeat() override;

    // `statuscheck`, 218 s, off at creation.
    QTimer* heartbeatTimer() const { return m_heartbeatTimer; }

    // One heartbeat (a tick of the timer): the report goes out at once, the reply is acted on
    // when it arrives. A tick while the previous report still waits for its reply sends nothing.
    void sendHeartbeat();
    // True while a report waits for its reply.
    bool isWaiting() const { return !m_request.isNull(); }

    // A connection came up: the heartbeat watches it when the service issued its credentials,
    // and stops otherwise.
    void watchConnection(bool serviceCredentials);
    // The watch over the connection ended; a report still waiting is abandoned, so that no
    // reply about the old connection acts on a later one.
    void stop();

private:
    void onReply(const HttpReply& reply);

    AppState& m_state;
    platform::Ras& m_ras;
    std::function<QDateTime()> m_now;
    Prompt& m_prompt;
    SessionHooks m_hooks;
    QTimer* m_heartbeatTimer = nullptr;
    QPointer<ServiceRequest> m_request;
};

} // namespace qv::service
