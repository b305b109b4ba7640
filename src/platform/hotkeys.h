// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/result.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace qv::platform {

// Windows virtual-key codes of the keys the client offers as its rotation hot key.
namespace vk {
inline constexpr std::uint16_t End = 35;
inline constexpr std::uint16_t Home = 36;
inline constexpr std::uint16_t F6 = 117;
inline constexpr std::uint16_t F7 = 118;
inline constexpr std::uint16_t F8 = 119;
inline constexpr std::uint16_t F9 = 120;
inline constexpr std::uint16_t F10 = 121;
inline constexpr std::uint16_t F11 = 122;
inline constexpr std::uint16_t F12 = 123;
} // namespace vk

// Error codes of HotKeys::registerKey that callers tell apart.
namespace hotkeyerror {
inline constexpr int NoDisplay = 1; // no display to take keys from
inline constexpr int Taken = 10;    // another program holds the key
} // namespace hotkeyerror

// Global hot keys without modifier keys, registered under an identifier. Several keys may be
// registered under one identifier; releasing the identifier releases all of them. Atoms give
// process-wide identifiers to names, as the system's global atom table does (values from 0xC000).
class HotKeys
{
public:
    virtual ~HotKeys() = default;

    virtual std::uint16_t addAtom(std::string_view name) = 0;
    virtual void deleteAtom(std::uint16_t atom) = 0;

    // Fails when there is no display or another program holds the key.
    virtual Status registerKey(int id, std::uint16_t virtualKey) = 0;
    virtual Status unregisterKey(int id) = 0;

    // A descriptor that becomes readable when key presses may be waiting, or -1 when the
    // facility has none (the caller then polls takePressed()).
    virtual int eventDescriptor() const = 0;
    // Identifiers of the hot keys pressed since the last call, in order.
    virtual std::vector<int> takePressed() = 0;
    // True when a registered key reaches this program only while one of its own windows has
    // the focus (a desktop that does not hand global keys to this facility).
    virtual bool reachesOnlyOwnWindows() const { return false; }
};

} // namespace qv::platform
