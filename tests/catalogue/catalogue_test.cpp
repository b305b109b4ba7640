// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue on the window: area lists and bar, remembered selection, showing an area, the
// refusal during a batch measurement, search, clicks, sorting by header, copy and refresh.
#include "catalogue/line_fixtures.h"
#include "catalogue_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

using namespace qv;
using namespace qv::catalogue;
using qv::platform::RegistryRoot;

namespace {

// A catalogue with awkward content: two sections whose names differ only in letter case, an empty
// section, an entry without `=` and an entry with an empty value. Each address goes through
// `scrambleAddress`. The records later hold the plain address, so the catalogue reverses that step
// when it reads a line.
QString sampleCatalogue()
{
    const auto x = [](const char* ip) { return test::scrambleAddress(QString::fromLatin1(ip)); };
    return QStringLiteral("[East]\n"
                          "HK-1=%1,95%,0,3\n"
                          "hk-2=%2,80%,0,1\n"
                          "SG-1=%3,70%,0,4\n"
                          "bare\n"
                          "Empty=\n"
                          "[West]\n"
                          "W1=%4,60%,0,1\n"
                          "[Void]\n"
                          "[east]\n"
                          "Other=%4,1%,0,1\n")
        .arg(x("10.0.0.1"), x("10.0.0.2"), x("10.0.0.3"), x("10.0.1.1"));
}

// Every section in file order, the empty one and the second "east" included.
const QStringList kAreas{"East", "West", "Void", "east"};
// The entry without `=` is expected as an empty name at its place, and "Empty" keeps its name
// though it has no value.
const QStringList kEastLines{"HK-1", "hk-2", "SG-1", "", "Empty"};

} // namespace

using CatalogueTest = test::CatalogueFixture;

