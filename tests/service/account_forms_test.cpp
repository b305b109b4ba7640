// SPDX-License-Identifier: GPL-3.0-or-later
// The registration, top-up and password-change windows: their input checks as one table, and
// every reply of the bundled account service as the user sees it, with the exact fields the
// service received.
#include "common/app_state.h"
#include "common/language.h"
#include "platform/fake/fake_shell.h"
#include "service/account_forms.h"
#include "service/account_windows.h"
#include "service/hosts.h"
#include "support/named_child.h"
#include "support/recording_prompt.h"
#include "support/service_process.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace qv::service {
namespace {

using Pairs = QList<QPair<QString, QString>>;

// Tests the three account forms at two levels. First, the check functions return an optional
// refused FormOutcome holding a bilingual message and the object name of the field to focus.
// Second, the windows run those checks, post the form and show the reply in a prompt.
// AccountWindowTest starts a bundled ServiceProcess for each test and exports its hosts so
// configuredHosts() finds it. It then reads back the service's request log to compare the exact
// fields each window posted. RecordingPrompt collects the message boxes and FakeShell collects the
// pages it was asked to open, so both can be inspected. These constants are the service paths that
// registration, top-up and password change post to.
constexpr char kRegister[] = "/sysadmin/useradmin/user_self_new_saveqv85.php";
constexpr char kTopUp[] = "/sysadmin/useradmin/reckon_new_saveqv85.php";
constexpr char kPassword[] = "/sysadmin/useradmin/mypass_saveqv85.php";

// Converts a UTF-8 literal, so that Chinese source text compares correctly with QString values.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// ---- input checks -------------------------------------------------------------------------

struct CheckCase
{
    const char* what;
    // Deferred, so each case runs inside the loop under its own SCOPED_TRACE.
    std::function<std::optional<FormOutcome>()> check;
    const char* english; // nullptr: the input passes
    // Expected Chinese message; like focus, only read when english is set.
    const char* chinese;
    // Object name of the line edit the refusal should focus.
    const char* focus;
};

// The mobile defaults to a non-empty number so the contact check passes; a case passes whitespace
// to make every contact field blank.
RegistrationInput registration(const char* name, const char* password, const char* confirm,
                               const char* mobile = "13800000000")
{
    RegistrationInput in;
    in.name = s(name);
    in.password = s(password);
    in.confirmation = s(confirm);
    in.phone = s(mobile);
    return in;
}

TopUpInput topUp(const char* name, const char* password, const char* card, const char* pin)
{
    // Aggregate order is name, password, card number, card password.
    return {s(name), s(password), s(card), s(pin)};
}

PasswordChangeInput change(const char* name, const char* old, const char* next, const char* confirm)
{
    return {s(name), s(old), s(next), s(confirm)};
}

TEST(AccountFormChecks, FirstFailingCheckGivesItsMessageAndFocus)
{
    // The cases show that names are trimmed and must then be letters and digits only. Passwords
    // are trimmed before the 6-character count. The confirmation must match exactly, so a trailing
    // space is a mismatch. A registration mismatch focuses Upassword, but a password-change
    // mismatch focuses Upassword1.
    const CheckCase cases[] = {
        // Registration.
        {"empty name", [] { return checkRegistration(registration("", "123456", "123456")); },
         "The user name cannot be empty", "用户名不能为空", "UserID"},
        {"spaces only", [] { return checkRegistration(registration("  ", "123456", "123456")); },
         "The user name cannot be empty", "用户名不能为空", "UserID"},
        {"underscore", [] { return checkRegistration(registration("user_1", "123456", "123456")); },
         "User name can only be letters and numbers or a combination of the two",
         "用户名只能为字母和数字或两者的组合", "UserID"},
        {"Chinese name",
         [] { return checkRegistration(registration("用户1", "123456", "123456")); },
         "User name can only be letters and numbers or a combination of the two",
         "用户名只能为字母和数字或两者的组合", "UserID"},
        {"inner space",
         [] { return checkRegistration(registration("Us er1", "123456", "123456")); },
         "User name can only be letters and numbers or a combination of the two",
         "用户名只能为字母和数字或两者的组合", "UserID"},
        {"five characters",
         [] { return checkRegistration(registration("User1", "12345", "12345")); },
         "Need at least 6", "密码至少6位", "Upassword"},
        {"five after trimming",
         [] { return checkRegistration(registration("User1", " 12345 ", " 12345 ")); },
         "Need at least 6", "密码至少6位", "Upassword"},
        {"no confirmation", [] { return checkRegistration(registration("User1", "123456", "")); },
         "Confirm Password can not be empty", "确认密码不能为空", "Upassword2"},
        {"confirmation with a trailing space",
         [] { return checkRegistration(registration("User1", "123456", "123456 ")); },
         "The two input password do not match", "输入的二次密码不一致", "Upassword"},
        {"no contact",
         [] { return checkRegistration(registration("User1", "123456", "123456", "   ")); },
         "The above 4 at least need to fill in 1", "联系信息至少要填写一项", "Upassword"},
        {"valid, name trimmed",
         [] { return checkRegistration(registration(" User1 ", "123456", "123456")); }, nullptr,
         nullptr, nullptr},
        // Top-up.
        {"top-up empty name", [] { return checkTopUp(topUp("", "x", "", "")); },
         "The user name cannot be empty", "用户名不能为空", "UserID"},
        {"top-up bad name", [] { return checkTopUp(topUp("a-b", "x", "", "")); },
         "User name can only be letters and numbers or a combination of the two",
         "用户名只能为字母和数字或两者的组合", "UserID"},
        {"top-up no password", [] { return checkTopUp(topUp("demo", " ", "", "")); },
         "Password can not be empty", "密码不能为空", "Upassword"},
        {"no card", [] { return checkTopUp(topUp("demo", "demo123", "", "")); },
         "Card number can not be empty", "充值卡号不能为空", "mycardid"},
        {"17-character card",
         [] { return checkTopUp(topUp("demo", "demo123", "88000000000000000", "")); },
         "Card number format is wrong", "充值卡号格式不对", "mycardid"},
        {"no card password",
         [] { return checkTopUp(topUp("demo", "demo123", "880000000000000001", "")); },
         "Card password can not be empty", "充值卡密码不能为空", "mycardpass"},
        {"11-character card password",
         [] { return checkTopUp(topUp("demo", "demo123", "880000000000000001", "11000000000")); },
         "Card password format is wrong", "充值卡密码格式不对", "mycardpass"},
        {"18 and 12 characters, any kind",
         [] {
             // Card numbers of 18 characters and card passwords of 12 pass whatever the characters
             // are. The 12 CJK characters pass although they take 36 bytes in UTF-8, so length is
             // counted in characters.
             return checkTopUp(
                 topUp("demo", "demo123", "88-00 00000000000x", "卡密卡密卡密卡密卡密卡密"));
         },
         nullptr, nullptr, nullptr},
        // Password change.
        {"change empty name", [] { return checkPasswordChange(change("", "a", "", "")); },
         "The user name cannot be empty", "用户名不能为空", "UserID"},
        {"change bad name", [] { return checkPasswordChange(change("de mo", "a", "", "")); },
         "User name can only be letters and numbers or a combination of the two",
         "用户名只能为字母和数字或两者的组合", "UserID"},
        {"no old password", [] { return checkPasswordChange(change("demo", "", "", "")); },
         "Password cannot be empty", "旧密码不能为空", "Upassword"},
        {"short new password",
         [] { return checkPasswordChange(change("demo", "demo123", "12345", "12345")); },
         "Need at least 6", "新密码至少6位", "Upassword1"},
        {"no new confirmation",
         [] { return checkPasswordChange(change("demo", "demo123", "123456", " ")); },
         "Confirm Password can not be empty", "确认密码不能为空", "Upassword2"},
        {"new passwords differ",
         [] { return checkPasswordChange(change("demo", "demo123", "123456", "123457")); },
         "The two input password do not match", "输入的二次密码不一致", "Upassword1"},
        {"valid change",
         [] { return checkPasswordChange(change("demo", "demo123", "123456", "123456")); }, nullptr,
         nullptr, nullptr},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<FormOutcome> problem = c.check();
        // A null english marks an input that must pass, with no outcome at all.
        if (!c.english) {
            EXPECT_FALSE(problem.has_value());
            continue;
        }
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(problem->result, FormResult::Refused);
        EXPECT_STREQ(problem->message.english, c.english);
        EXPECT_STREQ(problem->message.chinese, c.chinese);
        EXPECT_EQ(problem->focus, s(c.focus));
        // Every refused check keeps the window open.
        EXPECT_FALSE(problem->closesWindow());
    }
}

TEST(AccountFormChecks, ARefusedCheckSendsNothing)
{
    int posts = 0;
    // Counts calls and would answer "ok"; any post at all makes the final count non-zero.
    const FormPoster poster = [&posts](const QString&, const FormFields&, int) {
        ++posts;
        return Result<QString>(QStringLiteral("ok"));
    };
    EXPECT_EQ(submitRegistration(registration("user_1", "123456", "123456"), {}, {}, poster).result,
              FormResult::Refused);
    // Card "1" and card password "1" fail the length checks, so nothing is posted.
    EXPECT_EQ(submitTopUp(topUp("demo", "demo123", "1", "1"), {}, poster).result,
              FormResult::Refused);
    EXPECT_EQ(submitPasswordChange(change("demo", "", "", ""), {}, poster).result,
              FormResult::Refused);
    EXPECT_EQ(posts, 0);
}

// ---- the windows against the bundled service ----------------------------------------------

// A seed with registration closed and the test accounts.
std::string closedSeed()
{
    // Registration is closed and the one account has a relative expiry; the other service keys
    // mirror what a full seed carries.
    return "[service]\npublic_ip = auto\nbypass_ip = 203.0.113.80\nlatest_version = 8.5\n"
           "update_mode = 1\nservice_host =\ndownload_url = http://dl.example/x.exe\n"
           "rotation = 2\nregistration = closed\ntrial_days = 1\n\n"
           "[account]\nname = demo\npassword = demo123\nstate = ok\nexpires = +365\n"
           "computers = 2\n";
}

class AccountWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // exportHosts makes configuredHosts() resolve to this service, and clearLog leaves posts()
        // with only this test's requests.
        ASSERT_TRUE(service.start()) << service.errorText();
        service.exportHosts();
        service.clearLog();
        // This value must come back as the usersid field of a registration.
        shell.sid = "S-1-22-1-4242";
    }

    // configuredHosts() is evaluated on each call, so a window built after another service's
    // exportHosts, as in ClosedRegistrationSaysSo, talks to that service.
    AccountFormContext context() { return {state, prompt, shell, configuredHosts()}; }

    QString url(const char* path, int port = 8006) const
    {
        // Port 8006 is the account host; 8005 is passed explicitly for the fallback host.
        return QString::fromStdString(service.url(path, port));
    }

    // The form posts the service received: listen address, path and fields.
    struct Post
    {
        QString listen;
        QString path;
        QString contentType;
        Pairs form;
    };
    // Keeps only POST requests from the service log, in arrival order. Each form keeps its field
    // order, so comparisons also check ordering.
    QList<Post> posts() const
    {
        QList<Post> out;
        for (const QJsonObject& o : service.requests()) {
            if (o.value(QStringLiteral("method")).toString() != QLatin1String("POST")) {
                continue;
            }
            Post p{o.value(QStringLiteral("listen")).toString(),
                   o.value(QStringLiteral("path")).toString(),
                   o.value(QStringLiteral("content_type")).toString(),
                   {}};
            for (const auto& pair : o.value(QStringLiteral("form")).toArray()) {
                const QJsonArray nv = pair.toArray();
                // Each logged field is a two-element array of name then value.
                p.form.append({nv.at(0).toString(), nv.at(1).toString()});
            }
            out << p;
        }
        return out;
    }

    // One box was shown, with the warning icon and the application title as caption; returns
    // its text and forgets it.
    QString takeMessage()
    {
        // EXPECT, because the function returns a value; with no box it returns an empty string, so
        // the caller's comparison also fails.
        EXPECT_EQ(prompt.boxes.size(), 1u);
        if (prompt.boxes.empty()) {
            return {};
        }
        const auto box = prompt.boxes.back();
        // Cleared so that the next takeMessage again expects exactly one new box.
        prompt.boxes.clear();
        EXPECT_EQ(box.icon, Prompt::Icon::Warning);
        EXPECT_EQ(box.caption, applicationTitle(state.languageCode));
        return box.text;
    }

    // Presses the window's submit button and lets the event loop run until the service's
    // answer has been shown.
    static void submit(AccountFormWindow& window)
    {
        // sButton1 is the submit button in every form window.
        test::named<QPushButton>(window, "sButton1")->click();
        // Submission is asynchronous: the window reports busy until the reply is shown. The wait
        // gives up after 30 seconds.
        EXPECT_TRUE(QTest::qWaitFor([&window] { return !window.isBusy(); }, 30000));
    }

    // Signs in with a direct PostForm that bypasses the windows. Any non-empty reply other than
    // "error" counts as success.
    bool signsIn(const QString& name, const QString& password)
    {
        const Result<QString> reply =
            PostForm(url("/sysadmin/useradmin/usercheckqv85.php"),
                     {{QStringLiteral("UserID"), name}, {QStringLiteral("Upassword"), password}},
                     kFormReadTimeoutMs);
        return reply && !reply.value().isEmpty() && reply.value() != QLatin1String("error");
    }

    test::ServiceProcess service;
    AppState state;
    test::RecordingPrompt prompt;
    platform::FakeShell shell;
};

