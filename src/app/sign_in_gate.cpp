// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/sign_in_gate.h"

#include "app/main_window.h"
#include "app/window_openers.h"
#include "platform/platform.h"
#include "service/hosts.h"
#include "service/sign_in_window.h"

#include <QTimer>

namespace qv::app {

// Nothing is shown here: the sign-in is only stored as window.signIn. Window, state, platform and
// prompt are captured by reference and must outlive every later call, while lineList is copied in.
void installSignIn(MainWindow& window, AppState& state, platform::Platform& platform,
                   Prompt& prompt, std::function<void(const QString&)> lineList)
{
    window.signIn = [&window, &state, &platform, &prompt, lineList] {
        service::SignInHooks hooks;
        hooks.newVersionAnnounced = [&window] { window.startUpdateReminder(); };
        hooks.applyMainWindowTexts = [&window] { window.applyLanguage(); };
        hooks.lineListReceived = lineList;
        // Built once per sign-in and copied into both openers, which ignore the widget they are
        // given.
        const service::AccountFormContext forms = accountFormContext(state, prompt, platform);
        hooks.openRegistration = [forms](QWidget*) { service::openRegistration(forms); };
        hooks.openTopUp = [forms](QWidget*) { service::openTopUp(forms); };
        // The sign-in window lives on the stack, so the signedIn connection to showAccount ends
        // when this call returns.
        service::SignInWindow login(state, prompt, *platform.registry, *platform.shell,
                                    service::configuredHosts(), hooks);
        // The account labels follow the sign-in.
        QObject::connect(&login, &service::SignInWindow::signedIn, &window,
                         &MainWindow::showAccount);
        // Blocks until the modal sign-in window closes.
        login.exec();
    };
}

} // namespace qv::app
