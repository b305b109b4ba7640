// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/registry_store.h"

#include <cctype>
#include <cstdio>

namespace qv::platform {

namespace {

// Lower-cases ASCII letters so key paths and value names compare and sort regardless of letter
// case; the cast to unsigned char keeps UTF-8 bytes above 0x7f out of the negative range that
// std::tolower does not accept.
std::string fold(std::string_view s)
{
    std::string out(s);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

void appendEscaped(std::string& out, std::string_view s)
{
    out += '"';
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (u < 0x20 || u == 0x7f) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", u);
                    out += buf;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

// Reads a quoted, escaped text at pos; advances pos past the closing quote.
bool readQuoted(std::string_view line, std::size_t& pos, std::string& out)
{
    if (pos >= line.size() || line[pos] != '"') {
        return false;
    }
    ++pos;
    out.clear();
    while (pos < line.size()) {
        const char c = line[pos++];
        if (c == '"') {
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash as the last character leaves the escape unfinished, so the whole text is
        // rejected.
        if (pos >= line.size()) {
            return false;
        }
        const char e = line[pos++];
        switch (e) {
            case '\\':
                out += '\\';
                break;
            case '"':
                out += '"';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                if (pos + 4 > line.size()) {
                    return false;
                }
                unsigned v = 0;
                for (int i = 0; i < 4; ++i) {
                    const char h = line[pos++];
                    v <<= 4;
                    if (h >= '0' && h <= '9') {
                        v |= static_cast<unsigned>(h - '0');
                    } else if (h >= 'a' && h <= 'f') {
                        v |= static_cast<unsigned>(h - 'a' + 10);
                    } else if (h >= 'A' && h <= 'F') {
                        v |= static_cast<unsigned>(h - 'A' + 10);
                    } else {
                        return false;
                    }
                }
                if (v > 0xff) {
                    return false;
                }
                out += static_cast<char>(v);
                break;
            }
            default:
                return false;
        }
    }
    return false;
}

// Strips spaces, tabs and carriage returns at both ends, so indented lines and Windows line
// endings parse the same.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

} // namespace

// Collapses runs of backslashes or slashes into one backslash and drops leading and trailing ones,
// so "/Software//qv\" becomes "Software\qv"; starting with lastSeparator true drops the leading
// ones, and a text of only separators yields the empty path, the root.
std::string RegistryStore::normalizeKey(std::string_view key)
{
    std::string out;
    bool lastSeparator = true;
    for (const char c : key) {
        if (c == '\\' || c == '/') {
            if (!lastSeparator) {
                out += '\\';
            }
            lastSeparator = true;
        } else {
            out += c;
            lastSeparator = false;
        }
    }
    if (!out.empty() && out.back() == '\\') {
        out.pop_back();
    }
    return out;
}

bool RegistryStore::keyExists(std::string_view key) const
{
    const std::string path = normalizeKey(key);
    // The empty path is the root itself and always counts as existing.
    return path.empty() || m_keys.count(fold(path)) != 0;
}

void RegistryStore::createKey(std::string_view key)
{
    const std::string path = normalizeKey(key);
    // Inserts every prefix in turn, so "Software\qv" creates "Software" and then "Software\qv"; an
    // empty path creates nothing.
    std::size_t pos = 0;
    while (pos <= path.size() && !path.empty()) {
        const std::size_t next = path.find('\\', pos);
        const std::string prefix = path.substr(0, next);
        auto& k = m_keys[fold(prefix)];
        // An existing key keeps the spelling it was first created with.
        if (k.name.empty()) {
            k.name = prefix;
        }
        if (next == std::string::npos) {
            break;
        }
        pos = next + 1;
    }
}

bool RegistryStore::deleteKey(std::string_view key)
{
    const std::string folded = fold(normalizeKey(key));
    if (folded.empty() || m_keys.erase(folded) == 0) {
        return false;
    }
    // Children share the folded prefix plus a backslash, so deleting "a" removes "a\b" but not
    // "ab"; the sorted map keeps all of them in one run starting at lower_bound.
    const std::string below = folded + '\\';
    for (auto it = m_keys.lower_bound(below);
         it != m_keys.end() && it->first.compare(0, below.size(), below) == 0;) {
        it = m_keys.erase(it);
    }
    return true;
}

const RegistryStore::Value* RegistryStore::find(std::string_view key, std::string_view name) const
{
    const auto k = m_keys.find(fold(normalizeKey(key)));
    if (k == m_keys.end()) {
        return nullptr;
    }
    const auto v = k->second.values.find(fold(name));
    return v == k->second.values.end() ? nullptr : &v->second.value;
}

bool RegistryStore::set(std::string_view key, std::string_view name, Value value)
{
    const auto k = m_keys.find(fold(normalizeKey(key)));
    if (k == m_keys.end()) {
        return false;
    }
    // The first write creates the entry and fixes the name's spelling; later writes only replace
    // the value, which may switch between text and number.
    auto& entry = k->second.values[fold(name)];
    if (entry.name.empty()) {
        entry.name = std::string(name);
    }
    entry.value = std::move(value);
    return true;
}

bool RegistryStore::erase(std::string_view key, std::string_view name)
{
    const auto k = m_keys.find(fold(normalizeKey(key)));
    return k != m_keys.end() && k->second.values.erase(fold(name)) != 0;
}

std::string RegistryStore::serialize(std::string_view header) const
{
    std::string out;
    out += "; ";
    out += header;
    out += '\n';
    // Keys come out in folded-path order, so a parent precedes its children, and every key gets a
    // section even without values, so empty keys survive a save and reload.
    for (const auto& [folded, key] : m_keys) {
        out += "\n[";
        out += key.name;
        out += "]\n";
        for (const auto& [foldedName, entry] : key.values) {
            appendEscaped(out, entry.name);
            if (const auto* s = std::get_if<std::string>(&entry.value)) {
                out += "=sz:";
                appendEscaped(out, *s);
            } else {
                char buf[16];
                // Always eight lowercase hex digits, 1 becoming 00000001; parse accepts a number
                // only in this width.
                std::snprintf(buf, sizeof buf, "%08x", std::get<std::uint32_t>(entry.value));
                out += "=dword:";
                out += buf;
            }
            out += '\n';
        }
    }
    return out;
}

RegistryStore::ParseResult RegistryStore::parse(std::string_view text)
{
    // Parsing adds to what the store already holds and never clears it; lineNumber counts from 1
    // and bad remembers the first unreadable line.
    ParseResult result;
    std::string currentKey;
    int lineNumber = 0;
    auto bad = [&] {
        if (result.badLines++ == 0) {
            result.firstBadLine = lineNumber;
        }
    };
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        const std::string_view raw = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::string_view line = trimmed(raw);
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            // A malformed or empty header ("[]") also clears currentKey, so the values under it
            // are counted as bad instead of landing in the previous section.
            if (line.back() != ']' || line.size() < 3) {
                bad();
                currentKey.clear();
                continue;
            }
            // The header's key is created even with no values, matching how serialize writes empty
            // keys; a header of only separators normalizes to empty, and its values then count as
            // bad.
            currentKey = normalizeKey(line.substr(1, line.size() - 2));
            createKey(currentKey);
            continue;
        }
        std::size_t pos = 0;
        std::string name;
        if (currentKey.empty() || !readQuoted(line, pos, name)) {
            bad();
            continue;
        }
        const std::string_view rest = line.substr(pos);
        if (rest.rfind("=sz:", 0) == 0) {
            std::size_t vpos = 4;
            std::string value;
            // vpos starts just after "=sz:"; anything after the closing quote makes the line bad.
            if (!readQuoted(rest, vpos, value) || vpos != rest.size()) {
                bad();
                continue;
            }
            set(currentKey, name, std::move(value));
        } else if (rest.rfind("=dword:", 0) == 0 && rest.size() == 15) {
            // A size of 15 is "=dword:" (7 characters) plus exactly 8 hex digits, and eight 4-bit
            // shifts fill 32 bits without overflow.
            std::uint32_t v = 0;
            bool okDigits = true;
            for (const char h : rest.substr(7)) {
                v <<= 4;
                if (h >= '0' && h <= '9') {
                    v |= static_cast<std::uint32_t>(h - '0');
                } else if (h >= 'a' && h <= 'f') {
                    v |= static_cast<std::uint32_t>(h - 'a' + 10);
                } else if (h >= 'A' && h <= 'F') {
                    v |= static_cast<std::uint32_t>(h - 'A' + 10);
                } else {
                    okDigits = false;
                }
            }
            if (!okDigits) {
                bad();
                continue;
            }
            set(currentKey, name, v);
        } else {
            // Anything else after the name, such as a number of the wrong width, makes the line
            // bad.
            bad();
        }
    }
    return result;
}

} // namespace qv::platform
