// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/text_helpers.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

struct Case
{
    const char* input;
    QString expected;
};

QString bytes(std::initializer_list<int> codes)
{
    QString s;
    for (const int c : codes) {
        s += QChar(static_cast<char16_t>(c));
    }
    return s;
}

} // namespace

TEST(Base64DecodeText, DecodesTheDocumentedCases)
{
    const Case cases[] = {
        {"QUJD", QStringLiteral("ABC")},
        {"QUJDRA==", QStringLiteral("ABCD")},
        {"QUJDRA", QStringLiteral("ABCD")},
        {"QUJDR", QStringLiteral("ABC")}, // a single leftover character is ignored
        {"QUI=", QStringLiteral("AB")},
        {"QQ", QStringLiteral("A")},
        {"", QString()},
        {"==", QString()},
        {"=", QString()},
        {"Q===", QStringLiteral("C")}, // only two "=" are dropped; the third counts as -1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(Base64DecodeText(QString::fromLatin1(c.input)), c.expected);
    }
}

TEST(Base64DecodeText, CharactersOutsideTheAlphabetCountAsAllBitsSet)
{
    // A fourth character outside the alphabet is not masked: the third output is U+FFFF.
    EXPECT_EQ(Base64DecodeText(QStringLiteral("QUJ*")), bytes({'A', 'B', 0xFFFF}));
    // Elsewhere -1 contributes set bits through the masks.
    EXPECT_EQ(Base64DecodeText(QStringLiteral("*UJD")), bytes({0xFD, 'B', 'C'}));
    // Bytes above 0x7F decode to characters of the same code, not to UTF-8.
    EXPECT_EQ(Base64DecodeText(QStringLiteral("/w==")), bytes({0xFF}));
}

