// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace qv {

// The advanced settings in force: written only by applying the stored or the dialog's settings
// (app/advanced_settings), read by the line changer and the dialer. An interval is the whole
// number of seconds its stored text holds, 0 when it holds none; whether a timer may use it is
// the reader's rule.
struct UserSettings
{
    bool rotationEnabled = false;
    int rotationInterval = 0;
    bool rotationCleans = false;
    bool hotKeyEnabled = false;
    QString hotKeyName;
    bool hotKeyCleans = false;
    bool redialEnabled = false;
    int redialInterval = 0;
    bool minimizeToTray = false;
};

} // namespace qv
