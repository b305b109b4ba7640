// SPDX-License-Identifier: GPL-3.0-or-later
// The sign-in window, offscreen, against the bundled account service on a loopback address:
// what it sends (as the service's request log shows it), what it remembers, what it tells the
// user and what it hands to the main window.
#include "common/app_state.h"
#include "common/language.h"
#include "common/text_helpers.h"
#include "platform/fake/fake_shell.h"
#include "platform/platform.h"
#include "platform/registry.h"
#include "service/hosts.h"
#include "service/notice_board.h"
#include "service/sign_in_texts.h"
#include "service/sign_in_window.h"
#include "service/update_prompt.h"
#include "support/modal.h"
#include "support/named_child.h"
#include "support/recording_prompt.h"
#include "support/service_process.h"
#include "support/sign_in_steps.h"
#include "support/temp_env.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace qv::service {
namespace {

using platform::RegistryRoot;

// Path of the POST that carries the credentials; the flow puts a language suffix before ".php"
// (see EachLanguageUsesItsOwnServicePathsAndTexts), so this constant matches only requests made
// with list index 0 chosen, which is where a new window starts.
constexpr char kUserCheck[] = "/sysadmin/useradmin/usercheckqv85.php";
// Path of the first request of every sign-in, a GET that stays the same in every language; a
// forced update ends the sign-in right after it.
constexpr char kNetCheck[] = "/sysadmin/useradmin/netcheckqv85.php";

// A seed with the given version announcement and the default accounts.
std::string seedAnnouncing(const std::string& version, const std::string& mode)
{
    // Builds the service seed as sectioned "key = value" text with the version and update mode
    // spliced in. The demo/demo123 account is the one the tests sign in with, and "上海电信01" from
    // the area line is what they look for in received line lists.
    return "[service]\npublic_ip = 198.51.100.7\nbypass_ip = 203.0.113.80\nlatest_version = " +
           version + "\nupdate_mode = " + mode +
           "\nservice_host =\ndownload_url = http://dl.example/qv-setup.exe\nrotation = 2\n"
           "registration = open\ntrial_days = 1\n\n"
           "[account]\nname = demo\npassword = demo123\nstate = ok\nexpires = +365\n"
           "computers = 2\n\n"
           "[area]\nname = 华东\nname_en = East China\n"
           "line = 上海电信01 | Shanghai Telecom 01 | 10.86.1.11 | 98% | 2\n";
}

// The announced version is fixed at 8.6 and only the update mode varies; the fixtures built on
// this expect the announcement to count as a new version.
test::ServiceOptions optionsAnnouncing(const std::string& mode)
{
    test::ServiceOptions options;
    options.seedText = seedAnnouncing("8.6", mode);
    return options;
}

// The path and the form of one logged request.
struct Logged
{
    // Fields copied from one JSON entry of the service's request log; listen is compared with
    // host(port) to tell which of the two hosts received the request.
    QString method;
    QString listen;
    // Includes any query string; callers that compare only the path strip it with section('?').
    QString path;
    QString userAgent;
    // Form fields in the order they were sent, so comparisons also check the order.
    QList<QPair<QString, QString>> form;
};

// Each test gets its own service process, AppState, recording prompt and fake platform, and the
// hooks below record what the window hands to the main window.
class SignInTest : public ::testing::Test
{
protected:
    // The options only seed the service; subclasses pass a seed that announces an update, and the
    // default is an empty options value.
    explicit SignInTest(test::ServiceOptions options = {})
      : service(std::move(options))
    {
    }

    void SetUp() override
    {
        // A service that fails to start ends the test here, with the service's own error text.
        ASSERT_TRUE(service.start()) << service.errorText();
        service.exportHosts();
        // The log is cleared last so that nothing caused by start-up or the host export is
        // counted; tests assert exact request counts and orders.
        service.clearLog();
    }

    // Back to the state of a new process, for tables of whole sign-ins in one test.
    void resetState()
    {
        // Only these fields are reset. Registry contents, the prompt's boxes, the service log and
        // the recorded signals and line lists persist, so loops that compare them clear them
        // themselves. languageCode 0 also lets a test see whether a new window applied a stored
        // language at all.
        state.languageCode = 0;
        state.account.signedIn = false;
        state.service.host.clear();
        state.service.alternateHost.clear();
        state.account.name.clear();
        state.account.info.clear();
        state.updateHintCount = 0;
        state.updateChoice.clear();
        state.noticeBoardShown = false;
    }

    platform::Registry& registry() { return *platform.registry; }
    // The cast holds only for the fake platform's shell, which is what the platform member is
    // built from.
    platform::FakeShell& shell() { return static_cast<platform::FakeShell&>(*platform.shell); }

    // Uses the fixture's fake registry; the overload below lets a test pass the system registry
    // while keeping the fake shell.
    std::unique_ptr<SignInWindow> makeWindow() { return makeWindow(registry()); }
    std::unique_ptr<SignInWindow> makeWindow(platform::Registry& store)
    {
        SignInHooks hooks;
        // Starting a timer is how a test observes the announcement: it checks
        // updateReminderTimer.isActive() afterwards.
        hooks.newVersionAnnounced = [this] { updateReminderTimer.start(); };
        hooks.applyMainWindowTexts = [this] { ++mainTextsApplied; };
        hooks.lineListReceived = [this](const QString& text) { lineLists << text; };
        // The hooks capture this, so a window must be destroyed before the fixture, which holds
        // for the local windows in every test.
        auto window =
            std::make_unique<SignInWindow>(state, prompt, store, shell(), configuredHosts(), hooks);
        // Each emission appends one name and account line, so a test can check that a sign-in
        // signalled exactly once.
        QObject::connect(window.get(), &SignInWindow::signedIn,
                         [this](const QString& name, const QString& info) {
                             signedIn << QStringList{name, info};
                         });
        window->show();
        return window;
    }

