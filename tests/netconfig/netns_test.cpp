// SPDX-License-Identifier: GPL-3.0-or-later
// The tables and the bypass route on the real kernel, each test inside a fresh network
// namespace of its own (the test thread enters it and returns to its own at the end), so the
// machine's own routes are never read or touched. `ip` tells what the kernel holds.
#include "common/app_state.h"
#include "common/text_helpers.h"
#include "netconfig/dns_control.h"
#include "netconfig/fixtures.h"
#include "netconfig/ip_tables.h"
#include "netconfig/ip_text.h"
#include "netconfig/route_control.h"
#include "platform/linux/netlink_iphelper.h"
#include "platform/linux/resolver_file_dns.h"
#include "platform/sim/sim_ras.h"
#include "support/recording_prompt.h"
#include "support/skip.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qv;
using namespace qv::netconfig;
using qv::netconfig::test::address;
using qv::test::RecordingPrompt;

namespace {

// Names the calling thread's own network namespace. Opening it before unshare keeps a handle that
// setns can later use to return the thread home.
constexpr const char* kNamespaceFile = "/proc/thread-self/ns/net";

// Holds a command's exit code and everything it printed. The status stays -1 when popen fails or
// the command did not exit normally.
struct Output
{
    int status = -1;
    std::string text;
};

// Appends 2>&1 so that error text lands in text too. The pipe is read in 4096-byte chunks until
// fread returns 0. The exit code is kept only when WIFEXITED holds.
Output run(const std::string& command)
{
    Output out;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.text.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// Wraps run as a gtest assertion. The failure message carries the command, its status and its
// output, so an ASSERT_TRUE(sh(...)) that fails shows why ip refused.
testing::AssertionResult sh(const std::string& command)
{
    const Output out = run(command);
    if (out.status == 0) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << command << " -> " << out.status << ": " << out.text;
}

// Runs ip with JSON output. A nonzero exit records a non-fatal failure but still parses the
// output. Text that is not a JSON array yields an empty array, so the loops that follow run zero
// times.
QJsonArray ipJson(const std::string& arguments)
{
    const Output out = run("ip -j " + arguments);
    EXPECT_EQ(out.status, 0) << arguments << ": " << out.text;
    return QJsonDocument::fromJson(QByteArray::fromStdString(out.text)).array();
}

QString maskOfPrefix(int prefix)
{
    const std::uint32_t bits = prefix == 0 ? 0u : ~0u << (32 - prefix);
    return QStringLiteral("%1.%2.%3.%4")
        .arg(bits >> 24)
        .arg(bits >> 16 & 0xFF)
        .arg(bits >> 8 & 0xFF)
        .arg(bits & 0xFF);
}

// Prints uppercase hex, left-padded with zeros to eight digits: 11 gives "0000000B".
QString hex8(int value)
{
    return QString::number(value, 16).toUpper().rightJustified(8, u'0');
}

// Splits a table line on "|" with SplitFields at the given width, then strips the spaces from each
// field. Padded columns such as "  192.  0.  2.  1" can then be found by their field index.
QStringList fieldsOf(const QString& line, int width)
{
    QStringList fields = SplitFields(line, QStringLiteral("|"), width);
    for (QString& f : fields) {
        f = StripSpaces(f);
    }
    return fields;
}

// Returns the index of the first line that pred accepts, or -1 when no line does.
template<class Pred>
qsizetype firstLine(const QStringList& lines, Pred pred)
{
    const auto it = std::find_if(lines.begin(), lines.end(), pred);
    return it == lines.end() ? -1 : it - lines.begin();
}

// Each test gets a namespace of its own. ip is the helper under test, bound to that namespace.
// control exists only after makeControl has run.
class NetnsTest : public ::testing::Test
{
protected:
    // The order of steps matters here. The home handle is opened before unshare so TearDown can
    // return to it. The helper is made only after unshare, so that it talks to the new namespace.
    void SetUp() override
    {
        if (::geteuid() != 0) {
            QV_SKIP_FOR_LACK()
                << "making a network namespace needs root; the route tests did not run";
        }
        m_home = ::open(kNamespaceFile, O_RDONLY | O_CLOEXEC);
        ASSERT_GE(m_home, 0) << std::strerror(errno);
        if (::unshare(CLONE_NEWNET) != 0) {
            if (errno == EPERM) {
                QV_SKIP_FOR_LACK()
                    << "the system refuses a new network namespace (EPERM); the route "
                       "tests did not run";
            }
            FAIL() << "unshare: " << std::strerror(errno);
        }
        // Set only once unshare has succeeded, so TearDown calls setns only when the thread really
        // left home.
        m_entered = true;
        struct stat home = {};
        struct stat here = {};
        ASSERT_EQ(::fstat(m_home, &home), 0);
        ASSERT_EQ(::stat(kNamespaceFile, &here), 0);
        // The path now resolves to the thread's current namespace. An inode equal to the home
        // handle's means unshare changed nothing, so no ip command may run.
        ASSERT_NE(home.st_ino, here.st_ino) << "still in the machine's namespace: stopping";
        // Loopback starts down in a new namespace.
        ASSERT_TRUE(sh("ip link set lo up"));
        ip = std::make_unique<platform::NetlinkIpHelper>();
        // Every test below uses *ip, so a helper that fails to load stops the test here.
        ASSERT_TRUE(LoadIpHelper(*ip));
    }

    void TearDown() override
    {
        // control holds a reference to *ip, so it is destroyed first.
        control.reset();
        ip.reset(); // its socket holds the namespace
        if (m_entered) {
            // Returns the test thread to the machine's namespace, so the next test starts from
            // home.
            EXPECT_EQ(::setns(m_home, CLONE_NEWNET), 0) << std::strerror(errno);
        }
        if (m_home >= 0) {
            ::close(m_home);
        }
    }

    // A veth pair: qv0 with two addresses (one leased, with a finite lifetime), a default
    // route through 192.0.2.1 and a permanent neighbour entry for it; qv1 without addresses.
    void buildNetwork()
    {
        // Each command must succeed. An ASSERT here returns only from buildNetwork.
        for (const char* command : {
                 "ip link add qv0 type veth peer name qv1",
                 "ip link set qv0 address 02:00:00:00:00:10",
                 "ip link set qv1 address 02:00:00:00:00:11",
                 "ip link set qv1 alias 'far end'",
                 "ip addr add 192.0.2.2/24 dev qv0",
                 "ip addr add 198.51.100.7/25 dev qv0 valid_lft 600 preferred_lft 600",
                 "ip link set qv0 up",
                 "ip link set qv1 up",
                 "ip route add default via 192.0.2.1 dev qv0",
                 "ip neigh add 192.0.2.1 lladdr 02:00:00:00:00:01 dev qv0 nud permanent",
             }) {
            // sh returns the failure together with ip's own message.
            ASSERT_TRUE(sh(command));
        }
    }

    void makeControl()
    {
        // The bypass address must be set before RouteControl is built and reads the state.
        state.service.bypassAddress = QStringLiteral("203.0.113.5");
        // A single item leaves currentIndex at 0, the mode the route tests pass to
        // onRouteModeChanged.
        combo.addItem(QStringLiteral("全局加速"));
        // The starting text lets a test prove that a successful step reported nothing.
        label.setText(QStringLiteral("未连接"));
        control = std::make_unique<RouteControl>(state, prompt, *ip);
        // The window's wiring: the mode box drives the control, which reports on the status line.
        QObject::connect(&combo, &QComboBox::currentIndexChanged, control.get(),
                         &RouteControl::onRouteModeChanged);
        // Whatever the control reports ends up as the label text, which the tests then read.
        QObject::connect(control.get(), &RouteControl::statusChanged, &label, &QLabel::setText);
    }

    // Maps each interface name to its kernel index, read back from ip. The tables print these
    // indexes.
    std::map<QString, int> indexOfLinks()
    {
        std::map<QString, int> index;
        for (const QJsonValue& link : ipJson("link show")) {
            index[link[QStringLiteral("ifname")].toString()] =
                link[QStringLiteral("ifindex")].toInt();
        }
        return index;
    }

    // Kept as a pointer so a test can swap in the helper from openClientRouteTable.
    std::unique_ptr<platform::NetlinkIpHelper> ip;
    AppState state;
    RecordingPrompt prompt;
    QComboBox combo;
    QLabel label;
    std::unique_ptr<RouteControl> control;

private:
    // A value of -1 means the home handle was never opened, so TearDown closes nothing.
    int m_home = -1;
    bool m_entered = false;
};

TEST_F(NetnsTest, AnEmptyNamespaceGivesTheEmptyTablesAndNoBypassRoute)
{
    QStringList lines;
    AdapterLines(*ip, &lines);
    // A fresh namespace holds only loopback, so every table comes out empty.
    EXPECT_EQ(lines, QStringList{QStringLiteral("no entries.")}); // the loopback is no adapter
    ArpLines(*ip, &lines);
    EXPECT_EQ(lines, QStringList{QStringLiteral(" ARP-cache empty.")});
    RouteLines(*ip, &lines);
    EXPECT_EQ(lines, QStringList{QStringLiteral("no entries.")});

    makeControl();
    // With no default route there is no gateway to record. The first list entry keeps an empty
    // destination.
    EXPECT_FALSE(control->onRouteModeChanged(combo.currentIndex()).ok());
    EXPECT_TRUE(control->routeList()[0].destination.isEmpty());
}

// Each non-loopback link must appear as a four-line block: a header, nine fields, the addresses
// and a two-space separator.
TEST_F(NetnsTest, AdapterLinesShowWhatTheKernelHolds)
{
    buildNetwork();
    QStringList lines;
    AdapterLines(*ip, &lines);

    int adapters = 0;
    for (const QJsonValue& link : ipJson("-d link show")) {
        const QString name = link[QStringLiteral("ifname")].toString();
        if (link[QStringLiteral("flags")].toArray().contains(QStringLiteral("LOOPBACK"))) {
            continue;
        }
        ++adapters;
        SCOPED_TRACE(name.toStdString());
        // The header line is found by the prefix "name|".
        const qsizetype a =
            firstLine(lines, [&](const QString& l) { return l.startsWith(name + u'|'); });
        ASSERT_GE(a, 0) << lines.join(u'\n').toStdString();
        // The three lines after the header must exist before they are indexed.
        ASSERT_LT(a + 3, lines.size());

        const QString alias = link[QStringLiteral("ifalias")].toString();
        const QString kind =
            link[QStringLiteral("linkinfo")][QStringLiteral("info_kind")].toString();
        // An alias wins over the link kind. qv1 shows "far end", while qv0 shows its kind, veth.
        EXPECT_EQ(lines[a], name + u'|' + (alias.isEmpty() ? kind : alias) + u'|');

        const QStringList b = fieldsOf(lines[a + 1], 9);
        EXPECT_EQ(b[0], hex8(link[QStringLiteral("ifindex")].toInt()));
        EXPECT_EQ(b[1], QStringLiteral("Ethernet"));
        EXPECT_EQ(b[2], link[QStringLiteral("address")].toString().toUpper().replace(u':', u'-'));
        QString gateway;
        // The last default route on this device supplies the gateway. qv1 has none, so it expects
        // an empty field.
        for (const QJsonValue& route : ipJson("-4 route show default dev " + name.toStdString())) {
            gateway = route[QStringLiteral("gateway")].toString();
        }
        EXPECT_EQ(b[4], gateway);
        EXPECT_EQ(b[5], QString()); // the kernel keeps no DHCP server
        EXPECT_EQ(b[7], QString()); // nor DNS servers
        EXPECT_EQ(b[8], QStringLiteral("IF_OPER_STATUS_NONE"));

        // Each address is written as local/mask followed by " | ", including after the last one.
        QString expectedC;
        int count = 0;
        bool leased = false;
        for (const QJsonValue& entry : ipJson("-4 addr show dev " + name.toStdString())) {
            for (const QJsonValue& info : entry[QStringLiteral("addr_info")].toArray()) {
                ++count;
                expectedC += info[QStringLiteral("local")].toString() + u'/' +
                             maskOfPrefix(info[QStringLiteral("prefixlen")].toInt()) +
                             QStringLiteral(" | ");
                leased =
                    leased || info[QStringLiteral("valid_life_time")].toDouble() < 4294967295.0;
            }
        }
        if (count == 0) {
            count = 1;
            expectedC = QStringLiteral("0.0.0.0/0.0.0.0 | ");
        }
        EXPECT_EQ(b[3], leased ? QStringLiteral("1") : QStringLiteral("0"));
        EXPECT_EQ(lines[a + 2],
                  QString::number(count) + QStringLiteral(" IP Addresse(s): ") + expectedC);
        EXPECT_EQ(lines[a + 3], QStringLiteral("  "));
    }
    EXPECT_EQ(adapters, 2);
    // Two adapters give eight lines, with nothing else in between.
    EXPECT_EQ(lines.size(), 4 * adapters);

    // The DNS control's search: the line whose gateway field is the default gateway is qv0's.
    const qsizetype b = firstLine(
        lines, [](const QString& l) { return fieldsOf(l, 5)[4] == QStringLiteral("192.0.2.1"); });
    // The matching line is a field line, so a header comes before it and b cannot be 0.
    ASSERT_GT(b, 0);
    EXPECT_EQ(fieldsOf(lines[b - 1], 5)[0], QStringLiteral("qv0"));
    // The adapter found this way is qv0, and it is leased.
    EXPECT_EQ(fieldsOf(lines[b], 9)[3], QStringLiteral("1"));
}

TEST_F(NetnsTest, ArpLinesShowWhatTheKernelHolds)
{
    buildNetwork();
    // A reachable entry adds a third kind of state to the permanent one for the gateway.
    ASSERT_TRUE(sh("ip neigh add 192.0.2.9 lladdr 02:00:00:00:00:09 dev qv0 nud reachable"));
    // The kernel may refuse an incomplete entry. The test accepts that and compares against
    // whatever the kernel holds.
    ASSERT_TRUE(sh("ip neigh add 192.0.2.10 dev qv0 nud incomplete || true"));
    const std::map<QString, int> index = indexOfLinks();
    QStringList lines;
    ArpLines(*ip, &lines);

    // "nud all" lists entries in every state, so the line count must match exactly.
    const QJsonArray entries = ipJson("-4 neigh show nud all");
    EXPECT_EQ(lines.size(), entries.size()) << lines.join(u'\n').toStdString();
    for (const QJsonValue& entry : entries) {
        const QString address = entry[QStringLiteral("dst")].toString();
        SCOPED_TRACE(address.toStdString());
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const QString& l) {
            return fieldsOf(l, 5)[2] == address;
        });
        ASSERT_NE(line, lines.end());
        const QStringList f = fieldsOf(*line, 5);
        // Unlike the adapter table, the interface index here is uppercase hex without padding.
        EXPECT_EQ(f[0],
                  QString::number(index.at(entry[QStringLiteral("dev")].toString()), 16).toUpper());
        const QString lladdr = entry[QStringLiteral("lladdr")].toString();
        // An entry with no link-layer address is shown as all zeros.
        EXPECT_EQ(f[1], lladdr.isEmpty() ? QStringLiteral("00-00-00-00-00-00")
                                         : lladdr.toUpper().replace(u':', u'-'));
        // Only the first state counts. PERMANENT and NOARP map to Static, INCOMPLETE and FAILED to
        // Invalid, and every other state to Dynamic.
        const QString nud = entry[QStringLiteral("state")].toArray().first().toString();
        const QString kind =
            nud == QStringLiteral("PERMANENT") || nud == QStringLiteral("NOARP")
                ? QStringLiteral("Static")
            : nud == QStringLiteral("INCOMPLETE") || nud == QStringLiteral("FAILED")
                ? QStringLiteral("Invalid")
                : QStringLiteral("Dynamic");
        EXPECT_EQ(f[3], kind);
    }
    // The layout of a line, in full.
    EXPECT_TRUE(
        lines.contains(QStringLiteral("%1 | 02-00-00-00-00-01 |  192.  0.  2.  1|     Static")
                           .arg(QString::number(index.at(QStringLiteral("qv0")), 16).toUpper(), 8)))
        << lines.join(u'\n').toStdString();
}

