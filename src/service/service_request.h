// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "service/http.h"

#include <QObject>
#include <memory>

namespace qv::service {

// One request to the account service, run off the window's thread: the transfer runs on a
// worker of the request pool and its reply comes back as finished() on the thread that made the
// request, which therefore never waits on the network. Destroying the request, or calling
// cancel(), abandons the transfer: the worker stops within a moment and finished() is never
// emitted. After finished() the request deletes itself (later), so a parent never holds spent
// requests.
class ServiceRequest final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ServiceRequest)

public:
    // Starts the call at once.
    explicit ServiceRequest(HttpCall call, QObject* parent = nullptr);
    ~ServiceRequest() override;

    // A form post (no redirects) and a document fetch (redirects followed), each with its
    // endpoint's reply cap.
    static ServiceRequest* post(const QString& url, const FormFields& fields, int readTimeoutMs,
                                qsizetype replyCap, QObject* parent);
    static ServiceRequest* get(const QString& url, int readTimeoutMs, qsizetype replyCap,
                               QObject* parent);

    // Abandons the transfer; nothing is reported afterwards.
    void cancel();
    // True until the reply was reported or the request abandoned.
    bool isRunning() const { return m_running; }

signals:
    void finished(const qv::service::HttpReply& reply);

private:
    struct Shared;
    void deliver(const HttpReply& reply);

    std::shared_ptr<Shared> m_shared;
    bool m_running = true;
};

} // namespace qv::service
