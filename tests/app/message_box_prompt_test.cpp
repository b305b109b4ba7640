// SPDX-License-Identifier: GPL-3.0-or-later
// The notice of the window's message boxes: shown without waiting, one box for one notice.
#include "app/message_box_prompt.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// A notice returns with its box open (a change of line that shows one goes on at once); the same
// notice again brings that box forward instead of opening a second; closing it lets a new one
// open.
TEST(MessageBoxPromptNotice, ReturnsAtOnceAndIsShownOnce)
{
    app::MessageBoxPrompt prompt;
    const QString caption = QStringLiteral("Qivora");
    const QString text = QStringLiteral("你更换IP太频繁了，别累坏了，请稍等一下即可");
    prompt.notice(caption, text, Prompt::Icon::Warning);
    auto open = prompt.openNotices();
    ASSERT_EQ(open.size(), 1u);
    QMessageBox* box = open.front();
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isModal());
    EXPECT_EQ(box->text(), text);
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    prompt.notice(caption, text, Prompt::Icon::Warning);
    EXPECT_EQ(prompt.openNotices(), std::vector<QMessageBox*>{box});

    prompt.notice(caption, QStringLiteral("another notice"), Prompt::Icon::Information);
    EXPECT_EQ(prompt.openNotices().size(), 2u);

    QPointer<QMessageBox> closed(box);
    box->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.isNull(); }, 5000)); // deleted when closed
    prompt.notice(caption, text, Prompt::Icon::Warning);
    ASSERT_EQ(prompt.openNotices().size(), 2u);
    for (QMessageBox* b : prompt.openNotices()) {
        b->close();
    }
}

// A box with a short text and a long title is wide enough for the title and a title bar's icon
// and buttons beside it, which a window manager would otherwise cut.
TEST(MessageBoxPromptNotice, IsWideEnoughForItsTitle)
{
    app::MessageBoxPrompt prompt;
    const QString caption = QStringLiteral("Qivora动态VPN(国内) v8.5 - 模拟拨号，不建立真实连接");
    prompt.notice(caption, QStringLiteral("OK"), Prompt::Icon::Information);
    ASSERT_EQ(prompt.openNotices().size(), 1u);
    QMessageBox* box = prompt.openNotices().front();
    EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(caption) + 100);
    box->close();
}

} // namespace
