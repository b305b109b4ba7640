// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/listeners.h"

#include "server/service.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <microhttpd.h>
#include <mutex>
#include <netdb.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace qv::server {

namespace {

using Clock = std::chrono::steady_clock;

// The address to listen on, resolved; throws when it is not ADDRESS:PORT.
sockaddr_storage resolve(const std::string& listen, socklen_t& length, bool& v6)
{
    const auto colon = listen.rfind(':');
    const std::string digits =
        colon == std::string::npos ? std::string() : listen.substr(colon + 1);
    int port = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (colon == std::string::npos || colon == 0 || ec != std::errc() ||
        ptr != digits.data() + digits.size() || port <= 0 || port > 65535) {
        throw std::runtime_error("not an ADDRESS:PORT: " + listen);
    }
    std::string host = listen.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), digits.c_str(), &hints, &found) != 0 || !found) {
        throw std::runtime_error("cannot listen on " + listen + ": unknown address");
    }
    sockaddr_storage address{};
    std::memcpy(&address, found->ai_addr, found->ai_addrlen);
    length = found->ai_addrlen;
    v6 = found->ai_family == AF_INET6;
    ::freeaddrinfo(found);
    return address;
}

std::string remoteAddress(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr) {
        return {};
    }
    char text[INET6_ADDRSTRLEN] = {};
    const sockaddr* sa = info->client_addr;
    if (sa->sa_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, text,
                    sizeof text);
    } else if (sa->sa_family == AF_INET6) {
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, text,
                    sizeof text);
    }
    return text;
}

std::string header(MHD_Connection* connection, const char* name)
{
    const char* v = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
    return v ? v : std::string();
}

MHD_Result send(MHD_Connection* connection, const Reply& reply)
{
    MHD_Response* response = MHD_create_response_from_buffer(
        reply.body.size(), const_cast<char*>(reply.body.data()), MHD_RESPMEM_MUST_COPY);
    if (!response) {
        return MHD_NO;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.contentType.c_str());
    if (!reply.allow.empty()) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, reply.allow.c_str());
    }
    const MHD_Result queued =
        MHD_queue_response(connection, static_cast<unsigned>(reply.status), response);
    MHD_destroy_response(response);
    return queued;
}

Reply text(int status, std::string body)
{
    Reply r;
    r.status = status;
    r.contentType = "text/plain; charset=utf-8";
    r.body = std::move(body);
    return r;
}

} // namespace

// One listening address.
struct Listeners::Slot
{
    Impl* owner = nullptr;
    std::string listen;
    bool control = false;
    MHD_Daemon* daemon = nullptr;
};

// One request in progress, from its request line to its reply.
struct Request
{
    std::string target; // as sent: path with the raw query
    bool started = false;
    bool stalled = false; // set aside once already; answer now
    std::string body;
};

// One open connection, for the time limit of its requests.
struct Watched
{
    int fd = -1;
    Clock::time_point since; // start of the current request (or the connection)
    bool suspended = false;
};

struct Listeners::Impl
{
    Impl(Service& svc, Limits lim)
      : service(svc)
      , limits(lim)
    {
    }

    Service& service;
    Limits limits;

    std::mutex mutex; // the slots
    std::vector<std::unique_ptr<Slot>> slots;
    std::unique_ptr<Slot> admin;

    std::mutex watchMutex; // watched connections and stalled requests
    std::condition_variable watchWake;
    bool watchStop = false;
    std::map<MHD_Connection*, Watched> watched;
    std::multimap<Clock::time_point, std::pair<MHD_Connection*, Slot*>> stalled;
    std::thread watcher;

    void open(Slot& slot);
    void close(Slot& slot);
    void applyRefusals();
    void resumeStalled(const Slot* slot);
    void watchLoop();

    MHD_Result handle(Slot& slot, MHD_Connection* connection, const char* method,
                      const char* uploadData, std::size_t* uploadSize, Request& request);
    MHD_Result answerControl(MHD_Connection* connection, const std::string& method,
                             const Request& request);
    Incoming incoming(Slot& slot, MHD_Connection* connection, const std::string& method,
                      const Request& request) const;
};