TEST_F(NetnsTest, RouteLinesShowTheMainTableSortedByDestination)
{
    buildNetwork();
    // A static route with metric 30 and a blackhole route widen the cases: remote with protocol
    // static, and invalid with no device.
    ASSERT_TRUE(sh("ip route add 10.9.0.0/16 via 192.0.2.1 metric 30 proto static"));
    ASSERT_TRUE(sh("ip route add blackhole 10.99.0.0/16"));
    const std::map<QString, int> index = indexOfLinks();
    QStringList lines;
    RouteLines(*ip, &lines);

    const QJsonArray routes = ipJson("-4 route show table main");
    ASSERT_EQ(lines.size(), routes.size()) << lines.join(u'\n').toStdString();
    // Starts at 0, so the first destination always passes. After that, each line's addressOrder
    // may not fall below the one before it.
    std::uint32_t previous = 0;
    for (const QString& line : lines) {
        const std::uint32_t order = platform::addressOrder(ParseIp(fieldsOf(line, 10)[0]));
        EXPECT_LE(previous, order) << "out of order: " << line.toStdString();
        previous = order;
    }
    for (const QJsonValue& route : routes) {
        QString dst = route[QStringLiteral("dst")].toString();
        SCOPED_TRACE(dst.toStdString());
        int prefix = 32;
        if (dst == QStringLiteral("default")) {
            dst = QStringLiteral("0.0.0.0");
            prefix = 0;
        } else if (dst.contains(u'/')) {
            prefix = dst.section(u'/', 1).toInt();
            dst = dst.section(u'/', 0, 0);
        }
        // A route with no gateway is shown as 0.0.0.0.
        const QString gateway =
            route[QStringLiteral("gateway")].toString(QStringLiteral("0.0.0.0"));
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const QString& l) {
            const QStringList f = fieldsOf(l, 10);
            return f[0] == dst && f[1] == maskOfPrefix(prefix) && f[2] == gateway;
        });
        ASSERT_NE(line, lines.end()) << lines.join(u'\n').toStdString();
        const QStringList f = fieldsOf(*line, 10);
        const QString dev = route[QStringLiteral("dev")].toString();
        // The blackhole route names no device, so its index prints as 00000000.
        EXPECT_EQ(f[3], hex8(dev.isEmpty() ? 0 : index.at(dev)));
        const QString type = route[QStringLiteral("type")].toString(QStringLiteral("unicast"));
        EXPECT_EQ(f[4], type != QStringLiteral("unicast") ? QStringLiteral("invalid")
                        : route[QStringLiteral("gateway")].isUndefined()
                            ? QStringLiteral("local")
                            : QStringLiteral("remote"));
        const std::map<QString, QString> origin = {
            {QStringLiteral("kernel"), QStringLiteral("LOCAL")},
            {QStringLiteral("boot"), QStringLiteral("NETMGMT")},
            {QStringLiteral("static"), QStringLiteral("STATIC")}};
        // A route without a protocol is treated as boot, which prints as NETMGMT.
        EXPECT_EQ(f[6],
                  origin.at(route[QStringLiteral("protocol")].toString(QStringLiteral("boot"))));
        // The metric is padded to two digits: a missing metric gives "00", and metric 30 gives
        // "30".
        EXPECT_EQ(f[7],
                  QString::number(route[QStringLiteral("metric")].toInt()).rightJustified(2, u'0'));
    }
    // The default route sorts first, and this is its whole line.
    EXPECT_EQ(lines.first(),
              QStringLiteral("  0.  0.  0.  0|  0.  0.  0.  0|192.  0.  2.  1|%1| remote|"
                             "   00000|    NETMGMT|        00")
                  .arg(hex8(index.at(QStringLiteral("qv0")))));
}

