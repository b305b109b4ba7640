// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/xcb_hotkeys.h"

#include <algorithm>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace qv::platform {

namespace {

// X keysyms of the offered keys (from the X protocol's keysym table).
constexpr std::uint32_t kKeysymHome = 0xff50;
constexpr std::uint32_t kKeysymEnd = 0xff57;
constexpr std::uint32_t kKeysymF1 = 0xffbe;

// NumLock is Mod2 on every common layout; CapsLock is Lock.
constexpr std::uint16_t kLockVariants[] = {
    0,
    XCB_MOD_MASK_2,
    XCB_MOD_MASK_LOCK,
    XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK,
};

// The X error a grab gets when another client holds it; the assert keeps it equal to the code
// callers test for a taken key.
constexpr std::uint8_t kBadAccess = 10;
static_assert(kBadAccess == hotkeyerror::Taken);

} // namespace

std::uint32_t keysymOfVirtualKey(std::uint16_t virtualKey)
{
    // Virtual keys 112 to 123 map in order onto the function-key keysyms, so 115 gives kKeysymF1 +
    // 3, the keysym of F4. Any other key gives 0, which registerKey refuses.
    if (virtualKey >= 112 && virtualKey <= 123) { // F1 .. F12
        return kKeysymF1 + (virtualKey - 112u);
    }
    if (virtualKey == vk::Home) {
        return kKeysymHome;
    }
    if (virtualKey == vk::End) {
        return kKeysymEnd;
    }
    return 0;
}

