// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/fake/fake_hotkeys.h"

#include <algorithm>
#include <utility>

namespace qv::platform {

// A name already present returns its atom without using a new number. A fresh name takes
// m_nextAtom, so the first two names get 0xC000 and 0xC001; deleting an atom never gives its
// number back.
std::uint16_t FakeHotKeys::addAtom(std::string_view name)
{
    const auto [it, inserted] = m_atoms.emplace(std::string(name), m_nextAtom);
    if (inserted) {
        ++m_nextAtom;
    }
    return it->second;
}

// Atoms are keyed by name, so finding one by number is a linear search; an unknown number is
// silently ignored.
void FakeHotKeys::deleteAtom(std::uint16_t atom)
{
    for (auto it = m_atoms.begin(); it != m_atoms.end(); ++it) {
        if (it->second == atom) {
            m_atoms.erase(it);
            return;
        }
    }
}

// A refusal records nothing. Registering the same key twice under one id keeps a single copy, so a
// press of that key reports the id once.
Status FakeHotKeys::registerKey(int id, std::uint16_t virtualKey)
{
    if (m_refuse) {
        return Error{hotkeyerror::Taken, "the key is already taken by another program"};
    }
    auto& keys = m_keys[id];
    if (std::find(keys.begin(), keys.end(), virtualKey) == keys.end()) {
        keys.push_back(virtualKey);
    }
    return success();
}

// Every call is counted, whether the id was found or not; an id with nothing registered fails with
// code 4.
Status FakeHotKeys::unregisterKey(int id)
{
    ++m_unregisterCalls;
    if (m_keys.erase(id) == 0) {
        return Error{4, "no hot key is registered under this identifier"};
    }
    return success();
}

std::vector<int> FakeHotKeys::takePressed()
{
    return std::exchange(m_pressed, {});
}

// Each id holding the key is appended once, in ascending id order because m_keys is an ordered
// map. takePressed hands the list over and empties it.
void FakeHotKeys::press(std::uint16_t virtualKey)
{
    for (const auto& [id, keys] : m_keys) {
        if (std::find(keys.begin(), keys.end(), virtualKey) != keys.end()) {
            m_pressed.push_back(id);
        }
    }
}

bool FakeHotKeys::isRegistered(std::uint16_t virtualKey) const
{
    return std::any_of(m_keys.begin(), m_keys.end(), [&](const auto& entry) {
        return std::find(entry.second.begin(), entry.second.end(), virtualKey) !=
               entry.second.end();
    });
}

} // namespace qv::platform
