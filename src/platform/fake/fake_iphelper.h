// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/iphelper.h"

#include <optional>
#include <string>
#include <vector>

namespace qv::platform {

// The network configuration for tests: fixture tables that the test fills, routes that
// createRoute and deleteRoute really add to and take from the table, and switches for the
// failures a caller must cope with.
class FakeIpHelper final : public IpHelper
{
public:
    bool load() override;
    Result<std::vector<AdapterInfo>> adapters() override;
    Result<std::vector<NeighbourEntry>> neighbours() override;
    Result<std::vector<RouteEntry>> routes() override;
    RouteStatus createRoute(const RouteEntry& route) override;
    RouteStatus deleteRoute(const RouteEntry& route) override;
    std::string errorText(int code) const override;
    int notSupportedCode() const override;

    // The tables. routes() hands out routeTable sorted.
    std::vector<AdapterInfo> adapterTable;
    std::vector<NeighbourEntry> neighbourTable;
    std::vector<RouteEntry> routeTable;

    bool loadSucceeds = true;
    std::optional<Error> adaptersError;
    std::optional<Error> neighboursError;
    std::optional<Error> routesError;
    // Route changes are refused for lack of rights.
    bool denyRouteChanges = false;
    // Route creation fails for another reason (as for an unknown interface).
    std::optional<RouteError> createError;

    // Every route asked for, in order, whether it succeeded or not.
    std::vector<RouteEntry> createRequests;
    std::vector<RouteEntry> deleteRequests;
    int loadCalls = 0;

    static constexpr int kNotSupported = 50;
    static constexpr int kAccessDenied = 5;
    static constexpr int kNotFound = 1168;
    static constexpr int kExists = 5010;
};

} // namespace qv::platform
