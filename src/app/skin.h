// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace qv::app {

// The program's look: a flat office style with red accents, applied to every window.
QString skinStyleSheet();

// The Chinese sans-serif faces installed here, the usual ones first. fontconfig answers a face
// it does not have (such as "SimSun") with its default face, which may hold no Chinese at all;
// naming an installed Chinese face keeps every Chinese glyph drawable.
QStringList chineseFontFamilies();

// The main window's font: "SimSun" at 9 points where it exists, else the first installed
// Chinese face, else the system's sans-serif face.
QFont mainWindowFont();

} // namespace qv::app