    // Runs one sign-in of the flow to its end.
    static SignInOutcome runFlow(SignInFlow& flow, const QString& name, const QString& password,
                                 const SignInSteps& steps)
    {
        // The spy exists before start() so that a finished() emitted at once is still caught. If
        // nothing arrives within 60 s the wait fails the test and a default outcome is returned;
        // otherwise the first argument of the first emission is unpacked.
        QSignalSpy ended(&flow, &SignInFlow::finished);
        flow.start(name, password, {}, steps);
        EXPECT_TRUE(ended.wait(60000));
        return ended.isEmpty() ? SignInOutcome{} : ended.front().front().value<SignInOutcome>();
    }

    // Tests read state, the prompt and the log right after this returns.
    void signIn(SignInWindow& window, const QString& name, const QString& password)
    {
        test::submitSignIn(window, name, password);
    }

    std::optional<std::string> stored(const char* name)
    {
        // Returns nullopt when the value was never written;
        // RefusalsAndEmptyFieldsKeepTheWindowOpen relies on that to show that a failed sign-in
        // stores no language.
        return registry().readString(RegistryRoot::CurrentUser, kSignInKey, name);
    }
    std::optional<std::uint32_t> storedNumber(const char* name)
    {
        // Reads the number-typed values, such as the remember-password and autodial flags.
        return registry().readNumber(RegistryRoot::CurrentUser, kSignInKey, name);
    }

    QList<Logged> logged() const
    {
        QList<Logged> out;
        // Entries come in the order the service logged them, so indexes 0, 1 and 2 follow the
        // order of a sign-in's requests.
        for (const QJsonObject& o : service.requests()) {
            Logged l{o.value(QStringLiteral("method")).toString(),
                     o.value(QStringLiteral("listen")).toString(),
                     o.value(QStringLiteral("path")).toString(),
                     o.value(QStringLiteral("user_agent")).toString(),
                     {}};
            // Each form entry is a two-element array; a missing element reads as an empty string,
            // which is how an empty UserID compares equal to QString().
            for (const auto& pair : o.value(QStringLiteral("form")).toArray()) {
                const QJsonArray nv = pair.toArray();
                l.form.append({nv.at(0).toString(), nv.at(1).toString()});
            }
            out << l;
        }
        return out;
    }
    QStringList paths() const
    {
        // Paths in log order, query strings included.
        QStringList out;
        for (const Logged& l : logged()) {
            out << l.path;
        }
        return out;
    }
    QString host(int port) const
    {
        // Formats "address:port", the same form as state.service.host and a log entry's listen.
        // Port 8006 is the host a sign-in tries first and 8005 the alternate, as the first test
        // shows.
        return QString::fromStdString(service.address()) + QLatin1Char(':') + QString::number(port);
    }

    // Built in the constructor from the options, before the window-related members; each test then
    // starts it in SetUp.
    test::ServiceProcess service;
    AppState state;
    test::RecordingPrompt prompt;
    platform::Platform platform = platform::createFakePlatform();
    // What the window said with signedIn(): the name and the account line, once per sign-in.
    QList<QStringList> signedIn;
    // Never connected to anything; only its active state is checked.
    QTimer updateReminderTimer;
    int mainTextsApplied = 0;
    QStringList lineLists;
};

// One full sign-in with remembering on: the window accepts and hides, state holds the account and
// host pair, and three requests follow in order (net check, user check with the credentials, line
// list).
TEST_F(SignInTest, ASuccessfulSignInSendsRemembersAndNamesTheAccount)
{
    auto window = makeWindow();
    // Checking the box is what makes the password get stored, as shown by savepassword 1 and the
    // stored password below.
    test::named<QCheckBox>(*window, "chkpass")->setChecked(true);
    signIn(*window, QStringLiteral("demo"), QStringLiteral("demo123"));

    EXPECT_TRUE(prompt.boxes.empty()) << prompt.lastText().toStdString();
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(state.account.signedIn);
    EXPECT_EQ(state.account.name, QStringLiteral("demo"));
    EXPECT_EQ(state.account.password, QStringLiteral("demo123"));
    EXPECT_FALSE(state.account.info.isEmpty());
    EXPECT_EQ(state.service.host, host(8006));
    EXPECT_EQ(state.service.alternateHost, host(8005));
    // The digests and list key are compared as fixed values; the list key reappears as viewstr in
    // the third request.
    EXPECT_EQ(state.account.nameDigest, QStringLiteral("2b2ef6d11d2e5066fec02d36b1193b5b"));
    EXPECT_EQ(state.account.passwordDigest, QStringLiteral("b87dbf4353aeb2c67ec5fc7f51db606c"));
    EXPECT_EQ(state.account.listKey, QStringLiteral("3bbed32f"));
    EXPECT_EQ(state.service.registerUrl,
              QStringLiteral("http://") + host(8006) +
                  QStringLiteral("/sysadmin/useradmin/user_self_new_saveqv85.php"));
    EXPECT_EQ(state.service.topUpUrl,
              QStringLiteral("http://") + host(8006) +
                  QStringLiteral("/sysadmin/useradmin/reckon_new_saveqv85.php"));
    EXPECT_EQ(state.service.changePasswordUrl,
              QStringLiteral("http://") + host(8006) +
                  QStringLiteral("/sysadmin/useradmin/mypass_saveqv85.php"));

    // The main window's account labels follow the one signal.
    EXPECT_EQ(signedIn, (QList<QStringList>{{QStringLiteral("demo"), state.account.info}}));
    // The value is only required to be non-empty.
    EXPECT_FALSE(state.service.clientPublicIp.isEmpty());

    EXPECT_EQ(storedNumber("savepassword"), 1u);
    EXPECT_EQ(storedNumber("saveautodial"), 0u);
    // savelang stores the language list's index, not languageCode: the window starts at index 0
    // with code 1, so the stored value is "0".
    EXPECT_EQ(stored("savelang"), "0");
    EXPECT_EQ(stored("username"), "demo");
    EXPECT_EQ(stored("password"), "demo123");

    const QList<Logged> log = logged();
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log[0].method, QStringLiteral("GET"));
    // Only the first entry's listen is checked here; TheFallbackHostServesWhenTheCheckHostIsDown
    // checks every entry.
    EXPECT_EQ(log[0].listen, host(8006));
    EXPECT_EQ(log[0].path, QString::fromLatin1(kNetCheck));
    // The two user agents differ by request, so each request's agent is checked separately.
    EXPECT_EQ(log[0].userAgent, QStringLiteral("iisuser_class"));
    EXPECT_EQ(log[1].method, QStringLiteral("POST"));
    EXPECT_EQ(log[1].path, QString::fromLatin1(kUserCheck));
    EXPECT_EQ(log[1].userAgent, QStringLiteral("Mozilla/3.0 (compatible; Indy Library)"));
    const QList<QPair<QString, QString>> form{
        {QStringLiteral("UserID"), QStringLiteral("demo")},
        {QStringLiteral("Upassword"), QStringLiteral("demo123")}};
    EXPECT_EQ(log[1].form, form);
    EXPECT_EQ(log[2].method, QStringLiteral("GET"));
    // The doubled "&&" is part of the expected query as sent.
    EXPECT_EQ(log[2].path, QStringLiteral("/sysadmin/useradmin/vpnlistqv85.php"
                                          "?viewstr=3bbed32f&&viewuser=demo"));

