// SPDX-License-Identifier: GPL-3.0-or-later
// Fault switches, requests the service must refuse cleanly, many requests at once, and a
// process killed while it writes.
#include "http_client.h"
#include "server/service.h"
#include "support/service_process.h"

#include <QJsonArray>
#include <arpa/inet.h>
#include <atomic>
#include <gtest/gtest.h>
#include <limits>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace qv::test;

namespace {

// The same paths and seed account as in the limits tests.
const std::string kNetCheck = "/sysadmin/useradmin/netcheckqv85.php";
const std::string kUserCheck = "/sysadmin/useradmin/usercheckqv85.php";
const Fields kDemo = {{"UserID", "demo"}, {"Upassword", "demo123"}};

class ServiceRobustness : public ::testing::Test
{
protected:
    // A fresh service for each test; it stops when the fixture is destroyed.
    void SetUp() override { ASSERT_TRUE(service.start()) << service.errorText(); }
    ServiceProcess service;
};

} // namespace

TEST_F(ServiceRobustness, FaultSwitchesAtRunTime)
{
    // A host that refuses connections, while the other port still answers.
    ASSERT_TRUE(service.setFault(8006, "refuse"));
    // Status 0 means no HTTP reply at all. The other port still answers, so faults are set per
    // listener.
    EXPECT_EQ(httpGet(service, kNetCheck, 8006).status, 0);
    EXPECT_EQ(httpGet(service, kNetCheck, 8005).status, 200);
    // "none" clears the fault on this one port.
    ASSERT_TRUE(service.setFault(8006, "none"));
    EXPECT_EQ(httpGet(service, kNetCheck, 8006).status, 200);

    // A host that stalls: a client that waits less gets nothing, one that waits longer the reply.
    ASSERT_TRUE(service.setFault(8006, "stall:1500"));
    // The client waits 200 against a 1500 stall and gets nothing. The next client waits 5000 and
    // gets the real reply.
    EXPECT_EQ(httpPost(service, kUserCheck, kDemo, 8006, 200).status, 0);
    const HttpReply late = httpPost(service, kUserCheck, kDemo, 8006, 5000);
    EXPECT_EQ(late.status, 200);
    EXPECT_NE(late.text().find("剩余天数"), std::string::npos);

    // An HTTP error, and a fixed body, here only for the user check.
    ASSERT_TRUE(service.setFault(8006, "status:503"));
    // No port is given and the fault was set on 8006, so the default port of these helpers is
    // 8006.
    EXPECT_EQ(httpGet(service, kNetCheck).status, 503);
    // The third argument limits the body fault to user-check requests. Netcheck on the same port
    // and the user check on 8005 are unaffected.
    ASSERT_TRUE(service.setFault(8006, "body:useup", "usercheck"));
    EXPECT_EQ(httpPost(service, kUserCheck, kDemo).body, "useup");
    EXPECT_EQ(httpGet(service, kNetCheck).status, 200);
    EXPECT_EQ(httpPost(service, kUserCheck, kDemo, 8005).body.find("useup"), std::string::npos);

    // Removes the faults on every port at once.
    ASSERT_TRUE(service.clearFaults());
    EXPECT_NE(httpPost(service, kUserCheck, kDemo).text().find("剩余天数"), std::string::npos);
    // The faulted requests were received and logged all the same.
    EXPECT_GE(service.requests().size(), 8);
    // An unknown fault kind is rejected and setFault returns false.
    EXPECT_FALSE(service.setFault(8006, "explode"));
}

