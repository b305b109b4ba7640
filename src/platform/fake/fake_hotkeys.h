// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/hotkeys.h"

#include <map>
#include <string>
#include <vector>

namespace qv::platform {

// Hot keys for tests: registrations are recorded and press() plays a key press.
class FakeHotKeys final : public HotKeys
{
public:
    std::uint16_t addAtom(std::string_view name) override;
    void deleteAtom(std::uint16_t atom) override;
    Status registerKey(int id, std::uint16_t virtualKey) override;
    Status unregisterKey(int id) override;
    int eventDescriptor() const override { return -1; }
    std::vector<int> takePressed() override;
    bool reachesOnlyOwnWindows() const override { return onlyOwnWindows; }
    // Plays a desktop that does not hand global keys to the program.
    bool onlyOwnWindows = false;

    // Plays a press of the key: every identifier holding it is reported once.
    void press(std::uint16_t virtualKey);
    bool isRegistered(std::uint16_t virtualKey) const;
    int unregisterCalls() const { return m_unregisterCalls; }
    bool atomExists(std::string_view name) const { return m_atoms.count(std::string(name)) != 0; }
    // Makes the next registrations fail, as when another program holds the key.
    void setRefuse(bool refuse) { m_refuse = refuse; }

private:
    std::map<int, std::vector<std::uint16_t>> m_keys;
    std::map<std::string, std::uint16_t> m_atoms;
    std::uint16_t m_nextAtom = 0xC000;
    std::vector<int> m_pressed;
    int m_unregisterCalls = 0;
    bool m_refuse = false;
};

} // namespace qv::platform