    ASSERT_EQ(lineLists.size(), 1);
    // The line list goes to the hook as received text, once per successful sign-in.
    EXPECT_TRUE(lineLists[0].contains(QStringLiteral("上海电信01")));
}

TEST_F(SignInTest, EnterSignsInOncePerKeyPressAndEscapeLeaves)
{
    // Return is pressed once in each edit. The wrong password keeps the window open, so the user
    // check count shows that one key press started exactly one sign-in.
    for (const char* field : {"edt_user", "edt_pass"}) {
        SCOPED_TRACE(field);
        // The log is cleared per field because the count below would otherwise include the
        // previous iteration's request.
        service.clearLog();
        auto window = makeWindow();
        test::named<QLineEdit>(*window, "edt_user")->setText(QStringLiteral("demo"));
        test::named<QLineEdit>(*window, "edt_pass")->setText(QStringLiteral("wrong"));
        // Looked up with findChild rather than test::named so that a missing edit fails the
        // ASSERT_NE below with a clear message.
        auto* edit = window->findChild<QLineEdit*>(QString::fromLatin1(field));
        ASSERT_NE(edit, nullptr);
        QTest::keyClick(edit, Qt::Key_Return);
        // Waits up to 30 s for the attempt to end before counting requests.
        EXPECT_TRUE(QTest::qWaitFor([&window] { return !window->isSigningIn(); }, 30000));
        EXPECT_EQ(paths().count(QString::fromLatin1(kUserCheck)), 1);
        EXPECT_TRUE(window->isVisible());
    }
    auto window = makeWindow();
    // Escape on a new window, before any sign-in, rejects the dialog and leaves the account signed
    // out.
    QTest::keyClick(test::named<QLineEdit>(*window, "edt_user"), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), QDialog::Rejected);
    EXPECT_FALSE(state.account.signedIn);
}

