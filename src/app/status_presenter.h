// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

class QLabel;

namespace qv::app {

// Writes the main window's status line, line and traffic labels and the two status panels: the
// dialer, the line changer, the route control and the checks of a connection report texts, and
// only this presenter puts them on screen. The labels stay the window's; the presenter lives as
// long as the window.
class StatusPresenter final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusPresenter)

public:
    struct Labels
    {
        QLabel* status = nullptr;
        QLabel* line = nullptr;
        QLabel* traffic = nullptr;
        QLabel* panel0 = nullptr;
        QLabel* panel1 = nullptr;
    };

    explicit StatusPresenter(Labels labels, QObject* parent = nullptr);
    ~StatusPresenter() override;

    void showStatus(const QString& text);
    void showLine(const QString& text);
    // The traffic of a live connection: the traffic label and panel 1, in the colour of a live
    // connection, which the status and line labels take too.
    void showTraffic(const QString& text);
    void clearTraffic();
    // Panel 0 tells the state of the connection, panel 1 its traffic.
    void showPanel(int panel, const QString& text);
    QString panel(int panel) const;
    // The line and traffic labels in the colour of no connection.
    void showDisconnected();

private:
    Labels m_labels;
};

} // namespace qv::app
