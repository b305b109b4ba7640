// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace qv::platform {

// The folder for the program's runtime files (its lock and socket), reachable by the user only:
// $XDG_RUNTIME_DIR when it is such a folder; else "<temporary folder>/qvclient-<uid>", created
// private when missing and taken only when it is private (another user may have made it first);
// empty when there is none.
std::string privateRuntimeFolder();

} // namespace qv::platform
