// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/ppp_ras.h"

#include "platform/linux/netlink_iphelper.h"
#include "platform/linux/ppp_support.h"
#include "platform/linux/private_files.h"
#include "platform/linux/tunnel_routes.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The process's environment, handed unchanged to every dialer that spawnDialer starts.
extern char** environ;

namespace qv::platform {

namespace {

// How many of the latest log lines a dial keeps for logTail; when the 41st line arrives,
// handleLine drops the oldest, so the tail always holds the most recent 40.
constexpr std::size_t kLogTailLines = 40;

// An Error carrying the code together with the standard text for that code.
Error codeError(int code)
{
    return Error{code, errorText(code)};
}

// Always the code EntryStoreFailed. The message appends the path or item and strerror(err) to the
// standard text, in the form "<text> (<what>: <strerror>)".
Error storeError(const std::string& what, int err)
{
    return Error{raserror::EntryStoreFailed, errorText(raserror::EntryStoreFailed) + " (" + what +
                                                 ": " + std::strerror(err) + ")"};
}

// Monotonic milliseconds. They are only ever subtracted from one another for grace timers, so a
// change of the wall clock cannot shorten or stretch a wait.
std::int64_t steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// ASCII case-insensitive equality: "VPN" matches "vpn". Strings of different lengths fail at once.
// Each char passes through unsigned char because std::tolower is undefined for negative values
// other than EOF.
bool sameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// A descriptor moved to 10 or above (closed on exec), so that the fixed numbers the child gets
// can never collide with it.
int highFd(int fd)
{
    // This takes the lowest free descriptor at or above 10. The original is closed either way, so
    // on failure the caller gets -1 and has nothing left to close; dialEntry checks for a negative
    // result.
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return moved;
}

// Reads one unsigned decimal number, such as a sysfs byte counter. The result is false when the
// file is missing or does not begin with a number.
bool readNumber(const std::string& path, std::uint64_t& value)
{
    std::ifstream in(path);
    return static_cast<bool>(in >> value);
}

// Starts a dialing program in a process group of its own, with the log pipe as its standard
// output and error and as kLogFd, and the password pipe as kPasswordFd. Never through a shell.
Result<pid_t> spawnDialer(const std::string& program, const std::vector<std::string>& arguments,
                          int logWrite, int passwordRead)
{
    // argv[0] is the program path itself. argv holds pointers into the strings of args, so args
    // must live until posix_spawn returns.
    std::vector<std::string> args = {program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    // File actions run in the child in the order they are added. Standard input becomes /dev/null,
    // and the log pipe lands on 1, 2 and kLogFd. dup2 onto a new number clears close-on-exec
    // there, so the O_CLOEXEC pipes survive only at these fixed numbers.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, logWrite, 1);
    posix_spawn_file_actions_adddup2(&actions, logWrite, 2);
    posix_spawn_file_actions_adddup2(&actions, logWrite, ppp::kLogFd);
    posix_spawn_file_actions_adddup2(&actions, passwordRead, ppp::kPasswordFd);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Descriptors other libraries opened without close-on-exec stay with us.
    posix_spawn_file_actions_addclosefrom_np(&actions, ppp::kPasswordFd + 1);
#endif
    // The child starts with no blocked signals and every signal at its default, whatever this
    // process blocks or ignores. setpgroup 0 makes its process group id equal its pid, so
    // killpg(pid) reaches the dialer and everything it starts.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setpgroup(&attributes, 0);
    // The attributes set above take effect only with these flags.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                              POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // posix_spawn (not posix_spawnp) uses the path as given, with no PATH search; findProgram has
    // already resolved it.
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // Any spawn failure is reported as DialerMissing; the error number posix_spawn returned is not
    // kept.
    if (spawned != 0) {
        return codeError(raserror::DialerMissing);
    }
    return pid;
}

// Whether a UDP port is free on every local address (a tunnel's own port; the standard L2TP
// port may be held by the system's L2TP service).
bool freeUdpPort(int port)
{
    // Port 0 or anything above 65535 is never called free.
    if (port <= 0 || port > 65535) {
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(static_cast<std::uint16_t>(port));
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    // A bind to INADDR_ANY fails while any socket holds the port on any local address. The socket
    // is closed at once, so the answer only says what held at that moment.
    const bool free = ::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0;
    ::close(fd);
    return free;
}

// Whether a process of the group is still running (zombies do not count: whoever reaps them
// may be slow, and they hold nothing).
bool groupRunning(pid_t group)
{
    // Without /proc this falls back to kill(-group, 0). That call cannot tell zombies from running
    // processes.
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return ::kill(-group, 0) == 0;
    }
    bool running = false;
    while (const dirent* entry = ::readdir(proc)) {
        // Only directories whose names start with a digit are processes.
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') {
            continue;
        }
        std::ifstream in(std::string("/proc/") + entry->d_name + "/stat");
        std::string stat;
        std::getline(in, stat);
        // "pid (name) state ppid pgrp ...": the name may hold anything, so read after the last ')'.
        const auto close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream fields(stat.substr(close + 1));
        char state = 0;
        long parent = 0;
        long pgrp = 0;
        // Both 'Z' (zombie) and 'X' (dead) are treated as ended. The first live member found ends
        // the scan.
        if (fields >> state >> parent >> pgrp && pgrp == group && state != 'Z' && state != 'X') {
            running = true;
            break;
        }
    }
    ::closedir(proc);
    return running;
}

// An empty string means the dial has no folder. Errors of remove_all are ignored, so a folder that
// is already gone is no failure.
void removeDialFolder(const std::string& folder)
{
    if (folder.empty()) {
        return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// Folders of L2TP dials that a dialer which ended abruptly left behind (its service manager
// ends its xl2tpd with it): no xl2tpd of theirs runs any more. A folder without a running
// xl2tpd that is younger than a minute may belong to a dial another dialer is starting.
void removeLeftDialFolders(const std::string& l2tpFolder)
{
    namespace fs = std::filesystem;
    // The clock is read once; every folder's age is measured against this same moment.
    const auto now = fs::file_time_type::clock::now();
    // Iterated without exceptions: the dialer's construction never fails over a folder.
    std::error_code listed;
    // The first listing error ends the loop quietly, as does a missing l2tpFolder.
    for (fs::directory_iterator it(l2tpFolder, listed), end; !listed && it != end;
         it.increment(listed)) {
        const fs::directory_entry& entry = *it;
        std::error_code error;
        const std::string name = entry.path().filename().string();
        // Only directories named "dial-..." are considered; everything else in the folder is left
        // alone.
        if (name.rfind("dial-", 0) != 0 || !entry.is_directory(error)) {
            continue;
        }
        // The pid in xl2tpd.pid counts as alive when kill(pid, 0) succeeds, or fails with EPERM
        // (the process exists but belongs to someone else). Either way the folder is kept.
        std::ifstream pidFile(entry.path() / "xl2tpd.pid");
        long pid = 0;
        if (pidFile >> pid && pid > 0 &&
            (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) {
            continue;
        }
        // A folder whose time cannot be read, or that changed less than a minute ago, is kept.
        // Only older folders with no live xl2tpd are removed.
        const auto changed = fs::last_write_time(entry.path(), error);
        if (error || now - changed < std::chrono::minutes(1)) {
            continue;
        }
        removeDialFolder(entry.path().string());
    }
}

} // namespace

// The phonebook folder used when the configuration names none.
std::string defaultPhoneBookFolder()
{
    return userConfigFolder() + "/phonebook";
}

// Removes regular files named as 9 to 13 decimal digits plus ".entry". For example,
// "123456789.entry" is removed, while "12345678.entry" (8 digits) and "work.entry" are kept. An
// unreadable folder yields an empty iteration and 0. The return value is the number of files
// actually removed.
int removeLeftoverDialEntries(const std::string& folder)
{
    namespace fs = std::filesystem;
    constexpr std::string_view kSuffix = ".entry";
    std::error_code error;
    int removed = 0;
    for (const auto& item : fs::directory_iterator(folder, error)) {
        const std::string name = item.path().filename().string();
        // The name must be longer than the suffix, so a file called just ".entry" is skipped.
        if (name.size() <= kSuffix.size() ||
            name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) {
            continue;
        }
        const std::string_view stem(name.data(), name.size() - kSuffix.size());
        const bool dialName = stem.size() >= 9 && stem.size() <= 13 &&
                              stem.find_first_not_of("0123456789") == std::string_view::npos;
        std::error_code fileError;
        if (dialName && item.is_regular_file(fileError) && fs::remove(item.path(), fileError)) {
            ++removed;
        }
    }
    return removed;
}

// A name containing '/' is taken as a path and only checked for execution rights. A bare name is
// searched in each PATH folder and then in extraFolders; the first regular file (executable, when
// required) wins. An unset PATH leaves only the extra folders. With requireExecutable false,
// dialEntry learns whether a program is installed at all.
std::string findProgram(const std::string& program, const std::vector<std::string>& extraFolders,
                        bool requireExecutable)
{
    if (program.empty()) {
        return {};
    }
    if (program.find('/') != std::string::npos) {
        return !requireExecutable || ::access(program.c_str(), X_OK) == 0 ? program : std::string();
    }
    std::vector<std::string> folders;
    if (const char* path = std::getenv("PATH")) {
        std::stringstream in(path);
        std::string folder;
        while (std::getline(in, folder, ':')) {
            // An empty PATH element stands for the current directory, as in shells:
            // "/bin::/usr/bin" also searches ".".
            folders.push_back(folder.empty() ? "." : folder);
        }
    }
    folders.insert(folders.end(), extraFolders.begin(), extraFolders.end());
    for (const auto& folder : folders) {
        const std::string candidate = folder + "/" + program;
        struct stat st
        {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            (!requireExecutable || ::access(candidate.c_str(), X_OK) == 0)) {
            return candidate;
        }
    }
    return {};
}

// Root may always run pppd. Anyone else may run it only if the file is setuid and owned by root,
// so that it runs as root anyway. A pppd that cannot be stat'ed is never allowed.
bool mayRunPppd(const std::string& pppdPath, unsigned effectiveUid)
{
    if (effectiveUid == 0) {
        return true;
    }
    struct stat st
    {};
    return ::stat(pppdPath.c_str(), &st) == 0 && (st.st_mode & S_ISUID) != 0 && st.st_uid == 0;
}

// One dial: its pppd and the thread that follows it. The fields after "shared" are guarded by
// the facility's mutex.
struct PppRas::Dial
{
    // Zero until dialEntry registers the dial. Handles are never 0.
    RasHandle handle = 0;
    std::string entryName;
    Notifier notifier;
    // PPTP: pppd's pid. It is also the id of the dial's process group, since spawnDialer starts a
    // new group.
    pid_t pid = -1;
    // Read end of the log pipe, non-blocking once registered. It becomes -1 when supervise closes
    // it at end of file or on a read error.
    int logFd = -1;
    // Runs supervise for this dial. It is joined by releaseFinished or the destructor, never by
    // the dial's own thread.
    std::thread thread;
    // L2TP: pid is xl2tpd's, which starts pppd in its process group; folder is the dial's
    // private folder of configuration.
    bool l2tp = false;
    std::string folder;

    // shared
    RasStatus status;
    // Set once the dial reached Connected. It decides between Disconnected and a dial error at the
    // end, and whether tunnelGone runs.
    bool up = false;
    bool hungUp = false;
    // Set by supervise as its very last step, under the mutex, after the final notice was posted.
    bool finished = false;
    std::string interfaceName;
    std::string localAddress;
    // What the log revealed about a failure. At the end, ppp::dialErrorForExit turns it into the
    // reported error.
    ppp::LogFacts facts;
    // The dial failed on our side (its routes could not be set) and pppd is being ended; the
    // error has been reported.
    bool aborted = false;
    // L2TP: the tunnel failed or pppd ended, and xl2tpd, which would stay, is being ended.
    bool ending = false;
    // L2TP: pppd's end as reported in xl2tpd's log. Only the first report counts.
    bool pppdExited = false;
    int pppdExitStatus = -1;
    std::deque<std::string> tail;
    // Interface counters taken at connect time or by clearStatistics. statistics() reports the
    // bytes moved since then.
    std::uint64_t baseSent = 0;
    std::uint64_t baseReceived = 0;

    // Full tunnel: the routes this dial made, removed when pppd has ended. Touched only by the
    // dial's thread once it runs.
    bool fullTunnel = false;
    // The host route to the server, added before the tunnel existed.
    std::vector<RouteEntry> serverRoutes;
    std::vector<RouteEntry> tunnelRoutes;
    // Host routes that keep a bypass address out of the tunnel. Touched with the route table's
    // lock held; once routesClosed is set (the dial's end) no more are added.
    std::vector<RouteEntry> bypassRoutes;
    bool routesClosed = false;
};

// Brackets public calls: at the end, dials that were hung up and have ended are let go and,
// without a dispatcher, waiting notices are delivered.
class PppRas::Call
{
public:
    // dial and dialEntry pass false, so the OpenPort notice that dialEntry queues is not flushed
    // before the call returns the handle.
    explicit Call(PppRas& ras, bool deliver = true)
      : m_ras(ras)
      , m_deliver(deliver)
    {
    }
    ~Call()
    {
        // Finished dials are released before queued notices are flushed. A notice whose dial is
        // gone finds no entry and is dropped.
        m_ras.releaseFinished();
        if (m_deliver) {
            m_ras.m_queue.flush();
        }
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

private:
    PppRas& m_ras;
    bool m_deliver;
};

template<class Work>
auto PppRas::withRouteTable(Work work)
{
    std::lock_guard lock(m_routeMutex);
    if (m_config.routeTable) {
        return work(*m_config.routeTable);
    }
    NetlinkIpHelper system;
    system.load();
    return work(static_cast<IpHelper&>(system));
}

// An empty entriesFolder becomes the default phonebook. Folders that earlier dialers left behind
// are swept before any dial starts.
PppRas::PppRas(PppConfig config, Dispatcher dispatcher)
  : m_config(std::move(config))
  , m_queue(std::move(dispatcher))
{
    if (m_config.entriesFolder.empty()) {
        m_config.entriesFolder = defaultPhoneBookFolder();
    }
    removeLeftDialFolders(m_config.l2tpFolder);
}

PppRas::~PppRas()
{
    // Every dial is marked hung up, so each thread sends SIGTERM and winds down. The map is
    // swapped out under the lock and joined outside it, because supervise takes m_mutex to finish
    // and would wait forever on a join made while holding it. Notices still queued find m_dials
    // empty and are dropped.
    std::map<RasHandle, std::unique_ptr<Dial>> dials;
    {
        std::lock_guard lock(m_mutex);
        for (auto& [handle, d] : m_dials) {
            d->hungUp = true;
        }
        dials.swap(m_dials);
    }
    for (auto& [handle, d] : dials) {
        if (d->thread.joinable()) {
            d->thread.join();
        }
    }
}

// Builds "<folder>/<name>.entry" without checking the name. readEntryFile, deleteEntry and
// validateEntryName check it first, and writeEntryFile is only reached after readEntryFile did.
std::string PppRas::entryPath(std::string_view name) const
{
    return m_config.entriesFolder + "/" + std::string(name) + ".entry";
}

// A failed open with errno ENOENT means EntryNotFound; any other failure is a store error naming
// the path. A readable file always gives success, whatever parseEntryFile makes of its text.
Status PppRas::readEntryFile(std::string_view name, RasEntry& entry, RasCredentials& credentials)
{
    if (!isValidEntryName(name)) {
        return codeError(raserror::InvalidEntryName);
    }
    std::ifstream in(entryPath(name), std::ios::binary);
    if (!in) {
        if (errno == ENOENT) {
            return codeError(raserror::EntryNotFound);
        }
        return storeError(entryPath(name), errno);
    }
    std::ostringstream text;
    text << in.rdbuf();
    ppp::parseEntryFile(text.str(), entry, credentials);
    return success();
}

// The file is replaced as a whole through replacePrivateFile. Its error code is passed to strerror
// as an errno value.
Status PppRas::writeEntryFile(std::string_view name, const RasEntry& entry,
                              const RasCredentials& credentials)
{
    const std::string path = entryPath(name);
    if (Status written = replacePrivateFile(path, ppp::formatEntryFile(entry, credentials));
        !written) {
        return storeError(path, written.error().code);
    }
    return success();
}

// Invalid for a bad name; otherwise Exists or Free, depending on whether the entry's file is there
// now.
EntryNameCheck PppRas::validateEntryName(std::string_view name)
{
    Call call(*this);
    if (!isValidEntryName(name)) {
        return EntryNameCheck::Invalid;
    }
    return ::access(entryPath(name).c_str(), F_OK) == 0 ? EntryNameCheck::Exists
                                                        : EntryNameCheck::Free;
}

// The stored credentials are kept across the rewrite. A missing entry starts with empty
// credentials, so setEntry also creates new entries. An invalid name or any other read error is
// returned unchanged.
Status PppRas::setEntry(std::string_view name, const RasEntry& entry)
{
    Call call(*this);
    RasEntry old;
    RasCredentials credentials;
    const Status read = readEntryFile(name, old, credentials);
    if (!read && read.error().code != raserror::EntryNotFound) {
        return read;
    }
    return writeEntryFile(name, entry, credentials);
}

// Only the entry part is returned; the credentials parsed with it are discarded.
Result<RasEntry> PppRas::entry(std::string_view name)
{
    Call call(*this);
    RasEntry e;
    RasCredentials credentials;
    if (const Status read = readEntryFile(name, e, credentials); !read) {
        return read.error();
    }
    return e;
}

// unlink's ENOENT becomes EntryNotFound; any other errno becomes a store error with the path.
Status PppRas::deleteEntry(std::string_view name)
{
    Call call(*this);
    if (!isValidEntryName(name)) {
        return codeError(raserror::InvalidEntryName);
    }
    if (::unlink(entryPath(name).c_str()) != 0) {
        return errno == ENOENT ? Status(codeError(raserror::EntryNotFound))
                               : Status(storeError(entryPath(name), errno));
    }
    return success();
}

// The entry must already exist. Its parsed fields are written back with the new credentials.
Status PppRas::setCredentials(std::string_view name, const RasCredentials& credentials)
{
    Call call(*this);
    RasEntry e;
    RasCredentials old;
    if (const Status read = readEntryFile(name, e, old); !read) {
        return read;
    }
    return writeEntryFile(name, e, credentials);
}

Result<RasCredentials> PppRas::credentials(std::string_view name)
{
    Call call(*this);
    RasEntry e;
    RasCredentials c;
    if (const Status read = readEntryFile(name, e, c); !read) {
        return read.error();
    }
    return c;
}

// The stored credentials are read only because readEntryFile needs somewhere to put them. The dial
// uses the credentials passed in.
Result<RasHandle> PppRas::dial(std::string_view entryName, const RasCredentials& credentials,
                               Notifier notifier)
{
    Call call(*this, false);
    RasEntry e;
    RasCredentials stored;
    if (const Status read = readEntryFile(entryName, e, stored); !read) {
        return read.error();
    }
    return dialEntry(entryName, e, credentials, std::move(notifier));
}

Result<RasHandle> PppRas::dialEntry(std::string_view entryName, const RasEntry& e,
                                    const RasCredentials& credentials, Notifier notifier)
{
    return dialEntry(entryName, e, credentials, std::move(notifier), DialExtras{});
}

// The order of steps: checks that create nothing, then routes for the server and bypass addresses,
// then the two pipes, then the dialer's start. Last, the dial is registered with its thread. Each
// failure after routes were made removes them again, and a failure after the start also removes
// the dial folder.
Result<RasHandle> PppRas::dialEntry(std::string_view entryName, const RasEntry& e,
                                    const RasCredentials& credentials, Notifier notifier,
                                    const DialExtras& extras)
{
    Call call(*this, false);
    if (!isValidEntryName(entryName)) {
        return codeError(raserror::InvalidEntryName);
    }
    // Only a "vpn" device (in any letter case) with PptpOnly or L2tpOnly is dialed; every other
    // strategy is ProtocolUnavailable.
    const bool l2tp = e.vpnStrategy == VpnStrategy::L2tpOnly;
    if (!sameText(e.deviceType, "vpn") ||
        (e.vpnStrategy != VpnStrategy::PptpOnly && e.vpnStrategy != VpnStrategy::L2tpOnly)) {
        return codeError(raserror::ProtocolUnavailable);
    }
    if (!isUsableServerAddress(e.phoneNumber)) {
        return codeError(raserror::BadServerAddress);
    }
    {
        // At most one live dial per entry name. A dial that was hung up but is still ending does
        // not block a new one.
        std::lock_guard lock(m_mutex);
        for (const auto& [handle, d] : m_dials) {
            if (d->entryName == entryName && !d->hungUp && !d->finished) {
                return codeError(raserror::AlreadyDialing);
            }
        }
    }
    const std::string pppd = findProgram(m_config.pppdProgram, m_config.extraProgramFolders);
    // PPTP: pppd runs the pptp helper. L2TP: xl2tpd runs pppd.
    const std::string& carrierProgram = l2tp ? m_config.xl2tpdProgram : m_config.pptpProgram;
    const std::string carrier = findProgram(carrierProgram, m_config.extraProgramFolders);
    // An L2TP entry with no xl2tpd installed at all is ProtocolUnavailable. For PPTP, a missing
    // helper falls through to DialerMissing below.
    if (l2tp && findProgram(carrierProgram, m_config.extraProgramFolders, false).empty()) {
        return codeError(raserror::ProtocolUnavailable);
    }
    if (pppd.empty() || carrier.empty()) {
        // Installed but closed to this user (pppd is often executable by one group only).
        const bool closed =
            !findProgram(m_config.pppdProgram, m_config.extraProgramFolders, false).empty() &&
            !findProgram(carrierProgram, m_config.extraProgramFolders, false).empty();
        return codeError(closed ? raserror::DialerNotPermitted : raserror::DialerMissing);
    }
    // xl2tpd is no setuid program: only a privileged process can run it for a dial.
    if (m_config.checkPrivileges && (l2tp ? ::geteuid() != 0 : !mayRunPppd(pppd, ::geteuid()))) {
        return codeError(raserror::DialerNotPermitted);
    }
    // An empty pppDevice skips the check. Otherwise the device file must exist.
    if (!m_config.pppDevice.empty() && ::access(m_config.pppDevice.c_str(), F_OK) != 0) {
        return codeError(raserror::DeviceUnavailable);
    }

    // The whole password is written into the pipe before the dialer exists to read it, so the
    // write has to complete without a reader. Passwords longer than 1024 bytes are refused before
    // anything is made.
    if (credentials.password.size() > 1024) {
        return Error{raserror::DialerFailed, errorText(raserror::DialerFailed)};
    }

    // The server keeps its present way out before the tunnel takes the other traffic.
    std::vector<RouteEntry> serverRoutes;
    std::vector<RouteEntry> bypassRoutes;
    // Only full tunnels get routes. The server's host route is added first, and a failure there
    // fails the dial. A bypass address whose route cannot be added is dropped silently, as the
    // comment below says.
    if (e.remoteDefaultGateway) {
        auto added = addServerRoute(e.phoneNumber);
        if (!added) {
            return added.error();
        }
        serverRoutes = std::move(added).value();
        // The bypass addresses keep their way too; one that cannot is only missing its route.
        withRouteTable([&](IpHelper& table) {
            for (const std::uint32_t address : extras.bypass) {
                auto bypass = addHostRoute(table, address, {});
                if (bypass) {
                    bypassRoutes.insert(bypassRoutes.end(), bypass.value().begin(),
                                        bypass.value().end());
                }
            }
            return 0;
        });
    }
    // Undoes the start routes, bypass routes first and then the server route, on every failure
    // path before the dial is registered.
    const auto removeStartRoutes = [&] {
        removeRoutes(bypassRoutes);
        removeRoutes(serverRoutes);
    };

    // Two pipes: pppd's log to us, the password to pppd's passwordfd plugin.
    int logPipe[2];
    int passwordPipe[2];
    // The pipes are close-on-exec, so no other child inherits them. spawnDialer's dup2 hands them
    // to the dialer at fixed numbers.
    if (::pipe2(logPipe, O_CLOEXEC) != 0) {
        removeStartRoutes();
        return Error{raserror::DialerFailed, errorText(raserror::DialerFailed)};
    }
    if (::pipe2(passwordPipe, O_CLOEXEC) != 0) {
        ::close(logPipe[0]);
        ::close(logPipe[1]);
        removeStartRoutes();
        return Error{raserror::DialerFailed, errorText(raserror::DialerFailed)};
    }
    // Each end is moved to 10 or above. A failed move leaves -1, which the check below catches.
    const int logRead = highFd(logPipe[0]);
    const int logWrite = highFd(logPipe[1]);
    const int passwordRead = highFd(passwordPipe[0]);
    const int passwordWrite = highFd(passwordPipe[1]);
    // Skips ends that are -1, so it is safe after a partial failure of highFd.
    const auto closeAll = [&] {
        for (const int fd : {logRead, logWrite, passwordRead, passwordWrite}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    };
    // The password is written before the start. Once the write end is closed, pppd's passwordfd
    // reader sees the password followed by end of file.
    if (logRead < 0 || logWrite < 0 || passwordRead < 0 || passwordWrite < 0 ||
        !writeAll(passwordWrite, credentials.password)) {
        closeAll();
        removeStartRoutes();
        return Error{raserror::DialerFailed, errorText(raserror::DialerFailed)};
    }
    ::close(passwordWrite);

    // Owned here until moved into m_dials. startPptp or startL2tp may set its folder even when
    // they fail.
    auto d = std::make_unique<Dial>();
    d->entryName = std::string(entryName);
    d->notifier = std::move(notifier);
    d->logFd = logRead;
    d->fullTunnel = e.remoteDefaultGateway;
    d->l2tp = l2tp;
    // Both starters receive the pipe ends. The parent's copies of logWrite and passwordRead are
    // closed right after, so the log pipe reaches end of file once the dialer and its children
    // close theirs.
    Result<pid_t> started =
        l2tp ? startL2tp(*d, entryName, e, credentials, carrier, logWrite, passwordRead)
             : startPptp(*d, entryName, e, credentials, pppd, carrier, logWrite, passwordRead);
    ::close(logWrite);
    ::close(passwordRead);
    // The folder is removed too, since the starter may have made it before failing.
    if (!started) {
        ::close(logRead);
        removeStartRoutes();
        removeDialFolder(d->folder);
        return started.error();
    }
    ::fcntl(logRead, F_SETFL, ::fcntl(logRead, F_GETFL) | O_NONBLOCK);
    // From here on, the dial owns the start routes; supervise removes them when the dialer ends.
    d->pid = started.value();
    d->serverRoutes = std::move(serverRoutes);
    d->bypassRoutes = std::move(bypassRoutes);
    // endLeftDials reads dialer.pid to end this dialer's process group after the program died
    // abruptly. A failure to write it is ignored.
    if (!d->folder.empty()) {
        // Written after the start: a dialer that finds it ends this program group.
        (void)createPrivateFile(d->folder + "/dialer.pid", std::to_string(d->pid) + "\n");
    }
    // The Dial stays at the same address after the unique_ptr moves into the map, so the thread
    // and this reference remain valid.
    Dial& dial = *d;
    {
        std::lock_guard lock(m_mutex);
        // Skips 0 and any handle still in use. For example, with m_nextHandle 5 and 5 taken, the
        // dial gets 6 and m_nextHandle becomes 7.
        RasHandle handle = m_nextHandle;
        while (handle == 0 || m_dials.count(handle) != 0) {
            ++handle;
        }
        m_nextHandle = handle + 1;
        dial.handle = handle;
        // Posted under m_mutex. The notice itself takes m_mutex later, when the queue runs it.
        setState(dial, rasstate::OpenPort, 0);
        m_dials.emplace(handle, std::move(d));
        // The thread is started and assigned while the lock is still held. The destructor and
        // releaseFinished read dial.thread only under m_mutex, so they never see it unset.
        dial.thread = std::thread([this, &dial] { supervise(dial); });
    }
    return dial.handle;
}

// With privateDialFolders, the "user NAME" pair is taken off pppd's command line and written into
// an options file in a new dial folder. pppd then gets "file PATH" instead. Without a "user"
// argument followed by a value, the dial fails.
Result<pid_t> PppRas::startPptp(Dial& d, std::string_view entryName, const RasEntry& e,
                                const RasCredentials& credentials, const std::string& pppd,
                                const std::string& pptp, int logWrite, int passwordRead)
{
    std::vector<std::string> arguments = ppp::pppdArguments(entryName, e, credentials, pptp);
    if (m_config.privateDialFolders) {
        // The user name goes into a file only root can read, not onto the command line.
        const auto user = std::find(arguments.begin(), arguments.end(), "user");
        if (user == arguments.end() || std::next(user) == arguments.end()) {
            return Error{raserror::DialerFailed, errorText(raserror::DialerFailed)};
        }
        const std::string options = ppp::pppdOptionsFile({"user", *std::next(user)});
        arguments.erase(user, std::next(user, 2));
        if (options.empty()) {
            return Error{raserror::DialerFailed,
                         errorText(raserror::DialerFailed) +
                             " (the user name holds a character pppd's options cannot carry)"};
        }
        auto folder = makeDialFolder();
        if (!folder) {
            return folder.error();
        }
        d.folder = folder.value();
        const std::string optionsPath = d.folder + "/options";
        if (const Status written = createPrivateFile(optionsPath, options); !written) {
            return storeError(optionsPath, written.error().code);
        }
        arguments.emplace_back("file");
        arguments.push_back(optionsPath);
    }
    return spawnDialer(pppd, arguments, logWrite, passwordRead);
}

// Creates the parent folders if needed. mkdtemp replaces the X's with a unique suffix and makes
// the folder with mode 0700.
Result<std::string> PppRas::makeDialFolder()
{
    if (!makeFolders(m_config.l2tpFolder)) {
        return storeError(m_config.l2tpFolder, errno);
    }
    std::string folder = m_config.l2tpFolder + "/dial-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        return storeError(m_config.l2tpFolder, errno);
    }
    return folder;
}

// Prepares a private dial folder holding pppd's options, the xl2tpd configuration and an empty
// secrets file. It then starts xl2tpd with paths into that folder for its pid file and control
// file. A failure after the folder exists leaves it in d.folder, and dialEntry removes it.
Result<pid_t> PppRas::startL2tp(Dial& d, std::string_view entryName, const RasEntry& e,
                                const RasCredentials& credentials, const std::string& xl2tpd,
                                int logWrite, int passwordRead)
{
    // xl2tpd is given the server's address: a name is looked up once, here.
    const auto server = tunnel::resolveServer(e.phoneNumber);
    // An unresolvable server fails with Unreachable, naming the server and the resolver's message.
    if (!server) {
        return Error{raserror::Unreachable, errorText(raserror::Unreachable) + " (" +
                                                e.phoneNumber + ": " + server.error().message +
                                                ")"};
    }
    char address[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = server.value();
    ::inet_ntop(AF_INET, &a, address, sizeof address);

    const std::string options =
        ppp::pppdOptionsFile(ppp::l2tpPppdOptions(entryName, e, credentials));
    if (options.empty()) {
        return Error{raserror::DialerFailed,
                     errorText(raserror::DialerFailed) +
                         " (the user name holds a character pppd's options cannot carry)"};
    }
    auto made = makeDialFolder();
    if (!made) {
        return made.error();
    }
    d.folder = made.value();
    const std::string& folder = d.folder;
    const std::string optionsPath = folder + "/options";
    const std::string configPath = folder + "/xl2tpd.conf";
    const std::string secretsPath = folder + "/l2tp-secrets";
    for (const auto& [path, text] :
         {std::pair{optionsPath, options},
          {configPath,
           ppp::xl2tpdConfig(address, freeUdpPort(m_config.l2tpPort) ? m_config.l2tpPort : 0,
                             optionsPath, m_config.l2tpRetries)},
          {secretsPath, std::string()}}) {
        // Files are written in the order listed; the first one that fails ends the start.
        if (const Status written = createPrivateFile(path, text); !written) {
            return storeError(path, written.error().code);
        }
    }
    return spawnDialer(xl2tpd,
                       {"-D", "-c", configPath, "-s", secretsPath, "-p", folder + "/xl2tpd.pid",
                        "-C", folder + "/control"},
                       logWrite, passwordRead);
}

// Records the state at once; the notice is delivered later through the queue. At delivery the dial
// is looked up again by handle, and the notice is dropped if the dial was released, hung up or has
// no notifier. The notifier is copied out and called without m_mutex held, so it may call back
// into PppRas.
void PppRas::setState(Dial& d, std::uint32_t state, int error)
{
    d.status = RasStatus{state, error};
    m_queue.post([this, handle = d.handle, state, error] {
        Notifier notifier;
        {
            std::lock_guard lock(m_mutex);
            const auto it = m_dials.find(handle);
            if (it == m_dials.end() || it->second->hungUp || !it->second->notifier) {
                return;
            }
            notifier = it->second->notifier;
        }
        notifier(handle, state, error);
    });
}

// Called with m_mutex held, from supervise. Lines are always added to the tail, even after a
// hang-up, so logTail shows how the dial ended.
void PppRas::handleLine(Dial& d, const std::string& line)
{
    d.tail.push_back(line);
    if (d.tail.size() > kLogTailLines) {
        d.tail.pop_front();
    }
    if (d.hungUp || d.finished) {
        return;
    }
    const ppp::LogEvent event = ppp::parseLogLine(line);
    using K = ppp::LogEvent::Kind;
    // Progress only goes forward: pppd repeats some lines, and a repeat is no news.
    const auto reach = [this, &d](std::uint32_t state) {
        if (d.status.state < state) {
            setState(d, state, 0);
        }
    };
    switch (event.kind) {
        case K::Interface:
            // The name is later joined into a path under netClassFolder by readCounters, so names
            // with '/' and the names "." and ".." are refused. The state still advances.
            if (!event.value.empty() && event.value.find('/') == std::string::npos &&
                event.value != "." && event.value != "..") {
                d.interfaceName = event.value;
            }
            reach(rasstate::PortOpened);
            reach(rasstate::ConnectDevice);
            break;
        case K::LinkUp:
            reach(rasstate::DeviceConnected);
            reach(rasstate::Authenticate);
            break;
        case K::AuthOk:
            reach(rasstate::Authenticated);
            break;
        case K::AuthFailed:
            d.facts.authFailed = true;
            break;
        case K::MppeRefused:
            d.facts.mppeRefused = true;
            break;
        case K::TunnelUp:
            if (d.l2tp) {
                reach(rasstate::PortOpened);
                reach(rasstate::ConnectDevice);
            }
            break;
        case K::TunnelFailed:
            // A tunnel failure counts as a dial failure fact only if it happens before the link is
            // up, and once set it stays set. Either way, ending makes supervise end xl2tpd's
            // group.
            if (d.l2tp) {
                d.facts.tunnelFailed = d.facts.tunnelFailed || !d.up;
                d.ending = true;
            }
            break;
        case K::PppdExited:
            if (d.l2tp && !d.pppdExited) {
                d.pppdExited = true;
                // atoi turns text that is not a number into 0.
                d.pppdExitStatus = std::atoi(event.value.c_str());
                d.ending = true;
            }
            break;
        case K::LocalAddress:
            d.localAddress = event.value;
            reach(rasstate::Projected);
            break;
        case K::RemoteAddress:
            // The dial is connected once both ends are known. LocalAddress alone only reaches
            // Projected, and a RemoteAddress before any local address is ignored. Repeats after up
            // change nothing.
            if (!d.up && !d.localAddress.empty()) {
                if (d.fullTunnel) {
                    // This runs with m_mutex held, and addTunnelRoutes then takes the route
                    // table's lock: the order m_mutex before m_routeMutex.
                    if (const Status routed = addTunnelRoutes(d); !routed) {
                        // No connection is reported whose traffic would not use it.
                        d.tail.push_back(routed.error().message);
                        d.aborted = true;
                        // The error is reported with the state reached so far. aborted makes
                        // supervise end pppd without posting a second error at the end.
                        setState(d, d.status.state, routed.error().code);
                        break;
                    }
                }
                d.up = true;
                // Counters at the moment of connection, so statistics() starts from zero. An
                // unreadable interface leaves the bases at 0.
                std::uint64_t sent = 0;
                std::uint64_t received = 0;
                if (readCounters(d.interfaceName, sent, received)) {
                    d.baseSent = sent;
                    d.baseReceived = received;
                }
                setState(d, rasstate::Connected, 0);
            }
            break;
        default:
            break;
    }
}

// Follows one dial from start to release. It reads the log and checks every 50 ms whether the
// dialer ended. After a hang-up, abort or L2TP ending it sends SIGTERM, and SIGKILL after
// killAfterMs. Once the dialer is gone it restores the routes and removes the dial folder, posts
// the last notice and sets finished.
void PppRas::supervise(Dial& d)
{
    std::string pending;
    bool exited = false;
    bool exitedUnknown = false;
    int waitStatus = 0;
    bool termSent = false;
    bool killSent = false;
    std::int64_t termAt = 0;

    // Drains the pipe until it would block. End of file, or an error other than EINTR, EAGAIN or
    // EWOULDBLOCK, closes the descriptor. Whole lines are then handed to handleLine under m_mutex;
    // a partial last line waits in pending for more text or for the end.
    const auto readAvailable = [&] {
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::read(d.logFd, chunk, sizeof chunk);
            if (n > 0) {
                pending.append(chunk, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                ::close(d.logFd);
                d.logFd = -1;
            }
            break;
        }
        std::size_t newline;
        std::lock_guard lock(m_mutex);
        while ((newline = pending.find('\n')) != std::string::npos) {
            handleLine(d, pending.substr(0, newline));
            pending.erase(0, newline + 1);
        }
    };

    for (;;) {
        if (d.logFd >= 0) {
            pollfd p{d.logFd, POLLIN, 0};
            // The 50 ms timeout also paces the waitpid checks when the log is quiet. A closed log
            // falls back to a plain 50 ms sleep.
            if (::poll(&p, 1, 50) > 0) {
                readAvailable();
            }
        } else {
            ::poll(nullptr, 0, 50);
        }
        // WNOHANG returns 0 while the dialer still runs.
        const pid_t waited = ::waitpid(d.pid, &waitStatus, WNOHANG);
        if (waited == d.pid) {
            exited = true;
        } else if (waited < 0 && errno == ECHILD) {
            // Someone else reaped it (children ignored process-wide): it is gone, how is
            // unknown.
            waitStatus = 0;
            exitedUnknown = true;
            exited = true;
        }
        if (exited) {
            // What pppd wrote before it ended; a helper that still holds the pipe cannot
            // keep us waiting, the descriptor does not block.
            if (d.logFd >= 0) {
                readAvailable();
            }
            break;
        }
        bool hungUp = false;
        {
            std::lock_guard lock(m_mutex);
            // The three reasons to end the dialer are read together under the lock, since other
            // threads and handleLine set them.
            hungUp = d.hungUp || d.aborted || d.ending;
        }
        const std::int64_t now = steadyMs();
        // SIGTERM is sent once. termAt starts the grace time.
        if (hungUp && !termSent) {
            // L2TP: xl2tpd and its pppd together, each ends its side of the link.
            if (d.l2tp) {
                ::killpg(d.pid, SIGTERM);
            } else {
                ::kill(d.pid, SIGTERM);
            }
            termSent = true;
            termAt = now;
        }
        // For example, with killAfterMs 3000 the dialer gets SIGTERM at t and SIGKILL at the first
        // loop at or after t + 3000 ms, sent to its group and to the pid itself.
        if (termSent && !killSent && now - termAt >= m_config.killAfterMs) {
            ::killpg(d.pid, SIGKILL);
            ::kill(d.pid, SIGKILL);
            killSent = true;
        }
    }
    // L2TP: the pppd that xl2tpd started may outlive it by its ip-down work.
    while (d.l2tp && groupRunning(d.pid)) {
        const std::int64_t now = steadyMs();
        if (!termSent) {
            ::killpg(d.pid, SIGTERM);
            termSent = true;
            termAt = now;
        }
        if (now - termAt >= m_config.killAfterMs) {
            ::killpg(d.pid, SIGKILL);
            break;
        }
        if (d.logFd >= 0) {
            readAvailable();
        }
        ::poll(nullptr, 0, 20);
    }
    if (d.logFd >= 0) {
        readAvailable();
    }
    // Any descriptor still open is closed here, so no dial leaves a pipe end behind.
    if (d.logFd >= 0) {
        ::close(d.logFd);
        d.logFd = -1;
    }
    {
        std::lock_guard lock(m_mutex);
        // A last line without a newline is still parsed.
        if (!pending.empty()) {
            handleLine(d, pending);
            pending.clear();
        }
    }
    // The way traffic took before the dial is back before anyone hears that the dial ended.
    withRouteTable([&](IpHelper&) {
        d.routesClosed = true;
        return 0;
    });
    // Removed in reverse order of creation: the tunnel's routes first, then the bypass and server
    // routes.
    removeRoutes(d.tunnelRoutes);
    removeRoutes(d.bypassRoutes);
    removeRoutes(d.serverRoutes);
    removeDialFolder(d.folder);
    // tunnelGone runs only for dials that were connected, and only after their routes are gone.
    if (d.up && m_config.tunnelGone) {
        m_config.tunnelGone();
    }

    std::lock_guard lock(m_mutex);
    // Dials that were hung up or aborted get no final notice. A connected dial ends as
    // Disconnected with PortDisconnected. Any other ends in the state it reached, with an error
    // derived from the exit status and the log facts.
    if (!d.hungUp && !d.aborted) {
        if (d.up) {
            setState(d, rasstate::Disconnected, raserror::PortDisconnected);
        } else {
            // A status reaped elsewhere, or an end by signal, gives -1. For example, a normal exit
            // with code 19 gives 19.
            int exitStatus = !exitedUnknown && WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
            if (d.l2tp) {
                // What pppd's end was, as xl2tpd told; xl2tpd ending by itself before any of
                // that is a failure of the dialing program.
                exitStatus = d.pppdExited ? d.pppdExitStatus : 1;
            }
            setState(d, d.status.state, ppp::dialErrorForExit(exitStatus, d.facts));
        }
    }
    // Set last, under m_mutex. A dial that ended on its own stays in m_dials, visible to status
    // and logTail, until hangUp marks it and a later call releases it.
    d.finished = true;
}

// Dials both hung up and finished leave the map under the lock and are joined outside it. Their
// threads have already set finished as their last step, so the joins return promptly.
void PppRas::releaseFinished()
{
    std::vector<std::unique_ptr<Dial>> done;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_dials.begin(); it != m_dials.end();) {
            if (it->second->hungUp && it->second->finished) {
                done.push_back(std::move(it->second));
                it = m_dials.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& d : done) {
        if (d->thread.joinable()) {
            d->thread.join();
        }
    }
}

// Resolves the server once, then adds a host route along its present way, under the route lock.
// Errors keep their code, and their messages name the server or the route.
Result<std::vector<RouteEntry>> PppRas::addServerRoute(const std::string& server)
{
    const auto address = tunnel::resolveServer(server);
    if (!address) {
        return Error{raserror::Unreachable, errorText(raserror::Unreachable) + " (" + server +
                                                ": " + address.error().message + ")"};
    }
    return withRouteTable([&](IpHelper& table) -> Result<std::vector<RouteEntry>> {
        auto added = addHostRoute(table, address.value(), {});
        if (!added) {
            const int code = added.error().code;
            return Error{code,
                         errorText(code) + " (route to the server: " + added.error().message + ")"};
        }
        return added;
    });
}

// Adds a /32 for the address along the route it would take now, ignoring routes listed in besides.
// No way at all, or a host route that already exists, gives an empty list and success, and then
// nothing is removed later either.
Result<std::vector<RouteEntry>> PppRas::addHostRoute(IpHelper& table, std::uint32_t address,
                                                     const std::vector<RouteEntry>& besides)
{
    auto routes = table.routes();
    if (!routes) {
        return Error{raserror::DialerFailed, "route table: " + routes.error().message};
    }
    std::vector<RouteEntry> rows = std::move(routes).value();
    // addBypass passes the tunnel's own routes here. The half-default routes would otherwise win
    // for most addresses, and the bypass route would point into the tunnel.
    rows.erase(std::remove_if(
                   rows.begin(), rows.end(),
                   [&](const RouteEntry& r) {
                       return std::any_of(besides.begin(), besides.end(), [&](const RouteEntry& b) {
                           return b.destination == r.destination && b.mask == r.mask &&
                                  b.ifIndex == r.ifIndex && b.nextHop == r.nextHop;
                       });
                   }),
               rows.end());
    const auto way = tunnel::routeTowards(rows, address);
    if (!way || way->mask == 0xFFFFFFFFu) {
        // No way to the address at all, or a host route to it is there already and stays as
        // it is.
        return std::vector<RouteEntry>{};
    }
    const RouteEntry host = tunnel::hostRouteAlong(address, *way);
    const RouteStatus added = table.createRoute(host);
    if (!added) {
        // A refused change is DialerNotPermitted; any other failure is DialerFailed.
        const int code =
            added.error().accessDenied ? raserror::DialerNotPermitted : raserror::DialerFailed;
        return Error{code, added.error().message};
    }
    return std::vector<RouteEntry>{host};
}

// Unknown, hung-up or ended dials get unknownHandleError. A split tunnel needs no route. After the
// dial's end, or for an address already bypassed, the call succeeds without adding anything. Both
// locks are held throughout, m_mutex first.
Status PppRas::addBypass(RasHandle handle, std::uint32_t address)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_dials.find(handle);
    if (it == m_dials.end() || it->second->hungUp || it->second->finished) {
        return unknownHandleError();
    }
    Dial& d = *it->second;
    if (!d.fullTunnel) {
        return success(); // the address keeps its way without any route
    }
    return withRouteTable([&](IpHelper& table) -> Status {
        if (d.routesClosed) {
            return success();
        }
        for (const RouteEntry& r : d.bypassRoutes) {
            if (r.destination == address) {
                return success();
            }
        }
        auto added = addHostRoute(table, address, d.tunnelRoutes);
        if (!added) {
            return Error{added.error().code, errorText(added.error().code) +
                                                 " (bypass route: " + added.error().message + ")"};
        }
        d.bypassRoutes.insert(d.bypassRoutes.end(), added.value().begin(), added.value().end());
        return success();
    });
}

// Deletes every recorded bypass route for the address. It also works on a hung-up dial while its
// handle is still known; unknown handles are ignored.
void PppRas::removeBypass(RasHandle handle, std::uint32_t address)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_dials.find(handle);
    if (it == m_dials.end()) {
        return;
    }
    Dial& d = *it->second;
    withRouteTable([&](IpHelper& table) {
        for (auto r = d.bypassRoutes.begin(); r != d.bypassRoutes.end();) {
            if (r->destination == address) {
                (void)table.deleteRoute(*r); // a route already gone is fine
                r = d.bypassRoutes.erase(r);
            } else {
                ++r;
            }
        }
        return 0;
    });
}

// Empty for unknown, hung-up or ended dials, and while pppd has not named its interface.
std::string PppRas::interfaceName(RasHandle handle)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_dials.find(handle);
    if (it == m_dials.end() || it->second->hungUp || it->second->finished) {
        return {};
    }
    return it->second->interfaceName;
}

// Adds the half-default routes through the tunnel's interface under the route lock. An interface
// that cannot be found, or an adapter list that cannot be read, gives index 0 and an error. If one
// route fails, those already added are deleted and the list cleared, so no half set stays behind.
Status PppRas::addTunnelRoutes(Dial& d)
{
    return withRouteTable([&](IpHelper& table) -> Status {
        const auto adapters = table.adapters();
        const std::uint32_t index =
            adapters ? tunnel::interfaceIndex(adapters.value(), d.interfaceName) : 0;
        if (index == 0) {
            return Error{raserror::DialerFailed, errorText(raserror::DialerFailed) +
                                                     " (the tunnel's interface \"" +
                                                     d.interfaceName + "\" is not there)"};
        }
        for (const RouteEntry& r : tunnel::halfDefaultRoutes(index)) {
            const RouteStatus added = table.createRoute(r);
            if (!added) {
                for (const RouteEntry& made : d.tunnelRoutes) {
                    (void)table.deleteRoute(made); // undoing a half-made set, best effort
                }
                d.tunnelRoutes.clear();
                const int code = added.error().accessDenied ? raserror::DialerNotPermitted
                                                            : raserror::DialerFailed;
                return Error{code, errorText(code) + " (route through the tunnel: " +
                                       added.error().message + ")"};
            }
            d.tunnelRoutes.push_back(r);
        }
        return success();
    });
}

// Deletes in reverse order under the route lock and clears the list, so a second call does
// nothing.
void PppRas::removeRoutes(std::vector<RouteEntry>& routes)
{
    if (routes.empty()) {
        return;
    }
    withRouteTable([&](IpHelper& table) {
        // Newest first; a route that went with its interface is no failure.
        for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
            (void)table.deleteRoute(*it);
        }
        routes.clear();
        return 0;
    });
}

// A dial that was hung up but is still ending stays visible, as does one that ended on its own.
Result<RasStatus> PppRas::status(RasHandle handle)
{
    Call call(*this);
    std::lock_guard lock(m_mutex);
    const auto it = m_dials.find(handle);
    if (it == m_dials.end() || (it->second->hungUp && it->second->finished)) {
        return unknownHandleError();
    }
    return it->second->status;
}

// Only sets the flag; the dial's thread does the ending. Calling it again while the dial is still
// ending succeeds again.
Status PppRas::hangUp(RasHandle handle)
{
    Call call(*this);
    std::lock_guard lock(m_mutex);
    const auto it = m_dials.find(handle);
    if (it == m_dials.end() || (it->second->hungUp && it->second->finished)) {
        return unknownHandleError();
    }
    // The dial's thread sees this, ends pppd and lets the handle go once pppd is gone.
    it->second->hungUp = true;
    return success();
}

// Lists only dials that are neither hung up nor ended.
std::vector<RasConnectionInfo> PppRas::connections()
{
    Call call(*this);
    std::vector<RasConnectionInfo> out;
    std::lock_guard lock(m_mutex);
    for (const auto& [handle, d] : m_dials) {
        if (!d->hungUp && !d->finished) {
            out.push_back({handle, d->entryName});
        }
    }
    return out;
}

// The local address, only while the dial is connected. Before that, or once it is hung up or
// ended, the result is ProjectionNotComplete.
Result<std::string> PppRas::projection(RasHandle handle)
{
    Call call(*this);
    std::lock_guard lock(m_mutex);
    const auto it = m_dials.find(handle);
    if (it == m_dials.end() || (it->second->hungUp && it->second->finished)) {
        return unknownHandleError();
    }
    const Dial& d = *it->second;
    if (!d.up || d.finished || d.hungUp) {
        return codeError(raserror::ProjectionNotComplete);
    }
    return d.localAddress;
}

// Reads tx_bytes and rx_bytes under netClassFolder/<interface>/statistics. An empty name, or
// either file missing, gives false.
bool PppRas::readCounters(const std::string& interfaceName, std::uint64_t& sent,
                          std::uint64_t& received) const
{
    if (interfaceName.empty()) {
        return false;
    }
    const std::string folder = m_config.netClassFolder + "/" + interfaceName + "/statistics/";
    return readNumber(folder + "tx_bytes", sent) && readNumber(folder + "rx_bytes", received);
}

// The values are copied under the lock and the files read outside it. The differences are cut to
// 32 bits: sent 5000 with base 1200 reports 3800. Dials not yet up, ended dials, or unreadable
// counters give zeros.
Result<RasStatistics> PppRas::statistics(RasHandle handle)
{
    Call call(*this);
    std::string interfaceName;
    std::uint64_t baseSent = 0;
    std::uint64_t baseReceived = 0;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_dials.find(handle);
        if (it == m_dials.end() || (it->second->hungUp && it->second->finished)) {
            return unknownHandleError();
        }
        const Dial& d = *it->second;
        if (!d.up || d.finished) {
            return RasStatistics{};
        }
        interfaceName = d.interfaceName;
        baseSent = d.baseSent;
        baseReceived = d.baseReceived;
    }
    std::uint64_t sent = 0;
    std::uint64_t received = 0;
    if (!readCounters(interfaceName, sent, received)) {
        return RasStatistics{};
    }
    return RasStatistics{static_cast<std::uint32_t>(sent - baseSent),
                         static_cast<std::uint32_t>(received - baseReceived)};
}

// The counters are read without the lock, and the dial is looked up again before the bases are
// stored, since it may have been released meanwhile. Unreadable counters leave the bases as they
// were, and the call still succeeds.
Status PppRas::clearStatistics(RasHandle handle)
{
    Call call(*this);
    std::string interfaceName;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_dials.find(handle);
        if (it == m_dials.end() || (it->second->hungUp && it->second->finished)) {
            return unknownHandleError();
        }
        interfaceName = it->second->interfaceName;
    }
    std::uint64_t sent = 0;
    std::uint64_t received = 0;
    if (readCounters(interfaceName, sent, received)) {
        std::lock_guard lock(m_mutex);
        const auto it = m_dials.find(handle);
        if (it != m_dials.end()) {
            it->second->baseSent = sent;
            it->second->baseReceived = received;
        }
    }
    return success();
}

