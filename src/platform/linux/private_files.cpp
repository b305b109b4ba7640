// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/private_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::platform {

namespace {

// Returns the part before the last '/': "a/b" gives "a", "/x" gives "/", and a name with no '/'
// gives ".". For "/" and "." the result equals the input, which is what ends the recursion in
// makeFolders.
std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Builds an Error that keeps the errno value as its code, with the system's text after the given
// words.
Error systemError(const std::string& what, int err)
{
    return Error{err, what + ": " + std::strerror(err)};
}

} // namespace

std::string environmentOr(const char* name, const std::string& fallback)
{
    const char* v = std::getenv(name);
    return (v && *v) ? std::string(v) : fallback;
}

namespace {

// Only an absolute value of the variable is used. Otherwise the folder is built under the home
// folder, then under the private runtime folder.
std::string xdgFolder(const char* variable, const char* underHome)
{
    const char* v = std::getenv(variable);
    if (v && v[0] == '/') {
        return v;
    }
    std::string home = homeFolder();
    if (home.empty()) {
        // No home at all (a service account without one): the private runtime folder, never a
        // folder that other users can reach.
        home = privateRuntimeFolder();
    }
    // With neither folder, the result is still an absolute path rather than one relative to the
    // working folder.
    return (home.empty() ? std::string("/nonexistent") : home) + underHome;
}

} // namespace

std::string homeFolder()
{
    const char* v = std::getenv("HOME");
    if (v && v[0] == '/') {
        return v;
    }
    // sysconf gives -1 when the system sets no limit. In that case a 16384-byte buffer is used.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    struct passwd entry
    {};
    struct passwd* found = nullptr;
    // getpwuid_r can return 0 and still leave found null when the user has no entry, so both are
    // checked. A relative pw_dir is rejected like a relative $HOME.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return {};
}

bool isPrivateFolder(const std::string& folder)
{
    struct stat st
    {};
    // lstat makes a symbolic link fail the S_ISDIR test. The mask 077 requires that no group or
    // other bits are set.
    return !folder.empty() && ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

std::string privateRuntimeFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && isPrivateFolder(runtime)) {
        return runtime;
    }
    // For example, with TMPDIR unset and uid 1000 this is "/tmp/qvclient-1000".
    const std::string folder =
        environmentOr("TMPDIR", "/tmp") + "/qvclient-" + std::to_string(::getuid());
    // EEXIST is accepted because the folder may already exist. The isPrivateFolder check below
    // then rejects one owned by another user or open to others.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    return isPrivateFolder(folder) ? folder : std::string();
}

std::string userConfigFolder()
{
    return xdgFolder("XDG_CONFIG_HOME", "/.config") + "/qvclient";
}

std::string userDataFolder()
{
    return xdgFolder("XDG_DATA_HOME", "/.local/share") + "/qvclient";
}

bool makeFolders(const std::string& folder, mode_t mode)
{
    if (folder.empty()) {
        return true;
    }
    struct stat st
    {};
    // stat follows links, so a link to a folder counts as an existing folder here.
    if (::stat(folder.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return false;
        }
        return true;
    }
    const std::string parent = folderOf(folder);
    if (parent != folder && !makeFolders(parent, mode)) {
        return false;
    }
    // EEXIST covers another process creating the same folder between the stat and the mkdir.
    return ::mkdir(folder.c_str(), mode) == 0 || errno == EEXIST;
}

