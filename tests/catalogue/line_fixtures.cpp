// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/line_fixtures.h"

#include "support/scramblers.h"

namespace qv::test {

QString scrambleAddress(const QString& plain)
{
    return scrambleB(plain);
}

// Areas are numbered from 0, so 50 areas end at "Area 49"; every line ends in CR LF.
QString generateCatalogue(int areas, int linesPerArea, bool chineseNames)
{
    const QString area =
        chineseNames ? QStringLiteral("[地区%1]\r\n") : QStringLiteral("[Area %1]\r\n");
    const QString line = chineseNames ? QStringLiteral("上海电信%1-%2=%3,%4%,0,3\r\n")
                                      : QStringLiteral("Line %1-%2=%3,%4%,0,3\r\n");
    QString text;
    // Reserves about 80 characters per line so appending needs no repeated regrowth.
    text.reserve(static_cast<qsizetype>(areas) * linesPerArea * 80);
    for (int a = 0; a < areas; ++a) {
        text += area.arg(a);
        for (int m = 0; m < linesPerArea; ++m) {
            const QString address = QStringLiteral("10.%1.%2.%3").arg(a).arg(m / 256).arg(m % 256);
            text += line.arg(a).arg(m).arg(scrambleAddress(address)).arg(m % 100);
        }
    }
    return text;
}

} // namespace qv::test
