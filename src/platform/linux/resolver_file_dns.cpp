// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/resolver_file_dns.h"

#include "platform/linux/linux_dns.h"
#include "platform/linux/private_files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::platform {

namespace {

// The first line of every file this backend writes; the rest of its header follows.
constexpr std::string_view kFirstLine = "# Written by qvclient for the DNS servers chosen in its "
                                        "settings.";
// The header written after the first line. parse compares whole rendered texts, so any change to
// this text makes files written earlier stop counting as this backend's own.
constexpr std::string_view kHeader =
    "# The file as it was before is kept below in \"#|\" lines; qvclient puts it back when the\n"
    "# local defaults are restored. The last nameserver is the system's own, so that names are\n"
    "# still resolved when the chosen servers cannot be reached.\n";
// kAdapterMark begins a line naming an adapter and its chosen servers, and kPreviousMark begins
// each kept line of the file before. The last two fixed lines record that there was no file, or
// that the file lacked a final newline.
constexpr std::string_view kAdapterMark = "# qvclient adapter ";
constexpr std::string_view kPreviousMark = "#|";
constexpr std::string_view kNoPreviousFile = "# qvclient: there was no resolver file before";
constexpr std::string_view kNoFinalNewline = "# qvclient: the file before ended without a newline";
// Larger resolver files are not taken in: nobody keeps that much in one.
constexpr std::size_t kMaxFile = 256 * 1024;

// Splits at '\n' without keeping it. A final newline adds no empty line, so "a\nb\n" and "a\nb"
// both give {"a","b"}, and "" gives none. Because that difference is lost, render records it with
// kNoFinalNewline.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

std::vector<std::string> words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    std::string word;
    while (in >> word) {
        out.push_back(word);
    }
    return out;
}

// The file's text, none when it does not exist; an error for anything else.
Result<std::optional<std::string>, DnsError> readResolverFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is not an error. It gives an empty optional, which later means there was
        // no file before.
        if (errno == ENOENT) {
            return std::optional<std::string>{};
        }
        return DnsError{DnsError::Kind::Failed, errno, path + ": " + std::strerror(errno)};
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            return DnsError{DnsError::Kind::Failed, e, path + ": " + std::strerror(e)};
        }
        if (n == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        // The size is checked after each chunk, so at most kMaxFile plus one 4096-byte chunk is
        // held before the file is refused with EFBIG.
        if (text.size() > kMaxFile) {
            ::close(fd);
            return DnsError{DnsError::Kind::Failed, EFBIG,
                            path + " is too large to be a resolver file"};
        }
    }
    ::close(fd);
    return std::optional<std::string>(std::move(text));
}

// Whether path is itself a mount point (a file bind-mounted over the resolver file, as
// containers do): such a file cannot be replaced by a rename, only rewritten in place.
bool isMountPoint(const std::string& path)
{
    // The folder is resolved with realpath so that the path can match the absolute, link-free
    // mount points in mountinfo. The file name itself is appended unresolved.
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    char resolved[PATH_MAX];
    // A folder that cannot be resolved counts as no mount point. replaceFile still falls back to
    // rewriting in place if rename fails with EBUSY.
    if (::realpath(folder.empty() ? "/" : folder.c_str(), resolved) == nullptr) {
        return false;
    }
    std::string full = resolved;
    // This avoids a doubled slash: folder "/" and name "resolv.conf" give "/resolv.conf".
    if (full != "/") {
        full += '/';
    }
    full += slash == std::string::npos ? path : path.substr(slash + 1);
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mounts, line)) {
        const std::vector<std::string> fields = words(line);
        if (fields.size() < 5) {
            continue;
        }
        // The mount point is the fifth field, with blanks and backslashes as octal escapes.
        std::string point;
        const std::string& raw = fields[4];
        for (std::size_t i = 0; i < raw.size(); ++i) {
            // A backslash is followed by three octal digits, so "\040" becomes a space.
            if (raw[i] == '\\' && i + 3 < raw.size()) {
                point += static_cast<char>(std::strtol(raw.substr(i + 1, 3).c_str(), nullptr, 8));
                i += 3;
            } else {
                point += raw[i];
            }
        }
        if (point == full) {
            return true;
        }
    }
    return false;
}

