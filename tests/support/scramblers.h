// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace qv::test {

// Encoders written from the client's decoding rules, so tests can make the scrambled fields the
// service sends: UnscrambleB(scrambleB(t)) == t and UnscrambleA(scrambleA(t, f)) == t for byte
// texts t (codes up to 0xFF) and any eight filler characters f.
QString scrambleB(const QString& plain);
QString scrambleA(const QString& plain, const QString& eightFiller = QStringLiteral("12345678"));

} // namespace qv::test
