// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/log.h"

namespace qv::catalogue {

Q_LOGGING_CATEGORY(lcCatalogue, "qv.catalogue", QtInfoMsg)

} // namespace qv::catalogue
