// SPDX-License-Identifier: GPL-3.0-or-later
// Every request of the client against the running service, read back the way the client reads
// it: replies decoded from the Chinese code page, fields cut with the client's own helpers,
// scrambled values decoded with the client's own decoders.
#include "common/text_helpers.h"
#include "http_client.h"
#include "server/service.h"
#include "support/service_process.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// Common prefix for the account-request paths built below; langPath and listTarget both start from
// it, while the HTML pages use a different prefix.
const std::string kBase = "/sysadmin/useradmin/";

// "usercheckqv85" + "" / "_en" / "_tw" + ".php"
std::string langPath(const std::string& name, const std::string& suffix)
{
    // For example, ("usercheckqv85", "_en") gives "/sysadmin/useradmin/usercheckqv85_en.php". No
    // check is made that the suffix is one the service knows; the robustness tests expect unknown
    // suffixes to get 404.
    return kBase + name + suffix + ".php";
}

// fromStdString reads the bytes as UTF-8, so the tests pass it text() rather than body wherever
// non-ASCII reply text is compared.
QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

// A fresh ServiceProcess is started for each test. If start fails, the ASSERT in SetUp ends the
// test and shows errorText().
class ServiceProtocol : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(service.start()) << service.errorText(); }

    std::string listTarget(const std::string& name, const std::string& suffix,
                           const std::string& user, const std::string& password) const
    {
        // The viewstr key comes from server::listKey, which is derived from the user and password.
        // A wrong password or unknown user therefore yields a key that does not match the account,
        // and the list test expects an empty body. The doubled "&&" is kept as every list target
        // in these tests sends it.
        return langPath(name, suffix) + "?viewstr=" + server::listKey(user, password) +
               "&&viewuser=" + user;
    }

    // Owned by the fixture, so the process lasts exactly one test.
    ServiceProcess service;
};

} // namespace

// The two listening ports must give identical netcheck answers. Each reply is split at '|' into
// five fields, and each field is then split the way the client's discovery code splits it.
TEST_F(ServiceProtocol, NetCheckGivesTheFiveFieldsOnBothPorts)
{
    // SCOPED_TRACE tags any failure with the port that produced it.
    for (const int port : {8006, 8005}) {
        SCOPED_TRACE(port);
        const HttpReply r = httpGet(service, kBase + "netcheckqv85.php", port);
        ASSERT_EQ(r.status, 200);
        // Cut exactly as the client's host discovery does.
        const QStringList p = SplitFields(q(r.text()), QStringLiteral("|"), 5);
        // The first field holds an address pair joined by '-', and the second holds version and
        // mode joined by '-'. The seeded test below shows which seed key fills each position.
        const QStringList a = SplitFields(p[0], QStringLiteral("-"), 5);
        const QStringList b = SplitFields(p[1], QStringLiteral("-"), 5);
        // The fourth field wraps the download address in parentheses. Splitting at '(' and then at
        // ')' leaves the bare address.
        const QStringList c = SplitFields(p[3], QStringLiteral("("), 5);
        EXPECT_EQ(a[0], QStringLiteral("127.0.0.1")); // as the service sees the test
        // Second address of the pair; it comes from the default seed.
        EXPECT_EQ(a[1], QStringLiteral("203.0.113.80"));
        EXPECT_EQ(b[0], QStringLiteral("8.5"));
        EXPECT_EQ(b[1], QStringLiteral("1"));
        EXPECT_EQ(p[2], q(service.checkHost())); // later requests come back to 8006
        EXPECT_EQ(SplitFields(c[0], QStringLiteral(")"), 5)[0],
                  QStringLiteral("http://www.qivora.net/download/qvclient-setup.exe"));
        // Fifth field. In the seeded test below it carries the seed's rotation value, so here it
        // shows the default seed's value.
        EXPECT_EQ(p[4], QStringLiteral("2"));
    }
}

