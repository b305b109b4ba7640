// SPDX-License-Identifier: GPL-3.0-or-later
// The pieces of a dial that are pure functions: entry names, the traffic line and the judgement
// of the line check's reply.
#include "dialer/dial_entry.h"
#include "service/line_check.h"
#include "support/scramblers.h"

#include <QByteArray>
#include <gtest/gtest.h>

namespace qv::dialer {
namespace {

// Month and day are always two digits, and hour, minute, second and millisecond follow with no
// separator, so names vary in length: 06-06 at 9:05:03.045 gives 06, 06, 9, 5, 3, 45, which is
// nine characters, and 12-31 at 23:59:59.999 gives thirteen.
TEST(DialNames, EntryNameRunsTheDateAndTimeTogether)
{
    const std::pair<QDateTime, const char*> cases[] = {
        {QDateTime(QDate(2026, 6, 6), QTime(9, 5, 3, 45)), "060695345"},
        {QDateTime(QDate(2026, 1, 1), QTime(1, 0, 0, 0)), "010110000"},
        {QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999)), "1231235959999"},
        {QDateTime(QDate(2026, 3, 4), QTime(0, 10, 7, 5)), "0304010705"},
    };
    for (const auto& [at, name] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(dialEntryName(at), QString::fromLatin1(name));
    }
    // The unique id is the four-digit year followed by the entry name of the same moment, then
    // more digits up to 21 in all; the first case has a 13-digit prefix and 8 digits after it.
    const QString id = dialUniqueId(cases[0].first);
    EXPECT_TRUE(id.startsWith(QStringLiteral("2026060695345")));
    ASSERT_EQ(id.size(), 21);
    for (const QChar c : id) {
        EXPECT_TRUE(c.isDigit());
    }
}

