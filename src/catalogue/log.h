// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

namespace qv::catalogue {

// The log of the line catalogue and the latency measurement ("qv.catalogue"). Its debug lines
// (every failed echo of a batch) are off unless QT_LOGGING_RULES turns them on.
Q_DECLARE_LOGGING_CATEGORY(lcCatalogue)

} // namespace qv::catalogue
