// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>

namespace qv {

// The connection being dialed or up: written by the dialer (the line changer clears it when
// the connection drops, the route control marks its routes, the session checks keep the
// server address and the reminder count), read by the session checks and the windows.
struct CurrentDial
{
    bool connected = false;
    bool routesLoaded = false;
    std::uint32_t rasHandle = 0;
    QString entryName;
    QString uniqueId;
    QDateTime startTime;
    QString serverIp;
    bool ownPassword = false;
    int expiryReminderCount = 0;
};

} // namespace qv
