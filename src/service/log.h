// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

namespace qv::service {

// The log of the account-service client ("qv.service"): requests that failed, with their
// detail. Account names, passwords and list keys never go into it. Debug lines are off unless
// QT_LOGGING_RULES turns them on.
Q_DECLARE_LOGGING_CATEGORY(lcService)

} // namespace qv::service
