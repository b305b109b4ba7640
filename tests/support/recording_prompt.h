// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/prompt.h"

#include <QString>
#include <deque>
#include <vector>

namespace qv::test {

// A Prompt that records every box and answers questions from a queue (No when it is empty).
// A notice is recorded like a message, marked as one that did not wait.
class RecordingPrompt final : public Prompt
{
public:
    struct Box
    {
        QString caption;
        QString text;
        Icon icon;
        bool question;
        bool notice = false; // shown without waiting for the user
    };

    void message(const QString& caption, const QString& text, Icon icon) override
    {
        boxes.push_back({caption, text, icon, false, false});
    }
    Answer question(const QString& caption, const QString& text) override
    {
        boxes.push_back({caption, text, Icon::Question, true, false});
        if (answers.empty()) {
            return Answer::No;
        }
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }

    void notice(const QString& caption, const QString& text, Icon icon) override
    {
        boxes.push_back({caption, text, icon, false, true});
    }

    QString lastText() const { return boxes.empty() ? QString() : boxes.back().text; }

    std::vector<Box> boxes;
    std::deque<Answer> answers;
};

} // namespace qv::test
