// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qv::app {

// What the command line asks before any window exists: --help and --version print and end the
// program; anything unknown ends it with a usage error. Plain C++, so it works without a display.
// Returns the exit status when the program should end, nothing when the client should start.
std::optional<int> handleCommandLine(const std::vector<std::string>& arguments, std::ostream& out,
                                     std::ostream& err);

} // namespace qv::app
