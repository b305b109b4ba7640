// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/iphelper.h"
#include "platform/owner_queue.h"
#include "platform/ras.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qv::platform {

// Where the PPP dialer finds its programs, the system's PPP device and interface counters, and
// keeps its entries. Tests point these at their own folders.
struct PppConfig
{
    // Entry files (one "<name>.entry" each, private to the user).
    std::string entriesFolder;
    // Programs: a name is looked up on PATH and then in the extra folders.
    std::string pppdProgram = "pppd";
    std::string pptpProgram = "pptp";
    // The L2TP daemon that carries L2TP dials (it starts pppd itself, the system's own
    // /usr/sbin/pppd).
    std::string xl2tpdProgram = "xl2tpd";
    std::vector<std::string> extraProgramFolders = {"/usr/sbin", "/sbin"};
    // The kernel's PPP device; a dial fails at once when it is missing. Empty: not checked.
    std::string pppDevice = "/dev/ppp";
    // Counters of network interfaces: <folder>/<interface>/statistics/{tx,rx}_bytes.
    std::string netClassFolder = "/sys/class/net";
    // A pppd that has not ended this long after SIGTERM is killed (well inside the 3 s a
    // caller waits for a hang-up).
    int killAfterMs = 2000;
    // Refuse at once when pppd could not get the rights it needs (see mayRunPppd).
    bool checkPrivileges = true;
    // L2TP dials: each gets a private folder in here for xl2tpd's configuration and pppd's
    // options (never the password), removed when the dial has ended.
    std::string l2tpFolder = "/run/qvclient/l2tp";
    // The local UDP port of an L2TP tunnel: this one when it is free, else any free one.
    int l2tpPort = 1701;
    // How often xl2tpd sends an unanswered control message before it gives the tunnel up.
    int l2tpRetries = 5;
    // The route table a full tunnel changes; empty: the system's own, over netlink. The dialer
    // uses it from its own threads, one call at a time.
    std::shared_ptr<IpHelper> routeTable;
    // Every dial, PPTP too, gets a private folder in l2tpFolder. A PPTP dial's user name then
    // goes into an options file there instead of onto pppd's command line, which every local
    // user can read; and each folder holds the process id of the dial's program (dialer.pid),
    // so that a dialer started after a crash can end what the crashed one left running.
    bool privateDialFolders = false;
    // Called on the dial's thread once a tunnel that was up has gone, after its routes (for
    // what else went with the tunnel's interface, such as its DNS servers).
    std::function<void()> tunnelGone;
};

// What a dial needs besides its entry: host addresses that keep the way they have now while a
// full tunnel takes all other traffic (addresses in network byte order read as a number).
struct DialExtras
{
    std::vector<std::uint32_t> bypass;
};

// The default folder of entries: $XDG_CONFIG_HOME/qvclient/phonebook (default ~/.config).
std::string defaultPhoneBookFolder();

// Removes the entries of the client's dials (named by their start time: 9 to 13 digits) that a
// client ended without its own clean-up left in `folder`; they hold a dial's password. Run once
// at the program's start, while no dial of this user can be under way. Returns how many went.
int removeLeftoverDialEntries(const std::string& folder);

// The dialer of the system: one pppd per dial, PPTP through the pptp helper as pppd's pty.
// Entries are files; a dial runs pppd in the foreground from an argument list (never through a
// shell), hands it the password on a pipe, follows its log on another pipe and maps its exit
// status to an error code. Hang-up sends SIGTERM, so that pppd ends the link and runs its own
// ip-down work, and only after killAfterMs SIGKILL to its process group.
//
// An L2TP dial runs an xl2tpd of its own in the foreground, configured for one tunnel to the
// server with no redial; xl2tpd starts pppd with an options file of the dial's private folder
// and passes on the same log and password descriptors, so the password never reaches a file.
// The dial follows xl2tpd's lines as well as pppd's: a tunnel that fails or a pppd that ends
// ends the dial, and hang-up sends SIGTERM to both. Without xl2tpd, L2TP dials fail at once.
//
// An entry that asks for the remote default gateway gets a full tunnel: before pppd starts, a
// host route to the server along the way the server is reached now; once the link is up, the
// two halves of the address space through the tunnel's interface. The dial fails rather than
// report a connection whose traffic would still leave through the local network. Both go when
// pppd has ended, before the end of the dial is reported.
class PppRas final : public Ras
{
public:
    explicit PppRas(PppConfig config, Dispatcher dispatcher = {});
    ~PppRas() override;
    PppRas(const PppRas&) = delete;
    PppRas& operator=(const PppRas&) = delete;