TEST_F(NetnsTest, TheBypassRouteIsAddedAndRemovedInTheKernelTable)
{
    buildNetwork();
    // A host route to a neighbouring address must survive the removal untouched.
    ASSERT_TRUE(sh("ip route add 203.0.113.6 via 192.0.2.1"));
    makeControl();
    ASSERT_TRUE(control->onRouteModeChanged(combo.currentIndex()).ok());
    EXPECT_EQ(control->routeList()[0].gateway, QStringLiteral("192.0.2.1"));

    control->addBypassRoutes();
    control->addBypassRoutes(); // a second time changes nothing
    QJsonArray bypass = ipJson("-4 route show 203.0.113.5/32");
    // Exactly one route means the second add did not stack a duplicate.
    ASSERT_EQ(bypass.size(), 1);
    EXPECT_EQ(bypass[0][QStringLiteral("gateway")].toString(), QStringLiteral("192.0.2.1"));
    EXPECT_EQ(bypass[0][QStringLiteral("dev")].toString(), QStringLiteral("qv0"));
    // A successful add reports nothing.
    EXPECT_EQ(label.text(), QStringLiteral("未连接"));

    control->removeBypassRoutes();
    EXPECT_TRUE(ipJson("-4 route show 203.0.113.5/32").isEmpty());
    EXPECT_EQ(ipJson("-4 route show default").size(), 1);
    EXPECT_EQ(ipJson("-4 route show 203.0.113.6/32").size(), 1);
    control->removeBypassRoutes(); // nothing left to remove
    EXPECT_EQ(ipJson("-4 route show table main").size(), 4);
}

