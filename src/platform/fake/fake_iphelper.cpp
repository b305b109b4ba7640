// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/fake/fake_iphelper.h"

#include <algorithm>

namespace qv::platform {

namespace {

// Two routes count as the same when these five fields match; any other field is not compared, so a
// route differing only there is treated as existing by createRoute and matched by deleteRoute.
bool sameRoute(const RouteEntry& a, const RouteEntry& b)
{
    return a.destination == b.destination && a.mask == b.mask && a.nextHop == b.nextHop &&
           a.ifIndex == b.ifIndex && a.metric1 == b.metric1;
}

} // namespace

// Counts every attempt. While loadSucceeds is false, every table read below also fails with
// kNotSupported, whether or not load was ever called.
bool FakeIpHelper::load()
{
    ++loadCalls;
    return loadSucceeds;
}

Result<std::vector<AdapterInfo>> FakeIpHelper::adapters()
{
    if (!loadSucceeds) {
        return Error{kNotSupported, errorText(kNotSupported)};
    }
    if (adaptersError) {
        return *adaptersError;
    }
    return adapterTable;
}

Result<std::vector<NeighbourEntry>> FakeIpHelper::neighbours()
{
    if (!loadSucceeds) {
        return Error{kNotSupported, errorText(kNotSupported)};
    }
    if (neighboursError) {
        return *neighboursError;
    }
    return neighbourTable;
}

// Returns a copy passed through sortRouteRows, so routeTable itself keeps the order the test and
// createRoute gave it.
Result<std::vector<RouteEntry>> FakeIpHelper::routes()
{
    if (!loadSucceeds) {
        return Error{kNotSupported, errorText(kNotSupported)};
    }
    if (routesError) {
        return *routesError;
    }
    std::vector<RouteEntry> rows = routeTable;
    sortRouteRows(rows);
    return rows;
}

// Every request is logged before any check, so createRequests also holds refused ones. Denial wins
// over createError, which wins over a duplicate; only the denial carries true in the last field. A
// new route is appended unsorted.
RouteStatus FakeIpHelper::createRoute(const RouteEntry& route)
{
    createRequests.push_back(route);
    if (denyRouteChanges) {
        return RouteError{kAccessDenied, errorText(kAccessDenied), true};
    }
    if (createError) {
        return *createError;
    }
    const bool exists = std::any_of(routeTable.begin(), routeTable.end(),
                                    [&](const RouteEntry& r) { return sameRoute(r, route); });
    if (exists) {
        return RouteError{kExists, errorText(kExists), false};
    }
    routeTable.push_back(route);
    return Done{};
}

// Logged first, as in createRoute. Only the first matching row is removed, so a table holding the
// same route twice keeps one copy; createError plays no part here.
RouteStatus FakeIpHelper::deleteRoute(const RouteEntry& route)
{
    deleteRequests.push_back(route);
    if (denyRouteChanges) {
        return RouteError{kAccessDenied, errorText(kAccessDenied), true};
    }
    const auto it = std::find_if(routeTable.begin(), routeTable.end(),
                                 [&](const RouteEntry& r) { return sameRoute(r, route); });
    if (it == routeTable.end()) {
        return RouteError{kNotFound, errorText(kNotFound), false};
    }
    routeTable.erase(it);
    return Done{};
}

// Known codes give fixed texts; any other code, for example 87, gives "Error 87.".
std::string FakeIpHelper::errorText(int code) const
{
    switch (code) {
        case kNotSupported:
            return "The request is not supported.";
        case kAccessDenied:
            return "Access is denied.";
        case kNotFound:
            return "Element not found.";
        case kExists:
            return "The object already exists.";
        default:
            return "Error " + std::to_string(code) + ".";
    }
}

int FakeIpHelper::notSupportedCode() const
{
    return kNotSupported;
}

} // namespace qv::platform
