// SPDX-License-Identifier: GPL-3.0-or-later
#include "netconfig/ip_text.h"

#include <QStringList>
#include <algorithm>

namespace qv::netconfig {

QString FormatIp(std::uint32_t address)
{
    QString text;
    // The lowest byte comes first, so 0x0100000A prints " 10.  0.  0.  1"; chop then removes the
    // dot after the fourth octet.
    for (int i = 0; i < 4; ++i) {
        text += QString::number(address & 0xFFu).rightJustified(3, u' ') + u'.';
        address >>= 8;
    }
    text.chop(1);
    return text;
}

std::uint32_t ParseIp(const QString& text)
{
    QString rest = text;
    std::uint32_t result = 0;
    for (int i = 0; i < 4; ++i) {
        const QString token = CutToken(rest, u'.');
        bool ok = false;
        const int value = token.trimmed().toInt(&ok, 10);
        if (ok) {
            result = (result >> 8) | (static_cast<std::uint32_t>(value) << 24);
        } else {
            // A text with fewer than four tokens also ends as 0: CutToken then returns an empty
            // token, which fails conversion. Tokens after the fourth are ignored.
            result = 0;
        }
    }
    return result;
}

QString FormatMac(std::span<const std::uint8_t> bytes, std::uint32_t length)
{
    if (length == 0) {
        return QStringLiteral("00-00-00-00-00-00");
    }
    const std::size_t count = std::min<std::size_t>(length, bytes.size());
    QString text;
    for (std::size_t i = 0; i < count; ++i) {
        text += QString::number(bytes[i], 16).toUpper().rightJustified(2, u'0') + u'-';
    }
    text.chop(1);
    return text;
}

QString CutToken(QString& text, QChar separator)
{
    if (text.isEmpty()) {
        return {};
    }
    const qsizetype at = text.indexOf(separator);
    if (at < 0) {
        QString token = text;
        text.clear();
        return token;
    }
    QString token = text.left(at);
    text.remove(0, at + 1);
    return token;
}

bool isHostAddress(const QString& text)
{
    const QStringList parts = text.trimmed().split(u'.');
    if (parts.size() != 4) {
        return false;
    }
    bool nonZero = false;
    for (const QString& part : parts) {
        // Accepts only one to three ASCII digits, so signs, inner spaces and non-Latin digits are
        // refused before toInt.
        if (part.isEmpty() || part.size() > 3 ||
            !std::all_of(part.begin(), part.end(),
                         [](QChar c) { return c.isDigit() && c.unicode() < 128; })) {
            return false;
        }
        const int value = part.toInt();
        if (value > 255) {
            return false;
        }
        nonZero = nonZero || value != 0;
    }
    return nonZero;
}

} // namespace qv::netconfig
