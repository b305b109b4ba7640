// SPDX-License-Identifier: GPL-3.0-or-later
#include "net_helper.h"

#include "platform/linux/helper_protocol.h"
#include "platform/linux/netlink_iphelper.h"
#include "platform/linux/private_files.h"
#include "platform/linux/systemd_services.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <pwd.h>
#include <set>
#include <sys/signalfd.h>
#include <systemd/sd-bus.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qv::helper {

namespace proto = platform::helper;
using platform::RasHandle;

namespace {

// The options that name a text: the option, what its value is called in the help, and where the
// value goes.
struct TextOption
{
    // The exact argument that selects this option; parseOptions compares it with the whole argv
    // entry, so "--group=x" matches nothing.
    std::string_view name;
    // Used only to build the list of known options in the error message for an unknown option.
    std::string_view valueName;
    // A plain function pointer, which the captureless lambdas in the table convert to. It lets the
    // table stay constexpr, and parseOptions assigns through it with `text->field(options) =
    // value` whichever field is meant.
    std::string& (*field)(HelperOptions&);
};

// Adding a row here is enough for a new text option: parseOptions accepts it and knownOptions
// lists it, in table order.
constexpr TextOption kTextOptions[] = {
    {"--group", "NAME", [](HelperOptions& o) -> std::string& { return o.group; }},
    {"--pppd", "PATH", [](HelperOptions& o) -> std::string& { return o.ppp.pppdProgram; }},
    {"--pptp", "PATH", [](HelperOptions& o) -> std::string& { return o.ppp.pptpProgram; }},
    {"--xl2tpd", "PATH", [](HelperOptions& o) -> std::string& { return o.ppp.xl2tpdProgram; }},
    {"--l2tp-folder", "FOLDER", [](HelperOptions& o) -> std::string& { return o.ppp.l2tpFolder; }},
    {"--ppp-device", "PATH", [](HelperOptions& o) -> std::string& { return o.ppp.pppDevice; }},
    {"--net-class", "FOLDER",
     [](HelperOptions& o) -> std::string& { return o.ppp.netClassFolder; }},
    {"--resolv-conf", "PATH", [](HelperOptions& o) -> std::string& { return o.dns.resolverFile; }},
    {"--dns-state", "FOLDER", [](HelperOptions& o) -> std::string& { return o.dns.stateFolder; }},
    {"--service-bus", "ADDRESS", [](HelperOptions& o) -> std::string& { return o.serviceBus; }},
};

// 24 hours in milliseconds (24 × 60 × 60 × 1000). It also keeps the parsed long within int range
// for the cast into idleMs.
constexpr long kMaxIdleMs = 86400000;

// Builds the text for the unknown-option error. The two options outside the table come first, then
// the table rows in order: "--no-polkit, --idle-ms N, --group NAME, --pppd PATH, …".
std::string knownOptions()
{
    std::string known = "--no-polkit, --idle-ms N";
    for (const TextOption& option : kTextOptions) {
        known += ", " + std::string(option.name) + " " + std::string(option.valueName);
    }
    return known;
}

} // namespace

// Walks argv from index 1 and stops at the first problem, returning false with `message` set.
// Fields assigned before that stay assigned. A repeated option overwrites its earlier value. Only
// --no-polkit takes no value; every other option consumes the next argument.
bool parseOptions(int argc, char** argv, HelperOptions& options, std::string& message)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--no-polkit") {
            options.usePolkit = false;
            continue;
        }
        const auto text = std::find_if(std::begin(kTextOptions), std::end(kTextOptions),
                                       [arg](const TextOption& o) { return o.name == arg; });
        // --idle-ms is the one valued option outside the table, so it is exempted here and handled
        // after the table case.
        if (text == std::end(kTextOptions) && arg != "--idle-ms") {
            message = "unknown option " + std::string(arg) + " (known: " + knownOptions() + ")";
            return false;
        }
        // A valued option as the last argument is refused, e.g. "qvnetd --group" gives "--group
        // needs a value".
        if (i + 1 >= argc) {
            message = std::string(arg) + " needs a value";
            return false;
        }
        // The pre-increment consumes the value, so the loop does not treat it as an option. A
        // value that itself starts with "--" is still taken as the value.
        const std::string value = argv[++i];
        if (text != std::end(kTextOptions)) {
            text->field(options) = value;
            continue;
        }
        // strtol rejects an empty value (end stays at the start), trailing text ("15s" leaves end
        // on 's'), negatives and anything above a day. For example, "1500" sets idleMs to 1500.
        char* end = nullptr;
        const long ms = std::strtol(value.c_str(), &end, 10);
        if (end == value.c_str() || *end != 0 || ms < 0 || ms > kMaxIdleMs) {
            message = "--idle-ms takes milliseconds";
            return false;
        }
        options.idleMs = static_cast<int>(ms);
    }
    return true;
}

