// SPDX-License-Identifier: GPL-3.0-or-later
// The main window built for real, offscreen, with the in-memory OS layer.
#include "app/main_window.h"
#include "catalogue/area_bar.h"
#include "catalogue/catalogue.h"
#include "catalogue/latency_meter.h"
#include "catalogue/line_document.h"
#include "catalogue/line_list_model.h"
#include "catalogue/speed_test_window.h"
#include "common/app_state.h"
#include "common/text_helpers.h"
#include "platform/fake/fake_hotkeys.h"
#include "platform/fake/memory_registry.h"
#include "platform/fake/scripted_icmp.h"
#include "platform/platform.h"
#include "support/named_child.h"
#include "support/recording_prompt.h"
#include "ui/elided_label.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

using namespace qv;
using platform::RegistryRoot;

namespace {

using qv::test::named;

// Each test gets its own temporary folder, fake platform, prompt recorder and window, so registry
// values, hot keys and recorded boxes never carry over from one test to the next.
class MainWindowTest : public ::testing::Test
{
protected:
    // The window is built here but not started: startUp runs only when a test calls signInSucceeds
    // or sets signIn itself, so the first test inspects a window that has never signed in.
    MainWindowTest()
      : platform(platform::createFakePlatform())
    {
        // The folder path ends in a slash because tests build file paths by plain concatenation,
        // e.g. appFolder + "route.bat".
        state.appFolder = folder.path() + QLatin1Char('/');
        // The exit callback records each status instead of ending the process, so a test can check
        // both that the program asked to end and how often, e.g. exactly {0}.
        window = std::make_unique<app::MainWindow>(state, platform, prompt,
                                                   [this](int status) { exits.push_back(status); });
    }

    // Downcasts to reach the fake registry's test-only calls (keyExists, setReadOnly, damaged);
    // the fixture relies on createFakePlatform supplying a MemoryRegistry.
    platform::MemoryRegistry& registry()
    {
        return static_cast<platform::MemoryRegistry&>(*platform.registry);
    }
    // Same downcast for the fake hot keys, giving press, isRegistered, atomExists and
    // unregisterCalls.
    platform::FakeHotKeys& hotKeys()
    {
        return static_cast<platform::FakeHotKeys&>(*platform.hotKeys);
    }
    // Reads a value the window stores under the machine key; an empty optional means the key or
    // the value was never written, which tests use to prove a write did not happen.
    std::optional<std::string> remembered(const char* name)
    {
        return registry().readString(RegistryRoot::LocalMachine, "\\SOFTWARE\\qvvpnsoft", name);
    }
    // Installs a sign-in that marks the account signed in, then starts the window; with a sign-in
    // that leaves signedIn false, startUp ends the program instead, as the no-sign-in test shows.
    void signInSucceeds()
    {
        window->signIn = [this] { state.account.signedIn = true; };
        window->startUp();
    }

    // Declared before the window so it is destroyed after it; members are destroyed in reverse
    // order.
    QTemporaryDir folder;
    AppState state;
    platform::Platform platform;
    // Records every box the window shows and answers questions from its answers list, in order.
    test::RecordingPrompt prompt;
    // Exit statuses in the order the window reported them.
    std::vector<int> exits;
    // Declared last so the window is destroyed first, before the state, platform and prompt it was
    // given.
    std::unique_ptr<app::MainWindow> window;
};

} // namespace