namespace {

void* onRequestLine(void* /*cls*/, const char* uri, MHD_Connection* /*connection*/)
{
    auto* request = new Request;
    request->target = uri ? uri : "";
    return request;
}

void onRequestDone(void* cls, MHD_Connection* connection, void** context,
                   MHD_RequestTerminationCode /*why*/)
{
    delete static_cast<Request*>(*context);
    *context = nullptr;
    // The next request of a kept-alive connection has its own time.
    auto* impl = static_cast<Listeners::Impl*>(cls);
    std::lock_guard lock(impl->watchMutex);
    if (const auto it = impl->watched.find(connection); it != impl->watched.end()) {
        it->second.since = Clock::now();
    }
}

void onConnection(void* cls, MHD_Connection* connection, void** /*socketContext*/,
                  MHD_ConnectionNotificationCode what)
{
    auto* impl = static_cast<Listeners::Impl*>(cls);
    std::lock_guard lock(impl->watchMutex);
    if (what == MHD_CONNECTION_NOTIFY_STARTED) {
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        impl->watched[connection] = Watched{info ? info->connect_fd : -1, Clock::now(), false};
    } else {
        // Called before the socket is closed, so the watcher never touches a reused descriptor.
        impl->watched.erase(connection);
    }
}

MHD_Result onRequest(void* cls, MHD_Connection* connection, const char* /*url*/, const char* method,
                     const char* /*version*/, const char* uploadData, std::size_t* uploadSize,
                     void** context)
{
    auto* slot = static_cast<Listeners::Slot*>(cls);
    auto* request = static_cast<Request*>(*context);
    if (!request) {
        return MHD_NO;
    }
    return slot->owner->handle(*slot, connection, method, uploadData, uploadSize, *request);
}

} // namespace

Incoming Listeners::Impl::incoming(Slot& slot, MHD_Connection* connection,
                                   const std::string& method, const Request& request) const
{
    Incoming in;
    in.listen = slot.listen;
    in.remoteAddr = remoteAddress(connection);
    in.method = method;
    in.target = request.target;
    in.userAgent = header(connection, MHD_HTTP_HEADER_USER_AGENT);
    in.accept = header(connection, MHD_HTTP_HEADER_ACCEPT);
    in.contentType = header(connection, MHD_HTTP_HEADER_CONTENT_TYPE);
    in.body = request.body;
    return in;
}

MHD_Result Listeners::Impl::handle(Slot& slot, MHD_Connection* connection, const char* method,
                                   const char* uploadData, std::size_t* uploadSize,
                                   Request& request)
{
    if (!request.started) {
        request.started = true;
        // A body announced larger than allowed is refused before it is read.
        const std::string length = header(connection, MHD_HTTP_HEADER_CONTENT_LENGTH);
        unsigned long long announced = 0;
        const auto [ptr, ec] =
            std::from_chars(length.data(), length.data() + length.size(), announced);
        if (!length.empty() && ec == std::errc() && ptr == length.data() + length.size() &&
            announced > limits.bodyBytes) {
            return send(connection, text(413, "request body too large\n"));
        }
        return MHD_YES;
    }
    if (*uploadSize != 0) {
        if (request.body.size() + *uploadSize > limits.bodyBytes) {
            // A body sent without its length is cut as soon as it passes the limit: the
            // connection is closed (no reply can be sent in the middle of a body).
            return MHD_NO;
        }
        request.body.append(uploadData, *uploadSize);
        *uploadSize = 0;
        return MHD_YES;
    }
    const std::string verb = method ? method : "";
    if (slot.control) {
        return answerControl(connection, verb, request);
    }
    const Incoming in = incoming(slot, connection, verb, request);
    if (request.stalled) {
        return send(connection, service.answer(in));
    }
    Service::Received received = service.receive(in);
    if (received.stallMs <= 0) {
        return send(connection, received.reply);
    }
    // Set aside without holding this thread; taken up again when the stall is over.
    request.stalled = true;
    std::lock_guard lock(watchMutex);
    MHD_suspend_connection(connection);
    if (const auto it = watched.find(connection); it != watched.end()) {
        it->second.suspended = true;
    }
    stalled.emplace(Clock::now() + std::chrono::milliseconds(received.stallMs),
                    std::make_pair(connection, &slot));
    watchWake.notify_all();
    return MHD_YES;
}