namespace {

// A steady clock, so changes to the wall clock do not stretch or cut the idle timeout or the
// restart interval.
std::int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Work handed to the loop's thread by the dialer's and the helper's own threads, with a pipe to
// wake the loop.
class WorkQueue
{
public:
    // Both ends are non-blocking so that neither post nor run can stall. If pipe2 fails, both ends
    // stay -1: writes fail quietly and poll ignores the negative descriptor, so queued work then
    // runs only when the loop next passes by for another reason.
    WorkQueue()
    {
        if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            m_pipe[0] = m_pipe[1] = -1;
        }
    }
    // Closes only the ends that were opened.
    ~WorkQueue()
    {
        for (const int fd : m_pipe) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // Callable from any thread. The work is queued under the mutex, and the wake-up byte is
    // written after the lock is released.
    void post(std::function<void()> work)
    {
        {
            std::lock_guard lock(m_mutex);
            m_work.push_back(std::move(work));
        }
        const char byte = 1;
        // A failed write is harmless: it fails only when the pipe is full, and then unread bytes
        // already keep the read end readable for poll.
        [[maybe_unused]] const ssize_t n = ::write(m_pipe[1], &byte, 1);
    }
    // Runs on the loop's thread. The pipe is drained before the queue is emptied, so a byte
    // written during the drain leaves the pipe readable and the next poll returns at once; no
    // wake-up is lost. Each item is taken under the lock but run without it, so work may post more
    // work, which this same call then runs.
    void run()
    {
        char buffer[64];
        // Reads until the non-blocking pipe is empty (EAGAIN) or fails.
        while (::read(m_pipe[0], buffer, sizeof buffer) > 0) {
        }
        for (;;) {
            std::function<void()> work;
            {
                std::lock_guard lock(m_mutex);
                if (m_work.empty()) {
                    return;
                }
                work = std::move(m_work.front());
                m_work.pop_front();
            }
            work();
        }
    }
    // The read end, watched by the loop's poll.
    int fd() const { return m_pipe[0]; }

private:
    // Index 0 is the read end and index 1 the write end, as pipe2 fills them.
    int m_pipe[2] = {-1, -1};
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_work;
};

// Threads for work that may take long (a dial's name lookup, the service manager's calls), so
// that the loop answers everyone else meanwhile. Each posts its outcome to the loop.
class Workers
{
public:
    Workers() = default;
    ~Workers() { joinAll(); }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // Each thread sets its own flag when its work returns. The flag is held by a shared_ptr, so
    // both the thread and the entry here can reach it whichever finishes first.
    void start(std::function<void()> work)
    {
        auto done = std::make_shared<std::atomic<bool>>(false);
        m_threads.push_back({std::thread([work = std::move(work), done] {
                                 work();
                                 *done = true;
                             }),
                             done});
    }
    // Joins the threads that have finished.
    void reap()
    {
        // Only threads whose flag is set are joined, so reap never blocks. erase returns the next
        // iterator, which keeps the walk valid.
        for (auto it = m_threads.begin(); it != m_threads.end();) {
            if (*it->done) {
                it->thread.join();
                it = m_threads.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Blocks until every thread has ended. Workers capture the Helper and use its dialer and work
    // queue, so this must run before those are destroyed.
    void joinAll()
    {
        for (auto& t : m_threads) {
            t.thread.join();
        }
        m_threads.clear();
    }
    // Finished but not yet reaped threads still count, so idle() stays false until the loop's next
    // reap.
    bool empty() const { return m_threads.empty(); }

private:
    struct Running
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Running> m_threads;
};

// A dial the helper has started and still tracks, stored in m_dials under its handle until the
// dialer stops knowing the handle.
struct OwnedDial
{
    std::string owner; // the caller's unique bus name
    uid_t uid = 0;     // the caller's user
    pid_t pid = 0;     // the caller's process, whose other bus connections act for it too
    std::string name;  // the entry name as the caller gave it
    // Addresses routed around the tunnel for this dial. Their count is checked against the
    // per-dial, per-user and overall limits when dialing and when adding one.
    std::set<std::uint32_t> bypass;
    // The tunnel's interface while it has DNS servers of the caller; empty otherwise.
    std::string dnsInterface;
};

// The reply of a call whose answer comes later (after polkit's or a worker's answer): holds the
// message until then.
class Pending
{
public:
    // Takes its own reference on the call, so the message outlives the handler that returned 1.
    // The destructor drops that reference. It is shared through shared_ptr between workers and
    // posted work, and the last holder frees it.
    explicit Pending(sd_bus_message* m)
      : m_message(sd_bus_message_ref(m))
    {
    }
    ~Pending() { sd_bus_message_unref(m_message); }
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    sd_bus_message* message() const { return m_message; }

private:
    sd_bus_message* m_message;
};

// What runs once a caller is found allowed: the handler's work, returning as a handler does
// (a negative errno or an error set in `error` is replied as the error).
using Allowed = std::function<int(sd_bus_message* m, sd_bus_error* error)>;

// Where the helper notes the adapters whose DNS servers it set for a tunnel, so that a helper
// started after a crash puts them back.
std::string tunnelDnsRecord(const HelperOptions& options)
{
    // The state folder plus a fixed file name, e.g. folder "state" gives "state/tunnel-adapters".
    // Both the crash cleanup and writeTunnelDnsRecord use it.
    return options.dns.stateFolder + "/tunnel-adapters";
}

// What a crashed helper left: routes with the helper's protocol number, the programs of its
// dials, and the DNS servers it had set for tunnels. Runs before anything else starts.
bool cleanUpAfterCrash(const HelperOptions& options, platform::NetlinkIpHelper& routes)
{
    // Full paths of the dial programs that can be found. A program that cannot be found is left
    // out rather than passed on empty.
    std::vector<std::string> programs;
    for (const std::string& program :
         {options.ppp.pppdProgram, options.ppp.xl2tpdProgram, options.ppp.pptpProgram}) {
        const std::string path = platform::findProgram(program, options.ppp.extraProgramFolders);
        if (!path.empty()) {
            programs.push_back(path);
        }
    }
    const int ended =
        platform::endLeftDials(options.ppp.l2tpFolder, programs, options.ppp.killAfterMs);
    // The count of routes removed is reported only when the removal succeeded.
    const auto removed = routes.removeOwnRoutes();
    // A missing record opens as a failed stream. The loop below then reads nothing, dns stays
    // false and no DNS cleanup is done.
    std::ifstream record(tunnelDnsRecord(options));
    std::string adapter;
    bool dns = false;
    auto backend = platform::createLinuxDns({}, options.dns);
    // One adapter name per line. Servers are cleared only for valid names of adapters that still
    // exist, but any line sets dns, so the record is removed even when every adapter listed is
    // gone.
    while (std::getline(record, adapter)) {
        if (proto::isHelperAdapterName(adapter) && platform::isNetworkAdapter(adapter)) {
            (void)backend->setServers(adapter, {});
        }
        dns = true;
    }
    if (dns) {
        (void)backend->forgetGoneAdapters();
        std::remove(tunnelDnsRecord(options).c_str());
    }
    // Reports to stderr only when something was actually left behind.
    if (ended > 0 || (removed && removed.value() > 0) || dns) {
        std::fprintf(stderr, "qvnetd: ended %d dials, removed %d routes%s left by an earlier run\n",
                     ended, removed ? removed.value() : 0, dns ? " and tunnel DNS servers" : "");
    }
    // The result is always true, so m_loaded depends only on whether the route table loaded.
    return true;
}

// Takes the options by value and returns a copy with the dialer's route table set to the same
// route helper that the crash cleanup uses. The caller's options are left unchanged.
HelperOptions withOwnRoutes(HelperOptions options,
                            const std::shared_ptr<platform::NetlinkIpHelper>& routes)
{
    options.ppp.routeTable = routes;
    options.ppp.privateDialFolders = true;
    return options;
}

// Runs the bus service. Bus handlers, the posted work and the loop's checks all run on the thread
// that calls run(). Workers do the slow parts and hand their results back through m_work. Dials,
// callers' users and processes, and tunnel DNS state live in the maps below and are changed only
// on that thread.
class Helper
{
public:
    // The initialisers run in member declaration order, not list order. m_routes comes first
    // because m_options takes it. m_loaded then loads the route table and, only if that worked,
    // cleans up after a crash, all before m_ras exists. m_ras posts through m_work, which is
    // declared before it. Reordering these members breaks that chain.
    explicit Helper(const HelperOptions& options)
      : m_routes(std::make_shared<platform::NetlinkIpHelper>(proto::kRouteProtocol))
      , m_options(withOwnRoutes(options, m_routes))
      , m_loaded(m_routes->load() && cleanUpAfterCrash(m_options, *m_routes))
      , m_ras(m_options.ppp, [this](std::function<void()> work) { m_work.post(std::move(work)); })
    {
    }
    // The workers are joined first because they still use m_ras, m_work and this Helper. The slots
    // are released before the bus, and the bus is flushed so queued replies and signals go out
    // before it closes.
    ~Helper()
    {
        m_workers.joinAll();
        sd_bus_slot_unref(m_objectSlot);
        sd_bus_slot_unref(m_matchSlot);
        sd_bus_flush_close_unref(m_bus);
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    // Returns the process exit status: 0 after a signal or idleness, 1 when setup or the bus
    // fails.
    int run();

private:
    // Binds the bus methods to the static handlers; `this` is passed as userdata when it is
    // registered in run().
    static const sd_bus_vtable kVtable[];

    // Recovers the Helper registered as userdata with the vtable, the match or a polkit call.
    static Helper& self(void* userdata) { return *static_cast<Helper*>(userdata); }

    // Method handlers.
    static int onDial(sd_bus_message* m, void* userdata, sd_bus_error* error);
    static int onStatus(sd_bus_message* m, void* userdata, sd_bus_error* error);
    static int onHangUp(sd_bus_message* m, void* userdata, sd_bus_error* error);
    static int onConnections(sd_bus_message* m, void* userdata, sd_bus_error* error);
    static int onProjection(sd_bus_message* m, void* userdata, sd_bus_error* error);
    static int onStatistics(sd_bus_message* m, void* userdata, sd_bus_error* error);
    static int onClearStatistics(sd_bus_message* m, void* userdata, sd_bus_error* error);
    static int onAddBypass(sd_bus_message* m, void* userdata, sd_bus_error* error);
    static int onRemoveBypass(sd_bus_message* m, void* userdata, sd_bus_error* error);
    static int onNameOwnerChanged(sd_bus_message* m, void* userdata, sd_bus_error* error);
    static int onGetDns(sd_bus_message* m, void* userdata, sd_bus_error* error);
    static int onSetDns(sd_bus_message* m, void* userdata, sd_bus_error* error);
    static int onServiceInstalled(sd_bus_message* m, void* userdata, sd_bus_error* error);
    static int onRestartService(sd_bus_message* m, void* userdata, sd_bus_error* error);

    // Runs `allowed` once the caller is found allowed to do this kind of operation, now or when
    // polkit has answered; a refused caller gets AccessDenied. Returns as a handler does.
    // Nothing is remembered between calls: every call is checked anew.
    int authorize(sd_bus_message* m, const char* action, Allowed allowed);
    // The caller's user, as the bus vouches for it; none when the bus does not know the caller.
    std::optional<uid_t> callerUid(const std::string& sender);
    // The caller's process, as the bus vouches for it; 0 when it does not say.
    pid_t callerPid(const std::string& sender);
    // Whether the dial belongs to the caller: it dialed, or another bus connection of the same
    // process and user did (the client's route and DNS parts have connections of their own).
    bool callerOwns(const OwnedDial& dial, const std::string& sender);
    // Asks the bus on each call whether polkit's name has an owner. It gives false with
    // --no-polkit, and also when the question itself fails.
    bool polkitRuns();
    // Runs on the loop thread when polkit answers a call that authorize sent.
    static int onPolkitReply(sd_bus_message* reply, void* userdata, sd_bus_error* error);
    // The check used instead of polkit: whether the user belongs to the group named by --group.
    bool groupAllows(uid_t uid) const;
    // Sends the reply for a handler's outcome, for calls answered later.
    static void finish(sd_bus_message* m, int r, sd_bus_error* error);
    // The caller's dial, or null when the handle is not the caller's.
    OwnedDial* ownDial(sd_bus_message* m, RasHandle handle);
    // A call that names a dial by its handle: once the caller may dial, `onDial` answers for a
    // dial of the caller's and `notOwn` for any other handle.
    using OnDial = std::function<int(sd_bus_message* m, RasHandle handle, OwnedDial& dial)>;
    int withOwnDial(sd_bus_message* message, std::function<int(sd_bus_message* m)> notOwn,
                    OnDial onDial);
    // Runs only after authorize has let the caller dial.
    int dialAllowed(sd_bus_message* m, sd_bus_error* error);
    void dialDone(const std::shared_ptr<Pending>& call, const std::string& owner, uid_t uid,
                  const std::string& name, std::set<std::uint32_t> bypass,
                  Result<RasHandle> dialed);
    int setDnsAllowed(sd_bus_message* m, const std::string& adapter,
                      const std::vector<std::string>& servers, RasHandle tunnelOf);
    // Takes the DNS servers of the dial's tunnel away again, if it has any.
    void dropTunnelDns(OwnedDial& dial);
    // Rewrites the crash record from the dials' current DNS interfaces.
    void writeTunnelDnsRecord();
    // Ends everything held by a caller that left the bus.
    void release(const std::string& owner);
    // Sends StateChanged to that one caller, not to every listener.
    void notify(const std::string& owner, RasHandle handle, std::uint32_t state, int error);
    // What one user holds now, dials being started included.
    int dialsOf(uid_t uid) const;
    // Counts only dials already in m_dials. A dial still starting on a worker adds nothing here
    // until dialDone stores it.
    int bypassOf(uid_t uid) const;
    int bypassTotal() const;
    // The helper may end only when no dial exists or is starting, no call waits for polkit and no
    // worker thread is left unreaped.
    bool idle() const
    {
        return m_dials.empty() && m_startingDials.empty() && m_waiting == 0 && m_workers.empty();
    }

    // Shared with m_options.ppp.routeTable, so the dialer and the crash cleanup work on the same
    // route table.
    std::shared_ptr<platform::NetlinkIpHelper> m_routes;
    HelperOptions m_options;
    // False when the route table could not be loaded. run() then ends with status 1 before it
    // touches the bus.
    bool m_loaded;
    WorkQueue m_work;
    // The dialer. Its state callbacks and post function lead back to this Helper.
    platform::PppRas m_ras;
    // Declared after m_ras and m_work, so it is destroyed first and its threads end before what
    // they use.
    Workers m_workers;
    sd_bus* m_bus = nullptr;
    sd_bus_slot* m_objectSlot = nullptr;
    sd_bus_slot* m_matchSlot = nullptr;
    // Ordered by handle. An entry is erased when the dialer stops knowing its handle, when the
    // caller leaves, or when Status reports the dial over.
    std::map<RasHandle, OwnedDial> m_dials;
    // Dials being started on a worker, by caller: their user, and whether the caller has left.
    struct Starting
    {
        std::string owner;
        uid_t uid = 0;
        bool left = false;
    };
    // A multimap keyed by the caller's unique name, because one caller may start several dials at
    // once. Entries of one caller share a user and are all flagged together by release, so
    // dialDone may take any of them.
    std::multimap<std::string, Starting> m_startingDials;
    // The users of callers seen, by unique name; forgotten when they leave.
    std::map<std::string, uid_t> m_uids;
    // Process IDs per unique name. A failed lookup is kept as 0, which callerOwns never matches.
    std::map<std::string, pid_t> m_pids;
    // When each tunnel service was last restarted.
    std::map<std::string, std::int64_t> m_lastRestart;
    // Counted up when a polkit question is sent and down in onPolkitReply. While it is above 0,
    // idle() is false.
    int m_waiting = 0; // calls waiting for polkit
    // Updated for each bus message processed, each polkit answer, each finished dial and each
    // caller that leaves.
    std::int64_t m_lastActivity = nowMs();
    // Source of the internal dial names d1, d2, …; it only counts up, so no name repeats within
    // one run.
    unsigned m_dialCount = 0;
};

// SD_BUS_VTABLE_UNPRIVILEGED lets any caller reach every method, so each handler does its own
// checking: authorize for the methods that change things, and only argument checks for GetDns and
// ServiceInstalled. Dial takes name, server, three numbers, user name, password and a bypass
// array, and returns a handle, a status code and a text.
const sd_bus_vtable Helper::kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Dial", "ssuuussau", "uis", &Helper::onDial, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Status", "u", "iui", &Helper::onStatus, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("HangUp", "u", "i", &Helper::onHangUp, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Connections", "", "a(us)", &Helper::onConnections, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Projection", "u", "is", &Helper::onProjection, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Statistics", "u", "iuu", &Helper::onStatistics, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("ClearStatistics", "u", "i", &Helper::onClearStatistics,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("AddBypass", "u", "is", &Helper::onAddBypass, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("RemoveBypass", "u", "i", &Helper::onRemoveBypass, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetDns", "s", "iisasas", &Helper::onGetDns, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SetDns", "sas", "iis", &Helper::onSetDns, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("ServiceInstalled", "s", "isb", &Helper::onServiceInstalled,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("RestartService", "s", "is", &Helper::onRestartService,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("StateChanged", "uui", 0),
    SD_BUS_VTABLE_END};

// Sets up signals and the bus, then loops: process bus messages, run posted work, reap workers,
// check the dials, and then leave on a signal or on idleness, or else poll until something
// happens.
int Helper::run()
{
    // SIGTERM and SIGINT are blocked so that they arrive only through the signalfd, which the loop
    // reads between passes. This lets the loop end normally and drop the tunnels' DNS servers.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    const int signals = ::signalfd(-1, &stop, SFD_CLOEXEC | SFD_NONBLOCK);

    // Checked after the signals are set up but before any bus connection exists, so a failed route
    // table never takes the service name.
    if (!m_loaded) {
        std::fprintf(stderr, "qvnetd: cannot open the route table\n");
        return 1;
    }
    int r = sd_bus_open_system(&m_bus);
    if (r < 0) {
        std::fprintf(stderr, "qvnetd: cannot connect to the system bus: %s\n", std::strerror(-r));
        return 1;
    }
    r = sd_bus_add_object_vtable(m_bus, &m_objectSlot, proto::kObjectPath, proto::kInterface,
                                 kVtable, this);
    if (r >= 0) {
        // Every owner change on the bus: a caller that leaves is noticed here.
        r = sd_bus_match_signal(m_bus, &m_matchSlot, "org.freedesktop.DBus",
                                "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                                &Helper::onNameOwnerChanged, this);
    }
    // The name is requested last, so calls sent to it already find the object and the owner-change
    // match in place.
    if (r >= 0) {
        r = sd_bus_request_name(m_bus, proto::kBusName, 0);
    }
    if (r < 0) {
        std::fprintf(stderr, "qvnetd: cannot serve %s: %s\n", proto::kBusName, std::strerror(-r));
        return 1;
    }

    for (;;) {
        // Processes messages until sd_bus_process reports nothing left (0). Each message handled
        // counts as activity for the idle timeout.
        for (;;) {
            r = sd_bus_process(m_bus, nullptr);
            if (r < 0) {
                std::fprintf(stderr, "qvnetd: bus failed: %s\n", std::strerror(-r));
                return 1;
            }
            if (r == 0) {
                break;
            }
            m_lastActivity = nowMs();
        }
        // Posted work runs after the bus is drained. It replies to calls that returned 1 earlier
        // and stores finished dials.
        m_work.run();
        // Joins the workers whose work has ended; their results were already posted.
        m_workers.reap();
        // Dials that have ended after their hang-up are let go; a tunnel that is gone takes
        // its DNS servers with it at once.
        for (auto it = m_dials.begin(); it != m_dials.end();) {
            // A failing status means the dialer no longer knows the handle. The dial is then
            // erased, after its DNS servers are dropped. A dial with tunnel DNS also loses those
            // servers while it stays tracked, if it reports an error, is Disconnected or its
            // adapter has gone.
            const auto status = m_ras.status(it->first);
            if (!it->second.dnsInterface.empty() &&
                (!status.ok() || status.value().error != 0 ||
                 status.value().state == platform::rasstate::Disconnected ||
                 !platform::isNetworkAdapter(it->second.dnsInterface))) {
                dropTunnelDns(it->second);
            }
            it = status.ok() ? std::next(it) : m_dials.erase(it);
        }
        m_ras.connections();

        // The signalfd is non-blocking. Only a whole siginfo record counts as a received SIGTERM
        // or SIGINT.
        signalfd_siginfo info{};
        if (signals >= 0 && ::read(signals, &info, sizeof info) == sizeof info) {
            break;
        }
        // For example, with idleMs 30000 and the last activity 31000 ms ago, an idle helper leaves
        // the loop here.
        const std::int64_t idleFor = nowMs() - m_lastActivity;
        if (idle() && idleFor >= m_options.idleMs) {
            break;
        }

        // Finished workers do not wake poll, so while any run the loop wakes every 50 ms to reap
        // them and run their posted replies.
        int timeoutMs = m_workers.empty() ? 1000 : 50;
        // When idle, the wait is capped at the idle time left, so the helper ends on time. For
        // example, idleMs 30000 and idleFor 29600 give min(1000, 400) = 400 ms.
        if (idle()) {
            timeoutMs = static_cast<int>(std::min<std::int64_t>(
                timeoutMs, std::max<std::int64_t>(0, m_options.idleMs - idleFor)));
        }
        // sd-bus gives an absolute CLOCK_MONOTONIC time in microseconds, or UINT64_MAX for none.
        // It is turned into milliseconds from now, rounded up so poll does not wake too early. For
        // example, 1500 µs ahead gives (1500 + 999) / 1000 = 2 ms.
        std::uint64_t busTimeout = 0;
        if (sd_bus_get_timeout(m_bus, &busTimeout) >= 0 && busTimeout != UINT64_MAX) {
            timespec ts{};
            clock_gettime(CLOCK_MONOTONIC, &ts);
            const std::uint64_t nowUs = static_cast<std::uint64_t>(ts.tv_sec) * 1000000u +
                                        static_cast<std::uint64_t>(ts.tv_nsec) / 1000u;
            const std::uint64_t waitMs = busTimeout > nowUs ? (busTimeout - nowUs + 999) / 1000 : 0;
            timeoutMs = static_cast<int>(std::min<std::uint64_t>(timeoutMs, waitMs));
        }
        // The signalfd is last so that, when it could not be made, a count of 2 leaves it out of
        // poll.
        pollfd fds[3] = {{sd_bus_get_fd(m_bus), static_cast<short>(sd_bus_get_events(m_bus)), 0},
                         {m_work.fd(), POLLIN, 0},
                         {signals, POLLIN, 0}};
        ::poll(fds, signals >= 0 ? 3 : 2, timeoutMs);
    }
    // Whatever is still up goes with the helper: the tunnels' DNS servers here, the dials and
    // their routes as the dialer is destroyed.
    m_workers.joinAll();
    // Puts the tunnels' adapters back before the dialer is destroyed, so the crash record ends up
    // removed.
    for (auto& [handle, dial] : m_dials) {
        dropTunnelDns(dial);
    }
    if (signals >= 0) {
        ::close(signals);
    }
    return 0;
}

// Served from the cache when the name was seen before. Otherwise the bus daemon is asked with
// GetConnectionUnixUser.
std::optional<uid_t> Helper::callerUid(const std::string& sender)
{
    if (const auto known = m_uids.find(sender); known != m_uids.end()) {
        return known->second; // a unique name never changes its user
    }
    // The bus itself vouches for the caller's user.
    sd_bus_error callError = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    std::uint32_t uid = 0;
    int r = sd_bus_call_method(m_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "GetConnectionUnixUser", &callError, &reply,
                               "s", sender.c_str());
    if (r >= 0) {
        r = sd_bus_message_read(reply, "u", &uid);
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&callError);
    // A failed lookup is not cached, so the next call from that name asks the bus again.
    if (r < 0) {
        return std::nullopt;
    }
    // Kept until release() forgets the name when the caller leaves.
    m_uids[sender] = uid;
    return uid;
}

// Same as callerUid, except that a failed lookup is cached as 0.
pid_t Helper::callerPid(const std::string& sender)
{
    if (const auto known = m_pids.find(sender); known != m_pids.end()) {
        return known->second;
    }
    sd_bus_error callError = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    std::uint32_t pid = 0;
    int r = sd_bus_call_method(m_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "GetConnectionUnixProcessID", &callError,
                               &reply, "s", sender.c_str());
    if (r >= 0) {
        r = sd_bus_message_read(reply, "u", &pid);
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&callError);
    if (r < 0) {
        pid = 0;
    }
    m_pids[sender] = static_cast<pid_t>(pid);
    return static_cast<pid_t>(pid);
}

// A dial is the caller's when the unique name matches, or when the process ID and user both match.
// The user is read only from the cache, so a name whose user was never looked up matches only by
// name. For example, owner ":1.40" with pid 1234 and uid 1000 is also matched by ":1.41" when
// ":1.41" has pid 1234 and cached uid 1000.
bool Helper::callerOwns(const OwnedDial& dial, const std::string& sender)
{
    if (dial.owner == sender) {
        return true;
    }
    const auto uid = m_uids.find(sender);
    const pid_t pid = callerPid(sender);
    return pid > 0 && dial.pid == pid && uid != m_uids.end() && uid->second == dial.uid;
}

// Skipped entirely with --no-polkit. Otherwise the bus is asked anew on each authorisation.
bool Helper::polkitRuns()
{
    if (!m_options.usePolkit) {
        return false;
    }
    int polkit = 0;
    sd_bus_error e = SD_BUS_ERROR_NULL;
    sd_bus_message* has = nullptr;
    if (sd_bus_call_method(m_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "NameHasOwner", &e, &has, "s",
                           "org.freedesktop.PolicyKit1") >= 0) {
        sd_bus_message_read(has, "b", &polkit);
    }
    sd_bus_message_unref(has);
    sd_bus_error_free(&e);
    return polkit != 0;
}

// An error set in `error` wins. A negative r is sent as an errno error. r ≥ 0 with no error means
// the handler replied itself or will reply later. The error is freed in every case.
void Helper::finish(sd_bus_message* m, int r, sd_bus_error* error)
{
    if (sd_bus_error_is_set(error)) {
        sd_bus_reply_method_error(m, error);
    } else if (r < 0) {
        sd_bus_reply_method_errno(m, r, nullptr);
    }
    sd_bus_error_free(error);
}

// A call waiting for polkit's answer.
struct PolkitWait
{
    // The helper is kept as a plain pointer; the waits are bound to its bus.
    Helper* helper;
    // Keeps the original call referenced until polkit answers.
    std::shared_ptr<Pending> call;
    Allowed allowed;
    // A copy of the action text, used in the refusal message.
    std::string action;
};

// Unknown callers are refused. uid 0 skips every check. Other users are asked of polkit,
// asynchronously, when it runs, and otherwise checked for group membership. When the caller is
// allowed right away, `allowed` runs at once and its error, if set, is replied here.
int Helper::authorize(sd_bus_message* m, const char* action, Allowed allowed)
{
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const char* senderText = sd_bus_message_get_sender(m);
    const auto uid = senderText != nullptr ? callerUid(senderText) : std::nullopt;
    if (!uid) {
        return sd_bus_reply_method_errorf(m, SD_BUS_ERROR_ACCESS_DENIED,
                                          "The caller is not known.");
    }
    // When polkit runs, the question is sent and the handler returns 1; the call is then answered
    // from onPolkitReply.
    if (*uid != 0 && polkitRuns()) {
        // polkit may ask the user to authenticate: meanwhile the loop goes on serving others.
        sd_bus_message* check = nullptr;
        int r = sd_bus_message_new_method_call(
            m_bus, &check, "org.freedesktop.PolicyKit1", "/org/freedesktop/PolicyKit1/Authority",
            "org.freedesktop.PolicyKit1.Authority", "CheckAuthorization");
        // Subject: the caller's bus connection; details: none; flags 1: the user may be asked.
        if (r >= 0) {
            // The signature packs the subject as ("system-bus-name", {"name": sender}), the
            // action, an empty details dictionary (0 entries), the flags and an empty cancellation
            // id.
            r = sd_bus_message_append(check, "(sa{sv})sa{ss}us", "system-bus-name", 1, "name", "s",
                                      senderText, action, 0, 1u, "");
        }
        // Allocated before the call so that it can be passed as userdata. onPolkitReply takes
        // ownership, or this function deletes it below when sending fails.
        auto* wait = new PolkitWait{this, std::make_shared<Pending>(m), std::move(allowed), action};
        if (r >= 0) {
            // An authentication dialog may stay open for a while.
            r = sd_bus_call_async(m_bus, nullptr, check, &Helper::onPolkitReply, wait,
                                  300ull * 1000000ull);
        }
        sd_bus_message_unref(check);
        if (r < 0) {
            delete wait;
            return sd_bus_reply_method_errorf(m, SD_BUS_ERROR_ACCESS_DENIED,
                                              "polkit could not be asked (%s).", action);
        }
        // Keeps the helper from ending as idle while this call waits for polkit.
        ++m_waiting;
        return 1;
    }
    if (*uid != 0 && !groupAllows(*uid)) {
        return sd_bus_reply_method_errorf(m, SD_BUS_ERROR_ACCESS_DENIED,
                                          "This user may not use the network helper (%s).", action);
    }
    // `allowed` runs synchronously here. A set error is replied and freed here; otherwise r goes
    // back to sd-bus, which turns a negative value into an errno error reply.
    const int r = allowed(m, &error);
    if (sd_bus_error_is_set(&error)) {
        const int replied = sd_bus_reply_method_error(m, &error);
        sd_bus_error_free(&error);
        return replied;
    }
    return r;
}

int Helper::onPolkitReply(sd_bus_message* reply, void* userdata, sd_bus_error*)
{
    // Owning the wait here frees it on every return path.
    std::unique_ptr<PolkitWait> wait(static_cast<PolkitWait*>(userdata));
    Helper& h = *wait->helper;
    --h.m_waiting;
    h.m_lastActivity = nowMs();
    int authorized = 0;
    int challenge = 0;
    // An error reply from polkit, such as a timeout, counts as a refusal, as do a malformed answer
    // and is_authorized false.
    int r = sd_bus_message_is_method_error(reply, nullptr) ? -EACCES : 0;
    if (r >= 0) {
        // The result struct is (is_authorized, is_challenge, details); only the first decides.
        r = sd_bus_message_enter_container(reply, 'r', "bba{ss}");
    }
    if (r >= 0) {
        r = sd_bus_message_read(reply, "bb", &authorized, &challenge);
    }
    sd_bus_message* m = wait->call->message();
    sd_bus_error error = SD_BUS_ERROR_NULL;
    if (r < 0 || authorized == 0) {
        sd_bus_reply_method_errorf(m, SD_BUS_ERROR_ACCESS_DENIED,
                                   "This user may not use the network helper (%s).",
                                   wait->action.c_str());
        return 0;
    }
    // Errors from `allowed` are replied through finish. On success, `allowed` has replied or will
    // reply itself.
    finish(m, wait->allowed(m, &error), &error);
    return 0;
}

// Group membership includes the user's primary group, pw_gid. A missing group or user means no.
bool Helper::groupAllows(uid_t uid) const
{
    const group* allowedGroup = ::getgrnam(m_options.group.c_str());
    const passwd* user = ::getpwuid(uid);
    if (allowedGroup == nullptr || user == nullptr) {
        return false;
    }
    const gid_t wanted = allowedGroup->gr_gid;
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    // With too few slots, getgrouplist fails and stores the count it needs in `count`. For
    // example, a user in 70 groups makes the first call fail with count 70, and the retry uses 70
    // slots.
    if (::getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) {
            return false;
        }
    }
    // Trims the list to the groups actually returned.
    groups.resize(static_cast<std::size_t>(count));
    for (const gid_t g : groups) {
        if (g == wanted) {
            return true;
        }
    }
    return false;
}

// Matches only the exact unique name that dialed, unlike callerOwns. Status, HangUp and the other
// handle methods therefore answer only that connection.
OwnedDial* Helper::ownDial(sd_bus_message* m, RasHandle handle)
{
    const char* sender = sd_bus_message_get_sender(m);
    const auto it = m_dials.find(handle);
    if (sender == nullptr || it == m_dials.end() || it->second.owner != sender) {
        return nullptr;
    }
    return &it->second;
}

// Includes dials still starting on a worker, so a caller cannot pass the per-user limit by dialing
// several times at once.
int Helper::dialsOf(uid_t uid) const
{
    int held = 0;
    for (const auto& [handle, d] : m_dials) {
        held += d.uid == uid ? 1 : 0;
    }
    for (const auto& [owner, s] : m_startingDials) {
        held += s.uid == uid ? 1 : 0;
    }
    return held;
}

int Helper::bypassOf(uid_t uid) const
{
    int held = 0;
    for (const auto& [handle, d] : m_dials) {
        held += d.uid == uid ? static_cast<int>(d.bypass.size()) : 0;
    }
    return held;
}

int Helper::bypassTotal() const
{
    int held = 0;
    for (const auto& [handle, d] : m_dials) {
        held += static_cast<int>(d.bypass.size());
    }
    return held;
}

// Any failure while building or sending drops the signal silently. `signal` stays null or half
// built and is unreferenced either way.
void Helper::notify(const std::string& owner, RasHandle handle, std::uint32_t state, int error)
{
    sd_bus_message* signal = nullptr;
    if (sd_bus_message_new_signal(m_bus, &signal, proto::kObjectPath, proto::kInterface,
                                  "StateChanged") >= 0 &&
        sd_bus_message_set_destination(signal, owner.c_str()) >= 0 &&
        sd_bus_message_append(signal, "uui", handle, state, error) >= 0) {
        sd_bus_send(m_bus, signal, nullptr);
    }
    sd_bus_message_unref(signal);
}

int Helper::onDial(sd_bus_message* m, void* userdata, sd_bus_error*)
{
    Helper& h = self(userdata);
    return h.authorize(m, proto::kDialAction, [&h](sd_bus_message* call, sd_bus_error* error) {
        return h.dialAllowed(call, error);
    });
}

// Reads the arguments in the order of the vtable's "ssuuussau" signature. The strings point into
// the message and are copied before the worker uses them.
int Helper::dialAllowed(sd_bus_message* m, sd_bus_error* error)
{
    const char* name = nullptr;
    const char* server = nullptr;
    std::uint32_t strategy = 0;
    std::uint32_t flags = 0;
    std::uint32_t encryption = 0;
    const char* user = nullptr;
    const char* password = nullptr;
    int r = sd_bus_message_read(m, "ssuuuss", &name, &server, &strategy, &flags, &encryption, &user,
                                &password);
    if (r < 0) {
        return r;
    }
    std::set<std::uint32_t> bypass;
    bool bypassValid = true;
    // Every address is read even after an invalid one, so the array is consumed in full.
    // Duplicates collapse in the set, so five copies of one address count as one.
    r = sd_bus_message_enter_container(m, 'a', "u");
    std::uint32_t address = 0;
    // The loop ends when reading returns 0 at the end of the array, or a negative error.
    while (r >= 0 && (r = sd_bus_message_read(m, "u", &address)) > 0) {
        bypassValid = bypassValid && proto::isHelperBypassAddress(address);
        bypass.insert(address);
    }
    if (r >= 0) {
        r = sd_bus_message_exit_container(m);
    }
    if (r < 0) {
        return r;
    }
    // The checks below run in a fixed order, and only the first failure is reported.
    auto entry = proto::entryOfCall(server, strategy, flags, encryption);
    if (!platform::isValidEntryName(name)) {
        return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "The entry name is not valid.");
    }
    if (!entry) {
        return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS,
                                "The entry is not one the helper dials (server, tunnel type, "
                                "options or encryption).");
    }
    if (!proto::isHelperUserName(user) || !proto::isHelperPassword(password)) {
        return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS,
                                "The user name or password is too long or has control "
                                "characters.");
    }
    if (!bypassValid || bypass.size() > proto::kMaxBypassPerDial) {
        return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS,
                                "The helper keeps at most 32 unicast bypass addresses a dial.");
    }
    const std::string owner = sd_bus_message_get_sender(m);
    // authorize has already cached this sender's user through callerUid.
    const uid_t uid = m_uids[owner];
    // A second dial of the same entry name by the same connection gets a normal reply with handle
    // 0 and AlreadyDialing, not a bus error.
    for (const auto& [handle, d] : m_dials) {
        if (d.owner == owner && d.name == name) {
            return sd_bus_reply_method_return(
                m, "uis", 0u, platform::raserror::AlreadyDialing,
                platform::errorText(platform::raserror::AlreadyDialing).c_str());
        }
    }
    // Live and starting dials count together toward the overall limit.
    const int total = static_cast<int>(m_dials.size() + m_startingDials.size());
    if (dialsOf(uid) >= proto::kMaxDialsPerUser || total >= proto::kMaxDials) {
        return sd_bus_error_set(error, SD_BUS_ERROR_LIMITS_EXCEEDED,
                                "This user, or all users together, have as many dials as they "
                                "may have.");
    }
    // Checked with the new dial's addresses already counted, so a dial that would pass either
    // limit is refused whole.
    if (bypassOf(uid) + static_cast<int>(bypass.size()) > proto::kMaxBypassPerUser ||
        bypassTotal() + static_cast<int>(bypass.size()) > proto::kMaxBypass) {
        return sd_bus_error_set(error, SD_BUS_ERROR_LIMITS_EXCEEDED,
                                "This user, or all users together, have as many bypass routes "
                                "as they may have.");
    }
    // pppd, its scripts and the system's log know the dial only by the helper's own name: what
    // a caller chose never reaches them.
    const std::string internal = "d" + std::to_string(++m_dialCount);
    // The reply is sent only when the worker's result reaches dialDone on the loop thread.
    auto call = std::make_shared<Pending>(m);
    // Reserves the dial in the counts while the worker runs; dialDone removes the reservation.
    m_startingDials.emplace(owner, Starting{owner, uid, false});
    // The server's name is looked up and pppd started on a worker: nobody waits for it.
    m_workers.start([this, call, owner, uid, internal, name = std::string(name), entry = *entry,
                     user = std::string(user), password = std::string(password), bypass] {
        // Runs on the worker thread, where a slow name lookup blocks only this thread.
        auto dialed = m_ras.dialEntry(
            internal, entry, {user, password},
            [this, owner](RasHandle handle, std::uint32_t state, int dialError) {
                notify(owner, handle, state, dialError);
            },
            platform::DialExtras{{bypass.begin(), bypass.end()}});
        // The outcome goes back to the loop thread, so m_dials and the reply are touched only
        // there.
        m_work.post([this, call, owner, uid, name, bypass, dialed = std::move(dialed)]() mutable {
            dialDone(call, owner, uid, name, std::move(bypass), std::move(dialed));
        });
    });
    // 1 tells sd-bus the call is being handled; it is answered later.
    return 1;
}

void Helper::dialDone(const std::shared_ptr<Pending>& call, const std::string& owner, uid_t uid,
                      const std::string& name, std::set<std::uint32_t> bypass,
                      Result<RasHandle> dialed)
{
    bool left = false;
    // Drops one reservation of this caller. Whether any reservation was flagged as left decides
    // what happens to the new dial.
    const auto range = m_startingDials.equal_range(owner);
    if (range.first != range.second) {
        left = range.first->second.left;
        m_startingDials.erase(range.first);
    }
    m_lastActivity = nowMs();
    sd_bus_message* m = call->message();
    // A failed dial is replied with handle 0 and the dialer's code and text.
    if (!dialed) {
        sd_bus_reply_method_return(m, "uis", 0u, dialed.error().code,
                                   dialed.error().message.c_str());
        return;
    }
    // No reply is sent here; the dial is hung up at once and never enters m_dials.
    if (left) {
        // The caller went while the dial was starting: nobody is left to use it.
        (void)m_ras.hangUp(dialed.value());
        return;
    }
    // The process ID is looked up now, so that the caller's other connections are matched later by
    // callerOwns.
    m_dials[dialed.value()] = OwnedDial{owner, uid, callerPid(owner), name, std::move(bypass), {}};
    sd_bus_reply_method_return(m, "uis", dialed.value(), 0, "");
}

namespace {

// The answer of a call with one status code to a handle that is not the caller's.
int invalidHandle(sd_bus_message* m)
{
    // Used by the methods whose reply is just one status code: HangUp and ClearStatistics.
    return sd_bus_reply_method_return(m, "i", platform::raserror::InvalidPortHandle);
}

} // namespace

// Every handle method needs the dial action. The handle is read only after authorisation, possibly
// after polkit has answered.
int Helper::withOwnDial(sd_bus_message* message, std::function<int(sd_bus_message* m)> notOwn,
                        OnDial onDial)
{
    return authorize(message, proto::kDialAction,
                     [this, notOwn = std::move(notOwn),
                      onDial = std::move(onDial)](sd_bus_message* m, sd_bus_error*) {
                         RasHandle handle = 0;
                         if (const int r = sd_bus_message_read(m, "u", &handle); r < 0) {
                             return r;
                         }
                         OwnedDial* dial = ownDial(m, handle);
                         return dial == nullptr ? notOwn(m) : onDial(m, handle, *dial);
                     });
}

int Helper::onStatus(sd_bus_message* message, void* userdata, sd_bus_error*)
{
    Helper& h = self(userdata);
    return h.withOwnDial(
        message,
        [](sd_bus_message* m) {
            return sd_bus_reply_method_return(m, "iui", platform::raserror::InvalidPortHandle, 0u,
                                              0);
        },
        [&h](sd_bus_message* m, RasHandle handle, OwnedDial& dial) {
            // A failing status means the dial is over. Its DNS servers are dropped and the handle
            // erased, so later calls with it get InvalidPortHandle.
            const auto status = h.m_ras.status(handle);
            if (!status) {
                h.dropTunnelDns(dial);
                h.m_dials.erase(handle); // over: the handle is let go
                return sd_bus_reply_method_return(m, "iui", status.error().code, 0u, 0);
            }
            return sd_bus_reply_method_return(m, "iui", 0, status.value().state,
                                              status.value().error);
        });
}

int Helper::onHangUp(sd_bus_message* message, void* userdata, sd_bus_error*)
{
    Helper& h = self(userdata);
    return h.withOwnDial(
        message, invalidHandle, [&h](sd_bus_message* m, RasHandle handle, OwnedDial& dial) {
            // The DNS servers go before the hang-up. The dial stays in m_dials until the loop or
            // Status finds its status failing.
            h.dropTunnelDns(dial);
            const auto done = h.m_ras.hangUp(handle);
            return sd_bus_reply_method_return(m, "i", done ? 0 : done.error().code);
        });
}

int Helper::onConnections(sd_bus_message* message, void* userdata, sd_bus_error*)
{
    Helper& h = self(userdata);
    // Lists only the connections whose dial this exact connection started. The others are left out
    // silently.
    return h.authorize(message, proto::kDialAction, [&h](sd_bus_message* m, sd_bus_error*) {
        sd_bus_message* reply = nullptr;
        int r = sd_bus_message_new_method_return(m, &reply);
        if (r >= 0) {
            r = sd_bus_message_open_container(reply, 'a', "(us)");
        }
        for (const auto& c : h.m_ras.connections()) {
            if (r < 0) {
                break;
            }
            if (const OwnedDial* d = h.ownDial(m, c.handle)) {
                r = sd_bus_message_append(reply, "(us)", c.handle, d->name.c_str());
            }
        }
        if (r >= 0) {
            r = sd_bus_message_close_container(reply);
        }
        if (r >= 0) {
            // With a null bus, sd_bus_send uses the bus the reply belongs to.
            r = sd_bus_send(nullptr, reply, nullptr);
        }
        sd_bus_message_unref(reply);
        return r;
    });
}

int Helper::onProjection(sd_bus_message* message, void* userdata, sd_bus_error*)
{
    Helper& h = self(userdata);
    return h.withOwnDial(
        message,
        [](sd_bus_message* m) {
            return sd_bus_reply_method_return(m, "is", platform::raserror::InvalidPortHandle, "");
        },
        [&h](sd_bus_message* m, RasHandle handle, OwnedDial&) {
            // The reply is the tunnel's address text, or the dialer's code with an empty text.
            const auto address = h.m_ras.projection(handle);
            return address ? sd_bus_reply_method_return(m, "is", 0, address.value().c_str())
                           : sd_bus_reply_method_return(m, "is", address.error().code, "");
        });
}

int Helper::onStatistics(sd_bus_message* message, void* userdata, sd_bus_error*)
{
    Helper& h = self(userdata);
    return h.withOwnDial(
        message,
        [](sd_bus_message* m) {
            return sd_bus_reply_method_return(m, "iuu", platform::raserror::InvalidPortHandle, 0u,
                                              0u);
        },
        [&h](sd_bus_message* m, RasHandle handle, OwnedDial&) {
            // Byte counts as the dialer reports them, or the dialer's code with zeros.
            const auto counts = h.m_ras.statistics(handle);
            return counts ? sd_bus_reply_method_return(m, "iuu", 0, counts.value().bytesSent,
                                                       counts.value().bytesReceived)
                          : sd_bus_reply_method_return(m, "iuu", counts.error().code, 0u, 0u);
        });
}

int Helper::onClearStatistics(sd_bus_message* message, void* userdata, sd_bus_error*)
{
    Helper& h = self(userdata);
    return h.withOwnDial(
        message, invalidHandle, [&h](sd_bus_message* m, RasHandle handle, OwnedDial&) {
            const auto done = h.m_ras.clearStatistics(handle);
            return sd_bus_reply_method_return(m, "i", done ? 0 : done.error().code);
        });
}

int Helper::onAddBypass(sd_bus_message* message, void* userdata, sd_bus_error*)
{
    Helper& h = self(userdata);
    // The address is added to every live dial the caller owns, including dials made by the same
    // process over another connection. Dials that already have it are skipped. Limits are checked
    // before each addition, so stopping partway leaves the earlier dials with the address.
    return h.authorize(message, proto::kDialAction, [&h](sd_bus_message* m, sd_bus_error* error) {
        std::uint32_t address = 0;
        if (const int r = sd_bus_message_read(m, "u", &address); r < 0) {
            return r;
        }
        if (!proto::isHelperBypassAddress(address)) {
            return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS,
                                    "A bypass address is a unicast address.");
        }
        const std::string owner = sd_bus_message_get_sender(m);
        const uid_t uid = h.m_uids[owner];
        bool any = false;
        for (auto& [handle, d] : h.m_dials) {
            // Dials whose status fails are skipped and do not count as the caller having a dial.
            if (!h.callerOwns(d, owner) || !h.m_ras.status(handle).ok()) {
                continue;
            }
            any = true;
            if (d.bypass.count(address) != 0) {
                continue;
            }
            // The caller's user comes from the cache, so the per-user limit also covers dials made
            // by the caller's other connections.
            if (d.bypass.size() >= proto::kMaxBypassPerDial ||
                h.bypassOf(uid) >= proto::kMaxBypassPerUser ||
                h.bypassTotal() >= proto::kMaxBypass) {
                return sd_bus_error_set(error, SD_BUS_ERROR_LIMITS_EXCEEDED,
                                        "This user, or all users together, have as many bypass "
                                        "routes as they may have.");
            }
            const Status added = h.m_ras.addBypass(handle, address);
            if (!added) {
                return sd_bus_reply_method_return(m, "is", added.error().code,
                                                  added.error().message.c_str());
            }
            d.bypass.insert(address);
        }
        if (!any) {
            // No dial of the caller: nothing is routed; the next dial brings the address.
            return sd_bus_reply_method_return(m, "is", platform::raserror::InvalidPortHandle,
                                              "no dial of this caller");
        }
        return sd_bus_reply_method_return(m, "is", 0, "");
    });
}

