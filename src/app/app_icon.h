// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

namespace qv::app {

// The program's icon in every size it ships, the same image the desktop's menu shows.
QIcon applicationIcon();

} // namespace qv::app
