// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace qv::service {

struct ServiceHosts;

// Every address of the account service, built in this one place. A host is a name or an
// address, optionally with ":" and a port, as discovery gives it; every address is "http://" +
// host + path. Values in a query are percent-encoded, so no character of an account name can
// end the value, start another field or cut the address.
namespace path {
inline constexpr char NetCheck[] = "/sysadmin/useradmin/netcheckqv85.php";
inline constexpr char UserCheck[] = "/sysadmin/useradmin/usercheckqv85.php";          // languages
inline constexpr char LineList[] = "/sysadmin/useradmin/vpnlistqv85.php";             // languages
inline constexpr char LineListRefresh[] = "/sysadmin/useradmin/flushvpnlistqv85.php"; // languages
inline constexpr char Heartbeat[] = "/sysadmin/useradmin/statuscheckqv85.php";
inline constexpr char ExpiryCheck[] = "/sysadmin/useradmin/datecheckqv85.php"; // languages
inline constexpr char LineCheck[] = "/sysadmin/useradmin/ipcheckqv85.php";
inline constexpr char Register[] = "/sysadmin/useradmin/user_self_new_saveqv85.php";
inline constexpr char TopUp[] = "/sysadmin/useradmin/reckon_new_saveqv85.php";
inline constexpr char ChangePassword[] = "/sysadmin/useradmin/mypass_saveqv85.php";
inline constexpr char MainTopPage[] = "/qvclient/maintop.htm";
inline constexpr char NewsPage[] = "/qvclient/news.htm";
inline constexpr char BannerPage[] = "/qvclient/top.htm";
inline constexpr char NoticePage[] = "/qvclient/right.htm";
inline constexpr char OfficialTopUpPage[] = "/col.jsp?id=104";
} // namespace path

// The language form of a service path: "_en" (English, code 2) or "_tw" (Traditional Chinese,
// code 3) before the final ".php"; any other code, or a path without ".php", stays unchanged.
QString LanguagePath(const QString& base, int languageCode);

// "http://" + host + path.
QString serviceUrl(const QString& host, const char* path);
// "http://" + host + the language form of path.
QString serviceUrl(const QString& host, const char* path, int languageCode);

// The net check on the check host (port 8006) and on the fallback host (port 8005).
QString netCheckUrl(const ServiceHosts& hosts);
QString fallbackNetCheckUrl(const ServiceHosts& hosts);

// The first line list and its refresh for an account: the list key and the account name in the
// service's query form "?viewstr=" + key + "&&viewuser=" + name (the doubled "&" is the
// service's own).
QString lineListUrl(const QString& serviceHost, int languageCode, const QString& listKey,
                    const QString& accountName);
QString lineListRefreshUrl(const QString& serviceHost, int languageCode, const QString& listKey,
                           const QString& accountName);

// An account form's address before any sign-in: the same path on the account host, port 8006.
QString accountHostUrl(const QString& accountHost, const char* path);

// Pages on a host of their own, port 8006: the sign-in banner and the notice board.
QString bannerPageUrl(const QString& bannerHost);
QString noticePageUrl(const QString& noticeHost);
// The official top-up page on its own site ("http://host").
QString officialTopUpUrl(const QString& topUpSite);

} // namespace qv::service
