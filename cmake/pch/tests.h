// SPDX-License-Identifier: GPL-3.0-or-later
// GoogleTest, Qt Widgets and standard headers for the test programs, compiled once for all of
// them. QTest stays out: its header reads the test's own folders from per-target macros.
#pragma once
#include "qt_widgets.h"

#include <gtest/gtest.h>