TEST_F(AccountWindowTest, RegistrationRepliesAndTheFieldsSent)
{
    RegistrationWindow window(context());
    window.show();
    EXPECT_EQ(window.windowTitle(), s("帐户注册"));
    // Surrounding spaces check that the window trims values before posting.
    test::named<QLineEdit>(window, "UserID")->setText(QStringLiteral("  newuser1 "));
    test::named<QLineEdit>(window, "Upassword")->setText(QStringLiteral("secret1"));
    test::named<QLineEdit>(window, "Upassword2")->setText(QStringLiteral("secret1"));
    test::named<QLineEdit>(window, "User_Mobile")->setText(QStringLiteral(" 13800000000 "));
    test::named<QLineEdit>(window, "User_QQ")->setText(QStringLiteral("12345"));
    submit(window);
    EXPECT_EQ(takeMessage(), s("注册成功"));
    EXPECT_FALSE(window.isVisible());
    // A successful registration closes the dialog as Accepted.
    EXPECT_EQ(window.result(), QDialog::Accepted);

    // Before any sign-in the form goes to the account host, port 8006; values trimmed, in order,
    // with the user's identifier last.
    const QList<Post> sent = posts();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].listen, QString::fromStdString(service.checkHost()));
    EXPECT_EQ(sent[0].path, s(kRegister));
    EXPECT_EQ(sent[0].contentType, QStringLiteral("application/x-www-form-urlencoded"));
    // Empty fields, including the hidden full name, are still sent, in this fixed order.
    const Pairs expected{
        {"UserID", "newuser1"}, {"Upassword", "secret1"},       {"Upassword2", "secret1"},
        {"User_True", ""},      {"User_Mobile", "13800000000"}, {"Email_Address", ""},
        {"User_QQ", "12345"},   {"User_Address", ""},           {"usersid", "S-1-22-1-4242"}};
    EXPECT_EQ(sent[0].form, expected);
    // Confirms the service really created the account, rather than only answering success.
    EXPECT_TRUE(signsIn(QStringLiteral("newuser1"), QStringLiteral("secret1")));

    // The same name again, and a name the service does not accept: the window stays.
    struct Row
    {
        const char* name;
        const char* message;
    };
    // The first name now exists from the registration above. The 34-character name passes the
    // client checks but the service refuses it. An e-mail address satisfies the contact check,
    // since these windows set no mobile.
    for (const Row& row : {Row{"newuser1", "用户名已经存在，请重新输入用户名"},
                           Row{"n123456789012345678901234567890123", "注册失败，请再试"}}) {
        SCOPED_TRACE(row.name);
        RegistrationWindow again(context());
        again.show();
        test::named<QLineEdit>(again, "UserID")->setText(s(row.name));
        test::named<QLineEdit>(again, "Upassword")->setText(QStringLiteral("secret1"));
        test::named<QLineEdit>(again, "Upassword2")->setText(QStringLiteral("secret1"));
        test::named<QLineEdit>(again, "Email_Address")->setText(QStringLiteral("a@b.c"));
        submit(again);
        EXPECT_EQ(takeMessage(), s(row.message));
        EXPECT_TRUE(again.isVisible());
    }
}

