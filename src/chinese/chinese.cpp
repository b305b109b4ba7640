// SPDX-License-Identifier: GPL-3.0-or-later
// Simplified-to-Traditional mapping through OpenCC's character table, and the Chinese code
// page through iconv.
#include "chinese/chinese.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iconv.h>
#include <mutex>
#include <opencc/opencc.h>
#include <unistd.h>
#include <unordered_map>

namespace qv::chinese {

// Decodes UTF-8 into UTF-16. A bad lead byte or a bad continuation byte gives one U+FFFD and moves
// on by a single byte, so decoding picks up again at the next byte.
std::u16string utf8ToUtf16(std::string_view s)
{
    std::u16string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        char32_t c = 0xFFFD;
        std::size_t len = 1;
        if (b0 < 0x80) {
            c = b0;
        } else {
            // The number of continuation bytes comes from the lead byte's high bits; a stray
            // continuation byte or a lead of 0xF8 or above gives 0 and so becomes U+FFFD.
            int extra = (b0 & 0xE0) == 0xC0   ? 1
                        : (b0 & 0xF0) == 0xE0 ? 2
                        : (b0 & 0xF8) == 0xF0 ? 3
                                              : 0;
            // All continuation bytes must lie inside the text. For example, "\xE4\xB8" at the end
            // fails this test and yields two U+FFFD, one for each byte.
            if (extra > 0 && i + static_cast<std::size_t>(extra) < s.size()) {
                // 0x3F >> extra keeps the payload bits of the lead byte: 0x1F for two-byte forms,
                // 0x0F for three-byte forms, 0x07 for four-byte forms.
                char32_t v = b0 & (0x3F >> extra);
                bool ok = true;
                for (int k = 1; k <= extra; ++k) {
                    const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
                    if ((b & 0xC0) != 0x80) {
                        ok = false;
                        break;
                    }
                    v = (v << 6) | (b & 0x3F);
                }
                if (ok) {
                    c = v;
                    len = static_cast<std::size_t>(extra) + 1;
                }
            }
        }
        // Splits into a surrogate pair. For example, U+1F600 less 0x10000 is 0xF600, which gives
        // 0xD800+0x3D and 0xDC00+0x200, that is D83D DE00.
        if (c >= 0x10000 && c <= 0x10FFFF) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out += u'\uFFFD';
        } else {
            out += static_cast<char16_t>(c);
        }
        i += len;
    }
    return out;
}

// Picks 1 to 4 bytes by range. For example, U+4E2D is below 0x10000, so it gives E4 B8 AD.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string utf16ToUtf8(std::u16string_view s)
{
    std::string out;
    // Three bytes per unit is the most needed: a lone unit takes at most 3 bytes, and a pair takes
    // 4 bytes for its 2 units.
    out.reserve(s.size() * 3);
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

namespace {

// Returns the code point only when the NUL-terminated text holds exactly one well-formed UTF-8
// character; otherwise returns 0, which map() takes as no mapping. A NUL fails the continuation
// test, so reading stops at the end of the text.
char32_t singleCodePoint(const char* s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    char32_t c = 0;
    int extra = 0;
    if (p[0] < 0x80) {
        c = p[0];
    } else if ((p[0] & 0xE0) == 0xC0) {
        c = p[0] & 0x1F;
        extra = 1;
    } else if ((p[0] & 0xF0) == 0xE0) {
        c = p[0] & 0x0F;
        extra = 2;
    } else if ((p[0] & 0xF8) == 0xF0) {
        c = p[0] & 0x07;
        extra = 3;
    } else {
        return 0;
    }
    for (int i = 1; i <= extra; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            return 0;
        }
        c = (c << 6) | (p[i] & 0x3F);
    }
    return p[extra + 1] == 0 ? c : 0;
}

// One converter for the process, opened on first use with a configuration that uses only the
// character table, so no phrase is ever rewritten.
class TraditionalTable
{
public:
    // A function-local static: it is built once on the first call and then shared by all callers.
    static TraditionalTable& instance()
    {
        static TraditionalTable table;
        return table;
    }

    // Every result is cached, unchanged ones included, so each character reaches OpenCC at most
    // once. The character stays as it is when there is no converter, when the conversion fails, or
    // when the output is not a single character.
    char32_t map(char32_t c)
    {
        std::lock_guard lock(m_mutex);
        if (const auto it = m_cache.find(c); it != m_cache.end()) {
            return it->second;
        }
        char32_t mapped = c;
        // -1 is the value the constructor leaves when the converter was not opened.
        if (m_converter != reinterpret_cast<opencc_t>(-1)) {
            std::string in;
            appendUtf8(in, c);
            if (char* out = opencc_convert_utf8(m_converter, in.data(), in.size())) {
                if (const char32_t r = singleCodePoint(out)) {
                    mapped = r;
                }
                opencc_convert_utf8_free(out);
            }
        }
        m_cache.emplace(c, mapped);
        return mapped;
    }

private:
    // Writes a JSON configuration whose segmentation and conversion both use the character
    // dictionary, with the folder taken from QV_OPENCC_DIR when it is set and not empty. The file
    // is deleted after opening. If creating or writing the file fails, there is no converter and
    // map() returns characters unchanged.
    TraditionalTable()
    {
        const char* dirEnv = std::getenv("QV_OPENCC_DIR");
        const std::string dir = (dirEnv && *dirEnv) ? dirEnv : "/usr/share/opencc";
        const std::string dict = dir + "/STCharacters.ocd2";
        const std::string config = "{\"name\":\"qv-s2t-characters\",\"segmentation\":{\"type\":"
                                   "\"mmseg\",\"dict\":{\"type\":\"ocd2\",\"file\":\"" +
                                   dict +
                                   "\"}},\"conversion_chain\":[{\"dict\":{\"type\":\"ocd2\","
                                   "\"file\":\"" +
                                   dict + "\"}}]}";
        // mkstemp replaces the Xs in place, so the name must be a writable array.
        char path[] = "/tmp/qv-opencc-XXXXXX";
        const int fd = ::mkstemp(path);
        if (fd < 0) {
            return;
        }
        const bool written =
            ::write(fd, config.data(), config.size()) == static_cast<ssize_t>(config.size());
        ::close(fd);
        if (written) {
            m_converter = opencc_open(path);
        }
        ::unlink(path);
    }
    ~TraditionalTable()
    {
        if (m_converter != reinterpret_cast<opencc_t>(-1)) {
            opencc_close(m_converter);
        }
    }

    std::mutex m_mutex;
    opencc_t m_converter = reinterpret_cast<opencc_t>(-1);
    std::unordered_map<char32_t, char32_t> m_cache;
};

// Runs the whole input through iconv. E2BIG only means the buffer is full, so the loop flushes it
// and goes on; any other error ends the loop, keeps the output made so far and sets complete to
// false. If iconv cannot be opened, the result is empty and incomplete.
std::string convert(const char* to, const char* from, std::string_view in, bool& complete)
{
    complete = true;
    std::string out;
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        complete = false;
        return out;
    }
    char* inPtr = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    char buf[4096];
    while (inLeft > 0) {
        char* outPtr = buf;
        std::size_t outLeft = sizeof buf;
        const std::size_t r = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        // The output is appended before the error check, so text converted before a failure is
        // kept.
        out.append(buf, sizeof buf - outLeft);
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            complete = false;
            break;
        }
    }
    ::iconv_close(cd);
    return out;
}