// Works for any dial still in m_dials, including ended ones, and takes no Call, so nothing is
// released or flushed here.
std::vector<std::string> PppRas::logTail(RasHandle handle)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_dials.find(handle);
    if (it == m_dials.end()) {
        return {};
    }
    return {it->second->tail.begin(), it->second->tail.end()};
}

namespace {

// Whether the process's command line names the program among its first two words (a program
// run through an interpreter names itself second).
bool runsProgram(pid_t pid, const std::vector<std::string>& programs)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string word;
    for (int i = 0; i < 2 && std::getline(in, word, '\0'); ++i) {
        if (std::find(programs.begin(), programs.end(), word) != programs.end()) {
            return true;
        }
    }
    return false;
}

} // namespace

// For each "dial-" folder, reads dialer.pid. When that process still runs one of the programs, its
// group gets SIGTERM. All groups share one grace time, after which survivors get SIGKILL. Every
// dial folder is removed, including those without a live dialer. The result counts the groups that
// were signalled.
int endLeftDials(const std::string& dialFolder, const std::vector<std::string>& programs,
                 int killAfterMs)
{
    namespace fs = std::filesystem;
    std::vector<pid_t> ended;
    std::vector<std::string> folders;
    std::error_code listed;
    for (fs::directory_iterator it(dialFolder, listed), end; !listed && it != end;
         it.increment(listed)) {
        const std::string name = it->path().filename().string();
        std::error_code error;
        if (name.rfind("dial-", 0) != 0 || !it->is_directory(error)) {
            continue;
        }
        folders.push_back(it->path().string());
        std::ifstream pidFile(it->path() / "dialer.pid");
        long pid = 0;
        // pids 0 and 1 never reach killpg: killpg(0) would signal this process's own group. The
        // program check keeps a pid reused by an unrelated process from being signalled.
        if (pidFile >> pid && pid > 1 && pid <= std::numeric_limits<pid_t>::max() &&
            runsProgram(static_cast<pid_t>(pid), programs)) {
            ::killpg(static_cast<pid_t>(pid), SIGTERM);
            ended.push_back(static_cast<pid_t>(pid));
        }
    }
    // pppd takes down its link on SIGTERM; whatever still runs after the grace time is killed.
    const std::int64_t until = steadyMs() + killAfterMs;
    for (const pid_t pid : ended) {
        while (groupRunning(pid) && steadyMs() < until) {
            ::poll(nullptr, 0, 20);
        }
        if (groupRunning(pid)) {
            ::killpg(pid, SIGKILL);
        }
    }
    // Folders are removed only after every signalled group has ended or been killed.
    for (const std::string& folder : folders) {
        removeDialFolder(folder);
    }
    return static_cast<int>(ended.size());
}

} // namespace qv::platform