TEST(ServiceNetCheck, ServiceHostOptionAndSeedValuesAreHandedOut)
{
    ServiceOptions options;
    // Replaces the third field, which the fixture test compares with service.checkHost().
    options.serviceHost = "accounts.example:8006";
    options.seedText = "[service]\npublic_ip = 198.51.100.7\nbypass_ip = 198.51.100.9\n"
                       "latest_version = 8.6\nupdate_mode = 3\nrotation = 1\n"
                       "download_url = http://d.example/x.exe\n";
    ServiceProcess service(options);
    ASSERT_TRUE(service.start()) << service.errorText();
    // Compared as one exact string, so field order, separators and parentheses are all fixed.
    EXPECT_EQ(httpGet(service, kBase + "netcheckqv85.php").text(),
              "198.51.100.7-198.51.100.9|8.6-3|accounts.example:8006|(http://d.example/x.exe)|1");
}

TEST_F(ServiceProtocol, UserCheckAnswersEachAccountStateInEachLanguage)
{
    struct Case
    {
        std::string name, password, reply;
    };
    // Each entry is a name, a password and the exact refusal word expected. "DEMO" shows that name
    // matching is case-sensitive. The empty name and password get a refusal word rather than an
    // HTTP error. The other accounts come from the seed in states that give "expire" or "useup".
    const std::vector<Case> refusals = {{"demo", "wrong", "error"},
                                        {"nobody", "demo123", "error"},
                                        {"", "", "error"},
                                        {"DEMO", "demo123", "error"},
                                        {"old", "old1234", "expire"},
                                        {"broken", "broken1", "expire"},
                                        {"trial", "trial123", "useup"}};
    // Every refusal is tried on all three language paths. Since the body is compared exactly, the
    // refusal words must not be translated.
    for (const std::string suffix : {"", "_en", "_tw"}) {
        for (const auto& c : refusals) {
            SCOPED_TRACE(suffix + " " + c.name + "/" + c.password);
            const HttpReply r = httpPost(service, langPath("usercheckqv85", suffix),
                                         {{"UserID", c.name}, {"Upassword", c.password}});
            EXPECT_EQ(r.status, 200);
            // Raw body, because the refusal words are ASCII.
            EXPECT_EQ(r.body, c.reply);
        }
    }
    // Success: the account information, in the language of the path.
    const Fields demo = {{"UserID", "demo"}, {"Upassword", "demo123"}};
    const std::string zh = httpPost(service, langPath("usercheckqv85", ""), demo).text();
    const std::string en = httpPost(service, langPath("usercheckqv85", "_en"), demo).text();
    const std::string tw = httpPost(service, langPath("usercheckqv85", "_tw"), demo).text();
    EXPECT_NE(zh.find("剩余天数：365"), std::string::npos) << zh;
    EXPECT_NE(en.find("Days left: 365"), std::string::npos) << en;
    // The _tw reply must equal the zh reply passed through ToTraditional. The next check then
    // fails a service that returns the zh text unchanged for _tw.
    EXPECT_EQ(q(tw), ToTraditional(q(zh)));
    EXPECT_NE(q(tw), q(zh));
}

TEST_F(ServiceProtocol, ExpiryCheckGivesTheLabelTheClientLooksFor)
{
    // Per the check on parts[1] below, "soon" has two days left on the service's starting clock.
    const Fields soon = {{"UserID", "soon"}, {"Upassword", "soon123"}};
    // The client cuts at ':' and looks for its label in the first part.
    const struct
    {
        std::string suffix;
        QString label;
    } forms[] = {{"", QStringLiteral("剩余天数")},
                 {"_en", QStringLiteral("remaind day")},
                 {"_tw", ToTraditional(QStringLiteral("剩余天数"))}};
    for (const auto& f : forms) {
        SCOPED_TRACE(f.suffix);
        // parts[0] holds the label text and parts[1] the day count.
        const QStringList parts =
            SplitFields(q(httpPost(service, langPath("datecheckqv85", f.suffix), soon).text()),
                        QStringLiteral(":"), 5);
        // ContainsText rather than equality, so text around the label is allowed.
        EXPECT_TRUE(ContainsText(parts[0], f.label)) << parts[0].toStdString();
        EXPECT_EQ(parts[1], QStringLiteral("2"));
    }
    // The expiry check uses the same refusal words as the user check; only the _en path is tried
    // here.
    for (const auto& [name, password, reply] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"old", "old1234", "expire"},
             {"trial", "trial123", "useup"},
             {"demo", "nope", "error"}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(httpPost(service, langPath("datecheckqv85", "_en"),
                           {{"UserID", name}, {"Upassword", password}})
                      .body,
                  reply);
    }
    // The day count follows the service's calendar: two days on, the account has run out.
    ASSERT_TRUE(service.advanceClock(3 * 86400));
    // Three days (259,200 s) past an account with two days left. Both the expiry check and the
    // user check now answer "expire", so the advanced clock persists for later requests.
    EXPECT_EQ(httpPost(service, langPath("datecheckqv85", ""), soon).body, "expire");
    EXPECT_EQ(httpPost(service, langPath("usercheckqv85", ""), soon).body, "expire");
}

