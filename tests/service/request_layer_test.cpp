// SPDX-License-Identifier: GPL-3.0-or-later
// Language paths, the net check reply and host discovery over the fixed ports.
#include "common/app_state.h"
#include "service/digests.h"
#include "service/hosts.h"
#include "service/loopback_server.h"
#include "service/request_layer.h"

#include <gtest/gtest.h>

namespace qv::service {
namespace {

TEST(LanguagePath, InsertsTheLanguageBeforePhp)
{
    // Only codes 3 (_tw) and 2 (_en) change the path; 1, 0 and an unknown 7 keep the base. The
    // suffix goes before the last ".php" only, and a path without ".php" is left alone.
    const struct
    {
        const char* base;
        int code;
        const char* path;
    } cases[] = {
        {"/sysadmin/useradmin/usercheckqv85.php", 3, "/sysadmin/useradmin/usercheckqv85_tw.php"},
        {"/sysadmin/useradmin/usercheckqv85.php", 2, "/sysadmin/useradmin/usercheckqv85_en.php"},
        {"/sysadmin/useradmin/usercheckqv85.php", 1, "/sysadmin/useradmin/usercheckqv85.php"},
        {"/sysadmin/useradmin/usercheckqv85.php", 0, "/sysadmin/useradmin/usercheckqv85.php"},
        {"/sysadmin/useradmin/usercheckqv85.php", 7, "/sysadmin/useradmin/usercheckqv85.php"},
        {"/a.php/b.php", 2, "/a.php/b_en.php"},
        {"/qvclient/top.htm", 2, "/qvclient/top.htm"},
    };
    for (const auto& c : cases) {
        // The trace names both the path and the code, since one path is tried with several codes.
        SCOPED_TRACE(std::string(c.base) + " " + std::to_string(c.code));
        EXPECT_EQ(LanguagePath(QString::fromLatin1(c.base), c.code), QString::fromLatin1(c.path));
    }
}

TEST(LineListUrl, KeepsTheDoubledAmpersandAndEncodesTheName)
{
    // The list key goes into the query as given, and code 3 adds the _tw suffix.
    EXPECT_EQ(lineListUrl(QStringLiteral("svc:8006"), 3, QStringLiteral("0a1b2c3d"),
                          QStringLiteral("bob")),
              QStringLiteral("http://svc:8006/sysadmin/useradmin/vpnlistqv85_tw.php"
                             "?viewstr=0a1b2c3d&&viewuser=bob"));
    // A name cannot add fields to the query or cut it short, and the refresh asks for the
    // same account as the first list does.
    const QString name = QStringLiteral("a&viewuser=b#");
    // Worked example: "a&viewuser=b#" becomes a%26viewuser%3Db%23, with "&", "=" and "#" escaped,
    // so the whole name stays a single viewuser value.
    EXPECT_EQ(lineListUrl(QStringLiteral("svc"), 0, QStringLiteral("k"), name),
              QStringLiteral("http://svc/sysadmin/useradmin/vpnlistqv85.php"
                             "?viewstr=k&&viewuser=a%26viewuser%3Db%23"));
    // The refresh uses its own flush path with the _en suffix for code 2, and the same encoded
    // name as the first list.
    EXPECT_EQ(lineListRefreshUrl(QStringLiteral("svc"), 2, QStringLiteral("k"), name),
              QStringLiteral("http://svc/sysadmin/useradmin/flushvpnlistqv85_en.php"
                             "?viewstr=k&&viewuser=a%26viewuser%3Db%23"));
    // Code 1 adds no suffix, and the space in the name becomes %20.
    EXPECT_EQ(
        lineListRefreshUrl(QStringLiteral("svc"), 1, QStringLiteral("k"), QStringLiteral("张 三")),
        QStringLiteral("http://svc/sysadmin/useradmin/flushvpnlistqv85.php"
                       "?viewstr=k&&viewuser=%E5%BC%A0%20%E4%B8%89"));
}

TEST(ServiceAddresses, EveryAddressHasItsHostPortAndLanguageForm)
{
    ServiceHosts hosts;
    hosts.check = QStringLiteral("check.example");
    hosts.fallback = QStringLiteral("fallback.example");
    hosts.banner = QStringLiteral("banner.example");
    hosts.notice = QStringLiteral("notice.example");
    // netCheckUrl adds port 8006 to the check host and fallbackNetCheckUrl adds 8005 to the
    // fallback host. serviceUrl uses the host as given, with or without a port, and adds a
    // language suffix only when a code is passed. Banner and notice pages get 8006.
    const std::pair<QString, const char*> cases[] = {
        {netCheckUrl(hosts), "http://check.example:8006/sysadmin/useradmin/netcheckqv85.php"},
        {fallbackNetCheckUrl(hosts),
         "http://fallback.example:8005/sysadmin/useradmin/netcheckqv85.php"},
        {serviceUrl(QStringLiteral("h:81"), path::UserCheck, 3),
         "http://h:81/sysadmin/useradmin/usercheckqv85_tw.php"},
        {serviceUrl(QStringLiteral("h"), path::ExpiryCheck, 2),
         "http://h/sysadmin/useradmin/datecheckqv85_en.php"},
        {serviceUrl(QStringLiteral("h"), path::Heartbeat),
         "http://h/sysadmin/useradmin/statuscheckqv85.php"},
        {serviceUrl(QStringLiteral("h"), path::LineCheck),
         "http://h/sysadmin/useradmin/ipcheckqv85.php"},
        {serviceUrl(QStringLiteral("h"), path::Register),
         "http://h/sysadmin/useradmin/user_self_new_saveqv85.php"},
        {serviceUrl(QStringLiteral("h"), path::TopUp),
         "http://h/sysadmin/useradmin/reckon_new_saveqv85.php"},
        {serviceUrl(QStringLiteral("h"), path::ChangePassword),
         "http://h/sysadmin/useradmin/mypass_saveqv85.php"},
        {serviceUrl(QStringLiteral("h"), path::MainTopPage), "http://h/qvclient/maintop.htm"},
        {serviceUrl(QStringLiteral("h"), path::NewsPage), "http://h/qvclient/news.htm"},
        {bannerPageUrl(hosts.banner), "http://banner.example:8006/qvclient/top.htm"},
        {noticePageUrl(hosts.notice), "http://notice.example:8006/qvclient/right.htm"},
        {officialTopUpUrl(QStringLiteral("http://site.example")),
         "http://site.example/col.jsp?id=104"},
    };
    for (const auto& [built, expected] : cases) {
        EXPECT_EQ(built, QString::fromLatin1(expected));
    }
}

TEST(DeriveDigests, MatchesKnownValues)
{
    // The expected values are fixed outputs. The name and password digests have 32 hex characters
    // and the list key 8. The second case, with non-ASCII input, also pins down how such text
    // becomes bytes before hashing.
    const struct
    {
        const char* name;
        const char* password;
        const char* nameDigest;
        const char* passwordDigest;
        const char* credentialDigest;
        const char* listKey;
    } cases[] = {
        {"demo", "demo123", "2b2ef6d11d2e5066fec02d36b1193b5b", "b87b9fbfdc60592cf8c33200ab106623",
         "294fc70151e8d8b9ef2103f661e50b15", "3bbed32f"},
        {"张三", "密码1", "ee293e03456d6eb51e7a7274a4c287eb", "a8d122c0a202598c78e6a910f1654e2a",
         "c9ae79c0573d7347a9e8b2b08c474791", "b9252d31"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SignInDigests d =
            deriveDigests(QString::fromUtf8(c.name), QString::fromUtf8(c.password));
        EXPECT_EQ(d.NameDigest, QString::fromLatin1(c.nameDigest));
        EXPECT_EQ(d.PasswordDigest, QString::fromLatin1(c.passwordDigest));
        EXPECT_EQ(d.CredentialDigest, QString::fromLatin1(c.credentialDigest));
        EXPECT_EQ(d.ListKey, QString::fromLatin1(c.listKey));
    }
}

// Only the check and fallback hosts are set; the banner and notice hosts keep their defaults.
ServiceHosts hostsFor(const std::string& check, const std::string& fallback)
{
    ServiceHosts hosts;
    hosts.check = QString::fromStdString(check);
    hosts.fallback = QString::fromStdString(fallback);
    return hosts;
}

TEST(ApplyNetCheck, ReadsEveryFieldAndTolleratesBrokenLayouts)
{
    const ServiceHosts hosts = hostsFor("check.test", "backup.test");
    // The reply layout is "ip-ip|version-mode|host|(url)|flag". With fallback false, host is the
    // reply's host and alternateHost is the fallback host plus ":8005". With fallback true the
    // roles swap: the fallback host becomes host and the reply's host becomes the alternate. In
    // "garbage", the whole reply lands in clientPublicIp.
    const struct
    {
        const char* reply;
        bool fallback;
        // clientPublicIp, bypassAddress, latestVersion, updateMode, host, alternateHost,
        // downloadUrl
        const char* expected[7];
        bool rotationOffered; // the last field is "2"
    } cases[] = {
        {"1.2.3.4-5.6.7.8|8.6-3|svc.test:8006|(http://dl.test/new.exe)|2",
         false,
         {"1.2.3.4", "5.6.7.8", "8.6", "3", "svc.test:8006", "backup.test:8005",
          "http://dl.test/new.exe"},
         true},
        {"1.2.3.4-5.6.7.8|8.5-1|svc.test|(x)|1",
         true,
         {"1.2.3.4", "5.6.7.8", "8.5", "1", "backup.test:8005", "svc.test", "x"},
         false},
        // Empty pieces are skipped, so fields shift; nothing is validated.
        {"1.2.3.4||svc.test",
         false,
         {"1.2.3.4", "", "svc.test", "", "", "backup.test:8005", ""},
         false},
        {"garbage", false, {"garbage", "", "", "", "", "backup.test:8005", ""}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        // A fresh AppState for each case, so no field from an earlier case can pass for a parsed
        // one.
        AppState state;
        applyNetCheck(state.service, QString::fromUtf8(c.reply), c.fallback, hosts);
        const QString got[] = {state.service.clientPublicIp, state.service.bypassAddress,
                               state.service.latestVersion,  state.service.updateMode,
                               state.service.host,           state.service.alternateHost,
                               state.service.downloadUrl};
        // Index i follows the field order listed in the case struct's comment.
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(got[i], QString::fromUtf8(c.expected[i])) << "field " << i;
        }
        EXPECT_EQ(state.service.rotationOffered, c.rotationOffered);
    }
}

class DiscoverHostsTest : public ::testing::Test
{
protected:
    // Each call gives a distinct address from a per-process counter, so the check and fallback
    // servers can bind the fixed ports without meeting other test programs.
    std::string checkAddress = test::uniqueLoopbackAddress();
    std::string fallbackAddress = test::uniqueLoopbackAddress();
    ServiceHosts hosts = hostsFor(checkAddress, fallbackAddress);
    AppState state;
};

void answerNetCheck(test::LoopbackServer& server, const std::string& reply)
{
    // Registers GET on path::NetCheck, the exact path DiscoverHosts requests, so no other route is
    // needed.
    server.Get(path::NetCheck, [reply](const httplib::Request&, httplib::Response& res) {
        res.set_content(reply, "text/plain");
    });
}

TEST_F(DiscoverHostsTest, TheCheckHostDecidesTheServiceHost)
{
    test::LoopbackServer check;
    answerNetCheck(check, "9.9.9.9-8.8.8.8|8.5-1|svc.test:8006|(http://dl)|2");
    ASSERT_TRUE(check.start(checkAddress, kMainPort));
    ASSERT_TRUE(DiscoverHosts(state, hosts));
    EXPECT_EQ(state.service.host, QStringLiteral("svc.test:8006"));
    EXPECT_EQ(state.service.alternateHost, QString::fromStdString(fallbackAddress + ":8005"));
    EXPECT_EQ(state.service.clientPublicIp, QStringLiteral("9.9.9.9"));
    // The check request is sent as the bare path, with no query.
    EXPECT_EQ(check.seen().at(0).target, std::string(path::NetCheck));
}

TEST_F(DiscoverHostsTest, TheFallbackHostAnswersWhenTheCheckHostIsDownOrFails)
{
    // Two ways for the check host to fail. With false, its server is never started, so the
    // connection is refused; with true, it answers 500.
    for (const bool checkAnswers500 : {false, true}) {
        SCOPED_TRACE(checkAnswers500 ? "check host answers 500" : "check host down");
        test::LoopbackServer check;
        check.Get(path::NetCheck,
                  [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
        if (checkAnswers500) {
            ASSERT_TRUE(check.start(checkAddress, kMainPort));
        }
        test::LoopbackServer fallback;
        answerNetCheck(fallback, "9.9.9.9-8.8.8.8|8.5-1|main.test:8006|(http://dl)|1");
        ASSERT_TRUE(fallback.start(fallbackAddress, kFallbackPort));
        // A fresh AppState each round; both servers are destroyed at the end of the round, which
        // frees the fixed ports for the next one.
        AppState fresh;
        ASSERT_TRUE(DiscoverHosts(fresh, hosts));
        // When the fallback answered, host becomes the fallback address with port 8005 and the
        // reply's host becomes the alternate.
        EXPECT_EQ(fresh.service.host, QString::fromStdString(fallbackAddress + ":8005"));
        EXPECT_EQ(fresh.service.alternateHost, QStringLiteral("main.test:8006"));
    }
}

TEST_F(DiscoverHostsTest, NoAnswerKeepsTheEarlierValues)
{
    state.service.host = QStringLiteral("earlier:8006");
    state.service.latestVersion = QStringLiteral("8.5");
    // No server is started on either address, so both requests fail, DiscoverHosts returns false,
    // and the earlier values must survive.
    EXPECT_FALSE(DiscoverHosts(state, hosts));
    EXPECT_EQ(state.service.host, QStringLiteral("earlier:8006"));
    EXPECT_EQ(state.service.latestVersion, QStringLiteral("8.5"));
}

} // namespace
} // namespace qv::service
