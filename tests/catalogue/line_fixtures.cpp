// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/line_fixtures.h"

#include "common/text_helpers.h"

#include <QByteArray>

namespace qv::test {

namespace {

QString encode(const QString& byteText)
{
    QByteArray raw;
    for (const QChar c : byteText) {
        raw += static_cast<char>(c.unicode() & 0xFF);
    }
    return QString::fromLatin1(raw.toBase64());
}

// The inverse of SwapBlocks(t, n).
QString unswap(const QString& u, int n)
{
    const qsizetype len = u.size();
    if (len <= n) {
        return u;
    }
    if (len >= 2 * n) {
        return SwapBlocks(u, n);
    }
    return u.mid(len - n) + u.left(len - n);
}

} // namespace

QString scrambleAddress(const QString& plain)
{
    QString t = unswap(encode(plain), 4);
    t = unswap(encode(t), 7);
    return unswap(encode(t), 5);
}

QString generateCatalogue(int areas, int linesPerArea)
{
    QString text;
    text.reserve(static_cast<qsizetype>(areas) * linesPerArea * 80);
    for (int a = 0; a < areas; ++a) {
        text += QStringLiteral("[Area %1]\r\n").arg(a);
        for (int m = 0; m < linesPerArea; ++m) {
            const QString address = QStringLiteral("10.%1.%2.%3").arg(a).arg(m / 256).arg(m % 256);
            text += QStringLiteral("Line %1-%2=%3,%4%,0,3\r\n")
                        .arg(a)
                        .arg(m)
                        .arg(scrambleAddress(address))
                        .arg(m % 100);
        }
    }
    return text;
}

} // namespace qv::test