// EACCES and EPERM become NotPermitted, so a missing privilege is told apart from other failures.
DnsError systemError(int code, const std::string& what)
{
    const auto kind =
        code == EACCES || code == EPERM ? DnsError::Kind::NotPermitted : DnsError::Kind::Failed;
    return DnsError{kind, code, what + ": " + std::strerror(code)};
}

// Rewrites the file in place: the whole text in one write, then the length cut to it.
DnsStatus rewriteInPlace(const std::string& path, const std::string& text)
{
    // O_NOFOLLOW makes the open fail when the path is a symbolic link, so this never writes
    // through a link.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return systemError(errno, path);
    }
    ssize_t written = 0;
    while (static_cast<std::size_t>(written) < text.size()) {
        // pwrite at offset written continues where a partial write stopped. A write of 0 bytes is
        // treated as EIO, so the loop cannot spin forever.
        const ssize_t n = ::pwrite(fd, text.data() + written, text.size() - written, written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const int e = n < 0 ? errno : EIO;
            ::close(fd);
            return systemError(e, path);
        }
        written += n;
    }
    // Truncating after the write drops the tail of an old text that was longer. fsync makes the
    // new text durable before success is reported.
    if (::ftruncate(fd, static_cast<off_t>(text.size())) != 0 || ::fsync(fd) != 0) {
        const int e = errno;
        ::close(fd);
        return systemError(e, path);
    }
    ::close(fd);
    return Done{};
}

// Replaces the file whole: a temporary file beside it, flushed, renamed over it. A file that is
// a mount point is rewritten in place instead.
DnsStatus replaceFile(const std::string& path, const std::string& text, mode_t mode)
{
    if (isMountPoint(path)) {
        return rewriteInPlace(path, text);
    }
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The temporary file sits in the same folder, so rename stays on one file system. Its name is
    // the file's name with a leading dot and a fixed suffix ending in six X's, which mkostemp
    // replaces; removeLeftTemporaries matches exactly that shape.
    std::string temporary =
        (slash == std::string::npos ? std::string() : folder) + "." + name + ".qvclient-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return systemError(errno, "a new resolver file beside " + path);
    }
    // mkostemp creates the file with mode 0600, so the wanted mode is set explicitly. The fsync
    // before the rename ensures the file that appears under the path is complete.
    if (!writeAll(fd, text) || ::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
        const int e = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return systemError(e, temporary);
    }
    ::close(fd);
    // rename replaces the file in one step, so readers see either the whole old text or the whole
    // new one.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int e = errno;
        ::unlink(temporary.c_str());
        if (e == EBUSY) {
            // A mount point that the mount table did not show.
            return rewriteInPlace(path, text);
        }
        return systemError(e, path);
    }
    return Done{};
}

// An address that canonicalDnsAddress cannot read is kept as written.
std::string canonical(const std::string& address)
{
    return canonicalDnsAddress(address).value_or(address);
}

// The resolver file's folder, locked while one change reads and writes the file: the client
// running as root and the network helper may both change it. The lock is on the folder itself,
// so no lock file is left in it.
class FolderLock
{
public:
    // The lock is taken on the folder, opened as a directory, and flock is retried when
    // interrupted by a signal. For "/etc/resolv.conf" the folder opened is "/etc/".
    explicit FolderLock(const std::string& path)
    {
        const std::size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        while (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock()
    {
        if (m_fd >= 0) {
            ::close(m_fd); // releases the lock
        }
    }
    // Copies are forbidden so that the descriptor, and with it the lock, is closed exactly once.
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd = -1;
};

// Temporary files of a change that a crash cut short, beside the resolver file. Only changes
// holding the folder's lock make them, so none is in use while the lock is held.
void removeLeftTemporaries(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string prefix =
        "." + (slash == std::string::npos ? path : path.substr(slash + 1)) + ".qvclient-";
    // An empty folder string means the file lies directly under "/".
    DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str());
    if (dir == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // Only names of exactly the prefix plus six characters (what mkostemp fills in) are
        // removed. Other files that merely begin with the same text are kept.
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0) {
            ::unlinkat(::dirfd(dir), name.c_str(), 0);
        }
    }
    ::closedir(dir);
}

} // namespace

