// SPDX-License-Identifier: GPL-3.0-or-later
// Registration, top-up and password change: their replies, and that what they store is still
// there after the service restarts.
#include "http_client.h"
#include "server/service.h"
#include "support/service_process.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace qv::test;

namespace {

// Endpoint paths that the tests post to; the list endpoint used at the end is built inline with
// its query.
const std::string kRegister = "/sysadmin/useradmin/user_self_new_saveqv85.php";
const std::string kTopUp = "/sysadmin/useradmin/reckon_new_saveqv85.php";
const std::string kPassword = "/sysadmin/useradmin/mypass_saveqv85.php";
const std::string kUserCheck = "/sysadmin/useradmin/usercheckqv85_en.php";

// Builds the fields in a fixed order: the name is always at index 0 and the password at index 1,
// which the SCOPED_TRACE in the registration loop relies on.
Fields registration(const std::string& name, const std::string& password,
                    const std::string& confirm, const std::string& mobile)
{
    return {{"UserID", name},  {"Upassword", password}, {"Upassword2", confirm},
            {"User_True", ""}, {"User_Mobile", mobile}, {"Email_Address", ""},
            {"User_QQ", ""},   {"User_Address", ""},    {"usersid", "S-1-22-1-1000"}};
}

// Each TEST_F gets its own fixture and so its own service process. If start fails, the ASSERT in
// SetUp skips the test body.
class ServiceAccounts : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(service.start()) << service.errorText(); }

    // Returns the decoded text, so checks can search for phrases such as "Days left"; the other
    // helpers compare short raw reply bodies.
    std::string signIn(const std::string& name, const std::string& password)
    {
        return httpPost(service, kUserCheck, {{"UserID", name}, {"Upassword", password}}).text();
    }
    std::string topUp(const std::string& name, const std::string& password, const std::string& card,
                      const std::string& cardPassword)
    {
        return httpPost(service, kTopUp,
                        {{"UserID", name},
                         {"Upassword", password},
                         {"mycardid", card},
                         {"mycardpass", cardPassword}})
            .body;
    }

    ServiceProcess service;
};

} // namespace

