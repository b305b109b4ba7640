// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>

namespace qv::catalogue {

// The data of one row of the line list: one line of the current area.
struct LineRecord
{
    QString ip;                 // the server address, decoded from the scrambled first field
    QString name;               // the line name
    QString delay;              // "NA" until measured, then the delay or a failure text
    QString lostPackets;        // kept for the record's shape; nothing reads or writes it
    QString sendCount;          // likewise
    std::int32_t lossCount = 0; // failed batch measurements of this line
    QString onlineRate;         // second field, free text
    QString l2tpStatus;         // kept for the record's shape; nothing reads or writes it
    QString mark;               // fourth field: the authentication mark
};

// The delay text of a row that has not been measured yet.
inline const QString kDelayNotMeasured = QStringLiteral("NA");

// The record of a line from its name and catalogue value (fields cut at ",").
LineRecord makeLineRecord(const QString& name, const QString& value);

} // namespace qv::catalogue
