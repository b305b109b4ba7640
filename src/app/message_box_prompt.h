// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/prompt.h"

class QWidget;

namespace qv::app {

// Message boxes on screen. Each box is owned by the window that is active when it opens, so it
// stays in front of it.
class MessageBoxPrompt final : public Prompt
{
public:
    void message(const QString& caption, const QString& text, Icon icon) override;
    Answer question(const QString& caption, const QString& text) override;
};

} // namespace qv::app