    bool simulated() const override { return false; }
    EntryNameCheck validateEntryName(std::string_view name) override;
    Status setEntry(std::string_view name, const RasEntry& entry) override;
    Result<RasEntry> entry(std::string_view name) override;
    Status deleteEntry(std::string_view name) override;
    Status setCredentials(std::string_view name, const RasCredentials& credentials) override;
    Result<RasCredentials> credentials(std::string_view name) override;
    Result<RasHandle> dial(std::string_view entryName, const RasCredentials& credentials,
                           Notifier notifier) override;
    // Dials an entry given whole rather than read from the phone book (for a dialer working on
    // behalf of another process, which keeps the phone book itself).
    Result<RasHandle> dialEntry(std::string_view entryName, const RasEntry& entry,
                                const RasCredentials& credentials, Notifier notifier);
    Result<RasHandle> dialEntry(std::string_view entryName, const RasEntry& entry,
                                const RasCredentials& credentials, Notifier notifier,
                                const DialExtras& extras);
    // A further host address of a live full-tunnel dial that keeps the way it would have
    // without the tunnel; the route goes with the dial. Nothing to do (and no error) for a dial
    // that is no full tunnel or already has a route to the address.
    Status addBypass(RasHandle handle, std::uint32_t address);
    // Removes the bypass route to the address that addBypass or the dial made, if there is one.
    void removeBypass(RasHandle handle, std::uint32_t address);
    // The name of the tunnel's interface of a live dial once pppd has told it; empty otherwise.
    std::string interfaceName(RasHandle handle);
    Result<RasStatus> status(RasHandle handle) override;
    Status hangUp(RasHandle handle) override;
    std::vector<RasConnectionInfo> connections() override;
    Result<std::string> projection(RasHandle handle) override;
    Result<RasStatistics> statistics(RasHandle handle) override;
    Status clearStatistics(RasHandle handle) override;

    // The last log lines of a dial's pppd (for diagnostics; empty for an unknown handle).
    std::vector<std::string> logTail(RasHandle handle);

    const PppConfig& config() const { return m_config; }

private:
    struct Dial;
    class Call;

    Status readEntryFile(std::string_view name, RasEntry& entry, RasCredentials& credentials);
    Status writeEntryFile(std::string_view name, const RasEntry& entry,
                          const RasCredentials& credentials);
    std::string entryPath(std::string_view name) const;
    Result<std::string> makeDialFolder();
    Result<pid_t> startPptp(Dial& dial, std::string_view entryName, const RasEntry& entry,
                            const RasCredentials& credentials, const std::string& pppd,
                            const std::string& pptp, int logWrite, int passwordRead);
    Result<pid_t> startL2tp(Dial& dial, std::string_view entryName, const RasEntry& entry,
                            const RasCredentials& credentials, const std::string& xl2tpd,
                            int logWrite, int passwordRead);
    void supervise(Dial& dial);
    void handleLine(Dial& dial, const std::string& line);
    void setState(Dial& dial, std::uint32_t state, int error);
    void releaseFinished();
    bool readCounters(const std::string& interfaceName, std::uint64_t& sent,
                      std::uint64_t& received) const;
    Result<std::vector<RouteEntry>> addServerRoute(const std::string& server);
    // A host route to the address along the way the table gives it, leaving out the routes
    // named in `besides`; none when the way already is a host route or there is no way.
    Result<std::vector<RouteEntry>> addHostRoute(IpHelper& table, std::uint32_t address,
                                                 const std::vector<RouteEntry>& besides);
    Status addTunnelRoutes(Dial& dial);
    void removeRoutes(std::vector<RouteEntry>& routes);
    template<class Work>
    auto withRouteTable(Work work);

    PppConfig m_config;
    OwnerQueue m_queue;
    std::mutex m_mutex;
    std::mutex m_routeMutex;
    std::map<RasHandle, std::unique_ptr<Dial>> m_dials;
    RasHandle m_nextHandle = 1;
};

// Whether a user with this effective user id can dial with the pppd at this path: root can,
// anyone else only through pppd's setuid-root bit.
bool mayRunPppd(const std::string& pppdPath, unsigned effectiveUid);

// What a dialer with private dial folders left in the folder when it ended without hanging up
// (a crash, SIGKILL): the programs whose ids its dial folders hold are ended (SIGTERM, after
// killAfterMs SIGKILL to their process groups) and the folders removed. The number of programs
// ended. Only a process whose command line names one of the given programs is signalled: an id
// may have been given to another process since.
int endLeftDials(const std::string& dialFolder, const std::vector<std::string>& programs,
                 int killAfterMs);

// The full path of a program: a path with "/" as it is, a name looked up on PATH and then in
// the extra folders; empty when not found or not executable.
// With requireExecutable false, a program this user may not run is found too.
std::string findProgram(const std::string& program, const std::vector<std::string>& extraFolders,
                        bool requireExecutable = true);

} // namespace qv::platform