void appendUtf16(std::u16string& out, char32_t c)
{
    if (c >= 0x10000) {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
        out += static_cast<char16_t>(c);
    }
}

} // namespace

// Maps characters to their Traditional forms. A mapped character is used only when it takes as
// many UTF-16 units as the original, so the result always has the same length as the input and
// positions in one match the other.
std::u16string toTraditional(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    auto& table = TraditionalTable::instance();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u < 0x80) {
            out += u;
            continue;
        }
        char32_t c = u;
        std::size_t units = 1;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            units = 2;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            out += u; // a lone surrogate stays as it is
            continue;
        }
        const char32_t mapped = table.map(c);
        const std::size_t mappedUnits = mapped >= 0x10000 ? 2 : 1;
        if (mappedUnits == units) {
            appendUtf16(out, mapped);
        } else {
            appendUtf16(out, c);
        }
        // Together with the loop's own step, this moves past both units of a pair.
        i += units - 1;
    }
    return out;
}

std::u16string decodeAnsi(std::string_view bytes)
{
    // Decode piece by piece so a bad or truncated sequence becomes U+FFFD and decoding goes on.
    std::u16string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    iconv_t cd = ::iconv_open("UTF-16LE", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // Without a GBK converter, ASCII bytes are kept and each other byte becomes U+FFFD.
        for (const char b : bytes) {
            out += static_cast<unsigned char>(b) < 0x80 ? static_cast<char16_t>(b) : u'\uFFFD';
        }
        return out;
    }
    char buf[8192];
    while (pos < bytes.size()) {
        char* inPtr = const_cast<char*>(bytes.data() + pos);
        std::size_t inLeft = bytes.size() - pos;
        char* outPtr = buf;
        std::size_t outLeft = sizeof buf;
        const std::size_t r = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        // errno is saved at once, before anything else can change it.
        const int err = errno;
        const std::size_t produced = (sizeof buf - outLeft) / 2;
        for (std::size_t k = 0; k < produced; ++k) {
            // The units are built from their byte pairs in little-endian order, whatever the
            // host's byte order.
            out += static_cast<char16_t>(static_cast<unsigned char>(buf[2 * k]) |
                                         (static_cast<unsigned char>(buf[2 * k + 1]) << 8));
        }
        // inLeft shows how far iconv got; after E2BIG the next pass starts from there with an
        // empty buffer.
        pos = bytes.size() - inLeft;
        // On an invalid or truncated sequence, iconv's shift state is reset so the next piece
        // starts clean. For example, "A\x81" decodes to "A" followed by U+FFFD.
        if (r == static_cast<std::size_t>(-1) && err != E2BIG) {
            out += u'\uFFFD';
            pos += 1; // skip the offending byte (or the start of a truncated sequence)
            ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    ::iconv_close(cd);
    return out;
}

// Converts one character at a time, so a character GBK cannot hold turns into "?" while the rest
// of the text is kept. A high surrogate always takes the next unit with it, and if that unit is
// not a low surrogate the conversion fails and both units become a single "?".
std::string encodeAnsi(std::u16string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::size_t units = 1;
        if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size()) {
            units = 2;
        }
        const std::string_view piece(reinterpret_cast<const char*>(text.data() + i), units * 2);
        bool complete = true;
        const std::string gbk = convert("GBK", "UTF-16LE", piece, complete);
        // A conversion that succeeds but yields no bytes also gives "?".
        out += (complete && !gbk.empty()) ? gbk : std::string("?");
        i += units - 1;
    }
    return out;
}

} // namespace qv::chinese
