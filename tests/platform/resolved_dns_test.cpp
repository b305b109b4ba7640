// SPDX-License-Identifier: GPL-3.0-or-later
// The resolver-service DNS backend against a stand-in service on a private bus that the test
// starts: the stand-in keeps servers per link as the service does, answers GetLink, SetLinkDNS
// and RevertLink and shows a link's servers in its DNS property. The machine's own resolver is
// never asked.
#include "platform/linux/linux_dns.h"
#include "platform/linux/resolved_dns.h"
#include "support/processes.h"
#include "support/skip.h"

#include <arpa/inet.h>
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <net/if.h>
#include <systemd/sd-bus.h>
#include <thread>

using namespace qv::platform;
namespace fs = std::filesystem;
using Servers = std::vector<std::string>;

namespace {

// Link object paths are this prefix, then "/_3", then the interface index; onDns recovers the
// index by skipping those three characters, so index 1 is served at ".../link/_31" and read back
// as atoi("1") = 1.
constexpr const char* kLinkPrefix = "/org/freedesktop/resolve1/link";

// The stand-in resolver service, served from a thread of the test on its own connection.
class StandInResolver
{
public:
    // Stopping here joins the serving thread before the mutex and link map it uses are destroyed.
    ~StandInResolver() { stop(); }

    // Connects, takes the service's name and starts serving; false when it could not.
    bool start(const std::string& address)
    {
        // The connection must be started before the tables are added and the name is taken; on any
        // failure nothing is served, and m_bus is left for stop to release.
        if (sd_bus_new(&m_bus) < 0 || sd_bus_set_address(m_bus, address.c_str()) < 0 ||
            sd_bus_set_bus_client(m_bus, 1) < 0 || sd_bus_start(m_bus) < 0 ||
            sd_bus_add_object_vtable(m_bus, nullptr, "/org/freedesktop/resolve1",
                                     "org.freedesktop.resolve1.Manager", kManager, this) < 0 ||
            sd_bus_add_fallback_vtable(m_bus, nullptr, kLinkPrefix, "org.freedesktop.resolve1.Link",
                                       kLinkTable, nullptr, this) < 0 ||
            sd_bus_request_name(m_bus, "org.freedesktop.resolve1", 0) < 0) {
            return false;
        }
        // Every call is handled inside sd_bus_process while m_mutex is held, so handlers read and
        // write m_links without locking again; locking inside a handler would deadlock on this
        // non-recursive mutex.
        m_thread = std::thread([this] {
            while (!m_stop) {
                int r = 0;
                {
                    std::lock_guard lock(m_mutex);
                    r = sd_bus_process(m_bus, nullptr);
                }
                // A negative result means the connection failed; the thread ends and later calls
                // go unanswered.
                if (r < 0) {
                    return;
                }
                // Zero means nothing was pending, so the thread sleeps until traffic arrives; a
                // positive result loops at once to handle the next message.
                if (r == 0) {
                    sd_bus_wait(m_bus, 50000); // at most 50 ms, so a stop is seen soon
                }
            }
        });
        return true;
    }
    void stop()
    {
        // Because sd_bus_wait returns within 50 ms, setting the flag before join bounds how long
        // the join waits.
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        // stop runs from TearDown and again from the destructor; the second time the thread is not
        // joinable and m_bus is null.
        sd_bus_flush_close_unref(m_bus);
        m_bus = nullptr;
    }

    // Called before start to give the link its own servers, or later to stand for another program
    // changing them.
    void setLink(int index, Servers servers)
    {
        std::lock_guard lock(m_mutex);
        m_links[index] = std::move(servers);
    }
    Servers link(int index)
    {
        std::lock_guard lock(m_mutex);
        // operator[] adds an unknown index with no servers, after which GetLink knows that index.
        return m_links[index];
    }
    // Atomics rather than m_mutex, because handlers read this flag and bump the counter while the
    // serving thread holds the lock.
    void refuse(bool on) { m_refuse = on; }
    int setCalls() const { return m_setCalls; }

private:
    static StandInResolver& self(void* userdata)
    {
        return *static_cast<StandInResolver*>(userdata);
    }

