// SPDX-License-Identifier: GPL-3.0-or-later
#include "net_helper.h"

#include "platform/linux/helper_protocol.h"
#include "platform/linux/netlink_iphelper.h"
#include "platform/linux/systemd_services.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <pwd.h>
#include <set>
#include <sys/signalfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>
#include <vector>

namespace qv::helper {

namespace proto = platform::helper;
using platform::RasHandle;
using platform::RouteEntry;

bool parseOptions(int argc, char** argv, HelperOptions& options, std::string& message)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                message = arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--group") {
            if (!value(options.group)) {
                return false;
            }
        } else if (arg == "--no-polkit") {
            options.usePolkit = false;
        } else if (arg == "--idle-ms") {
            if (!value(v)) {
                return false;
            }
            char* end = nullptr;
            const long ms = std::strtol(v.c_str(), &end, 10);
            if (end == v.c_str() || *end != 0 || ms < 0 || ms > 86400000) {
                message = "--idle-ms takes milliseconds";
                return false;
            }
            options.idleMs = static_cast<int>(ms);
        } else if (arg == "--pppd") {
            if (!value(options.ppp.pppdProgram)) {
                return false;
            }
        } else if (arg == "--pptp") {
            if (!value(options.ppp.pptpProgram)) {
                return false;
            }
        } else if (arg == "--xl2tpd") {
            if (!value(options.ppp.xl2tpdProgram)) {
                return false;
            }
        } else if (arg == "--l2tp-folder") {
            if (!value(options.ppp.l2tpFolder)) {
                return false;
            }
        } else if (arg == "--ppp-device") {
            if (!value(options.ppp.pppDevice)) {
                return false;
            }
        } else if (arg == "--net-class") {
            if (!value(options.ppp.netClassFolder)) {
                return false;
            }
        } else if (arg == "--resolv-conf") {
            if (!value(options.dns.resolverFile)) {
                return false;
            }
        } else if (arg == "--dns-state") {
            if (!value(options.dns.stateFolder)) {
                return false;
            }
        } else if (arg == "--service-bus") {
            if (!value(options.serviceBus)) {
                return false;
            }
        } else {
            message = "unknown option " + arg +
                      " (known: --group NAME, --no-polkit, --idle-ms N, --pppd PATH, --pptp PATH, "
                      "--xl2tpd PATH, --l2tp-folder FOLDER, --ppp-device PATH, --net-class FOLDER, "
                      "--resolv-conf PATH, "
                      "--dns-state FOLDER, --service-bus ADDRESS)";
            return false;
        }
    }
    return true;
}

namespace {

std::int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Work handed to the loop's thread by the dialer's threads, with a pipe to wake the loop.
class WorkQueue
{
public:
    WorkQueue()
    {
        if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            m_pipe[0] = m_pipe[1] = -1;
        }
    }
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

    void post(std::function<void()> work)
    {
        {
            std::lock_guard lock(m_mutex);
            m_work.push_back(std::move(work));
        }
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_pipe[1], &byte, 1);
    }
    void run()
    {
        char buffer[64];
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
    int fd() const { return m_pipe[0]; }

private:
    int m_pipe[2] = {-1, -1};
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_work;
};

struct OwnedDial
{
    std::string owner; // the caller's unique bus name
    std::string name;  // the entry name as the caller gave it
};

struct OwnedRoute
{
    std::string owner;
    RouteEntry route;
};

