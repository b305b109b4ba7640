// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/remembered_selection.h"

#include "platform/registry.h"

#include <charconv>

namespace qv::catalogue {

using platform::RegistryRoot;

std::optional<std::string> readRemembered(platform::Registry& registry, const char* name)
{
    // Reading also creates a missing key, so a later write finds it in place; when the key neither
    // exists nor can be created there is nothing to read.
    if (!registry.keyExists(RegistryRoot::LocalMachine, kSelectionKey) &&
        !registry.createKey(RegistryRoot::LocalMachine, kSelectionKey).ok()) {
        return std::nullopt;
    }
    return registry.readString(RegistryRoot::LocalMachine, kSelectionKey, name);
}

std::optional<int> rememberedNumber(const std::optional<std::string>& raw)
{
    if (!raw || raw->empty()) {
        return std::nullopt;
    }
    const char* begin = raw->data();
    const char* end = begin + raw->size();
    // One leading '+' is skipped, so "+3" gives 3; a lone "+" leaves begin equal to end and is
    // rejected.
    if (*begin == '+') {
        ++begin;
    }
    int value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // from_chars must consume all of the rest: "3x" or " 3" give no value, and a number too large
    // for int fails with result_out_of_range; "-1" parses as -1.
    if (ec != std::errc() || ptr != end || begin == end) {
        return std::nullopt;
    }
    return value;
}

int rememberedIndex(const std::optional<std::string>& raw, int count)
{
    const std::optional<int> value = rememberedNumber(raw);
    // For example "-1" gives 0 because it is negative, "5" with count 3 gives 0 because it is out
    // of range, and with count 0 the result is always 0.
    if (!value || *value < 0 || *value >= count) {
        return 0;
    }
    return *value;
}

void writeRememberedSelection(platform::Registry& registry, int areaIndex, int lineIndex)
{
    // Once the key exists, the line index is written even if writing the area index failed.
    if (!registry.createKey(RegistryRoot::LocalMachine, kSelectionKey).ok()) {
        return;
    }
    (void)registry.writeString(RegistryRoot::LocalMachine, kSelectionKey, kAreaIndexValue,
                               std::to_string(areaIndex));
    (void)registry.writeString(RegistryRoot::LocalMachine, kSelectionKey, kLineIndexValue,
                               std::to_string(lineIndex));
}

} // namespace qv::catalogue
