// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/helper_client.h"

#include "platform/linux/bus_support.h"
#include "platform/linux/helper_protocol.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <netlink/errno.h>
#include <poll.h>
#include <set>
#include <unistd.h>

namespace qv::platform {

namespace proto = helper;

namespace {

// Builds an Error whose message is errorText(code), followed by the detail in parentheses when one
// is given.
Error codeError(int code, const std::string& detail = {})
{
    return Error{code, detail.empty() ? errorText(code) : errorText(code) + " (" + detail + ")"};
}

// A call to the helper that failed at the bus: who said no, and why.
HelperCallError callError(int r, const sd_bus_error& e)
{
    HelperCallError out;
    // The bus's own message is preferred; without one the errno text is used, with r taken as
    // positive whichever sign it has.
    out.message = e.message != nullptr ? e.message : std::strerror(r < 0 ? -r : r);
    // A refusal by the bus policy, a failed authentication or a polkit denial counts as Refused,
    // which a dial reports as NotAuthorized.
    if (sd_bus_error_has_name(&e, SD_BUS_ERROR_ACCESS_DENIED) ||
        sd_bus_error_has_name(&e, "org.freedesktop.DBus.Error.AuthFailed") ||
        sd_bus_error_has_name(&e, "org.freedesktop.PolicyKit1.Error.NotAuthorized")) {
        out.kind = HelperCallError::Kind::Refused;
    } else if (sd_bus_error_has_name(&e, SD_BUS_ERROR_INVALID_ARGS) ||
               sd_bus_error_has_name(&e, SD_BUS_ERROR_LIMITS_EXCEEDED)) {
        // Rejected or oversized arguments count as BadArgument; a route change then reports its
        // failure without accessDenied.
        out.kind = HelperCallError::Kind::BadArgument;
    } else if (sd_bus_error_has_name(&e, SD_BUS_ERROR_SERVICE_UNKNOWN) ||
               sd_bus_error_has_name(&e, SD_BUS_ERROR_NAME_HAS_NO_OWNER) ||
               sd_bus_error_has_name(&e, "org.freedesktop.DBus.Error.Spawn.Failed") ||
               sd_bus_error_has_name(&e, "org.freedesktop.DBus.Error.Spawn.ExecFailed") ||
               sd_bus_error_has_name(&e, "org.freedesktop.DBus.Error.Spawn.ChildExited") ||
               sd_bus_error_has_name(&e, "org.freedesktop.DBus.Error.Spawn.ServiceNotFound") ||
               sd_bus_error_has_name(&e, SD_BUS_ERROR_DISCONNECTED) ||
               sd_bus_error_has_name(&e, SD_BUS_ERROR_NO_REPLY) ||
               sd_bus_error_has_name(&e, SD_BUS_ERROR_TIMEOUT) || r == -ENOTCONN ||
               r == -ECONNRESET) {
        // A helper that is not installed, cannot be started or does not answer, or a dropped
        // connection, counts as Unavailable, whether the bus named it or only the errno in r shows
        // it. Names in none of the three groups leave kind as constructed.
        out.kind = HelperCallError::Kind::Unavailable;
    }
    return out;
}

// The dialer's error for a failed call.
Error rasError(const HelperCallError& e)
{
    // Refused and Unavailable get their own dialer codes; every other kind becomes DialerFailed,
    // and the bus message is kept as the detail in each case.
    switch (e.kind) {
        case HelperCallError::Kind::Refused:
            return codeError(raserror::NotAuthorized, e.message);
        case HelperCallError::Kind::Unavailable:
            return codeError(raserror::HelperUnavailable, e.message);
        default:
            return codeError(raserror::DialerFailed, e.message);
    }
}

// Calls a method of the helper; the reply, null when the call failed and `error` says why.
template<class... Args>
BusMessage callHelper(sd_bus* bus, const char* method, HelperCallError& error,
                      const char* signature, Args... args)
{
    // Reply and error sit in the scope wrappers, so the error is freed on return and a failed
    // call's reply is released; args go to the variadic call as given, so each must match the
    // signature.
    BusError e;
    BusMessage reply;
    const int r = sd_bus_call_method(bus, proto::kBusName, proto::kObjectPath, proto::kInterface,
                                     method, &e.e, &reply.m, signature, args...);
    if (r < 0) {
        error = callError(r, e.e);
        // An empty BusMessage is returned, so callers test reply.m for null.
        return BusMessage();
    }
    return reply;
}

// The bypass addresses this process asked for: the helper routes them only within a dial, so
// the dials of this process take them along, and the ones asked for while a dial runs are
// added to it.
class BypassIntent
{
public:
    // A function-local static gives one set per process, shared by the route changes of
    // HelperIpHelper and the dials of HelperRas, made on first use.
    static BypassIntent& instance()
    {
        static BypassIntent intent;
        return intent;
    }
    // Adding an address twice keeps one entry, and a single remove then drops it.
    void add(std::uint32_t address)
    {
        std::lock_guard lock(m_mutex);
        m_addresses.insert(address);
    }
    void remove(std::uint32_t address)
    {
        std::lock_guard lock(m_mutex);
        m_addresses.erase(address);
    }
    // Returns a copy taken under the lock, in ascending numeric order, so a dial sends a snapshot
    // while other threads go on changing the set.
    std::vector<std::uint32_t> addresses()
    {
        std::lock_guard lock(m_mutex);
        return {m_addresses.begin(), m_addresses.end()};
    }

private:
    std::mutex m_mutex;
    std::set<std::uint32_t> m_addresses;
};

} // namespace

// Queued messages are flushed before the connection closes.
HelperBus::~HelperBus()
{
    sd_bus_flush_close_unref(m_bus);
}

// The connection is reused while it is open; a closed one is released and the system bus opened
// afresh, so a later call recovers from a lost connection.
sd_bus* HelperBus::bus(Error& error)
{
    if (m_bus != nullptr && sd_bus_is_open(m_bus) > 0) {
        return m_bus;
    }
    sd_bus_flush_close_unref(m_bus);
    m_bus = nullptr;
    const int r = sd_bus_open_system(&m_bus);
    // A failure is reported as HelperUnavailable with the errno text; m_bus stays null and the
    // next call tries again.
    if (r < 0) {
        m_bus = nullptr;
        error =
            codeError(raserror::HelperUnavailable, std::string("system bus: ") + std::strerror(-r));
        return nullptr;
    }
    return m_bus;
}

// Dispatches what has already arrived, looping while sd_bus_process reports work done; this is
// where the StateChanged match callback runs. A negative result also ends the loop.
void HelperBus::process()
{
    if (m_bus == nullptr) {
        return;
    }
    while (sd_bus_process(m_bus, nullptr) > 0) {
    }
}

// QV_NET_HELPER decides when it is set and non-empty: "0" means this process dials itself, any
// other value means it goes through the helper; otherwise only root dials itself.
bool dialsItself()
{
    if (const char* choice = std::getenv("QV_NET_HELPER"); choice != nullptr && *choice != 0) {
        return std::string(choice) == "0";
    }
    return ::geteuid() == 0;
}

// Brackets public calls: at the end, what the bus brought is handled and, without a
// dispatcher, waiting notices are delivered.
class HelperRas::Call
{
public:
    explicit Call(HelperRas& ras)
      : m_ras(ras)
    {
    }
    // The destructor runs after the method's return value is built, so notices that the call
    // brought arrive after it, on the same thread.
    ~Call() { m_ras.pump(); }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

private:
    HelperRas& m_ras;
};

namespace {

// Only the entries folder is set; every other field keeps its default, since m_book serves only
// entries and credentials here.
PppConfig bookOnly(std::string entriesFolder)
{
    PppConfig config;
    config.entriesFolder = std::move(entriesFolder);
    return config;
}

} // namespace

// No bus is opened here; connect() opens it on the first call that needs it.
HelperRas::HelperRas(std::string entriesFolder, Dispatcher dispatcher)
  : m_book(bookOnly(std::move(entriesFolder)))
  , m_queue(std::move(dispatcher))
{
}

// m_stop ends the watcher within one poll period (100 ms, or 10 ms while a pump is pending); the
// thread is joined before the signal slot is dropped and the members are destroyed.
HelperRas::~HelperRas()
{
    m_stop = true;
    if (m_watcher.joinable()) {
        m_watcher.join();
    }
    sd_bus_slot_unref(m_signalSlot);
}

// Gets the shared connection and, once, subscribes to the helper's StateChanged signal; a set
// m_signalSlot marks that the match is in place.
sd_bus* HelperRas::connect(Error& error)
{
    sd_bus* bus = m_bus.bus(error);
    if (bus == nullptr || m_signalSlot != nullptr) {
        return bus;
    }
    // The match filters by path, interface and member but not by sender (null); onStateChanged
    // checks the sender itself.
    const int r = sd_bus_match_signal(
        bus, &m_signalSlot, nullptr, proto::kObjectPath, proto::kInterface, "StateChanged",
        [](sd_bus_message* m, void* userdata, sd_bus_error*) {
            return HelperRas::onStateChanged(m, userdata, nullptr);
        },
        this);
    // The caller then fails its request even though the bus is open; the match is tried again on
    // the next connect while m_signalSlot is still null.
    if (r < 0) {
        error = codeError(raserror::HelperUnavailable, std::strerror(-r));
        return nullptr;
    }
    // With an event loop to post to, a watcher wakes the owner's thread when notices arrive;
    // without one they are handled at the next call.
    if (m_queue.hasDispatcher() && !m_watcher.joinable()) {
        // The watcher gets only the descriptor, so its thread never touches the sd_bus object;
        // processing happens in pump() on the thread the dispatcher posts to.
        const int fd = sd_bus_get_fd(bus);
        m_watcher = std::thread([this, fd] { watch(fd); });
    }
    return bus;
}

// While a posted pump is pending the loop only sleeps 10 ms, so one readable descriptor leads to
// one post rather than many; the pump clears m_pumpPending after draining the bus.
void HelperRas::watch(int fd)
{
    while (!m_stop) {
        if (m_pumpPending) {
            ::poll(nullptr, 0, 10);
            continue;
        }
        pollfd p{fd, POLLIN, 0};
        // Polling in 100 ms slices lets m_stop end the loop promptly; an error or a time-out just
        // starts the next round.
        if (::poll(&p, 1, 100) > 0 && !m_stop) {
            m_pumpPending = true;
            m_queue.post([this] {
                pump();
                m_pumpPending = false;
            });
        }
    }
}

// Processing comes first because it runs the match callbacks that queue notices; the flush then
// hands those notices over.
void HelperRas::pump()
{
    m_bus.process();
    m_queue.flush();
}

// m_helperName is learned from the sender of a successful Dial reply; until then every signal is
// dropped, and afterwards a signal from any other bus name is ignored.
int HelperRas::onStateChanged(sd_bus_message* m, void* userdata, void*)
{
    auto& self = *static_cast<HelperRas*>(userdata);
    const char* sender = sd_bus_message_get_sender(m);
    if (sender == nullptr || self.m_helperName.empty() || self.m_helperName != sender) {
        return 0; // only the helper tells the state of its dials
    }
    RasHandle handle = 0;
    std::uint32_t state = 0;
    std::int32_t error = 0;
    // A body that is not (uint32, uint32, int32) is ignored; returning 0 lets other handlers still
    // see the message.
    if (sd_bus_message_read(m, "uui", &handle, &state, &error) < 0) {
        return 0;
    }
    // The notifier is posted rather than called here, and the handle is looked up again when the
    // post runs, so a dial hung up or forgotten in between gets no notice.
    self.m_queue.post([&self, handle, state, error] {
        const auto it = self.m_dials.find(handle);
        if (it == self.m_dials.end() || it->second.hungUp || !it->second.notifier) {
            return;
        }
        // The copy keeps the notifier alive even if it erases or replaces the dial's entry in
        // m_dials.
        const Notifier notifier = it->second.notifier;
        notifier(handle, state, error);
    });
    return 0;
}

// Entries and credentials stay in the local m_book; only dials and the queries about them go to
// the helper.
EntryNameCheck HelperRas::validateEntryName(std::string_view name)
{
    return m_book.validateEntryName(name);
}

Status HelperRas::setEntry(std::string_view name, const RasEntry& entry)
{
    return m_book.setEntry(name, entry);
}

Result<RasEntry> HelperRas::entry(std::string_view name)
{
    return m_book.entry(name);
}

Status HelperRas::deleteEntry(std::string_view name)
{
    return m_book.deleteEntry(name);
}

Status HelperRas::setCredentials(std::string_view name, const RasCredentials& credentials)
{
    return m_book.setCredentials(name, credentials);
}

Result<RasCredentials> HelperRas::credentials(std::string_view name)
{
    return m_book.credentials(name);
}

Result<RasHandle> HelperRas::dial(std::string_view entryName, const RasCredentials& credentials,
                                  Notifier notifier)
{
    Call call(*this);
    const auto e = m_book.entry(entryName);
    if (!e) {
        return e.error();
    }
    const RasEntry& entry = e.value();
    // Only entries of device type "vpn" (in any case) with a single fixed strategy, PPTP only or
    // L2TP only, can go to the helper; any other gets ProtocolUnavailable before the bus is
    // touched.
    if (entry.deviceType.size() != 3 ||
        (std::tolower(static_cast<unsigned char>(entry.deviceType[0])) != 'v' ||
         std::tolower(static_cast<unsigned char>(entry.deviceType[1])) != 'p' ||
         std::tolower(static_cast<unsigned char>(entry.deviceType[2])) != 'n') ||
        (entry.vpnStrategy != VpnStrategy::PptpOnly &&
         entry.vpnStrategy != VpnStrategy::L2tpOnly)) {
        return codeError(raserror::ProtocolUnavailable);
    }
    // The server must pass both the general address check and the helper protocol's own, so such
    // an address is refused here rather than by the helper.
    if (!isUsableServerAddress(entry.phoneNumber) || !proto::isHelperServer(entry.phoneNumber)) {
        return codeError(raserror::BadServerAddress);
    }
    // User name and password are checked against the helper protocol's limits before any
    // connection is made.
    if (!proto::isHelperUserName(credentials.userName) ||
        !proto::isHelperPassword(credentials.password)) {
        return codeError(raserror::DialerFailed, "user name or password not accepted");
    }
    Error error;
    sd_bus* bus = connect(error);
    if (bus == nullptr) {
        return error;
    }
    const std::string name(entryName);
    BusMessage request;
    // The call is built step by step because an array follows the fixed fields; each step runs
    // only while r is non-negative, so the first failure is the one reported.
    int r = sd_bus_message_new_method_call(bus, &request.m, proto::kBusName, proto::kObjectPath,
                                           proto::kInterface, "Dial");
    if (r >= 0) {
        // The fields in order are entry name, server, strategy, entry flags, encryption type, user
        // name and password.
        r = sd_bus_message_append(request.m, "ssuuuss", name.c_str(), entry.phoneNumber.c_str(),
                                  static_cast<std::uint32_t>(entry.vpnStrategy),
                                  proto::entryFlags(entry),
                                  static_cast<std::uint32_t>(entry.encryptionType),
                                  credentials.userName.c_str(), credentials.password.c_str());
    }
    // Bypass addresses asked for before this dial go along with it, so the helper routes them
    // within the new dial.
    const std::vector<std::uint32_t> bypass = BypassIntent::instance().addresses();
    if (r >= 0) {
        // The array is appended as raw uint32 values with its size in bytes, so an empty set sends
        // an empty array.
        r = sd_bus_message_append_array(request.m, 'u', bypass.data(),
                                        bypass.size() * sizeof(std::uint32_t));
    }
    BusError busError;
    BusMessage reply;
    if (r >= 0) {
        // A time-out of 0 uses the bus's default.
        r = sd_bus_call(bus, request.m, 0, &busError.e, &reply.m);
    }
    if (r < 0) {
        return rasError(callError(r, busError.e));
    }
    RasHandle handle = 0;
    std::int32_t code = 0;
    const char* message = nullptr;
    if (sd_bus_message_read(reply.m, "uis", &handle, &code, &message) < 0) {
        return codeError(raserror::HelperUnavailable, "unexpected reply");
    }
    // A zero handle counts as failure even with code 0 and is reported as DialerFailed; the
    // helper's message is used when non-empty, else the text of the code.
    if (code != 0 || handle == 0) {
        return Error{code != 0 ? code : raserror::DialerFailed,
                     message != nullptr && *message != 0 ? message : errorText(code)};
    }
    // The sender of the reply is the helper's unique bus name, which becomes the only sender whose
    // StateChanged signals are accepted.
    if (const char* sender = sd_bus_message_get_sender(reply.m)) {
        m_helperName = sender;
    }
    // Registering the dial lets status, hangUp and the other handle calls reach the helper; a
    // handle already present is replaced.
    m_dials[handle] = Dial{std::move(notifier), false};
    return handle;
}

Result<RasStatus> HelperRas::status(RasHandle handle)
{
    Call call(*this);
    Error error;
    // A handle this object did not dial is refused as unknown without a bus call.
    sd_bus* bus = m_dials.count(handle) != 0 ? connect(error) : nullptr;
    if (bus == nullptr) {
        return unknownHandleError();
    }
    HelperCallError failed;
    const BusMessage reply = callHelper(bus, "Status", failed, "u", handle);
    std::int32_t code = 0;
    std::uint32_t state = 0;
    std::int32_t dialError = 0;
    if (reply.m == nullptr || sd_bus_message_read(reply.m, "iui", &code, &state, &dialError) < 0) {
        // The helper is gone, and its dials with it.
        m_dials.erase(handle);
        return unknownHandleError();
    }
    // A non-zero code means the helper no longer knows the handle; it is forgotten here too, so
    // later calls fail without asking.
    if (code != 0) {
        m_dials.erase(handle);
        return unknownHandleError();
    }
    // State and dial error are returned as the helper reports them.
    return RasStatus{state, dialError};
}

Status HelperRas::hangUp(RasHandle handle)
{
    Call call(*this);
    const auto it = m_dials.find(handle);
    Error error;
    // The iterator is only used once bus is non-null, and bus is only non-null when the handle was
    // found.
    sd_bus* bus = it != m_dials.end() ? connect(error) : nullptr;
    if (bus == nullptr) {
        return unknownHandleError();
    }
    it->second.hungUp = true; // no notice after this
    HelperCallError failed;
    const BusMessage reply = callHelper(bus, "HangUp", failed, "u", handle);
    std::int32_t code = 0;
    // Whether the call failed or the helper refused, the dial is dropped and reported unknown; on
    // success the entry stays, marked hung up, so status can still be asked.
    if (reply.m == nullptr || sd_bus_message_read(reply.m, "i", &code) < 0 || code != 0) {
        m_dials.erase(handle);
        return unknownHandleError();
    }
    return success();
}

std::vector<RasConnectionInfo> HelperRas::connections()
{
    Call call(*this);
    std::vector<RasConnectionInfo> out;
    Error error;
    // With no dial of its own this process asks nothing and returns an empty list, as it also does
    // on a bus failure or a malformed reply.
    sd_bus* bus = m_dials.empty() ? nullptr : connect(error);
    if (bus == nullptr) {
        return out;
    }
    HelperCallError failed;
    const BusMessage reply = callHelper(bus, "Connections", failed, "");
    if (reply.m == nullptr || sd_bus_message_enter_container(reply.m, 'a', "(us)") < 0) {
        return out;
    }
    RasHandle handle = 0;
    const char* name = nullptr;
    // Reading stops at the end of the array (0) or at a malformed element (negative), keeping what
    // was read so far.
    while (sd_bus_message_read(reply.m, "(us)", &handle, &name) > 0) {
        out.push_back({handle, name});
    }
    return out;
}

Result<std::string> HelperRas::projection(RasHandle handle)
{
    Call call(*this);
    Error error;
    sd_bus* bus = m_dials.count(handle) != 0 ? connect(error) : nullptr;
    if (bus == nullptr) {
        return unknownHandleError();
    }
    HelperCallError failed;
    const BusMessage reply = callHelper(bus, "Projection", failed, "u", handle);
    std::int32_t code = 0;
    const char* address = nullptr;
    // A failed call or malformed reply gives an unknown-handle error but, unlike status, keeps the
    // handle in m_dials.
    if (reply.m == nullptr || sd_bus_message_read(reply.m, "is", &code, &address) < 0) {
        return unknownHandleError();
    }
    if (code != 0) {
        // A non-zero code from the helper is returned with the dialer's text for it.
        return codeError(code);
    }
    // address points into the reply and is copied before the reply is released at return.
    return std::string(address);
}

Result<RasStatistics> HelperRas::statistics(RasHandle handle)
{
    Call call(*this);
    Error error;
    sd_bus* bus = m_dials.count(handle) != 0 ? connect(error) : nullptr;
    if (bus == nullptr) {
        return unknownHandleError();
    }
    HelperCallError failed;
    const BusMessage reply = callHelper(bus, "Statistics", failed, "u", handle);
    std::int32_t code = 0;
    RasStatistics counts;
    // Both counters are read straight into counts; the code then decides whether they are
    // returned.
    if (reply.m == nullptr ||
        sd_bus_message_read(reply.m, "iuu", &code, &counts.bytesSent, &counts.bytesReceived) < 0) {
        return unknownHandleError();
    }
    if (code != 0) {
        return codeError(code);
    }
    return counts;
}

Status HelperRas::clearStatistics(RasHandle handle)
{
    Call call(*this);
    Error error;
    sd_bus* bus = m_dials.count(handle) != 0 ? connect(error) : nullptr;
    if (bus == nullptr) {
        return unknownHandleError();
    }
    HelperCallError failed;
    const BusMessage reply = callHelper(bus, "ClearStatistics", failed, "u", handle);
    std::int32_t code = 0;
    // As in statistics: a lost call or malformed reply reports the handle as unknown, and a helper
    // code is passed on with its text.
    if (reply.m == nullptr || sd_bus_message_read(reply.m, "i", &code) < 0) {
        return unknownHandleError();
    }
    if (code != 0) {
        return codeError(code);
    }
    return success();
}

// Adapters, neighbours, routes and error texts come from m_local in this process; only route
// changes go through the helper.
bool HelperIpHelper::load()
{
    return m_local.load();
}

Result<std::vector<AdapterInfo>> HelperIpHelper::adapters()
{
    return m_local.adapters();
}

Result<std::vector<NeighbourEntry>> HelperIpHelper::neighbours()
{
    return m_local.neighbours();
}

Result<std::vector<RouteEntry>> HelperIpHelper::routes()
{
    return m_local.routes();
}

RouteStatus HelperIpHelper::change(const char* method, const RouteEntry& route)
{
    if (!helper::isHelperRoute(route)) {
        // Outside what the helper changes: refused here as it would be there.
        return RouteError{NLE_PERM, "the network helper changes host routes only", true};
    }
    // The helper keeps the address out of the tunnel along the way it has without the tunnel,
    // for this process's dials only: the next hop and interface are the helper's to find.
    const bool adding = std::strcmp(method, "AddBypass") == 0;
    // The intent is recorded before the bus call, so even when the helper cannot be reached the
    // next dial of this process takes the address along or leaves it out.
    if (adding) {
        BypassIntent::instance().add(route.destination);
    } else {
        BypassIntent::instance().remove(route.destination);
    }
    Error error;
    sd_bus* bus = m_bus.bus(error);
    if (bus == nullptr) {
        // Not reaching the bus is reported with NLE_PERM and accessDenied set.
        return RouteError{NLE_PERM, error.message, true};
    }
    HelperCallError failed;
    const BusMessage reply = callHelper(bus, method, failed, "u", route.destination);
    // Every failure kind except BadArgument counts as access denied; the helper-unavailable text
    // goes in front only for Unavailable.
    if (reply.m == nullptr) {
        const std::string prefix = failed.kind == HelperCallError::Kind::Unavailable
                                       ? errorText(raserror::HelperUnavailable) + " "
                                       : std::string();
        return RouteError{NLE_PERM, prefix + failed.message,
                          failed.kind != HelperCallError::Kind::BadArgument};
    }
    std::int32_t code = 0;
    const char* message = nullptr;
    // Only AddBypass replies carry a message string; for RemoveBypass, message stays null.
    if (sd_bus_message_read(reply.m, adding ? "is" : "i", &code, &message) < 0) {
        return RouteError{NLE_FAILURE, "unexpected reply of the network helper", false};
    }
    // No dial yet is no failure: the next dial takes the address along.
    if (code != 0 && code != raserror::InvalidPortHandle) {
        // Any other code fails with the helper's message or, without one, the text for the code,
        // and accessDenied stays false.
        return RouteError{NLE_FAILURE, message != nullptr ? message : errorText(code), false};
    }
    return Done{};
}

RouteStatus HelperIpHelper::createRoute(const RouteEntry& route)
{
    return change("AddBypass", route);
}

RouteStatus HelperIpHelper::deleteRoute(const RouteEntry& route)
{
    return change("RemoveBypass", route);
}

std::string HelperIpHelper::errorText(int code) const
{
    return m_local.errorText(code);
}

int HelperIpHelper::notSupportedCode() const
{
    return m_local.notSupportedCode();
}

namespace {

// A refusal becomes NotPermitted with EPERM, an unreachable helper Failed with EHOSTUNREACH and
// the helper-unavailable text in front, and anything else Failed with EINVAL.
DnsError dnsCallError(const HelperCallError& failed)
{
    switch (failed.kind) {
        case HelperCallError::Kind::Refused:
            return DnsError{DnsError::Kind::NotPermitted, EPERM, failed.message};
        case HelperCallError::Kind::Unavailable:
            return DnsError{DnsError::Kind::Failed, EHOSTUNREACH,
                            errorText(raserror::HelperUnavailable) + " " + failed.message};
        default:
            return DnsError{DnsError::Kind::Failed, EINVAL, failed.message};
    }
}

// r carries state across calls: a negative r from an earlier read skips this one, so servers() can
// read two arrays in a row and check r once at the end.
std::vector<std::string> readTexts(sd_bus_message* m, int& r)
{
    std::vector<std::string> out;
    if (r < 0 || (r = sd_bus_message_enter_container(m, 'a', "s")) < 0) {
        return out;
    }
    const char* text = nullptr;
    // The loop ends at 0 at the end of the array; a negative result stays in r and the container
    // is then not exited.
    while ((r = sd_bus_message_read(m, "s", &text)) > 0) {
        out.emplace_back(text);
    }
    if (r >= 0) {
        r = sd_bus_message_exit_container(m);
    }
    return out;
}

} // namespace

std::string HelperDns::backendName() const
{
    return "network helper";
}

Result<DnsServers, DnsError> HelperDns::servers(const std::string& adapter)
{
    // A name the helper protocol does not accept is refused here as an unknown adapter, without a
    // bus call.
    if (!helper::isHelperAdapterName(adapter)) {
        return DnsError{DnsError::Kind::UnknownAdapter, ENODEV, "no adapter " + adapter};
    }
    Error error;
    sd_bus* bus = m_bus.bus(error);
    if (bus == nullptr) {
        return DnsError{DnsError::Kind::Failed, EHOSTUNREACH, error.message};
    }
    HelperCallError failed;
    const BusMessage reply = callHelper(bus, "GetDns", failed, "s", adapter.c_str());
    if (reply.m == nullptr) {
        return dnsCallError(failed);
    }
    std::int32_t kind = 0;
    std::int32_t code = 0;
    const char* message = nullptr;
    // The reply is kind, code and message, then the configured and the DHCP-given server arrays; r
    // threads through all four reads.
    int r = sd_bus_message_read(reply.m, "iis", &kind, &code, &message);
    // The message is copied at once because it points into the reply.
    std::string text = r >= 0 && message != nullptr ? message : "";
    DnsServers out;
    out.configured = readTexts(reply.m, r);
    out.fromDhcp = readTexts(reply.m, r);
    if (r < 0) {
        return DnsError{DnsError::Kind::Failed, EBADMSG, "unexpected reply of the network helper"};
    }
    // A non-zero kind is the helper's own error, converted by dnsErrorOfWire and kept with its
    // code and text; the server lists are then dropped.
    if (kind != 0) {
        return DnsError{helper::dnsErrorOfWire(kind), code, std::move(text)};
    }
    return out;
}

DnsStatus HelperDns::setServers(const std::string& adapter, const std::vector<std::string>& servers)
{
    // What the helper would refuse is refused here with the better error.
    if (!helper::isHelperAdapterName(adapter)) {
        return DnsError{DnsError::Kind::UnknownAdapter, ENODEV, "no adapter " + adapter};
    }
    // Every address is checked first, so the first bad one is named in the error.
    for (const std::string& server : servers) {
        if (!isDnsServerAddress(server)) {
            return DnsError{DnsError::Kind::BadAddress, EINVAL, server};
        }
    }
    // A list the helper protocol rejects is reported as E2BIG, with kMaxDnsServers in the text.
    if (!helper::isHelperDnsServers(servers)) {
        return DnsError{DnsError::Kind::Failed, E2BIG,
                        "the network helper sets at most " +
                            std::to_string(helper::kMaxDnsServers) + " DNS servers"};
    }
    Error error;
    sd_bus* bus = m_bus.bus(error);
    if (bus == nullptr) {
        return DnsError{DnsError::Kind::Failed, EHOSTUNREACH, error.message};
    }
    BusMessage call;
    // The call is built step by step to send the servers as an array of strings; the steps chain
    // on r and stop at the first failure.
    int r = sd_bus_message_new_method_call(bus, &call.m, proto::kBusName, proto::kObjectPath,
                                           proto::kInterface, "SetDns");
    if (r >= 0) {
        r = sd_bus_message_append(call.m, "s", adapter.c_str());
    }
    if (r >= 0) {
        r = sd_bus_message_open_container(call.m, 'a', "s");
    }
    for (const std::string& server : servers) {
        if (r >= 0) {
            r = sd_bus_message_append(call.m, "s", server.c_str());
        }
    }
    if (r >= 0) {
        r = sd_bus_message_close_container(call.m);
    }
    BusError e;
    BusMessage reply;
    if (r >= 0) {
        r = sd_bus_call(bus, call.m, 0, &e.e, &reply.m);
    }
    if (r < 0) {
        return dnsCallError(callError(r, e.e));
    }
    std::int32_t kind = 0;
    std::int32_t code = 0;
    const char* message = nullptr;
    if (sd_bus_message_read(reply.m, "iis", &kind, &code, &message) < 0) {
        return DnsError{DnsError::Kind::Failed, EBADMSG, "unexpected reply of the network helper"};
    }
    if (kind != 0) {
        return DnsError{helper::dnsErrorOfWire(kind), code, message != nullptr ? message : ""};
    }
    return Done{};
}

namespace {

// A refusal becomes EPERM, an unreachable helper EHOSTUNREACH with the helper-unavailable text in
// front, and anything else EINVAL, each with the bus message.
Error servicesCallError(const HelperCallError& failed)
{
    switch (failed.kind) {
        case HelperCallError::Kind::Refused:
            return Error{EPERM, "not permitted: the network helper refused to restart services (" +
                                    failed.message + ")"};
        case HelperCallError::Kind::Unavailable:
            return Error{EHOSTUNREACH,
                         errorText(raserror::HelperUnavailable) + " " + failed.message};
        default:
            return Error{EINVAL, failed.message};
    }
}

// Tells the caller which unit was refused, without asking the helper.
Error notTunnelService(std::string_view unit)
{
    return Error{EINVAL, "the network helper handles only the L2TP and IPsec services, not " +
                             std::string(unit)};
}

// Asks the helper to act on a tunnel service: its reply, or the error to return.
Result<BusMessage> askServices(HelperBus& helperBus, const char* method, std::string_view unit)
{
    // What the helper would refuse is refused here with the better error.
    if (!helper::isHelperServiceUnit(unit)) {
        return notTunnelService(unit);
    }
    Error error;
    // A bus failure becomes EHOSTUNREACH with the connection's message, which already carries the
    // helper-unavailable text.
    sd_bus* bus = helperBus.bus(error);
    if (bus == nullptr) {
        return Error{EHOSTUNREACH, error.message};
    }
    // The unit is copied because a string_view need not end in a null character, while the call
    // needs a C string.
    const std::string name(unit);
    HelperCallError failed;
    BusMessage reply = callHelper(bus, method, failed, "s", name.c_str());
    if (reply.m == nullptr) {
        return servicesCallError(failed);
    }
    // BusMessage can only be moved, so the reply is moved into the Result and the caller reads its
    // body.
    return reply;
}

} // namespace

Result<bool> HelperServices::installed(std::string_view unit)
{
    const auto reply = askServices(m_bus, "ServiceInstalled", unit);
    if (!reply) {
        return reply.error();
    }
    std::int32_t code = 0;
    const char* message = nullptr;
    int found = 0;
    // The reply is code, message and found flag; the flag is read into an int, as the bus's
    // boolean type requires.
    if (sd_bus_message_read(reply.value().m, "isb", &code, &message, &found) < 0) {
        return Error{EBADMSG, "unexpected reply of the network helper"};
    }
    // A helper error takes precedence over the flag and is returned with the helper's message.
    if (code != 0) {
        return Error{code, message != nullptr ? message : ""};
    }
    return found != 0;
}

Status HelperServices::restart(std::string_view unit)
{
    const auto reply = askServices(m_bus, "RestartService", unit);
    if (!reply) {
        return reply.error();
    }
    std::int32_t code = 0;
    const char* message = nullptr;
    // A zero code means the restart succeeded; any other code is returned with the helper's
    // message.
    if (sd_bus_message_read(reply.value().m, "is", &code, &message) < 0) {
        return Error{EBADMSG, "unexpected reply of the network helper"};
    }
    if (code != 0) {
        return Error{code, message != nullptr ? message : ""};
    }
    return success();
}

} // namespace qv::platform
