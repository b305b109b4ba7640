// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/app_icon.h"

namespace qv::app {

QIcon applicationIcon()
{
    QIcon icon;
    // Each size fills both "%1" places of the resource path, so 48 loads the 48x48 image and
    // registers it as 48 by 48.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/hicolor/%1x%1/apps/qvclient.png").arg(size),
                     QSize(size, size));
    }
    return icon;
}

} // namespace qv::app
