// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialer/dial_entry.h"

#include "common/text_helpers.h"
#include "dialer/dialer_texts.h"
#include "platform/helper_errors.h"

#include <QRandomGenerator>

namespace qv::dialer {

namespace {

QString twoDigits(int n)
{
    // Pads n with leading zeros to at least two digits; wider values such as 450 are kept whole.
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Builds the dial's time stamp: month, day and milliseconds padded, hour, minute and second
// unpadded. Example: month 3, day 7, 9:05:03 and 45 ms give "0307" + "9" + "5" + "3" + "45" =
// "030795345".
QString stamp(const QDateTime& at, bool withYear)
{
    const QDate d = at.date();
    const QTime t = at.time();
    // The year is padded to four digits so that the identifier's prefix has a fixed width.
    QString s =
        withYear ? QString::number(d.year()).rightJustified(4, QLatin1Char('0')) : QString();
    s += twoDigits(d.month()) + twoDigits(d.day()) + QString::number(t.hour()) +
         QString::number(t.minute()) + QString::number(t.second()) + twoDigits(t.msec());
    return s;
}

} // namespace

QString dialEntryName(const QDateTime& at)
{
    // No year, so names repeat from one year to the next.
    return stamp(at, false);
}

QString dialUniqueId(const QDateTime& at)
{
    QString id = stamp(at, true);
    for (int i = 0; i < 8; ++i) {
        // bounded(10) yields 0 to 9, so each appended character is a decimal digit.
        id += QChar(u'0' + QRandomGenerator::global()->bounded(10));
    }
    return id;
}

QString deviceName(bool l2tp, int languageCode)
{
    const char* english = l2tp ? "WAN Miniport (L2TP)" : "WAN Miniport (PPTP)";
    const char* chinese = l2tp ? "WAN 微型端口 (L2TP)" : "WAN 微型端口 (PPTP)";
    // pickText chooses between the two spellings by the language code.
    return pickText(languageCode, QString::fromUtf8(english), QString::fromUtf8(chinese));
}

platform::RasEntry dialEntry(bool l2tp, bool strongEncryption, int languageCode,
                             const QString& server)
{
    platform::RasEntry e; // a plain PPP entry that sends all traffic through the tunnel
    e.deviceType = "vpn";
    e.deviceName = deviceName(l2tp, languageCode).toStdString();
    e.vpnStrategy = l2tp ? platform::VpnStrategy::L2tpOnly : platform::VpnStrategy::PptpOnly;
    e.phoneNumber = server.toStdString();
    e.previewUserPw = true;
    e.previewPhoneNumber = true;
    e.remoteDefaultGateway = true;
    e.ipHeaderCompression = true;
    // Strong encryption only for PPTP: the L2TP tunnel negotiates its own.
    const bool strong = strongEncryption && !l2tp;
    e.requireDataEncryption = true;
    e.encryptionType =
        strong ? platform::EncryptionType::RequireMax : platform::EncryptionType::Optional;
    e.promoteAlternates = false;
    e.requireEncryptedPassword = true;
    e.requireMsChap2 = true;
    // Under strong encryption only MS-CHAP v2 is left among the four authentication methods.
    e.requirePap = !strong;
    e.requireChap = !strong;
    e.requireMsChap = !strong;
    e.softwareCompression = true;
    e.custom = true;
    return e;
}

std::optional<platform::RasCredentials> modeCredentials(const QString& mode,
                                                        const QString& accountName,
                                                        const QString& accountPassword)
{
    // Only the exact string "1" matches; no trimming or number parsing is done.
    if (mode == QLatin1String("1")) {
        return platform::RasCredentials{accountName.toStdString(), accountPassword.toStdString()};
    }
    static const QStringList derived{QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
                                     QStringLiteral("6"), QStringLiteral("7")};
    if (derived.contains(mode)) {
        // The mode becomes part of the user name. Example: mode "4" and account "acct" give
        // "kestrelon04\acct", with the account password unchanged.
        const QString name = QStringLiteral("kestrelon0") + mode + QLatin1Char('\\') + accountName;
        return platform::RasCredentials{name.toStdString(), accountPassword.toStdString()};
    }
    // Modes such as "2", empty or unknown strings give no credentials, which sends the caller to
    // the service's line check.
    return std::nullopt;
}

bool endsDial(std::uint32_t state)
{
    // Both bounds are inclusive; 601 and below, and anything above 1000, keep the dial running.
    return state >= 602 && state <= 1000;
}

Text dialErrorMessage(int code)
{
    switch (code) {
        case 930:
            return text::ServerNotAuthenticated;
        case 691:
            return text::BadCredentials;
        case 619:
        case 800:
            return text::NetworkLimited;
        case 633:
        case 756:
            return text::SystemFault;
        case platform::raserror::HelperUnavailable:
            return text::HelperUnreachable;
        case platform::raserror::NotAuthorized:
            return text::HelperRefused;
        // Failures of this computer, not of the line: another line would fail the same way.
        case platform::raserror::DialerMissing:
        case platform::raserror::DialerNotPermitted:
        case platform::raserror::DialerFailed:
        case platform::raserror::EntryStoreFailed:
        case platform::raserror::InvalidEntryName:
        case platform::raserror::EntryNotFound:
            return text::LocalFailure;
        default:
            // Any code not listed above, including those inside endsDial's range, gets the advice
            // to try another line.
            return text::ReplaceLine;
    }
}

QString dialStartErrorText(int languageCode, int code)
{
    namespace e = platform::raserror;
    switch (code) {
        case e::HelperUnavailable:
        case e::NotAuthorized:
            // The helper's errors share their texts with dialErrorMessage, so a start failure and
            // a later failure read alike.
            return pickText(languageCode, dialErrorMessage(code));
        case e::ProtocolUnavailable:
            return pickText(languageCode, text::L2tpNotInstalled);
        case e::DialerMissing:
            return pickText(languageCode, text::StartDialerMissing);
        case e::DialerNotPermitted:
            return pickText(languageCode, text::StartNotPermitted);
        case e::DialerFailed:
            return pickText(languageCode, text::StartDialerFailed);
        case e::BadServerAddress:
            return pickText(languageCode, text::StartBadServer);
        case e::EntryStoreFailed:
            return pickText(languageCode, text::StartEntryStore);
        case e::InvalidEntryName:
            return pickText(languageCode, text::StartBadEntryName);
        case e::EntryNotFound:
            return pickText(languageCode, text::StartEntryMissing);
        case e::DeviceUnavailable:
            return pickText(languageCode, text::StartNoPpp);
        case e::AlreadyDialing:
            return pickText(languageCode, text::StartAlreadyDialing);
        default:
            // Unknown codes fill the text's placeholder with the code itself.
            return pickText(languageCode, text::StartOther).arg(code);
    }
}

QString trafficText(int languageCode, std::uint32_t sent, std::uint32_t received, qint64 onlineMs)
{
    auto kb = [](std::uint32_t bytes) {
        // Adding 499 before the integer division rounds to the nearest thousand with an exact half
        // going down: 1499 and 1500 give 1, 1501 gives 2. Widening to 64 bits keeps the addition
        // from wrapping near the 32-bit maximum.
        return QString::number((static_cast<std::uint64_t>(bytes) + 499) / 1000);
    };
    // The online time is shown as a time of day: it starts again at 00 after 24 hours.
    const qint64 seconds = std::max<qint64>(onlineMs, 0) / 1000;
    // Negative online times were clamped to 0 above. Example: 90061000 ms is 90061 s, which is 25
    // h, 1 min, 1 s, and 25 % 24 shows "01:01:01".
    const QString online = QStringLiteral("%1:%2:%3")
                               .arg(seconds / 3600 % 24, 2, 10, QLatin1Char('0'))
                               .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                               .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    // The byte counts and the time follow the two translated labels with no separator added here.
    return pickText(languageCode, text::TrafficData) + kb(sent) + QStringLiteral("KB/") +
           kb(received) + QStringLiteral("KB") + pickText(languageCode, text::TrafficTime) + online;
}

} // namespace qv::dialer
