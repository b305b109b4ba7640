// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "runtime/settings.h"

#include <optional>
#include <string>

namespace qv::platform {
class Registry;
}

namespace qv::catalogue {

// Where the last area and line are remembered across runs (under HKEY_LOCAL_MACHINE), as decimal
// texts, "-1" meaning none.
// The names are those of the settings table's rows (their texts are literals, so
// null-terminated).
inline constexpr std::string_view kSelectionKey = settings::AreaIndex.key;
inline constexpr const char* kAreaIndexValue = settings::AreaIndex.name.data();
inline constexpr const char* kLineIndexValue = settings::LineIndex.name.data();

// Reads a remembered value, creating the key first when it is missing. No value when the key
// cannot be opened or created or the value is absent.
std::optional<std::string> readRemembered(platform::Registry& registry, const char* name);

// A remembered text as an index into a list of count entries: missing, empty, "-1", not a whole
// number or outside the list all mean the first entry.
int rememberedIndex(const std::optional<std::string>& raw, int count);

// A remembered text as a whole number, when it is one.
std::optional<int> rememberedNumber(const std::optional<std::string>& raw);

// Writes both indexes (creating the key when needed); errors are ignored, since writing under
// this root needs administrator rights.
void writeRememberedSelection(platform::Registry& registry, int areaIndex, int lineIndex);

} // namespace qv::catalogue