TEST_F(CatalogueTest, FillAreasRestoresTheRememberedSelectionOrFallsBack)
{
    struct Case
    {
        const char* what;
        const char* area; // null: value missing
        const char* line;
        bool readOnlyWithoutKey;
        int expectedArea;
        int expectedLine;
    };
    const Case cases[] = {
        {"both valid", "1", "0", false, 1, 0},
        {"line in range", "0", "2", false, 0, 2},
        {"area out of range", "7", "1", false, 0, 1},
        {"line out of range", "0", "99", false, 0, 0},
        {"none remembered", "-1", "-1", false, 0, 0},
        {"not numbers", "abc", "2x", false, 0, 0},
        {"empty texts", "", "", false, 0, 0},
        {"values missing", nullptr, nullptr, false, 0, 0},
        {"key cannot be created", nullptr, nullptr, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Writing is allowed again before the delete, so a previous read-only case cannot block
        // it. The delete's result is ignored because the key may be absent.
        registry.setReadOnly(RegistryRoot::LocalMachine, false);
        (void)registry.deleteKey(RegistryRoot::LocalMachine, kSelectionKey);
        if (c.readOnlyWithoutKey) {
            // The key cannot be created, and `fillAreas` must still succeed with the defaults.
            registry.setReadOnly(RegistryRoot::LocalMachine, true);
        } else {
            remember(c.area, c.line);
        }
        load(sampleCatalogue());
        // A stale entry, to show that filling the areas empties this list.
        w.gameBox->addItem(QStringLiteral("stale"));

        ASSERT_TRUE(catalogue->fillAreas());
        EXPECT_EQ(items(w.areaBox), kAreas);
        EXPECT_EQ(items(w.secondAreaBox), kAreas);
        EXPECT_EQ(w.areaBox->currentIndex(), c.expectedArea);
        EXPECT_EQ(w.secondAreaBox->currentIndex(), c.expectedArea);
        EXPECT_EQ(w.lineBox->currentIndex(), c.expectedLine);
        // The line list belongs to the chosen area: East's five lines, or West's only line.
        EXPECT_EQ(items(w.lineBox), c.expectedArea == 0 ? kEastLines : QStringList{"W1"});
        EXPECT_EQ(lineView->areaBar()->count(), 4);
        EXPECT_EQ(catalogue->startAreaIndex(), c.expectedArea);
        EXPECT_EQ(w.gameBox->count(), 0);
    }
}

TEST_F(CatalogueTest, StartUpShowsTheRememberedAreaAndLine)
{
    remember("0", "2");
    load(sampleCatalogue());
    catalogue->showStartArea();

    EXPECT_EQ(w.areaBox->currentText(), QStringLiteral("East"));
    // Entries without a value are listed as lines but get no row.
    EXPECT_EQ(rowNames(), (QStringList{"HK-1", "hk-2", "SG-1"}));
    EXPECT_EQ(items(w.lineBox), kEastLines);
    EXPECT_EQ(w.lineBox->currentText(), QStringLiteral("SG-1"));
    EXPECT_EQ(boldTitles(), std::vector<int>{0});
    const LineRecord& first = catalogue->model()->record(0);
    EXPECT_EQ(first.ip, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(first.onlineRate, QStringLiteral("95%"));
    EXPECT_EQ(first.mark, QStringLiteral("3"));
    // No measurement has run yet, so the delay shows its placeholder.
    EXPECT_EQ(first.delay, QStringLiteral("NA"));
}

TEST_F(CatalogueTest, StartUpWithoutCatalogueOrAreasShowsNothing)
{
    // Nothing is loaded yet. Both calls must show nothing and open no message box.
    catalogue->showStartArea(); // no catalogue at all: the fallback path
    EXPECT_EQ(w.areaBox->count(), 0);
    EXPECT_EQ(catalogue->model()->rowCount(), 0);

    // Text without a single section counts as no areas, so the start area index is -1.
    load(QStringLiteral("<html><body>Service unavailable</body></html>"));
    catalogue->showStartArea();
    EXPECT_EQ(lineView->areaBar()->count(), 0);
    EXPECT_EQ(catalogue->startAreaIndex(), -1);
    EXPECT_EQ(w.lineBox->count(), 0);
    EXPECT_TRUE(prompt.boxes.empty());
}

TEST_F(CatalogueTest, AreaTitlesSwitchAreasAndKeepTheHighlight)
{
    remember("0", "2");
    load(sampleCatalogue());
    catalogue->showStartArea();
    AreaBar* bar = lineView->areaBar();

    // West is not the remembered area, so its line list starts at its first line.
    QTest::mouseClick(bar->button(1), Qt::LeftButton);
    EXPECT_EQ(w.areaBox->currentIndex(), 1);
    EXPECT_EQ(rowNames(), QStringList{"W1"});
    EXPECT_EQ(w.lineBox->currentIndex(), 0) << "not the remembered area: first line";
    EXPECT_EQ(boldTitles(), std::vector<int>{1});

    QTest::mouseClick(bar->button(0), Qt::LeftButton);
    EXPECT_EQ(w.lineBox->currentText(), QStringLiteral("SG-1")) << "remembered line again";

    // A second section with the same name shows the first section's lines.
    QTest::mouseClick(bar->button(3), Qt::LeftButton);
    EXPECT_EQ(w.areaBox->currentIndex(), 3);
    EXPECT_EQ(rowNames(), (QStringList{"HK-1", "hk-2", "SG-1"}));
    EXPECT_EQ(boldTitles(), std::vector<int>{3});

    // An area without entries empties the rows and lines.
    QTest::mouseClick(bar->button(2), Qt::LeftButton);
    EXPECT_EQ(w.areaBox->currentIndex(), 2);
    EXPECT_EQ(catalogue->model()->rowCount(), 0);
    EXPECT_EQ(w.lineBox->count(), 0);
    EXPECT_TRUE(boldTitles().empty());

    // A remembered area that is no number leaves the line list at its first line.
    remember("zero", "2");
    // The line "2" is still remembered, but it is ignored because the area value is not a number.
    QTest::mouseClick(bar->button(0), Qt::LeftButton);
    EXPECT_EQ(w.lineBox->currentIndex(), 0);

    // The second area list refills only the line list.
    w.secondAreaBox->setCurrentIndex(1);
    catalogue->onSecondAreaChanged();
    EXPECT_EQ(items(w.lineBox), QStringList{"W1"});
    EXPECT_EQ(w.areaBox->currentIndex(), 0);
    EXPECT_EQ(rowNames(), (QStringList{"HK-1", "hk-2", "SG-1"}));
}

TEST_F(CatalogueTest, AreaChangesAndSearchesAreRefusedDuringABatch)
{
    load(sampleCatalogue());
    catalogue->showStartArea();
    // A measured delay on the first row, used to prove the rows are not rebuilt while the batch
    // runs.
    catalogue->model()->updateDelay(catalogue->model()->rowId(0), QStringLiteral("40"), 0);
    state.speedTestRunning = true;

    // This test makes three refusals: the bar click, the direct `onAreaChanged`, and the search
    // below. Each opens one information box.
    QTest::mouseClick(lineView->areaBar()->button(1), Qt::LeftButton);
    catalogue->onAreaChanged();
    EXPECT_EQ(boldTitles(), std::vector<int>{0});
    // A search rebuilds the area lists and bar even so, then refuses to show the rows.
    w.searchEdit->setText(QStringLiteral("HK"));
    QTest::mouseClick(w.searchButton, Qt::LeftButton);
    EXPECT_EQ(lineView->areaBar()->count(), 4);

    ASSERT_EQ(prompt.boxes.size(), 3u);
    for (const auto& box : prompt.boxes) {
        EXPECT_EQ(box.caption, QStringLiteral("Qivora动态VPN(国内) v8.5"));
        EXPECT_EQ(box.text, QStringLiteral("请先关闭测速"));
        EXPECT_EQ(box.icon, Prompt::Icon::Information);
    }
    EXPECT_EQ(w.areaBox->currentIndex(), 0);
    EXPECT_EQ(rowNames(), (QStringList{"HK-1", "hk-2", "SG-1"})) << "the measured rows stay";
    EXPECT_EQ(catalogue->model()->record(0).delay, QStringLiteral("40"));

    // Language code 2 switches both the caption and the text of the refusal to their English
    // forms.
    state.languageCode = 2;
    catalogue->onAreaChanged();
    EXPECT_EQ(prompt.boxes.back().text, QStringLiteral("please close bat speed"));
    EXPECT_EQ(prompt.boxes.back().caption, QStringLiteral("QV Network Client v8.5"));
}

// Each case sets the text and searches, by button or by Enter. The line list keeps all five lines
// and selects the line of the first matching row. When nothing matches, it goes back to the area's
// first line.
TEST_F(CatalogueTest, SearchFiltersTheCurrentAreaByName)
{
    load(sampleCatalogue());
    catalogue->showStartArea();

    struct Case
    {
        QString text;
        bool byEnter;
        QStringList rows;
        QString selectedLine;
    };
    // Letter case does not matter; a search that finds nothing says so in the line label.
    const Case cases[] = {
        {QStringLiteral("HK"), false, {"HK-1", "hk-2"}, QStringLiteral("HK-1")},
        {QStringLiteral("-"), true, {"HK-1", "hk-2", "SG-1"}, QStringLiteral("HK-1")},
        {QStringLiteral("K-2"), true, {"hk-2"}, QStringLiteral("hk-2")},
        {QStringLiteral("sg"), true, {"SG-1"}, QStringLiteral("SG-1")},
        {QStringLiteral("zz"), false, {}, QStringLiteral("HK-1")},
        {QString(), false, {"HK-1", "hk-2", "SG-1"}, QStringLiteral("HK-1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The label is cleared first because only a search that finds nothing writes to it.
        lineLabel->clear();
        w.searchEdit->setText(c.text);
        if (c.byEnter) {
            QTest::keyClick(w.searchEdit, Qt::Key_Return);
        } else {
            QTest::mouseClick(w.searchButton, Qt::LeftButton);
        }
        EXPECT_EQ(rowNames(), c.rows);
        EXPECT_EQ(items(w.lineBox), kEastLines) << "the line list keeps every line";
        EXPECT_EQ(w.lineBox->currentText(), c.selectedLine);
        EXPECT_EQ(w.searchEdit->text(), c.text) << "the search text stays";
        EXPECT_EQ(w.areaBox->currentIndex(), 0);
        EXPECT_EQ(boldTitles(), std::vector<int>{0});
        EXPECT_EQ(lineLabel->text(),
                  c.rows.isEmpty() ? QStringLiteral("没有找到线路：") + c.text : QString());
    }

    // The search stays in the current area, and showing an area empties the search box.
    QTest::mouseClick(lineView->areaBar()->button(1), Qt::LeftButton);
    EXPECT_TRUE(w.searchEdit->text().isEmpty());
    w.searchEdit->setText(QStringLiteral("HK"));
    QTest::mouseClick(w.searchButton, Qt::LeftButton);
    EXPECT_TRUE(rowNames().isEmpty());
    EXPECT_EQ(state.searchAreaIndex, 1);
    EXPECT_EQ(w.areaBox->currentIndex(), 1);
    EXPECT_EQ(boldTitles(), std::vector<int>{1});
}

// Names and search texts in Simplified or Traditional characters find each other.
TEST_F(CatalogueTest, SearchFindsChineseNamesInEitherForm)
{
    const QString value = test::scrambleAddress(QStringLiteral("10.0.0.1")) + ",95%,0,3";
    // Three lines of one area share one value, and only the third name is written in Traditional
    // characters.
    load(QStringLiteral("[华东]\n上海电信01=%1\n上海联通02=%1\n杭州電信03=%1\n").arg(value));
    catalogue->showStartArea();
    // The last case mixes Traditional characters with digits and still finds the Simplified name.
    const std::pair<QString, QStringList> cases[] = {
        {QStringLiteral("上海"), {"上海电信01", "上海联通02"}},
        {QStringLiteral("電信"), {"上海电信01", "杭州電信03"}},
        {QStringLiteral("联通"), {"上海联通02"}},
        {QStringLiteral("聯通02"), {"上海联通02"}},
    };
    for (const auto& [text, rows] : cases) {
        SCOPED_TRACE(text.toStdString());
        w.searchEdit->setText(text);
        QTest::mouseClick(w.searchButton, Qt::LeftButton);
        EXPECT_EQ(rowNames(), rows);
    }
}

TEST_F(CatalogueTest, HeaderClicksFlipTheDirectionAndSort)
{
    load(sampleCatalogue());
    catalogue->showStartArea();
    LineListModel* model = catalogue->model();
    // Delays for HK-1, hk-2 and SG-1: 120, a non-numeric text, and 30. The expected orders show
    // the text sorting above both numbers when descending.
    model->updateDelay(model->rowId(0), QStringLiteral("120"), 0);
    model->updateDelay(model->rowId(1), QStringLiteral("禁ping"), 1);
    model->updateDelay(model->rowId(2), QStringLiteral("30"), 0);
    QSignalSpy sorted(catalogue.get(), &Catalogue::headerSorted);
    QHeaderView* header = w.lineList->header();
    // Clicks 10 pixels into the given header section, at height 10.
    const auto clickHeader = [&](int column) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 10, 10));
    };

    // Every header click flips the direction, even on a new column. Column 1 starts ascending, so
    // the first click sorts descending.
    clickHeader(1); // ascending -> descending
    EXPECT_EQ(model->sortColumn(), 1);
    EXPECT_EQ(model->sortOrder(), Qt::DescendingOrder);
    EXPECT_EQ(rowNames(), (QStringList{"hk-2", "HK-1", "SG-1"}));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

    clickHeader(0); // another column: the direction still flips
    EXPECT_EQ(model->sortColumn(), 0);
    EXPECT_EQ(model->sortOrder(), Qt::AscendingOrder);
    // HK-1 comes before SG-1 before hk-2, so the name order puts capitals first.
    EXPECT_EQ(rowNames(), (QStringList{"HK-1", "SG-1", "hk-2"}));
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);

    clickHeader(1);
    EXPECT_EQ(rowNames(), (QStringList{"hk-2", "HK-1", "SG-1"}));
    clickHeader(1);
    EXPECT_EQ(rowNames(), (QStringList{"SG-1", "HK-1", "hk-2"}));
    // One `headerSorted` signal for each of the four clicks.
    EXPECT_EQ(sorted.count(), 4);

    // Showing an area again adds rows in list order, unsorted.
    catalogue->onAreaChanged();
    EXPECT_EQ(rowNames(), (QStringList{"HK-1", "hk-2", "SG-1"}));
}

