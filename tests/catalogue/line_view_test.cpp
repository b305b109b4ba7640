// SPDX-License-Identifier: GPL-3.0-or-later
// The look of the line list: delay bands, the focused row, and the view's settings.
#include "catalogue/line_list_model.h"
#include "catalogue/line_view.h"
#include "common/text_helpers.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::catalogue;

// The band bounds are inclusive: 200 stays in the first band and 201 starts the second, and the
// same holds at 250 and 300. Unknown and 禁ping fall in the first band, and 超时 gets grey in either
// script. NA and negative delays get no fill unless the row is focused. In every case, emphasis
// equals focus.
TEST(LineView, CellColoursFollowTheDelayBands)
{
    struct Case
    {
        QString delay;
        bool focused;
        std::optional<QColor> fill;
    };
    const QColor focusedFill(100, 200, 255);
    const Case cases[] = {
        {QStringLiteral("0"), false, QColor(170, 255, 155)},
        {QStringLiteral("200"), false, QColor(170, 255, 155)},
        {QStringLiteral("201"), false, QColor(200, 255, 150)},
        {QStringLiteral("250"), false, QColor(200, 255, 150)},
        {QStringLiteral("251"), false, QColor(225, 255, 140)},
        {QStringLiteral("300"), false, QColor(225, 255, 140)},
        {QStringLiteral("301"), false, QColor(240, 255, 140)},
        {QStringLiteral("Unknown"), false, QColor(170, 255, 155)},
        {QStringLiteral("禁ping"), false, QColor(170, 255, 155)},
        {QStringLiteral("超时"), false, QColor(164, 162, 165)},
        {ToTraditional(QStringLiteral("超时")), false, QColor(164, 162, 165)},
        {QStringLiteral("NA"), false, std::nullopt},
        {QStringLiteral("-3"), false, std::nullopt},
        // The focused row is light blue only while unmeasured; a delay band covers it.
        {QStringLiteral("NA"), true, focusedFill},
        {QStringLiteral("-3"), true, focusedFill},
        {QStringLiteral("120"), true, QColor(170, 255, 155)},
        {QStringLiteral("超时"), true, QColor(164, 162, 165)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay.toStdString() + (c.focused ? " focused" : ""));
        const CellLook look = cellLook(c.delay, c.focused);
        EXPECT_EQ(look.fill, c.fill);
        EXPECT_EQ(look.emphasised, c.focused);
    }
    // The case list uses the Traditional form of 超时 as a second input, and this check confirms
    // that form differs from the Simplified one, so that case really tests another string.
    EXPECT_EQ(ToTraditional(QStringLiteral("超时")), QStringLiteral("超時"));
}

TEST(LineView, SetsUpColumnsHeaderAndRows)
{
    QTreeView view;
    LineListModel model;
    LineRecord r;
    r.name = QStringLiteral("HK-1");
    r.delay = QStringLiteral("NA");
    model.setRecords({r, r});
    // setupLineView sets column widths, header and row heights, the initial sort indicator,
    // movable sections and row selection. Resizing and showing the view next gives the header and
    // rows real geometry to measure.
    setupLineView(&view, &model);
    view.resize(400, 300);
    view.show();

    // These widths are checked on the shown view; the view is 400 wide, which is wider than the
    // three columns together (355).
    EXPECT_EQ(view.header()->sectionSize(0), 200);
    EXPECT_EQ(view.header()->sectionSize(1), 80);
    EXPECT_EQ(view.header()->sectionSize(2), 75);
    EXPECT_EQ(view.header()->height(), 22);
    EXPECT_EQ(view.visualRect(model.index(1, 0)).height(), 20);
    // Before any setSortKey call, the indicator starts on the delay column, ascending.
    EXPECT_EQ(view.header()->sortIndicatorSection(), 1);
    EXPECT_EQ(view.header()->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_TRUE(view.header()->sectionsMovable());
    EXPECT_FALSE(view.rootIsDecorated());
    EXPECT_EQ(view.selectionBehavior(), QAbstractItemView::SelectRows);
    // Header text follows the model's language. By default it is the Simplified text;
    // setLanguage(2) gives English and setLanguage(3) gives Traditional.
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("线路名称"));

    model.setLanguage(2);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Delay(ms)"));
    model.setLanguage(3);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("在線率"));

    // The indicator moves after a model-side setSortKey alone, with no call on the view, so the
    // view follows the sort key from the model.
    model.setSortKey(0, Qt::DescendingOrder);
    EXPECT_EQ(view.header()->sortIndicatorSection(), 0);
    EXPECT_EQ(view.header()->sortIndicatorOrder(), Qt::DescendingOrder);
    // Grabbing forces a full paint, so the test also fails if the delegate breaks while drawing
    // the NA rows.
    view.grab(); // paints every cell through the delegate
}