TEST_F(AccountWindowTest, ClosedRegistrationSaysSo)
{
    // A second service whose seed closes registration; its exportHosts replaces the fixture's
    // hosts for context().
    test::ServiceOptions options;
    options.seedText = closedSeed();
    test::ServiceProcess closed(options);
    ASSERT_TRUE(closed.start()) << closed.errorText();
    closed.exportHosts();
    // English, so the closed-registration reply is compared in English.
    state.languageCode = kLanguageEnglish;
    RegistrationWindow window(context());
    window.show();
    test::named<QLineEdit>(window, "UserID")->setText(QStringLiteral("fresh1"));
    test::named<QLineEdit>(window, "Upassword")->setText(QStringLiteral("secret1"));
    test::named<QLineEdit>(window, "Upassword2")->setText(QStringLiteral("secret1"));
    test::named<QLineEdit>(window, "User_Address")->setText(QStringLiteral("somewhere"));
    submit(window);
    EXPECT_EQ(takeMessage(),
              QStringLiteral("Has stopped registration function, please contact customer service"));
    EXPECT_TRUE(window.isVisible());
}

TEST_F(AccountWindowTest, TopUpRepliesAndTheFieldsSent)
{
    // After a sign-in the form goes to the address the sign-in set (here the fallback port).
    state.service.topUpUrl = url(kTopUp, 8005);
    state.languageCode = kLanguageEnglish;
    struct Row
    {
        const char* name;
        const char* password;
        const char* card;
        const char* pin;
        const char* message;
        bool closes;
    };
    // Order matters. The first row consumes card 1 with untrimmed input and closes the window. The
    // second row reuses that card and is refused. The later rows cover an unknown card, an expired
    // card and a wrong account password.
    const Row rows[] = {
        {"demo", "demo123", " 880000000000000001", "110000000001 ", "Successfully recharged", true},
        {"demo", "demo123", "880000000000000001", "110000000001",
         "The card number or password is incorrect, please check and try again", false}, // used
        {"demo", "demo123", "889999999999999999", "110000000001",
         "The card number or password is incorrect, please check and try again", false}, // unknown
        {"demo", "demo123", "880000000000000003", "110000000003",
         "This card has expired, please check and try again", false},
        {"demo", "wrong12", "880000000000000002", "110000000002",
         "The user name or password is incorrect, please check and try again", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.card) + " " + row.password);
        // Cleared per row, so posts() holds exactly this row's one post.
        service.clearLog();
        TopUpWindow window(context());
        window.show();
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Top Up by Pre-paid cards"));
        test::named<QLineEdit>(window, "UserID")->setText(s(row.name));
        test::named<QLineEdit>(window, "Upassword")->setText(s(row.password));
        test::named<QLineEdit>(window, "mycardid")->setText(s(row.card));
        test::named<QLineEdit>(window, "mycardpass")->setText(s(row.pin));
        submit(window);
        EXPECT_EQ(takeMessage(), s(row.message));
        EXPECT_EQ(window.isVisible(), !row.closes);
        const QList<Post> sent = posts();
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].listen, QString::fromStdString(service.fallbackHost()));
        EXPECT_EQ(sent[0].path, s(kTopUp));
        // Card fields arrive trimmed; the name and password are sent as typed.
        const Pairs expected{{"UserID", s(row.name)},
                             {"Upassword", s(row.password)},
                             {"mycardid", s(row.card).trimmed()},
                             {"mycardpass", s(row.pin).trimmed()}};
        EXPECT_EQ(sent[0].form, expected);
    }
}

