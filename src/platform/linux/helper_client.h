// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/dns.h"
#include "platform/helper_errors.h"
#include "platform/iphelper.h"
#include "platform/linux/netlink_iphelper.h"
#include "platform/linux/ppp_ras.h"
#include "platform/owner_queue.h"
#include "platform/ras.h"
#include "platform/services.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>

struct sd_bus;
struct sd_bus_slot;
struct sd_bus_message;

namespace qv::platform {

// A connection to the network helper on the system bus (or the bus DBUS_SYSTEM_BUS_ADDRESS
// names), opened on first use. Used from one thread.
class HelperBus
{
public:
    HelperBus() = default;
    ~HelperBus();
    HelperBus(const HelperBus&) = delete;
    HelperBus& operator=(const HelperBus&) = delete;

    // The bus, connected; null with the reason in error when there is none.
    sd_bus* bus(Error& error);
    // Handles what has arrived (signals) without blocking.
    void process();

private:
    sd_bus* m_bus = nullptr;
};

// The error of a failed call to the helper: refused (not allowed), unreachable or otherwise.
struct HelperCallError
{
    enum class Kind
    {
        Refused,
        Unavailable,
        BadArgument,
        Other,
    };
    Kind kind = Kind::Other;
    std::string message;
};

// The dialer for a process without the rights to dial: entries and credentials stay files of
// this user (as the system dialer keeps them); dials, hang-ups and their questions go to the
// network helper, which runs pppd. A refusal of the helper is error 616 and a helper that cannot
// be reached error 615, both at the dial.
class HelperRas final : public Ras
{
public:
    explicit HelperRas(std::string entriesFolder = {}, Dispatcher dispatcher = {});
    ~HelperRas() override;
    HelperRas(const HelperRas&) = delete;
    HelperRas& operator=(const HelperRas&) = delete;

    bool simulated() const override { return false; }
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

private:
    struct Dial
    {
        Notifier notifier;
        bool hungUp = false;
    };
    class Call;

    sd_bus* connect(Error& error);
    void pump();
    void watch(int fd);
    static int onStateChanged(sd_bus_message* m, void* userdata, void* error);

    PppRas m_book; // the phone book only: it never dials here
    OwnerQueue m_queue;
    HelperBus m_bus;
    sd_bus_slot* m_signalSlot = nullptr;
    std::string m_helperName; // the helper's unique bus name, from which notices must come
    std::map<RasHandle, Dial> m_dials;
    std::thread m_watcher;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_pumpPending{false};
};

// The network configuration for a process without the rights to change routes: tables are read
// here, route changes go to the network helper.
class HelperIpHelper final : public IpHelper
{
public:
    HelperIpHelper() = default;

    bool load() override;
    Result<std::vector<AdapterInfo>> adapters() override;
    Result<std::vector<NeighbourEntry>> neighbours() override;
    Result<std::vector<RouteEntry>> routes() override;
    RouteStatus createRoute(const RouteEntry& route) override;
    RouteStatus deleteRoute(const RouteEntry& route) override;
    std::string errorText(int code) const override;
    int notSupportedCode() const override;

private:
    RouteStatus change(const char* method, const RouteEntry& route);

    NetlinkIpHelper m_local;
    HelperBus m_bus;
};

// The DNS servers for a process without the rights to change them: the network helper reads and
// changes them with the system's own mechanism. A refusal of the helper is a NotPermitted error.
class HelperDns final : public Dns
{
public:
    HelperDns() = default;

    std::string backendName() const override;
    Result<DnsServers, DnsError> servers(const std::string& adapter) override;
    DnsStatus setServers(const std::string& adapter,
                         const std::vector<std::string>& servers) override;

private:
    HelperBus m_bus;
};

// The tunnel's daemons for a process without the rights to restart them: the network helper asks
// the service manager for it. Only the L2TP and IPsec services can be named; a refusal of the
// helper is an EPERM error that says so.
class HelperServices final : public Services
{
public:
    HelperServices() = default;

    Result<bool> installed(std::string_view unit) override;
    Status restart(std::string_view unit) override;

private:
    HelperBus m_bus;
};

// Whether this process dials and changes routes itself (it has the rights) rather than through
// the network helper. QV_NET_HELPER=1 asks for the helper and QV_NET_HELPER=0 for the process
// itself, whoever runs it.
bool dialsItself();

} // namespace qv::platform