TEST_F(SignInTest, RefusalsAndEmptyFieldsKeepTheWindowOpen)
{
    // Empty fields are refused by the window itself, with a warning icon and no request. Refusals
    // that come from the service have no icon, and their text also goes to Label3. The "old" and
    // "broken" accounts get the same expired message.
    const struct
    {
        const char* name;
        const char* password;
        const char* message;
        bool warning;
        bool asked; // the service was asked
    } cases[] = {
        {"", "x", "账号不能为空", true, false},
        {"demo", "", "密码必须输入", true, false},
        {"demo", "wrong", "用户名或密码错误", false, true},
        {"old", "old1234", "此帐户已过期，请及时充值后才能使用此功能", false, true},
        {"broken", "broken1", "此帐户已过期，请及时充值后才能使用此功能", false, true},
        {"trial", "trial123", "此帐户免费测试时间已经用完，请注册正式帐户", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.clearLog();
        // The prompt is shared by every window of the test, so its boxes are cleared per case for
        // the size check below.
        prompt.boxes.clear();
        auto window = makeWindow();
        signIn(*window, QString::fromUtf8(c.name), QString::fromUtf8(c.password));
        ASSERT_EQ(prompt.boxes.size(), 1u);
        EXPECT_EQ(prompt.boxes[0].text, QString::fromUtf8(c.message));
        // Every case uses the Chinese title as caption, since no language is chosen and the window
        // starts with code 1.
        EXPECT_EQ(prompt.boxes[0].caption, kTitleChinese);
        EXPECT_EQ(prompt.boxes[0].icon, c.warning ? Prompt::Icon::Warning : Prompt::Icon::None);
        if (c.asked) {
            EXPECT_EQ(test::named<QLabel>(*window, "Label3")->text(), QString::fromUtf8(c.message));
        }
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(state.account.signedIn);
        EXPECT_EQ(paths().contains(QString::fromLatin1(kUserCheck)), c.asked);
        // Nothing is stored on failure, not even the language.
        EXPECT_FALSE(stored("savelang").has_value());
        EXPECT_TRUE(lineLists.isEmpty());
    }
}

// The same sign-in runs through SignInFlow with no window. Each result maps to a SignInResult, and
// every failure result has a non-empty message in the current language.
TEST_F(SignInTest, TheFlowRunsWithoutAnyWindowAndNamesEachEnding)
{
    const struct
    {
        const char* name;
        const char* password;
        SignInResult result;
    } cases[] = {
        {"demo", "demo123", SignInResult::SignedIn},
        {"demo", "wrong", SignInResult::WrongPassword},
        {"old", "old1234", SignInResult::Expired},
        {"trial", "trial123", SignInResult::UsedUp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The flow writes into state, so each case starts from a signed-out state.
        resetState();
        QStringList statuses;
        SignInSteps steps;
        steps.showStatus = [&statuses](const QString& text) { statuses << text; };
        SignInFlow flow(state, registry(), configuredHosts());
        const SignInOutcome outcome =
            runFlow(flow, QString::fromUtf8(c.name), QString::fromUtf8(c.password), steps);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(state.account.signedIn, c.result == SignInResult::SignedIn);
        // Exactly one status text is reported, whatever the result.
        EXPECT_EQ(statuses, QStringList{QStringLiteral("请稍候，正在向主节点获取连接信息......")});
        if (outcome.signedIn()) {
            EXPECT_EQ(outcome.name, QStringLiteral("demo"));
            EXPECT_EQ(outcome.accountInfo, state.account.info);
            EXPECT_TRUE(outcome.lineList.contains(QStringLiteral("上海电信01")));
        } else {
            EXPECT_FALSE(outcomeMessage(outcome.result, state.languageCode).isEmpty());
        }
    }

    service.stop();
    resetState();
    SignInFlow flow(state, registry(), configuredHosts());
    // With no service the result is NoService. The empty steps also show that the flow runs with
    // no status callback set.
    EXPECT_EQ(runFlow(flow, QStringLiteral("demo"), QStringLiteral("demo123"), {}).result,
              SignInResult::NoService);
}

TEST_F(SignInTest, AServiceThatIsDownIsReportedAndAFailedAttemptCanBeRepeated)
{
    // With the service stopped, nothing answers on either host.
    service.stop();
    auto window = makeWindow();
    signIn(*window, QStringLiteral("demo"), QStringLiteral("demo123"));
    ASSERT_EQ(prompt.boxes.size(), 1u);
    EXPECT_EQ(prompt.lastText(),
              QStringLiteral("服务器繁忙或此时网络质量差，请重新尝试连接或稍后再试"));
    // Unlike a refusal from the service, the busy message is not shown in Label3; the label is
    // hidden.
    EXPECT_FALSE(test::named<QLabel>(*window, "Label3")->isVisible());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(state.account.signedIn);

    ASSERT_TRUE(service.start()) << service.errorText();
    // The same window signs in once the service is back, so a failed attempt leaves it ready for
    // another.
    test::pressSignIn(*window);
    EXPECT_TRUE(state.account.signedIn);
}

TEST_F(SignInTest, WithoutTheServiceTheBannerSaysSoInTheChosenLanguage)
{
    // Stopped for the whole table, so every banner ends on the window's own page rather than the
    // service's.
    service.stop();
    const struct
    {
        int index;
        QString text;
    } cases[] = {
        {0, QStringLiteral("暂时无法打开服务页面。")},
        {1, QStringLiteral("The service page cannot be reached right now.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        auto window = makeWindow();
        test::chooseLanguage(*window, c.index);
        // The page answers later: one question at a time, and none left open when the window
        // goes, since a page destroyed with answers still on their way may crash.
        struct Reading
        {
            QString html;
            bool asked = false;
        };
        // Shared so that a toHtml callback that arrives after this loop's lambda has returned
        // still writes to live data; asked keeps at most one question pending.
        auto reading = std::make_shared<Reading>();
        QWebEngineView* banner = test::named<QWebEngineView>(*window, "wb1");
        const bool shown = test::waitUntil(
            [&] {
                // The banner first points at the service's page; the condition is met only after
                // it has switched to a data: URL, the window's own text.
                if (banner->url().scheme() != QLatin1String("data")) {
                    return false;
                }
                if (!reading->asked) {
                    reading->asked = true;
                    banner->page()->toHtml([reading](const QString& page) {
                        reading->html = page;
                        reading->asked = false;
                    });
                }
                return reading->html.contains(c.text);
            },
            20000);
        // The last pending callback must have arrived before the window is destroyed at the end of
        // the iteration, as the comment above explains.
        ASSERT_TRUE(test::waitUntil([&] { return !reading->asked; }, 20000));
        ASSERT_TRUE(shown) << reading->html.toStdString();
    }
}

TEST_F(SignInTest, TheFallbackHostServesWhenTheCheckHostIsDown)
{
    // Connections to 8006 are refused for every request, net check included.
    ASSERT_TRUE(service.setFault(8006, "refuse"));
    auto window = makeWindow();
    signIn(*window, QStringLiteral("demo"), QStringLiteral("demo123"));
    EXPECT_TRUE(state.account.signedIn) << prompt.lastText().toStdString();
    // The window swaps the pair: 8005 becomes the host and 8006 the alternate.
    EXPECT_EQ(state.service.host, host(8005));
    EXPECT_EQ(state.service.alternateHost, host(8006));
    const QList<Logged> log = logged();
    ASSERT_EQ(log.size(), 3);
    for (const Logged& l : log) {
        // All three requests, net check included, reached 8005.
        EXPECT_EQ(l.listen, host(8005)) << l.path.toStdString();
    }
}

TEST_F(SignInTest, AUserCheckThatFailsOnTheFirstHostIsRetriedOnTheAlternate)
{
    // One service host answers with an error, the other stalls past the read time-out.
    for (const char* fault : {"status:500", "stall:4000"}) {
        SCOPED_TRACE(fault);
        resetState();
        // Faults set in a previous iteration are removed first, so each iteration has just one
        // fault.
        ASSERT_TRUE(service.clearFaults());
        // The fault applies only to the user check, so the net check on 8006 still succeeds and
        // the first host stays 8006 until the user check fails.
        ASSERT_TRUE(service.setFault(8006, fault, "usercheck"));
        service.clearLog();
        auto window = makeWindow();
        signIn(*window, QStringLiteral("demo"), QStringLiteral("demo123"));
        EXPECT_TRUE(state.account.signedIn) << prompt.lastText().toStdString();
        EXPECT_EQ(state.service.host, host(8005));
        const QList<Logged> log = logged();
        QStringList seen;
        for (const Logged& l : log) {
            // The window keeps working while it waits: the banner and the notice board may
            // load their pages meanwhile. Only the sign-in's own requests count here.
            if (l.path.startsWith(QLatin1String("/sysadmin/"))) {
                // The query is cut off so that only the host and path are compared.
                seen << l.listen + QLatin1Char(' ') + l.path.section(QLatin1Char('?'), 0, 0);
            }
        }
        // The expected order: net check and user check on 8006, then the user check repeated on
        // 8005, whose success makes 8005 the host for the line list.
        EXPECT_EQ(seen, (QStringList{
                            host(8006) + QLatin1Char(' ') + QString::fromLatin1(kNetCheck),
                            host(8006) + QLatin1Char(' ') + QString::fromLatin1(kUserCheck),
                            host(8005) + QLatin1Char(' ') + QString::fromLatin1(kUserCheck),
                            host(8005) + QStringLiteral(" /sysadmin/useradmin/vpnlistqv85.php")}));
    }
}

// While the service is slow the window answers at once and shows that it is busy; closing it
// abandons the sign-in, and nothing of the abandoned attempt comes back later.
TEST_F(SignInTest, ASlowServiceLeavesTheWindowResponsiveAndClosingAbandonsTheSignIn)
{
    // The stall far outlasts the test, so the user check on 8006 never answers; the fault stays in
    // place for both iterations.
    ASSERT_TRUE(service.setFault(8006, "stall:600000", "usercheck"));
    for (const bool byButton : {true, false}) {
        SCOPED_TRACE(byButton ? "close button" : "window closed");
        resetState();
        auto window = makeWindow();
        test::named<QLineEdit>(*window, "edt_user")->setText(QStringLiteral("demo"));
        test::named<QLineEdit>(*window, "edt_pass")->setText(QStringLiteral("demo123"));
        QElapsedTimer clock;
        clock.start();
        test::named<QPushButton>(*window, "btn_login")->click();
        // A click that returns within 50 ms shows that the request is not made while the click is
        // handled.
        EXPECT_LT(clock.elapsed(), 50);
        EXPECT_TRUE(window->isSigningIn());
        EXPECT_FALSE(test::named<QPushButton>(*window, "btn_login")->isEnabled());
        EXPECT_EQ(window->cursor().shape(), Qt::BusyCursor);
        // Waits until the user check has reached the service, so the window is closed while that
        // request is still open.
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return paths().contains(QString::fromLatin1(kUserCheck)); }, 10000));

        clock.restart();
        if (byButton) {
            test::named<QPushButton>(*window, "btn_exit")->click();
        } else {
            window->close();
        }
        // Closing must also return at once, not wait for the stalled request.
        EXPECT_LT(clock.elapsed(), 50);
        EXPECT_FALSE(window->isVisible());
        EXPECT_FALSE(window->isSigningIn());
        EXPECT_EQ(window->result(), QDialog::Rejected);
        // Waits past the read time-out, when a live sign-in would give up on 8006 and try 8005.
        QTest::qWait(2600); // past the user check's read time-out
        EXPECT_TRUE(prompt.boxes.empty());
        EXPECT_FALSE(state.account.signedIn);
        // The abandoned sign-in did not go on to the alternate host.
        EXPECT_EQ(paths().count(QString::fromLatin1(kUserCheck)), 1);
        // The log is cleared at the end because the next iteration counts user checks again.
        service.clearLog();
    }
}

TEST_F(SignInTest, AUserCheckThatFailsOnBothHostsIsReported)
{
    // Both hosts fail only the user check, so the net check works and the retry on 8005 also
    // fails.
    ASSERT_TRUE(service.setFault(8006, "status:503", "usercheck"));
    ASSERT_TRUE(service.setFault(8005, "status:503", "usercheck"));
    auto window = makeWindow();
    signIn(*window, QStringLiteral("demo"), QStringLiteral("demo123"));
    EXPECT_FALSE(state.account.signedIn);
    EXPECT_EQ(prompt.lastText(),
              QStringLiteral("服务器繁忙或此时网络质量差，请重新尝试连接或稍后再试"));
    // When the alternate fails too, the host stays 8006; compare the swap to 8005 when the retry
    // succeeds.
    EXPECT_EQ(state.service.host, host(8006));
    EXPECT_FALSE(test::named<QLabel>(*window, "Label3")->isVisible());
}

TEST_F(SignInTest, NamesAreTrimmedForTheServiceButStoredAsTyped)
{
    auto window = makeWindow();
    test::named<QCheckBox>(*window, "chkpass")->setChecked(true);
    // Both fields carry leading and trailing whitespace, including a tab in the name.
    signIn(*window, QStringLiteral(" demo\t"), QStringLiteral(" demo123 "));
    EXPECT_TRUE(state.account.signedIn) << prompt.lastText().toStdString();
    EXPECT_EQ(state.account.name, QStringLiteral("demo"));
    // The list key equals the one for plain "demo", and the line-list query ends with the trimmed
    // name.
    EXPECT_EQ(state.account.listKey, QStringLiteral("3bbed32f"));
    ASSERT_EQ(signedIn.size(), 1);
    EXPECT_EQ(signedIn[0][0], QStringLiteral("demo"));
    // The registry keeps the name and password exactly as typed, whitespace included.
    EXPECT_EQ(stored("username"), " demo\t");
    EXPECT_EQ(stored("password"), " demo123 ");
    const QList<Logged> log = logged();
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log[1].form.at(0).second, QStringLiteral("demo"));
    EXPECT_EQ(log[1].form.at(1).second, QStringLiteral("demo123"));
    EXPECT_TRUE(log[2].path.endsWith(QStringLiteral("&&viewuser=demo")));
}

