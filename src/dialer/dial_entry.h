// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/language.h"
#include "platform/ras.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

namespace qv::dialer {

// Name of the temporary phone-book entry of a dial started at `at`: month and day with two
// digits, hour, minute and second without leading zeros and the milliseconds with at least two
// digits, run together (9 to 13 characters).
QString dialEntryName(const QDateTime& at);
// The identifier of a dial: the entry name with the four-digit year in front, then 8 random
// decimal digits.
QString dialUniqueId(const QDateTime& at);

// The phone-book entry of a dial: a VPN entry of the chosen tunnel type to the server, with the
// device of the interface language, and strong encryption when asked for and the tunnel is PPTP.
platform::RasEntry dialEntry(bool l2tp, bool strongEncryption, int languageCode,
                             const QString& server);
// The device name of a tunnel type in the interface language.
QString deviceName(bool l2tp, int languageCode);

// Credentials settled by the line's mode without asking the service: mode "1" is the account
// itself, modes "3" to "7" a name derived from it. Other modes give none (the service decides).
std::optional<platform::RasCredentials> modeCredentials(const QString& mode,
                                                        const QString& accountName,
                                                        const QString& accountPassword);

// The message shown for a RAS error code that ended a dial.
Text dialErrorMessage(int code);
// The text shown after the code of a dial that could not start: the dialer's own text, in the
// interface language for the errors of the network helper.
QString dialStartErrorText(int languageCode, int code);
// True for the codes that end a dial (602 to 1000).
bool endsDial(std::uint32_t state);

// "Data:<sent>KB/<received>KB  Time:hh:nn:ss" in the interface language: the 32-bit byte counts
// in thousands, rounded with an exact half going down, and the time online as hours of the day.
QString trafficText(int languageCode, std::uint32_t sent, std::uint32_t received, qint64 onlineMs);

} // namespace qv::dialer