class Helper
{
public:
    explicit Helper(const HelperOptions& options)
      : m_options(options)
      , m_ras(options.ppp, [this](std::function<void()> work) { m_work.post(std::move(work)); })
    {
        m_routes.load();
    }
    ~Helper()
    {
        sd_bus_slot_unref(m_objectSlot);
        sd_bus_slot_unref(m_matchSlot);
        sd_bus_flush_close_unref(m_bus);
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    int run();

private:
    static const sd_bus_vtable kVtable[];

    static Helper& self(void* userdata) { return *static_cast<Helper*>(userdata); }

    // Method handlers.
    static int onDial(sd_bus_message* m, void* userdata, sd_bus_error* error);
    static int onStatus(sd_bus_message* m, void* userdata, sd_bus_error* error);
    static int onHangUp(sd_bus_message* m, void* userdata, sd_bus_error* error);
    static int onConnections(sd_bus_message* m, void* userdata, sd_bus_error* error);
    static int onProjection(sd_bus_message* m, void* userdata, sd_bus_error* error);
    static int onStatistics(sd_bus_message* m, void* userdata, sd_bus_error* error);
    static int onClearStatistics(sd_bus_message* m, void* userdata, sd_bus_error* error);
    static int onCreateRoute(sd_bus_message* m, void* userdata, sd_bus_error* error);
    static int onDeleteRoute(sd_bus_message* m, void* userdata, sd_bus_error* error);
    static int onNameOwnerChanged(sd_bus_message* m, void* userdata, sd_bus_error* error);
    static int onGetDns(sd_bus_message* m, void* userdata, sd_bus_error* error);
    static int onSetDns(sd_bus_message* m, void* userdata, sd_bus_error* error);
    static int onServiceInstalled(sd_bus_message* m, void* userdata, sd_bus_error* error);
    static int onRestartService(sd_bus_message* m, void* userdata, sd_bus_error* error);

    // 0 when the caller may do this kind of operation; otherwise the handler's return, with the
    // refusal in error.
    int authorize(sd_bus_message* m, const char* action, sd_bus_error* error);
    bool polkitAllows(const std::string& sender, const char* action);
    bool groupAllows(uid_t uid) const;
    // The caller's dial, or null when the handle is not the caller's.
    OwnedDial* ownDial(sd_bus_message* m, RasHandle handle);
    int routeCall(sd_bus_message* m, sd_bus_error* error, bool create);
    void release(const std::string& owner);
    void notify(const std::string& owner, RasHandle handle, std::uint32_t state, int error);
    bool idle() const { return m_dials.empty() && m_ownedRoutes.empty(); }

    HelperOptions m_options;
    WorkQueue m_work;
    platform::PppRas m_ras;
    platform::NetlinkIpHelper m_routes;
    sd_bus* m_bus = nullptr;
    sd_bus_slot* m_objectSlot = nullptr;
    sd_bus_slot* m_matchSlot = nullptr;
    std::map<RasHandle, OwnedDial> m_dials;
    std::vector<OwnedRoute> m_ownedRoutes;
    // Callers already found allowed, by unique name and action; forgotten when they leave.
    std::set<std::pair<std::string, std::string>> m_allowed;
    std::int64_t m_lastActivity = nowMs();
    unsigned m_dialCount = 0;
};

const sd_bus_vtable Helper::kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Dial", "ssuuuss", "uis", &Helper::onDial, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Status", "u", "iui", &Helper::onStatus, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("HangUp", "u", "i", &Helper::onHangUp, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Connections", "", "a(us)", &Helper::onConnections, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Projection", "u", "is", &Helper::onProjection, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Statistics", "u", "iuu", &Helper::onStatistics, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("ClearStatistics", "u", "i", &Helper::onClearStatistics,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("CreateRoute", "uuuuu", "isb", &Helper::onCreateRoute,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("DeleteRoute", "uuuuu", "isb", &Helper::onDeleteRoute,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetDns", "s", "iisasas", &Helper::onGetDns, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SetDns", "sas", "iis", &Helper::onSetDns, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("ServiceInstalled", "s", "isb", &Helper::onServiceInstalled,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("RestartService", "s", "is", &Helper::onRestartService,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("StateChanged", "uui", 0),
    SD_BUS_VTABLE_END};

int Helper::run()
{
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    const int signals = ::signalfd(-1, &stop, SFD_CLOEXEC | SFD_NONBLOCK);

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
    if (r >= 0) {
        r = sd_bus_request_name(m_bus, proto::kBusName, 0);
    }
    if (r < 0) {
        std::fprintf(stderr, "qvnetd: cannot serve %s: %s\n", proto::kBusName, std::strerror(-r));
        return 1;
    }

    for (;;) {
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
        m_work.run();
        // Dials that have ended after their hang-up are let go.
        for (auto it = m_dials.begin(); it != m_dials.end();) {
            it = m_ras.status(it->first).ok() ? std::next(it) : m_dials.erase(it);
        }
        m_ras.connections();

        signalfd_siginfo info{};
        if (signals >= 0 && ::read(signals, &info, sizeof info) == sizeof info) {
            break;
        }
        const std::int64_t idleFor = nowMs() - m_lastActivity;
        if (idle() && idleFor >= m_options.idleMs) {
            break;
        }

        int timeoutMs = 1000;
        if (idle()) {
            timeoutMs = static_cast<int>(std::min<std::int64_t>(
                timeoutMs, std::max<std::int64_t>(0, m_options.idleMs - idleFor)));
        }
        std::uint64_t busTimeout = 0;
        if (sd_bus_get_timeout(m_bus, &busTimeout) >= 0 && busTimeout != UINT64_MAX) {
            timespec ts{};
            clock_gettime(CLOCK_MONOTONIC, &ts);
            const std::uint64_t nowUs = static_cast<std::uint64_t>(ts.tv_sec) * 1000000u +
                                        static_cast<std::uint64_t>(ts.tv_nsec) / 1000u;
            const std::uint64_t waitMs = busTimeout > nowUs ? (busTimeout - nowUs + 999) / 1000 : 0;
            timeoutMs = static_cast<int>(std::min<std::uint64_t>(timeoutMs, waitMs));
        }
        pollfd fds[3] = {{sd_bus_get_fd(m_bus), static_cast<short>(sd_bus_get_events(m_bus)), 0},
                         {m_work.fd(), POLLIN, 0},
                         {signals, POLLIN, 0}};
        ::poll(fds, signals >= 0 ? 3 : 2, timeoutMs);
    }
    // Whatever is still up goes with the helper: the dialer hangs up and removes its routes as
    // it is destroyed, and the callers' routes go here.
    for (const auto& owned : m_ownedRoutes) {
        (void)m_routes.deleteRoute(owned.route); // at shutdown a route already gone is fine
    }
    m_ownedRoutes.clear();
    if (signals >= 0) {
        ::close(signals);
    }
    return 0;
}

int Helper::authorize(sd_bus_message* m, const char* action, sd_bus_error* error)
{
    const char* senderText = sd_bus_message_get_sender(m);
    if (senderText == nullptr) {
        return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, "The caller is not known.");
    }
    const std::string sender = senderText;
    if (m_allowed.count({sender, action}) != 0) {
        return 0;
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
    if (r < 0) {
        return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, "The caller is not known.");
    }
    bool allowed = uid == 0;
    if (!allowed) {
        int polkit = 0;
        if (m_options.usePolkit) {
            sd_bus_error e = SD_BUS_ERROR_NULL;
            sd_bus_message* has = nullptr;
            if (sd_bus_call_method(m_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "NameHasOwner", &e, &has, "s",
                                   "org.freedesktop.PolicyKit1") >= 0) {
                sd_bus_message_read(has, "b", &polkit);
            }
            sd_bus_message_unref(has);
            sd_bus_error_free(&e);
        }
        allowed = polkit != 0 ? polkitAllows(sender, action) : groupAllows(uid);
    }
    if (!allowed) {
        return sd_bus_error_setf(error, SD_BUS_ERROR_ACCESS_DENIED,
                                 "This user may not use the network helper (%s).", action);
    }
    m_allowed.insert({sender, action});
    return 0;
}