ResolverFileDns::ResolverFileDns(std::string path)
  : m_path(std::move(path))
{
}

std::string ResolverFileDns::backendName() const
{
    return "resolver file " + m_path;
}

// Only the first line is checked, and it must be that whole line. Extra text after it on the same
// line means the file is not this backend's.
bool ResolverFileDns::looksWritten(const std::string& text)
{
    return text.compare(0, kFirstLine.size(), kFirstLine) == 0 &&
           (text.size() == kFirstLine.size() || text[kFirstLine.size()] == '\n');
}

// Text after '#' or ';' is a comment. A line counts only if its first word is "nameserver" and a
// second word follows; that word is taken as written, without checking that it is an address.
std::vector<std::string> ResolverFileDns::nameservers(const std::string& text)
{
    std::vector<std::string> out;
    for (const std::string& line : splitLines(text)) {
        const std::vector<std::string> w = words(line.substr(0, line.find_first_of("#;")));
        if (w.size() >= 2 && w[0] == "nameserver") {
            out.push_back(w[1]);
        }
    }
    return out;
}

// Writes, in this order: the header, one adapter line per entry, the nameserver lines, the other
// settings of the file before, and then that file in "#|" lines. Nameservers are all chosen
// servers in first-seen order without duplicates, then the file before's first nameserver if it is
// not already listed. Example: eth0 {A,B}, wg0 {B,C} and a first old nameserver D give A, B, C, D.
std::string ResolverFileDns::render(const Contents& contents)
{
    std::string out;
    out.append(kFirstLine).append("\n").append(kHeader);
    std::vector<std::string> servers;
    for (const auto& [adapter, list] : contents.chosen) {
        out.append(kAdapterMark).append(adapter);
        for (const std::string& s : list) {
            out.append(" ").append(s);
            if (std::find(servers.begin(), servers.end(), s) == servers.end()) {
                servers.push_back(s);
            }
        }
        out.append("\n");
    }
    // A missing file before is treated here as empty text. Whether the file existed at all is
    // recorded separately below.
    const std::string before = contents.previous.value_or(std::string());
    const std::vector<std::string> own = nameservers(before);
    if (!own.empty() && std::find(servers.begin(), servers.end(), own.front()) == servers.end()) {
        servers.push_back(own.front());
    }
    for (const std::string& s : servers) {
        out.append("nameserver ").append(s).append("\n");
    }
    // The other settings of the file before (search domains, options) stay in force.
    for (const std::string& line : splitLines(before)) {
        const std::vector<std::string> w = words(line.substr(0, line.find_first_of("#;")));
        // Lines with no words outside comments are not copied here; they survive only in the "#|"
        // copy.
        if (!w.empty() && w[0] != "nameserver") {
            out.append(line).append("\n");
        }
    }
    if (!contents.previous) {
        out.append(kNoPreviousFile).append("\n");
    } else {
        // Each line of the file before becomes "#| line", and an empty line becomes "#|", so parse
        // can strip the mark and one space to get the line back.
        for (const std::string& line : splitLines(before)) {
            out.append(kPreviousMark);
            if (!line.empty()) {
                out.append(" ").append(line);
            }
            out.append("\n");
        }
        // splitLines cannot show a missing final newline, so it is recorded by its own marker
        // line.
        if (!before.empty() && before.back() != '\n') {
            out.append(kNoFinalNewline).append("\n");
        }
    }
    return out;
}

