// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <systemd/sd-bus.h>
#include <thread>
#include <utility>
#include <vector>

namespace qv::test {

// A stand-in for systemd's manager on a test's private bus: the parts the services backend calls,
// answering from a table of unit files (a unit's state, or the name of the error the manager
// gives for it) and keeping every call it was sent.
class FakeServiceManager
{
public:
    FakeServiceManager(const std::string& address, std::map<std::string, std::string> units)
      : m_units(std::move(units))
    {
        sd_bus_new(&m_bus);
        sd_bus_set_address(m_bus, address.c_str());
        sd_bus_set_bus_client(m_bus, 1);
        // False when the bus, the exported object or the well-known name failed; the thread runs
        // regardless.
        m_ok = sd_bus_start(m_bus) >= 0 &&
               sd_bus_add_object_vtable(m_bus, nullptr, "/org/freedesktop/systemd1",
                                        "org.freedesktop.systemd1.Manager", kVtable, this) >= 0 &&
               sd_bus_request_name(m_bus, "org.freedesktop.systemd1", 0) >= 0;
        m_thread = std::thread([this] {
            while (!m_stop) {
                // Loops straight back while messages are being dispatched, and waits up to 100 ms
                // (the timeout is in microseconds) when idle, so stopping can take about that
                // long.
                if (sd_bus_process(m_bus, nullptr) == 0) {
                    sd_bus_wait(m_bus, 100000);
                }
            }
        });
    }
    ~FakeServiceManager()
    {
        m_stop = true;
        // The join comes before the bus is closed because the thread is still using it until then.
        m_thread.join();
        sd_bus_flush_close_unref(m_bus);
    }
    bool ok() const { return m_ok; }
    std::vector<std::string> calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    // The unit's entry: its state, or an error name (containing "Error" or "systemd1.").
    static int answer(sd_bus_message* m, void* self, sd_bus_error* error, bool restart)
    {
        auto* fake = static_cast<FakeServiceManager*>(self);
        const char* name = nullptr;
        const char* mode = nullptr;
        // RestartUnit carries the unit and a mode; GetUnitFileState carries only the unit.
        const int r = restart ? sd_bus_message_read(m, "ss", &name, &mode)
                              : sd_bus_message_read(m, "s", &name);
        if (r < 0) {
            return r;
        }
        {
            std::lock_guard lock(fake->m_mutex);
            // Recorded before the table lookup, so calls for unknown units are kept too, e.g.
            // "RestartUnit a.service replace" or "GetUnitFileState a.service".
            fake->m_calls.push_back((restart ? "RestartUnit " : "GetUnitFileState ") +
                                    std::string(name) + (restart ? " " + std::string(mode) : ""));
        }
        // Read without the mutex because only the constructor writes m_units.
        const auto it = fake->m_units.find(name);
        // A unit missing from the table gets the FileNotFound error.
        if (it == fake->m_units.end()) {
            return sd_bus_error_setf(error, "org.freedesktop.DBus.Error.FileNotFound",
                                     "No such file or directory");
        }
        // Any entry containing a dot is used as an error name:
        // "org.freedesktop.systemd1.NoSuchUnit" for b.service gives that error with the text
        // "refused for b.service", while "enabled" goes back as the state. sd_bus_error_setf
        // returns a negative code, which makes sd-bus send the error.
        if (it->second.find('.') != std::string::npos) {
            return sd_bus_error_setf(error, it->second.c_str(), "refused for %s", name);
        }
        // Every restart that succeeds answers with the same job path.
        return restart ? sd_bus_reply_method_return(m, "o", "/org/freedesktop/systemd1/job/7")
                       : sd_bus_reply_method_return(m, "s", it->second.c_str());
    }
    static int getUnitFileState(sd_bus_message* m, void* self, sd_bus_error* error)
    {
        return answer(m, self, error, false);
    }
    static int restartUnit(sd_bus_message* m, void* self, sd_bus_error* error)
    {
        return answer(m, self, error, true);
    }
    static inline const sd_bus_vtable kVtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("GetUnitFileState", "s", "s", getUnitFileState, 0),
        SD_BUS_METHOD("RestartUnit", "ss", "o", restartUnit, 0),
        SD_BUS_VTABLE_END,
    };

    sd_bus* m_bus = nullptr;
    bool m_ok = false;
    std::map<std::string, std::string> m_units;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::thread m_thread;
};

} // namespace qv::test