TEST_F(CatalogueTest, ClicksOnRowsChooseTheLine)
{
    // Adds a fifth section, "Twins", whose two names differ only in letter case; it is used at the
    // end.
    load(sampleCatalogue() + QStringLiteral("[Twins]\nDup=a\ndup=b\n"));
    catalogue->showStartArea();
    QTreeView* view = w.lineList;
    LineListModel* model = catalogue->model();
    // Centre of a row's first cell, used as a click point.
    const auto rowCentre = [&](int row) { return view->visualRect(model->index(row, 0)).center(); };

    // No focused row yet: a click beside the rows selects the first line, label unchanged.
    w.lineBox->setCurrentIndex(2);
    lineLabel->setText(QStringLiteral("before"));
    // The point lies below the three rows, in the space the fixture's height leaves.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      QPoint(50, view->viewport()->height() - 5));
    EXPECT_EQ(w.lineBox->currentIndex(), 0);
    EXPECT_EQ(lineLabel->text(), QStringLiteral("before"));

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowCentre(2));
    EXPECT_EQ(w.lineBox->currentText(), QStringLiteral("SG-1"));
    // The label uses the prefix of the default language followed by the line name.
    EXPECT_EQ(lineLabel->text(), QStringLiteral("当前节点：SG-1"));

    // A right click opens the menu without moving the focus or the selection.
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, rowCentre(0));
    EXPECT_EQ(view->currentIndex().row(), 2);
    EXPECT_EQ(view->selectionModel()->selectedRows().value(0).row(), 2);

    // A double-click: press, release, then the second press arrives as a double-click.
    state.languageCode = 2;
    // The first click focuses row 1, and the line list is then reset to 0, so the double-click
    // itself must choose hk-2 again.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowCentre(1));
    w.lineBox->setCurrentIndex(0);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rowCentre(1));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, rowCentre(1));
    EXPECT_EQ(w.lineBox->currentText(), QStringLiteral("hk-2"));
    EXPECT_EQ(lineLabel->text(), QStringLiteral("Line:hk-2"));

    // Language code 3 gives the Traditional form of the label.
    state.languageCode = 3;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowCentre(0));
    EXPECT_EQ(lineLabel->text(), QStringLiteral("當前節點：HK-1"));

    // The focused row is known by its id, also after a sort moved it.
    const auto focused = catalogue->focusedRowId();
    ASSERT_TRUE(focused.has_value());
    EXPECT_EQ(*focused, model->rowId(0));
    catalogue->onHeaderClicked(0); // descending by name: hk-2, SG-1, HK-1
    EXPECT_EQ(catalogue->focusedRowId(), focused);
    // After the sort HK-1 sits in row 2, and the focus followed its id.
    EXPECT_EQ(view->currentIndex().row(), 2);
    ASSERT_TRUE(catalogue->focusRow(model->rowId(1)));
    EXPECT_EQ(view->currentIndex().row(), 1);
    EXPECT_EQ(view->selectionModel()->selectedRows().value(0).row(), 1);
    // An id that no row has is refused with false.
    EXPECT_FALSE(catalogue->focusRow(987654));

    // The line list's own search ignores letter case: the second of two names that differ only
    // in case selects the first.
    QTest::mouseClick(lineView->areaBar()->button(4), Qt::LeftButton);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowCentre(1));
    EXPECT_EQ(w.lineBox->currentIndex(), 0);
    EXPECT_EQ(lineLabel->text(), QStringLiteral("當前節點：Dup"));
}