TEST_F(AccountWindowTest, PasswordChangeRepliesAndSignInWithTheNewPassword)
{
    state.service.changePasswordUrl = url(kPassword);
    // Traditional Chinese, so both the window title and the replies use that text.
    state.languageCode = kLanguageTraditional;
    // Recorded so the check after the loop can show a successful change leaves it untouched.
    state.account.password = QStringLiteral("demo123");
    struct Row
    {
        const char* old;
        const char* next;
        const char* message;
        bool closes;
    };
    // The successful change comes last, so the earlier rows still sign in with the old password.
    // The failing rows keep the window open.
    const Row rows[] = {
        {"wrong12", "newpass1", "用戶名或密碼不對，請核對後再試", false},
        // Longer than the service accepts: refused by the service, not by the client.
        {"demo123", "p1234567890123456789012345678901234", "修改失敗，請稍後再試", false},
        {"demo123", "newpass1", "修改成功", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.next);
        service.clearLog();
        PasswordChangeWindow window(context());
        window.show();
        EXPECT_EQ(window.windowTitle(), s("修改密碼"));
        test::named<QLineEdit>(window, "UserID")->setText(QStringLiteral("demo"));
        test::named<QLineEdit>(window, "Upassword")->setText(s(row.old));
        test::named<QLineEdit>(window, "Upassword1")->setText(s(row.next));
        test::named<QLineEdit>(window, "Upassword2")->setText(s(row.next));
        submit(window);
        EXPECT_EQ(takeMessage(), s(row.message));
        EXPECT_EQ(window.isVisible(), !row.closes);
        const QList<Post> sent = posts();
        ASSERT_EQ(sent.size(), 1);
        const Pairs expected{{"UserID", "demo"},
                             {"Upassword", s(row.old)},
                             {"Upassword1", s(row.next)},
                             {"Upassword2", s(row.next)}};
        EXPECT_EQ(sent[0].form, expected);
    }
    // The running client keeps the password it signed in with; the service takes the new one.
    EXPECT_EQ(state.account.password, QStringLiteral("demo123"));
    EXPECT_TRUE(signsIn(QStringLiteral("demo"), QStringLiteral("newpass1")));
    // The old password no longer works, so the change took effect on the service.
    EXPECT_FALSE(signsIn(QStringLiteral("demo"), QStringLiteral("demo123")));
}

