// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/settings.h"

#include <string>

namespace qv {

namespace settings {

namespace {

using Stored = RowDescription::Stored;

// Flags and numbers are stored as registry numbers; text, interval and index rows are all stored
// as strings.
constexpr RowDescription describe(const FlagRow& r)
{
    return {r.root, r.key, r.name, Stored::Number};
}
constexpr RowDescription describe(const NumberRow& r)
{
    return {r.root, r.key, r.name, Stored::Number};
}
constexpr RowDescription describe(const TextRow& r)
{
    return {r.root, r.key, r.name, Stored::Text};
}
constexpr RowDescription describe(const IntervalRow& r)
{
    return {r.root, r.key, r.name, Stored::Text};
}
constexpr RowDescription describe(const IndexRow& r)
{
    return {r.root, r.key, r.name, Stored::Text};
}

// One description per setting, built at compile time and exposed through allRows().
constexpr RowDescription kRows[] = {
    describe(SavePassword),
    describe(SaveAutoDial),
    describe(SaveLanguage),
    describe(UserName),
    describe(Password),
    describe(AreaIndex),
    describe(LineIndex),
    describe(HotKeyCleans),
    describe(HotKeyEnabled),
    describe(HotKeyName),
    describe(AutoChangeCleans),
    describe(AutoChangeEnabled),
    describe(AutoChangeInterval),
    describe(RedialEnabled),
    describe(RedialInterval),
    describe(MinimizeToTray),
    describe(ProhibitIpSec),
    describe(AdapterNameServer),
    describe(AdapterDhcpNameServer),
};

// A whole decimal number, optionally signed, with nothing else around it.
std::optional<int> wholeNumber(const QString& text)
{
    // Surrounding whitespace is rejected here, so " 5" fails while "-3" gives -3 and "5x" fails in
    // toInt.
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace()) {
        return std::nullopt;
    }
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::span<const RowDescription> allRows()
{
    return kRows;
}

std::optional<std::uint16_t> hotKeyCode(const QString& name)
{
    // The match is exact and case-sensitive, and the first matching entry in kHotKeyNames wins. An
    // unknown name gives no code.
    for (const HotKeyChoice& choice : kHotKeyNames) {
        if (name == QLatin1String(choice.name.data(), qsizetype(choice.name.size()))) {
            return choice.code;
        }
    }
    return std::nullopt;
}

// A lenient reading: any text that does not parse counts as 0. intervalSeconds is the strict
// check.
int intervalNumber(const QString& text)
{
    bool ok = false;
    const int seconds = text.toInt(&ok);
    return ok ? seconds : 0;
}

std::optional<int> intervalSeconds(const IntervalRow& row, const QString& text)
{
    const std::optional<int> seconds = wholeNumber(text);
    // Accepted values lie between the row's own minimum and kMaxIntervalSeconds, both inclusive;
    // with a minimum of 10, "5" is rejected.
    if (!seconds || *seconds < row.minimum || *seconds > kMaxIntervalSeconds) {
        return std::nullopt;
    }
    return seconds;
}

int indexFromText(const std::optional<QString>& text, int count)
{
    const std::optional<int> value = text ? wholeNumber(*text) : std::nullopt;
    // Missing text, text that does not parse and values outside 0..count-1 all select the first
    // item. With count 3, "3" gives 0, and a count of 0 always gives 0.
    if (!value || *value < 0 || *value >= count) {
        return 0;
    }
    return *value;
}

} // namespace settings

namespace {

std::string utf8(const QString& text)
{
    // The registry layer receives UTF-8 bytes, and fromUtf8 reads them back the same way.
    return text.toStdString();
}

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string joinKey(std::string_view key, std::string_view subKey)
{
    std::string path(key);
    // Sub-keys are separated with a backslash: key "A" with sub-key "B" becomes "A\B".
    path += '\\';
    path += subKey;
    return path;
}

} // namespace

Settings::Settings(platform::Registry& registry)
  : m_registry(registry)
{
}

bool Settings::read(const settings::FlagRow& row)
{
    const auto value = m_registry.readNumber(row.root, row.key, row.name);
    // Any non-zero number reads as on. A missing value, or one the registry cannot read, gives the
    // row's fallback.
    return value ? *value != 0 : row.fallback;
}

bool Settings::exists(const settings::FlagRow& row)
{
    return m_registry.valueExists(row.root, row.key, row.name);
}

QString Settings::read(const settings::TextRow& row)
{
    const auto value = m_registry.readString(row.root, row.key, row.name);
    return value ? QString::fromStdString(*value) : fromUtf8(row.fallback);
}

QString Settings::read(const settings::TextRow& row, std::string_view subKey)
{
    const auto value = m_registry.readString(row.root, joinKey(row.key, subKey), row.name);
    return value ? QString::fromStdString(*value) : fromUtf8(row.fallback);
}

QString Settings::read(const settings::IntervalRow& row)
{
    // Interval rows have no fallback here; a missing value reads as empty text and is left to the
    // interval checks.
    return QString::fromStdString(
        m_registry.readString(row.root, row.key, row.name).value_or(std::string()));
}

std::optional<std::uint32_t> Settings::read(const settings::NumberRow& row)
{
    // The raw number is passed through, so callers can tell a missing value from 0.
    return m_registry.readNumber(row.root, row.key, row.name);
}

std::optional<QString> Settings::read(const settings::IndexRow& row)
{
    // Reading an index creates its key if it is missing. If that fails the read gives no value,
    // which readIndex turns into index 0.
    if (!ensureKey(row.root, row.key)) {
        return std::nullopt;
    }
    const auto value = m_registry.readString(row.root, row.key, row.name);
    if (!value) {
        return std::nullopt;
    }
    return QString::fromStdString(*value);
}

int Settings::readIndex(const settings::IndexRow& row, int count)
{
    return settings::indexFromText(read(row), count);
}

Status Settings::ensureKey(platform::RegistryRoot root, std::string_view key)
{
    // Checking first means an existing key is left untouched; only a missing one is created.
    if (m_registry.keyExists(root, key)) {
        return success();
    }
    return m_registry.createKey(root, key);
}

Status Settings::write(const settings::FlagRow& row, bool on)
{
    // Each write ensures its key exists and returns the key's failure without writing the value.
    if (Status key = ensureKey(row.root, row.key); !key) {
        return key;
    }
    // Flags are written as 1 or 0, matching the non-zero test in read.
    return m_registry.writeNumber(row.root, row.key, row.name, on ? 1 : 0);
}

Status Settings::write(const settings::TextRow& row, const QString& text)
{
    if (Status key = ensureKey(row.root, row.key); !key) {
        return key;
    }
    return m_registry.writeString(row.root, row.key, row.name, utf8(text));
}

Status Settings::write(const settings::TextRow& row, std::string_view subKey, const QString& text)
{
    // The joined path is used both to create the sub-key and to write into it, so both refer to
    // the same key.
    const std::string path = joinKey(row.key, subKey);
    if (Status key = ensureKey(row.root, path); !key) {
        return key;
    }
    return m_registry.writeString(row.root, path, row.name, utf8(text));
}

Status Settings::write(const settings::IntervalRow& row, const QString& text)
{
    if (Status key = ensureKey(row.root, row.key); !key) {
        return key;
    }
    return m_registry.writeString(row.root, row.key, row.name, utf8(text));
}

Status Settings::write(const settings::NumberRow& row, std::uint32_t value)
{
    if (Status key = ensureKey(row.root, row.key); !key) {
        return key;
    }
    return m_registry.writeNumber(row.root, row.key, row.name, value);
}

Status Settings::write(const settings::IndexRow& row, int index)
{
    if (Status key = ensureKey(row.root, row.key); !key) {
        return key;
    }
    // The index is written as decimal text, which wholeNumber parses back when the setting is
    // read.
    return m_registry.writeString(row.root, row.key, row.name, std::to_string(index));
}

} // namespace qv
