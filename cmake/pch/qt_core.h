// SPDX-License-Identifier: GPL-3.0-or-later
// Qt Core and standard headers for the libraries without widgets, compiled once for all of them.
#pragma once
#include "std.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