bool Helper::polkitAllows(const std::string& sender, const char* action)
{
    sd_bus_error e = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // Subject: the caller's bus connection; details: none; flags 1: the user may be asked.
    int r = sd_bus_call_method(
        m_bus, "org.freedesktop.PolicyKit1", "/org/freedesktop/PolicyKit1/Authority",
        "org.freedesktop.PolicyKit1.Authority", "CheckAuthorization", &e, &reply,
        "(sa{sv})sa{ss}us", "system-bus-name", 1, "name", "s", sender.c_str(), action, 0, 1u, "");
    int authorized = 0;
    int challenge = 0;
    if (r >= 0) {
        r = sd_bus_message_enter_container(reply, 'r', "bba{ss}");
    }
    if (r >= 0) {
        r = sd_bus_message_read(reply, "bb", &authorized, &challenge);
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&e);
    return r >= 0 && authorized != 0;
}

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
    if (::getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) {
            return false;
        }
    }
    groups.resize(static_cast<std::size_t>(count));
    for (const gid_t g : groups) {
        if (g == wanted) {
            return true;
        }
    }
    return false;
}

OwnedDial* Helper::ownDial(sd_bus_message* m, RasHandle handle)
{
    const char* sender = sd_bus_message_get_sender(m);
    const auto it = m_dials.find(handle);
    if (sender == nullptr || it == m_dials.end() || it->second.owner != sender) {
        return nullptr;
    }
    return &it->second;
}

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