TEST(SwapBlocks, SwapsTheFirstTwoBlocksAndCutsAtTheEnd)
{
    const struct
    {
        const char* in;
        int n;
        const char* out;
    } cases[] = {
        {"abcdefghijklmn", 6, "ghijklabcdefmn"},
        {"abcdefgh", 6, "ghabcdef"},
        {"abc", 6, "abc"},
        {"abcdef", 6, "abcdef"},
        {"abcdefg", 6, "gabcdef"},
        {"abcdefghijkl", 6, "ghijklabcdef"},
        {"", 3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(SwapBlocks(QString::fromLatin1(c.in), c.n), QString::fromLatin1(c.out));
    }
}

TEST(Md5Hex, FollowsTheStandardOnUtf8Bytes)
{
    EXPECT_EQ(Md5Hex(QString()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(Md5Hex(QStringLiteral("abc")), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(Md5Hex(QStringLiteral("message digest")),
              QStringLiteral("f96b697d7cb7938d525a2f31aaf161d0"));
    // UTF-8 of the Chinese text, not a code page.
    EXPECT_EQ(Md5Hex(QStringLiteral("中文")), QStringLiteral("a7bac2239fcdcb3a067903d8077c4a07"));
    // Full-width letters are other characters and give another digest.
    EXPECT_NE(Md5Hex(QStringLiteral("ａｂｃ")), Md5Hex(QStringLiteral("abc")));
    const QString digest = Md5Hex(QStringLiteral("ABC"));
    EXPECT_EQ(digest, digest.toLower());
    EXPECT_EQ(digest.size(), 32);
}

TEST(StripSpaces, RemovesOnlyTheSpaceCharacter)
{
    EXPECT_EQ(StripSpaces(QStringLiteral("  a  b c ")), QStringLiteral("abc"));
    EXPECT_EQ(StripSpaces(QStringLiteral("192.168.  1.  1")), QStringLiteral("192.168.1.1"));
    EXPECT_EQ(StripSpaces(QStringLiteral("a\tb\nc")), QStringLiteral("a\tb\nc"));
    EXPECT_EQ(StripSpaces(QString()), QString());
}

TEST(ContainsText, IgnoresLetterCase)
{
    EXPECT_TRUE(ContainsText(QStringLiteral("Your remaind day:3"), QStringLiteral("REMAIND DAY")));
    EXPECT_TRUE(ContainsText(QStringLiteral("剩余天数:2"), QStringLiteral("剩余天数")));
    EXPECT_FALSE(ContainsText(QStringLiteral("hello"), QString()));
    EXPECT_FALSE(ContainsText(QString(), QStringLiteral("a")));
    EXPECT_FALSE(ContainsText(QStringLiteral("remain day"), QStringLiteral("remaind")));
}

TEST(SplitFields, FillsTheSlotsByTheSeparatorRules)
{
    const struct
    {
        const char* text;
        const char* sep;
        int width;
        QStringList fields;
    } cases[] = {
        {"a|b|c", "|", 5, {"a", "b", "c", "", ""}},
        {"|b||c", "|", 5, {"b", "c", "", "", ""}},
        {"a|", "|", 5, {"a", "", "", "", ""}},
        {"abc", "|", 5, {"abc", "", "", "", ""}},
        {"1|2|3|4|5|6", "|", 5, {"1", "2", "3", "4", "5"}},
        {"(x)", "(", 5, {"x)", "", "", "", ""}},
        {"x)", ")", 5, {"x", "", "", "", ""}},
        {"a,,b,c", ",", 5, {"a", "b", "c", "", ""}},
        {"x,95%,", ",", 5, {"x", "95%", "", "", ""}},
        {"", "|", 5, {"", "", "", "", ""}},
        {"a<>b<><>c", "<>", 5, {"a", "b", "c", "", ""}},
        {"1|2|3|4|5|6|7|8|9|10|11", "|", 10, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SplitFields(QString::fromUtf8(c.text), QString::fromUtf8(c.sep), c.width),
                  c.fields);
    }
}

TEST(ToTraditional, MapsCharacterByCharacterAndKeepsTheLength)
{
    EXPECT_EQ(ToTraditional(QStringLiteral("汉字繁简转换")), QStringLiteral("漢字繁簡轉換"));
    EXPECT_EQ(ToTraditional(QStringLiteral("Qivora动态VPN(国内) v8.5")),
              QStringLiteral("Qivora動態VPN(國內) v8.5"));
    // Several candidates: the table's first is taken, with no phrase-level choice.
    EXPECT_EQ(ToTraditional(QStringLiteral("后台")).size(), 2);
    EXPECT_EQ(ToTraditional(QStringLiteral("abc 123 ,.!")), QStringLiteral("abc 123 ,.!"));
    EXPECT_EQ(ToTraditional(QString()), QString());
}

TEST(ToTraditional, KeepsTheLengthForEveryBasicPlaneCharacter)
{
    // Characters whose Traditional form lies outside the basic plane keep their own form, and
    // surrogate pairs and lone surrogates pass through unchanged in length.
    QString all;
    for (char16_t c = 0x4E00; c < 0x9FA6; ++c) {
        all += QChar(c);
    }
    all += QChar(0xD840); // lone high surrogate
    all += QString::fromUcs4(U"\U00020000");
    EXPECT_EQ(ToTraditional(all).size(), all.size());
}

TEST(TrimControl, TrimsSpacesAndControlCharacters)
{
    EXPECT_EQ(TrimControl(QStringLiteral(" alice ")), QStringLiteral("alice"));
    EXPECT_EQ(TrimControl(QStringLiteral("\t\x01 a b\r\n")), QStringLiteral("a b"));
    EXPECT_EQ(TrimControl(QStringLiteral("   ")), QString());
}

TEST(ShownServiceText, CutsLongServiceTextWithoutSplittingACharacter)
{
    const QString pair = QString::fromUtf8("😀"); // one character, two UTF-16 units
    const struct
    {
        QString text;
        qsizetype shown;
    } cases[] = {
        {QStringLiteral("remaind day:2"), 13},
        {QString(2000, QLatin1Char('x')), 2000},
        {QString(15'000'000, QLatin1Char('x')), 2000},
        // The cut would fall between the halves of the pair: the pair goes whole.
        {QString(1999, QLatin1Char('x')) + pair + QStringLiteral("tail"), 1999},
        {QString(1998, QLatin1Char('x')) + pair + QStringLiteral("tail"), 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        const QString shown = ShownServiceText(c.text);
        EXPECT_EQ(shown.size(), c.shown);
        EXPECT_TRUE(c.text.startsWith(shown));
        EXPECT_FALSE(shown.back().isHighSurrogate());
    }
}
