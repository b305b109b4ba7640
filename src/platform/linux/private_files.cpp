// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/private_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::platform {

namespace {

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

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

std::string xdgFolder(const char* variable, const char* underHome)
{
    const char* v = std::getenv(variable);
    if (v && v[0] == '/') {
        return v;
    }
    return environmentOr("HOME", "/tmp") + underHome;
}

} // namespace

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
    return ::mkdir(folder.c_str(), mode) == 0 || errno == EEXIST;
}

bool writeAll(int fd, std::string_view data)
{
    std::size_t done = 0;
    while (done < data.size()) {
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

Status replacePrivateFile(const std::string& path, std::string_view data)
{
    const std::string folder = folderOf(path);
    if (!makeFolders(folder, 0700)) {
        return systemError("cannot create " + folder, errno);
    }
    std::string temp = path + ".tmp-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        return systemError("cannot write in " + folder, errno);
    }
    int err = 0;
    if (::fchmod(fd, 0600) != 0 || !writeAll(fd, data) || ::fsync(fd) != 0) {
        err = errno;
    }
    if (::close(fd) != 0 && err == 0) {
        err = errno;
    }
    if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) {
        err = errno;
    }
    if (err != 0) {
        ::unlink(temp.c_str());
        return systemError("cannot write " + path, err);
    }
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return success();
}

} // namespace qv::platform
