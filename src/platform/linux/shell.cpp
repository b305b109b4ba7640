// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/shell.h"

#include "platform/linux/private_files.h"

#include <cerrno>
#include <cstdlib>
#include <glob.h>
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

bool LinuxShell::deleteByPattern(std::string_view pattern)
{
    const std::string p(pattern);
    glob_t matches{};
    const int r = ::glob(p.c_str(), GLOB_NOSORT, nullptr, &matches);
    if (r == GLOB_NOMATCH) {
        ::globfree(&matches);
        return true;
    }
    if (r != 0) {
        ::globfree(&matches);
        return false;
    }
    bool allDeleted = true;
    for (std::size_t i = 0; i < matches.gl_pathc; ++i) {
        struct stat st
        {};
        if (::lstat(matches.gl_pathv[i], &st) == 0 && S_ISDIR(st.st_mode)) {
            continue; // files only, as the cleaning asks
        }
        if (::unlink(matches.gl_pathv[i]) != 0 && errno != ENOENT) {
            allDeleted = false;
        }
    }
    ::globfree(&matches);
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
