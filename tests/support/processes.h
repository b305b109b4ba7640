// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// Processes that tests start: daemons, a private message bus, and work done in a child (as
// another user, or after giving up rights). Every wait has a deadline and every process is
// ended, by force when it does not end by itself, so that no test can hang on one. Plain C++,
// without Qt.
namespace qv::test {

// Checks the condition every 10 ms until it holds or the time is up; returns the condition.
bool pollUntil(const std::function<bool()>& condition, int timeoutMs = 10000);

// Starts a program (argv[0] is its path) with the test's environment; -1 when it cannot.
pid_t spawnProgram(const std::vector<std::string>& args);

// Asks the process to end (SIGTERM), kills it when it has not ended within graceMs, and reaps
// it. Sets pid to -1; does nothing for -1.
void endProcess(pid_t& pid, int graceMs = 5000);

// Runs body in a forked child and returns its exit status; -1 when a signal ended it or when it
// ran longer than timeoutMs (then it is killed). Call while the test has no other thread.
int runInChild(const std::function<int()>& body, int timeoutMs = 30000);

// A message bus of the test's own (dbus-daemon) on a socket in a folder of the test, ended
// with the object.
class PrivateBus
{
public:
    PrivateBus() = default;
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Writes the bus's configuration into folder and starts the bus. type is "system" or
    // "session"; policy holds the <policy> elements (and any <include>). False with the reason
    // in why when the bus did not come up.
    bool start(const std::string& folder, const std::string& type, const std::string& policy,
               std::string& why);
    void stop();

    // The address clients connect to ("unix:path=...").
    std::string address() const { return m_address; }
    pid_t pid() const { return m_pid; }

    // A policy that lets everyone own names and call everything.
    static std::string openPolicy();

private:
    pid_t m_pid = -1;
    std::string m_address;
};

} // namespace qv::test
