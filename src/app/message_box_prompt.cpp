// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/message_box_prompt.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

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

// Room a window manager's title bar takes besides the title: its icon and three buttons. The
// toolkit's own allowance (50 pixels) lets window managers cut the title of a box whose text is
// short.
constexpr int kTitleBarExtra = 150;

// Makes the box at least as wide as its title bar needs. The box's layout sizes the box; a
// spacer across a row of its own holds it open.
void fitTitle(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr) {
        return;
    }
    const int width = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar"))
                          .horizontalAdvance(box.windowTitle()) +
                      kTitleBarExtra;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace

void MessageBoxPrompt::message(const QString& caption, const QString& text, Icon icon)
{
    QMessageBox box(iconOf(icon), caption, text, QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText); // messages may carry texts from the service
    fitTitle(box);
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
    fitTitle(*box);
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
    fitTitle(box);
    return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

} // namespace qv::app
