// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qv::platform {

// The contents of one registry root in memory, and its text form. Shared by the file-backed
// registry and the in-memory one used by tests.
//
// Text form, one line each:
//   ; comment
//   [Software\qvvpnsoft]
//   "username"=sz:"alice"
//   "savepassword"=dword:00000001
// Strings escape \\, \", \n, \r, \t and other control characters as \u00XX.
class RegistryStore
{
public:
    using Value = std::variant<std::string, std::uint32_t>;

    static std::string normalizeKey(std::string_view key);

    bool keyExists(std::string_view key) const;
    void createKey(std::string_view key);
    // Removes the key and every key below it; false when it did not exist.
    bool deleteKey(std::string_view key);
    const Value* find(std::string_view key, std::string_view name) const;
    // False when the key does not exist.
    bool set(std::string_view key, std::string_view name, Value value);
    bool erase(std::string_view key, std::string_view name);

    std::string serialize(std::string_view header) const;
    // Parses a text form. Lines that cannot be read are counted in badLines and skipped, so a
    // damaged text still yields every value that can be read.
    struct ParseResult
    {
        int badLines = 0;
        int firstBadLine = 0;
    };
    ParseResult parse(std::string_view text);

private:
    struct Entry
    {
        std::string name; // as first written
        Value value;
    };
    struct Key
    {
        std::string name;                    // as first created
        std::map<std::string, Entry> values; // by folded name
    };
    std::map<std::string, Key> m_keys; // by folded normalized path
};

} // namespace qv::platform