TEST(ServiceFaults, SwitchedOnAtStart)
{
    ServiceProcess probe; // only to learn a free address for the arguments
    ASSERT_TRUE(probe.start()) << probe.errorText();
    const std::string address = probe.address();
    // Stopping the probe frees the address so the next service can bind it.
    probe.stop();

    ServiceOptions options;
    options.address = address;
    // Each --fault takes "address:port=spec" and may be given more than once.
    options.extraArgs = {"--fault", address + ":8006=refuse", "--fault",
                         address + ":8005=body:hello"};
    ServiceProcess service(options);
    ASSERT_TRUE(service.start()) << service.errorText();
    EXPECT_EQ(httpGet(service, kNetCheck, 8006).status, 0);
    EXPECT_EQ(httpGet(service, kNetCheck, 8005).body, "hello");
    // Switched off at run time like any other.
    ASSERT_TRUE(service.clearFaults());
    // Both ports behave normally again once clearFaults runs.
    EXPECT_EQ(httpGet(service, kNetCheck, 8006).status, 200);
    EXPECT_NE(httpGet(service, kNetCheck, 8005).body, "hello");
}

TEST(ServiceFaults, ATakenAddressEndsTheServiceAtOnce)
{
    ServiceProcess probe; // only to learn a free address
    ASSERT_TRUE(probe.start()) << probe.errorText();
    const std::string address = probe.address();
    probe.stop();

    // Someone else holds the fallback port: the first listener opens, the second cannot, and
    // the service must close the first one and end instead of waiting for ever.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(holder, 0);
    // SO_REUSEADDR lets the holder bind the port even if the probe's recent sockets on it are in
    // TIME_WAIT.
    int yes = 1;
    ::setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(8005);
    ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    // Binding and listening hold port 8005 on the service's address, so only the 8006 listener can
    // open.
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(::listen(holder, 1), 0);

    // Five fresh starts. Each must return false with the listen error in errorText rather than
    // hang.
    for (int attempt = 0; attempt < 5; ++attempt) {
        ServiceOptions options;
        options.address = address;
        ServiceProcess service(options);
        EXPECT_FALSE(service.start());
        EXPECT_NE(service.errorText().find("cannot listen"), std::string::npos)
            << service.errorText();
    }
    ::close(holder);
}

