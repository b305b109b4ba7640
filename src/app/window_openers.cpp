// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window_openers.h"

#include "app/main_window.h"
#include "app/settings_dialog_texts.h"
#include "common/app_state.h"
#include "common/language.h"
#include "netconfig/dns_control.h"
#include "platform/platform.h"
#include "runtime/settings.h"
#include "service/hosts.h"

#include <QAction>

namespace qv::app {

service::AccountFormContext accountFormContext(AppState& state, Prompt& prompt,
                                               platform::Platform& platform)
{
    return {state, prompt, *platform.shell, service::configuredHosts()};
}

SettingsDialogContext settingsDialogContext(MainWindow& window, AppState& state, Prompt& prompt,
                                            platform::Platform& platform, DnsOperations dns)
{
    HotKeyControl hotKey;
    // The window is captured by reference, so the context must not be used after the window is
    // gone.
    hotKey.registerKey = [&window](std::uint16_t key) {
        return window.registerRotationHotKey(key);
    };
    // Both the state and the platform are captured by reference and are read when release runs,
    // not when the context is built.
    hotKey.release = [&state, &platform] {
        // The window's hot key and the atom it was registered under; errors do not matter.
        (void)platform.hotKeys->unregisterKey(state.hotKeyId);
        // addAtom returns the atom the name is registered under, which is then deleted.
        platform.hotKeys->deleteAtom(platform.hotKeys->addAtom("MyHotKey"));
    };
    return {state, prompt, *platform.registry, std::move(hotKey), std::move(dns)};
}

DnsOperations dnsOperations(netconfig::DnsControl& control)
{
    DnsOperations dns;
    // Each operation captures the control by reference, so the DNS control must outlive the
    // settings context.
    dns.setLocalDns = [&control](const QString& servers) { return control.setLocalDns(servers); };
    dns.setVpnDns = [&control](const QString& servers) { return control.setVpnDns(servers); };
    dns.restoreLocalDns = [&control] { return control.restoreLocalDns(); };
    return dns;
}

void installWindowOpeners(MainWindow& window, AppState& state, Prompt& prompt,
                          platform::Platform& platform)
{
    const service::AccountFormContext forms = accountFormContext(state, prompt, platform);
    // The window is the context object, so each connection ends with the window. Each lambda holds
    // its own copy of forms.
    QObject::connect(&window, &MainWindow::registrationRequested, &window,
                     [forms] { service::openRegistration(forms); });
    QObject::connect(&window, &MainWindow::topUpRequested, &window,
                     [forms] { service::openTopUp(forms); });
    QObject::connect(&window, &MainWindow::passwordChangeRequested, &window,
                     [forms] { service::openPasswordChange(forms); });

    const SettingsDialogContext settings =
        settingsDialogContext(window, state, prompt, platform, dnsOperations(*window.dnsControl()));
    QObject::connect(&window, &MainWindow::settingsRequested, &window, [settings] {
        // A fresh dialog is built on the stack for each request. exec blocks until it closes, and
        // the dialog is destroyed then.
        SettingsDialog dialog(settings);
        dialog.exec();
    });
    // The stored settings apply from now on: the process-wide values and the hot key. A key
    // that cannot be had, or that works only inside the program's windows, is told when the
    // window first shows, and explained again when the dialog is opened.
    const Status hotKey = applyStoredSettings(*platform.registry, state.settings, settings.hotKey);
    // With the hot key turned off, nothing is told, even when applying the settings returned an
    // error.
    if (state.settings.hotKeyEnabled) {
        const QString name = state.settings.hotKeyName;
        const int code = state.languageCode;
        // The failure text is picked by the kind of error: %1 takes the key's name and %2 the
        // error's message.
        if (!hotKey) {
            window.tellAtFirstShow(pickText(code, hotKeyFailureText(hotKey.error()))
                                       .arg(name, QString::fromStdString(hotKey.error().message)));
        } else if (settings::hotKeyCode(name) && platform.hotKeys->reachesOnlyOwnWindows()) {
            // Told only when the name maps to a key code and the platform says a registered key
            // reaches only the program's own windows.
            window.tellAtFirstShow(pickText(code, settingsmsg::HotKeyOwnWindowsOnly).arg(name));
        }
    }
}

} // namespace qv::app
