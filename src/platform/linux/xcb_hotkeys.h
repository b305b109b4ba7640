// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/hotkeys.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

struct xcb_connection_t;
struct _XCBKeySymbols;

namespace qv::platform {

// Global hot keys on X11: a key grab on the root window through the program's own xcb
// connection, taken with and without NumLock and CapsLock so the key works in either state.
// Without a display every registration fails with a clear error and nothing else is affected.
class XcbHotKeys final : public HotKeys
{
public:
    // displayName empty: $DISPLAY.
    explicit XcbHotKeys(const std::string& displayName = {});
    ~XcbHotKeys() override;
    XcbHotKeys(const XcbHotKeys&) = delete;
    XcbHotKeys& operator=(const XcbHotKeys&) = delete;

    std::uint16_t addAtom(std::string_view name) override;
    void deleteAtom(std::uint16_t atom) override;
    Status registerKey(int id, std::uint16_t virtualKey) override;
    Status unregisterKey(int id) override;
    int eventDescriptor() const override;
    std::vector<int> takePressed() override;
    // Under a Wayland session the keys are grabbed on the X11 server of the session's
    // compatibility layer, which sees them only while one of its own windows has the focus.
    bool reachesOnlyOwnWindows() const override;

    bool connected() const { return m_connection != nullptr; }

private:
    void ungrab(std::uint8_t keycode);

    std::mutex m_mutex;
    xcb_connection_t* m_connection = nullptr;
    _XCBKeySymbols* m_symbols = nullptr;
    std::uint32_t m_root = 0;
    std::string m_displayError;
    std::map<int, std::vector<std::uint8_t>> m_keysById;
    std::map<std::string, std::uint16_t> m_atoms;
    std::uint16_t m_nextAtom = 0xC000;
};

// The X keysym of a virtual-key code the client offers, or 0.
std::uint32_t keysymOfVirtualKey(std::uint16_t virtualKey);

} // namespace qv::platform
