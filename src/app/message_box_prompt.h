// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/prompt.h"

#include <QPointer>
#include <vector>

class QMessageBox;
class QWidget;

namespace qv::app {

// Message boxes on screen. Each box is owned by the window that is active when it opens, so it
// stays in front of it. Messages and questions wait for the user; a notice is shown without
// blocking and deletes itself when closed.
class MessageBoxPrompt final : public Prompt
{
public:
    void message(const QString& caption, const QString& text, Icon icon) override;
    Answer question(const QString& caption, const QString& text) override;
    void notice(const QString& caption, const QString& text, Icon icon) override;

    // The notices still open, oldest first.
    std::vector<QMessageBox*> openNotices() const;

private:
    std::vector<QPointer<QMessageBox>> m_notices;
};

} // namespace qv::app
