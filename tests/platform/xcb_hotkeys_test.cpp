// SPDX-License-Identifier: GPL-3.0-or-later
// Global hot keys on a real X server: a private Xvfb started by the test, key presses made with
// the XTEST extension.
#include "platform/linux/xcb_hotkeys.h"
#include "support/skip.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

using namespace qv::platform;

namespace {

// Runs a private Xvfb for the object's lifetime; display() stays empty when the binary is missing,
// the pipe fails, or no display number arrives.
class Xvfb
{
public:
    Xvfb()
    {
        // Checked before forking, so a missing binary gives an empty display instead of a child
        // exiting with 127.
        if (::access("/usr/bin/Xvfb", X_OK) != 0) {
            return;
        }
        int fds[2];
        if (::pipe(fds) != 0) {
            return;
        }
        m_pid = ::fork();
        // In the child, -displayfd lets Xvfb pick a free display and write its number to the
        // descriptor, and -nolisten tcp keeps it to local sockets; _exit skips the parent's exit
        // handlers if exec fails.
        if (m_pid == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp",
                    "-screen", "0", "640x480x24", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // Xvfb writes the display number and a line break when it is ready, possibly in pieces.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        // Each byte gets up to ten seconds; a timeout or poll error ends the wait.
        while (::poll(&p, 1, 10000) == 1) {
            char c = 0;
            // End of file or the line break ends the number, so "1\n" yields ":1".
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

// Waits for the X server to have handled everything sent so far.
void syncWithServer(xcb_connection_t* c)
{
    // GetInputFocus needs a reply and the server answers in order, so its arrival means every
    // earlier request was handled; the reply itself is freed at once.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Presses and releases a key through XTEST on its own connection.
void pressKey(const std::string& display, std::uint16_t virtualKey)
{
    // A connection of its own, so the fake input comes from a client other than the one holding
    // the grabs.
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    xcb_key_symbols_t* syms = xcb_key_symbols_alloc(c);
    // The keycode list is allocated by xcb-keysyms and freed below; only its first entry is used.
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(syms, keysymOfVirtualKey(virtualKey));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_test_fake_input(c, XCB_KEY_PRESS, codes[0], XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_test_fake_input(c, XCB_KEY_RELEASE, codes[0], XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_flush(c);
    // Synced before disconnecting, so the server has processed both fake events.
    syncWithServer(c);
    std::free(codes);
    xcb_key_symbols_free(syms);
    xcb_disconnect(c);
}

// Returns the first non-empty batch of identifiers, or nothing once a poll waits timeoutMs without
// an event; a wakeup yielding no presses polls again with the full timeout.
std::vector<int> waitForPresses(XcbHotKeys& keys, int timeoutMs)
{
    pollfd p{keys.eventDescriptor(), POLLIN, 0};
    std::vector<int> all;
    while (::poll(&p, 1, timeoutMs) == 1) {
        const auto got = keys.takePressed();
        all.insert(all.end(), got.begin(), got.end());
        if (!all.empty()) {
            break;
        }
    }
    return all;
}

} // namespace

TEST(XcbHotKeys, TwoKeysUnderOneIdentifierBothFireUntilReleased)
{
    Xvfb server;
    if (server.display().empty()) {
        QV_SKIP_FOR_LACK()
            << "Xvfb is not installed (package xvfb): the X11 hot-key test cannot run";
    }
    XcbHotKeys keys(server.display());
    ASSERT_TRUE(keys.connected());
    // Both keys share identifier 7, so a press of either reports 7.
    ASSERT_TRUE(keys.registerKey(7, vk::F6));
    ASSERT_TRUE(keys.registerKey(7, vk::Home));

    pressKey(server.display(), vk::F6);
    EXPECT_EQ(waitForPresses(keys, 3000), std::vector<int>{7});
    pressKey(server.display(), vk::Home);
    EXPECT_EQ(waitForPresses(keys, 3000), std::vector<int>{7});

    // Another program cannot take a key this one holds.
    XcbHotKeys other(server.display());
    // F6 is still grabbed by the first instance, so a second client's grab is refused.
    const auto refused = other.registerKey(1, vk::F6);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("already taken"), std::string::npos);

    // One release frees both keys.
    ASSERT_TRUE(keys.unregisterKey(7));
    pressKey(server.display(), vk::F6);
    // A short wait, since no press is expected after the release.
    EXPECT_TRUE(waitForPresses(keys, 300).empty());
    EXPECT_TRUE(other.registerKey(1, vk::F6));
}

TEST(XcbHotKeys, WithoutADisplayRegistrationFailsClearly)
{
    // DISPLAY is copied before unsetting and restored right after construction, so only the
    // constructor sees it missing.
    const char* saved = std::getenv("DISPLAY");
    const std::string keep = saved ? saved : "";
    ::unsetenv("DISPLAY");
    XcbHotKeys keys;
    if (saved) {
        ::setenv("DISPLAY", keep.c_str(), 1);
    }
    // Without a connection there is no descriptor to poll.
    EXPECT_EQ(keys.eventDescriptor(), -1);
    const auto r = keys.registerKey(1, vk::F6);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("no X display"), std::string::npos);
    EXPECT_TRUE(keys.takePressed().empty());
    // Atoms still work without a display, giving the same non-zero value for the same name.
    EXPECT_NE(keys.addAtom("MyHotKey"), 0);
    EXPECT_EQ(keys.addAtom("MyHotKey"), keys.addAtom("MyHotKey"));
}
