// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/scramblers.h"

#include "common/text_helpers.h"

#include <QByteArray>

namespace qv::test {

namespace {

// Byte text (codes 0..255) to standard padded Base64.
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
        return SwapBlocks(u, n); // swapping two whole blocks is its own inverse
    }
    return u.mid(len - n) + u.left(len - n);
}

} // namespace

QString scrambleB(const QString& plain)
{
    QString t = unswap(encode(plain), 4);
    t = unswap(encode(t), 7);
    return unswap(encode(t), 5);
}

QString scrambleA(const QString& plain, const QString& eightFiller)
{
    QString t = unswap(encode(plain), 3);
    t = unswap(encode(t), 6);
    t = eightFiller + t;
    t = unswap(encode(t), 5);
    t = unswap(encode(t), 6);
    return encode(encode(encode(encode(t))));
}

} // namespace qv::test
