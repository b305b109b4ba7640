// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <systemd/sd-bus.h>
#include <thread>
#include <utility>
#include <vector>

namespace qv::test {

// A stand-in for the polkit authority on a test's private system bus: answers CheckAuthorization
// from a table of actions (allowed or not, and after how long, as when the user is asked to
// authenticate), keeping every action it was asked about. An action not in the table is refused.
// Answers that wait do not hold up the others.
class FakePolkit
{
public:
    // The answer for one action; a default Rule, which is what an action missing from the table
    // gets, refuses at once.
    struct Rule
    {
        bool allowed = false;
        // How long the reply is held back after the call arrives: 2000 gives an answer about two
        // seconds later, because the bus thread checks for due replies at least every 10 ms.
        int delayMs = 0;
    };

    FakePolkit(const std::string& address, std::map<std::string, Rule> rules)
      : m_rules(std::move(rules))
    {
        sd_bus_new(&m_bus);
        sd_bus_set_address(m_bus, address.c_str());
        sd_bus_set_bus_client(m_bus, 1);
        // m_ok is false when the bus could not be reached, the object could not be exported or the
        // well-known name could not be taken; the thread below starts either way.
        m_ok =
            sd_bus_start(m_bus) >= 0 &&
            sd_bus_add_object_vtable(m_bus, nullptr, "/org/freedesktop/PolicyKit1/Authority",
                                     "org.freedesktop.PolicyKit1.Authority", kVtable, this) >= 0 &&
            sd_bus_request_name(m_bus, "org.freedesktop.PolicyKit1", 0) >= 0;
        // From here on the bus thread owns the connection: it dispatches calls into check and
        // sends the delayed replies.
        m_thread = std::thread([this] {
            while (!m_stop) {
                // Every pending message is dispatched before any due reply is sent, because
                // answerDue runs only once sd_bus_process reports nothing left.
                if (sd_bus_process(m_bus, nullptr) > 0) {
                    continue;
                }
                answerDue();
                // The timeout is in microseconds, so this sleeps at most 10 ms; that bounds both
                // how late a delayed answer comes and how long the destructor waits for the loop
                // to see m_stop.
                sd_bus_wait(m_bus, 10000);
            }
        });
    }
    ~FakePolkit()
    {
        // The thread is joined before m_waiting and the bus are touched here, since it uses both
        // without a lock.
        m_stop = true;
        m_thread.join();
        // Calls that are still waiting are never answered; only their references are dropped.
        for (auto& w : m_waiting) {
            sd_bus_message_unref(w.call);
        }
        sd_bus_flush_close_unref(m_bus);
    }
    FakePolkit(const FakePolkit&) = delete;
    FakePolkit& operator=(const FakePolkit&) = delete;

    bool ok() const { return m_ok; }
    std::vector<std::string> actions()
    {
        // The test's thread reads the list while check appends to it on the bus thread, so both
        // take m_mutex and this returns a copy.
        std::lock_guard lock(m_mutex);
        return m_actions;
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Waiting
    {
        sd_bus_message* call;
        bool allowed;
        Clock::time_point due;
    };

    // Reads the subject struct (its kind, then a skipped details dictionary) and then the action
    // id, leaving the remaining arguments unread; a malformed call returns the negative code, and
    // sd-bus answers it with an error.
    static int check(sd_bus_message* m, void* self, sd_bus_error*)
    {
        auto* fake = static_cast<FakePolkit*>(self);
        const char* kind = nullptr;
        int r = sd_bus_message_enter_container(m, 'r', "sa{sv}");
        if (r >= 0) {
            r = sd_bus_message_read(m, "s", &kind);
        }
        if (r >= 0) {
            r = sd_bus_message_skip(m, "a{sv}");
        }
        if (r >= 0) {
            r = sd_bus_message_exit_container(m);
        }
        const char* action = nullptr;
        if (r >= 0) {
            r = sd_bus_message_read(m, "s", &action);
        }
        if (r < 0) {
            return r;
        }
        Rule rule;
        {
            std::lock_guard lock(fake->m_mutex);
            fake->m_actions.emplace_back(action);
            if (const auto it = fake->m_rules.find(action); it != fake->m_rules.end()) {
                rule = it->second;
            }
        }
        // Keeps a reference to the call so it can be answered later; returning 1 without a reply
        // leaves the call open until answerDue sends one.
        fake->m_waiting.push_back({sd_bus_message_ref(m), rule.allowed,
                                   Clock::now() + std::chrono::milliseconds(rule.delayMs)});
        // A rule with no delay is answered here, before the handler returns.
        fake->answerDue();
        return 1;
    }

    void answerDue()
    {
        const auto now = Clock::now();
        for (auto it = m_waiting.begin(); it != m_waiting.end();) {
            if (it->due > now) {
                ++it;
                continue;
            }
            sd_bus_message* reply = nullptr;
            // The reply is (allowed, not a challenge, empty details); the last 0 is the element
            // count of the a{ss} array.
            if (sd_bus_message_new_method_return(it->call, &reply) >= 0 &&
                sd_bus_message_append(reply, "(bba{ss})", it->allowed ? 1 : 0, 0, 0) >= 0) {
                sd_bus_send(m_bus, reply, nullptr);
            }
            sd_bus_message_unref(reply);
            sd_bus_message_unref(it->call);
            // erase returns the next element, so no entry is skipped.
            it = m_waiting.erase(it);
        }
    }

    static inline const sd_bus_vtable kVtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("CheckAuthorization", "(sa{sv})sa{ss}us", "(bba{ss})", check, 0),
        SD_BUS_VTABLE_END,
    };

    sd_bus* m_bus = nullptr;
    bool m_ok = false;
    std::map<std::string, Rule> m_rules;
    std::vector<Waiting> m_waiting; // touched by the fake's thread only
    std::atomic<bool> m_stop{false};
    // Guards m_actions; m_rules is only read after construction.
    std::mutex m_mutex;
    std::vector<std::string> m_actions;
    std::thread m_thread;
};

} // namespace qv::test