TEST_F(SignInTest, ANameOfSpacesOnlyIsSentEmpty)
{
    auto window = makeWindow();
    // A name of spaces is not refused as empty by the window, as "" is in
    // RefusalsAndEmptyFieldsKeepTheWindowOpen. It is trimmed to empty and sent.
    signIn(*window, QStringLiteral("   "), QStringLiteral("demo123"));
    EXPECT_FALSE(state.account.signedIn);
    const QList<Logged> log = logged();
    // Net check and user check only: the service refuses, so no line list is requested.
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[1].form.at(0), (QPair<QString, QString>{QStringLiteral("UserID"), QString()}));
}

TEST_F(SignInTest, EachLanguageUsesItsOwnServicePathsAndTexts)
{
    const struct
    {
        int index;
        const char* suffix;
    } cases[] = {{0, ""}, {1, "_en"}, {2, "_tw"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        resetState();
        service.clearLog();
        auto window = makeWindow();
        test::chooseLanguage(*window, c.index);
        signIn(*window, QStringLiteral("demo"), QStringLiteral("demo123"));
        ASSERT_TRUE(state.account.signedIn) << prompt.lastText().toStdString();
        const QString suffix = QString::fromLatin1(c.suffix);
        EXPECT_EQ(paths(),
                  (QStringList{QString::fromLatin1(kNetCheck),
                               QStringLiteral("/sysadmin/useradmin/usercheckqv85") + suffix +
                                   QStringLiteral(".php"),
                               QStringLiteral("/sysadmin/useradmin/vpnlistqv85") + suffix +
                                   QStringLiteral(".php?viewstr=3bbed32f&&viewuser=demo")}));
        // The stored language is the list index of the chosen entry.
        EXPECT_EQ(stored("savelang"), std::to_string(c.index));
    }
}

// TEST_F needs a fixture with a default constructor, so each subclass below fixes the update mode
// and this class only passes the matching seed on.
class AnnouncedUpdateTest : public SignInTest
{
protected:
    explicit AnnouncedUpdateTest(const std::string& mode)
      : SignInTest(optionsAnnouncing(mode))
    {
    }
};

class ForcedUpdateTest : public AnnouncedUpdateTest
{
protected:
    ForcedUpdateTest()
      : AnnouncedUpdateTest("3")
    {
    }
};

// Mode "3": the sign-in stops after the net check. The download address goes to the shell, the
// reminder timer starts and the window is rejected.
TEST_F(ForcedUpdateTest, AForcedUpdateOpensTheDownloadAndEndsTheSignIn)
{
    auto window = makeWindow();
    signIn(*window, QStringLiteral("demo"), QStringLiteral("demo123"));
    EXPECT_EQ(window->result(), QDialog::Rejected);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(state.account.signedIn);
    EXPECT_EQ(shell().opened, std::vector<std::string>{"http://dl.example/qv-setup.exe"});
    EXPECT_TRUE(updateReminderTimer.isActive());
    EXPECT_EQ(paths(), QStringList{QString::fromLatin1(kNetCheck)});
}

class UpdatePromptTest : public AnnouncedUpdateTest
{
protected:
    UpdatePromptTest()
      : AnnouncedUpdateTest("1")
    {
    }
};

// Mode "1" shows UpdatePrompt as a modal form. sButton2 lets the sign-in go on; sButton1 opens the
// download and ends it. In both cases the hint count is reset from 5 to 0 and the reminder timer
// starts.
TEST_F(UpdatePromptTest, LaterGoesOnWithTheSignInAndDownloadEndsIt)
{
    for (const bool download : {false, true}) {
        SCOPED_TRACE(download ? "download" : "later");
        resetState();
        state.updateHintCount = 5;
        // The timer and the shell's list are cleared per iteration so that each check below sees
        // only this iteration.
        updateReminderTimer.stop();
        shell().opened.clear();
        service.clearLog();
        auto window = makeWindow();
        QString promptText;
        // Registered before signIn so that the handler acts on the prompt as soon as it opens
        // during the sign-in.
        test::whenModal<UpdatePrompt>([&](UpdatePrompt* form) {
            promptText = test::named<QLabel>(*form, "sLabel1")->text();
            test::named<QPushButton>(*form, download ? "sButton1" : "sButton2")->click();
        });
        signIn(*window, QStringLiteral("demo"), QStringLiteral("demo123"));
        EXPECT_EQ(promptText, QStringLiteral("已经有新版，请立即下载更新，否则可能无法使用"));
        EXPECT_EQ(state.updateHintCount, 0);
        EXPECT_TRUE(updateReminderTimer.isActive());
        EXPECT_EQ(state.account.signedIn, !download);
        EXPECT_EQ(paths().contains(QString::fromLatin1(kUserCheck)), !download);
        if (download) {
            EXPECT_EQ(shell().opened, std::vector<std::string>{"http://dl.example/qv-setup.exe"});
            EXPECT_EQ(state.updateChoice, QStringLiteral("2"));
            EXPECT_EQ(window->result(), QDialog::Rejected);
        } else {
            EXPECT_TRUE(shell().opened.empty());
        }
    }
}

// Both addresses set updateChoice to "2" and close the form, but only the http address reaches the
// shell, as the final check after the loop shows.
TEST(UpdatePrompt, HandsOnlyWebAddressesToTheShellAndSpeaksTheLanguage)
{
    AppState state;
    state.languageCode = kLanguageEnglish;
    platform::FakeShell shell;
    for (const char* url : {"file:///bin/sh", "http://dl.example/new.exe"}) {
        SCOPED_TRACE(url);
        state.updateChoice.clear();
        state.service.downloadUrl = QString::fromLatin1(url);
        UpdatePrompt form(state, shell);
        form.show();
        auto* download = test::named<QPushButton>(form, "sButton1");
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Update"));
        EXPECT_EQ(download->text(), QStringLiteral("Download"));
        EXPECT_EQ(test::named<QPushButton>(form, "sButton2")->text(), QStringLiteral("Cancel"));
        download->click();
        EXPECT_EQ(state.updateChoice, QStringLiteral("2"));
        EXPECT_FALSE(form.isVisible());
    }
    EXPECT_EQ(shell.opened, std::vector<std::string>{"http://dl.example/new.exe"});
}

// The window's texts after a language switch, read back by objectName.
QString shownText(const SignInWindow& window, const char* objectName)
{
    // Tries label, then button (which covers push buttons and check boxes), then group box.
    // Anything else, or a missing object, gives a marker text naming the object so that the
    // comparison fails with that name.
    QObject* object = window.findChild<QObject*>(QString::fromLatin1(objectName));
    if (auto* label = qobject_cast<QLabel*>(object)) {
        return label->text();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(object)) {
        return button->text();
    }
    if (auto* group = qobject_cast<QGroupBox*>(object)) {
        return group->title();
    }
    return QStringLiteral("<missing %1>").arg(QString::fromLatin1(objectName));
}

TEST_F(SignInTest, TheLanguageSwitchRelabelsTheWindowAndIsRememberedForTheNextStart)
{
    auto window = makeWindow();
    // Before any choice, the Simplified texts of the table, not the form's misspelt "登陆".
    EXPECT_EQ(state.languageCode, 1);
    EXPECT_EQ(test::named<QPushButton>(*window, "btn_login")->text(), QStringLiteral("登  录"));
    EXPECT_EQ(test::named<QGroupBox>(*window, "sGroupBox1")->title(), QStringLiteral("登录"));
    // One call at creation, then one per switch, which makes the 3 checked after the loop.
    EXPECT_EQ(mainTextsApplied, 1);
    mainTextsApplied = 0;

    const struct
    {
        int index;
        int code;
    } switches[] = {{1, 2}, {2, 3}, {0, 1}};
    for (const auto& s : switches) {
        SCOPED_TRACE(s.index);
        test::chooseLanguage(*window, s.index);
        EXPECT_EQ(state.languageCode, s.code);
        EXPECT_EQ(window->windowTitle(), applicationTitle(s.code));
        for (const NamedText& t : signInTexts()) {
            EXPECT_EQ(shownText(*window, t.objectName), pickText(s.code, t.text)) << t.objectName;
        }
        // Code 3 shows the title converted to Traditional in Label3; the other codes show the
        // welcome text.
        EXPECT_EQ(test::named<QLabel>(*window, "Label3")->text(),
                  s.code == 3 ? ToTraditional(kTitleChinese) : pickText(s.code, msg::Welcome));
    }
    EXPECT_EQ(mainTextsApplied, 3);

    // A double click toggles Simplified Chinese and English, and leaves Traditional for
    // Simplified Chinese.
    const struct
    {
        int from;
        int to;
    } toggles[] = {{0, 1}, {1, 0}, {2, 0}};
    for (const auto& t : toggles) {
        // toggleLanguage is called directly here; the next test drives it with real mouse clicks.
        test::named<QComboBox>(*window, "lang")->setCurrentIndex(t.from);
        window->toggleLanguage();
        EXPECT_EQ(test::named<QComboBox>(*window, "lang")->currentIndex(), t.to);
    }

    // The language is stored only by a successful sign-in, and applied at the next start.
    test::chooseLanguage(*window, 1);
    signIn(*window, QStringLiteral("demo"), QStringLiteral("demo123"));
    ASSERT_TRUE(state.account.signedIn);
    resetState();
    auto next = makeWindow();
    EXPECT_EQ(test::named<QComboBox>(*next, "lang")->currentIndex(), 1);
    // The new window applies the stored index 1, giving code 2 and the English button text.
    EXPECT_EQ(state.languageCode, 2);
    EXPECT_EQ(test::named<QPushButton>(*next, "btn_login")->text(), QStringLiteral("Login"));
}

// A double click on the language list as the window system delivers it (the first press opens
// the list, the second lands in the open list) toggles the language; a quick choice of another
// entry in the open list stays a choice.
TEST_F(SignInTest, ARealDoubleClickOnTheLanguageListTogglesTheLanguage)
{
    auto window = makeWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* box = test::named<QComboBox>(*window, "lang");
    QWindow* handle = window->windowHandle();
    // Mouse positions are given in window coordinates, so the box centre is mapped into the
    // window.
    const QPoint onBox = box->mapTo(window.get(), box->rect().center());
    ASSERT_EQ(box->currentIndex(), 0);

    // Two clicks in a row on the same spot act as a double click: index 0 toggles to 1 and the
    // list ends closed.
    QTest::mouseClick(handle, Qt::LeftButton, {}, onBox);
    QTest::mouseClick(handle, Qt::LeftButton, {}, onBox);
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->currentIndex() == 1; }, 2000));
    EXPECT_EQ(state.languageCode, 2);
    EXPECT_EQ(test::named<QPushButton>(*window, "btn_login")->text(), QStringLiteral("Login"));
    EXPECT_FALSE(box->view()->isVisible());

    // Open the list, then pick its third entry at once.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(handle, Qt::LeftButton, {}, onBox);
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->view()->isVisible(); }, 2000));
    const QRect third = box->view()->visualRect(box->model()->index(2, 0));
    // The third entry's centre is mapped from the list viewport to global and then to window
    // coordinates, so the click lands on it in the open list.
    const QPoint onThird =
        window->mapFromGlobal(box->view()->viewport()->mapToGlobal(third.center()));
    // The click must land away from the box; a second click on the same spot would count as a
    // double click instead of a choice.
    ASSERT_NE(onThird, onBox);
    QTest::mouseClick(handle, Qt::LeftButton, {}, onThird);
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->currentIndex() == 2; }, 2000));
    EXPECT_EQ(state.languageCode, 3);
}

