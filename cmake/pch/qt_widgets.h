// SPDX-License-Identifier: GPL-3.0-or-later
// Qt Widgets, Core and standard headers for the libraries with windows, compiled once for all of
// them.
#pragma once
#include "qt_core.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWidget>
