// SPDX-License-Identifier: GPL-3.0-or-later
// The service's scramblers and digests against the client's own decoders and digest helper:
// whatever the service issues, the client must turn back into the same bytes.
#include "common/text_helpers.h"
#include "server/codec.h"
#include "server/service.h"

#include <gtest/gtest.h>
#include <random>

using namespace qv;

namespace {

// A byte text of the client (one character per byte) and back.
QString asByteText(const std::string& bytes)
{
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string bytesOf(const QString& byteText)
{
    std::string out;
    for (const QChar c : byteText) {
        EXPECT_LE(c.unicode(), 0xFF) << "not a byte text";
        out += static_cast<char>(c.unicode() & 0xFF);
    }
    return out;
}

std::string randomBytes(std::mt19937& rng, int maxLen)
{
    std::uniform_int_distribution<int> len(0, maxLen);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string s(static_cast<std::size_t>(len(rng)), '\0');
    for (auto& c : s) {
        c = static_cast<char>(byte(rng));
    }
    return s;
}

} // namespace

TEST(ServiceScramblers, LineAddressesComeBackThroughTheClientDecoder)
{
    // Every length around the block sizes 4, 5 and 7 of the three rounds, then random bytes.
    for (const std::string& plain :
         std::vector<std::string>{"", "a", "10.0.0.1", "203.0.113.254", "vpn-01.example.net",
                                  std::string(64, 'x'), std::string("\0\xff\x80", 3)}) {
        SCOPED_TRACE(plain);
        EXPECT_EQ(bytesOf(UnscrambleB(asByteText(server::scrambleLineAddress(plain)))), plain);
    }
    std::mt19937 rng(8006);
    for (int i = 0; i < 3000; ++i) {
        const std::string plain = randomBytes(rng, 80);
        ASSERT_EQ(bytesOf(UnscrambleB(asByteText(server::scrambleLineAddress(plain)))), plain) << i;
    }
}

TEST(ServiceScramblers, IssuedCredentialsComeBackThroughTheClientDecoders)
{
    std::mt19937 rng(8005);
    for (int i = 0; i < 3000; ++i) {
        const std::string password = randomBytes(rng, 48);
        std::string filler = randomBytes(rng, 8);
        filler.resize(8, 'f');
        const std::string scrambled = server::scramblePassword(password, filler);
        ASSERT_EQ(bytesOf(UnscrambleA(asByteText(scrambled))), password) << i;

        const std::string name = randomBytes(rng, 40);
        ASSERT_EQ(
            bytesOf(Base64DecodeText(Base64DecodeText(asByteText(server::encodeIssuedName(name))))),
            name)
            << i;
    }
    EXPECT_THROW(server::scramblePassword("x", "short"), std::invalid_argument);
}

TEST(ServiceDigests, AgreeWithTheClientsDerivation)
{
    // The client's derivation, written out with its own Md5Hex.
    auto clientCheckCode = [](const QString& n, const QString& p) {
        const QString nameDigest = Md5Hex(Md5Hex(n) + QStringLiteral("wobi"));
        const QString passwordDigest = Md5Hex(Md5Hex(p) + QStringLiteral("trilv"));
        const QString token1 = Md5Hex(nameDigest + passwordDigest + QStringLiteral("mirtsag"));
        const QString token2 = Md5Hex(token1 + QStringLiteral("quembod"));
        return Md5Hex(token1 + QStringLiteral("729") + token2);
    };
    auto clientListKey = [](const QString& n, const QString& p) {
        return Md5Hex(Md5Hex(Md5Hex(n + p)).mid(10, 22)).left(8);
    };
    for (const auto& [n, p] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("demo"), QStringLiteral("demo123")},
             {QStringLiteral("用户"), QStringLiteral("密码123")},
             {QString(), QString()},
             {QStringLiteral("a b"), QStringLiteral("\"';--")}}) {
        SCOPED_TRACE(n.toStdString());
        EXPECT_EQ(server::dialCheckCode(n.toStdString(), p.toStdString()),
                  clientCheckCode(n, p).toStdString());
        EXPECT_EQ(server::listKey(n.toStdString(), p.toStdString()),
                  clientListKey(n, p).toStdString());
    }
}

TEST(ServiceForms, DecodeUtf8AndFallBackToTheChineseCodePage)
{
    struct Case
    {
        std::string body;
        std::vector<std::pair<std::string, std::string>> fields;
    };
    const std::vector<Case> cases = {
        {"UserID=demo&Upassword=a%2Bb+c", {{"UserID", "demo"}, {"Upassword", "a+b c"}}},
        // "上海" in UTF-8 and in the Chinese code page.
        {"a=%E4%B8%8A%E6%B5%B7&b=%C9%CF%BA%A3", {{"a", "上海"}, {"b", "上海"}}},
        // Empty pieces are skipped, a lone name has an empty value, stray '%' stays.
        {"viewstr=k&&viewuser=u&flag&p=100%",
         {{"viewstr", "k"}, {"viewuser", "u"}, {"flag", ""}, {"p", "100%"}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(server::parseForm(c.body), c.fields);
    }
    // Bytes that are neither: replaced, never passed on as broken UTF-8.
    const auto odd = server::parseForm("x=%FF%FF%80");
    ASSERT_EQ(odd.size(), 1u);
    EXPECT_TRUE(server::isValidUtf8(odd[0].second));
    EXPECT_TRUE(server::isValidUtf8(server::jsonString(std::string("\xff\xfe", 2))));
    EXPECT_EQ(server::jsonString("a\"b\\\n\x01"), "\"a\\\"b\\\\\\n\\u0001\"");
}
