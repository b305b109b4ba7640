// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

enum class RegistryRoot
{
    CurrentUser,  // HKEY_CURRENT_USER
    LocalMachine, // HKEY_LOCAL_MACHINE
};

// The settings store: keys under two roots, each holding named text and 32-bit values. Key paths
// are written as on Windows ("Software\qvvpnsoft", "\SOFTWARE\qvvpnsoft"); leading and trailing
// backslashes do not matter and names compare without regard to letter case. Texts are UTF-8.
// Every operation that changes the store is written through at once; a failed write leaves the
// store as it was and reports the error.
// A settings file that was found damaged: the values that could be read were kept, and the
// original was copied to keptAs (empty when it could not be; changes are then not saved).
struct DamagedSettings
{
    std::string file;
    std::string keptAs;
};

class Registry
{
public:
    virtual ~Registry() = default;

    virtual bool keyExists(RegistryRoot root, std::string_view key) = 0;
    // Creates the key (and its parents) when missing.
    virtual Status createKey(RegistryRoot root, std::string_view key) = 0;
    virtual Status deleteKey(RegistryRoot root, std::string_view key) = 0;

    // A missing key or value reads as no value; a value of the other type too.
    virtual std::optional<std::string> readString(RegistryRoot root, std::string_view key,
                                                  std::string_view name) = 0;
    virtual std::optional<std::uint32_t> readNumber(RegistryRoot root, std::string_view key,
                                                    std::string_view name) = 0;
    virtual bool valueExists(RegistryRoot root, std::string_view key, std::string_view name) = 0;

    // Writing into a missing key fails; callers create the key first, as the system requires.
    virtual Status writeString(RegistryRoot root, std::string_view key, std::string_view name,
                               std::string_view value) = 0;
    virtual Status writeNumber(RegistryRoot root, std::string_view key, std::string_view name,
                               std::uint32_t value) = 0;
    virtual Status deleteValue(RegistryRoot root, std::string_view key, std::string_view name) = 0;

    // The settings files found damaged since the last call, each reported once, so that the
    // program can tell the user. A store without files has none.
    virtual std::vector<DamagedSettings> takeDamagedSettings() { return {}; }
};

} // namespace qv::platform
