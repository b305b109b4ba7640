// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's wiring of redial, rotation and the one-key change: their timers, the line
// tree they walk, the waits and the cleaning of the embedded browser's traces.
#include "app/main_window.h"
#include "catalogue/catalogue.h"
#include "dialer/browser_traces.h"
#include "dialer/line_changer.h"
#include "platform/platform.h"
#include "runtime/delay.h"

namespace qv::app {

void MainWindow::createLineChanger()
{
    dialer::LineChangerServices services;
    // The waits of a change keep the window working; they end early when the program ends, and
    // the change then stops.
    services.delayWithMessages = [this](int ms) {
        return DelayWithMessages(*m_platform.timers, ms) == DelayEnd::Elapsed;
    };
    // The cleaning works on the profile the window's pages use.
    services.clearCookies = [this] {
        return dialer::BrowserTraces(m_browserProfile, *m_platform.shell).ClearCookies();
    };
    services.clearUrlCache = [this] {
        return dialer::BrowserTraces(m_browserProfile, *m_platform.shell).ClearUrlCache();
    };
    services.showBalloon = [this](const QString& title, const QString& text) {
        showBalloon(title, text);
    };
    m_changer = new dialer::LineChanger(
        m_state, m_prompt, *m_platform.ras, *m_catalogue->model(), *m_routes,
        dialer::LineChangerWidgets{lineList, lineBox, statusLabel}, std::move(services), this);
}

} // namespace qv::app