// Checks the window as constructed, before startUp: which controls exist, the action captions and
// visibility, and that every named timer is present, has its interval and is stopped.
TEST_F(MainWindowTest, HoldsEveryNamedControlMenuItemAndTimer)
{
    for (const char* name :
         {"web1",           "web2",          "sb",           "IPAddrTxt",   "rb_pptp",
          "rb_lp2p",        "sCheckBox1",    "cesu",         "btn_speed",   "linenametxt",
          "linenamesearch", "vt1",           "btn_conn",     "btn_disconn", "statuslabel",
          "linelabel",      "protocollabel", "localiplabel", "datalabel",   "userlabel",
          "AreaTxt",        "AreaTxt2",      "com_game",     "StatusBar1",  "routetype",
          "lbl_info"}) {
        // findChild searches all descendants, so a control inside any group or layout is found;
        // streaming the name puts the missing one into the failure message.
        EXPECT_NE(window->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    }
    // The window holds no control that nothing reads.
    for (const char* name : {"sLabel1", "GroupBox1", "Lab_card", "pan_button", "LabelSpeed",
                             "LabelDataXmit", "LabelDataRecv", "connname", "clientip", "serverip",
                             "Label1", "Label2", "sb001", "Button1"}) {
        // These names must be absent, so reintroducing any of them fails here.
        EXPECT_EQ(window->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    }
    // Controls that only hold state sit beyond the visible client area or are hidden.
    for (QWidget* w : {static_cast<QWidget*>(named<QComboBox>(*window, "AreaTxt")),
                       static_cast<QWidget*>(named<QComboBox>(*window, "com_game")),
                       static_cast<QWidget*>(named<QStatusBar>(*window, "StatusBar1"))}) {
        // Position rather than visibility is checked, because these controls only hold state and
        // must lie beyond the client area whose size is checked next.
        EXPECT_GE(w->x(), 819) << w->objectName().toStdString();
    }
    // The client area and the two web views have fixed sizes, so a layout change that resizes any
    // of them fails here.
    EXPECT_EQ(window->centralWidget()->size(), QSize(791, 513));
    EXPECT_EQ(named<QWebEngineView>(*window, "web1")->size(), QSize(790, 75));
    EXPECT_EQ(named<QWebEngineView>(*window, "web2")->size(), QSize(300, 316));

    // Each entry pairs an action's object name with its expected caption and visibility; invisible
    // actions such as N5 and N6 must still exist so code can trigger them.
    const struct
    {
        const char* name;
        const char* caption;
        bool visible;
    } items[] = {
        {"N11", "帐户注册", true},     {"N3", "帐户充值", true},
        {"N4", "修改密码", true},      {"N10", "登录查询", false},
        {"N14", "刷新线路", true},     {"L2TPQ1", "L2TP强制生效", false},
        {"N15", "高级设置", true},     {"onechangeline", "一键换IP", false},
        {"N9", "显示主界面", true},    {"N7", "退出", true},
        {"N5", "连接", false},         {"N6", "断开", false},
        {"N16", "高级设置", true},     {"N8", "关于", true},
        {"N17", "单个测速", true},     {"N18", "启用连接", true},
        {"N19", "复制线路名称", true},
    };
    // ASSERT stops at the first missing action, since the next checks would dereference a null
    // pointer.
    for (const auto& item : items) {
        auto* a = window->findChild<QAction*>(QString::fromLatin1(item.name));
        ASSERT_NE(a, nullptr) << item.name;
        EXPECT_EQ(a->text(), QString::fromUtf8(item.caption)) << item.name;
        EXPECT_EQ(a->isVisible(), item.visible) << item.name;
    }
    // Before startUp the help menu is hidden; the test without a notification area shows it
    // becoming visible once the window starts.
    EXPECT_FALSE(named<QMenu>(*window, "H1")->menuAction()->isVisible());
    EXPECT_EQ(named<QMenu>(*window, "N2")->title(), QStringLiteral("帐户管理"));
    EXPECT_EQ(named<QLabel>(*window, "statuslabel")->text(), QStringLiteral("未连接"));
    EXPECT_EQ(named<QLabel>(*window, "protocollabel")->text(), QStringLiteral("协议：PPTP"));

    // Intervals are in milliseconds; no timer may be running before startUp.
    const std::pair<const char*, int> timers[] = {
        {"mainshow", 1000},        {"statuscheck", 218000},  {"datecheck", 900000},
        {"vercheck", 15000},       {"dialupstatus", 1000},   {"dialupcheck", 14000},
        {"rast12", 4000},          {"Timer2", 1000},         {"autodialstatus", 20000},
        {"autochangeline", 30000}, {"onechangetime", 15000},
    };
    for (const auto& [name, interval] : timers) {
        auto* t = window->findChild<QTimer*>(QString::fromLatin1(name));
        ASSERT_NE(t, nullptr) << name;
        EXPECT_EQ(t->interval(), interval) << name;
        EXPECT_FALSE(t->isActive()) << name;
    }
}

// A sign-in that does nothing leaves the account signed out, so startUp reports status 0 once,
// never shows the window, creates no machine key and shows no box.
TEST_F(MainWindowTest, WithoutSignInTheProgramEndsWithStatusZeroAndWritesNothing)
{
    window->signIn = [] {};
    window->startUp();
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(registry().keyExists(RegistryRoot::LocalMachine, "\\SOFTWARE\\qvvpnsoft"));
    EXPECT_TRUE(prompt.boxes.empty());
}

TEST_F(MainWindowTest, CloseWhileConnectedAsksAndNoKeepsTheProgramRunning)
{
    signInSucceeds();
    window->show();
    // The connected flag is set directly so close takes the question path without any dialing.
    state.dial.connected = true;
    prompt.answers = {Prompt::Answer::No};
    window->close();
    ASSERT_EQ(prompt.boxes.size(), 1u);
    EXPECT_TRUE(prompt.boxes[0].question);
    EXPECT_EQ(prompt.boxes[0].text, QStringLiteral("VPN正在连接,关闭将断开VPN连接,您确定要关闭吗"));
    EXPECT_TRUE(exits.empty());
    // A refused close leaves closeFinished false and the window minimised instead of closed.
    EXPECT_FALSE(window->closeFinished());
    EXPECT_TRUE(window->windowState() & Qt::WindowMinimized);

    // A second close answered Yes ends the program with status 0.
    prompt.answers = {Prompt::Answer::Yes};
    window->close();
    EXPECT_EQ(exits, std::vector<int>{0});
}

TEST_F(MainWindowTest, CloseRemembersAreaAndLineReleasesTheHotKeyAndDeletesRouteFiles)
{
    signInSucceeds();
    // The area is set to index 1 and the line list to index -1 (no selection), so the remembered
    // values cover both a selection and none, stored as the strings "1" and "-1".
    named<QComboBox>(*window, "AreaTxt2")
        ->addItems({QStringLiteral("东部"), QStringLiteral("西部")});
    named<QComboBox>(*window, "AreaTxt2")->setCurrentIndex(1);
    named<QComboBox>(*window, "IPAddrTxt")->addItem(QStringLiteral("HK-1"));
    named<QComboBox>(*window, "IPAddrTxt")->setCurrentIndex(-1);
    // Registering F6 gives close a hot key and its atom to release.
    ASSERT_TRUE(window->registerRotationHotKey(platform::vk::F6));
    // Empty files are enough; close must delete both regardless of their content.
    for (const char* file : {"route.bat", "delroute.bat"}) {
        QFile f(state.appFolder + QString::fromLatin1(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A running speed test must be stopped by close.
    state.speedTestRunning = true;

    window->close();

    EXPECT_EQ(remembered("AREACombobox2"), "1");
    EXPECT_EQ(remembered("IPCombobox2"), "-1");
    EXPECT_FALSE(hotKeys().isRegistered(platform::vk::F6));
    EXPECT_FALSE(hotKeys().atomExists("MyHotKey"));
    EXPECT_FALSE(state.speedTestRunning);
    EXPECT_FALSE(QFile::exists(state.appFolder + QStringLiteral("route.bat")));
    EXPECT_FALSE(QFile::exists(state.appFolder + QStringLiteral("delroute.bat")));
    EXPECT_FALSE(named<QSystemTrayIcon>(*window, "RzTrayIcon1")->isVisible());
    EXPECT_EQ(exits, std::vector<int>{0});
    // The close question is asked only when state.dial.connected is set.
    EXPECT_TRUE(prompt.boxes.empty()); // not connected: no question
}

TEST_F(MainWindowTest, CloseWithoutTheRightToWriteMachineSettingsStillEnds)
{
    signInSucceeds();
    // Making the machine root read-only makes every write fail, yet close must still end with
    // status 0 and leave nothing stored.
    registry().setReadOnly(RegistryRoot::LocalMachine, true);
    window->close();
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_EQ(remembered("AREACombobox2"), std::nullopt);
}

TEST_F(MainWindowTest, TwoHotKeysBothRotateUntilOneReleaseAtClose)
{
    signInSucceeds();
    QSignalSpy rotations(named<QAction>(*window, "onechangeline"), &QAction::triggered);
    ASSERT_TRUE(window->registerRotationHotKey(platform::vk::F6));
    ASSERT_TRUE(window->registerRotationHotKey(platform::vk::F7));
    EXPECT_EQ(state.hotKeyId, 0); // the first atom is 0xC000

    // The window sees a press only when pollHotKeys runs, so each press is followed by a poll; the
    // unregistered F8 must not rotate, leaving two triggers.
    hotKeys().press(platform::vk::F6);
    window->pollHotKeys();
    hotKeys().press(platform::vk::F7);
    window->pollHotKeys();
    hotKeys().press(platform::vk::F8); // not registered
    window->pollHotKeys();
    EXPECT_EQ(rotations.count(), 2);

    window->close();
    // One unregister call releases the shared hot key, after which F6 no longer rotates and the
    // count stays at 2.
    EXPECT_EQ(hotKeys().unregisterCalls(), 1);
    hotKeys().press(platform::vk::F6);
    window->pollHotKeys();
    EXPECT_EQ(rotations.count(), 2);
}

TEST_F(MainWindowTest, FirstShowPassRunsOnceAndDerivesTheCheckTokens)
{
    signInSucceeds();
    // Digests are built as the sign-in would leave them, so the tokens below can be recomputed:
    // token1 = Md5Hex(nameDigest + passwordDigest + "mirtsag"), token2 = Md5Hex(token1 +
    // "quembod").
    state.account.nameDigest = Md5Hex(Md5Hex(QStringLiteral("alice")) + QStringLiteral("wobi"));
    state.account.passwordDigest =
        Md5Hex(Md5Hex(QStringLiteral("secret")) + QStringLiteral("trilv"));
    state.lineList = catalogue::LineListDocument::parse(QStringLiteral("[Asia]\nHK-1=x\n"));
    window->show();
    // Showing only arms the mainshow timer; the pass is then run directly instead of waiting a
    // second for the timer.
    EXPECT_TRUE(state.mainShowPending);
    EXPECT_TRUE(named<QTimer>(*window, "mainshow")->isActive());
    window->runFirstShowPass();
    EXPECT_FALSE(state.mainShowPending);
    EXPECT_FALSE(named<QTimer>(*window, "mainshow")->isActive());
    EXPECT_EQ(state.account.checkToken1,
              Md5Hex(state.account.nameDigest + state.account.passwordDigest +
                     QStringLiteral("mirtsag")));
    EXPECT_EQ(state.account.checkToken2,
              Md5Hex(state.account.checkToken1 + QStringLiteral("quembod")));
    EXPECT_EQ(named<QLabel>(*window, "linelabel")->text(), QStringLiteral("当前节点：HK-1"));

    // Minimising and restoring shows the window again, which must neither rerun the pass nor
    // re-arm its timer.
    window->showMinimized();
    window->showNormal();
    EXPECT_FALSE(state.mainShowPending);
    EXPECT_FALSE(named<QTimer>(*window, "mainshow")->isActive());
}

// A settings file found damaged is told once in the window when it first shows, in the
// language of the window, with where the original went.
TEST_F(MainWindowTest, DamagedSettingsAreToldOnceAtTheFirstShow)
{
    signInSucceeds();
    // Code 2 selects the English texts, so the boxes below are matched against English.
    state.languageCode = 2;
    auto& registry = static_cast<platform::MemoryRegistry&>(*platform.registry);
    // The first damaged file has a saved copy whose path the box names; the second has none, and
    // its box instead says changes are not saved.
    registry.damaged = {{"/home/u/.config/qvclient/user.reg",
                         "/home/u/.config/qvclient/user.reg.damaged-20261213-101500"},
                        {"/var/lib/qvclient/machine.reg", ""}};
    // Clears any box from startUp so only the boxes from this first show are counted.
    prompt.boxes.clear();
    window->show();
    window->runFirstShowPass();
    ASSERT_EQ(prompt.boxes.size(), 2u);
    EXPECT_EQ(prompt.boxes[0].icon, Prompt::Icon::Warning);
    // Only the prefix of the saved copy's name is matched, so the suffix after "damaged-" may
    // vary.
    EXPECT_TRUE(prompt.boxes[0].text.contains(
        QStringLiteral("user.reg was damaged. The settings that could be read were kept, and the "
                       "original was saved as /home/u/.config/qvclient/user.reg.damaged-")));
    EXPECT_TRUE(prompt.boxes[1].text.contains(QStringLiteral("changes to them are not saved")));

    // A second pass must tell nothing again, keeping the count at two.
    window->runFirstShowPass();
    EXPECT_EQ(prompt.boxes.size(), 2u);
}

// Hidden in the tray, the window's pages are frozen (no drawing, no scripts); shown again, they
// run.
TEST_F(MainWindowTest, PagesSleepWhileTheWindowIsHidden)
{
    signInSucceeds();
    window->show();
    window->runFirstShowPass(); // the pages load
    // Collects both pages' lifecycle states, web1 first, so one comparison checks both pages.
    const auto states = [&] {
        std::vector<QWebEnginePage::LifecycleState> out;
        for (const char* name : {"web1", "web2"}) {
            out.push_back(named<QWebEngineView>(*window, name)->page()->lifecycleState());
        }
        return out;
    };
    using State = QWebEnginePage::LifecycleState;
    EXPECT_EQ(states(), (std::vector{State::Active, State::Active}));
    window->hide();
    EXPECT_EQ(states(), (std::vector{State::Frozen, State::Frozen}));
    window->show();
    EXPECT_EQ(states(), (std::vector{State::Active, State::Active}));
}

TEST_F(MainWindowTest, AboutBoxAndTextsFollowTheLanguage)
{
    const struct
    {
        int code;
        const char* caption;
        const char* text;
        const char* connect;
        const char* title;
    } cases[] = {
        // The test platform dials with the simulator, which the title always admits.
        {1, "关于", "Qivora动态VPN(国内) v8.5", "启动连接",
         "Qivora动态VPN(国内) v8.5 - 模拟拨号，不建立真实连接"},
        {2, "About", "QV Network Client v8.5", "Connect",
         "QV Network Client v8.5 - simulated dialer, no real tunnel"},
        {3, "關於", "Qivora動態VPN(國內) v8.5", "啓動連接",
         "Qivora動態VPN(國內) v8.5 - 模擬撥號，不建立真實連接"},
    };
    // SCOPED_TRACE adds the language code to any failure inside this iteration.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        state.languageCode = c.code;
        window->applyLanguage();
        // Triggering About shows a box whose caption and text, like the connect button and the
        // title, follow the language just applied.
        named<QAction>(*window, "N8")->trigger();
        ASSERT_FALSE(prompt.boxes.empty());
        EXPECT_EQ(prompt.boxes.back().caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(prompt.boxes.back().text, QString::fromUtf8(c.text));
        EXPECT_EQ(named<QPushButton>(*window, "btn_conn")->text(), QString::fromUtf8(c.connect));
        EXPECT_EQ(window->windowTitle(), QString::fromUtf8(c.title));
        // The line selector's own caption names it; the group around it repeats nothing.
        EXPECT_TRUE(named<QGroupBox>(*window, "lineGroup")->title().isEmpty());
        EXPECT_EQ(named<QLabel>(*window, "sLabel3")->text(),
                  c.code == 2 ? QStringLiteral("Line:")
                              : QString::fromUtf8(c.code == 3 ? "線路:" : "线路:"));
    }
    // Choosing mode two after switching to English must label the protocol in English too.
    state.languageCode = 2;
    window->onModeTwoChosen();
    EXPECT_EQ(named<QLabel>(*window, "protocollabel")->text(),
              QStringLiteral("Protocol: Mode two"));
}

TEST_F(MainWindowTest, FirstShowPassOpensTheRememberedAreaAndTheLineMenuCopiesItsLine)
{
    signInSucceeds();
    // The key is created first so the two value writes that follow have somewhere to go.
    ASSERT_TRUE(registry().createKey(RegistryRoot::LocalMachine, "\\SOFTWARE\\qvvpnsoft").ok());
    ASSERT_TRUE(
        registry()
            .writeString(RegistryRoot::LocalMachine, "\\SOFTWARE\\qvvpnsoft", "AREACombobox2", "1")
            .ok());
    ASSERT_TRUE(
        registry()
            .writeString(RegistryRoot::LocalMachine, "\\SOFTWARE\\qvvpnsoft", "IPCombobox2", "1")
            .ok());
    // Two areas: East with one line, West with two; the remembered area index 1 selects West and
    // line index 1 selects W2.
    state.lineList = catalogue::LineListDocument::parse(
        QStringLiteral("[East]\nE1=x,1%,0,1\n[West]\nW1=x,2%,0,1\nW2=x,3%,0,1\n"));
    window->show();
    window->runFirstShowPass();

    catalogue::Catalogue* lines = window->lineCatalogue();
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(named<QComboBox>(*window, "AreaTxt2")->currentText(), QStringLiteral("West"));
    EXPECT_EQ(named<QComboBox>(*window, "IPAddrTxt")->currentText(), QStringLiteral("W2"));
    // The model holds only the current area's lines, so West gives two rows, and the bar holds one
    // entry per area, also two.
    EXPECT_EQ(lines->model()->rowCount(), 2);
    EXPECT_EQ(named<QTreeView>(*window, "vt1")->model(), lines->model());
    EXPECT_EQ(named<QWidget>(*window, "sb")->findChild<catalogue::AreaBar*>()->count(), 2);
    EXPECT_EQ(named<QLabel>(*window, "linelabel")->text(), QStringLiteral("当前节点：W2"));

    // The copy action puts the selected line's name on the clipboard.
    named<QAction>(*window, "N19")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("W2"));
    // The refresh is wired: without a service it reports that the list could not be updated.
    named<QAction>(*window, "N14")->trigger();
    // The refresh runs asynchronously; the wait allows up to thirty seconds for it to finish
    // before its box is checked.
    ASSERT_TRUE(QTest::qWaitFor([lines] { return !lines->isRefreshing(); }, 30000));
    ASSERT_FALSE(prompt.boxes.empty());
    EXPECT_EQ(prompt.boxes.back().text, QStringLiteral("无法更新服务器列表，请稍后再试"));
    // A failed refresh keeps the selected area.
    EXPECT_EQ(named<QComboBox>(*window, "AreaTxt2")->currentText(), QStringLiteral("West"));
}

// The latency measurement is wired: btn_speed runs a batch over the rows, a header click shows
// the pool status, the line menu runs the single test beside the window.
TEST_F(MainWindowTest, BatchAndSingleTestRunFromTheWindow)
{
    // Scripts a 50 ms reply for the host that UnscrambleB gives for the entries' host field x.
    auto& icmp = static_cast<platform::ScriptedIcmp&>(*platform.icmp);
    icmp.script(UnscrambleB(QStringLiteral("x")).toStdString(),
                {platform::ScriptedIcmp::reply(std::chrono::milliseconds(50))});
    signInSucceeds();
    state.lineList =
        catalogue::LineListDocument::parse(QStringLiteral("[East]\nE1=x,1%,0,1\nE2=x,2%,0,1\n"));
    window->show();
    window->runFirstShowPass();
    catalogue::LineListModel* rows = window->lineCatalogue()->model();
    ASSERT_EQ(rows->rowCount(), 2);

    // The first click starts a batch and turns the button into a pause button.
    named<QPushButton>(*window, "btn_speed")->click();
    EXPECT_TRUE(state.speedTestRunning);
    EXPECT_EQ(named<QPushButton>(*window, "btn_speed")->text(), QStringLiteral("暂停测速"));
    // The batch runs on the program's clock: two ticks of 50 ms let out both rows.
    static_cast<platform::ManualTimers&>(*platform.timers).advance(2 * 50);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return rows->record(0).delay == QStringLiteral("45") &&
                   rows->record(1).delay == QStringLiteral("45");
        },
        5000));
    // Emitting sectionClicked directly stands for a click on the first header section, which fills
    // the pool status in lbl_info.
    named<QTreeView>(*window, "vt1")->header()->sectionClicked(0);
    EXPECT_TRUE(named<QLabel>(*window, "lbl_info")->text().contains(QLatin1Char('/')));
    EXPECT_NE(named<QLabel>(*window, "lbl_info")->text(), QStringLiteral("PNA/PNA"));
    // A second click stops the batch and restores the button's caption.
    named<QPushButton>(*window, "btn_speed")->click();
    EXPECT_FALSE(state.speedTestRunning);
    EXPECT_EQ(named<QPushButton>(*window, "btn_speed")->text(), QStringLiteral("批量测速"));

    // The single test opens its own window beside the main one; the wait gives its list up to five
    // seconds to fill.
    named<QAction>(*window, "N17")->trigger();
    catalogue::SpeedTestWindow* form = window->latencyMeter()->speedTestWindow();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    const auto* results = form->findChild<QListWidget*>(QStringLiteral("ListBox1"));
    ASSERT_NE(results, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return results->count() == 7; }, 5000));
    // The first result line names the selected line and the scripted 50 ms reply.
    EXPECT_EQ(results->item(0)->text(), named<QComboBox>(*window, "IPAddrTxt")->currentText() +
                                            QStringLiteral(":  time=50 ms"));
    EXPECT_TRUE(named<QPushButton>(*window, "cesu")->isEnabled());
}