TEST_F(ServiceProtocol, LineListsCarryTheCatalogueWithScrambledAddresses)
{
    // Both list requests must give the same catalogue and the same handling of keys.
    for (const std::string name : {"vpnlistqv85", "flushvpnlistqv85"}) {
        SCOPED_TRACE(name);
        const HttpReply zh = httpGet(service, listTarget(name, "", "demo", "demo123"));
        ASSERT_EQ(zh.status, 200);
        const std::string text = zh.text();
        // Sections and entries in the seed's order, the address field decoded by the client.
        EXPECT_EQ(text.rfind("[华东]\r\n上海电信01=", 0), 0u) << text;
        EXPECT_NE(text.find("\r\n[华南]\r\n"), std::string::npos);
        // The entry value runs from just after "上海联通02=" up to the next "\r\n". The substr length
        // is that line end minus the entry start minus the key length.
        const auto entry = text.find("上海联通02=");
        ASSERT_NE(entry, std::string::npos);
        const std::string value =
            text.substr(entry + std::string("上海联通02=").size(),
                        text.find("\r\n", entry) - entry - std::string("上海联通02=").size());
        // Comma-separated fields: [0] is the scrambled address, decoded here with the client's
        // UnscrambleB; [1] is a percentage; [3] is a count. Field [2] is not checked.
        const QStringList fields = SplitFields(q(value), QStringLiteral(","), 5);
        EXPECT_EQ(UnscrambleB(fields[0]), QStringLiteral("10.86.1.12"));
        EXPECT_EQ(fields[1], QStringLiteral("95%"));
        EXPECT_EQ(fields[3], QStringLiteral("2"));

        // The English list translates both section names and entry names.
        const std::string en = httpGet(service, listTarget(name, "_en", "demo", "demo123")).text();
        EXPECT_EQ(en.rfind("[East China]\r\nShanghai Telecom 01=", 0), 0u) << en;
        const std::string tw = httpGet(service, listTarget(name, "_tw", "demo", "demo123")).text();
        // The whole Traditional list must be ToTraditional of the zh list, with a spot check on
        // one section name.
        EXPECT_EQ(q(tw), ToTraditional(q(text)));
        EXPECT_NE(tw.find("[華東]"), std::string::npos);

        // A key that does not belong to the account, or no such account: an empty list.
        for (const std::string& target :
             {langPath(name, "") + "?viewstr=00000000&&viewuser=demo",
              listTarget(name, "", "demo", "wrong"), listTarget(name, "", "ghost", "demo123")}) {
            SCOPED_TRACE(target);
            const HttpReply r = httpGet(service, target);
            EXPECT_EQ(r.status, 200);
            EXPECT_EQ(r.body, "");
        }
    }
}

