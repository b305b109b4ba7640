// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/systemd_services.h"

#include "platform/linux/bus_support.h"

#include <cerrno>
#include <cstring>

namespace qv::platform {

namespace {

constexpr char kManagerName[] = "org.freedesktop.systemd1";
constexpr char kManagerPath[] = "/org/freedesktop/systemd1";
constexpr char kManagerInterface[] = "org.freedesktop.systemd1.Manager";
// Longest unit name the manager accepts.
constexpr std::size_t kMaxUnitName = 255;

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

// A connection for an operation on `unit`; a name that is not a unit's is refused before it.
Result<BusConnection> unitBus(std::string_view unit, const std::string& address)
{
    if (!isUnitName(unit)) {
        return Error{EINVAL, "not a service name: " + std::string(unit)};
    }
    int r = 0;
    BusConnection bus = connectBus(address, r);
    if (!bus) {
        return Error{-r, std::string("the system bus cannot be reached: ") + std::strerror(-r)};
    }
    return bus;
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

// Calls a method of the manager; the reply or the error. `unknownUnit` tells whether the manager
// said it has no unit file of that name.
template<class... Args>
Result<BusMessage> callManager(sd_bus* bus, std::uint64_t timeoutUs, const char* method,
                               bool& unknownUnit, const char* signature, Args... args)
{
    unknownUnit = false;
    BusMessage call;
    int r = sd_bus_message_new_method_call(bus, &call.m, kManagerName, kManagerPath,
                                           kManagerInterface, method);
    if (r >= 0) {
        r = sd_bus_message_append(call.m, signature, args...);
    }
    if (r < 0) {
        return Error{-r, std::strerror(-r)};
    }
    BusError e;
    BusMessage reply;
    r = sd_bus_call(bus, call.m, timeoutUs, &e.e, &reply.m);
    if (r < 0) {
        unknownUnit = sd_bus_error_has_name(&e.e, "org.freedesktop.DBus.Error.FileNotFound") ||
                      sd_bus_error_has_name(&e.e, "org.freedesktop.systemd1.NoSuchUnit");
        return callError(r, e.e);
    }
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
    auto bus = unitBus(unit, m_busAddress);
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
    if (const int read = sd_bus_message_read(reply.value().m, "s", &state); read < 0) {
        return Error{-read, "unexpected answer of the service manager"};
    }
    return true;
}

Status SystemdServices::restart(std::string_view unit)
{
    auto bus = unitBus(unit, m_busAddress);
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
    return success();
}

} // namespace qv::platform