TEST_F(CatalogueTest, CopyTakesTheLineListNotTheRowUnderThePointer)
{
    load(sampleCatalogue());
    catalogue->showStartArea();
    // HK-1 is clicked and then SG-1 is chosen in the line list. The copy must take SG-1.
    QTest::mouseClick(w.lineList->viewport(), Qt::LeftButton, {},
                      w.lineList->visualRect(catalogue->model()->index(0, 0)).center());
    w.lineBox->setCurrentIndex(2);

    // The line menu has three actions, and copying the name is the third.
    ASSERT_EQ(lineView->lineMenu()->actions().size(), 3);
    EXPECT_EQ(lineView->lineMenu()->actions().at(2), lineView->copyNameAction());
    EXPECT_EQ(lineView->copyNameAction()->text(), QStringLiteral("复制线路名称"));
    lineView->copyNameAction()->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("SG-1"));

    state.languageCode = 2;
    // Both the catalogue and the view must apply the language: the header text comes from the
    // model, the menu texts from the view.
    catalogue->applyLanguage();
    lineView->applyLanguage(state.languageCode);
    EXPECT_EQ(lineView->singleTestAction()->text(), QStringLiteral("Speed test"));
    EXPECT_EQ(lineView->connectAction()->text(), QStringLiteral("Connect"));
    EXPECT_EQ(lineView->copyNameAction()->text(), QStringLiteral("copy line name"));
    EXPECT_EQ(catalogue->model()->headerData(0, Qt::Horizontal).toString(),
              QStringLiteral("Line name"));
}

