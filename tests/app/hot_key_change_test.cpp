// SPDX-License-Identifier: GPL-3.0-or-later
// The one-key change from a real key press: a private Xvfb, the window's X11 hot key, a key
// pressed through XTEST, and the change's cool-down as the user meets it.
#include "app/main_window.h"
#include "common/app_state.h"
#include "platform/linux/xcb_hotkeys.h"
#include "platform/platform.h"
#include "support/named_child.h"
#include "support/recording_prompt.h"
#include "support/skip.h"

#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

using namespace qv;

namespace {

using qv::test::named;

// A private X server for one test; display() is empty when none could be started.
class Xvfb
{
public:
    Xvfb()
    {
        int fds[2];
        if (::access("/usr/bin/Xvfb", X_OK) != 0 || ::pipe(fds) != 0) {
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp",
                    "-screen", "0", "640x480x24", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (::poll(&p, 1, 10000) == 1) {
            char c = 0;
            if (::read(fds[0], &c, 1) != 1 || c == '\n') {
                break;
            }
            number += c;
        }
        if (!number.empty()) {
            m_display = ":" + number;
        }
        ::close(fds[0]);
    }
    ~Xvfb()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string& display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

// Presses and releases a key through XTEST, as a user at that display would.
void pressKey(const std::string& display, std::uint16_t virtualKey)
{
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    xcb_key_symbols_t* syms = xcb_key_symbols_alloc(c);
    xcb_keycode_t* codes =
        xcb_key_symbols_get_keycode(syms, platform::keysymOfVirtualKey(virtualKey));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_test_fake_input(c, XCB_KEY_PRESS, codes[0], XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_test_fake_input(c, XCB_KEY_RELEASE, codes[0], XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_flush(c);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    std::free(codes);
    xcb_key_symbols_free(syms);
    xcb_disconnect(c);
}

TEST(HotKeyChange, AKeyPressedOnTheDisplayRunsTheChangeAndItsCoolDown)
{
    Xvfb server;
    if (server.display().empty()) {
        QV_SKIP_FOR_LACK() << "Xvfb is not installed (package xvfb): the hot-key test cannot run";
    }
    AppState state;
    platform::Platform platform = platform::createFakePlatform();
    platform.hotKeys = std::make_unique<platform::XcbHotKeys>(server.display());
    test::RecordingPrompt prompt;
    app::MainWindow window(state, platform, prompt, [](int) {});
    ASSERT_TRUE(window.registerRotationHotKey(platform::vk::F8));
    // The change itself is switched off: a press still starts the cool-down.
    state.settings.hotKeyEnabled = false;

    pressKey(server.display(), platform::vk::F8);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return named<QTimer>(window, "onechangetime")->isActive(); }, 5000));
    EXPECT_TRUE(prompt.boxes.empty());

    pressKey(server.display(), platform::vk::F8);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompt.boxes.empty(); }, 5000));
    EXPECT_EQ(prompt.boxes.front().text,
              QStringLiteral("你更换IP太频繁了，别累坏了，请稍等一下即可（还需27秒）"));

    // After the cool-down a press is accepted again (a new cool-down, no message).
    named<QTimer>(window, "onechangetime")->stop();
    pressKey(server.display(), platform::vk::F8);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return named<QTimer>(window, "onechangetime")->isActive(); }, 5000));
    EXPECT_EQ(prompt.boxes.size(), 1u);
}

} // namespace
