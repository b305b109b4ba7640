// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/service_process.h"

#include <QJsonDocument>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <httplib.h>
#include <netinet/in.h>
#include <random>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qv::test {

namespace {

// Every one of these ports must be free on a candidate address; 8009 is also the port the
// service's admin interface is given in launch.
constexpr int kPorts[] = {8006, 8005, 8009};

std::string serviceBinary()
{
    // A non-empty QV_SERVICE_BINARY overrides the compiled-in path; an empty one is ignored.
    if (const char* v = std::getenv("QV_SERVICE_BINARY"); v && *v) {
        return v;
    }
    return QV_SERVICE_BINARY;
}

bool portFree(const std::string& address, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return false;
    }
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    // errno is saved before close can change it.
    const int error = errno;
    ::close(fd);
    // A successful bind decides at once, and so does any failure other than EADDRINUSE, such as an
    // address that cannot be assigned.
    if (ok || error != EADDRINUSE) {
        return ok;
    }
    // Connections that ended moments ago (TIME_WAIT) also refuse this bind, but not the
    // service's own listener; only a listener already there makes the port taken.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    if (probe < 0) {
        return false;
    }
    // An accepted connection means something already listens there, so the port is taken.
    const bool listening = ::connect(probe, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    ::close(probe);
    return !listening;
}

// A file that cannot be opened reads as empty.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

ServiceProcess::ServiceProcess(ServiceOptions options)
  : m_options(std::move(options))
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / "qvservice-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place; when it fails m_dir stays empty and start reports
    // that.
    if (::mkdtemp(pattern.data())) {
        m_dir = pattern;
    }
    // The seed is chosen in this order: seedText written into the folder, then seedFile, then the
    // compiled-in QV_TEST_SEED.
    if (!m_options.seedText.empty()) {
        m_seed = m_dir + "/seed.txt";
        std::ofstream(m_seed, std::ios::binary) << m_options.seedText;
    } else {
        m_seed = m_options.seedFile.empty() ? std::string(QV_TEST_SEED) : m_options.seedFile;
    }
}

ServiceProcess::~ServiceProcess()
{
    stop();
    if (!m_dir.empty()) {
        std::error_code ignored;
        // The error_code form keeps the destructor from throwing.
        std::filesystem::remove_all(m_dir, ignored);
    }
}

std::string ServiceProcess::url(const std::string& path, int port) const
{
    return "http://" + m_address + ":" + std::to_string(port) + path;
}

std::string ServiceProcess::errorText() const
{
    // Appends everything the service printed to stdout or stderr.
    return m_error + (m_dir.empty() ? std::string() : readFile(m_dir + "/stderr.txt"));
}

bool ServiceProcess::running() const
{
    // A const method that assigns m_pid, so m_pid must be mutable; waitpid returning the pid
    // (ended) or -1 (no such child) both count as not running.
    if (m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) != 0) {
        m_pid = -1; // ended and reaped: its id may belong to another process soon
    }
    return m_pid > 0;
}