bool writeAll(int fd, std::string_view data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        // A short write leaves done below the size, so the loop writes the rest from there.
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

constexpr std::string_view kTempMarker = ".tmp-";
constexpr std::size_t kTempSuffixLength = 6; // the XXXXXX of mkstemp

// The fsync on the folder makes the new name from rename or link durable. Failures are ignored
// because the file's data is already flushed.
void syncFolder(const std::string& folder)
{
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

// Writes data to a new private temporary file beside path and flushes it to disk; its name is
// returned in temp. On failure nothing is left behind and the system's code is returned.
int writeTemporary(const std::string& path, std::string_view data, std::string& temp)
{
    // For path "/c/settings" the pattern is "/c/settings.tmp-XXXXXX". mkstemp replaces the Xs
    // inside temp's own buffer, so temp ends up holding the real name. removeStaleTemporaries
    // relies on this exact shape.
    temp = path + std::string(kTempMarker) + std::string(kTempSuffixLength, 'X');
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        return errno;
    }
    int err = 0;
    // The data is fsynced before the caller renames or links it, so the name never points at
    // unflushed contents.
    if (::fchmod(fd, 0600) != 0 || !writeAll(fd, data) || ::fsync(fd) != 0) {
        err = errno;
    }
    // An error from close is reported only when no earlier step failed.
    if (::close(fd) != 0 && err == 0) {
        err = errno;
    }
    if (err != 0) {
        ::unlink(temp.c_str());
    }
    return err;
}

} // namespace

Status replacePrivateFile(const std::string& path, std::string_view data)
{
    const std::string folder = folderOf(path);
    if (!makeFolders(folder, 0700)) {
        return systemError("cannot create " + folder, errno);
    }
    std::string temp;
    if (const int err = writeTemporary(path, data, temp); err != 0) {
        return systemError("cannot write in " + folder, err);
    }
    // rename replaces the old name in one step, so readers see either the old file or the new one.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return systemError("cannot write " + path, err);
    }
    syncFolder(folder);
    return success();
}

Status createPrivateFile(const std::string& path, std::string_view data)
{
    const std::string folder = folderOf(path);
    if (!makeFolders(folder, 0700)) {
        return systemError("cannot create " + folder, errno);
    }
    std::string temp;
    if (const int err = writeTemporary(path, data, temp); err != 0) {
        return systemError("cannot write in " + folder, err);
    }
    // A hard link never replaces an existing name, unlike a rename.
    const int err = ::link(temp.c_str(), path.c_str()) == 0 ? 0 : errno;
    ::unlink(temp.c_str());
    if (err != 0) {
        return systemError("cannot create " + path, err);
    }
    syncFolder(folder);
    return success();
}

void removeStaleTemporaries(const std::string& path)
{
    const std::string folder = folderOf(path);
    const auto slash = path.rfind('/');
    const std::string prefix =
        (slash == std::string::npos ? path : path.substr(slash + 1)) + std::string(kTempMarker);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        return;
    }
    // A name matches only with exactly six characters after "settings.tmp-". Other files that
    // share the prefix are kept.
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() == prefix.size() + kTempSuffixLength && name.starts_with(prefix)) {
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
        }
    }
    ::closedir(dir);
}

bool disableCoreDumps()
{
    // The size limit covers core files written by the kernel; the flag also covers core
    // handlers that ignore the limit, and stops other processes of the user from reading memory.
    const struct rlimit none
    {
        0, 0
    };
    // Both calls are always made. The result is true only if both succeed.
    const bool limited = ::setrlimit(RLIMIT_CORE, &none) == 0;
    const bool hidden = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    return limited && hidden;
}

FileLock::~FileLock()
{
    if (m_fd >= 0) {
        ::close(m_fd); // closing the only descriptor releases the lock
    }
}

FileLock::FileLock(FileLock&& other) noexcept
  : m_fd(other.m_fd)
{
    other.m_fd = -1;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        // The held descriptor is closed first, which releases its lock, before the other's is
        // taken over.
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

Result<FileLock> FileLock::acquire(const std::string& file)
{
    const std::string lockPath = file + ".lock";
    // O_NOFOLLOW makes open fail when the lock path is a symbolic link. O_CLOEXEC keeps child
    // processes from inheriting the descriptor, which would keep the lock held after this one
    // closes.
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return systemError("cannot open the lock " + lockPath, errno);
    }
    // flock blocks until the lock is free. An interrupted wait is started again.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            const int err = errno;
            ::close(fd);
            return systemError("cannot lock " + lockPath, err);
        }
    }
    return FileLock(fd);
}

} // namespace qv::platform