// The DNS control finds the local adapter in the kernel's tables by the recorded gateway and
// changes its servers in a resolver file (one of the test's: the resolver-file tests cover the
// system's path), then puts the file before back.
TEST_F(NetnsTest, TheLocalAdaptersServersChangeInTheResolverFile)
{
    buildNetwork();
    makeControl();
    ASSERT_TRUE(control->onRouteModeChanged(combo.currentIndex()).ok());
    QTemporaryDir folder;
    const std::string file = (folder.path() + QStringLiteral("/resolv.conf")).toStdString();
    // The file holds one server, so the restore check below is exact to the byte.
    const std::string before = "search lan\nnameserver 192.0.2.53\n";
    {
        FILE* out = std::fopen(file.c_str(), "w");
        ASSERT_NE(out, nullptr);
        std::fputs(before.c_str(), out);
        std::fclose(out);
    }
    // Returns empty text if the file cannot be opened.
    const auto read = [&file] {
        std::string text;
        if (FILE* in = std::fopen(file.c_str(), "r")) {
            char buffer[4096];
            std::size_t n = 0;
            while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
                text.append(buffer, n);
            }
            std::fclose(in);
        }
        return text;
    };
    platform::ResolverFileDns dns(file);
    platform::SimRas ras(platform::SimScenario::builtIn(),
                         std::make_unique<platform::ManualTimers>());
    // DnsControl finds the adapter through the recorded gateway, read from the kernel by *ip.
    DnsControl dnsControl(state, prompt, *ip, ras, dns, control->routeList());

    dnsControl.readLocalDns();
    EXPECT_EQ(dnsControl.savedLocalDnsKind(), QStringLiteral("3"));
    // The saved server is the one the file held before.
    EXPECT_EQ(dnsControl.savedLocalDns(), QStringLiteral("192.0.2.53"));
    ASSERT_TRUE(dnsControl.setLocalDns(QStringLiteral("8.8.8.8,8.8.4.4")).ok());
    ASSERT_TRUE(dnsControl.setVpnDns(QStringLiteral("8.8.8.8,8.8.4.4")).ok()); // not connected
    const std::string chosen = read();
    // The new servers come first, and the old one stays after them.
    EXPECT_EQ(platform::ResolverFileDns::nameservers(chosen),
              (std::vector<std::string>{"8.8.8.8", "8.8.4.4", "192.0.2.53"}));
    // A marker line names the adapter, qv0, and the servers set on it.
    EXPECT_NE(chosen.find("# qvclient adapter qv0 8.8.8.8 8.8.4.4\n"), std::string::npos) << chosen;
    ASSERT_TRUE(dnsControl.restoreLocalDns().ok());
    // After the restore the file is byte for byte the text written at the start.
    EXPECT_EQ(read(), before);
    // Nothing on this path showed a message box.
    EXPECT_TRUE(prompt.boxes.empty());
}