// Gathers the adapter lines, the "#|" lines and the two markers, and rebuilds the file before. The
// result is then rendered again and must equal the text byte for byte, so any line another program
// added, removed or edited makes the whole file foreign.
std::optional<ResolverFileDns::Contents> ResolverFileDns::parse(const std::string& text)
{
    if (!looksWritten(text)) {
        return std::nullopt;
    }
    Contents contents;
    std::string previous;
    bool hasPrevious = true;
    bool finalNewline = true;
    for (const std::string& line : splitLines(text)) {
        if (line.compare(0, kAdapterMark.size(), kAdapterMark) == 0) {
            // A mark with nothing after it adds no entry. The comparison below then rejects the
            // file, since render would not write such a line.
            std::vector<std::string> w = words(line.substr(kAdapterMark.size()));
            if (!w.empty()) {
                const std::string adapter = w.front();
                w.erase(w.begin());
                contents.chosen.emplace_back(adapter, std::move(w));
            }
        } else if (line.compare(0, kPreviousMark.size(), kPreviousMark) == 0) {
            // Only the one space that render adds is stripped, so indentation in the old line is
            // kept.
            std::string rest = line.substr(kPreviousMark.size());
            if (!rest.empty() && rest.front() == ' ') {
                rest.erase(0, 1);
            }
            // Every line gets its newline back. The last one is removed again below when the
            // marker says the original ended without one.
            previous.append(rest).append("\n");
        } else if (line == kNoPreviousFile) {
            hasPrevious = false;
        } else if (line == kNoFinalNewline) {
            finalNewline = false;
        }
    }
    if (!finalNewline && !previous.empty()) {
        previous.pop_back();
    }
    if (hasPrevious) {
        contents.previous = std::move(previous);
    }
    // Only a file exactly as this backend would write it is still its own.
    if (render(contents) != text) {
        return std::nullopt;
    }
    return contents;
}

Result<DnsServers, DnsError> ResolverFileDns::servers(const std::string& adapter)
{
    if (!isNetworkAdapter(adapter)) {
        return DnsError{DnsError::Kind::UnknownAdapter, ENODEV, "no adapter " + adapter};
    }
    auto text = readResolverFile(m_path);
    if (!text) {
        return text.error();
    }
    DnsServers out;
    const std::string current = text.value().value_or(std::string());
    // In a file this backend owns, configured is this adapter's chosen list and fromDhcp is the
    // nameservers of the file before. In any other file, all of its nameservers count as fromDhcp
    // and configured stays empty.
    if (const auto contents = parse(current)) {
        for (const auto& [name, list] : contents->chosen) {
            if (name == adapter) {
                out.configured = list;
            }
        }
        out.fromDhcp = nameservers(contents->previous.value_or(std::string()));
    } else {
        out.fromDhcp = nameservers(current);
    }
    return out;
}