TEST_F(ServiceAccounts, RegistrationRepliesAndKeepsTheAccount)
{
    // This first registration must succeed; the "taken" case below relies on newuser1 existing.
    EXPECT_EQ(
        httpPost(service, kRegister, registration("newuser1", "secret1", "secret1", "139")).body,
        "ok");
    struct Case
    {
        Fields fields;
        std::string reply;
    };
    // "2" means the name is already in use, including the seeded demo account; "0" means the input
    // was refused. 33 letters is too long a name, and the quoted SQL-like name is refused as not
    // letters and digits.
    const std::vector<Case> cases = {
        {registration("newuser1", "other12", "other12", "139"), "2"}, // taken
        {registration("demo", "other12", "other12", "139"), "2"},
        {registration("user_1", "secret1", "secret1", "139"), "0"}, // not letters and digits
        {registration("", "secret1", "secret1", "139"), "0"},
        {registration("用户", "secret1", "secret1", "139"), "0"},
        {registration(std::string(33, 'a'), "secret1", "secret1", "139"), "0"},
        {registration("newuser2", "12345", "12345", "139"), "0"},    // too short
        {registration("newuser2", "123456", "123456 ", "139"), "0"}, // confirmation differs
        {registration("newuser2", "123456", "123456", ""), "0"},     // no contact
        {registration("x' OR '1'='1", "123456", "123456", "1"), "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields[0].second + "/" + c.fields[1].second);
        EXPECT_EQ(httpPost(service, kRegister, c.fields).body, c.reply);
    }
    // A new account is a trial of one day; it survives a restart; the first password stays.
    EXPECT_NE(signIn("newuser1", "secret1").find("Days left: 1"), std::string::npos);
    // A restart keeps the account, so registration writes to the database rather than only to
    // memory.
    ASSERT_TRUE(service.restart()) << service.errorText();
    EXPECT_NE(signIn("newuser1", "secret1").find("Days left: 1"), std::string::npos);
    // The duplicate registration with other12 did not replace the first password.
    EXPECT_EQ(signIn("newuser1", "other12"), "error");

    // When the trial day is over the account has used up its test time, until it is topped up.
    ASSERT_TRUE(service.advanceClock(2 * 86400));
    EXPECT_EQ(signIn("newuser1", "secret1"), "useup");
    // A valid card turns the used-up trial into 30 days.
    EXPECT_EQ(httpPost(service, kTopUp,
                       {{"UserID", "newuser1"},
                        {"Upassword", "secret1"},
                        {"mycardid", "880000000000000001"},
                        {"mycardpass", "110000000001"}})
                  .body,
              "ok");
    EXPECT_NE(signIn("newuser1", "secret1").find("Days left: 30"), std::string::npos);
}

// Creates the database with the older table layout before the service first starts, so the service
// must open and extend it.
TEST(ServiceDatabase, AnEarlierDatabaseKeepsItsAccounts)
{
    // A database written before trial accounts were told apart.
    ServiceProcess service;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(service.dbPath().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db,
                     "CREATE TABLE accounts (name TEXT PRIMARY KEY NOT NULL,"
                     " password TEXT NOT NULL, state TEXT NOT NULL, expires TEXT NOT NULL,"
                     " computers INTEGER NOT NULL, true_name TEXT NOT NULL DEFAULT '',"
                     " mobile TEXT NOT NULL DEFAULT '', email TEXT NOT NULL DEFAULT '',"
                     " qq TEXT NOT NULL DEFAULT '', address TEXT NOT NULL DEFAULT '',"
                     " usersid TEXT NOT NULL DEFAULT '', registered INTEGER NOT NULL DEFAULT 0);"
                     "INSERT INTO accounts (name, password, state, expires, computers)"
                     " VALUES ('keeper', 'kept123', 'ok', '2999-01-01', 1),"
                     " ('demo', 'changed1', 'ok', '2999-01-01', 1);",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    ASSERT_TRUE(service.start()) << service.errorText();
    // The stored expiry date of the older row is reported unchanged.
    EXPECT_NE(httpPost(service, kUserCheck, {{"UserID", "keeper"}, {"Upassword", "kept123"}})
                  .text()
                  .find("Expiry date: 2999-01-01"),
              std::string::npos);
    // What is stored wins over the seed; the seed's other accounts are added.
    EXPECT_EQ(httpPost(service, kUserCheck, {{"UserID", "demo"}, {"Upassword", "demo123"}}).body,
              "error");
    EXPECT_EQ(httpPost(service, kUserCheck, {{"UserID", "old"}, {"Upassword", "old1234"}}).body,
              "expire");
    // Registration must still work against the older table.
    EXPECT_EQ(
        httpPost(service, kRegister, registration("newuser1", "secret1", "secret1", "1")).body,
        "ok");
}

// Registration is closed through the seed text; the reply is then "1" instead of "ok".
TEST(ServiceRegistration, ClosedRegistrationAnswersOne)
{
    ServiceOptions options;
    options.seedText = "[service]\nregistration = closed\n";
    ServiceProcess service(options);
    ASSERT_TRUE(service.start()) << service.errorText();
    EXPECT_EQ(
        httpPost(service, kRegister, registration("newuser1", "secret1", "secret1", "1")).body,
        "1");
}

TEST_F(ServiceAccounts, TopUpRepliesAndExtendsTheAccount)
{
    struct Case
    {
        std::string name, password, card, cardPassword, reply;
    };
    // Replies: "1" for wrong account name or password; "2" for an unknown card, a wrong card
    // password or a card already used; "3" for an expired card. The order matters, because card 1
    // succeeds once and then counts as used.
    const std::vector<Case> cases = {
        {"demo", "wrong", "880000000000000001", "110000000001", "1"},
        {"ghost", "x", "880000000000000001", "110000000001", "1"},
        {"demo", "demo123", "880000000000000009", "110000000001", "2"}, // no such card
        {"demo", "demo123", "880000000000000001", "110000000002", "2"}, // wrong card password
        {"demo", "demo123", "880000000000000003", "110000000003", "3"}, // card expired
        {"demo", "demo123", "880000000000000001", "110000000001", "ok"},
        {"demo", "demo123", "880000000000000001", "110000000001", "2"}, // already used
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " " + c.card + " " + c.cardPassword);
        EXPECT_EQ(topUp(c.name, c.password, c.card, c.cardPassword), c.reply);
    }
    EXPECT_NE(signIn("demo", "demo123").find("Days left: 395"), std::string::npos);

    // An account that ran out starts again from today and is valid again.
    EXPECT_EQ(signIn("old", "old1234"), "expire");
    // An expired account's new term starts from today, which gives 90 days rather than time added
    // onto the old expiry.
    EXPECT_EQ(topUp("old", "old1234", "880000000000000002", "110000000002"), "ok");
    ASSERT_TRUE(service.restart()) << service.errorText();
    EXPECT_NE(signIn("old", "old1234").find("Days left: 90"), std::string::npos);
    EXPECT_NE(signIn("demo", "demo123").find("Days left: 395"), std::string::npos);
    // Card 2 was used by the old account, so using it for demo is refused with "2".
    EXPECT_EQ(topUp("demo", "demo123", "880000000000000002", "110000000002"), "2");
}

TEST_F(ServiceAccounts, PasswordChangeRepliesAndLasts)
{
    auto change = [&](const std::string& name, const std::string& old, const std::string& next,
                      const std::string& confirm) {
        return httpPost(service, kPassword,
                        {{"UserID", name},
                         {"Upassword", old},
                         {"Upassword1", next},
                         {"Upassword2", confirm}})
            .body;
    };
    // "1" for a wrong old password or an unknown name; "0" for a new password that is too short or
    // a confirmation that differs.
    EXPECT_EQ(change("demo", "wrong", "newpass1", "newpass1"), "1");
    EXPECT_EQ(change("ghost", "demo123", "newpass1", "newpass1"), "1");
    EXPECT_EQ(change("demo", "demo123", "short", "short"), "0");
    EXPECT_EQ(change("demo", "demo123", "newpass1", "newpass2"), "0");
    EXPECT_EQ(change("demo", "demo123", "newpass1", "newpass1"), "ok");
    ASSERT_TRUE(service.restart()) << service.errorText();
    // After the restart the old password fails, so the change was stored.
    EXPECT_EQ(signIn("demo", "demo123"), "error");
    EXPECT_NE(signIn("demo", "newpass1").find("Days left"), std::string::npos);
    // The list key and the dial check code follow the new password.
    const std::string target =
        "/sysadmin/useradmin/vpnlistqv85.php?viewstr=" + qv::server::listKey("demo", "newpass1") +
        "&&viewuser=demo";
    EXPECT_FALSE(httpGet(service, target).body.empty());
}
