// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/fake/memory_registry.h"

#include <cerrno>

namespace qv::platform {

// Picks the flag for the root by reference: CurrentUser sets m_userReadOnly, and every other root
// sets the machine flag.
void MemoryRegistry::setReadOnly(RegistryRoot root, bool readOnly)
{
    (root == RegistryRoot::CurrentUser ? m_userReadOnly : m_machineReadOnly) = readOnly;
}

// Any root other than CurrentUser maps to the machine store, so the fake holds exactly two stores.
RegistryStore& MemoryRegistry::store(RegistryRoot root)
{
    return root == RegistryRoot::CurrentUser ? m_user : m_machine;
}

// A read-only root fails with EACCES. Reads never consult this, so a read-only root can still be
// read.
Status MemoryRegistry::writable(RegistryRoot root) const
{
    const bool readOnly = root == RegistryRoot::CurrentUser ? m_userReadOnly : m_machineReadOnly;
    if (readOnly) {
        return Error{EACCES, "access denied"};
    }
    return success();
}

bool MemoryRegistry::keyExists(RegistryRoot root, std::string_view key)
{
    return store(root).keyExists(key);
}

Status MemoryRegistry::createKey(RegistryRoot root, std::string_view key)
{
    // An existing key succeeds even on a read-only root, since nothing is written; only creating a
    // new key checks writability.
    if (store(root).keyExists(key)) {
        return success();
    }
    if (Status w = writable(root); !w) {
        return w;
    }
    store(root).createKey(key);
    return success();
}

Status MemoryRegistry::deleteKey(RegistryRoot root, std::string_view key)
{
    // Writability is checked before existence, so deleting a missing key on a read-only root
    // reports access denied rather than ENOENT.
    if (Status w = writable(root); !w) {
        return w;
    }
    if (!store(root).deleteKey(key)) {
        return Error{ENOENT, "the key does not exist"};
    }
    return success();
}

// A value of the other type reads as absent: with a number stored under the name, readString
// returns nullopt while valueExists still returns true.
std::optional<std::string> MemoryRegistry::readString(RegistryRoot root, std::string_view key,
                                                      std::string_view name)
{
    const auto* v = store(root).find(key, name);
    if (const auto* s = v ? std::get_if<std::string>(v) : nullptr) {
        return *s;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> MemoryRegistry::readNumber(RegistryRoot root, std::string_view key,
                                                        std::string_view name)
{
    const auto* v = store(root).find(key, name);
    if (const auto* n = v ? std::get_if<std::uint32_t>(v) : nullptr) {
        return *n;
    }
    return std::nullopt;
}

bool MemoryRegistry::valueExists(RegistryRoot root, std::string_view key, std::string_view name)
{
    return store(root).find(key, name) != nullptr;
}

// On a read-only root nothing is stored. A false answer from the store's set is reported as
// ENOENT, "the key does not exist".
Status MemoryRegistry::writeString(RegistryRoot root, std::string_view key, std::string_view name,
                                   std::string_view value)
{
    if (Status w = writable(root); !w) {
        return w;
    }
    if (!store(root).set(key, name, std::string(value))) {
        return Error{ENOENT, "the key does not exist"};
    }
    return success();
}

// Uses the same order as writeString: the root's writability first, then the store's answer.
Status MemoryRegistry::writeNumber(RegistryRoot root, std::string_view key, std::string_view name,
                                   std::uint32_t value)
{
    if (Status w = writable(root); !w) {
        return w;
    }
    if (!store(root).set(key, name, value)) {
        return Error{ENOENT, "the key does not exist"};
    }
    return success();
}

// Erasing a value that is not there fails with ENOENT, but only after the read-only check has
// passed.
Status MemoryRegistry::deleteValue(RegistryRoot root, std::string_view key, std::string_view name)
{
    if (Status w = writable(root); !w) {
        return w;
    }
    if (!store(root).erase(key, name)) {
        return Error{ENOENT, "the value does not exist"};
    }
    return success();
}

} // namespace qv::platform