namespace {

// A line list with three rows beside a search box, in a shown window.
struct ListWindow
{
    // The view is created after the search box, so by Qt's default it follows the box in tab
    // order. Every row is NA and unfocused, so no cell gets a band fill. The search box takes
    // focus and events are processed, so each test starts with the view unfocused and no current
    // row.
    ListWindow()
    {
        window.resize(420, 200);
        search = new QLineEdit(&window);
        search->setGeometry(0, 0, 200, 22);
        view = new QTreeView(&window);
        view->setGeometry(0, 30, 400, 160);
        std::vector<LineRecord> rows;
        for (const char* name : {"HK-1", "HK-2", "SG-1"}) {
            LineRecord r;
            r.name = QString::fromLatin1(name);
            r.delay = QStringLiteral("NA");
            rows.push_back(r);
        }
        model.setRecords(rows);
        setupLineView(view, &model);
        window.show();
        window.activateWindow();
        search->setFocus();
        QApplication::processEvents();
    }
    QWidget window;
    LineListModel model;
    QLineEdit* search = nullptr;
    QTreeView* view = nullptr;
};

} // namespace

// Row 1 is made current first, so both grabs show the same focused row; only the view's keyboard
// focus differs between them.
TEST(LineView, FocusedRowLooksTheSameWithOrWithoutKeyboardFocus)
{
    ListWindow w;
    w.view->setCurrentIndex(w.model.index(1, 0));
    w.search->setFocus();
    QApplication::processEvents();
    ASSERT_FALSE(w.view->hasFocus());
    const QImage without = w.view->viewport()->grab().toImage();

    // Mouse focus is used so that gaining focus does not itself change the current row before the
    // second grab.
    w.view->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(w.view->hasFocus());
    const QImage with = w.view->viewport()->grab().toImage();

    // No focus frame is drawn over the row: the picture is the same either way.
    EXPECT_TRUE(with == without);
}

// After each focus change the view must hold focus and still have no current index. The search box
// takes focus back before every round, so each reason is tested as a real focus change.
TEST(LineView, TabbingIntoTheListFocusesNoRow)
{
    ListWindow w;
    ASSERT_FALSE(w.view->currentIndex().isValid());
    for (const Qt::FocusReason reason : {Qt::TabFocusReason, Qt::BacktabFocusReason,
                                         Qt::ActiveWindowFocusReason, Qt::OtherFocusReason}) {
        SCOPED_TRACE(static_cast<int>(reason));
        w.search->setFocus();
        QApplication::processEvents();
        w.view->setFocus(reason);
        QApplication::processEvents();
        EXPECT_TRUE(w.view->hasFocus());
        EXPECT_FALSE(w.view->currentIndex().isValid());
    }
    // The real key, too.
    w.search->setFocus();
    // keyClick sends a real Tab to the search box, and focus moves to the next widget in tab
    // order, which is the view.
    QTest::keyClick(w.search, Qt::Key_Tab);
    EXPECT_TRUE(w.view->hasFocus());
    EXPECT_FALSE(w.view->currentIndex().isValid());

    // A row the user chose stays the focused row when the list gets the focus back.
    w.view->setCurrentIndex(w.model.index(2, 0));
    w.search->setFocus();
    w.view->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(w.view->currentIndex().row(), 2);
}