TEST_F(CatalogueTest, RefreshReplacesTheCatalogueOrKeepsIt)
{
    state.service.host = QStringLiteral("127.0.0.1:8006");
    state.account.listKey = QStringLiteral("k3y");
    state.account.name = QStringLiteral("demo");
    // Area 1 is remembered, but area 0 is shown by the bar click, so the area the refresh returns
    // to can be told from the one shown.
    remember("1", "0");
    load(sampleCatalogue());
    catalogue->showStartArea();
    QTest::mouseClick(lineView->areaBar()->button(0), Qt::LeftButton);
    catalogue->model()->updateDelay(catalogue->model()->rowId(0), QStringLiteral("55"), 0);

    // Empty replies and replies without a single area keep everything as it is.
    for (const QString& bad :
         {QString(), QStringLiteral("<html>502 Bad Gateway</html>"), QString(3, QChar(0))}) {
        reply = bad;
        catalogue->refresh();
        ASSERT_FALSE(prompt.boxes.empty());
        // One message without an icon for each bad reply. The lists, the rows, the measured delay
        // and the highlight all stay.
        EXPECT_EQ(prompt.boxes.back().text, QStringLiteral("无法更新服务器列表，请稍后再试"));
        EXPECT_EQ(prompt.boxes.back().icon, Prompt::Icon::None);
        EXPECT_EQ(items(w.areaBox), kAreas);
        EXPECT_EQ(w.areaBox->currentIndex(), 0);
        EXPECT_EQ(rowNames(), (QStringList{"HK-1", "hk-2", "SG-1"}));
        EXPECT_EQ(catalogue->model()->record(0).delay, QStringLiteral("55"));
        EXPECT_EQ(boldTitles(), std::vector<int>{0});
    }

    // A good reply replaces the catalogue; the remembered area becomes current again.
    reply = QStringLiteral("[North]\nN1=%1,10%,0,1\n[South]\nS1=%1,20%,0,3\nS2=%1,30%,0,3\n")
                .arg(test::scrambleAddress(QStringLiteral("192.0.2.1")));
    const std::size_t boxes = prompt.boxes.size();
    catalogue->refresh();
    // A good reply opens no message. The remembered area 1 (South) becomes current and its title
    // bold, and the line list starts at its first line.
    EXPECT_EQ(prompt.boxes.size(), boxes);
    EXPECT_EQ(items(w.areaBox), (QStringList{"North", "South"}));
    EXPECT_EQ(w.areaBox->currentText(), QStringLiteral("South"));
    EXPECT_EQ(rowNames(), (QStringList{"S1", "S2"}));
    EXPECT_EQ(w.lineBox->currentIndex(), 0);
    EXPECT_EQ(catalogue->model()->record(1).ip, QStringLiteral("192.0.2.1"));
    EXPECT_EQ(boldTitles(), std::vector<int>{1});

    // The address by language.
    const std::pair<int, const char*> paths[] = {
        {0, "http://127.0.0.1:8006/sysadmin/useradmin/"
            "flushvpnlistqv85.php?viewstr=k3y&&viewuser=demo"},
        {2, "http://127.0.0.1:8006/sysadmin/useradmin/"
            "flushvpnlistqv85_en.php?viewstr=k3y&&viewuser=demo"},
        {3, "http://127.0.0.1:8006/sysadmin/useradmin/"
            "flushvpnlistqv85_tw.php?viewstr=k3y&&viewuser=demo"},
    };
    // Language 0 uses the plain page, 2 the `_en` page and 3 the `_tw` page. Each refresh fetches
    // exactly once.
    for (const auto& [language, url] : paths) {
        state.languageCode = language;
        fetched.clear();
        catalogue->refresh();
        ASSERT_EQ(fetched.size(), 1);
        EXPECT_EQ(fetched.front(), QString::fromLatin1(url));
    }
}

