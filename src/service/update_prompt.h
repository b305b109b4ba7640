// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace qv {
struct AppState;
namespace platform {
class Shell;
}
} // namespace qv

namespace qv::service {

// The update prompt: tells that a newer client exists and offers its download.
class TForm6 final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TForm6)

public:
    TForm6(AppState& state, platform::Shell& shell, QWidget* parent = nullptr);
    ~TForm6() override;

    // "Download": opens the download address with the shell, notes the choice and closes.
    void sButton1Click();
    // "Later": closes; the sign-in goes on.
    void sButton2Click();

    QLabel* sLabel1 = nullptr;
    QPushButton* sButton1 = nullptr;
    QPushButton* sButton2 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    AppState& m_state;
    platform::Shell& m_shell;
};

} // namespace qv::service