int Helper::onDial(sd_bus_message* m, void* userdata, sd_bus_error* error)
{
    Helper& h = self(userdata);
    if (const int refused = h.authorize(m, proto::kDialAction, error); refused != 0) {
        return refused;
    }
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
    const std::string owner = sd_bus_message_get_sender(m);
    int held = 0;
    for (const auto& [handle, d] : h.m_dials) {
        if (d.owner == owner) {
            ++held;
            if (d.name == name) {
                return sd_bus_reply_method_return(
                    m, "uis", 0u, platform::raserror::AlreadyDialing,
                    platform::errorText(platform::raserror::AlreadyDialing).c_str());
            }
        }
    }
    if (held >= proto::kMaxDialsPerCaller) {
        return sd_bus_error_set(error, SD_BUS_ERROR_LIMITS_EXCEEDED,
                                "This caller has as many dials as it may have.");
    }
    // Names of different callers do not meet: the dialer knows each under its caller's tag.
    const std::string internal =
        "d" + std::to_string(++h.m_dialCount) + "-" + std::string(name).substr(0, 180);
    auto dialed =
        h.m_ras.dialEntry(internal, *entry, {user, password},
                          [&h, owner](RasHandle handle, std::uint32_t state, int dialError) {
                              h.notify(owner, handle, state, dialError);
                          });
    if (!dialed) {
        return sd_bus_reply_method_return(m, "uis", 0u, dialed.error().code,
                                          dialed.error().message.c_str());
    }
    h.m_dials[dialed.value()] = OwnedDial{owner, name};
    return sd_bus_reply_method_return(m, "uis", dialed.value(), 0, "");
}

int Helper::onStatus(sd_bus_message* m, void* userdata, sd_bus_error* error)
{
    Helper& h = self(userdata);
    if (const int refused = h.authorize(m, proto::kDialAction, error); refused != 0) {
        return refused;
    }
    RasHandle handle = 0;
    if (const int r = sd_bus_message_read(m, "u", &handle); r < 0) {
        return r;
    }
    if (h.ownDial(m, handle) == nullptr) {
        return sd_bus_reply_method_return(m, "iui", platform::raserror::InvalidPortHandle, 0u, 0);
    }
    const auto status = h.m_ras.status(handle);
    if (!status) {
        h.m_dials.erase(handle); // over: the handle is let go
        return sd_bus_reply_method_return(m, "iui", status.error().code, 0u, 0);
    }
    return sd_bus_reply_method_return(m, "iui", 0, status.value().state, status.value().error);
}

int Helper::onHangUp(sd_bus_message* m, void* userdata, sd_bus_error* error)
{
    Helper& h = self(userdata);
    if (const int refused = h.authorize(m, proto::kDialAction, error); refused != 0) {
        return refused;
    }
    RasHandle handle = 0;
    if (const int r = sd_bus_message_read(m, "u", &handle); r < 0) {
        return r;
    }
    if (h.ownDial(m, handle) == nullptr) {
        return sd_bus_reply_method_return(m, "i", platform::raserror::InvalidPortHandle);
    }
    const auto done = h.m_ras.hangUp(handle);
    return sd_bus_reply_method_return(m, "i", done ? 0 : done.error().code);
}

int Helper::onConnections(sd_bus_message* m, void* userdata, sd_bus_error* error)
{
    Helper& h = self(userdata);
    if (const int refused = h.authorize(m, proto::kDialAction, error); refused != 0) {
        return refused;
    }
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
        r = sd_bus_send(nullptr, reply, nullptr);
    }
    sd_bus_message_unref(reply);
    return r;
}

