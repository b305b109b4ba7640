// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

class QApplication;

namespace qv::app {

// The program's look: a flat office style with red accents, applied to every window.
QString skinStyleSheet();

// Applies the skin to the application: its style sheet, and hints that show at once (no pause
// before a hint, 100 ms before the next one when moving between controls, hidden after 10 s).
void applySkin(QApplication& app);

// The Chinese sans-serif faces installed here, the usual ones first. fontconfig answers a face
// it does not have (such as "SimSun") with its default face, which may hold no Chinese at all;
// naming an installed Chinese face keeps every Chinese glyph drawable.
QStringList chineseFontFamilies();

// The main window's font: "SimSun" at 9 points where it exists, else the first installed
// Chinese face, else the system's sans-serif face.
QFont mainWindowFont();

} // namespace qv::app
