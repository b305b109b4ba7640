// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/iphelper.h"

#include <algorithm>
#include <tuple>

namespace qv::platform {

std::uint32_t addressOrder(std::uint32_t address)
{
    return (address & 0xFFu) << 24 | (address >> 8 & 0xFFu) << 16 | (address >> 16 & 0xFFu) << 8 |
           (address >> 24 & 0xFFu);
}

void sortRouteRows(std::vector<RouteEntry>& rows)
{
    const auto key = [](const RouteEntry& r) {
        return std::make_tuple(addressOrder(r.destination), r.protocol, r.policy,
                               addressOrder(r.nextHop));
    };
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const RouteEntry& a, const RouteEntry& b) { return key(a) < key(b); });
}

} // namespace qv::platform