    static int onGetLink(sd_bus_message* m, void* userdata, sd_bus_error* error)
    {
        std::int32_t index = 0;
        if (int r = sd_bus_message_read(m, "i", &index); r < 0) {
            return r;
        }
        if (self(userdata).m_links.count(index) == 0) {
            return sd_bus_error_setf(error, "org.freedesktop.resolve1.NoSuchLink",
                                     "Link %i not known", index);
        }
        const std::string path = std::string(kLinkPrefix) + "/_3" + std::to_string(index);
        return sd_bus_reply_method_return(m, "o", path.c_str());
    }
    // Every call is counted, refused ones included, so a test can tell whether the backend asked
    // the service at all.
    static int onSetLinkDns(sd_bus_message* m, void* userdata, sd_bus_error* error)
    {
        StandInResolver& s = self(userdata);
        ++s.m_setCalls;
        // The refusal comes before the arguments are read and leaves the link's servers untouched.
        if (s.m_refuse) {
            return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, "Not allowed");
        }
        std::int32_t index = 0;
        int r = sd_bus_message_read(m, "i", &index);
        if (r < 0 || (r = sd_bus_message_enter_container(m, 'a', "(iay)")) < 0) {
            return r;
        }
        Servers servers;
        // Each (family, bytes) entry is turned back into text; inet_ntop gives the short form, so
        // "2001:4860:4860:0::8888" comes back as "2001:4860:4860::8888".
        while ((r = sd_bus_message_enter_container(m, 'r', "iay")) > 0) {
            std::int32_t family = 0;
            const void* bytes = nullptr;
            std::size_t size = 0;
            sd_bus_message_read(m, "i", &family);
            sd_bus_message_read_array(m, 'y', &bytes, &size);
            char text[INET6_ADDRSTRLEN] = {};
            // Only 4 bytes for AF_INET or 16 for AF_INET6 pass; anything else fails the whole call
            // before the link is changed.
            if ((family != AF_INET || size != 4) && (family != AF_INET6 || size != 16)) {
                return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "bad address");
            }
            ::inet_ntop(family, bytes, text, sizeof text);
            servers.emplace_back(text);
            sd_bus_message_exit_container(m);
        }
        // The link check follows the full parse, so a call with a bad address and an unknown link
        // reports the address.
        if (s.m_links.count(index) == 0) {
            return sd_bus_error_setf(error, "org.freedesktop.resolve1.NoSuchLink",
                                     "Link %i not known", index);
        }
        // The whole list is replaced; an empty array leaves the link with no servers.
        s.m_links[index] = servers;
        return sd_bus_reply_method_return(m, "");
    }
    static int onRevertLink(sd_bus_message* m, void* userdata, sd_bus_error*)
    {
        std::int32_t index = 0;
        if (int r = sd_bus_message_read(m, "i", &index); r < 0) {
            return r;
        }
        // Reverting empties the list, creating the entry if the index was unknown, and never fails
        // for an unknown link.
        self(userdata).m_links[index].clear();
        return sd_bus_reply_method_return(m, "");
    }
    // Getter for the DNS property of any path under kLinkPrefix; a path too short to hold "/_3"
    // plus digits reads as index 0.
    static int onDns(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply,
                     void* userdata, sd_bus_error*)
    {
        const std::string tail = std::string(path).substr(std::string(kLinkPrefix).size());
        const int index = tail.size() > 3 ? std::atoi(tail.c_str() + 3) : 0;
        int r = sd_bus_message_open_container(reply, 'a', "(iay)");
        for (const std::string& server : self(userdata).m_links[index]) {
            unsigned char bytes[16];
            // Stored strings are plain addresses, so anything that is not IPv4 is parsed as IPv6.
            const int family =
                ::inet_pton(AF_INET, server.c_str(), bytes) == 1 ? AF_INET : AF_INET6;
            ::inet_pton(family, server.c_str(), bytes);
            // r chains the steps: after the first failure later entries append nothing, and the
            // error is returned.
            if (r >= 0) {
                r = sd_bus_message_open_container(reply, 'r', "iay");
            }
            if (r >= 0) {
                r = sd_bus_message_append(reply, "i", family);
            }
            if (r >= 0) {
                r = sd_bus_message_append_array(reply, 'y', bytes, family == AF_INET ? 4 : 16);
            }
            if (r >= 0) {
                r = sd_bus_message_close_container(reply);
            }
        }
        // The outer array is closed only when every entry was appended.
        return r < 0 ? r : sd_bus_message_close_container(reply);
    }

    // Defined after the class because the tables name the private static handlers.
    static const sd_bus_vtable kManager[];
    static const sd_bus_vtable kLinkTable[];

    sd_bus* m_bus = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_refuse{false};
    std::atomic<int> m_setCalls{0};
    std::mutex m_mutex; // held while a call is served and while the test looks at the links
    std::map<int, Servers> m_links;
};

