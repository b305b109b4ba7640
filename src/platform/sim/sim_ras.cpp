// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/sim_ras.h"

#include <algorithm>
#include <cctype>

namespace qv::platform {

namespace {

// Pairs a RAS error code with its text, so every failure the model returns carries both.
Error codeError(int code)
{
    return Error{code, errorText(code)};
}

// Compares two strings ignoring ASCII case, so a device type of "VPN" or "Vpn" matches "vpn";
// strings of different lengths never match. Each char is cast to unsigned char before tolower,
// because passing a negative char to tolower is undefined.
bool sameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// How far a failing dial gets before its error: refusals of the credentials come after the
// server answered, unreachable servers fail while connecting.
std::uint32_t failingState(int error)
{
    switch (error) {
        case raserror::AuthenticationFailed:
        case raserror::ServerNotAuthenticated:
            return rasstate::Authenticate;
        case raserror::PortDisconnected:
        case raserror::NoAnswer:
        case raserror::Unreachable:
        case raserror::VpnFailed:
            return rasstate::ConnectDevice;
        default:
            // Any other error leaves the dial after the device has connected.
            return rasstate::DeviceConnected;
    }
}

} // namespace

// Brackets every public call: the model first catches up with the clock; at the end the next
// wake-up is set and, without a dispatcher, waiting notices are delivered.
class SimRas::Call
{
public:
    explicit Call(SimRas& ras, bool deliver = true)
      : m_ras(ras)
      , m_deliver(deliver)
    {
        // Catching up before the call's own work means status, counters and the connection list
        // reflect every step whose time has already passed.
        m_ras.catchUp();
    }
    ~Call()
    {
        // Rescheduling comes before the flush, because a delivered notifier may hang up or dial
        // and so change the next due time.
        m_ras.scheduleWake();
        if (m_deliver) {
            m_ras.m_queue.flush();
        }
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

private:
    SimRas& m_ras;
    bool m_deliver;
};

SimRas::SimRas(SimScenario scenario, std::unique_ptr<Timers> timers, Dispatcher dispatcher,
               std::int64_t hangUpDelayMs)
  : m_scenario(std::move(scenario))
  , m_timers(std::move(timers))
  , m_hangUpDelayMs(hangUpDelayMs)
  , m_queue(std::move(dispatcher))
{
}

SimRas::~SimRas()
{
    // Only the pending wake-up is cancelled; notices already posted to the queue stay with it.
    if (m_wakeId != 0) {
        m_timers->cancel(m_wakeId);
    }
}

SimRas::Connection* SimRas::find(RasHandle handle)
{
    const auto it = m_connections.find(handle);
    return it == m_connections.end() ? nullptr : &it->second;
}

void SimRas::notify(RasHandle handle, std::uint32_t state, int error)
{
    // The notice is queued rather than run here, and the handle is looked up again when it is
    // delivered, because the connection may have been hung up or erased in between.
    m_queue.post([this, handle, state, error] {
        Connection* c = find(handle);
        if (c == nullptr || c->hungUp || !c->notifier) {
            return;
        }
        const Notifier notifier = c->notifier; // the notifier may hang up and erase c
        notifier(handle, state, error);
    });
}

void SimRas::catchUp()
{
    const std::int64_t now = m_timers->nowMs();
    // Visits connections in handle order and must advance the iterator itself, because erasing an
    // entry invalidates it.
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        Connection& c = it->second;
        if (c.hungUp) {
            // A hung-up connection stays visible until its release time and then disappears,
            // making its handle unknown.
            it = c.releasedAt <= now ? m_connections.erase(it) : std::next(it);
            continue;
        }
        // Applies every due step in order, so a caller polling late still passes through each
        // state and gets one notice per step. The recorded connect and stop times are the steps'
        // own times, not now, so byte counts do not depend on when the caller polled.
        while (c.nextStep < c.steps.size() && c.steps[c.nextStep].atMs <= now) {
            const Step& step = c.steps[c.nextStep++];
            c.status.state = step.state;
            c.status.error = step.error;
            if (step.state == rasstate::Connected) {
                c.connectedAt = step.atMs;
            } else if (step.state == rasstate::Disconnected) {
                c.stoppedAt = step.atMs;
            }
            notify(it->first, step.state, step.error);
        }
        ++it;
    }
}

void SimRas::scheduleWake()
{
    // -1 means there is nothing to wait for: no connection has a pending step or release.
    std::int64_t next = -1;
    for (const auto& [handle, c] : m_connections) {
        std::int64_t at = -1;
        if (c.hungUp) {
            at = c.releasedAt;
        } else if (c.nextStep < c.steps.size()) {
            at = c.steps[c.nextStep].atMs;
        }
        if (at >= 0 && (next < 0 || at < next)) {
            next = at;
        }
    }
    // If the earliest time is unchanged, the existing timer stays in place instead of being
    // cancelled and set again.
    if (next == m_wakeAt) {
        return;
    }
    if (m_wakeId != 0) {
        m_timers->cancel(m_wakeId);
        m_wakeId = 0;
    }
    m_wakeAt = next;
    if (next >= 0) {
        m_wakeId = m_timers->callAt(next, [this] {
            // The id and time are cleared before the Call runs, so the scheduleWake in its
            // destructor does not cancel a timer that has already fired and always sets the next
            // one.
            m_wakeId = 0;
            m_wakeAt = -1;
            Call call(*this);
        });
    }
}

// This check does not create a Call, so it neither advances the model nor delivers notices.
EntryNameCheck SimRas::validateEntryName(std::string_view name)
{
    if (!isValidEntryName(name)) {
        return EntryNameCheck::Invalid;
    }
    return m_entries.count(std::string(name)) != 0 ? EntryNameCheck::Exists : EntryNameCheck::Free;
}

Status SimRas::setEntry(std::string_view name, const RasEntry& entry)
{
    Call call(*this);
    if (!isValidEntryName(name)) {
        return codeError(raserror::InvalidEntryName);
    }
    // operator[] creates a new entry with empty credentials, but on an existing name it replaces
    // only the entry and keeps the stored credentials.
    m_entries[std::string(name)].entry = entry;
    return success();
}

Result<RasEntry> SimRas::entry(std::string_view name)
{
    Call call(*this);
    const auto it = m_entries.find(std::string(name));
    if (it == m_entries.end()) {
        return codeError(raserror::EntryNotFound);
    }
    return it->second.entry;
}

Status SimRas::deleteEntry(std::string_view name)
{
    Call call(*this);
    // Deleting an entry leaves its running connections alone; they keep their own copy of the
    // name.
    if (m_entries.erase(std::string(name)) == 0) {
        return codeError(raserror::EntryNotFound);
    }
    return success();
}

Status SimRas::setCredentials(std::string_view name, const RasCredentials& credentials)
{
    Call call(*this);
    const auto it = m_entries.find(std::string(name));
    if (it == m_entries.end()) {
        return codeError(raserror::EntryNotFound);
    }
    it->second.credentials = credentials;
    return success();
}

Result<RasCredentials> SimRas::credentials(std::string_view name)
{
    Call call(*this);
    const auto it = m_entries.find(std::string(name));
    if (it == m_entries.end()) {
        return codeError(raserror::EntryNotFound);
    }
    return it->second.credentials;
}

Result<RasHandle> SimRas::dial(std::string_view entryName, const RasCredentials& credentials,
                               Notifier notifier)
{
    // The first notices wait for the dispatcher or the next call, so the caller holds the
    // handle before any notice about it arrives.
    Call call(*this, false);
    if (!isValidEntryName(entryName)) {
        return codeError(raserror::InvalidEntryName);
    }
    const auto stored = m_entries.find(std::string(entryName));
    if (stored == m_entries.end()) {
        return codeError(raserror::EntryNotFound);
    }
    const RasEntry& e = stored->second.entry;
    // Only VPN entries can be dialled; the server address comes from the entry's phoneNumber.
    if (!sameText(e.deviceType, "vpn")) {
        return codeError(raserror::ProtocolUnavailable);
    }
    if (!isUsableServerAddress(e.phoneNumber)) {
        return codeError(raserror::BadServerAddress);
    }
    // A second dial on the same name is refused while an earlier one is still live: not hung up,
    // with no error and not disconnected. A NoAnswer dial stays live this way until it is hung up.
    // The name comparison is exact, unlike the case-insensitive device type check.
    for (const auto& [handle, c] : m_connections) {
        if (c.entryName == entryName && !c.hungUp && c.status.error == 0 &&
            c.status.state != rasstate::Disconnected) {
            return codeError(raserror::AlreadyDialing);
        }
    }

    Connection c;
    c.entryName = std::string(entryName);
    c.behaviour = m_scenario.behaviourFor(e.phoneNumber);
    c.notifier = std::move(notifier);
    const std::uint32_t n = m_dialCount++ % 65024;
    c.address = !c.behaviour.clientAddress.empty()
                    ? c.behaviour.clientAddress
                    : "10.77." + std::to_string(n / 254) + "." + std::to_string(n % 254 + 1);

    const std::int64_t t0 = m_timers->nowMs();
    const std::int64_t after = c.behaviour.afterMs;
    const auto& b = c.behaviour;
    switch (b.outcome) {
        case SimBehaviour::Outcome::Connect:
            // Progress steps are spread over afterMs in proportion to the state's number: with
            // afterMs 800, state s is reached at t0 + 100·s ms. Connected follows at t0 + afterMs.
            for (std::uint32_t s = rasstate::OpenPort; s <= rasstate::Projected; ++s) {
                c.steps.push_back({t0 + after * s / 8, s, 0});
            }
            c.steps.push_back({t0 + after, rasstate::Connected, 0});
            // A negative dropAfterMs means the connection never drops by itself.
            if (b.dropAfterMs >= 0) {
                c.steps.push_back({t0 + after + b.dropAfterMs, rasstate::Disconnected,
                                   raserror::PortDisconnected});
            }
            break;
        case SimBehaviour::Outcome::Fail: {
            const std::uint32_t last = failingState(b.error);
            // Dividing by last + 2 puts every progress step strictly before t0 + afterMs, where
            // the final step repeats the last state together with the error.
            for (std::uint32_t s = rasstate::OpenPort; s <= last; ++s) {
                c.steps.push_back({t0 + after * s / (last + 2), s, 0});
            }
            c.steps.push_back({t0 + after, last, b.error});
            break;
        }
        case SimBehaviour::Outcome::NoAnswer:
            // A NoAnswer dial stops at ConnectDevice with no final step, so it waits there until
            // it is hung up.
            for (std::uint32_t s = rasstate::OpenPort; s <= rasstate::ConnectDevice; ++s) {
                c.steps.push_back({t0 + after * s / 8, s, 0});
            }
            break;
    }

    // Only dials that passed every check are recorded here.
    m_lastDial[c.entryName] = credentials;
    RasHandle handle = m_nextHandle;
    // Handle 0 is never issued, and a handle still in use after wrap-around is skipped.
    while (handle == 0 || m_connections.count(handle) != 0) {
        ++handle;
    }
    m_nextHandle = handle + 1;
    m_connections.emplace(handle, std::move(c));
    // Steps that are already due are applied before the handle is returned. Their notices stay
    // queued, because this Call does not flush.
    catchUp(); // the steps due at once (the port opens at the dial's start)
    return handle;
}

Result<RasStatus> SimRas::status(RasHandle handle)
{
    Call call(*this);
    const Connection* c = find(handle);
    if (c == nullptr) {
        return unknownHandleError();
    }
    return c->status;
}

Status SimRas::hangUp(RasHandle handle)
{
    Call call(*this);
    Connection* c = find(handle);
    if (c == nullptr) {
        return unknownHandleError();
    }
    if (c->hungUp) {
        return success();
    }
    const std::int64_t now = m_timers->nowMs();
    // A connection that failed or was dropped has nothing left to release, so its handle goes away
    // at once. Otherwise it lingers as hung up for hangUpDelayMs.
    const bool ended = c->status.error != 0 || c->status.state == rasstate::Disconnected;
    c->hungUp = true;
    // Skipping the remaining steps freezes the status where it was; no further notices are sent
    // for this handle.
    c->nextStep = c->steps.size();
    // Byte counters stop at the hang-up only if the connection reached Connected and had not
    // already been stopped by a drop.
    if (c->connectedAt >= 0 && c->stoppedAt < 0) {
        c->stoppedAt = now;
    }
    if (ended) {
        m_connections.erase(handle);
    } else {
        c->releasedAt = now + m_hangUpDelayMs;
    }
    return success();
}

std::vector<RasConnectionInfo> SimRas::connections()
{
    Call call(*this);
    std::vector<RasConnectionInfo> out;
    for (const auto& [handle, c] : m_connections) {
        // Connections that are hung up, failed or disconnected are left out of the list, even
        // though their handles still answer status().
        if (!c.hungUp && c.status.error == 0 && c.status.state != rasstate::Disconnected) {
            out.push_back({handle, c.entryName});
        }
    }
    return out;
}

Result<std::string> SimRas::projection(RasHandle handle)
{
    Call call(*this);
    const Connection* c = find(handle);
    if (c == nullptr) {
        return unknownHandleError();
    }
    // After a drop the state is Disconnected, so the address is no longer reported.
    if (c->status.state != rasstate::Connected || c->hungUp) {
        return codeError(raserror::ProjectionNotComplete);
    }
    return c->address;
}

std::uint64_t SimRas::rawSent(const Connection& c) const
{
    if (c.connectedAt < 0) {
        return 0;
    }
    const std::int64_t end = c.stoppedAt >= 0 ? c.stoppedAt : m_timers->nowMs();
    // Multiplying before dividing keeps fractions of a second: 2500 ms at 1000 bytes per second
    // gives 2500 bytes.
    return static_cast<std::uint64_t>(end - c.connectedAt) * c.behaviour.sentPerSecond / 1000;
}

std::uint64_t SimRas::rawReceived(const Connection& c) const
{
    if (c.connectedAt < 0) {
        return 0;
    }
    const std::int64_t end = c.stoppedAt >= 0 ? c.stoppedAt : m_timers->nowMs();
    return static_cast<std::uint64_t>(end - c.connectedAt) * c.behaviour.receivedPerSecond / 1000;
}

Result<RasStatistics> SimRas::statistics(RasHandle handle)
{
    Call call(*this);
    const Connection* c = find(handle);
    if (c == nullptr) {
        return unknownHandleError();
    }
    // 32-bit counters: the difference wraps as the counters themselves would.
    return RasStatistics{static_cast<std::uint32_t>(rawSent(*c) - c->baseSent),
                         static_cast<std::uint32_t>(rawReceived(*c) - c->baseReceived)};
}

Status SimRas::clearStatistics(RasHandle handle)
{
    Call call(*this);
    Connection* c = find(handle);
    if (c == nullptr) {
        return unknownHandleError();
    }
    // Clearing records the current totals as a baseline rather than resetting them, so counting
    // continues from zero while the connection runs.
    c->baseSent = rawSent(*c);
    c->baseReceived = rawReceived(*c);
    return success();
}

RasCredentials SimRas::lastDialCredentials(std::string_view entryName) const
{
    const auto it = m_lastDial.find(std::string(entryName));
    // An entry that has never been dialled yields default-constructed credentials. This call does
    // not advance the model.
    return it == m_lastDial.end() ? RasCredentials{} : it->second;
}

} // namespace qv::platform
