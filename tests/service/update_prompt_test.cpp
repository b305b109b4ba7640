// SPDX-License-Identifier: GPL-3.0-or-later
// The update prompt's "Download" when no program can open the download address: the prompt
// says so in the user's language, shows the address whole for copying and stays open, and the
// sign-in is not ended behind the user's back.
#include "common/app_state.h"
#include "common/language.h"
#include "common/text_helpers.h"
#include "platform/fake/fake_shell.h"
#include "service/update_prompt.h"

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
        state.LanguageCode = row.language;
        state.DownloadUrl = url;
        platform::FakeShell shell;
        shell.openSucceeds = false;
        TForm6 form(state, shell);
        form.show();
        EXPECT_FALSE(form.downloadurl->isVisible());

        form.sButton1->click();
        EXPECT_EQ(shell.opened, std::vector<std::string>{url.toStdString()});
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(state.UpdateChoice.isEmpty());
        EXPECT_EQ(form.sLabel1->text(), row.message);
        // The address is there whole, for copying, and the message has the room it needs.
        ASSERT_TRUE(form.downloadurl->isVisible());
        EXPECT_EQ(form.downloadurl->text(), url);
        EXPECT_TRUE(form.downloadurl->isReadOnly());
        EXPECT_LE(form.sLabel1->heightForWidth(form.sLabel1->width()), form.sLabel1->height());
        EXPECT_TRUE(form.rect().contains(form.downloadurl->geometry()));
        EXPECT_TRUE(form.rect().contains(form.sButton2->geometry()));

        // "Later" goes on with the sign-in.
        form.sButton2->click();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.result(), QDialog::Rejected);
        EXPECT_TRUE(state.UpdateChoice.isEmpty());
    }

    // Once a program opens it, the download ends the sign-in as before.
    AppState state;
    state.DownloadUrl = url;
    platform::FakeShell shell;
    TForm6 form(state, shell);
    form.show();
    form.sButton1->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(state.UpdateChoice, QStringLiteral("2"));
}

} // namespace
} // namespace qv::service