TEST_F(CatalogueTest, RememberedSelectionIsWrittenAndOtherListsTakeNoTyping)
{
    load(sampleCatalogue());
    catalogue->showStartArea();
    QTest::mouseClick(lineView->areaBar()->button(1), Qt::LeftButton);
    // Area 1 and its first line are written as the decimal strings "1" and "0".
    catalogue->writeRememberedSelection();
    EXPECT_EQ(registry.readString(RegistryRoot::LocalMachine, kSelectionKey, kAreaIndexValue),
              std::optional<std::string>("1"));
    EXPECT_EQ(registry.readString(RegistryRoot::LocalMachine, kSelectionKey, kLineIndexValue),
              std::optional<std::string>("0"));
    // With no line chosen, "-1" is written.
    w.lineBox->setCurrentIndex(-1);
    catalogue->writeRememberedSelection();
    EXPECT_EQ(registry.readString(RegistryRoot::LocalMachine, kSelectionKey, kLineIndexValue),
              std::optional<std::string>("-1"));
    registry.setReadOnly(RegistryRoot::LocalMachine, true);
    catalogue->writeRememberedSelection(); // refused quietly

    // Neither an arrow key nor a letter changes the game list's choice.
    w.gameBox->addItems({QStringLiteral("a"), QStringLiteral("b")});
    w.gameBox->setCurrentIndex(0);
    QTest::keyClick(w.gameBox, Qt::Key_Down);
    QTest::keyClick(w.gameBox, Qt::Key_B);
    EXPECT_EQ(w.gameBox->currentIndex(), 0);
}

