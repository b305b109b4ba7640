// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/account.h"
#include "common/current_dial.h"
#include "common/service_info.h"
#include "common/user_settings.h"

#include <QString>
#include <atomic>
#include <memory>

namespace qv {

namespace catalogue {
class LineListDocument;
}

// The process-wide state: created once in main() and handed by reference to every window and
// subsystem. Touched on the window's thread only, except speedTestRunning, which the latency
// workers read. Texts start empty, flags false, numbers zero. Each part has one writer, named
// in its header.
struct AppState
{
    Account account;
    ServiceInfo service;
    CurrentDial dial;
    UserSettings settings;

    // Interface language: 2 English, 3 Traditional Chinese, anything else Simplified Chinese.
    int languageCode = 0;

    std::atomic<bool> speedTestRunning{false};

    // The line catalogue; replaced whole by each successful refresh.
    std::shared_ptr<const catalogue::LineListDocument> lineList;

    // Reminders and prompts.
    bool noticeBoardShown = false;
    int updateHintCount = 0;
    QString updateChoice;

    // Main window.
    bool mainShowPending = false;
    int hotKeyId = 0;
    QString appFolder; // folder of the program, with a trailing separator
    int searchAreaIndex = 0;
};

} // namespace qv