TEST_F(NetnsTest, DelroutesAlsoRemovesBypassRoutesThatSomeoneElseAdded)
{
    buildNetwork();
    // Two foreign routes to the bypass address, with different metrics and protocols. The removal
    // must take both of them.
    ASSERT_TRUE(sh("ip route add 203.0.113.5 dev qv0 metric 7"));
    ASSERT_TRUE(sh("ip route add 203.0.113.5 via 192.0.2.1 metric 9 proto static"));
    makeControl();
    ASSERT_TRUE(control->onRouteModeChanged(combo.currentIndex()).ok());
    control->removeBypassRoutes();
    EXPECT_TRUE(ipJson("-4 route show 203.0.113.5/32").isEmpty());
    EXPECT_EQ(ipJson("-4 route show default").size(), 1);
}

// The client changing routes itself marks the bypass route as its own; a run killed before it
// removed the route leaves it, and the next start removes it, and only it.
TEST_F(NetnsTest, ABypassRouteAKilledClientLeftGoesAtTheNextStart)
{
    buildNetwork();
    // A static route that is not the client's must survive the clean-up at start.
    ASSERT_TRUE(sh("ip route add 203.0.113.9 via 192.0.2.1 proto static"));
    // This helper marks its own routes. It is given an empty callback.
    ip = platform::openClientRouteTable({});
    makeControl();
    ASSERT_TRUE(control->onRouteModeChanged(combo.currentIndex()).ok());
    control->addBypassRoutes();
    QJsonArray bypass = ipJson("-4 route show 203.0.113.5/32");
    ASSERT_EQ(bypass.size(), 1);
    // Protocol 177 is the mark that the next opening looks for.
    EXPECT_EQ(bypass[0][QStringLiteral("protocol")].toString(), QStringLiteral("177"));
    control.reset(); // killed: nothing is removed
    ip.reset();

    std::vector<std::string> told;
    // Opening again removes the leftover route and tells the callback how many routes it removed.
    ip = platform::openClientRouteTable([&told](const std::string& text) { told.push_back(text); });
    EXPECT_TRUE(ipJson("-4 route show 203.0.113.5/32").isEmpty());
    EXPECT_EQ(ipJson("-4 route show 203.0.113.9/32").size(), 1) << "another's route stays";
    EXPECT_EQ(ipJson("-4 route show default").size(), 1);
    ASSERT_EQ(told.size(), 1u);
    // The text counts exactly the one route removed.
    EXPECT_NE(told[0].find("1 route"), std::string::npos) << told[0];
}