int Helper::onRemoveBypass(sd_bus_message* message, void* userdata, sd_bus_error*)
{
    Helper& h = self(userdata);
    // Removes the address from every dial the caller owns that has it, and always replies 0, even
    // when no dial had it.
    return h.authorize(message, proto::kDialAction, [&h](sd_bus_message* m, sd_bus_error*) {
        std::uint32_t address = 0;
        if (const int r = sd_bus_message_read(m, "u", &address); r < 0) {
            return r;
        }
        const std::string owner = sd_bus_message_get_sender(m);
        for (auto& [handle, d] : h.m_dials) {
            if (h.callerOwns(d, owner) && d.bypass.erase(address) != 0) {
                h.m_ras.removeBypass(handle, address);
            }
        }
        return sd_bus_reply_method_return(m, "i", 0);
    });
}

// Reads a list of texts from the message; false when it holds anything else or too many.
int readTexts(sd_bus_message* m, std::vector<std::string>& out)
{
    // Reads an array of strings into `out` and returns a negative errno when it fails; -E2BIG once
    // the list grows past kMaxDnsServers.
    int r = sd_bus_message_enter_container(m, 'a', "s");
    if (r < 0) {
        return r;
    }
    const char* text = nullptr;
    while ((r = sd_bus_message_read(m, "s", &text)) > 0) {
        if (out.size() > proto::kMaxDnsServers) {
            return -E2BIG;
        }
        out.emplace_back(text);
    }
    if (r < 0) {
        return r;
    }
    return sd_bus_message_exit_container(m);
}