TEST_F(SignInTest, StoredValuesAreLoadedOnlyWhileRememberingIsOn)
{
    const auto root = RegistryRoot::CurrentUser;
    // The name and password are written once and stay for every case; each case only changes the
    // flag and the language.
    ASSERT_TRUE(registry().createKey(root, kSignInKey));
    ASSERT_TRUE(registry().writeString(root, kSignInKey, "username", "demo"));
    ASSERT_TRUE(registry().writeString(root, kSignInKey, "password", "demo123"));
    const struct
    {
        std::uint32_t remember;
        const char* savelang;
        const char* user;
        int index;
        int code;
    } cases[] = {
        {1, "2", "demo", 2, 3},
        {0, "1", "", 1, 2},
        {1, "abc", "demo", 0, 0}, // not a number: nothing applied
        {1, "7", "demo", 0, 0},   // no such item: nothing applied
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.savelang);
        resetState();
        ASSERT_TRUE(registry().writeNumber(root, kSignInKey, "savepassword", c.remember));
        ASSERT_TRUE(registry().writeString(root, kSignInKey, "savelang", c.savelang));
        auto window = makeWindow();
        EXPECT_EQ(test::named<QCheckBox>(*window, "chkpass")->isChecked(), c.remember == 1);
        EXPECT_EQ(test::named<QLineEdit>(*window, "edt_user")->text(), QString::fromLatin1(c.user));
        EXPECT_EQ(test::named<QComboBox>(*window, "lang")->currentIndex(), c.index);
        EXPECT_EQ(state.languageCode, c.code);
    }

    // Signing in with remembering off keeps the old values stored but no longer loads them.
    resetState();
    // Remembering is on when the window opens, so the box starts checked and is unchecked by hand
    // before the sign-in.
    ASSERT_TRUE(registry().writeNumber(root, kSignInKey, "savepassword", 1));
    auto window = makeWindow();
    test::named<QCheckBox>(*window, "chkpass")->setChecked(false);
    signIn(*window, QStringLiteral("demo"), QStringLiteral("demo123"));
    ASSERT_TRUE(state.account.signedIn);
    // The sign-in with remembering off leaves the earlier password in the registry.
    EXPECT_EQ(stored("password"), "demo123");
    auto next = makeWindow();
    EXPECT_TRUE(test::named<QLineEdit>(*next, "edt_user")->text().isEmpty());
    EXPECT_TRUE(test::named<QLineEdit>(*next, "edt_pass")->text().isEmpty());
}

