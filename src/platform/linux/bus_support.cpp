// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/bus_support.h"

namespace qv::platform {

BusConnection connectBus(const std::string& address, int& result)
{
    sd_bus* bus = nullptr;
    // With no address the system bus is opened; otherwise each setup step runs only while the ones
    // before it succeeded, so result holds the first failure.
    if (address.empty()) {
        result = sd_bus_open_system(&bus);
    } else {
        result = sd_bus_new(&bus);
        if (result >= 0) {
            result = sd_bus_set_address(bus, address.c_str());
        }
        if (result >= 0) {
            result = sd_bus_set_bus_client(bus, 1);
        }
        if (result >= 0) {
            result = sd_bus_start(bus);
        }
    }
    // Wrapping before the check lets reset() close a bus that a later step failed on.
    BusConnection connection(bus);
    if (result < 0) {
        connection.reset();
    }
    return connection;
}

} // namespace qv::platform
