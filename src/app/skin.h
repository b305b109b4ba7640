// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace qv::app {

// The program's look: a flat office style with red accents, applied to every window.
QString skinStyleSheet();

} // namespace qv::app