TEST_F(SignInTest, TheRememberedPasswordIsKeptInAFilePrivateToTheUser)
{
    test::TempEnv env;
    // The system platform's registry writes under the temporary environment; the callback passed
    // in ignores its argument.
    platform::Platform system = platform::createSystemPlatform([](const std::string&) {});
    auto window = makeWindow(*system.registry);
    test::named<QCheckBox>(*window, "chkpass")->setChecked(true);
    signIn(*window, QStringLiteral("demo"), QStringLiteral("demo123"));
    ASSERT_TRUE(state.account.signedIn) << prompt.lastText().toStdString();

    const std::string file = env.file("config/qvclient/user.reg");
    struct stat st
    {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // Masking with 0777 drops the file-type bits, leaving only the permission bits: the file is
    // readable and writable by its owner alone, and the folder below is open to its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(env.file("config/qvclient").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The value itself stays as stored files expect it.
    EXPECT_EQ(system.registry->readString(RegistryRoot::CurrentUser, kSignInKey, "password"),
              "demo123");
}

TEST_F(SignInTest, TheNoticeBoardOpensBesideTheWindowFollowsItAndGoesWithTheSignIn)
{
    auto window = makeWindow();
    // At creation the banner loads top.htm from the first host, and Timer1 runs with a one-second
    // interval.
    EXPECT_EQ(test::named<QWebEngineView>(*window, "wb1")->url().toString(),
              QStringLiteral("http://") + host(8006) + QStringLiteral("/qvclient/top.htm"));
    EXPECT_TRUE(test::named<QTimer>(*window, "Timer1")->isActive());
    EXPECT_EQ(test::named<QTimer>(*window, "Timer1")->interval(), 1000);

    window->openNoticeBoard();
    NoticeBoard* board = window->noticeBoard();
    ASSERT_NE(board, nullptr);
    EXPECT_TRUE(board->isVisible());
    EXPECT_TRUE(state.noticeBoardShown);
    // Opening the board stops Timer1 and records in state that the board has been shown.
    EXPECT_FALSE(test::named<QTimer>(*window, "Timer1")->isActive());
    EXPECT_EQ(test::named<QWebEngineView>(*board, "WebBrowser1")->url().toString(),
              QStringLiteral("http://") + host(8006) + QStringLiteral("/qvclient/right.htm"));
    // The board sits kNoticeBoardOffset to the right of the window, at the same height.
    EXPECT_EQ(board->pos(), window->pos() + QPoint(kNoticeBoardOffset, 0));

    const QPoint moved = window->pos() + QPoint(40, 30);
    window->move(moved);
    // The board follows a move of the window with a delay, so the test waits instead of checking
    // at once.
    EXPECT_TRUE(test::waitUntil([&] {
        return board->pos() == moved + QPoint(kNoticeBoardOffset, 0);
    })) << board->pos().x()
        << "," << board->pos().y();

    // A QPointer becomes null when its object is deleted, which shows that the sign-in destroyed
    // the board.
    QPointer<NoticeBoard> watch(board);
    signIn(*window, QStringLiteral("demo"), QStringLiteral("demo123"));
    ASSERT_TRUE(state.account.signedIn);
    EXPECT_TRUE(watch.isNull());
}

TEST_F(SignInTest, ShortcutsOpenTheFormsAndPages)
{
    QStringList opened;
    SignInHooks hooks;
    hooks.openRegistration = [&opened](QWidget* from) {
        opened << QStringLiteral("register ") + from->objectName();
    };
    hooks.openTopUp = [&opened](QWidget* from) {
        opened << QStringLiteral("top up ") + from->objectName();
    };
    // Built directly instead of through makeWindow, so that the hooks can record registration and
    // top-up. Each hook receives the window, whose object name is "frmlogin".
    auto window = std::make_unique<SignInWindow>(state, prompt, registry(), shell(),
                                                 configuredHosts(), hooks);
    window->show();
    test::named<QPushButton>(*window, "sButton1")->click();
    test::named<QPushButton>(*window, "sButton2")->click();
    EXPECT_EQ(opened, (QStringList{QStringLiteral("register frmlogin"),
                                   QStringLiteral("top up frmlogin")}));
    // Opening the registration and top-up forms leaves the window open.
    EXPECT_TRUE(window->isVisible());
    test::named<QPushButton>(*window, "sButton3")->click();
    test::named<QPushButton>(*window, "sButton4")->click();
    const ServiceHosts hosts = configuredHosts();
    // sButton3 opens the top-up site's page and sButton4 the contact address, in that order, with
    // no prompt.
    EXPECT_EQ(shell().opened,
              (std::vector<std::string>{
                  (hosts.topUpSite + QStringLiteral("/col.jsp?id=104")).toStdString(),
                  hosts.contactUrl.toStdString()}));
    EXPECT_TRUE(prompt.boxes.empty());

    // Without a program for web addresses, each says so with its address.
    shell().openSucceeds = false;
    // Only sButton4 is clicked after that, so exactly one warning is expected, naming its address
    // at the end.
    test::named<QPushButton>(*window, "sButton4")->click();
    ASSERT_EQ(prompt.boxes.size(), 1u);
    EXPECT_EQ(prompt.boxes[0].icon, Prompt::Icon::Warning);
    EXPECT_TRUE(prompt.lastText().startsWith(QStringLiteral("无法打开网页")));
    EXPECT_TRUE(prompt.lastText().endsWith(hosts.contactUrl));
}

} // namespace
} // namespace qv::service