TEST_F(AccountWindowTest, NoReplyOrAnUnexpectedOneIsAFailure)
{
    struct Row
    {
        const char* fault;
        const char* what;
    };
    // Each fault is set on the account host, where both forms post when no URL is set. A reply
    // differing from the expected text only by a space or by letter case counts as a failure, the
    // same as an HTTP error or a refused connection.
    for (const Row& row :
         {Row{"body: ok", "a reply with a leading space"}, Row{"body:OK", "another letter case"},
          Row{"status:500", "an HTTP error"}, Row{"refuse", "no service"}}) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(service.setFault(8006, row.fault));
        TopUpWindow topUpWindow(context());
        topUpWindow.show();
        test::named<QLineEdit>(topUpWindow, "UserID")->setText(QStringLiteral("demo"));
        test::named<QLineEdit>(topUpWindow, "Upassword")->setText(QStringLiteral("demo123"));
        test::named<QLineEdit>(topUpWindow, "mycardid")
            ->setText(QStringLiteral("880000000000000002"));
        test::named<QLineEdit>(topUpWindow, "mycardpass")->setText(QStringLiteral("110000000002"));
        submit(topUpWindow);
        // Every fault gives the same generic top-up failure, and the window stays open for another
        // try.
        EXPECT_EQ(takeMessage(), s("充值失败，请稍后再试"));
        EXPECT_TRUE(topUpWindow.isVisible());

        PasswordChangeWindow changeWindow(context());
        changeWindow.show();
        test::named<QLineEdit>(changeWindow, "UserID")->setText(QStringLiteral("demo"));
        test::named<QLineEdit>(changeWindow, "Upassword")->setText(QStringLiteral("demo123"));
        test::named<QLineEdit>(changeWindow, "Upassword1")->setText(QStringLiteral("newpass1"));
        test::named<QLineEdit>(changeWindow, "Upassword2")->setText(QStringLiteral("newpass1"));
        submit(changeWindow);
        EXPECT_EQ(takeMessage(), s("修改失败，请稍后再试"));
        EXPECT_TRUE(changeWindow.isVisible());
    }
    // With the faults gone, the unchanged password and the still-usable card 2 show that no faulty
    // exchange changed the accounts.
    ASSERT_TRUE(service.clearFaults());
    // None of them reached the accounts: the password is unchanged and the card unused.
    EXPECT_TRUE(signsIn(QStringLiteral("demo"), QStringLiteral("demo123")));
    TopUpWindow topUpWindow(context());
    topUpWindow.show();
    test::named<QLineEdit>(topUpWindow, "UserID")->setText(QStringLiteral("demo"));
    test::named<QLineEdit>(topUpWindow, "Upassword")->setText(QStringLiteral("demo123"));
    test::named<QLineEdit>(topUpWindow, "mycardid")->setText(QStringLiteral("880000000000000002"));
    test::named<QLineEdit>(topUpWindow, "mycardpass")->setText(QStringLiteral("110000000002"));
    submit(topUpWindow);
    EXPECT_EQ(takeMessage(), s("充值成功"));
}