// Stops appending at the first failure and returns its code; otherwise it closes the array.
int appendTexts(sd_bus_message* reply, const std::vector<std::string>& texts)
{
    int r = sd_bus_message_open_container(reply, 'a', "s");
    for (const std::string& t : texts) {
        if (r >= 0) {
            r = sd_bus_message_append(reply, "s", t.c_str());
        }
    }
    return r < 0 ? r : sd_bus_message_close_container(reply);
}

// Any caller may ask. The reply always carries five fields: on failure the code fields are filled
// and both lists are empty.
int Helper::onGetDns(sd_bus_message* m, void* userdata, sd_bus_error* error)
{
    Helper& h = self(userdata);
    const char* adapter = nullptr;
    if (const int r = sd_bus_message_read(m, "s", &adapter); r < 0) {
        return r;
    }
    if (!proto::isHelperAdapterName(adapter)) {
        return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "The adapter name is not valid.");
    }
    // Reading tells nothing that the caller could not read itself: no authorisation.
    const auto servers = platform::createLinuxDns({}, h.m_options.dns)->servers(adapter);
    sd_bus_message* reply = nullptr;
    int r = sd_bus_message_new_method_return(m, &reply);
    if (r >= 0) {
        // Success is replied as kind 0, code 0 and an empty text.
        r = servers ? sd_bus_message_append(reply, "iis", 0, 0, "")
                    : sd_bus_message_append(reply, "iis", proto::dnsErrorWire(servers.error().kind),
                                            servers.error().code, servers.error().message.c_str());
    }
    const platform::DnsServers none;
    const platform::DnsServers& lists = servers ? servers.value() : none;
    if (r >= 0) {
        r = appendTexts(reply, lists.configured);
    }
    if (r >= 0) {
        r = appendTexts(reply, lists.fromDhcp);
    }
    if (r >= 0) {
        r = sd_bus_send(nullptr, reply, nullptr);
    }
    sd_bus_message_unref(reply);
    return r;
}

