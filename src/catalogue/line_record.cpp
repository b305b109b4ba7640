// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/line_record.h"

#include "common/text_helpers.h"

namespace qv::catalogue {

// Only fields 0, 1 and 3 of the value are read: the first is stored after UnscrambleB, and every
// new record starts unmeasured with no failures counted.
LineRecord makeLineRecord(const QString& name, const QString& value)
{
    const QStringList fields = SplitFields(value, QStringLiteral(","), 5);
    LineRecord record;
    record.ip = UnscrambleB(fields.at(0));
    record.name = name;
    record.delay = kDelayNotMeasured;
    record.lossCount = 0;
    record.onlineRate = fields.at(1);
    record.mark = fields.at(3);
    return record;
}

} // namespace qv::catalogue