TEST_F(MainWindowTest, LabelsShowServiceTextsAsPlainText)
{
    // A reply with markup is shown as it is written, never interpreted (an image element would
    // make the label read a local file).
    for (QLabel* l : window->findChildren<QLabel*>()) {
        // Every label must be plain text; the check runs on the unstarted window, so it covers
        // labels that exist at construction.
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->objectName().toStdString();
    }
}

// A status text longer than its label (a dial error with its explanation) ends in "…" rather
// than being cut inside a word, and the label still holds the whole text for its tooltip.
TEST_F(MainWindowTest, StatusTextsTooLongForTheirLabelEndInAnEllipsis)
{
    // dynamic_cast yields null rather than undefined behaviour if the status label is a plain
    // QLabel, which the ASSERT then reports.
    auto* status = dynamic_cast<ui::ElidedLabel*>(named<QLabel>(*window, "statuslabel"));
    ASSERT_NE(status, nullptr);
    const QString longText =
        QStringLiteral("Error cole:609-L2TP (mode two) needs xl2tpd, which is not installed: "
                       "install the package xl2tpd, or use PPTP (mode one)");
    status->setText(longText);
    EXPECT_TRUE(status->elided());
    EXPECT_TRUE(status->shownText().endsWith(QChar(0x2026)));
    // Dropping the ellipsis must leave a prefix of the full text, proving the shown text was cut
    // only at its end.
    EXPECT_TRUE(longText.startsWith(status->shownText().chopped(1)));
    EXPECT_EQ(status->text(), longText);
    // A text that fits is shown whole and not marked elided.
    status->setText(QStringLiteral("未连接"));
    EXPECT_FALSE(status->elided());
    EXPECT_EQ(status->shownText(), QStringLiteral("未连接"));
}