// Checks the arguments first, then decides by the adapter's owner which action polkit is asked
// about.
int Helper::onSetDns(sd_bus_message* message, void* userdata, sd_bus_error* error)
{
    Helper& h = self(userdata);
    const char* adapterText = nullptr;
    std::vector<std::string> servers;
    if (int r = sd_bus_message_read(message, "s", &adapterText); r < 0) {
        return r;
    }
    // Any failure reading the list, including too many entries, is reported as invalid arguments
    // rather than as an errno.
    if (const int r = readTexts(message, servers);
        r < 0 || !proto::isHelperAdapterName(adapterText) || !proto::isHelperDnsServers(servers)) {
        return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS,
                                "The helper sets at most 8 IPv4 or IPv6 DNS servers of an adapter "
                                "named as the system names adapters.");
    }
    const std::string adapter = adapterText;
    const char* sender = sd_bus_message_get_sender(message);
    // The tunnel of one of the caller's own dials is the caller's; any other adapter is the
    // machine's, and changing its servers needs an administrator.
    RasHandle tunnelOf = 0;
    bool othersTunnel = false;
    // Every dial whose tunnel is this adapter is looked at. If the caller owns any of them,
    // tunnelOf is set and the call is treated as the caller's own, even when another dial matches
    // too.
    for (const auto& [handle, d] : h.m_dials) {
        if (h.m_ras.interfaceName(handle) == adapter) {
            // callerUid runs first so that the sender's user is cached for callerOwns'
            // same-process check.
            if (sender != nullptr && h.callerUid(sender) && h.callerOwns(d, sender)) {
                tunnelOf = handle;
            } else {
                othersTunnel = true;
            }
        }
    }
    if (tunnelOf == 0 && othersTunnel) {
        return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED,
                                "The adapter is the tunnel of another caller's dial.");
    }
    // The caller's own tunnel needs only the dial action; any other adapter needs the DNS action.
    return h.authorize(message, tunnelOf != 0 ? proto::kDialAction : proto::kDnsAction,
                       [&h, adapter, servers, tunnelOf](sd_bus_message* m, sd_bus_error*) {
                           return h.setDnsAllowed(m, adapter, servers, tunnelOf);
                       });
}