TEST_F(ServiceProtocol, LineCheckIssuesCredentialsTheClientCanDecode)
{
    // One code derived from the account name and password is reused for every line checked below.
    const std::string code = server::dialCheckCode("demo", "demo123");
    // Posts to port 8006 with a 4000 timeout and returns the raw body, so the callers can either
    // split it or compare it with a token.
    auto check = [&](const std::string& server, const std::string& checkCode) {
        return httpPost(service, kBase + "ipcheckqv85.php",
                        {{"serverip", server},
                         {"username", "demo"},
                         {"Upassword", "demo123"},
                         {"checkcode", checkCode}},
                        8006, 4000)
            .body;
    };
    // The separators are taken from the service's own constants and converted to QString so
    // SplitFields can use them.
    const QString issuedSep = q(std::string(server::kIssuedSeparator));
    const QString nameSep = q(std::string(server::kNameOnlySeparator));

    // Mark 2: name and password issued, decoded as the client does.
    const QString reply = q(check("10.86.1.11", code));
    const QStringList parts = SplitFields(reply, issuedSep, 5);
    // Guards the indexing below: an empty password part means the reply was not a mark-2
    // credential pair.
    ASSERT_FALSE(parts[1].isEmpty()) << reply.toStdString();
    // The name is Base64-encoded twice, so it is decoded twice.
    const QString name = Base64DecodeText(Base64DecodeText(parts[0]));
    // UnscrambleA recovers the password, which must be 12 characters long.
    const QString password = UnscrambleA(parts[1]);
    EXPECT_TRUE(name.endsWith(QStringLiteral("-demo"))) << name.toStdString();
    EXPECT_EQ(password.size(), 12);
    // The same line gives the same credentials; another line other ones.
    EXPECT_EQ(q(check("10.86.1.11", code)), reply);
    // A different line address must yield a different decoded password.
    EXPECT_NE(UnscrambleA(SplitFields(q(check("10.86.3.11", code)), issuedSep, 5)[1]), password);

    // Mark 0: the own-credentials token, exactly.
    EXPECT_EQ(check("10.86.1.31", code), std::string(server::kOwnCredentials));

    // Mark 8: a name after the second separator, no password.
    const QString nameOnly = q(check("10.86.2.31", code));
    // In a name-only reply the part after the issued separator is empty. The name is found instead
    // after the name-only separator and is double-Base64 like the pair name.
    EXPECT_TRUE(SplitFields(nameOnly, issuedSep, 5)[1].isEmpty());
    const QString issued = Base64DecodeText(Base64DecodeText(SplitFields(nameOnly, nameSep, 5)[1]));
    EXPECT_TRUE(issued.endsWith(QStringLiteral("-demo"))) << issued.toStdString();

    // Refusals leave the client without a name.
    EXPECT_EQ(check("10.86.1.11", std::string(32, '0')), "error");
    // A line address the service does not know gets "error" even with a valid code.
    EXPECT_EQ(check("10.99.99.99", code), "error");
    // An expired account gets "expire" even with its own valid check code. This call uses the
    // default port and timeout.
    EXPECT_EQ(httpPost(service, kBase + "ipcheckqv85.php",
                       {{"serverip", "10.86.1.11"},
                        {"username", "old"},
                        {"Upassword", "old1234"},
                        {"checkcode", server::dialCheckCode("old", "old1234")}})
                  .body,
              "expire");
}

TEST_F(ServiceProtocol, HeartbeatEnforcesTheComputerLimit)
{
    // Only the account and the reporting computer's address vary; the server, client address, id
    // and traffic counters stay fixed across calls.
    auto beat = [&](const std::string& account, const std::string& computer) {
        return httpPost(service, kBase + "statuscheckqv85.php",
                        {{"serverip", "10.86.1.11"},
                         {"userpeerip", computer},
                         {"clientip", "192.168.0.2"},
                         {"uniqueid", "2026121213000012345678"},
                         {"username", account},
                         {"xmitdata", "1500"},
                         {"recvdata", "9000"},
                         {"onlinetime", "65000"}})
            .body;
    };
    // The word returned when an account already has its full number of computers online.
    const std::string token(server::kTooManyComputers);
    // "soon" may have one computer online: the first keeps its place, a second is told off.
    EXPECT_EQ(beat("soon", "198.51.100.1"), "ok");
    // A second computer is refused while the first is within the online window. A computer already
    // counted is accepted again (next line), so repeat beats never push an account over its limit.
    EXPECT_EQ(beat("soon", "198.51.100.2"), token);
    EXPECT_EQ(beat("soon", "198.51.100.1"), "ok");
    // "demo" may have two.
    EXPECT_EQ(beat("demo", "198.51.100.1"), "ok");
    EXPECT_EQ(beat("demo", "198.51.100.2"), "ok");
    // The third distinct computer for "demo" is refused, while the second one, already counted, is
    // accepted again.
    EXPECT_EQ(beat("demo", "198.51.100.3"), token);
    EXPECT_EQ(beat("demo", "198.51.100.2"), "ok");
    // A computer that stopped reporting is no longer online.
    ASSERT_TRUE(service.advanceClock(server::kOnlineWindowSeconds + 60));
    // After kOnlineWindowSeconds + 60, the earlier beats fall outside the window. The place goes
    // to the first computer to report, and the order of the "soon" checks above is reversed.
    EXPECT_EQ(beat("soon", "198.51.100.2"), "ok");
    EXPECT_EQ(beat("soon", "198.51.100.1"), token);
    // An unknown account gets "error" rather than the limit word.
    EXPECT_EQ(beat("ghost", "198.51.100.1"), "error");
}

