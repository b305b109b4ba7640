// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <atomic>
#include <httplib.h>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qv::test {

// A loopback address of its own for each call in this process (127.x.y.z, derived from the
// process id), so servers on the fixed ports of the service do not meet those of other test
// programs running at the same time.
inline std::string uniqueLoopbackAddress()
{
    static std::atomic<unsigned> counter{0};
    const unsigned value = static_cast<unsigned>(::getpid()) * 16u + counter++ % 16u;
    return "127." + std::to_string(10 + (value >> 16) % 200) + "." +
           std::to_string((value >> 8) & 0xFF) + "." + std::to_string(value & 0xFF);
}

// One request as a LoopbackServer received it.
struct SeenRequest
{
    std::string method;
    std::string target; // path with the raw query
    std::string userAgent;
    std::string accept;
    std::string contentType;
    std::string body;
};

// A small HTTP server on a loopback address, run on its own thread, that records every request.
// Routes are added before start().
class LoopbackServer
{
public:
    LoopbackServer() = default;
    ~LoopbackServer() { stop(); }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Listens on address:port (port 0: any free port). False when the address is taken.
    bool start(const std::string& address, int port = 0)
    {
        m_address = address;
        if (port == 0) {
            m_port = server.bind_to_any_port(address);
            if (m_port <= 0) {
                return false;
            }
        } else if (server.bind_to_port(address, port)) {
            m_port = port;
        } else {
            return false;
        }
        m_thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) {
            std::this_thread::yield(); // stop() only works once the loop runs
        }
        return true;
    }
    void stop()
    {
        if (m_thread.joinable()) {
            server.stop();
            m_thread.join();
        }
    }

    // Routes whose requests are recorded before the handler runs.
    void Get(const std::string& path, httplib::Server::Handler handler)
    {
        server.Get(path, recording(std::move(handler)));
    }
    void Post(const std::string& path, httplib::Server::Handler handler)
    {
        server.Post(path, recording(std::move(handler)));
    }

    QString base() const
    {
        return QString::fromStdString("http://" + m_address + ":" + std::to_string(m_port));
    }
    std::vector<SeenRequest> seen() const
    {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

    httplib::Server server;

private:
    httplib::Server::Handler recording(httplib::Server::Handler handler)
    {
        return [this, handler](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(m_mutex);
                m_seen.push_back({req.method, req.target, req.get_header_value("User-Agent"),
                                  req.get_header_value("Accept"),
                                  req.get_header_value("Content-Type"), req.body});
            }
            handler(req, res);
        };
    }

    std::string m_address;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<SeenRequest> m_seen;
};

} // namespace qv::test
