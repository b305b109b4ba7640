// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::server {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// MD5 of the bytes as 32 lower-case hexadecimal digits.
std::string md5Hex(std::string_view bytes);

// Standard Base64 with '=' padding.
std::string base64Encode(std::string_view bytes);

// Inverse of the client's block swap of size n: t[n+1..2n] + t[1..n] + t[2n+1..], ranges cut at
// the end, so texts of n characters or fewer are left alone.
std::string unswapBlocks(std::string_view text, std::size_t n);

// Scrambles a server address so that the client's line-list decoder gives the bytes back.
std::string scrambleLineAddress(std::string_view plain);
// Scrambles an issued password so that the client's credential decoder gives the bytes back.
// `filler` must be 8 bytes: the decoder throws that many leading characters away.
std::string scramblePassword(std::string_view plain, std::string_view filler);
// Doubly Base64-encoded text, as issued user names travel.
std::string encodeIssuedName(std::string_view plain);

// UTF-8 to the Chinese code page of the replies; characters outside it become '?'.
std::string toGbk(std::string_view utf8);
// Simplified to Traditional Chinese, character by character (UTF-8 in and out).
std::string toTraditional(std::string_view utf8);

bool isValidUtf8(std::string_view bytes);
// Bytes of a form value as UTF-8: valid UTF-8 stays, anything else is read as the Chinese code
// page (bytes that form no character there become U+FFFD).
std::string formBytesToUtf8(std::string_view bytes);

// Percent-decoding of one form or query piece; '+' is a space.
std::string percentDecode(std::string_view text);
// name=value pairs of an application/x-www-form-urlencoded body or a query, in their order.
// Empty pieces (as in "a=1&&b=2") are skipped; names and values are decoded to UTF-8.
FormFields parseForm(std::string_view text);
// The value of the first field called `name`, or nullptr.
const std::string* findField(const FormFields& fields, std::string_view name);

// A JSON string literal (with the quotes) of a text; bytes that are not UTF-8 are read as the
// Chinese code page first, so the literal is always valid UTF-8.
std::string jsonString(std::string_view text);

} // namespace qv::server
