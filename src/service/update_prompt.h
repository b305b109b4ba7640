// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qv {
struct AppState;
namespace platform {
class Shell;
}
} // namespace qv

namespace qv::service {

// The update prompt: tells that a newer client exists and offers its download. When no program
// can open the download address, the prompt stays open and says so, with the address shown for
// copying.
class UpdatePrompt final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdatePrompt)

public:
    UpdatePrompt(AppState& state, platform::Shell& shell, QWidget* parent = nullptr);
    ~UpdatePrompt() override;

    // "Download": opens the download address with the shell, notes the choice and closes; when
    // the shell cannot open it, tells the user and stays open.
    void download();
    // "Later": closes; the sign-in goes on.
    void later();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showNotOpened();

    AppState& m_state;
    platform::Shell& m_shell;
    QLabel* m_messageLabel = nullptr;
    QPushButton* m_downloadButton = nullptr;
    QPushButton* m_laterButton = nullptr;
    // The download address, read-only for copying; shown only when it could not be opened.
    QLineEdit* m_downloadUrlEdit = nullptr;
};

} // namespace qv::service
