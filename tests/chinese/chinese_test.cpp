// SPDX-License-Identifier: GPL-3.0-or-later
#include "chinese/chinese.h"

#include <gtest/gtest.h>

using namespace qv::chinese;

TEST(AnsiCodePage, DecodesGbkAndMarksBadBytes)
{
    EXPECT_EQ(decodeAnsi("ok"), u"ok");
    EXPECT_EQ(decodeAnsi("\xD6\xD0\xCE\xC4"), u"中文");
    // A byte that starts no character, then text again.
    EXPECT_EQ(decodeAnsi("a\xFF"
                         "b"),
              u"a\uFFFDb");
    EXPECT_EQ(decodeAnsi("\x80"), u"€"); // code page 936 has the euro sign at 0x80
    // A sequence cut off at the end of the body.
    EXPECT_EQ(decodeAnsi("\xD6\xD0\xCE"), u"中\uFFFD");
    EXPECT_EQ(decodeAnsi(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
    EXPECT_EQ(decodeAnsi(""), u"");
}

TEST(AnsiCodePage, EncodesAndDecodesBack)
{
    const std::u16string text = u"剩余天数:3 remaind day";
    EXPECT_EQ(decodeAnsi(encodeAnsi(text)), text);
    EXPECT_EQ(encodeAnsi(u"\U0001F600"), "?"); // outside the code page
}

TEST(AnsiCodePage, AnyByteSequenceDecodesWithoutLoss)
{
    std::string all;
    for (int i = 0; i < 256; ++i) {
        for (int j = 0; j < 256; j += 17) {
            all += static_cast<char>(i);
            all += static_cast<char>(j);
        }
    }
    // Every byte is accounted for: a bad byte becomes one U+FFFD, and the text between them
    // encodes back to exactly the bytes it came from, in order.
    const std::u16string decoded = decodeAnsi(all);
    std::size_t pos = 0;
    std::size_t bad = 0;
    std::u16string run;
    auto matchRun = [&] {
        const std::string bytes = encodeAnsi(run);
        EXPECT_EQ(all.compare(pos, bytes.size(), bytes), 0) << "at byte " << pos;
        pos += bytes.size();
        run.clear();
    };
    for (const char16_t c : decoded) {
        if (c == u'\uFFFD') {
            matchRun();
            ++bad;
            ++pos;
        } else {
            run += c;
        }
    }
    matchRun();
    EXPECT_EQ(pos, all.size());
    EXPECT_GT(bad, 0u);
    EXPECT_LT(bad, all.size() / 4);
}

// UTF-8 and UTF-16 of one text, with every length of sequence; what is no UTF-8 (a cut or stray
// continuation byte, an encoded surrogate) and a lone surrogate become U+FFFD.
TEST(Utf, EightAndSixteenAreTheSameText)
{
    struct Case
    {
        std::string utf8;
        std::u16string utf16;
        bool roundTrip;
    };
    const Case cases[] = {
        {"a", u"a", true},
        {"\xC3\xA9", u"\u00E9", true},
        {"\xE7\xBA\xBF\xE8\xB7\xAF", u"\u7EBF\u8DEF", true},
        {"\xF0\x9F\x98\x80", u"\U0001F600", true},
        {"\xE7\xBA", u"\uFFFD\uFFFD", false},
        {"\x80x", u"\uFFFDx", false},
        {"\xED\xA0\x80", u"\uFFFD", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16);
        if (c.roundTrip) {
            EXPECT_EQ(utf16ToUtf8(c.utf16), c.utf8);
        }
    }
    EXPECT_EQ(utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
}
