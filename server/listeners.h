// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace qv::server {

class Service;

// What one listener allows a client, so that slow, idle or greedy clients cannot take the
// service offline or its memory.
struct Limits
{
    unsigned maxConnections = 512;       // open connections per listener; more wait in the queue
    unsigned idleSeconds = 10;           // silence allowed in either direction
    unsigned requestSeconds = 20;        // time for a whole request and its reply
    std::size_t headerBytes = 32 * 1024; // request line and headers of one connection
    std::size_t bodyBytes = 16 * 1024;   // form body; larger ones are answered 413
    unsigned backlog = 1024;             // connections waiting to be accepted
};

// The HTTP side: one server per listening address, all answered by the same service, plus an
// optional control listener for tests and the demo. Each listener serves its connections from
// one thread waiting on all their sockets at once, so a slow client costs a connection, not a
// thread.
// A listener whose fault is "refuse" is closed, so connections to it are refused, and is opened
// again when the fault goes. A stalled request is set aside until its time comes, without
// holding a thread.
class Listeners final
{
public:
    Listeners(Service& service, std::vector<std::string> listens, std::string admin,
              Limits limits = {});
    ~Listeners();
    Listeners(const Listeners&) = delete;
    Listeners& operator=(const Listeners&) = delete;

    // Opens every listener (and the control listener); throws when an address cannot be bound.
    void start();
    // Closes every listener and every connection at once, stalled ones included.
    void stop();

    struct Slot;
    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace qv::server
