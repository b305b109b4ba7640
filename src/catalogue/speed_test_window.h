// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QListWidget;
class QPushButton;

namespace qv {
struct AppState;
}

namespace qv::catalogue {

// The speed-test window: one line per echo of the single test in ListBox1, and Button1 to run
// the test again. It is a window of its own, shown beside the main window and never modal.
class TForm1 final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TForm1)

public:
    explicit TForm1(const AppState& state, QWidget* parent = nullptr);

    // Sets the captions in the current language; runs whenever the window is shown and when the
    // language changes while it is open.
    void FormShow();
    // Empties the list and asks for the test again.
    void Button1Click();

    QListWidget* ListBox1 = nullptr;
    QPushButton* Button1 = nullptr;

signals:
    void retestRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    const AppState& m_state;
};

} // namespace qv::catalogue