int Helper::setDnsAllowed(sd_bus_message* m, const std::string& adapter,
                          const std::vector<std::string>& servers, RasHandle tunnelOf)
{
    OwnedDial* dial = nullptr;
    if (tunnelOf != 0) {
        // The dial may have ended while polkit was asked.
        const auto it = m_dials.find(tunnelOf);
        // The dial may have ended, or its handle may name another interface by now. Either gives
        // UnknownAdapter with ENODEV.
        if (it == m_dials.end() || m_ras.interfaceName(tunnelOf) != adapter) {
            return sd_bus_reply_method_return(
                m, "iis", proto::dnsErrorWire(platform::DnsError::Kind::UnknownAdapter), ENODEV,
                "the tunnel has ended");
        }
        dial = &it->second;
    }
    // Recorded before setting the servers, so a crash between the two still has the adapter
    // cleaned up at the next start.
    if (dial != nullptr && !servers.empty() && dial->dnsInterface.empty()) {
        // Noted before the change, so that a crash in between still puts it back.
        dial->dnsInterface = adapter;
        writeTunnelDnsRecord();
    }
    const auto done = platform::createLinuxDns({}, m_options.dns)->setServers(adapter, servers);
    // The note is cleared only after clearing the servers succeeded. A failed clear keeps the
    // adapter in the record. Adapters that are not tunnels (dial null) are never recorded.
    if (dial != nullptr && done && servers.empty() && !dial->dnsInterface.empty()) {
        dial->dnsInterface.clear();
        writeTunnelDnsRecord();
    }
    return done ? sd_bus_reply_method_return(m, "iis", 0, 0, "")
                : sd_bus_reply_method_return(m, "iis", proto::dnsErrorWire(done.error().kind),
                                             done.error().code, done.error().message.c_str());
}