MHD_Result Listeners::Impl::answerControl(MHD_Connection* connection, const std::string& method,
                                          const Request& request)
{
    const std::string path = request.target.substr(0, request.target.find('?'));
    const FormFields f = parseForm(method == "POST" ? request.body : std::string());
    auto get = [&f](std::string_view name) {
        const std::string* v = findField(f, name);
        return v ? *v : std::string();
    };
    if (method == "GET" && path == "/admin/health") {
        // The process id tells a starter that it reached its own service.
        MHD_Response* response =
            MHD_create_response_from_buffer(2, const_cast<char*>("ok"), MHD_RESPMEM_PERSISTENT);
        if (!response) {
            return MHD_NO;
        }
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE,
                                "text/plain; charset=utf-8");
        MHD_add_response_header(response, "X-Qv-Pid", std::to_string(::getpid()).c_str());
        const MHD_Result queued = MHD_queue_response(connection, 200, response);
        MHD_destroy_response(response);
        return queued;
    }
    if (method == "POST" && path == "/admin/fault") {
        Fault fault;
        const std::string listen = get("listen");
        if (listen.empty() || !parseFault(get("fault"), fault)) {
            return send(connection, text(400, "listen=ADDRESS:PORT|* and fault=refuse|stall:MS|"
                                              "status:CODE|body:TEXT|none, optional path=PART\n"));
        }
        fault.pathFilter = get("path");
        service.setFault(listen, fault);
        applyRefusals();
        return send(connection, text(200, "ok"));
    }
    if (method == "POST" && path == "/admin/clear") {
        service.clearFaults();
        applyRefusals();
        return send(connection, text(200, "ok"));
    }
    if (method == "POST" && path == "/admin/clock") {
        long long seconds = 0;
        const std::string v = get("advance");
        const auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), seconds);
        if (v.empty() || ec != std::errc() || ptr != v.data() + v.size()) {
            return send(connection, text(400, "advance=SECONDS\n"));
        }
        if (!service.advanceClock(seconds)) {
            return send(connection, text(400, "advance moves the clock too far\n"));
        }
        return send(connection, text(200, "ok"));
    }
    return send(connection, text(404, "not found\n"));
}

void Listeners::Impl::open(Slot& slot)
{
    socklen_t length = 0;
    bool v6 = false;
    sockaddr_storage address = resolve(slot.listen, length, v6);
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME |
                     MHD_USE_ERROR_LOG;
    if (v6) {
        flags |= MHD_USE_IPv6;
    }
    MHD_Daemon* daemon =
        MHD_start_daemon(flags, 0, nullptr, nullptr, &onRequest, &slot,               //
                         MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&address), //
                         MHD_OPTION_CONNECTION_LIMIT, limits.maxConnections,          //
                         MHD_OPTION_CONNECTION_TIMEOUT, limits.idleSeconds,           //
                         MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits.headerBytes,      //
                         MHD_OPTION_LISTEN_BACKLOG_SIZE, limits.backlog,              //
                         MHD_OPTION_URI_LOG_CALLBACK, &onRequestLine, this,           //
                         MHD_OPTION_NOTIFY_COMPLETED, &onRequestDone, this,           //
                         MHD_OPTION_NOTIFY_CONNECTION, &onConnection, this,           //
                         MHD_OPTION_END);
    (void)length;
    if (!daemon) {
        throw std::runtime_error("cannot listen on " + slot.listen);
    }
    slot.daemon = daemon;
}

void Listeners::Impl::close(Slot& slot)
{
    if (!slot.daemon) {
        return;
    }
    // A listener may not stop with requests set aside: they are taken up first (their clients
    // see the connection close).
    resumeStalled(&slot);
    MHD_stop_daemon(slot.daemon);
    slot.daemon = nullptr;
}

