// SPDX-License-Identifier: GPL-3.0-or-later
// The update prompt's "Download" when no program can open the download address: the prompt
// says so in the user's language, shows the address whole for copying and stays open, and the
// sign-in is not ended behind the user's back.
#include "common/app_state.h"
#include "common/language.h"
#include "common/text_helpers.h"
#include "platform/fake/fake_shell.h"
#include "service/update_prompt.h"
#include "support/named_child.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace qv::service {
namespace {

TEST(UpdatePromptDownload, SaysSoVisiblyWhenNoProgramOpensTheAddress)
{
    const QString url = QStringLiteral("http://dl.example/qvclient/releases/8.6/qv-setup-8.6.0-"
                                       "full-installer-with-a-long-name.exe");
    struct Row
    {
        int language;
        QString message;
    };
    const Row rows[] = {
        {kLanguageEnglish, QStringLiteral("The web page could not be opened: no program for web "
                                          "addresses is installed.")},
        {1, QStringLiteral("无法打开网页：系统中没有可以打开网址的程序。")},
        {kLanguageTraditional,
         ToTraditional(QStringLiteral("无法打开网页：系统中没有可以打开网址的程序。"))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.language);
        AppState state;
        state.languageCode = row.language;
        state.service.downloadUrl = url;
        platform::FakeShell shell;
        shell.openSucceeds = false;
        UpdatePrompt form(state, shell);
        auto* message = test::named<QLabel>(form, "sLabel1");
        auto* download = test::named<QPushButton>(form, "sButton1");
        auto* later = test::named<QPushButton>(form, "sButton2");
        auto* address = test::named<QLineEdit>(form, "downloadurl");
        form.show();
        EXPECT_FALSE(address->isVisible());

        download->click();
        EXPECT_EQ(shell.opened, std::vector<std::string>{url.toStdString()});
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(state.updateChoice.isEmpty());
        EXPECT_EQ(message->text(), row.message);
        // The address is there whole, for copying, and the message has the room it needs.
        ASSERT_TRUE(address->isVisible());
        EXPECT_EQ(address->text(), url);
        EXPECT_TRUE(address->isReadOnly());
        EXPECT_LE(message->heightForWidth(message->width()), message->height());
        EXPECT_TRUE(form.rect().contains(address->geometry()));
        EXPECT_TRUE(form.rect().contains(later->geometry()));

        // "Later" goes on with the sign-in.
        later->click();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.result(), QDialog::Rejected);
        EXPECT_TRUE(state.updateChoice.isEmpty());
    }

    // Once a program opens it, the download ends the sign-in as before.
    AppState state;
    state.service.downloadUrl = url;
    platform::FakeShell shell;
    UpdatePrompt form(state, shell);
    form.show();
    test::named<QPushButton>(form, "sButton1")->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(state.updateChoice, QStringLiteral("2"));
}

} // namespace
} // namespace qv::service
