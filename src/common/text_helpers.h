// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace qv {

// Simplified to Traditional Chinese, character by character; the result is as long as the text.
QString ToTraditional(const QString& text);

// MD5 of the text's UTF-8 bytes as 32 lower-case hexadecimal digits.
QString Md5Hex(const QString& text);

// Base64 decoding as the service's scrambled fields need it. Each decoded byte becomes one
// character with the same code; characters outside the alphabet count as all bits set, so a
// fourth character outside it yields U+FFFF. At most two trailing '=' are dropped; a single
// leftover character is ignored. Never fails, whatever the input.
QString Base64DecodeText(const QString& text);

// Block swap of size n: t[n+1..2n] + t[1..n] + t[2n+1..] (1-based, ranges cut at the end).
QString SwapBlocks(const QString& text, int n);

// Decoders of the scrambled fields of the pre-dial line check (A) and of the line list (B).
QString UnscrambleA(const QString& text);
QString UnscrambleB(const QString& text);

// The text without any U+0020 space (tabs and line breaks stay).
QString StripSpaces(const QString& text);

// True when sub occurs in text, both upper-cased by the user's locale; an empty sub gives false.
bool ContainsText(const QString& text, const QString& sub);

// Splits text at every occurrence of separator into exactly `width` slots. Empty pieces before a
// separator are skipped; the piece after the last separator always counts, even when empty;
// entries beyond `width` are dropped. A text without the separator fills slot 0 only.
QStringList SplitFields(const QString& text, const QString& separator, int width = 5);

// The longest text of the service that a box, label or tooltip shows; laying out a reply of
// megabytes would hold the window for a long time and tell the user nothing more.
inline constexpr qsizetype kMaxShownServiceText = 2000;

// Text from the service as a box, label or tooltip shows it: at most kMaxShownServiceText
// characters, never ending in half of a surrogate pair.
QString ShownServiceText(const QString& text);

// Trims characters of code U+0020 and below at both ends (as the sign-in does with names).
QString TrimControl(const QString& text);

} // namespace qv