TEST_F(CatalogueTest, LargeAreasShowEveryLine)
{
    // 50 areas of 2000 lines each; both the first and the last area must show every row.
    load(test::generateCatalogue(50, 2000));
    catalogue->showStartArea();
    EXPECT_EQ(lineView->areaBar()->count(), 50);
    EXPECT_EQ(catalogue->model()->rowCount(), 2000);
    QTest::mouseClick(lineView->areaBar()->button(49), Qt::LeftButton);
    EXPECT_EQ(catalogue->model()->rowCount(), 2000);
    EXPECT_EQ(catalogue->model()->record(1999).ip, QStringLiteral("10.49.7.207"));
    EXPECT_EQ(w.lineBox->count(), 2000);
}

// The bar of a catalogue with very many areas: only the titles in view are buttons, and every
// title can still be scrolled to, clicked and highlighted.
TEST_F(CatalogueTest, ManyAreasMakeFewButtonsAndEveryTitleIsReachable)
{
    // 10,000 areas of one line each. Processing events lets the bar lay out before its buttons are
    // counted. Fewer than 100 buttons means the titles share reused buttons.
    constexpr int kAreas = 10000;
    load(test::generateCatalogue(kAreas, 1));
    catalogue->showStartArea();
    AreaBar* bar = lineView->areaBar();
    ASSERT_EQ(bar->count(), kAreas);
    QApplication::processEvents();
    EXPECT_LT(bar->findChildren<QAbstractButton*>().size(), 100);
    EXPECT_EQ(bar->caption(kAreas - 1), QStringLiteral("Area 9999"));

    for (const int index : {9999, 5000, 1, 0, 7777}) {
        SCOPED_TRACE(index);
        // `button(index)` must give a button showing that title even when it lies far outside the
        // current view, so it cannot be null.
        QAbstractButton* title = bar->button(index);
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), QStringLiteral("Area %1").arg(index));
        QTest::mouseClick(title, Qt::LeftButton);
        EXPECT_EQ(w.areaBox->currentIndex(), index);
        EXPECT_EQ(rowNames(), QStringList{QStringLiteral("Line %1-0").arg(index)});
        EXPECT_EQ(boldTitles(), std::vector<int>{index});
        EXPECT_TRUE(title->font().bold());
    }

    // Scrolling away and back: a button showing another title is not bold, the selected one is.
    QAbstractButton* other = bar->button(20);
    EXPECT_EQ(other->text(), QStringLiteral("Area 20"));
    EXPECT_FALSE(other->font().bold());
    EXPECT_TRUE(bar->button(7777)->font().bold());
    EXPECT_LT(bar->findChildren<QAbstractButton*>().size(), 100);
}