// Bytes become kilobytes by dividing by 1000 and rounding half down: 1234567 gives 1235, 500 gives
// 0, 501 gives 1 and 1500 gives 1. The largest 32-bit count, 4294967295, gives 4294967. Time shows
// hours of the day, so 3723000 ms is 01:02:03, 25 hours is 01:00:00, and 59999 ms drops its
// leftover milliseconds to 00:00:59.
TEST(DialTraffic, KilobytesRoundHalfDownAndTimeIsHoursOfTheDay)
{
    struct Case
    {
        std::uint32_t sent, received;
        qint64 onlineMs;
        int language;
        const char* text;
    };
    // Language 2 gives the English labels; 0 and 3 give Chinese labels that differ only in the
    // characters of the time label.
    const Case cases[] = {
        {1234567, 9876543, 3723000, 2, "Data:1235KB/9877KB  Time:01:02:03"},
        {500, 501, 0, 2, "Data:0KB/1KB  Time:00:00:00"},
        {1500, 4294967295u, 999, 2, "Data:1KB/4294967KB  Time:00:00:00"},
        {0, 0, 25 * 3600 * 1000LL, 0, "已加速:0KB/0KB  在线时间:01:00:00"},
        {0, 0, 59999, 3, "已加速:0KB/0KB  在線時間:00:00:59"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(trafficText(c.language, c.sent, c.received, c.onlineMs),
                  QString::fromUtf8(c.text));
    }
}

// The range 602 to 1000 is inclusive at both ends. The platform's connected and disconnected state
// values never end a dial.
TEST(DialErrors, OnlyCodesFrom602To1000EndADialEachWithItsMessage)
{
    EXPECT_FALSE(endsDial(601));
    EXPECT_TRUE(endsDial(602));
    EXPECT_TRUE(endsDial(1000));
    EXPECT_FALSE(endsDial(1001));
    EXPECT_FALSE(endsDial(platform::rasstate::Connected));
    EXPECT_FALSE(endsDial(platform::rasstate::Disconnected));
    // Several codes share one message: 619 and 800, 633 and 756, and 720 and 602.
    const std::pair<int, const char*> cases[] = {
        {930, "cannot be authenticated"},
        {691, "Username or password cannot be verified"},
        {619, "May your network to limit or the line fault"},
        {800, "May your network to limit or the line fault"},
        {633, "System fault, please open the client or restart the computer"},
        {756, "System fault, please open the client or restart the computer"},
        {720, "Unable to connect, please replace the line"},
        {602, "Unable to connect, please replace the line"},
    };
    for (const auto& [code, english] : cases) {
        EXPECT_STREQ(dialErrorMessage(code).english, english) << code;
    }
}

// A dial that cannot start shows the dialer's text after its code; the network helper's two
// errors and a missing L2TP daemon are told in the interface language.
TEST(DialErrors, ADialThatCannotStartIsToldInTheLanguageForTheHelpersErrors)
{
    struct Case
    {
        int language;
        int code;
        QString text;
    };
    // Languages 0 and 3 give simplified and traditional Chinese and 2 gives English. This holds
    // for the helper's 615 and 616, the missing daemon's 609 and the dialer's own 633, 611, 610
    // and 608. A code with no text of its own, such as 640, falls back to a general sentence that
    // carries its number.
    const Case cases[] = {
        {2, 615,
         QStringLiteral("The network helper cannot be reached: it is not installed, or the "
                        "system bus does not run")},
        {0, 615, QStringLiteral("无法连接网络助手服务：它没有安装，或者系统总线没有运行")},
        {3, 616, QStringLiteral("此用戶無權撥號：網絡助手服務拒絕了請求，請聯系管理員授權")},
        {0, 609,
         QStringLiteral("L2TP（模式二）需要 xl2tpd，本机没有安装：请安装 xl2tpd "
                        "软件包，或改用PPTP（模式一）")},
        // The dialer's own start errors in the interface language, never an English text
        // behind a Chinese code; failures of this computer say so.
        {0, 633,
         QStringLiteral("本机出错：无法打开PPP设备（系统内核不支持PPP），此电脑无法建立VPN连接")},
        {2, 611,
         QStringLiteral("This computer failed: the PPP dialing program stopped with an error, or "
                        "the routes could not be set")},
        {3, 610,
         QStringLiteral(
             "本機出錯：PPP撥號程序沒有所需的權限（請通過網絡助手服務撥號，或以管理員身份運行）")},
        {0, 608, QStringLiteral("本机没有安装PPP拨号程序（pppd 和 pptp）")},
        {0, 640, QStringLiteral("无法开始拨号（错误 640）")},
        {2, 640, QStringLiteral("The dial could not start (error 640)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(dialStartErrorText(c.language, c.code), c.text);
    }
}

TEST(LineCheckReply, EachReplyFormGivesItsCredentials)
{
    using Kind = service::LineCheckOutcome::Kind;
    // The two separators differ only in their last character. Which one follows the first part
    // picks the form of the reply.
    const QString sep1 = QStringLiteral("5c82e9d04b7f13a6e0d95b28c7f4163e");
    const QString sep2 = QStringLiteral("5c82e9d04b7f13a6e0d95b28c7f4163d");
    // Encodes a name in Base64 two times over, which is how the replies below carry names.
    auto twice = [](const char* name) {
        return QString::fromLatin1(QByteArray(name).toBase64().toBase64());
    };
    struct Case
    {
        QString reply;
        Kind kind;
        const char* user;
        const char* password;
        bool own;
    };
    // An empty reply is NoReply. The bare token alone keeps the user's own name and password, but
    // with a trailing CRLF it no longer matches and is NoUserName. An encoded name, the first
    // separator and a scrambled password give both, with the password unscrambled. A leading 1,
    // the second separator and an encoded name give only the name and keep the own password. A
    // name and separator with nothing after them, or any other text, are NoUserName with empty
    // credentials.
    const Case cases[] = {
        {QString(), Kind::NoReply, "", "", false},
        {QStringLiteral("h4k5x8q9c6x8o7h8b1m1o4t5f9t6u1h7"), Kind::OwnCredentials, "alice", "pw",
         true},
        {QStringLiteral("h4k5x8q9c6x8o7h8b1m1o4t5f9t6u1h7\r\n"), Kind::NoUserName, "", "", false},
        {twice("qv1a2b3c-alice") + sep1 + test::scrambleA(QStringLiteral("0123456789ab")),
         Kind::Issued, "qv1a2b3c-alice", "0123456789ab", false},
        {QStringLiteral("1") + sep2 + twice("qv9f8e7d-alice"), Kind::IssuedName, "qv9f8e7d-alice",
         "pw", true},
        {twice("qv9f8e7d-alice") + sep2, Kind::NoUserName, "", "", false},
        {QStringLiteral("error"), Kind::NoUserName, "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        const auto out =
            service::judgeLineCheckReply(c.reply, QStringLiteral("alice"), QStringLiteral("pw"));
        EXPECT_EQ(out.kind, c.kind);
        EXPECT_EQ(out.userName, QString::fromLatin1(c.user));
        EXPECT_EQ(out.password, QString::fromLatin1(c.password));
        EXPECT_EQ(out.ownPassword, c.own);
    }
}

// Mode 1 keeps the name as it is. Modes 3 and 7 put a fixed prefix before it, ending in the mode
// as two digits and a backslash. All three keep the password. Any other text gives no value:
// empty, 0, 2, 8, 11, and 1 with a leading space, so the mode must match exactly.
TEST(ModeCredentials, OwnAndDerivedModesNeverAskTheService)
{
    const std::pair<const char*, const char*> cases[] = {
        {"1", "alice"}, {"3", "kestrelon03\\alice"}, {"7", "kestrelon07\\alice"}};
    for (const auto& [mode, user] : cases) {
        const auto c = modeCredentials(QString::fromLatin1(mode), QStringLiteral("alice"),
                                       QStringLiteral("pw"));
        ASSERT_TRUE(c.has_value()) << mode;
        EXPECT_EQ(c->userName, user);
        EXPECT_EQ(c->password, "pw");
    }
    for (const char* mode : {"", "0", "2", "8", "11", " 1"}) {
        EXPECT_FALSE(
            modeCredentials(QString::fromLatin1(mode), QStringLiteral("a"), QStringLiteral("p")))
            << mode;
    }
}

} // namespace
} // namespace qv::dialer
