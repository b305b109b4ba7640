// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace qv::service {

// The service's fixed ports: the check, account, banner and notice hosts answer on 8006, the
// fallback host on 8005.
inline constexpr int kMainPort = 8006;
inline constexpr int kFallbackPort = 8005;

// Host names of the account service. The build gives the defaults; the environment variables
// QV_CHECK_HOST, QV_FALLBACK_HOST, QV_ACCOUNT_HOST, QV_BANNER_HOST and QV_NOTICE_HOST override
// them (the demo and the tests point them at the loopback address).
struct ServiceHosts
{
    QString check;      // net check, port 8006
    QString fallback;   // net check when the check host fails, port 8005
    QString account;    // forms before a sign-in, port 8006
    QString banner;     // banner page of the sign-in window, port 8006
    QString notice;     // notice board page, port 8006
    QString topUpSite;  // site of the official top-up page ("http://host")
    QString contactUrl; // customer-service contact link

    // The fallback host as the other requests name it: with ":8005".
    QString fallbackWithPort() const;
};

// The hosts in effect: the build's defaults with the environment's overrides.
ServiceHosts configuredHosts();

} // namespace qv::service
