// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace qv {
struct AppState;
}

namespace qv::service {

struct ServiceHosts;

// Paths of the service that the sign-in uses.
inline constexpr char kNetCheckPath[] = "/sysadmin/useradmin/netcheckqv85.php";
inline constexpr char kUserCheckPath[] = "/sysadmin/useradmin/usercheckqv85.php";
inline constexpr char kLineListPath[] = "/sysadmin/useradmin/vpnlistqv85.php";
inline constexpr char kChangePasswordPath[] = "/sysadmin/useradmin/mypass_saveqv85.php";
inline constexpr char kRegisterPath[] = "/sysadmin/useradmin/user_self_new_saveqv85.php";
inline constexpr char kTopUpPath[] = "/sysadmin/useradmin/reckon_new_saveqv85.php";
// Paths of the checks that run while a connection is up.
inline constexpr char kHeartbeatPath[] = "/sysadmin/useradmin/statuscheckqv85.php";
inline constexpr char kExpiryCheckPath[] = "/sysadmin/useradmin/datecheckqv85.php";

// The language form of a service path: "_en" (English, code 2) or "_tw" (Traditional Chinese,
// code 3) before the final ".php"; any other code, or a path without ".php", stays unchanged.
QString LanguagePath(const QString& base, int languageCode);

// Reads the net check reply into the state. fromFallback tells which host answered: the check
// host makes p2 the service host and the fallback host the alternate; the fallback host makes
// itself the service host and p2 the alternate.
void applyNetCheck(AppState& state, const QString& reply, bool fromFallback,
                   const ServiceHosts& hosts);

// Asks the check host (port 8006), else the fallback host (port 8005), for the service's
// addresses and announcements. True when one of them answered; on false the state keeps its
// previous values.
bool DiscoverHosts(AppState& state, const ServiceHosts& hosts);

// The address of the line list for an account: the list key and the name follow the
// service's doubled "&&". The name is percent-encoded so that no character of it can end or
// extend the query.
QString lineListUrl(const QString& serviceHost, int languageCode, const QString& listKey,
                    const QString& accountName);

} // namespace qv::service