TEST_F(NetnsTest, AGatewayWithoutNeighbourEntryStillGetsItsRoute)
{
    buildNetwork();
    ASSERT_TRUE(sh("ip neigh del 192.0.2.1 dev qv0"));
    makeControl();
    ASSERT_TRUE(control->onRouteModeChanged(combo.currentIndex()).ok());
    control->addBypassRoutes(); // with the unknown interface 65540: the kernel picks the device
    const QJsonArray bypass = ipJson("-4 route show 203.0.113.5/32");
    ASSERT_EQ(bypass.size(), 1);
    // Given the unknown interface, the kernel still chose qv0 for the route.
    EXPECT_EQ(bypass[0][QStringLiteral("dev")].toString(), QStringLiteral("qv0"));
}

TEST_F(NetnsTest, WithoutTheRightToChangeRoutesTheKernelsRefusalIsTold)
{
    buildNetwork();
    // A child that has given up root asks for the route; the parent checks the kernel table.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int code = 0;
        // The group is dropped first, because once the user id is no longer root the process may
        // not change its group.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) {
            ::_exit(10);
        }
        // Made after dropping root, so every request goes out without rights.
        platform::NetlinkIpHelper helper;
        if (!helper.load()) {
            ::_exit(11);
        }
        auto table = helper.routes(); // reading needs no rights
        if (!table || table.value().empty()) {
            ::_exit(12);
        }
        // A copy of a real route, pointed at the bypass host, so that only the missing right can
        // fail.
        platform::RouteEntry row = table.value().front();
        row.destination = address(203, 0, 113, 5);
        row.mask = 0xFFFFFFFFu;
        const platform::RouteStatus added = helper.createRoute(row);
        if (added.ok()) {
            code = 13;
        } else if (!added.error().accessDenied) {
            code = 14;
        }
        // Removing a route that exists must also be refused, and the refusal reported as a lack of
        // rights.
        const platform::RouteStatus removed = helper.deleteRoute(table.value().front());
        if (removed.ok() || !removed.error().accessDenied) {
            // The first failure code is kept and not overwritten.
            code = code != 0 ? code : 15;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10-12 setup, 13 added, 14/15 not told as a refusal";
    // The parent checks that the child changed nothing in the kernel table.
    EXPECT_TRUE(ipJson("-4 route show 203.0.113.5/32").isEmpty());
    EXPECT_EQ(ipJson("-4 route show default").size(), 1);
}

TEST_F(NetnsTest, RoutesTheKernelCannotTakeAreRefusedWithItsReason)
{
    buildNetwork();
    platform::RouteEntry row;
    row.destination = address(203, 0, 113, 5);
    row.mask = address(255, 0, 255, 255); // not contiguous
    row.nextHop = address(192, 0, 2, 1);
    platform::RouteStatus result = ip->createRoute(row);
    ASSERT_FALSE(result.ok());
    // A malformed route is refused for another reason than rights, and the kernel's message is
    // passed on.
    EXPECT_FALSE(result.error().accessDenied);
    EXPECT_FALSE(result.error().message.empty());

    row.mask = 0xFFFFFFFFu;
    // No next hop and an unknown interface leave the kernel with no link for the route.
    row.nextHop = 0; // on the link, but no link named
    row.ifIndex = kUnknownInterfaceIndex;
    EXPECT_FALSE(ip->createRoute(row).ok());
    // Neither request left a route behind.
    EXPECT_TRUE(ipJson("-4 route show 203.0.113.5/32").isEmpty());
}

} // namespace
