// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/result.h"
#include "platform/folders.h"

#include <string>
#include <string_view>
#include <sys/types.h>

namespace qv::platform {

// Files that only the user may read (settings, phone-book entries with credentials).

// The value of an environment variable, or the fallback when it is unset or empty.
std::string environmentOr(const char* name, const std::string& fallback);

// The user's home folder: $HOME when it is an absolute path, else the user's entry of the
// password database; empty when neither names one.
std::string homeFolder();

// True when `folder` is a folder (not a link to one) that belongs to the user and that nobody
// else may read, write or enter (mode 0700 or stricter).
bool isPrivateFolder(const std::string& folder);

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

// Creates a new file at path with data, readable by the user only, written whole before it
// appears under its name; fails with EEXIST, leaving the existing file untouched, when the name
// is taken.
Status createPrivateFile(const std::string& path, std::string_view data);

// Removes the temporary files that replacePrivateFile leaves beside path when the process dies
// in the middle of a write. Only safe while no other writer of path can be at work (the caller
// holds the file's lock).
void removeStaleTemporaries(const std::string& path);

// Keeps the process's memory (the password it holds) out of core files: no core file is written
// when it crashes, and other programs of the user cannot attach to it to read it. False when the
// system refused.
bool disableCoreDumps();

// An exclusive lock shared by every process that writes one file: an advisory lock on
// "<file>.lock" beside it (created private to the user when missing), held until destruction.
class FileLock final
{
public:
    FileLock() = default;
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Waits until the lock of `file` is free and takes it. The error carries the system's code
    // when the lock file cannot be opened.
    static Result<FileLock> acquire(const std::string& file);

    bool held() const { return m_fd >= 0; }

private:
    explicit FileLock(int fd)
      : m_fd(fd)
    {
    }
    int m_fd = -1;
};

} // namespace qv::platform