TEST_F(ServiceRobustness, BadRequestsAreRefusedCleanly)
{
    // 20 KiB, above the 16 KiB form limit, so it is expected to get 413.
    const std::string huge(20 * 1024, 'a');
    // Each reply is fetched when the vector is built. All the requests go out in list order before
    // any check runs.
    struct Case
    {
        std::string label;
        HttpReply reply;
        int status;
        std::string body; // checked when not empty
    };
    // A path without a language form gets 404, a method not allowed for the path gets 405, and a
    // non-form body gets 415. A missing field gets 400 naming that field. A hostile name, control
    // characters or broken percent escapes get "error", like a wrong account.
    const std::vector<Case> cases = {
        {"unknown path", httpGet(service, "/nothing/here.php"), 404, ""},
        {"unknown request", httpGet(service, "/sysadmin/useradmin/drop.php"), 404, ""},
        {"language form of a plain request",
         httpGet(service, "/sysadmin/useradmin/netcheckqv85_en.php"), 404, ""},
        {"unknown language", httpPost(service, "/sysadmin/useradmin/usercheckqv85_fr.php", kDemo),
         404, ""},
        {"GET of a form", httpGet(service, kUserCheck), 405, ""},
        {"POST of a list", httpPost(service, "/sysadmin/useradmin/vpnlistqv85.php", {}), 405, ""},
        {"PUT", httpRequest(service, "PUT", kUserCheck), 405, ""},
        {"not a form",
         httpPostRaw(service, kUserCheck, "{\"UserID\":\"demo\"}", "application/json"), 415, ""},
        {"missing field", httpPost(service, kUserCheck, {{"UserID", "demo"}}), 400,
         "missing field Upassword\n"},
        {"missing list key", httpGet(service, "/sysadmin/useradmin/vpnlistqv85.php?viewuser=demo"),
         400, ""},
        {"oversized body",
         httpPostRaw(service, kUserCheck, "UserID=" + huge, "application/x-www-form-urlencoded"),
         413, ""},
        {"hostile name",
         httpPost(service, kUserCheck, {{"UserID", "demo' --"}, {"Upassword", "x"}}), 200, "error"},
        {"control characters",
         httpPost(service, kUserCheck,
                  {{"UserID", std::string("de\0mo", 5)}, {"Upassword", "\r\n"}}),
         200, "error"},
        {"broken percent and bytes",
         httpPostRaw(service, kUserCheck, "UserID=%ZZ%&Upassword=%FF%FE%00",
                     "application/x-www-form-urlencoded"),
         200, "error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.reply.status, c.status);
        // An empty expected body means only the status is checked.
        if (!c.body.empty()) {
            EXPECT_EQ(c.reply.body, c.body);
        }
    }
    // Still serving, and every one of them was logged as valid JSON.
    EXPECT_NE(httpPost(service, kUserCheck, kDemo).text().find("剩余天数"), std::string::npos);
    // A non-empty object shows that the log line parsed as JSON.
    for (const auto& r : service.requests()) {
        EXPECT_FALSE(r.isEmpty());
    }
}

TEST_F(ServiceRobustness, AnOverLongFieldGetsTheRefusalWordOfItsRequest)
{
    // The client shows the wrong-account (or wrong-card) message for these words; an HTTP error
    // would reach the user as a network problem instead.
    const std::string longValue(300, 'a');
    const std::string admin = "/sysadmin/useradmin/";
    // Returns a copy of fields with the named field replaced. For example, with(kDemo, "UserID")
    // gives UserID of 300 'a's and Upassword demo123, and kDemo stays unchanged.
    auto with = [&](Fields fields, const std::string& name) {
        for (auto& [n, v] : fields) {
            if (n == name) {
                v = longValue;
            }
        }
        return fields;
    };
    const Fields topUp = {{"UserID", "demo"},
                          {"Upassword", "demo123"},
                          {"mycardid", "880000000000000001"},
                          {"mycardpass", "110000000001"}};
    const Fields change = {{"UserID", "demo"},
                           {"Upassword", "demo123"},
                           {"Upassword1", "newpass1"},
                           {"Upassword2", "newpass1"}};
    // Each request expects a specific refusal word with status 200: "error" for the user and
    // expiry checks, "1" or "2" for top-up, "1" or "0" for a password change, and an empty body
    // for the list.
    const struct
    {
        std::string label;
        HttpReply reply;
        std::string word;
    } cases[] = {
        {"user check, name", httpPost(service, kUserCheck, with(kDemo, "UserID")), "error"},
        {"user check, password (English)",
         httpPost(service, admin + "usercheckqv85_en.php", with(kDemo, "Upassword")), "error"},
        {"expiry check", httpPost(service, admin + "datecheckqv85.php", with(kDemo, "UserID")),
         "error"},
        {"top-up, account",
         httpPost(service, admin + "reckon_new_saveqv85.php", with(topUp, "Upassword")), "1"},
        {"top-up, card",
         httpPost(service, admin + "reckon_new_saveqv85.php", with(topUp, "mycardpass")), "2"},
        {"password change, account",
         httpPost(service, admin + "mypass_saveqv85.php", with(change, "UserID")), "1"},
        {"password change, new password",
         httpPost(service, admin + "mypass_saveqv85.php", with(change, "Upassword1")), "0"},
        {"line list",
         httpGet(service, admin + "vpnlistqv85.php?viewstr=" + longValue + "&&viewuser=demo"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.reply.status, 200);
        EXPECT_EQ(c.reply.body, c.word);
    }
    // Nothing was changed by them: the card is still unused and the password the old one.
    EXPECT_EQ(httpPost(service, admin + "reckon_new_saveqv85.php", topUp).body, "ok");
    // demo123 still works, so the over-long password change did not apply.
    EXPECT_NE(httpPost(service, kUserCheck, kDemo).text().find("剩余天数"), std::string::npos);
}

TEST(ServiceLog, KeepsFieldNamesAndLengthsButNoValueUnlessAskedTo)
{
    ServiceOptions options;
    // With values off, the log must keep field names and lengths only.
    options.logValues = false;
    ServiceProcess service(options);
    ASSERT_TRUE(service.start()) << service.errorText();
    // "s3cretPw" is 8 characters long, which is the length expected in the log below.
    httpPost(service, kUserCheck, {{"UserID", "demo"}, {"Upassword", "s3cretPw"}});
    httpPost(service, "/sysadmin/useradmin/reckon_new_saveqv85.php",
             {{"UserID", "demo"},
              {"Upassword", "demo123"},
              {"mycardid", "880000000000000002"},
              {"mycardpass", "110000000002"}});
    // The 8-character viewstr is expected to be logged as length 8 in the query array.
    httpGet(service, "/sysadmin/useradmin/vpnlistqv85.php?viewstr=k3y0f8ch&&viewuser=demo");

    const auto lines = service.logLines();
    // Three requests produce three log lines.
    ASSERT_EQ(lines.size(), 3u);
    // No secret may appear anywhere in the raw lines, including card numbers and the list key.
    for (const std::string secret :
         {"s3cretPw", "demo123", "110000000002", "880000000000000002", "k3y0f8ch"}) {
        for (const auto& line : lines) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }
    const auto requests = service.requests();
    // Pairs become [name, length]; form[1] is Upassword with length 8.
    const QJsonArray form = requests[0][QStringLiteral("form")].toArray();
    ASSERT_EQ(form.size(), 2);
    EXPECT_EQ(form[1].toArray()[0].toString(), QStringLiteral("Upassword"));
    EXPECT_EQ(form[1].toArray()[1].toInt(), 8);
    // The path is logged without its query, and the query becomes its own [name, length] array.
    EXPECT_EQ(requests[2][QStringLiteral("path")].toString(),
              QStringLiteral("/sysadmin/useradmin/vpnlistqv85.php"));
    const QJsonArray query = requests[2][QStringLiteral("query")].toArray();
    ASSERT_EQ(query.size(), 2);
    EXPECT_EQ(query[0].toArray()[0].toString(), QStringLiteral("viewstr"));
    EXPECT_EQ(query[0].toArray()[1].toInt(), 8);
}

TEST_F(ServiceRobustness, TheClockRefusesStepsBeyondItsRange)
{
    // Accepted up to about a hundred years away, in either direction and in total; a larger
    // step (up to the largest number) is refused and changes nothing, and the service goes on.
    const long long year = 366LL * 86400;
    const std::string before = httpPost(service, kUserCheck, kDemo).text();
    ASSERT_NE(before.find("剩余天数"), std::string::npos);
    // Trace of the total offset: +90 years is accepted; +20 more would reach +110 and is refused;
    // the extreme values are refused without changing anything. −180 takes it to −90 and is
    // accepted; −20 more would reach −110 and is refused; +90 returns it to zero.
    EXPECT_TRUE(service.advanceClock(90 * year));
    EXPECT_FALSE(service.advanceClock(20 * year));
    EXPECT_FALSE(service.advanceClock(std::numeric_limits<long long>::max()));
    EXPECT_FALSE(service.advanceClock(std::numeric_limits<long long>::min()));
    EXPECT_TRUE(service.advanceClock(-180 * year));
    EXPECT_FALSE(service.advanceClock(-20 * year));
    EXPECT_TRUE(service.advanceClock(90 * year));
    // Back where it started: the account has its days left as before.
    EXPECT_EQ(httpPost(service, kUserCheck, kDemo).text(), before);
}

TEST_F(ServiceRobustness, StopsCleanlyWhileARequestIsStalled)
{
    // A 600,000 ms stall, far longer than the test waits.
    ASSERT_TRUE(service.setFault(8006, "stall:600000"));
    std::thread client([this] { httpGet(service, kNetCheck, 8006, 30000); });
    // Waits up to five seconds (500 × 10 ms) until the service has logged the stalled request.
    for (int i = 0; i < 500 && service.requests().size() < 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(service.requests().size(), 1);
    EXPECT_TRUE(service.stop()); // SIGTERM ends the stall; no SIGKILL needed
    // httpGet returns when the connection ends or its 30000 timeout passes.
    client.join();
}

TEST_F(ServiceRobustness, ManyClientsAtOnce)
{
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // Eight threads send 20 requests each, 160 in all. Odd threads use port 8005 and even threads
    // use 8006.
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                // Parity of t + i picks the password. For example, t=1, i=0 sends "bad" and must
                // get "error".
                const bool good = (t + i) % 2 == 0;
                const HttpReply r =
                    httpPost(service, kUserCheck,
                             {{"UserID", "demo"}, {"Upassword", good ? "demo123" : "bad"}},
                             t % 2 ? 8005 : 8006);
                const bool ok =
                    good ? r.text().find("剩余天数") != std::string::npos : r.body == "error";
                // An atomic counter, because all threads add to it.
                wrong += ok ? 0 : 1;
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(ServiceRobustness, KilledWhileWritingLosesNoAcknowledgedChange)
{
    // Registrations from several clients; the process is killed while they are still coming.
    std::atomic<bool> stop{false};
    // Guards acknowledged, which both the writer threads and the main thread read and change.
    std::mutex mutex;
    std::vector<std::string> acknowledged;
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&, t] {
            // Each writer stops on the flag or after 400 names, so at most 1600 registrations are
            // made.
            for (int i = 0; !stop && i < 400; ++i) {
                // Names like "w2n17" are unique across all threads, so no registration collides.
                const std::string name = "w" + std::to_string(t) + "n" + std::to_string(i);
                const HttpReply r =
                    httpPost(service, "/sysadmin/useradmin/user_self_new_saveqv85.php",
                             {{"UserID", name},
                              {"Upassword", "secret1"},
                              {"Upassword2", "secret1"},
                              {"User_True", ""},
                              {"User_Mobile", "1"},
                              {"Email_Address", ""},
                              {"User_QQ", ""},
                              {"User_Address", ""},
                              {"usersid", ""}});
                // Only names answered "ok" are recorded. A write cut off by the kill gets no "ok"
                // and is not expected to survive.
                if (r.body == "ok") {
                    std::lock_guard lock(mutex);
                    acknowledged.push_back(name);
                }
            }
        });
    }
    // Kill once a fair number of writes went through.
    for (int spins = 0; spins < 2000; ++spins) {
        {
            std::lock_guard lock(mutex);
            // Waits up to 2000 × 5 ms = 10 s for 40 acknowledged writes.
            if (acknowledged.size() >= 40) {
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The kill comes while writers may be mid-request. stop is set afterwards so their loops end
    // once the failing requests return.
    service.kill();
    stop = true;
    for (auto& w : writers) {
        w.join();
    }
    ASSERT_GE(acknowledged.size(), 40u);

    {
        sqlite3* db = nullptr;
        // The database file is opened directly after the kill, before any restart could repair it.
        ASSERT_EQ(sqlite3_open(service.dbPath().c_str(), &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        // SQLite's integrity_check returns a single row reading "ok" when the file is consistent.
        ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    // The same ServiceProcess is restarted, so dbPath() still names the file checked above.
    ASSERT_TRUE(service.start()) << service.errorText();
    // Every acknowledged registration must still log in with its password after the restart.
    for (const auto& name : acknowledged) {
        ASSERT_NE(httpPost(service, kUserCheck, {{"UserID", name}, {"Upassword", "secret1"}})
                      .text()
                      .find("剩余天数"),
                  std::string::npos)
            << name;
    }
}
