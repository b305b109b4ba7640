// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>
#include <systemd/sd-bus.h>

namespace qv::platform {

// Closes a connection, sending what is still queued first.
struct BusClose
{
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using BusConnection = std::unique_ptr<sd_bus, BusClose>;

// Connects as a client to the system bus (address empty) or to the bus at `address` (tests run
// their own), for backends that open a connection per operation. Null when it fails, with the
// negative errno in `result`.
BusConnection connectBus(const std::string& address, int& result);

// A message (a call or a reply), released at the end of its scope.
struct BusMessage
{
    explicit BusMessage(sd_bus_message* message = nullptr)
      : m(message)
    {
    }
    BusMessage(BusMessage&& other) noexcept
      : m(other.m)
    {
        other.m = nullptr;
    }
    BusMessage(const BusMessage&) = delete;
    BusMessage& operator=(const BusMessage&) = delete;
    BusMessage& operator=(BusMessage&&) = delete;
    ~BusMessage() { sd_bus_message_unref(m); }

    sd_bus_message* m = nullptr;
};

// The error a failed call fills in, freed at the end of its scope.
struct BusError
{
    BusError() = default;
    BusError(const BusError&) = delete;
    BusError& operator=(const BusError&) = delete;
    ~BusError() { sd_bus_error_free(&e); }

    sd_bus_error e = SD_BUS_ERROR_NULL;
};

} // namespace qv::platform
