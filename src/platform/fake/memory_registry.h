// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/registry.h"
#include "platform/registry_store.h"

#include <utility>
#include <vector>

namespace qv::platform {

// The registry held in memory, for tests. A root can be made read-only to play a user without
// the right to write under HKEY_LOCAL_MACHINE, or a full disk.
class MemoryRegistry final : public Registry
{
public:
    void setReadOnly(RegistryRoot root, bool readOnly);
    RegistryStore& store(RegistryRoot root);

    bool keyExists(RegistryRoot root, std::string_view key) override;
    Status createKey(RegistryRoot root, std::string_view key) override;
    Status deleteKey(RegistryRoot root, std::string_view key) override;
    std::optional<std::string> readString(RegistryRoot root, std::string_view key,
                                          std::string_view name) override;
    std::optional<std::uint32_t> readNumber(RegistryRoot root, std::string_view key,
                                            std::string_view name) override;
    bool valueExists(RegistryRoot root, std::string_view key, std::string_view name) override;
    Status writeString(RegistryRoot root, std::string_view key, std::string_view name,
                       std::string_view value) override;
    Status writeNumber(RegistryRoot root, std::string_view key, std::string_view name,
                       std::uint32_t value) override;
    Status deleteValue(RegistryRoot root, std::string_view key, std::string_view name) override;
    std::vector<DamagedSettings> takeDamagedSettings() override
    {
        return std::exchange(damaged, {});
    }

    // Damage a test reports as found.
    std::vector<DamagedSettings> damaged;

private:
    Status writable(RegistryRoot root) const;

    RegistryStore m_user;
    RegistryStore m_machine;
    bool m_userReadOnly = false;
    bool m_machineReadOnly = false;
};

} // namespace qv::platform
