// SPDX-License-Identifier: GPL-3.0-or-later
// The decoders against encoders written here from the decoding rules, over random inputs, and
// against hostile input of every length.
#include "common/text_helpers.h"
#include "support/scramblers.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <random>

using namespace qv;
using qv::test::scrambleA;
using qv::test::scrambleB;

namespace {

// The length is drawn from 0 to maxLen, and each character's code lies in 0–255, so every input
// fits in one byte per character.
QString randomBytes(std::mt19937& rng, int maxLen)
{
    std::uniform_int_distribution<int> len(0, maxLen);
    std::uniform_int_distribution<int> byte(0, 255);
    QString s;
    const int n = len(rng);
    for (int i = 0; i < n; ++i) {
        s += QChar(static_cast<char16_t>(byte(rng)));
    }
    return s;
}

} // namespace

// These fixed pairs pin each decoder to a known output without using this file's scramblers, so an
// error shared by a decoder and its scrambler cannot pass unnoticed.
TEST(Decoders, GiveTheKnownPlainTextsOfFixedInputs)
{
    // Inputs worked out by hand from the decoding rules (swaps with cut blocks included), not
    // with the encoders of these tests.
    const struct
    {
        const char* scrambled;
        const char* plain;
    } b[] = {
        {"E5WRVcVFYcRHcEJkVTFWNlRHcFY", "203.0.113.5"},
        {"k5VelVVFYVQwUlpkVTFSNlRWRQ", "10.86.1.31"},
        {"k5VeldVFuVRGZG9jbVJWc1pVZEdkR05IZUd4TWJUVnNaRUU", "vpn-hk1.example.net"},
    };
    for (const auto& c : b) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(UnscrambleB(QString::fromLatin1(c.scrambled)), QString::fromLatin1(c.plain));
    }
    const struct
    {
        const char* scrambled;
        const char* plain;
    } a[] = {
        {"V1RCVk1WWXhTbGhrZWtwV1lURndWMXBXV2xOa1ZscElUVmM1VGsxV2NFWlZiVEZIWVd4YWNsZHViRnBOUjFKMldW"
         "WmFZVlpXV2xsYVJtUk9WbXR3VVZadE1UUldNVlp1",
         "s3cret!"},
        {"VlRKNGQxWXdNVWxSYm1oV1lXdGFhRnBGV210alZsbDVUVmM1YTJKR2JEVmFWVlUxWVRGSmQyTkZaRlZpUjFFd1"
         "ZsUktTMWRYUmtkYVJtUk9WbXR3U1ZaclkzaFNNRFZ6VTJ4c1lWSnRVazlaYlhoTFpWWmFkR05GZEZaTlZUVklW"
         "a2MxUjFaV1ZsSQ",
         "qv1a2b3c-demo"},
    };
    for (const auto& c : a) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(UnscrambleA(QString::fromLatin1(c.scrambled)), QString::fromLatin1(c.plain));
    }
}

TEST(Decoders, UnscrambleBInvertsTheScrambler)
{
    EXPECT_EQ(UnscrambleB(scrambleB(QStringLiteral("203.0.113.5"))), QStringLiteral("203.0.113.5"));
    // The fixed seed makes a failure repeatable; ASSERT stops at the first mismatch and reports
    // its index i.
    std::mt19937 rng(20261212);
    for (int i = 0; i < 2000; ++i) {
        const QString plain = randomBytes(rng, 64);
        ASSERT_EQ(UnscrambleB(scrambleB(plain)), plain) << i;
    }
}

TEST(Decoders, UnscrambleAInvertsTheScrambler)
{
    EXPECT_EQ(UnscrambleA(scrambleA(QStringLiteral("s3cret!"), QStringLiteral("12345678"))),
              QStringLiteral("s3cret!"));
    std::mt19937 rng(8506);
    for (int i = 0; i < 2000; ++i) {
        const QString plain = randomBytes(rng, 40);
        // With a maximum length of 0, randomBytes always returns an empty string, so the loop pads
        // filler to "abcdefgh" each time; the call still uses one draw from rng.
        QString filler = randomBytes(rng, 0);
        while (filler.size() < 8) {
            filler += QChar(static_cast<char16_t>('a' + filler.size()));
        }
        ASSERT_EQ(UnscrambleA(scrambleA(plain, filler)), plain) << i;
    }
}

// Lengths 0 to 299, eight strings each. About one character in four is any 16-bit unit, surrogates
// included; the rest come from the alphabet, '=' included. Only the output length is checked: no
// decoder may return more characters than it was given.
TEST(Decoders, SurviveHostileInputOfAnyLength)
{
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> unit(0, 0xFFFF);
    std::uniform_int_distribution<int> alphabetOrNot(0, 3);
    const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=");
    for (int len = 0; len < 300; ++len) {
        for (int round = 0; round < 8; ++round) {
            QString s;
            for (int i = 0; i < len; ++i) {
                s += alphabetOrNot(rng) == 0 ? QChar(static_cast<char16_t>(unit(rng)))
                                             : alphabet.at(unit(rng) % alphabet.size());
            }
            const QString a = UnscrambleA(s);
            const QString b = UnscrambleB(s);
            const QString d = Base64DecodeText(s);
            EXPECT_LE(d.size(), len);
            EXPECT_LE(b.size(), len);
            EXPECT_LE(a.size(), len);
        }
    }
}
