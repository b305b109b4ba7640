// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/result.h"

#include <string>
#include <string_view>
#include <sys/types.h>

namespace qv::platform {

// Files that only the user may read (settings, phone-book entries with credentials).

// The value of an environment variable, or the fallback when it is unset or empty.
std::string environmentOr(const char* name, const std::string& fallback);

// This program's folders of the user: $XDG_CONFIG_HOME/qvclient (default ~/.config/qvclient)
// and $XDG_DATA_HOME/qvclient (default ~/.local/share/qvclient). A relative XDG value is
// ignored, as the desktop's folder rules ask.
std::string userConfigFolder();
std::string userDataFolder();

// Creates the folder and its missing parents; new folders get the mode. False with errno set
// when it cannot, or when the path is not a folder.
bool makeFolders(const std::string& folder, mode_t mode = 0700);

// Writes all of data to the descriptor, retrying after interruptions.
bool writeAll(int fd, std::string_view data);

// Replaces the file at path with data, readable by the user only: written to a temporary file in
// the same folder, flushed to disk and renamed over the old one, so the old file stays untouched
// on any failure (a full disk, a read-only folder). The error carries the system's code.
Status replacePrivateFile(const std::string& path, std::string_view data);

} // namespace qv::platform