// Clears the servers only when the adapter still exists, then always lets the DNS backend forget
// gone adapters, and rewrites the record without this dial.
void Helper::dropTunnelDns(OwnedDial& dial)
{
    if (dial.dnsInterface.empty()) {
        return;
    }
    auto dns = platform::createLinuxDns({}, m_options.dns);
    if (platform::isNetworkAdapter(dial.dnsInterface)) {
        (void)dns->setServers(dial.dnsInterface, {});
    }
    (void)dns->forgetGoneAdapters();
    dial.dnsInterface.clear();
    writeTunnelDnsRecord();
}

// The record is rebuilt from every dial each time. With nothing left, the file is removed;
// otherwise the text is written to "<path>.new" and renamed over the record, so the record always
// holds a whole list.
void Helper::writeTunnelDnsRecord()
{
    std::string text;
    for (const auto& [handle, d] : m_dials) {
        if (!d.dnsInterface.empty()) {
            text += d.dnsInterface + "\n";
        }
    }
    const std::string path = tunnelDnsRecord(m_options);
    if (text.empty()) {
        std::remove(path.c_str());
        return;
    }
    std::error_code ignored;
    std::filesystem::create_directories(m_options.dns.stateFolder, ignored);
    (void)platform::createPrivateFile(path + ".new", text);
    std::rename((path + ".new").c_str(), path.c_str());
}