// The methods are flagged unprivileged so the backend's connection on the private bus may call
// them.
const sd_bus_vtable StandInResolver::kManager[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("GetLink", "i", "o", &StandInResolver::onGetLink, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SetLinkDNS", "ia(iay)", "", &StandInResolver::onSetLinkDns,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("RevertLink", "i", "", &StandInResolver::onRevertLink,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

// A fallback table, so one DNS property serves every link path; onDns finds the index from the
// path asked for.
const sd_bus_vtable StandInResolver::kLinkTable[] = {
    SD_BUS_VTABLE_START(0), SD_BUS_PROPERTY("DNS", "a(iay)", &StandInResolver::onDns, 0, 0),
    SD_BUS_VTABLE_END};

class ResolvedBackend : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in place, so pattern becomes the folder's real name.
        std::string pattern = (fs::temp_directory_path() / "qv-resolved-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        std::string why;
        // The skip follows the folder's creation, so TearDown still removes it.
        if (!fs::exists("/usr/bin/dbus-daemon")) {
            QV_SKIP_FOR_LACK() << "dbus-daemon is not installed";
        }
        ASSERT_TRUE(m_bus.start(m_dir.string(), "session", qv::test::PrivateBus::openPolicy(), why))
            << why;
        m_lo = static_cast<int>(::if_nametoindex("lo"));
        ASSERT_GT(m_lo, 0);
    }
    void TearDown() override
    {
        // The resolver goes first, so its thread stops serving before the bus daemon goes away.
        m_resolver.stop();
        m_bus.stop();
        if (!m_dir.empty()) {
            std::error_code ignored;
            fs::remove_all(m_dir, ignored);
        }
    }
    void startResolver(Servers own)
    {
        // The link's own servers are set before serving starts, so the very first read sees them.
        m_resolver.setLink(m_lo, std::move(own));
        ASSERT_TRUE(m_resolver.start(m_bus.address()));
    }
    // The state folder lies inside the test folder and is left for the backend to create.
    std::string state() const { return (m_dir / "state").string(); }

    fs::path m_dir;
    qv::test::PrivateBus m_bus;
    StandInResolver m_resolver;
    int m_lo = 0;
};

// Chosen servers replace the link's own; clearing puts exactly the link's own back, also for a
// program started later, and however often servers were chosen in between.
TEST_F(ResolvedBackend, ChosenServersThenTheLinksOwnExactly)
{
    const Servers own{"192.168.1.1", "2001:db8::53"};
    startResolver(own);
    ResolvedDns dns(m_bus.address(), state());
    auto before = dns.servers("lo");
    ASSERT_TRUE(before.ok()) << before.error().message;
    // With nothing chosen yet, all of the link's servers count as its own.
    EXPECT_TRUE(before.value().configured.empty());
    EXPECT_EQ(before.value().fromDhcp, own);

    ASSERT_TRUE(dns.setServers("lo", {"8.8.8.8", "8.8.4.4"}).ok());
    EXPECT_EQ(m_resolver.link(m_lo), (Servers{"8.8.8.8", "8.8.4.4"}));
    ASSERT_TRUE(dns.setServers("lo", {"208.67.222.222", "2001:4860:4860:0::8888"}).ok());
    EXPECT_EQ(m_resolver.link(m_lo), (Servers{"208.67.222.222", "2001:4860:4860::8888"}));

    // A second instance has only the state folder to tell chosen servers from the link's own.
    ResolvedDns later(m_bus.address(), state());
    const auto during = later.servers("lo");
    ASSERT_TRUE(during.ok());
    EXPECT_EQ(during.value().configured, (Servers{"208.67.222.222", "2001:4860:4860::8888"}));
    EXPECT_EQ(during.value().fromDhcp, own);

    ASSERT_TRUE(later.setServers("lo", {}).ok());
    EXPECT_EQ(m_resolver.link(m_lo), own);
    // After the restore the backend keeps nothing in its state folder.
    EXPECT_TRUE(fs::is_empty(state()));
    // Nothing of this program in force: clearing again asks nothing of the service.
    const int calls = m_resolver.setCalls();
    ASSERT_TRUE(later.setServers("lo", {}).ok());
    EXPECT_EQ(m_resolver.setCalls(), calls);
    EXPECT_EQ(m_resolver.link(m_lo), own);
}

// Servers another program set after this one are left alone by the restore.
TEST_F(ResolvedBackend, ServersSetByAnotherProgramSinceStay)
{
    startResolver({"192.168.1.1"});
    ResolvedDns dns(m_bus.address(), state());
    ASSERT_TRUE(dns.setServers("lo", {"8.8.8.8"}).ok());
    m_resolver.setLink(m_lo, {"10.20.30.40"}); // the network manager renewed the lease
    const auto seen = dns.servers("lo");
    ASSERT_TRUE(seen.ok());
    // The link no longer shows what this program set, so none of its servers count as chosen here.
    EXPECT_TRUE(seen.value().configured.empty());
    EXPECT_EQ(seen.value().fromDhcp, Servers{"10.20.30.40"});
    ASSERT_TRUE(dns.setServers("lo", {}).ok());
    EXPECT_EQ(m_resolver.link(m_lo), Servers{"10.20.30.40"});
}

// Refusals of the service, unknown adapters and bad addresses change nothing and keep nothing.
TEST_F(ResolvedBackend, RefusalsChangeNothing)
{
    const Servers own{"192.168.1.1"};
    startResolver(own);
    ResolvedDns dns(m_bus.address(), state());
    m_resolver.refuse(true);
    const auto refused = dns.setServers("lo", {"8.8.8.8"});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, DnsError::Kind::NotPermitted);
    EXPECT_EQ(m_resolver.link(m_lo), own);
    EXPECT_FALSE(fs::exists(state() + "/lo")) << "a change that did not happen was kept";
    m_resolver.refuse(false);

    // "dns.example" is no numeric address; the whole list is refused and the link keeps its own
    // servers.
    const auto bad = dns.setServers("lo", {"8.8.8.8", "dns.example"});
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().kind, DnsError::Kind::BadAddress);
    const auto unknown = dns.setServers("nosuch0", {"8.8.8.8"});
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().kind, DnsError::Kind::UnknownAdapter);
    EXPECT_EQ(m_resolver.link(m_lo), own);
}

// The program takes the resolver service when it runs on the bus, else the resolver file.
TEST_F(ResolvedBackend, TheServiceIsChosenWhenItRuns)
{
    LinuxDnsPlaces places;
    places.resolverBus = m_bus.address();
    places.resolverFile = (m_dir / "resolv.conf").string();
    places.stateFolder = state();
    EXPECT_EQ(createLinuxDns({}, places)->backendName(), "resolver file " + places.resolverFile);
    startResolver({"192.168.1.1"});
    const auto dns = createLinuxDns({}, places);
    EXPECT_EQ(dns->backendName(), "resolver service");
    // valueOr({}) turns a failed read into an empty result, so the comparison fails rather than
    // the test aborting.
    EXPECT_EQ(dns->servers("lo").valueOr({}).fromDhcp, Servers{"192.168.1.1"});
}

} // namespace
