// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "service/session_hooks.h"

#include <QObject>
#include <QPointer>

class QTimer;

namespace qv {
struct AppState;
class Prompt;
} // namespace qv

namespace qv::service {

// The account's expiry check: while a connection dialled with credentials issued by the service
// is up, it asks the service every 15 minutes whether the account may still be used. An expired
// account, a used-up trial or a faulty account ends the connection with a message; an account
// with three days or fewer left gets a tray reminder, at most twice per connection. When the
// service host cannot be reached the alternate host is asked, and a host that answers there
// becomes the service host; when neither answers nothing happens until the next tick.
//
// The timer `datecheck` is this object's; the connection monitor starts and stops it.
class ServiceRequest;
struct HttpReply;

class ExpiryCheck final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExpiryCheck)

public:
    ExpiryCheck(AppState& state, Prompt& prompt, SessionHooks hooks, QObject* parent = nullptr);
    ~ExpiryCheck() override;

    // `datecheck`, 15 minutes, off at creation.
    QTimer* expiryTimer() const { return m_expiryTimer; }

    // One check (a tick of the timer): the question goes out at once, the answer is acted on
    // when it arrives. A tick while the previous check still waits asks nothing.
    void checkExpiry();
    // True while a check waits for its answer.
    bool isWaiting() const { return !m_request.isNull(); }

    // A connection came up: the check watches it when the service issued its credentials.
    void watchConnection(bool serviceCredentials);
    // The watch over the connection ended; a check still waiting is abandoned.
    void stop();

private:
    void ask(const QString& host, bool alternate);
    void onReply(const HttpReply& reply, bool alternate);
    void judge(const QString& text);
    void endConnection(int languageCode, const QString& message);

    AppState& m_state;
    Prompt& m_prompt;
    SessionHooks m_hooks;
    QTimer* m_expiryTimer = nullptr;
    QPointer<ServiceRequest> m_request;
};

} // namespace qv::service
