// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QListWidget;
class QPushButton;

namespace qv {
struct AppState;
}

namespace qv::catalogue {

// The speed-test window: one line per echo of the single test in its list (`ListBox1`), and a
// button (`Button1`) to run the test again. It is a window of its own, shown beside the main
// window and never modal.
class SpeedTestWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SpeedTestWindow)

public:
    explicit SpeedTestWindow(const AppState& state, QWidget* parent = nullptr);

    // Sets the captions in the current language; runs whenever the window is shown and when the
    // language changes while it is open.
    void applyTexts();
    // Empties the list and asks for the test again.
    void retest();
    // Empties the list of results.
    void clearResults();
    // Adds one result line.
    void addResult(const QString& line);

signals:
    void retestRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    const AppState& m_state;
    QListWidget* m_resultList = nullptr;
    QPushButton* m_retestButton = nullptr;
};

} // namespace qv::catalogue
