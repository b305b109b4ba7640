// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dial_panel.h"

#include "app/status_presenter.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>

namespace qv::app {

// Only the pointers are copied; the widgets and actions stay owned by the window and must outlive
// the panel.
DialPanel::DialPanel(const Controls& controls)
  : m_c(controls)
{
}

dialer::DialChoice DialPanel::choice() const
{
    dialer::DialChoice c;
    c.line = m_c.lineBox->currentText();
    c.area = m_c.areaBox->currentText();
    c.routeMode = m_c.routeModeBox->currentIndex();
    c.routeModeText = m_c.routeModeBox->currentText();
    c.strongEncryption = m_c.strongEncryptionCheck->isChecked();
    // Mode two is chosen whenever the mode-one button is not checked, so with neither button
    // checked the choice is mode two.
    c.modeTwo = !m_c.modeOneButton->isChecked();
    return c;
}

void DialPanel::focusLineBox()
{
    m_c.lineBox->setFocus();
}

void DialPanel::apply(dialer::DialControls controls)
{
    using dialer::DialControls;
    switch (controls) {
        case DialControls::Dialing:
            // The line, its settings, the tests and the list wait for the dial to end; only
            // Disconnect stays.
            for (QWidget* w : std::initializer_list<QWidget*>{
                     m_c.lineBox, m_c.areaBox, m_c.routeModeBox, m_c.strongEncryptionCheck,
                     m_c.connectButton, m_c.modeOneButton, m_c.modeTwoButton, m_c.singleTestButton,
                     m_c.batchTestButton, m_c.lineList, m_c.searchEdit, m_c.searchButton}) {
                w->setEnabled(false);
            }
            m_c.disconnectButton->setEnabled(true);
            break;
        // Only the game box, batch test and list are locked here; every other control keeps the
        // state the earlier step left it in.
        case DialControls::Connected:
            for (QWidget* w :
                 std::initializer_list<QWidget*>{m_c.gameBox, m_c.batchTestButton, m_c.lineList}) {
                w->setEnabled(false);
            }
            m_c.disconnectButton->setEnabled(true);
            break;
        // A finished connection frees the game controls too, then shares the rest of Idle's work;
        // a plain Idle leaves the game controls as they were.
        case DialControls::Disconnected:
            m_c.gameBox->setEnabled(true);
            m_c.gameButton->setEnabled(true);
            [[fallthrough]];
        case DialControls::Idle:
            for (QWidget* w : std::initializer_list<QWidget*>{
                     m_c.batchTestButton, m_c.lineList, m_c.lineBox, m_c.areaBox, m_c.routeModeBox,
                     m_c.strongEncryptionCheck, m_c.connectButton, m_c.modeOneButton,
                     m_c.modeTwoButton, m_c.singleTestButton, m_c.searchEdit, m_c.searchButton}) {
                w->setEnabled(true);
            }
            m_c.disconnectButton->setEnabled(false);
            break;
    }
}

void DialPanel::follow(dialer::ConnectionState state)
{
    using dialer::ConnectionState;
    // An ended connection leaves every control as the last report set it.
    if (state == ConnectionState::Ended) {
        return;
    }
    bool connectOffered = false;
    bool disconnectOffered = true;
    if (dialer::inProgress(state)) {
        apply(dialer::DialControls::Dialing);
    } else if (state == ConnectionState::Idle) {
        apply(dialer::DialControls::Idle);
        connectOffered = true;
        disconnectOffered = false;
    } else {
        m_c.connectButton->setEnabled(false);
        m_c.disconnectButton->setEnabled(true);
    }
    // The extra widgets and actions always end in step with the two buttons: Connect only in Idle,
    // Disconnect in every other state handled here.
    for (QWidget* w : m_c.moreConnects) {
        w->setEnabled(connectOffered);
    }
    for (QAction* a : m_c.connectActions) {
        a->setEnabled(connectOffered);
    }
    for (QAction* a : m_c.disconnectActions) {
        a->setEnabled(disconnectOffered);
    }
}

void showDialer(dialer::Dialer& dialer, DialPanel& panel, StatusPresenter& presenter)
{
    using dialer::Dialer;
    // A report of the dial sets the controls of its step; the connection's state has the last
    // word on what may be started or stopped.
    QObject::connect(&dialer, &Dialer::controlsChanged, &presenter,
                     [&dialer, &panel, &presenter](dialer::DialControls controls) {
                         // The report is applied first and the connection's state second, so a
                         // report that frees the controls while the state is still in progress is
                         // locked again at once.
                         panel.apply(controls);
                         panel.follow(dialer.connectionState());
                         // Only a Disconnected report shows the disconnected text; Idle does not.
                         if (controls == dialer::DialControls::Disconnected) {
                             presenter.showDisconnected();
                         }
                     });
    QObject::connect(&dialer, &Dialer::connectionStateChanged, &presenter,
                     [&panel](dialer::ConnectionState state) { panel.follow(state); });
    QObject::connect(&dialer, &Dialer::statusChanged, &presenter, &StatusPresenter::showStatus);
    QObject::connect(&dialer, &Dialer::lineShown, &presenter, &StatusPresenter::showLine);
    QObject::connect(&dialer, &Dialer::statusPanelChanged, &presenter, &StatusPresenter::showPanel);
    QObject::connect(&dialer, &Dialer::trafficShown, &presenter, &StatusPresenter::showTraffic);
    QObject::connect(&dialer, &Dialer::trafficCleared, &presenter, &StatusPresenter::clearTraffic);
}

} // namespace qv::app
