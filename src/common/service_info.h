// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace qv {

// What the service told this client: written by host discovery and the sign-in at each
// sign-in attempt (the expiry check may move to the alternate host), read by the rest.
struct ServiceInfo
{
    QString host;
    QString alternateHost;
    QString clientPublicIp;
    QString bypassAddress;
    QString latestVersion;
    QString updateMode;
    QString downloadUrl;
    // The service offers the timed line change and its hot key (its reply said "2").
    bool rotationOffered = false;
    QString registerUrl;
    QString topUpUrl;
    QString changePasswordUrl;
};

} // namespace qv
