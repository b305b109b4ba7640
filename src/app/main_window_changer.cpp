// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's wiring of redial, rotation and the one-key change: their timers, the line
// tree they walk, the waits and the cleaning of the embedded browser's traces.
#include "app/main_window.h"
#include "app/status_presenter.h"
#include "catalogue/catalogue.h"
#include "dialer/browser_traces.h"
#include "dialer/line_changer.h"
#include "platform/platform.h"
#include "runtime/delay.h"

#include <QComboBox>
#include <QTreeView>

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
    services.nowMs = [this] { return m_platform.timers->nowMs(); };
    // The change walks the line list as the user sees it and dials through the line box.
    dialer::LineSelection selection;
    selection.focusedRow = [this] { return m_catalogue->focusedRowId(); };
    selection.dialedLine = [this] { return lineBox->currentText(); };
    selection.select = [this](quint64 rowId, const QString& name) {
        (void)m_catalogue->focusRow(rowId); // the row was just read from the list
        const int item = lineBox->findText(name, Qt::MatchExactly);
        if (item >= 0) {
            lineBox->setCurrentIndex(item);
        }
    };
    selection.focusList = [this] { lineList->setFocus(); };
    m_changer = new dialer::LineChanger(m_state, m_prompt, *m_platform.ras, *m_catalogue->model(),
                                        *m_routes, std::move(selection), std::move(services), this);
    connect(m_changer, &dialer::LineChanger::statusChanged, m_status, &StatusPresenter::showStatus);
}

} // namespace qv::app
