// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/listeners.h"

#include "server/service.h"

#include <charconv>
#include <chrono>
#include <httplib.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace qv::server {

namespace {

constexpr std::size_t kMaxBodyBytes = 16 * 1024;

void splitAddress(const std::string& listen, std::string& host, int& port)
{
    const auto colon = listen.rfind(':');
    const std::string digits =
        colon == std::string::npos ? std::string() : listen.substr(colon + 1);
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (colon == std::string::npos || colon == 0 || ec != std::errc() ||
        ptr != digits.data() + digits.size() || port <= 0 || port > 65535) {
        throw std::runtime_error("not an ADDRESS:PORT: " + listen);
    }
    host = listen.substr(0, colon);
}

void send(httplib::Response& res, int status, const std::string& body)
{
    res.status = status;
    res.set_content(body, "text/plain; charset=utf-8");
}

} // namespace

Listeners::Listeners(Service& service, std::vector<std::string> listens, std::string admin)
  : m_service(service)
{
    for (auto& l : listens) {
        Slot slot;
        slot.listen = std::move(l);
        m_slots.push_back(std::move(slot));
    }
    m_admin.listen = std::move(admin);
}

Listeners::~Listeners()
{
    stop();
}

void Listeners::start()
{
    std::lock_guard lock(m_mutex);
    for (auto& slot : m_slots) {
        if (m_service.faultKind(slot.listen) != Fault::Kind::Refuse) {
            open(slot, false);
        }
    }
    if (!m_admin.listen.empty()) {
        open(m_admin, true);
    }
}

void Listeners::stop()
{
    close(m_admin);
    std::lock_guard lock(m_mutex);
    for (auto& slot : m_slots) {
        close(slot);
    }
}

void Listeners::close(Slot& slot)
{
    // A stop that arrives before the listening loop has started is not seen by the loop, so it
    // is repeated until the loop has really returned; a single stop could wait for ever.
    if (slot.server && slot.finished) {
        while (!slot.finished->load()) {
            slot.server->stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    if (slot.thread.joinable()) {
        slot.thread.join();
    }
    slot.server.reset();
    slot.finished.reset();
}

void Listeners::applyRefusals()
{
    std::lock_guard lock(m_mutex);
    for (auto& slot : m_slots) {
        const bool refuse = m_service.faultKind(slot.listen) == Fault::Kind::Refuse;
        if (refuse && slot.server) {
            close(slot);
        } else if (!refuse && !slot.server) {
            open(slot, false);
        }
    }
}

void Listeners::open(Slot& slot, bool control)
{
    std::string host;
    int port = 0;
    splitAddress(slot.listen, host, port);
    auto server = std::make_unique<httplib::Server>();
    server->new_task_queue = [] { return new httplib::ThreadPool(16); };
    server->set_payload_max_length(kMaxBodyBytes);
    server->set_read_timeout(10);
    // Address reuse only: sharing a port with another process (SO_REUSEPORT, the library's
    // default) would let two services on one address answer each other's clients.
    server->set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server->set_exception_handler([](const httplib::Request&, httplib::Response& res,
                                     std::exception_ptr) { send(res, 500, "internal error\n"); });

    httplib::Server::Handler handler;
    if (control) {
        handler = [this](const httplib::Request& req, httplib::Response& res) {
            const FormFields f = parseForm(req.method == "POST" ? req.body : std::string());
            auto get = [&f](std::string_view name) {
                const std::string* v = findField(f, name);
                return v ? *v : std::string();
            };
            if (req.method == "GET" && req.path == "/admin/health") {
                // The process id tells a starter that it reached its own service.
                res.set_header("X-Qv-Pid", std::to_string(::getpid()));
                send(res, 200, "ok");
            } else if (req.method == "POST" && req.path == "/admin/fault") {
                Fault fault;
                const std::string listen = get("listen");
                if (listen.empty() || !parseFault(get("fault"), fault)) {
                    send(res, 400,
                         "listen=ADDRESS:PORT|* and fault=refuse|stall:MS|status:CODE|"
                         "body:TEXT|none, optional path=PART\n");
                    return;
                }
                fault.pathFilter = get("path");
                m_service.setFault(listen, fault);
                applyRefusals();
                send(res, 200, "ok");
            } else if (req.method == "POST" && req.path == "/admin/clear") {
                m_service.clearFaults();
                applyRefusals();
                send(res, 200, "ok");
            } else if (req.method == "POST" && req.path == "/admin/clock") {
                long long seconds = 0;
                const std::string v = get("advance");
                const auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), seconds);
                if (v.empty() || ec != std::errc() || ptr != v.data() + v.size()) {
                    send(res, 400, "advance=SECONDS\n");
                    return;
                }
                m_service.advanceClock(seconds);
                send(res, 200, "ok");
            } else {
                send(res, 404, "not found\n");
            }
        };
    } else {
        handler = [this, listen = slot.listen](const httplib::Request& req,
                                               httplib::Response& res) {
            Incoming in;
            in.listen = listen;
            in.remoteAddr = req.remote_addr;
            in.method = req.method;
            in.target = req.target;
            in.userAgent = req.get_header_value("User-Agent");
            in.accept = req.get_header_value("Accept");
            in.contentType = req.get_header_value("Content-Type");
            in.body = req.body;
            const Reply reply = m_service.handle(in);
            res.status = reply.status;
            if (!reply.allow.empty()) {
                res.set_header("Allow", reply.allow);
            }
            res.set_content(reply.body, reply.contentType.c_str());
        };
    }
    server->Get(".*", handler);
    server->Post(".*", handler);
    server->Put(".*", handler);
    server->Patch(".*", handler);
    server->Delete(".*", handler);
    server->Options(".*", handler);

    if (!server->bind_to_port(host, port)) {
        throw std::runtime_error("cannot listen on " + slot.listen);
    }
    httplib::Server* raw = server.get();
    slot.server = std::move(server);
    slot.finished = std::make_shared<std::atomic<bool>>(false);
    slot.thread = std::thread([raw, finished = slot.finished] {
        raw->listen_after_bind();
        finished->store(true);
    });
}

} // namespace qv::server
