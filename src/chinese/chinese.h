// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace qv::chinese {

// Maps Simplified Chinese to Traditional Chinese character by character. The result has exactly
// the input's length in UTF-16 units: characters without a Traditional form, and characters
// whose form would need another number of units, stay as they are. Thread-safe.
std::u16string toTraditional(std::u16string_view text);

// UTF-8 and UTF-16 of the same text. Bytes that are no UTF-8, and lone surrogates, become U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);
// Appends the UTF-8 of one code point.
void appendUtf8(std::string& out, char32_t c);

// Decodes bytes in the Chinese code page (GBK, code page 936) into UTF-16. Bytes that do not
// form a character become U+FFFD; nothing is dropped silently.
std::u16string decodeAnsi(std::string_view bytes);
// Encodes UTF-16 into the Chinese code page; characters outside it become '?'.
std::string encodeAnsi(std::u16string_view text);

} // namespace qv::chinese
