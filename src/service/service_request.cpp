// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/service_request.h"

#include <QMetaObject>
#include <QMutex>
#include <QThreadPool>
#include <functional>
#include <set>

namespace qv::service {

// What the worker and the request share: the control that abandons the transfer, and the
// request to report to while it still wants the reply.
struct ServiceRequest::Shared
{
    TransferControl control;
    QMutex mutex;
    ServiceRequest* receiver = nullptr; // guarded by mutex
};

namespace {

// The workers of the service requests. Requests wait mostly on the network, so the pool allows
// more of them than there are processors: a heartbeat that hangs never holds up a sign-in or a
// line check. At the end of the program the requests still running are abandoned, so that its
// end waits for no service.
class RequestPool
{
public:
    RequestPool() { m_pool.setMaxThreadCount(16); }
    ~RequestPool()
    {
        {
            const QMutexLocker lock(&m_mutex);
            for (TransferControl* control : m_running) {
                control->cancel();
            }
        }
        m_pool.waitForDone();
    }
    RequestPool(const RequestPool&) = delete;
    RequestPool& operator=(const RequestPool&) = delete;

    static RequestPool& instance()
    {
        static RequestPool pool;
        return pool;
    }

    void start(std::function<void()> job) { m_pool.start(std::move(job)); }

    void enter(TransferControl* control)
    {
        const QMutexLocker lock(&m_mutex);
        m_running.insert(control);
    }
    void leave(TransferControl* control)
    {
        const QMutexLocker lock(&m_mutex);
        m_running.erase(control);
    }

private:
    QThreadPool m_pool;
    QMutex m_mutex;
    std::set<TransferControl*> m_running;
};

} // namespace

ServiceRequest::ServiceRequest(HttpCall call, QObject* parent)
  : QObject(parent)
  , m_shared(std::make_shared<Shared>())
{
    static const int registered = qRegisterMetaType<HttpReply>("qv::service::HttpReply");
    (void)registered;
    m_shared->receiver = this;
    RequestPool& pool = RequestPool::instance();
    pool.start([shared = m_shared, call = std::move(call), &pool] {
        pool.enter(&shared->control);
        HttpReply reply = performCall(call, &shared->control);
        pool.leave(&shared->control);
        const QMutexLocker lock(&shared->mutex);
        if (shared->receiver == nullptr) {
            return; // abandoned
        }
        // Queued to the request's thread; a request destroyed before the call runs takes the
        // call with it.
        QMetaObject::invokeMethod(
            shared->receiver,
            [receiver = shared->receiver, reply = std::move(reply)] { receiver->deliver(reply); },
            Qt::QueuedConnection);
    });
}

ServiceRequest::~ServiceRequest()
{
    cancel();
}

ServiceRequest* ServiceRequest::post(const QString& url, const FormFields& fields,
                                     int readTimeoutMs, qsizetype replyCap, QObject* parent)
{
    HttpCall call;
    call.url = url;
    call.post = true;
    call.fields = fields;
    call.readTimeoutMs = readTimeoutMs;
    call.replyCap = replyCap;
    return new ServiceRequest(std::move(call), parent);
}

ServiceRequest* ServiceRequest::get(const QString& url, int readTimeoutMs, qsizetype replyCap,
                                    QObject* parent)
{
    HttpCall call;
    call.url = url;
    call.readTimeoutMs = readTimeoutMs;
    call.replyCap = replyCap;
    return new ServiceRequest(std::move(call), parent);
}

void ServiceRequest::cancel()
{
    if (!m_running) {
        return;
    }
    m_running = false;
    {
        const QMutexLocker lock(&m_shared->mutex);
        m_shared->receiver = nullptr;
    }
    m_shared->control.cancel();
}

void ServiceRequest::deliver(const HttpReply& reply)
{
    if (!m_running) {
        return;
    }
    m_running = false;
    {
        const QMutexLocker lock(&m_shared->mutex);
        m_shared->receiver = nullptr;
    }
    deleteLater();
    emit finished(reply);
}

} // namespace qv::service
