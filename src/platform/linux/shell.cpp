// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/shell.h"

#include "platform/linux/private_files.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace qv::platform {

std::string browserDataFolder()
{
    return userDataFolder() + "/browser";
}

bool LinuxShell::openUrl(std::string_view url)
{
    // Started from an argument list, never through a shell, so the address stays one argument.
    const std::string opener = environmentOr("QV_URL_OPENER", "xdg-open");
    std::string arg(url);
    char* argv[] = {const_cast<char*>(opener.c_str()), arg.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv, environ) != 0) {
        return false;
    }
    // The opener runs on its own; a small waiter collects it when it ends.
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
    return true;
}

bool LinuxShell::deleteFiles(std::string_view folder, std::string_view suffix)
{
    // The folder is listed rather than matched as a pattern: a home folder whose name holds
    // "*", "?" or "[" must not reach files of other folders.
    const std::string path(folder);
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
        return errno == ENOENT;
    }
    bool allDeleted = true;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.size() < suffix.size() || name.substr(name.size() - suffix.size()) != suffix) {
            continue;
        }
        struct stat st
        {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            S_ISDIR(st.st_mode)) {
            continue; // files only, as the cleaning asks
        }
        if (::unlinkat(::dirfd(dir), entry->d_name, 0) != 0 && errno != ENOENT) {
            allDeleted = false;
        }
    }
    ::closedir(dir);
    return allDeleted;
}

std::string LinuxShell::cookiesFolder()
{
    return browserDataFolder();
}

std::string LinuxShell::currentUserSid()
{
    // Unix users have the well-known identifier authority 22, sub-authority 1, then the uid.
    return "S-1-22-1-" + std::to_string(::getuid());
}

} // namespace qv::platform