DnsStatus ResolverFileDns::setServers(const std::string& adapter,
                                      const std::vector<std::string>& servers)
{
    if (!isNetworkAdapter(adapter)) {
        return DnsError{DnsError::Kind::UnknownAdapter, ENODEV, "no adapter " + adapter};
    }
    std::vector<std::string> chosen;
    for (const std::string& server : servers) {
        if (!isDnsServerAddress(server)) {
            return DnsError{DnsError::Kind::BadAddress, EINVAL, server};
        }
        // Duplicates are compared after canonicalising, so two spellings of one address become a
        // single entry at the place of the first.
        if (std::find(chosen.begin(), chosen.end(), canonical(server)) == chosen.end()) {
            chosen.push_back(canonical(server));
        }
    }
    struct stat link
    {};
    // A symbolic link is refused before the permission check, and its target is named in the
    // message. readlink is given one byte less than the buffer so that the zeroed array stays
    // terminated.
    if (::lstat(m_path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char target[PATH_MAX] = {};
        const ssize_t n = ::readlink(m_path.c_str(), target, sizeof target - 1);
        return DnsError{DnsError::Kind::ManagedElsewhere, 0,
                        m_path + " is a link to " + (n > 0 ? std::string(target, n) : "?")};
    }
    if (!mayChangeDns()) {
        return DnsError{DnsError::Kind::NotPermitted, EPERM,
                        "changing " + m_path + " needs root or CAP_NET_ADMIN"};
    }
    // The lock is held until return, covering the read, the decision and the write. Temporary
    // files left over are removed only under the lock, when no other change can be creating one.
    const FolderLock lock(m_path);
    removeLeftTemporaries(m_path);
    auto text = readResolverFile(m_path);
    if (!text) {
        return text.error();
    }
    Contents contents;
    // A file that begins with this backend's first line but fails parse was edited since it was
    // written, so it is refused as ManagedElsewhere rather than overwritten.
    if (text.value() && looksWritten(*text.value())) {
        auto own = parse(*text.value());
        if (!own) {
            return DnsError{DnsError::Kind::ManagedElsewhere, 0,
                            m_path + " was changed by another program after this program "
                                     "wrote it"};
        }
        contents = std::move(*own);
    } else {
        if (chosen.empty()) {
            return Done{}; // no servers of this program: the adapter's own are in force
        }
        // The current file, or none when it is missing, becomes the file to put back once no
        // adapter has servers.
        contents.previous = text.value();
    }
    // Servers of an adapter that has gone (the tunnel's, after the connection ended) go with it,
    // as the resolver service forgets a link's servers when the link goes.
    contents.chosen.erase(
        std::remove_if(contents.chosen.begin(), contents.chosen.end(),
                       [](const auto& entry) { return !isNetworkAdapter(entry.first); }),
        contents.chosen.end());
    auto it = std::find_if(contents.chosen.begin(), contents.chosen.end(),
                           [&](const auto& entry) { return entry.first == adapter; });
    // An empty list removes the adapter's entry. Otherwise an existing entry keeps its place and
    // takes the new list, and a new adapter goes last, so the nameserver order follows when each
    // adapter was first given servers.
    if (chosen.empty()) {
        if (it != contents.chosen.end()) {
            contents.chosen.erase(it);
        }
    } else if (it != contents.chosen.end()) {
        it->second = chosen;
    } else {
        contents.chosen.emplace_back(adapter, chosen);
    }
    if (contents.chosen.empty()) {
        // No adapter keeps servers of this program: the file before comes back as it was.
        return write(contents.previous);
    }
    return write(render(contents));
}

// Drops the entries of adapters that no longer exist, without a new choice. It returns Done
// without writing when the file is a link, is missing, is not this backend's, was changed since,
// or names no gone adapter. Permission is checked only once a write is needed.
DnsStatus ResolverFileDns::forgetGoneAdapters()
{
    struct stat link
    {};
    if (::lstat(m_path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        return Done{}; // another program's file: none of its servers are ours
    }
    const FolderLock lock(m_path);
    auto text = readResolverFile(m_path);
    if (!text) {
        return text.error();
    }
    if (!text.value() || !looksWritten(*text.value())) {
        return Done{};
    }
    auto contents = parse(*text.value());
    if (!contents) {
        return Done{}; // changed by another program since: left alone
    }
    // remove_if moves the kept entries to the front and returns where the rest begins. A result
    // equal to end means no adapter is gone.
    const auto gone =
        std::remove_if(contents->chosen.begin(), contents->chosen.end(),
                       [](const auto& entry) { return !isNetworkAdapter(entry.first); });
    if (gone == contents->chosen.end()) {
        return Done{};
    }
    if (!mayChangeDns()) {
        return DnsError{DnsError::Kind::NotPermitted, EPERM,
                        "changing " + m_path + " needs root or CAP_NET_ADMIN"};
    }
    contents->chosen.erase(gone, contents->chosen.end());
    if (contents->chosen.empty()) {
        return write(contents->previous);
    }
    return write(render(*contents));
}

DnsStatus ResolverFileDns::write(const std::optional<std::string>& text)
{
    if (!text) {
        // There was no resolver file before this program wrote one.
        if (::unlink(m_path.c_str()) != 0 && errno != ENOENT) {
            return systemError(errno, m_path);
        }
        return Done{};
    }
    struct stat current
    {};
    // The mask 07777 keeps the permission bits and the setuid, setgid and sticky bits of the
    // current file. A missing file gets 0644.
    const mode_t mode = ::stat(m_path.c_str(), &current) == 0 ? (current.st_mode & 07777) : 0644;
    return replaceFile(m_path, *text, mode);
}

} // namespace qv::platform