// A form that went out and got no answer in time may still have been done: the window says so
// instead of calling it a failure. A form that never reached the service failed.
TEST(AccountFormReplies, NoAnswerAfterSendingIsAnUnknownOutcome)
{
    // NoAnswer means the form was sent but no reply arrived; NotSent means it never reached the
    // service.
    HttpReply late;
    late.failure = HttpFailure::NoAnswer;
    HttpReply unreached;
    unreached.failure = HttpFailure::NotSent;
    const struct
    {
        FormKind kind;
        const char* unknown;
        const char* failed;
    } cases[] = {
        {FormKind::Registration, "服务器没有及时回应，帐户可能已经注册成功，请先尝试登录",
         "注册失败，请再试"},
        {FormKind::TopUp, "服务器没有及时回应，充值可能已经成功，请先核对帐户再试",
         "充值失败，请稍后再试"},
        {FormKind::PasswordChange, "服务器没有及时回应，密码可能已经修改，请先用新密码尝试登录",
         "修改失败，请稍后再试"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unknown);
        const FormOutcome unknown = formOutcome(c.kind, late);
        EXPECT_EQ(unknown.result, FormResult::Unknown);
        EXPECT_FALSE(unknown.closesWindow());
        // Language code 0 picks the Chinese text; kLanguageEnglish picks the English one.
        EXPECT_EQ(pickText(0, unknown.message), s(c.unknown));
        EXPECT_TRUE(pickText(kLanguageEnglish, unknown.message)
                        .startsWith(QStringLiteral("The service did not answer in time")));
        // A form that was never sent gives the ordinary failure message, not the unknown one.
        EXPECT_EQ(pickText(0, formOutcome(c.kind, unreached).message), s(c.failed));
    }
}

