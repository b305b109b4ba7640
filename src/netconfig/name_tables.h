// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <string_view>

namespace qv::netconfig {

// Short labels of the IANA interface types 1 to 145, in the registry's order (entry type - 1),
// each at most 9 characters.
extern const std::array<std::string_view, 145> kAdapterTypeLabels;

// The label of an interface type; empty outside 1 to 145.
QString adapterTypeLabel(std::uint32_t type);
// ARP entry kinds 1 to 4 ("Other", "Invalid", "Dynamic", "Static"); empty otherwise.
QString arpTypeName(std::uint32_t type);
// Route kinds 1 to 4 ("other", "invalid", "local", "remote"); empty otherwise.
QString routeTypeName(std::uint32_t type);
// Route origins 1 to 18 ("OTHER" ... "NOT_DOD"); empty otherwise.
QString routeProtocolName(std::uint32_t protocol);

} // namespace qv::netconfig
