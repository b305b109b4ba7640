// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>

namespace qv {

namespace catalogue {
class LineListDocument;
}

// The process-wide state: created once in main() and handed by reference to every window and
// subsystem. Touched on the window's thread only, except SpeedTestRunning, which the latency
// workers read. Texts start empty, flags false, numbers zero. The names are the ones the whole
// team uses for these values.
struct AppState
{
    // Interface language: 2 English, 3 Traditional Chinese, anything else Simplified Chinese.
    int LanguageCode = 0;

    bool SignedIn = false;
    bool VpnConnected = false;
    bool RoutesLoaded = false;
    std::atomic<bool> SpeedTestRunning{false};

    // Set by host discovery at each sign-in attempt.
    QString ServiceHost;
    QString ServiceHostAlternate;
    QString ClientPublicIp;
    QString BypassAddress;
    QString LatestVersion;
    QString UpdateMode;
    QString DownloadUrl;
    QString RotationSwitch;

    // The signed-in account and its digests.
    QString AccountName;
    QString AccountPassword;
    QString AccountInfo;
    QString NameDigest;
    QString PasswordDigest;
    QString CredentialDigest;
    QString ListKey;
    QString CheckToken1;
    QString CheckToken2;
    QString RegisterUrl;
    QString TopUpUrl;
    QString ChangePasswordUrl;

    // The line catalogue; replaced whole by each successful refresh.
    std::shared_ptr<const catalogue::LineListDocument> LineListDocument;

    // Reminders and prompts.
    bool NoticeBoardShown = false;
    int UpdateHintCount = 0;
    QString UpdateChoice;
    int ExpiryReminderCount = 0;

    // Main window.
    bool MainShowPending = false;
    int HotKeyId = 0;
    QString AppFolder; // folder of the program, with a trailing separator
    int SearchAreaIndex = 0;

    // Settings: "2" on, "1" off.
    QString AutoChangeEnabled;
    QString AutoChangeInterval;
    QString AutoChangeCleans;
    QString HotKeyEnabled;
    QString HotKeyName;
    QString HotKeyCleans;
    QString RedialEnabled;
    QString RedialInterval;
    QString MinimizeToTray;

    // The current dial.
    std::uint32_t RasConnHandle = 0;
    QString DialEntryName;
    QString DialUniqueId;
    QDateTime DialStartTime;
    QString ServerIp;
    bool OwnPasswordDial = false;
};

} // namespace qv
