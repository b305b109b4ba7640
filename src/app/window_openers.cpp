// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window_openers.h"

#include "app/main_window.h"
#include "common/app_state.h"
#include "platform/platform.h"
#include "service/hosts.h"

#include <QAction>

namespace qv::app {

service::AccountFormContext accountFormContext(AppState& state, Prompt& prompt,
                                               platform::Platform& platform)
{
    return {state, prompt, *platform.shell, service::configuredHosts()};
}

void installWindowOpeners(Tfrmmain& window, AppState& state, Prompt& prompt,
                          platform::Platform& platform)
{
    const service::AccountFormContext forms = accountFormContext(state, prompt, platform);
    QObject::connect(window.N11, &QAction::triggered, &window,
                     [forms] { service::openRegistration(forms); });
    QObject::connect(window.N3, &QAction::triggered, &window,
                     [forms] { service::openTopUp(forms); });
    QObject::connect(window.N4, &QAction::triggered, &window,
                     [forms] { service::openPasswordChange(forms); });
}

} // namespace qv::app
