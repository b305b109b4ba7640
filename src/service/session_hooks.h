// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>

namespace qv::service {

// What the checks that run during a connection may do outside themselves. The main window fills
// it; a member left empty does nothing.
struct SessionHooks
{
    // The user's disconnect: hangs up, removes the route and stops the connection's timers.
    std::function<void()> disconnect;
    // Writes the dialer's status line (statuslabel).
    std::function<void(const QString& text)> showStatus;
    // Shows a tray balloon with the information icon for 10 seconds.
    std::function<void(const QString& title, const QString& text)> showBalloon;
};

} // namespace qv::service
