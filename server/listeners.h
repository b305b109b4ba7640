// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace qv::server {

class Service;

// The HTTP side: one server per listening address, all answered by the same service, plus an
// optional control listener for tests and the demo. A listener whose fault is "refuse" has its
// socket closed, so connections to it are refused, and is opened again when the fault goes.
class Listeners final
{
public:
    Listeners(Service& service, std::vector<std::string> listens, std::string admin);
    ~Listeners();
    Listeners(const Listeners&) = delete;
    Listeners& operator=(const Listeners&) = delete;

    // Opens every listener (and the control listener); throws when an address cannot be bound.
    void start();
    void stop();

private:
    struct Slot
    {
        std::string listen;
        std::unique_ptr<httplib::Server> server;
        std::thread thread;
        // Set by the listening thread when its loop has returned.
        std::shared_ptr<std::atomic<bool>> finished;
    };

    void open(Slot& slot, bool control);
    static void close(Slot& slot);
    // Closes the listeners that must refuse and reopens the others.
    void applyRefusals();

    Service& m_service;
    std::mutex m_mutex;
    std::vector<Slot> m_slots;
    Slot m_admin;
};

} // namespace qv::server