// The update reminder's timer is the window's vercheck, and its balloons reach the tray: two
// after a sign-in that announced the newer client, then the timer stops.
TEST_F(MainWindowTest, UpdateReminderBalloonsReachTheTray)
{
    // A newer version with no hints shown yet makes the reminder fire on each tick until its
    // limit.
    state.service.latestVersion = QStringLiteral("8.6");
    state.updateHintCount = 0;
    named<QTimer>(*window, "vercheck")->start();
    for (int tick = 0; tick < 3; ++tick) {
        // Invoking the timeout signal runs the timer's handlers at once, without waiting for the
        // interval.
        ASSERT_TRUE(QMetaObject::invokeMethod(named<QTimer>(*window, "vercheck"), "timeout"));
        if (tick < 2) {
            EXPECT_EQ(window->lastBalloon(),
                      qMakePair(QStringLiteral("更新提示"),
                                QStringLiteral("已经有更新版本，强烈建议您下载最新版本")));
            // Clearing the balloon lets the next tick prove it shows one again.
            window->showBalloon(QString(), QString());
        }
    }
    // The third tick shows no balloon and stops the timer, so two reminders is the limit.
    EXPECT_EQ(window->lastBalloon(), qMakePair(QString(), QString()));
    EXPECT_FALSE(named<QTimer>(*window, "vercheck")->isActive());
    EXPECT_EQ(window->findChild<QTimer*>(QStringLiteral("statuscheck")),
              named<QTimer>(*window, "statuscheck"));
    EXPECT_EQ(window->findChild<QTimer*>(QStringLiteral("datecheck")),
              named<QTimer>(*window, "datecheck"));
}

