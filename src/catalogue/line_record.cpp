// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/line_record.h"

#include "common/text_helpers.h"

namespace qv::catalogue {

ps makeLineRecord(const QString& name, const QString& value)
{
    const QStringList fields = SplitFields(value, QStringLiteral(","), 5);
    ps record;
    record.ip = UnscrambleB(fields.at(0));
    record.name = name;
    record.delay = kDelayNotMeasured;
    record.losttimes = 0;
    record.onlinerate = fields.at(1);
    record.marknum = fields.at(3);
    return record;
}

} // namespace qv::catalogue
