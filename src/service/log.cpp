// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/log.h"

namespace qv::service {

Q_LOGGING_CATEGORY(lcService, "qv.service", QtInfoMsg)

} // namespace qv::service
