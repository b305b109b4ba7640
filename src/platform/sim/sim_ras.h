// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/owner_queue.h"
#include "platform/ras.h"
#include "platform/sim/scenario.h"
#include "platform/timers.h"

#include <map>
#include <memory>

namespace qv::platform {

// The dialer played by a model instead of a network: entries and credentials are kept in
// memory, and a dial walks through the progress states on the timers and ends as the scenario
// says for its server (connected, an error, no answer, or connected and later dropped). While
// connected the byte counts grow at the scenario's rates and the projection holds a client
// address. A hang-up takes hangUpDelayMs, after which the handle is unknown.
//
// The model is a function of time: every call first catches up with the clock, so a caller
// that polls in a loop sees the same sequence as one that waits for notices. Timer wake-ups
// only deliver notices when nobody calls.
class SimRas final : public Ras
{
public:
    static constexpr std::int64_t kDefaultHangUpDelayMs = 250;

    SimRas(SimScenario scenario, std::unique_ptr<Timers> timers, Dispatcher dispatcher = {},
           std::int64_t hangUpDelayMs = kDefaultHangUpDelayMs);
    ~SimRas() override;
    SimRas(const SimRas&) = delete;
    SimRas& operator=(const SimRas&) = delete;

    // The clock the model runs on; a ManualTimers when the facility was made with one.
    Timers& timers() { return *m_timers; }
    ManualTimers* manualTimers() { return dynamic_cast<ManualTimers*>(m_timers.get()); }

    bool simulated() const override { return true; }
    EntryNameCheck validateEntryName(std::string_view name) override;
    Status setEntry(std::string_view name, const RasEntry& entry) override;
    Result<RasEntry> entry(std::string_view name) override;
    Status deleteEntry(std::string_view name) override;
    Status setCredentials(std::string_view name, const RasCredentials& credentials) override;
    Result<RasCredentials> credentials(std::string_view name) override;
    Result<RasHandle> dial(std::string_view entryName, const RasCredentials& credentials,
                           Notifier notifier) override;
    Result<RasStatus> status(RasHandle handle) override;
    Status hangUp(RasHandle handle) override;
    std::vector<RasConnectionInfo> connections() override;
    Result<std::string> projection(RasHandle handle) override;
    Result<RasStatistics> statistics(RasHandle handle) override;
    Status clearStatistics(RasHandle handle) override;

    // The credentials the last dial of an entry was made with (for tests and diagnostics).
    RasCredentials lastDialCredentials(std::string_view entryName) const;

private:
    struct Step
    {
        std::int64_t atMs = 0;
        std::uint32_t state = 0;
        int error = 0;
    };
    struct Connection
    {
        std::string entryName;
        SimBehaviour behaviour;
        Notifier notifier;
        std::vector<Step> steps;
        std::size_t nextStep = 0;
        RasStatus status;
        std::int64_t connectedAt = -1;
        std::int64_t stoppedAt = -1;  // counters stop here (drop or hang-up)
        std::int64_t releasedAt = -1; // hang-up complete: the handle goes away
        bool hungUp = false;
        std::uint64_t baseSent = 0;
        std::uint64_t baseReceived = 0;
        std::string address;
    };
    struct StoredEntry
    {
        RasEntry entry;
        RasCredentials credentials;
    };
    class Call;

    void catchUp();
    void scheduleWake();
    void notify(RasHandle handle, std::uint32_t state, int error);
    std::uint64_t rawSent(const Connection& c) const;
    std::uint64_t rawReceived(const Connection& c) const;
    Connection* find(RasHandle handle);

    SimScenario m_scenario;
    std::unique_ptr<Timers> m_timers;
    std::int64_t m_hangUpDelayMs;
    OwnerQueue m_queue;
    std::map<std::string, StoredEntry> m_entries;
    std::map<std::string, RasCredentials> m_lastDial;
    std::map<RasHandle, Connection> m_connections;
    RasHandle m_nextHandle = 1;
    std::uint32_t m_dialCount = 0;
    std::uint64_t m_wakeId = 0;
    std::int64_t m_wakeAt = -1;
};

} // namespace qv::platform