bool ServiceProcess::start()
{
    if (m_dir.empty()) {
        m_error = "cannot create a folder for the service\n";
        return false;
    }
    // A start while the service still runs does nothing.
    if (running()) {
        return true;
    }
    // Once an address is set, whether given or picked, it is kept, so restart brings the service
    // back where clients already point.
    if (m_address.empty() && !m_options.address.empty()) {
        m_address = m_options.address;
    }
    if (!m_address.empty()) {
        return launch(m_error);
    }
    // Pick a loopback address whose ports are free; another test may take it between the probe
    // and the start, so a failed start tries the next one.
    std::mt19937 rng(
        static_cast<unsigned>(::getpid()) ^
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    // Hosts 2 to 254 leave out .0, .1 and .255; the seed mixes pid and clock so parallel test
    // processes draw different addresses.
    std::uniform_int_distribution<int> host(2, 254);
    for (int attempt = 0; attempt < 30; ++attempt) {
        const std::string candidate = "127.0.0." + std::to_string(host(rng));
        bool free = true;
        for (const int port : kPorts) {
            // && stops probing at the first taken port.
            free = free && portFree(candidate, port);
        }
        if (!free) {
            continue;
        }
        m_address = candidate;
        if (launch(m_error)) {
            return true;
        }
        // Only a failure whose text says "cannot listen", which can come from the service's stderr
        // included by launch, moves on to another address; any other failure ends the search at
        // once.
        if (m_error.find("cannot listen") == std::string::npos) {
            return false;
        }
    }
    m_error += "no free loopback address found\n";
    return false;
}

bool ServiceProcess::launch(std::string& why)
{
    // argv below points into args, which stays alive until execv replaces the child.
    std::vector<std::string> args = {
        serviceBinary(), "--db",    dbPath(),           "--seed",    m_seed,
        "--log",         logPath(), "--listen",         checkHost(), "--listen",
        fallbackHost(),  "--admin", m_address + ":8009"};
    if (m_options.logValues) {
        args.push_back("--log-values");
    }
    if (!m_options.serviceHost.empty()) {
        args.insert(args.end(), {"--service-host", m_options.serviceHost});
    }
    args.insert(args.end(), m_options.extraArgs.begin(), m_options.extraArgs.end());
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    const std::string errPath = m_dir + "/stderr.txt";
    const pid_t pid = ::fork();
    if (pid < 0) {
        why = "fork failed\n";
        return false;
    }
    if (pid == 0) {
        // The service ends with the test that started it, even when the test crashes.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Both output streams go to one file, truncated on each launch; if execv fails the child
        // exits with 127, and the loop below reports that along with the file's text.
        const int fd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            ::dup2(fd, STDERR_FILENO);
            ::dup2(fd, STDOUT_FILENO);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    m_pid = pid;

    // Polls the admin port every 20 ms for up to 10 s, allowing 200 ms to connect and one second
    // for an answer.
    httplib::Client client(m_address, 8009);
    client.set_connection_timeout(0, 200000);
    client.set_read_timeout(1, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            why = "qvservice ended at start: " + readFile(errPath);
            return false;
        }
        if (auto res = client.Get("/admin/health");
            res && res->status == 200 &&
            res->get_header_value("X-Qv-Pid") == std::to_string(m_pid)) {
            why.clear();
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // kill reaps the child, so no zombie is left behind.
    kill();
    why = "qvservice did not answer within 10 s\n";
    return false;
}

bool ServiceProcess::stop()
{
    if (m_pid <= 0) {
        return true;
    }
    ::kill(m_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) != 0) {
            m_pid = -1;
            // True only for a normal exit with code 0; death by a signal or any other exit code
            // gives false.
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A service still running after 5 s is killed, and stop returns false.
    kill();
    return false;
}

void ServiceProcess::kill()
{
    if (m_pid <= 0) {
        return;
    }
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    // A blocking wait is used after SIGKILL, and the child is reaped before m_pid is cleared.
    m_pid = -1;
}

bool ServiceProcess::restart()
{
    // stop's result is ignored; start then relaunches on the same address.
    stop();
    return start();
}

void ServiceProcess::exportHosts() const
{
    // All five variables get the same address, overwriting earlier values, for this process and
    // for programs it starts afterwards.
    for (const char* name : {"QV_CHECK_HOST", "QV_FALLBACK_HOST", "QV_ACCOUNT_HOST",
                             "QV_BANNER_HOST", "QV_NOTICE_HOST"}) {
        ::setenv(name, m_address.c_str(), 1);
    }
}

bool ServiceProcess::control(const std::string& path, const std::string& body)
{
    httplib::Client client(m_address, 8009);
    client.set_connection_timeout(2, 0);
    // True only for status 200; a failed connection gives no result and so false.
    const auto res = client.Post(path.c_str(), body, "application/x-www-form-urlencoded");
    return res && res->status == 200;
}

bool ServiceProcess::setFault(int port, const std::string& fault, const std::string& pathPart)
{
    std::string body = "listen=" + m_address + ":" + std::to_string(port) +
                       "&fault=" + httplib::detail::encode_query_param(fault);
    if (!pathPart.empty()) {
        body += "&path=" + httplib::detail::encode_query_param(pathPart);
    }
    return control("/admin/fault", body);
}

bool ServiceProcess::clearFaults()
{
    return control("/admin/clear", {});
}

bool ServiceProcess::advanceClock(long long seconds)
{
    // Advancing by 3600 posts "advance=3600".
    return control("/admin/clock", "advance=" + std::to_string(seconds));
}

std::vector<std::string> ServiceProcess::logLines() const
{
    // Only whole lines: the service may be writing the last one right now.
    std::vector<std::string> lines;
    const std::string text = readFile(logPath());
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         start = end + 1, end = text.find('\n', start)) {
        // Empty lines are skipped, and text after the last newline is left out: "a\n\nb\nc" gives
        // "a" and "b".
        if (end > start) {
            lines.push_back(text.substr(start, end - start));
        }
    }
    return lines;
}

QList<QJsonObject> ServiceProcess::requests() const
{
    QList<QJsonObject> out;
    for (const auto& line : logLines()) {
        // A line that is not a JSON object gives an empty object, so the list keeps one entry per
        // log line.
        out.append(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
    }
    return out;
}

void ServiceProcess::clearLog() const
{
    std::error_code ignored;
    // The log is truncated rather than removed; a missing log is ignored through the error code.
    std::filesystem::resize_file(logPath(), 0, ignored);
}

} // namespace qv::test
