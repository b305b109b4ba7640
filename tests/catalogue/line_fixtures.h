// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace qv::test {

// The scrambled form of an address in a catalogue line, the inverse of UnscrambleB.
QString scrambleAddress(const QString& plain);

// A generated catalogue of `areas` sections with `linesPerArea` lines each: area names "Area N",
// line names "Line N-M", addresses "10.N.M/256.M%256", online rates "M%" and mark 3. With
// chineseNames the names are "地区N" and "上海电信N-M" instead.
QString generateCatalogue(int areas, int linesPerArea, bool chineseNames = false);

} // namespace qv::test
