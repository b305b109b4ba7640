// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/hosts.h"

#include <QByteArray>
#include <QtGlobal>

namespace qv::service {

namespace {

// Surrounding whitespace is trimmed. An unset or blank variable gives the build's default, and
// both values are read as UTF-8.
QString fromEnvironment(const char* name, const char* fallback)
{
    const QByteArray value = qgetenv(name).trimmed();
    return value.isEmpty() ? QString::fromUtf8(fallback) : QString::fromUtf8(value);
}

} // namespace

QString ServiceHosts::fallbackWithPort() const
{
    // A fallback host "h" gives "h:8005".
    return fallback + QLatin1Char(':') + QString::number(kFallbackPort);
}

ServiceHosts configuredHosts()
{
    ServiceHosts hosts;
    hosts.check = fromEnvironment("QV_CHECK_HOST", QV_DEFAULT_CHECK_HOST);
    hosts.fallback = fromEnvironment("QV_FALLBACK_HOST", QV_DEFAULT_FALLBACK_HOST);
    hosts.account = fromEnvironment("QV_ACCOUNT_HOST", QV_DEFAULT_ACCOUNT_HOST);
    hosts.banner = fromEnvironment("QV_BANNER_HOST", QV_DEFAULT_BANNER_HOST);
    hosts.notice = fromEnvironment("QV_NOTICE_HOST", QV_DEFAULT_NOTICE_HOST);
    // The top-up site and the contact link come from the build alone, with no environment
    // override.
    hosts.topUpSite = QString::fromUtf8(QV_DEFAULT_TOPUP_SITE);
    hosts.contactUrl = QString::fromUtf8(QV_DEFAULT_CONTACT_URL);
    return hosts;
}

} // namespace qv::service
