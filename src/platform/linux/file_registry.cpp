// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/file_registry.h"

#include "platform/linux/private_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qv::platform {

std::string defaultUserRegistryFile()
{
    return userConfigFolder() + "/user.reg";
}

std::string defaultMachineRegistryFile()
{
    const std::string system = environmentOr("QV_SYSTEM_DIR", "/var/lib/qvclient");
    if (::geteuid() == 0 || ::access(system.c_str(), W_OK) == 0) {
        return system + "/machine.reg";
    }
    // A folder this user may create (a test's, a portable setup's).
    const std::size_t slash = system.find_last_of('/');
    const std::string parent = slash == std::string::npos ? "." : system.substr(0, slash);
    if (::access(system.c_str(), F_OK) != 0 &&
        ::access(parent.empty() ? "/" : parent.c_str(), W_OK) == 0) {
        return system + "/machine.reg";
    }
    // A user who may not change the computer's settings keeps them in a file of their own:
    // what the program itself remembers there (the chosen area and line, the L2TP parameter)
    // then works for every user, each for themself.
    return userConfigFolder() + "/machine.reg";
}

FileRegistry::FileRegistry(std::string currentUserFile, std::string localMachineFile,
                           Diagnostics diagnostics)
  : m_diagnostics(std::move(diagnostics))
{
    m_user.path = std::move(currentUserFile);
    m_user.header = "qvclient settings of this user (HKEY_CURRENT_USER)";
    m_machine.path = std::move(localMachineFile);
    m_machine.header = "qvclient settings of this computer (HKEY_LOCAL_MACHINE)";
}

const std::string& FileRegistry::fileOf(RegistryRoot root) const
{
    return root == RegistryRoot::CurrentUser ? m_user.path : m_machine.path;
}

FileRegistry::RootFile& FileRegistry::pick(RegistryRoot root)
{
    return root == RegistryRoot::CurrentUser ? m_user : m_machine;
}

FileRegistry::RootFile& FileRegistry::rootFile(RegistryRoot root)
{
    RootFile& file = pick(root);
    // Reading needs no lock, as the file is only ever replaced whole; it is taken when it can be
    // (the folder exists and may be written) so that a damaged file is mended by one program.
    const Result<FileLock> lock = FileLock::acquire(file.path);
    refresh(file, lock.ok());
    return file;
}

// Reads the file again when it changed on disk since it was last read or written.
void FileRegistry::refresh(RootFile& file, bool locked)
{
    if (locked && !file.swept) {
        removeStaleTemporaries(file.path);
        file.swept = true;
    }
    struct stat st
    {};
    if (::stat(file.path.c_str(), &st) != 0) {
        if (!file.loaded || file.stampSize != -1) {
            file.store = RegistryStore{};
            file.stampSize = -1;
            file.stampTime = 0;
            file.stampInode = 0;
        }
        file.loaded = true;
        file.writesBlocked = false; // nothing on disk that a write could lose
        return;
    }
    const long long mtime =
        static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    if (file.loaded && mtime == file.stampTime && st.st_size == file.stampSize &&
        st.st_ino == file.stampInode) {
        return;
    }
    file.loaded = true;
    file.stampTime = mtime;
    file.stampSize = st.st_size;
    file.stampInode = st.st_ino;
    file.store = RegistryStore{};

    std::string text;
    int readError = 0;
    const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        readError = errno;
    } else {
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                readError = errno;
            }
            if (n <= 0) {
                break;
            }
            text.append(buf, static_cast<std::size_t>(n));
        }
        ::close(fd);
    }
    if (readError != 0) {
        // A file that exists but cannot be read (another user's, say) holds settings this
        // program cannot see: it is never replaced, writes fail, and the next call tries again.
        file.store = RegistryStore{};
        file.loaded = false;
        file.blockReason = "settings file " + file.path + " cannot be read (" +
                           std::strerror(readError) + "); not overwriting it";
        if (!file.writesBlocked && m_diagnostics) {
            m_diagnostics(file.blockReason);
        }
        file.writesBlocked = true;
        return;
    }

    const auto parsed = file.store.parse(text);
    if (parsed.badLines == 0) {
        file.writesBlocked = false;
        return;
    }
    // Keep the damaged original aside, then rewrite the file with what could be read.
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    // A copy kept aside earlier (another damaged file in the same second) is never replaced.
    std::string aside = file.path + ".damaged-" + stamp;
    Status copied = createPrivateFile(aside, text);
    for (int n = 2; !copied && copied.error().code == EEXIST && n <= 1000; ++n) {
        aside = file.path + ".damaged-" + stamp + "-" + std::to_string(n);
        copied = createPrivateFile(aside, text);
    }
    std::string report = "settings file " + file.path + " is damaged (" +
                         std::to_string(parsed.badLines) + " unreadable line(s), first at line " +
                         std::to_string(parsed.firstBadLine) + ")";
    m_damaged.push_back({file.path, copied ? aside : std::string()});
    if (!copied) {
        file.writesBlocked = true;
        report += "; it could not be copied aside (" + copied.error().message +
                  "), so it is left untouched and changes are not saved";
        file.blockReason = "settings file " + file.path +
                           " is damaged and could not be kept aside; not overwriting it";
    } else if (!locked) {
        // Another program may be writing the file: it stays as it is until a change rewrites it
        // under the lock.
        report += "; the original is kept as " + aside;
    } else {
        report += "; the original is kept as " + aside;
        const Status rewritten = persist(file, file.store);
        if (!rewritten) {
            report += "; rewriting it failed: " + rewritten.error().message;
        }
    }
    if (m_diagnostics) {
        m_diagnostics(report);
    }
}