int Helper::onProjection(sd_bus_message* m, void* userdata, sd_bus_error* error)
{
    Helper& h = self(userdata);
    if (const int refused = h.authorize(m, proto::kDialAction, error); refused != 0) {
        return refused;
    }
    RasHandle handle = 0;
    if (const int r = sd_bus_message_read(m, "u", &handle); r < 0) {
        return r;
    }
    if (h.ownDial(m, handle) == nullptr) {
        return sd_bus_reply_method_return(m, "is", platform::raserror::InvalidPortHandle, "");
    }
    const auto address = h.m_ras.projection(handle);
    return address ? sd_bus_reply_method_return(m, "is", 0, address.value().c_str())
                   : sd_bus_reply_method_return(m, "is", address.error().code, "");
}

int Helper::onStatistics(sd_bus_message* m, void* userdata, sd_bus_error* error)
{
    Helper& h = self(userdata);
    if (const int refused = h.authorize(m, proto::kDialAction, error); refused != 0) {
        return refused;
    }
    RasHandle handle = 0;
    if (const int r = sd_bus_message_read(m, "u", &handle); r < 0) {
        return r;
    }
    if (h.ownDial(m, handle) == nullptr) {
        return sd_bus_reply_method_return(m, "iuu", platform::raserror::InvalidPortHandle, 0u, 0u);
    }
    const auto counts = h.m_ras.statistics(handle);
    return counts ? sd_bus_reply_method_return(m, "iuu", 0, counts.value().bytesSent,
                                               counts.value().bytesReceived)
                  : sd_bus_reply_method_return(m, "iuu", counts.error().code, 0u, 0u);
}

int Helper::onClearStatistics(sd_bus_message* m, void* userdata, sd_bus_error* error)
{
    Helper& h = self(userdata);
    if (const int refused = h.authorize(m, proto::kDialAction, error); refused != 0) {
        return refused;
    }
    RasHandle handle = 0;
    if (const int r = sd_bus_message_read(m, "u", &handle); r < 0) {
        return r;
    }
    if (h.ownDial(m, handle) == nullptr) {
        return sd_bus_reply_method_return(m, "i", platform::raserror::InvalidPortHandle);
    }
    const auto done = h.m_ras.clearStatistics(handle);
    return sd_bus_reply_method_return(m, "i", done ? 0 : done.error().code);
}

int Helper::routeCall(sd_bus_message* m, sd_bus_error* error, bool create)
{
    if (const int refused = authorize(m, proto::kRouteAction, error); refused != 0) {
        return refused;
    }
    RouteEntry route;
    int r = sd_bus_message_read(m, "uuuuu", &route.destination, &route.mask, &route.nextHop,
                                &route.ifIndex, &route.metric1);
    if (r < 0) {
        return r;
    }
    if (!proto::isHelperRoute(route)) {
        return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS,
                                "The helper changes host routes to unicast addresses only.");
    }
    const std::string owner = sd_bus_message_get_sender(m);
    const auto same = [&](const OwnedRoute& o) {
        return o.route.destination == route.destination && o.route.nextHop == route.nextHop &&
               o.route.ifIndex == route.ifIndex && o.route.metric1 == route.metric1;
    };
    if (create) {
        int held = 0;
        for (const auto& o : m_ownedRoutes) {
            held += o.owner == owner ? 1 : 0;
        }
        if (held >= proto::kMaxRoutesPerCaller) {
            return sd_bus_error_set(error, SD_BUS_ERROR_LIMITS_EXCEEDED,
                                    "This caller has as many routes as it may have.");
        }
        route.type = route.nextHop != 0 ? platform::kRouteIndirect : platform::kRouteDirect;
        route.protocol = platform::kProtoNetMgmt;
        const auto made = m_routes.createRoute(route);
        if (!made) {
            return sd_bus_reply_method_return(m, "isb", made.error().code,
                                              made.error().message.c_str(),
                                              made.error().accessDenied ? 1 : 0);
        }
        m_ownedRoutes.push_back({owner, route});
        return sd_bus_reply_method_return(m, "isb", 0, "", 0);
    }
    const auto removed = m_routes.deleteRoute(route);
    if (removed || !removed.error().accessDenied) {
        // Whoever made it, the route is gone (or was not there): nobody keeps it any more.
        for (auto it = m_ownedRoutes.begin(); it != m_ownedRoutes.end();) {
            it = same(*it) ? m_ownedRoutes.erase(it) : std::next(it);
        }
    }
    if (!removed) {
        return sd_bus_reply_method_return(m, "isb", removed.error().code,
                                          removed.error().message.c_str(),
                                          removed.error().accessDenied ? 1 : 0);
    }
    return sd_bus_reply_method_return(m, "isb", 0, "", 0);
}

