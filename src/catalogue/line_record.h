// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>

namespace qv::catalogue {

// The data of one row of the line list: one line of the current area.
struct ps
{
    QString ip;                 // the server address, decoded from the scrambled first field
    QString name;               // the line name
    QString delay;              // "NA" until measured, then the delay or a failure text
    QString lostpacket;         // kept for the record's shape; nothing reads or writes it
    QString sendtimes;          // likewise
    std::int32_t losttimes = 0; // failed batch measurements of this line
    QString onlinerate;         // second field, free text
    QString l2tpstatus;         // kept for the record's shape; nothing reads or writes it
    QString marknum;            // fourth field: the authentication mark
};

// The delay text of a row that has not been measured yet.
inline const QString kDelayNotMeasured = QStringLiteral("NA");

// The record of a line from its name and catalogue value (fields cut at ",").
ps makeLineRecord(const QString& name, const QString& value);

} // namespace qv::catalogue