TEST_F(AccountWindowTest, ASlowServiceNeverHoldsTheWindowAndCancelAbandonsTheForm)
{
    // Stalls only requests whose path contains "user_self_new", far longer than the form's read
    // time-out.
    ASSERT_TRUE(service.setFault(8006, "stall:600000", "user_self_new"));
    const auto fill = [](RegistrationWindow& window) {
        test::named<QLineEdit>(window, "UserID")->setText(QStringLiteral("slow1"));
        test::named<QLineEdit>(window, "Upassword")->setText(QStringLiteral("secret1"));
        test::named<QLineEdit>(window, "Upassword2")->setText(QStringLiteral("secret1"));
        test::named<QLineEdit>(window, "User_QQ")->setText(QStringLiteral("12345"));
    };

    // No answer in time: the window was busy meanwhile, and then says the outcome is unknown.
    {
        RegistrationWindow window(context());
        window.show();
        fill(window);
        QElapsedTimer clock;
        clock.start();
        test::named<QPushButton>(window, "sButton1")->click();
        // The click returns within 50 ms, so the post does not block the event loop while the
        // service stalls.
        EXPECT_LT(clock.elapsed(), 50);
        EXPECT_TRUE(window.isBusy());
        // While busy, submit is disabled and a busy cursor is shown, so the form cannot be sent
        // twice.
        EXPECT_FALSE(test::named<QPushButton>(window, "sButton1")->isEnabled());
        EXPECT_EQ(window.cursor().shape(), Qt::BusyCursor);
        EXPECT_TRUE(QTest::qWaitFor([&window] { return !window.isBusy(); }, 30000));
        EXPECT_EQ(takeMessage(), s("服务器没有及时回应，帐户可能已经注册成功，请先尝试登录"));
        EXPECT_TRUE(window.isVisible());
        // Submit is enabled again once the unknown outcome has been shown.
        EXPECT_TRUE(test::named<QPushButton>(window, "sButton1")->isEnabled());
    }

    // Cancel or closing the window while the form is on its way: the window goes at once and
    // nothing is shown afterwards.
    for (const bool byButton : {true, false}) {
        SCOPED_TRACE(byButton ? "cancel" : "close");
        RegistrationWindow window(context());
        window.show();
        fill(window);
        test::named<QPushButton>(window, "sButton1")->click();
        ASSERT_TRUE(window.isBusy());
        QElapsedTimer clock;
        clock.start();
        if (byButton) {
            // sButton2 is Cancel; both exits must finish within 50 ms and leave the dialog
            // Rejected.
            test::named<QPushButton>(window, "sButton2")->click();
        } else {
            window.close();
        }
        EXPECT_LT(clock.elapsed(), 50);
        EXPECT_FALSE(window.isVisible());
        EXPECT_FALSE(window.isBusy());
        EXPECT_EQ(window.result(), QDialog::Rejected);
        QTest::qWait(2600); // past the form's read time-out
        // No box appears even after the time-out, so an abandoned form reports nothing.
        EXPECT_TRUE(prompt.boxes.empty());
    }
}