void Listeners::Impl::applyRefusals()
{
    std::lock_guard lock(mutex);
    for (auto& slot : slots) {
        const bool refuse = service.faultKind(slot->listen) == Fault::Kind::Refuse;
        if (refuse && slot->daemon) {
            close(*slot);
        } else if (!refuse && !slot->daemon) {
            open(*slot);
        }
    }
}

void Listeners::Impl::resumeStalled(const Slot* slot)
{
    std::lock_guard lock(watchMutex);
    for (auto it = stalled.begin(); it != stalled.end();) {
        if (slot && it->second.second != slot) {
            ++it;
            continue;
        }
        MHD_Connection* connection = it->second.first;
        if (const auto w = watched.find(connection); w != watched.end()) {
            w->second.suspended = false;
            w->second.since = Clock::now();
        }
        MHD_resume_connection(connection);
        it = stalled.erase(it);
    }
}

void Listeners::Impl::watchLoop()
{
    const auto limit = std::chrono::seconds(limits.requestSeconds);
    // Checked a few times per allowed request time, so a slow client goes soon after its time.
    const auto period = std::max<Clock::duration>(std::chrono::milliseconds(50), limit / 10);
    std::unique_lock lock(watchMutex);
    while (!watchStop) {
        const auto now = Clock::now();
        // Stalled requests whose time has come.
        while (!stalled.empty() && stalled.begin()->first <= now) {
            MHD_Connection* connection = stalled.begin()->second.first;
            if (const auto w = watched.find(connection); w != watched.end()) {
                w->second.suspended = false;
                w->second.since = now;
            }
            MHD_resume_connection(connection);
            stalled.erase(stalled.begin());
        }
        // Connections over their time: cut, so their thread and place go to other clients.
        // The descriptor is still open here: a connection leaves `watched` before it is closed.
        for (auto& [connection, w] : watched) {
            if (!w.suspended && w.fd >= 0 && now - w.since > limit) {
                ::shutdown(w.fd, SHUT_RDWR);
                w.since = Clock::time_point::max() - limit; // once is enough
            }
        }
        auto wake = now + period;
        if (!stalled.empty()) {
            wake = std::min(wake, stalled.begin()->first);
        }
        watchWake.wait_until(lock, wake);
    }
}

Listeners::Listeners(Service& service, std::vector<std::string> listens, std::string admin,
                     Limits limits)
  : m_impl(std::make_unique<Impl>(service, limits))
{
    for (auto& l : listens) {
        auto slot = std::make_unique<Slot>();
        slot->owner = m_impl.get();
        slot->listen = std::move(l);
        m_impl->slots.push_back(std::move(slot));
    }
    if (!admin.empty()) {
        m_impl->admin = std::make_unique<Slot>();
        m_impl->admin->owner = m_impl.get();
        m_impl->admin->listen = std::move(admin);
        m_impl->admin->control = true;
    }
}

Listeners::~Listeners()
{
    stop();
}

void Listeners::start()
{
    Impl& impl = *m_impl;
    impl.watchStop = false;
    impl.watcher = std::thread([&impl] { impl.watchLoop(); });
    try {
        std::lock_guard lock(impl.mutex);
        for (auto& slot : impl.slots) {
            if (impl.service.faultKind(slot->listen) != Fault::Kind::Refuse) {
                impl.open(*slot);
            }
        }
        if (impl.admin) {
            impl.open(*impl.admin);
        }
    } catch (...) {
        stop();
        throw;
    }
}

void Listeners::stop()
{
    Impl& impl = *m_impl;
    if (impl.admin) {
        impl.close(*impl.admin);
    }
    {
        std::lock_guard lock(impl.mutex);
        for (auto& slot : impl.slots) {
            impl.close(*slot);
        }
    }
    {
        std::lock_guard lock(impl.watchMutex);
        impl.watchStop = true;
    }
    impl.watchWake.notify_all();
    if (impl.watcher.joinable()) {
        impl.watcher.join();
    }
}

} // namespace qv::server
