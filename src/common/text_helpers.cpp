// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/text_helpers.h"

#include "chinese/chinese.h"

#include <QCryptographicHash>
#include <QLocale>

namespace qv {

namespace {

// Decodes the service's scrambled text and shapes text for display and matching. Base64DecodeText
// turns each decoded byte into one character and never fails. SwapBlocks reorders the front
// blocks, and UnscrambleA and UnscrambleB chain the two in fixed orders. The rest split, trim,
// match, hash and limit length.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of a character in the alphabet; anything else is -1 with all 32 bits set.
std::uint32_t base64Value(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= 'A' && u <= 'Z') {
        return u - 'A';
    }
    if (u >= 'a' && u <= 'z') {
        return u - 'a' + 26;
    }
    if (u >= '0' && u <= '9') {
        return u - '0' + 52;
    }
    if (u == '+') {
        return 62;
    }
    if (u == '/') {
        return 63;
    }
    // Callers mask this with their shifts, so a bad character sets every bit it contributes.
    return 0xFFFFFFFFu;
}

QChar charOf(std::uint32_t code)
{
    // Keeps the low 16 bits, so all ones becomes U+FFFF.
    return QChar(static_cast<char16_t>(code & 0xFFFFu));
}

} // namespace

QString ToTraditional(const QString& text)
{
    const std::u16string mapped = chinese::toTraditional(std::u16string_view(
        reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
    if (mapped.size() != static_cast<std::size_t>(text.size())) {
        return text; // a mapping that changed the length is not used
    }
    return QString::fromUtf16(mapped.data(), static_cast<qsizetype>(mapped.size()));
}

QString Md5Hex(const QString& text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString Base64DecodeText(const QString& text)
{
    qsizetype len = text.size();
    if (len > 0 && text.at(len - 1) == u'=') {
        --len;
        if (len > 0 && text.at(len - 1) == u'=') {
            --len;
        }
    }
    QString out;
    out.reserve(len / 4 * 3 + 2);
    // Full groups of four characters each give three; a len of 10 leaves a rest of 2.
    const qsizetype whole = len - len % 4;
    for (qsizetype i = 0; i < whole; i += 4) {
        const std::uint32_t c0 = base64Value(text.at(i));
        const std::uint32_t c1 = base64Value(text.at(i + 1));
        const std::uint32_t c2 = base64Value(text.at(i + 2));
        const std::uint32_t c3 = base64Value(text.at(i + 3));
        // For example, "QUJD" decodes to 'A', 'B', 'C'.
        out += charOf(((c0 << 2) & 0xFC) | ((c1 >> 4) & 0x03));
        out += charOf(((c1 << 4) & 0xF0) | ((c2 >> 2) & 0x0F));
        // c3 is not masked: a bad fourth character makes this value all ones, hence U+FFFF.
        out += charOf(((c2 << 6) & 0xC0) | c3);
    }
    const qsizetype rest = len % 4;
    // A tail of two gives one character, three gives two, and one gives none; "QQ==" trims to len
    // 2 and yields 'A'.
    if (rest >= 2) {
        const std::uint32_t c0 = base64Value(text.at(whole));
        const std::uint32_t c1 = base64Value(text.at(whole + 1));
        out += charOf(((c0 << 2) & 0xFC) | ((c1 >> 4) & 0x03));
        if (rest == 3) {
            const std::uint32_t c2 = base64Value(text.at(whole + 2));
            out += charOf(((c1 << 4) & 0xF0) | ((c2 >> 2) & 0x0F));
        }
    }
    return out;
}

QString SwapBlocks(const QString& text, int n)
{
    if (n <= 0 || text.size() <= n) {
        return text;
    }
    // For example, "abcdefg" with n 2 gives "cdabefg", and "abc" with n 2 gives "cab" because mid
    // cuts at the end.
    return text.mid(n, n) + text.left(n) + text.mid(2 * n);
}

QString UnscrambleA(const QString& text)
{
    QString t = Base64DecodeText(Base64DecodeText(Base64DecodeText(Base64DecodeText(text))));
    t = Base64DecodeText(SwapBlocks(t, 6));
    t = Base64DecodeText(SwapBlocks(t, 5));
    // Drops the first eight characters; a shorter text becomes empty and decodes to empty.
    t = t.mid(8);
    t = Base64DecodeText(SwapBlocks(t, 6));
    return Base64DecodeText(SwapBlocks(t, 3));
}

QString UnscrambleB(const QString& text)
{
    QString t = Base64DecodeText(SwapBlocks(text, 5));
    t = Base64DecodeText(SwapBlocks(t, 7));
    return Base64DecodeText(SwapBlocks(t, 4));
}

QString StripSpaces(const QString& text)
{
    QString out = text;
    out.remove(u' ');
    return out;
}

bool ContainsText(const QString& text, const QString& sub)
{
    if (sub.isEmpty()) {
        return false;
    }
    // Upper-casing both with the system locale makes the match case-insensitive.
    const QLocale locale = QLocale::system();
    return locale.toUpper(text).contains(locale.toUpper(sub));
}

QStringList SplitFields(const QString& text, const QString& separator, int width)
{
    QStringList fields;
    if (width <= 0) {
        return fields;
    }
    if (separator.isEmpty()) {
        fields << text;
    } else {
        qsizetype from = 0;
        for (;;) {
            const qsizetype at = text.indexOf(separator, from);
            if (at < 0) {
                fields << text.mid(from); // the remainder always counts
                break;
            }
            // Two separators in a row, or one at the start, give an empty piece that is skipped:
            // "a,,b" with width 5 gives a, b, then three empty slots.
            if (at > from) {
                fields << text.mid(from, at - from);
            }
            from = at + separator.size();
            // Once width fields exist, the rest of the text is dropped.
            if (fields.size() >= width) {
                break;
            }
        }
    }
    while (fields.size() > width) {
        fields.removeLast();
    }
    while (fields.size() < width) {
        fields << QString();
    }
    return fields;
}

QString ShownServiceText(const QString& text)
{
    if (text.size() <= kMaxShownServiceText) {
        return text;
    }
    qsizetype cut = kMaxShownServiceText;
    // A high surrogate as the last kept unit would be half a pair, so the text ends at 1999 units.
    if (text.at(cut - 1).isHighSurrogate()) {
        --cut;
    }
    return text.left(cut);
}

QString TrimControl(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Code 0x20 and below covers space, tab, line breaks and NUL; a text made only of these yields
    // an empty string.
    while (begin < end && text.at(begin).unicode() <= 0x20) {
        ++begin;
    }
    while (end > begin && text.at(end - 1).unicode() <= 0x20) {
        --end;
    }
    return text.mid(begin, end - begin);
}

} // namespace qv