XcbHotKeys::XcbHotKeys(const std::string& displayName)
{
    // An empty name falls back to $DISPLAY. With neither, the object keeps no connection, and
    // m_displayError is what registerKey reports.
    const char* display = displayName.empty() ? std::getenv("DISPLAY") : displayName.c_str();
    if (!display || !*display) {
        m_displayError = "no X display: global hot keys are not available";
        return;
    }
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(display, &screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        m_displayError = std::string("cannot open the X display ") + display +
                         ": global hot keys are not available";
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // The roots are walked to the screen the display name selected; a number past the last screen
    // leaves rem at 0.
    for (int i = 0; i < screenNumber && it.rem; ++i) {
        xcb_screen_next(&it);
    }
    if (!it.rem) {
        xcb_disconnect(c);
        m_displayError = "the X display has no screen: global hot keys are not available";
        return;
    }
    // The connection is stored only after every check passed, so a null m_connection marks the
    // no-display state that the other methods test.
    m_connection = c;
    m_root = it.data->root;
    m_symbols = xcb_key_symbols_alloc(c);
}

XcbHotKeys::~XcbHotKeys()
{
    if (m_symbols) {
        xcb_key_symbols_free(m_symbols);
    }
    if (m_connection) {
        xcb_disconnect(m_connection);
    }
}

std::uint16_t XcbHotKeys::addAtom(std::string_view name)
{
    std::lock_guard lock(m_mutex);
    // A name seen before returns its existing number without advancing the counter, so numbers run
    // up from 0xC000 in order of first use.
    const auto [it, inserted] = m_atoms.emplace(std::string(name), m_nextAtom);
    if (inserted) {
        ++m_nextAtom;
    }
    return it->second;
}

void XcbHotKeys::deleteAtom(std::uint16_t atom)
{
    std::lock_guard lock(m_mutex);
    // An unknown atom is ignored. The map is keyed by name, so the number is found by a linear
    // search.
    for (auto it = m_atoms.begin(); it != m_atoms.end(); ++it) {
        if (it->second == atom) {
            m_atoms.erase(it);
            return;
        }
    }
}

Status XcbHotKeys::registerKey(int id, std::uint16_t virtualKey)
{
    std::lock_guard lock(m_mutex);
    if (!m_connection) {
        return Error{hotkeyerror::NoDisplay, m_displayError};
    }
    const std::uint32_t keysym = keysymOfVirtualKey(virtualKey);
    if (keysym == 0) {
        return Error{2, "key code " + std::to_string(virtualKey) + " cannot be a hot key"};
    }
    // Only the first keycode bound to the keysym is grabbed; the array is released with free on
    // both paths.
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
    if (!codes || codes[0] == XCB_NO_SYMBOL) {
        std::free(codes);
        return Error{3, "the keyboard has no key for code " + std::to_string(virtualKey)};
    }
    const std::uint8_t keycode = codes[0];
    std::free(codes);

    for (const std::uint16_t mods : kLockVariants) {
        // Each lock variant is a separate grab, checked at once so that a refusal is seen here
        // rather than later in the event stream.
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(
            m_connection, 1, m_root, mods, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* err = xcb_request_check(m_connection, cookie)) {
            const int code = err->error_code;
            std::free(err);
            // Release the variants taken so far, unless this program already held the key.
            bool heldByUs = false;
            for (const auto& [otherId, keys] : m_keysById) {
                heldByUs = heldByUs || std::count(keys.begin(), keys.end(), keycode) > 0;
            }
            // Grabs belong to a keycode and modifier set, not to an id, so ungrabbing a key
            // another id holds would drop that id's grabs too.
            if (!heldByUs) {
                ungrab(keycode);
            }
            return Error{code, code == kBadAccess ? "the key is already taken by another program"
                                                  : "the X server refused the key (error " +
                                                        std::to_string(code) + ")"};
        }
    }
    xcb_flush(m_connection);
    // The same key registered twice under one id is kept once; a second key under the same id is
    // added, and either key then reports that id.
    auto& keys = m_keysById[id];
    if (std::find(keys.begin(), keys.end(), keycode) == keys.end()) {
        keys.push_back(keycode);
    }
    return success();
}

// Called with m_mutex already held by registerKey and unregisterKey, so it takes no lock itself.
void XcbHotKeys::ungrab(std::uint8_t keycode)
{
    for (const std::uint16_t mods : kLockVariants) {
        xcb_ungrab_key(m_connection, keycode, m_root, mods);
    }
    xcb_flush(m_connection);
}

Status XcbHotKeys::unregisterKey(int id)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_keysById.find(id);
    if (it == m_keysById.end()) {
        return Error{4, "no hot key is registered under this identifier"};
    }
    // The id is erased before ungrabbing, so the loop below sees only other ids' keys, and a
    // keycode they share stays grabbed.
    const std::vector<std::uint8_t> keys = std::move(it->second);
    m_keysById.erase(it);
    if (!m_connection) {
        return success();
    }
    for (const std::uint8_t keycode : keys) {
        bool stillUsed = false;
        for (const auto& [otherId, others] : m_keysById) {
            stillUsed = stillUsed || std::count(others.begin(), others.end(), keycode) > 0;
        }
        if (!stillUsed) {
            ungrab(keycode);
        }
    }
    return success();
}

int XcbHotKeys::eventDescriptor() const
{
    // A descriptor the owner polls for readability before calling takePressed; -1 without a
    // display.
    return m_connection ? xcb_get_file_descriptor(m_connection) : -1;
}

std::vector<int> XcbHotKeys::takePressed()
{
    std::lock_guard lock(m_mutex);
    std::vector<int> pressed;
    if (!m_connection) {
        return pressed;
    }
    // Drains the queued events without blocking; the mask clears the bit set on events sent by
    // other clients. A press is reported once for each id holding its keycode, and other events
    // are discarded.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
            const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
            for (const auto& [id, keys] : m_keysById) {
                if (std::count(keys.begin(), keys.end(), key->detail) > 0) {
                    pressed.push_back(id);
                }
            }
        }
        std::free(event);
    }
    return pressed;
}

bool XcbHotKeys::reachesOnlyOwnWindows() const
{
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* session = std::getenv("XDG_SESSION_TYPE");
    // Either a non-empty WAYLAND_DISPLAY or a session type of "wayland" counts as a Wayland
    // session.
    return (wayland != nullptr && *wayland != '\0') ||
           (session != nullptr && std::string_view(session) == "wayland");
}

} // namespace qv::platform
