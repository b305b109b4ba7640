// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/systemd_services.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <systemd/sd-bus.h>

namespace qv::platform {

namespace {

constexpr char kManagerName[] = "org.freedesktop.systemd1";
constexpr char kManagerPath[] = "/org/freedesktop/systemd1";
constexpr char kManagerInterface[] = "org.freedesktop.systemd1.Manager";
// Longest unit name the manager accepts.
constexpr std::size_t kMaxUnitName = 255;

struct BusUnref
{
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using BusPtr = std::unique_ptr<sd_bus, BusUnref>;

// A unit name is letters, digits and ":-_.\@" only, as the manager requires; anything else is
// refused before it reaches the bus.
bool isUnitName(std::string_view unit)
{
    if (unit.empty() || unit.size() > kMaxUnitName) {
        return false;
    }
    for (const char c : unit) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == ':' || c == '-' || c == '_' || c == '.' ||
                           c == '\\' || c == '@';
        if (!plain) {
            return false;
        }
    }
    return true;
}

Result<BusPtr> openBus(const std::string& address)
{
    sd_bus* bus = nullptr;
    int r = 0;
    if (address.empty()) {
        r = sd_bus_open_system(&bus);
    } else {
        r = sd_bus_new(&bus);
        if (r >= 0) {
            r = sd_bus_set_address(bus, address.c_str());
        }
        if (r >= 0) {
            r = sd_bus_set_bus_client(bus, 1);
        }
        if (r >= 0) {
            r = sd_bus_start(bus);
        }
    }
    if (r < 0) {
        sd_bus_unref(bus);
        return Error{-r, std::string("the system bus cannot be reached: ") + std::strerror(-r)};
    }
    return BusPtr(bus);
}

// A failed call as an error: the manager's own message when it gave one.
Error callError(int r, const sd_bus_error& e)
{
    const int code = r < 0 ? -r : EIO;
    std::string text = e.message != nullptr ? e.message : std::strerror(code);
    if (sd_bus_error_has_name(&e, SD_BUS_ERROR_ACCESS_DENIED) ||
        sd_bus_error_has_name(&e, "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired")) {
        text = "not permitted: restarting services needs administrator rights (" + text + ")";
    } else if (sd_bus_error_has_name(&e, SD_BUS_ERROR_SERVICE_UNKNOWN) ||
               sd_bus_error_has_name(&e, SD_BUS_ERROR_NAME_HAS_NO_OWNER)) {
        text = "the service manager does not run on this system (" + text + ")";
    }
    return Error{code, text};
}

// Calls a method of the manager; the reply (to unref) or the error. `unknownUnit` tells
// whether the manager said it has no unit file of that name.
template<class... Args>
Result<sd_bus_message*> callManager(sd_bus* bus, std::uint64_t timeoutUs, const char* method,
                                    bool& unknownUnit, const char* signature, Args... args)
{
    unknownUnit = false;
    sd_bus_message* call = nullptr;
    int r = sd_bus_message_new_method_call(bus, &call, kManagerName, kManagerPath,
                                           kManagerInterface, method);
    if (r >= 0) {
        r = sd_bus_message_append(call, signature, args...);
    }
    if (r < 0) {
        sd_bus_message_unref(call);
        return Error{-r, std::strerror(-r)};
    }
    sd_bus_error e = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    r = sd_bus_call(bus, call, timeoutUs, &e, &reply);
    sd_bus_message_unref(call);
    if (r < 0) {
        unknownUnit = sd_bus_error_has_name(&e, "org.freedesktop.DBus.Error.FileNotFound") ||
                      sd_bus_error_has_name(&e, "org.freedesktop.systemd1.NoSuchUnit");
        Error error = callError(r, e);
        sd_bus_error_free(&e);
        sd_bus_message_unref(reply);
        return error;
    }
    sd_bus_error_free(&e);
    return reply;
}

} // namespace

SystemdServices::SystemdServices(std::string busAddress, std::uint64_t timeoutUs)
  : m_busAddress(std::move(busAddress))
  , m_timeoutUs(timeoutUs)
{
}

Result<bool> SystemdServices::installed(std::string_view unit)
{
    if (!isUnitName(unit)) {
        return Error{EINVAL, "not a service name: " + std::string(unit)};
    }
    auto bus = openBus(m_busAddress);
    if (!bus) {
        return bus.error();
    }
    const std::string name(unit);
    bool unknownUnit = false;
    auto reply = callManager(bus.value().get(), m_timeoutUs, "GetUnitFileState", unknownUnit, "s",
                             name.c_str());
    if (!reply) {
        // The manager answers a name it has no unit file for with "file not found".
        if (unknownUnit) {
            return false;
        }
        return reply.error();
    }
    const char* state = nullptr;
    const int read = sd_bus_message_read(reply.value(), "s", &state);
    sd_bus_message_unref(reply.value());
    if (read < 0) {
        return Error{-read, "unexpected answer of the service manager"};
    }
    return true;
}

Status SystemdServices::restart(std::string_view unit)
{
    if (!isUnitName(unit)) {
        return Error{EINVAL, "not a service name: " + std::string(unit)};
    }
    auto bus = openBus(m_busAddress);
    if (!bus) {
        return bus.error();
    }
    const std::string name(unit);
    bool unknownUnit = false;
    auto reply = callManager(bus.value().get(), m_timeoutUs, "RestartUnit", unknownUnit, "ss",
                             name.c_str(), "replace");
    if (!reply) {
        return reply.error();
    }
    sd_bus_message_unref(reply.value());
    return success();
}

} // namespace qv::platform