std::vector<DamagedSettings> FileRegistry::takeDamagedSettings()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_damaged, {});
}

Status FileRegistry::persist(RootFile& file, const RegistryStore& next)
{
    if (file.writesBlocked) {
        return Error{EIO, file.blockReason};
    }
    const Status written = replacePrivateFile(file.path, next.serialize(file.header));
    if (!written) {
        return written;
    }
    struct stat st
    {};
    if (::stat(file.path.c_str(), &st) == 0) {
        file.stampTime =
            static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
        file.stampSize = st.st_size;
        file.stampInode = st.st_ino;
    }
    return success();
}

template<class Change>
Status FileRegistry::change(RegistryRoot root, Change&& apply)
{
    std::lock_guard lock(m_mutex);
    RootFile& file = pick(root);
    // Read, apply and write under the file's lock: a value another program wrote a moment ago
    // is read in and kept.
    const auto slash = file.path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !makeFolders(file.path.substr(0, slash))) {
        const int err = errno;
        return Error{err, "cannot create the folder of " + file.path + ": " + std::strerror(err)};
    }
    const Result<FileLock> fileLock = FileLock::acquire(file.path);
    if (!fileLock) {
        return fileLock.error();
    }
    refresh(file, true);
    RegistryStore next = file.store;
    if (Status applied = apply(next); !applied) {
        return applied;
    }
    if (Status saved = persist(file, next); !saved) {
        return saved;
    }
    file.store = std::move(next);
    return success();
}

bool FileRegistry::keyExists(RegistryRoot root, std::string_view key)
{
    std::lock_guard lock(m_mutex);
    return rootFile(root).store.keyExists(key);
}

Status FileRegistry::createKey(RegistryRoot root, std::string_view key)
{
    {
        std::lock_guard lock(m_mutex);
        if (rootFile(root).store.keyExists(key)) {
            return success();
        }
    }
    return change(root, [&](RegistryStore& s) -> Status {
        s.createKey(key);
        return success();
    });
}

Status FileRegistry::deleteKey(RegistryRoot root, std::string_view key)
{
    return change(root, [&](RegistryStore& s) -> Status {
        if (!s.deleteKey(key)) {
            return Error{ENOENT, "the key does not exist"};
        }
        return success();
    });
}

std::optional<std::string> FileRegistry::readString(RegistryRoot root, std::string_view key,
                                                    std::string_view name)
{
    std::lock_guard lock(m_mutex);
    const auto* v = rootFile(root).store.find(key, name);
    if (const auto* s = v ? std::get_if<std::string>(v) : nullptr) {
        return *s;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> FileRegistry::readNumber(RegistryRoot root, std::string_view key,
                                                      std::string_view name)
{
    std::lock_guard lock(m_mutex);
    const auto* v = rootFile(root).store.find(key, name);
    if (const auto* n = v ? std::get_if<std::uint32_t>(v) : nullptr) {
        return *n;
    }
    return std::nullopt;
}

bool FileRegistry::valueExists(RegistryRoot root, std::string_view key, std::string_view name)
{
    std::lock_guard lock(m_mutex);
    return rootFile(root).store.find(key, name) != nullptr;
}

Status FileRegistry::writeString(RegistryRoot root, std::string_view key, std::string_view name,
                                 std::string_view value)
{
    return change(root, [&](RegistryStore& s) -> Status {
        if (!s.set(key, name, std::string(value))) {
            return Error{ENOENT, "the key does not exist"};
        }
        return success();
    });
}

Status FileRegistry::writeNumber(RegistryRoot root, std::string_view key, std::string_view name,
                                 std::uint32_t value)
{
    return change(root, [&](RegistryStore& s) -> Status {
        if (!s.set(key, name, value)) {
            return Error{ENOENT, "the key does not exist"};
        }
        return success();
    });
}

Status FileRegistry::deleteValue(RegistryRoot root, std::string_view key, std::string_view name)
{
    return change(root, [&](RegistryStore& s) -> Status {
        if (!s.erase(key, name)) {
            return Error{ENOENT, "the value does not exist"};
        }
        return success();
    });
}

} // namespace qv::platform