// A failure of the service manager on the wire: never 0, which means done.
std::int32_t serviceErrorCode(const Error& e)
{
    // For example, code 0 or -5 is sent as EIO, and code 2 stays 2.
    return e.code > 0 ? e.code : EIO;
}

// Only the listed unit names are accepted. There is no authorisation, and the service manager is
// asked on a worker.
int Helper::onServiceInstalled(sd_bus_message* m, void* userdata, sd_bus_error* error)
{
    Helper& h = self(userdata);
    const char* unit = nullptr;
    if (const int r = sd_bus_message_read(m, "s", &unit); r < 0) {
        return r;
    }
    if (!proto::isHelperServiceUnit(unit)) {
        return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS,
                                "The helper asks only about the L2TP and IPsec services.");
    }
    // Whether a unit file exists tells nothing that the caller could not ask the service
    // manager itself: no authorisation. The manager is asked on a worker.
    auto call = std::make_shared<Pending>(m);
    // Capturing the helper by reference holds up because Helper joins all workers before it is
    // destroyed.
    h.m_workers.start([&h, call, unit = std::string(unit)] {
        auto installed = platform::SystemdServices(h.m_options.serviceBus).installed(unit);
        // The reply is built on the loop thread. `installed` moves into the posted work, where it
        // is read.
        h.m_work.post([call, installed = std::move(installed)] {
            sd_bus_message* reply = call->message();
            if (installed) {
                sd_bus_reply_method_return(reply, "isb", 0, "", installed.value() ? 1 : 0);
            } else {
                sd_bus_reply_method_return(reply, "isb", serviceErrorCode(installed.error()),
                                           installed.error().message.c_str(), 0);
            }
        });
    });
    return 1;
}

// The unit name is checked before authorisation, then the restart is rate-limited per unit and run
// on a worker.
int Helper::onRestartService(sd_bus_message* message, void* userdata, sd_bus_error* error)
{
    Helper& h = self(userdata);
    const char* unitText = nullptr;
    if (const int r = sd_bus_message_read(message, "s", &unitText); r < 0) {
        return r;
    }
    // Only the tunnel's daemons: any other name is refused before the service manager hears it.
    if (!proto::isHelperServiceUnit(unitText)) {
        return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS,
                                "The helper restarts only the L2TP and IPsec services.");
    }
    return h.authorize(
        message, proto::kServicesAction,
        [&h, unit = std::string(unitText)](sd_bus_message* m, sd_bus_error*) {
            // A restart drops every tunnel the service carries: not more often
            // than once a minute, whoever asks.
            const std::int64_t now = nowMs();
            // For example, if kRestartIntervalS were 60, a unit restarted at 10000 ms and asked
            // again at 40000 ms gives 30000 < 60000 and an EBUSY reply.
            const auto last = h.m_lastRestart.find(unit);
            if (last != h.m_lastRestart.end() &&
                now - last->second < proto::kRestartIntervalS * 1000) {
                return sd_bus_reply_method_return(
                    m, "is", EBUSY, (unit + " was restarted less than a minute ago").c_str());
            }
            // The time is stored before the restart runs, so a restart that fails still starts the
            // interval.
            h.m_lastRestart[unit] = now;
            auto call = std::make_shared<Pending>(m);
            h.m_workers.start([&h, call, unit] {
                Status done = platform::SystemdServices(h.m_options.serviceBus).restart(unit);
                h.m_work.post([call, done = std::move(done)] {
                    sd_bus_message* reply = call->message();
                    if (done) {
                        sd_bus_reply_method_return(reply, "is", 0, "");
                    } else {
                        sd_bus_reply_method_return(reply, "is", serviceErrorCode(done.error()),
                                                   done.error().message.c_str());
                    }
                });
            });
            return 1;
        });
}

// Only unique names (starting with ':') whose new owner is empty mean that a connection has left.
// Well-known names and new connections are ignored.
int Helper::onNameOwnerChanged(sd_bus_message* m, void* userdata, sd_bus_error*)
{
    const char* name = nullptr;
    const char* oldOwner = nullptr;
    const char* newOwner = nullptr;
    if (sd_bus_message_read(m, "sss", &name, &oldOwner, &newOwner) < 0 || name == nullptr ||
        name[0] != ':' || (newOwner != nullptr && newOwner[0] != 0)) {
        return 0;
    }
    self(userdata).release(name);
    return 0;
}

// Hangs up the dials started by that exact name, marks its starting dials as left for dialDone,
// and forgets the cached user and process. Dials that its process made over other connections stay
// up.
void Helper::release(const std::string& owner)
{
    for (auto it = m_dials.begin(); it != m_dials.end();) {
        if (it->second.owner == owner) {
            dropTunnelDns(it->second);
            (void)m_ras.hangUp(it->first); // pppd ends and the dial's routes go with it
            it = m_dials.erase(it);
        } else {
            ++it;
        }
    }
    const auto range = m_startingDials.equal_range(owner);
    for (auto it = range.first; it != range.second; ++it) {
        it->second.left = true;
    }
    m_uids.erase(owner);
    m_pids.erase(owner);
    m_lastActivity = nowMs();
}

} // namespace

// The Helper lives on this stack frame. After run() returns, its destructor joins the workers and
// closes the bus.
int runHelper(const HelperOptions& options)
{
    Helper helper(options);
    return helper.run();
}

} // namespace qv::helper