TEST_F(AccountWindowTest, ARefusedCheckFocusesItsFieldAndKeepsTheWindow)
{
    RegistrationWindow window(context());
    window.show();
    // Made active so that QApplication::focusWidget reports the focus the refusal sets.
    QApplication::setActiveWindow(&window);
    test::named<QLineEdit>(window, "UserID")->setText(QStringLiteral("User1"));
    test::named<QLineEdit>(window, "Upassword")->setText(QStringLiteral("123456"));
    test::named<QLineEdit>(window, "Upassword2")->setText(QStringLiteral("123456"));
    // No contact field is filled, so the contact check refuses and focuses Upassword, as in the
    // check table.
    submit(window);
    EXPECT_EQ(takeMessage(), s("联系信息至少要填写一项"));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), test::named<QLineEdit>(window, "Upassword"));
    EXPECT_TRUE(posts().isEmpty());
    // The full name is outside the window and out of the Tab order.
    EXPECT_GE(test::named<QLineEdit>(window, "User_True")->x(), window.width());
    EXPECT_EQ(test::named<QLineEdit>(window, "User_True")->focusPolicy() & Qt::TabFocus, 0);
}

TEST_F(AccountWindowTest, TopUpPageButtonsOpenTheSiteOrSayWhyNot)
{
    TopUpWindow window(context());
    window.show();
    // sButton3 and sButton4 each open a page through the shell; neither may show a box when
    // opening succeeds.
    test::named<QPushButton>(window, "sButton3")->click();
    test::named<QPushButton>(window, "sButton4")->click();
    ASSERT_EQ(shell.opened.size(), 2u);
    EXPECT_TRUE(
        QString::fromStdString(shell.opened[0]).endsWith(QStringLiteral("/col.jsp?id=104")));
    EXPECT_TRUE(prompt.boxes.empty());
    // When opening fails, the window explains why in a warning box instead of failing silently.
    shell.openSucceeds = false;
    test::named<QPushButton>(window, "sButton4")->click();
    EXPECT_EQ(takeMessage(), s("无法打开网页：系统中没有可以打开网址的程序。"));
}

} // namespace
} // namespace qv::service
