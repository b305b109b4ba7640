// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace qv {

// Message boxes, handed to every window and subsystem that asks the user something, so tests
// can answer them. The window's implementation shows real boxes.
class Prompt
{
public:
    enum class Icon
    {
        None,
        Information,
        Warning,
        Question,
        Error,
    };
    enum class Answer
    {
        Ok,
        Yes,
        No,
    };

    virtual ~Prompt() = default;

    // A box with an OK button.
    virtual void message(const QString& caption, const QString& text, Icon icon = Icon::None) = 0;
    // A box with Yes and No buttons and the question icon.
    virtual Answer question(const QString& caption, const QString& text) = 0;
    // A box with an OK button that does not wait for the user: the caller goes on at once and
    // the box stays until it is closed. For code that must not stop while the box is open (a
    // change of line whose connection is already down). The same notice asked for again while
    // it is still open is brought to the front instead of shown a second time.
    virtual void notice(const QString& caption, const QString& text, Icon icon = Icon::None) = 0;
};

} // namespace qv