// Without a notification area (as offscreen), About and Exit, which otherwise live only in the
// tray icon's menu, are reachable from the window's help menu, and minimising never hides the
// window where nothing could bring it back.
TEST_F(MainWindowTest, WithoutANotificationAreaAboutAndExitStayReachable)
{
    // Offscreen there is no notification area; the test depends on that and stops if one exists.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    signInSucceeds();
    EXPECT_TRUE(named<QSystemTrayIcon>(*window, "RzTrayIcon1")->isVisible());
    EXPECT_TRUE(named<QMenu>(*window, "H1")->menuAction()->isVisible());
    QStringList visible;
    for (QAction* item : named<QMenu>(*window, "H1")->actions()) {
        if (item->isVisible() && !item->isSeparator()) {
            visible << item->objectName();
        }
    }
    // Only N1 and N7 are visible, non-separator items in the help menu.
    EXPECT_EQ(visible, (QStringList{QStringLiteral("N1"), QStringLiteral("N7")}));
    // Asking again (the watch does every two seconds) adds nothing twice.
    window->followNotificationArea();
    // Calling followNotificationArea again must not add Exit a second time.
    EXPECT_EQ(named<QMenu>(*window, "H1")->actions().count(named<QAction>(*window, "N7")), 1);

    window->show();
    window->minimizeToTray();
    // Processing events lets any deferred hide take effect before visibility is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
}
