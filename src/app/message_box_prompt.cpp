// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/message_box_prompt.h"

#include <QApplication>
#include <QMessageBox>

namespace qv::app {

namespace {

QMessageBox::Icon iconOf(Prompt::Icon icon)
{
    switch (icon) {
        case Prompt::Icon::Information:
            return QMessageBox::Information;
        case Prompt::Icon::Warning:
            return QMessageBox::Warning;
        case Prompt::Icon::Question:
            return QMessageBox::Question;
        case Prompt::Icon::Error:
            return QMessageBox::Critical;
        case Prompt::Icon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

void MessageBoxPrompt::message(const QString& caption, const QString& text, Icon icon)
{
    QMessageBox box(iconOf(icon), caption, text, QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText); // messages may carry texts from the service
    box.exec();
}

void MessageBoxPrompt::notice(const QString& caption, const QString& text, Icon icon)
{
    std::erase_if(m_notices, [](const QPointer<QMessageBox>& box) { return box.isNull(); });
    for (const QPointer<QMessageBox>& box : m_notices) {
        if (box->windowTitle() == caption && box->text() == text) {
            // A repeated press raises the box the user has not closed yet.
            box->show();
            box->raise();
            box->activateWindow();
            return;
        }
    }
    auto* box =
        new QMessageBox(iconOf(icon), caption, text, QMessageBox::Ok, QApplication::activeWindow());
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
    m_notices.emplace_back(box);
}

std::vector<QMessageBox*> MessageBoxPrompt::openNotices() const
{
    std::vector<QMessageBox*> open;
    for (const QPointer<QMessageBox>& box : m_notices) {
        if (box) {
            open.push_back(box.data());
        }
    }
    return open;
}

Prompt::Answer MessageBoxPrompt::question(const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

} // namespace qv::app
