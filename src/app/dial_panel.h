// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dialer/dialer.h"

#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeView;

namespace qv::app {

class StatusPresenter;

// The main window's controls of a dial: it reads the line to dial and its settings for the
// dialer, and locks and frees the controls as the dialer reports how far a dial has come. The
// controls stay the window's.
class DialPanel final
{
public:
    struct Controls
    {
        QComboBox* lineBox = nullptr;
        QComboBox* areaBox = nullptr;
        QComboBox* routeModeBox = nullptr;
        QCheckBox* strongEncryptionCheck = nullptr;
        QRadioButton* modeOneButton = nullptr;
        QRadioButton* modeTwoButton = nullptr;
        QPushButton* connectButton = nullptr;
        QPushButton* disconnectButton = nullptr;
        QPushButton* singleTestButton = nullptr;
        QPushButton* batchTestButton = nullptr;
        QTreeView* lineList = nullptr;
        QLineEdit* searchEdit = nullptr;
        QPushButton* searchButton = nullptr;
        QComboBox* gameBox = nullptr;
        QPushButton* gameButton = nullptr;
        // Further ways to connect and to disconnect (menus, the tray, hidden buttons); they
        // follow the connection's state as the two buttons do.
        std::vector<QWidget*> moreConnects = {};
        std::vector<QAction*> connectActions = {};
        std::vector<QAction*> disconnectActions = {};
    };

    explicit DialPanel(const Controls& controls);

    dialer::DialChoice choice() const;
    void focusLineBox();
    void apply(dialer::DialControls controls);
    // The controls as the connection's state allows them: while a connect, a hang-up or a
    // change is under way Disconnect is offered and Connect is not.
    void follow(dialer::ConnectionState state);

private:
    Controls m_c;
};

// Shows what the dialer reports: its texts through the presenter, the state of the controls
// through the panel.
void showDialer(dialer::Dialer& dialer, DialPanel& panel, StatusPresenter& presenter);

} // namespace qv::app