TEST_F(ServiceProtocol, PagesAreChineseHtml)
{
    // Each page must be served as UTF-8 HTML marked as simplified Chinese.
    for (const std::string page : {"maintop.htm", "news.htm", "top.htm", "right.htm"}) {
        SCOPED_TRACE(page);
        const HttpReply r = httpGet(service, "/qvclient/" + page);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.contentType, "text/html; charset=utf-8");
        EXPECT_NE(r.body.find("<html lang=\"zh-CN\">"), std::string::npos);
    }
    // The news page mentions a region name that also appears in the line catalogue.
    EXPECT_NE(httpGet(service, "/qvclient/news.htm").body.find("华东"), std::string::npos);
}

TEST_F(ServiceProtocol, LogRecordsEachRequestWithItsFieldsInOrder)
{
    // Clearing first means requests() holds only the two requests made below.
    service.clearLog();
    // The second value arrives in the Chinese code page, the third as UTF-8.
    httpPostRaw(service, kBase + "usercheckqv85_en.php",
                "Upassword=x&UserID=%C9%CF%BA%A3&Extra=%E4%B8%8A%E6%B5%B7",
                "application/x-www-form-urlencoded", 8005);
    // The GET's query string stays part of the logged path here. With logValues off, the
    // ServiceLog test expects it split into a separate query array instead.
    httpGet(service, kBase + "vpnlistqv85.php?viewstr=k&&viewuser=u");
    // Parsed log entries, in the order the requests arrived.
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2);
    const QJsonObject post = requests[0];
    // The POST went to port 8005, so its listen field is the fallback host.
    EXPECT_EQ(post[QStringLiteral("listen")].toString(), q(service.fallbackHost()));
    EXPECT_EQ(post[QStringLiteral("method")].toString(), QStringLiteral("POST"));
    EXPECT_EQ(post[QStringLiteral("path")].toString(), q(kBase + "usercheckqv85_en.php"));
    EXPECT_EQ(post[QStringLiteral("content_type")].toString(),
              QStringLiteral("application/x-www-form-urlencoded"));
    // [name, value] pairs kept in body order, which is why Upassword comes first exactly as sent.
    const QJsonArray form = post[QStringLiteral("form")].toArray();
    ASSERT_EQ(form.size(), 3);
    EXPECT_EQ(form[0].toArray()[0].toString(), QStringLiteral("Upassword"));
    // Both encodings of the value must be stored as the same Unicode text.
    EXPECT_EQ(form[1].toArray()[1].toString(), QStringLiteral("上海"));
    EXPECT_EQ(form[2].toArray()[1].toString(), QStringLiteral("上海"));
    const QJsonObject get = requests[1];
    EXPECT_EQ(get[QStringLiteral("path")].toString(),
              q(kBase + "vpnlistqv85.php?viewstr=k&&viewuser=u"));
    // The log records the User-Agent and Accept headers of the GET.
    EXPECT_EQ(get[QStringLiteral("user_agent")].toString(), QStringLiteral("iisuser_class"));
    EXPECT_EQ(get[QStringLiteral("accept")].toString(), QStringLiteral("text/html, */*"));
    // The query fields of a GET do not go into the form array.
    EXPECT_TRUE(get[QStringLiteral("form")].toArray().isEmpty());
}
