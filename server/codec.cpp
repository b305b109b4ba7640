// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/codec.h"

#include "chinese/chinese.h"

#include <array>
#include <cstdint>
#include <openssl/evp.h>
#include <stdexcept>

namespace qv::server {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

std::string md5Hex(std::string_view bytes)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int len = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &len, EVP_md5(), nullptr) != 1) {
        throw std::runtime_error("MD5 is not available");
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 0x0F];
    }
    return out;
}

std::string base64Encode(std::string_view bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) |
                                (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                                static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 0x3F];
        out += kAlphabet[(v >> 12) & 0x3F];
        out += kAlphabet[(v >> 6) & 0x3F];
        out += kAlphabet[v & 0x3F];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        const std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
        out += kAlphabet[(v >> 18) & 0x3F];
        out += kAlphabet[(v >> 12) & 0x3F];
        out += "==";
    } else if (rest == 2) {
        const std::uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) |
                                (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += kAlphabet[(v >> 18) & 0x3F];
        out += kAlphabet[(v >> 12) & 0x3F];
        out += kAlphabet[(v >> 6) & 0x3F];
        out += '=';
    }
    return out;
}

std::string unswapBlocks(std::string_view text, std::size_t n)
{
    const std::size_t len = text.size();
    if (len <= n) {
        return std::string(text);
    }
    if (len >= 2 * n) {
        // Exchanging two whole blocks undoes itself.
        return std::string(text.substr(n, n)) + std::string(text.substr(0, n)) +
               std::string(text.substr(2 * n));
    }
    // The swap turned t into t[n+1..] + t[1..n]; the last n characters are the first block.
    return std::string(text.substr(len - n)) + std::string(text.substr(0, len - n));
}

std::string scrambleLineAddress(std::string_view plain)
{
    // The decoder runs: decode(swap 5), decode(swap 7), decode(swap 4); undo it from the end.
    std::string t = unswapBlocks(base64Encode(plain), 4);
    t = unswapBlocks(base64Encode(t), 7);
    return unswapBlocks(base64Encode(t), 5);
}

std::string scramblePassword(std::string_view plain, std::string_view filler)
{
    if (filler.size() != 8) {
        throw std::invalid_argument("the filler of a scrambled password has 8 bytes");
    }
    // The decoder runs: four decodes, decode(swap 6), decode(swap 5), drop 8 characters,
    // decode(swap 6), decode(swap 3); undo it from the end.
    std::string t = unswapBlocks(base64Encode(plain), 3);
    t = unswapBlocks(base64Encode(t), 6);
    t = std::string(filler) + t;
    t = unswapBlocks(base64Encode(t), 5);
    t = unswapBlocks(base64Encode(t), 6);
    for (int i = 0; i < 4; ++i) {
        t = base64Encode(t);
    }
    return t;
}

std::string encodeIssuedName(std::string_view plain)
{
    return base64Encode(base64Encode(plain));
}

std::string toGbk(std::string_view utf8)
{
    return chinese::encodeAnsi(chinese::utf8ToUtf16(utf8));
}

std::string toTraditional(std::string_view utf8)
{
    return chinese::utf16ToUtf8(chinese::toTraditional(chinese::utf8ToUtf16(utf8)));
}

bool isValidUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        int extra = 0;
        char32_t c = 0;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            extra = 1;
            c = b0 & 0x1F;
        } else if ((b0 & 0xF0) == 0xE0) {
            extra = 2;
            c = b0 & 0x0F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            extra = 3;
            c = b0 & 0x07;
        } else {
            return false;
        }
        if (i + static_cast<std::size_t>(extra) >= s.size()) {
            return false;
        }
        for (int k = 1; k <= extra; ++k) {
            const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((b & 0xC0) != 0x80) {
                return false;
            }
            c = (c << 6) | (b & 0x3F);
        }
        // No overlong forms, no surrogates, nothing past U+10FFFF.
        if ((extra == 2 && c < 0x800) || (extra == 3 && (c < 0x10000 || c > 0x10FFFF)) ||
            (c >= 0xD800 && c <= 0xDFFF)) {
            return false;
        }
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

std::string formBytesToUtf8(std::string_view bytes)
{
    if (isValidUtf8(bytes)) {
        return std::string(bytes);
    }
    return chinese::utf16ToUtf8(chinese::decodeAnsi(bytes));
}

std::string percentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += c; // a stray '%' stays as it is
        }
    }
    return out;
}

FormFields parseForm(std::string_view text)
{
    FormFields fields;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view piece = text.substr(start, end - start);
        if (!piece.empty()) {
            const std::size_t eq = piece.find('=');
            const std::string_view name = piece.substr(0, eq);
            const std::string_view value =
                eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1);
            fields.emplace_back(formBytesToUtf8(percentDecode(name)),
                                formBytesToUtf8(percentDecode(value)));
        }
        start = end + 1;
    }
    return fields;
}

const std::string* findField(const FormFields& fields, std::string_view name)
{
    for (const auto& [key, value] : fields) {
        if (key == name) {
            return &value;
        }
    }
    return nullptr;
}

std::string jsonString(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char ch : formBytesToUtf8(text)) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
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
                if (c < 0x20 || c == 0x7F) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0x0F];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
    return out;
}

} // namespace qv::server
