// SPDX-License-Identifier: GPL-3.0-or-later
// A new user of the demo service: after the sign-in the main window shows the areas in the bar;
// the user picks an area, sees its lines, sorts by each column, searches and copies a name.
#include "app/main_window.h"
#include "app/sign_in_gate.h"
#include "catalogue/area_bar.h"
#include "catalogue/catalogue.h"
#include "catalogue/line_document.h"
#include "catalogue/line_list_model.h"
#include "common/app_state.h"
#include "platform/platform.h"
#include "service/sign_in_window.h"
#include "support/modal.h"
#include "support/named_child.h"
#include "support/recording_prompt.h"
#include "support/service_process.h"
#include "support/sign_in_steps.h"

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace qv;
using qv::test::named;

TEST(LineCatalogueWiring, ANewUserPicksSortsSearchesAndCopiesALine)
{
    test::ServiceProcess service;
    ASSERT_TRUE(service.start()) << service.errorText();
    service.exportHosts();
    QTemporaryDir folder;
    AppState state;
    state.appFolder = folder.path() + QLatin1Char('/');
    platform::Platform platform = platform::createFakePlatform();
    test::RecordingPrompt prompt;
    app::MainWindow window(state, platform, prompt, [](int) {});
    // As the program entry does: the sign-in's first line list becomes the catalogue.
    app::installSignIn(window, state, platform, prompt, [&state](const QString& text) {
        state.lineList = catalogue::LineListDocument::parse(text);
    });
    test::whenModal<service::SignInWindow>([](service::SignInWindow* login) {
        test::submitSignIn(*login, QStringLiteral("demo"), QStringLiteral("demo123"));
    });
    window.startUp();
    ASSERT_TRUE(state.account.signedIn) << prompt.lastText().toStdString();
    window.show();
    window.runFirstShowPass();

    catalogue::Catalogue* lines = window.lineCatalogue();
    auto* bar = window.findChild<catalogue::AreaBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_GE(bar->count(), 3);
    EXPECT_EQ(bar->button(0)->text(), QStringLiteral("华东"));
    EXPECT_EQ(bar->button(1)->text(), QStringLiteral("华南"));
    EXPECT_EQ(named<QComboBox>(window, "AreaTxt2")->currentIndex(), 0)
        << "a new user has no remembered area";

    QTest::mouseClick(bar->button(1), Qt::LeftButton);
    const catalogue::LineListModel* model = lines->model();
    const auto names = [&] {
        QStringList out;
        for (int i = 0; i < model->rowCount(); ++i) {
            out << model->record(i).name;
        }
        return out;
    };
    EXPECT_EQ(names(), (QStringList{"广州电信01", "深圳联通01", "厦门电信01"}));
    EXPECT_EQ(model->record(0).ip, QStringLiteral("10.86.2.11"));
    EXPECT_EQ(named<QComboBox>(window, "IPAddrTxt")->count(), 3);

    // Each header click flips the direction: the rate column descending, then ascending.
    lines->onHeaderClicked(2);
    EXPECT_EQ(names(), (QStringList{"广州电信01", "深圳联通01", "厦门电信01"})); // 97% 93% 90%
    lines->onHeaderClicked(2);
    EXPECT_EQ(names(), (QStringList{"厦门电信01", "深圳联通01", "广州电信01"}));
    lines->onHeaderClicked(0); // names descending, by code unit
    EXPECT_EQ(names(), (QStringList{"深圳联通01", "广州电信01", "厦门电信01"}));
    lines->onHeaderClicked(1); // delays ascending: all unmeasured, so in list order
    EXPECT_EQ(names(), (QStringList{"广州电信01", "深圳联通01", "厦门电信01"}));

    named<QLineEdit>(window, "linenametxt")->setText(QStringLiteral("深圳"));
    QTest::keyClick(named<QLineEdit>(window, "linenametxt"), Qt::Key_Return);
    EXPECT_EQ(names(), QStringList{"深圳联通01"});
    EXPECT_EQ(named<QComboBox>(window, "IPAddrTxt")->currentText(), QStringLiteral("深圳联通01"));

    QTest::mouseClick(named<QTreeView>(window, "vt1")->viewport(), Qt::LeftButton, {},
                      named<QTreeView>(window, "vt1")->visualRect(model->index(0, 0)).center());
    EXPECT_EQ(named<QLabel>(window, "linelabel")->text(), QStringLiteral("当前节点：深圳联通01"));
    named<QAction>(window, "N19")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("深圳联通01"));
}
