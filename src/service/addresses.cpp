// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/addresses.h"

#include "common/language.h"
#include "service/hosts.h"

#include <QUrl>

namespace qv::service {

namespace {

// Percent-encodes the value's UTF-8 bytes, leaving only letters, digits and "-._~" as they are, so
// "&", "=", "?", "#" or a space in an account name become "%26", "%3D", "%3F", "%23" or "%20" and
// stay inside their query value.
QString encoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// For the key "ab12cd34" and the name "a b" this gives "?viewstr=ab12cd34&&viewuser=a%20b", which
// is appended directly after the path.
QString listQuery(const QString& listKey, const QString& accountName)
{
    return QStringLiteral("?viewstr=") + encoded(listKey) + QStringLiteral("&&viewuser=") +
           encoded(accountName);
}

// Appends ":" and the port without looking at the host, so "h" and 8006 give "h:8006".
QString withPort(const QString& host, int port)
{
    return host + QLatin1Char(':') + QString::number(port);
}

} // namespace

// Only the English and Traditional codes pick a suffix, and it goes in front of the last ".php".
// For example, "/x/vpnlistqv85.php" with the English code becomes "/x/vpnlistqv85_en.php".
QString LanguagePath(const QString& base, int languageCode)
{
    const QString suffix = languageCode == kLanguageEnglish       ? QStringLiteral("_en")
                           : languageCode == kLanguageTraditional ? QStringLiteral("_tw")
                                                                  : QString();
    const qsizetype at = base.lastIndexOf(QLatin1String(".php"));
    // With no suffix, or with no ".php" in the path, the base comes back unchanged.
    if (suffix.isEmpty() || at < 0) {
        return base;
    }
    QString result = base;
    result.insert(at, suffix);
    return result;
}

// No separator is added between host and path, so every service path starts with "/".
QString serviceUrl(const QString& host, const char* servicePath)
{
    return QStringLiteral("http://") + host + QString::fromLatin1(servicePath);
}

QString serviceUrl(const QString& host, const char* servicePath, int languageCode)
{
    return QStringLiteral("http://") + host +
           LanguagePath(QString::fromLatin1(servicePath), languageCode);
}

QString netCheckUrl(const ServiceHosts& hosts)
{
    return serviceUrl(withPort(hosts.check, kMainPort), path::NetCheck);
}

// The port is already part of fallbackWithPort(), so withPort is not applied here.
QString fallbackNetCheckUrl(const ServiceHosts& hosts)
{
    return serviceUrl(hosts.fallbackWithPort(), path::NetCheck);
}

QString lineListUrl(const QString& serviceHost, int languageCode, const QString& listKey,
                    const QString& accountName)
{
    return serviceUrl(serviceHost, path::LineList, languageCode) + listQuery(listKey, accountName);
}

QString lineListRefreshUrl(const QString& serviceHost, int languageCode, const QString& listKey,
                           const QString& accountName)
{
    return serviceUrl(serviceHost, path::LineListRefresh, languageCode) +
           listQuery(listKey, accountName);
}

QString accountHostUrl(const QString& accountHost, const char* servicePath)
{
    return serviceUrl(withPort(accountHost, kMainPort), servicePath);
}

QString bannerPageUrl(const QString& bannerHost)
{
    return serviceUrl(withPort(bannerHost, kMainPort), path::BannerPage);
}

QString noticePageUrl(const QString& noticeHost)
{
    return serviceUrl(withPort(noticeHost, kMainPort), path::NoticePage);
}

QString officialTopUpUrl(const QString& topUpSite)
{
    return topUpSite + QString::fromLatin1(path::OfficialTopUpPage);
}

} // namespace qv::service