int Helper::onCreateRoute(sd_bus_message* m, void* userdata, sd_bus_error* error)
{
    return self(userdata).routeCall(m, error, true);
}

int Helper::onDeleteRoute(sd_bus_message* m, void* userdata, sd_bus_error* error)
{
    return self(userdata).routeCall(m, error, false);
}

// Reads a list of texts from the message; false when it holds anything else or too many.
int readTexts(sd_bus_message* m, std::vector<std::string>& out)
{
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

int Helper::onSetDns(sd_bus_message* m, void* userdata, sd_bus_error* error)
{
    Helper& h = self(userdata);
    if (const int refused = h.authorize(m, proto::kDnsAction, error); refused != 0) {
        return refused;
    }
    const char* adapter = nullptr;
    std::vector<std::string> servers;
    if (int r = sd_bus_message_read(m, "s", &adapter); r < 0) {
        return r;
    }
    if (const int r = readTexts(m, servers);
        r < 0 || !proto::isHelperAdapterName(adapter) || !proto::isHelperDnsServers(servers)) {
        return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS,
                                "The helper sets at most 8 IPv4 or IPv6 DNS servers of an adapter "
                                "named as the system names adapters.");
    }
    const auto done = platform::createLinuxDns({}, h.m_options.dns)->setServers(adapter, servers);
    return done ? sd_bus_reply_method_return(m, "iis", 0, 0, "")
                : sd_bus_reply_method_return(m, "iis", proto::dnsErrorWire(done.error().kind),
                                             done.error().code, done.error().message.c_str());
}

// A failure of the service manager on the wire: never 0, which means done.
std::int32_t serviceErrorCode(const Error& e)
{
    return e.code > 0 ? e.code : EIO;
}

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
    // manager itself: no authorisation.
    const auto installed = platform::SystemdServices(h.m_options.serviceBus).installed(unit);
    return installed ? sd_bus_reply_method_return(m, "isb", 0, "", installed.value() ? 1 : 0)
                     : sd_bus_reply_method_return(m, "isb", serviceErrorCode(installed.error()),
                                                  installed.error().message.c_str(), 0);
}

int Helper::onRestartService(sd_bus_message* m, void* userdata, sd_bus_error* error)
{
    Helper& h = self(userdata);
    if (const int refused = h.authorize(m, proto::kServicesAction, error); refused != 0) {
        return refused;
    }
    const char* unit = nullptr;
    if (const int r = sd_bus_message_read(m, "s", &unit); r < 0) {
        return r;
    }
    // Only the tunnel's daemons: any other name is refused before the service manager hears it.
    if (!proto::isHelperServiceUnit(unit)) {
        return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS,
                                "The helper restarts only the L2TP and IPsec services.");
    }
    const Status done = platform::SystemdServices(h.m_options.serviceBus).restart(unit);
    return done ? sd_bus_reply_method_return(m, "is", 0, "")
                : sd_bus_reply_method_return(m, "is", serviceErrorCode(done.error()),
                                             done.error().message.c_str());
}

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

void Helper::release(const std::string& owner)
{
    for (auto it = m_dials.begin(); it != m_dials.end();) {
        if (it->second.owner == owner) {
            (void)m_ras.hangUp(it->first); // pppd ends and the dial's routes go with it
            it = m_dials.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_ownedRoutes.begin(); it != m_ownedRoutes.end();) {
        if (it->owner == owner) {
            (void)m_routes.deleteRoute(it->route); // a route already gone is fine
            it = m_ownedRoutes.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_allowed.begin(); it != m_allowed.end();) {
        it = it->first == owner ? m_allowed.erase(it) : std::next(it);
    }
    m_lastActivity = nowMs();
}

} // namespace

int runHelper(const HelperOptions& options)
{
    Helper helper(options);
    return helper.run();
}

} // namespace qv::helper
