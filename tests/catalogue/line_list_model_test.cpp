// SPDX-License-Identifier: GPL-3.0-or-later
// The rows of the line list: sorting by each column, the consistent order among equal keys, the
// focused row through sorts, and delay updates from measuring threads.
#include "catalogue/line_list_model.h"

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QThread>
#include <gtest/gtest.h>
#include <random>

using namespace qv::catalogue;

namespace {

// Sets only the three fields the sort tests read; every other field keeps its default, and a call
// without a rate leaves onlineRate as a default-constructed QString.
LineRecord row(const QString& name, const QString& delay, const QString& rate = {})
{
    LineRecord r;
    r.name = name;
    r.delay = delay;
    r.onlineRate = rate;
    return r;
}

// Collects names through record(i) in current row order, so one list comparison checks the whole
// order a sort produced.
QStringList names(const LineListModel& model)
{
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i) {
        out << model.record(i).name;
    }
    return out;
}

} // namespace

// Each case sorts a fresh model loaded with the same five rows, so no case starts from the order
// an earlier one left. Delay 30 sorts before 120, and NA and 禁ping share one non-numeric key, so
// dNA stays ahead of dBan in both directions. Rates compare as plain text: "9%" sorts before "99%"
// because '%' is below '9' in code order, and "50%" sorts before "9%" because '5' is below '9'.
TEST(LineListModel, SortsByEachColumnInBothDirections)
{
    struct Case
    {
        const char* what;
        int column;
        Qt::SortOrder order;
        QStringList expected;
    };
    // d30, d120, dNA, dBan, d120b as delays; ranks for text columns below.
    const Case cases[] = {
        {"delay ascending: numbers first, the rest after in list order",
         1,
         Qt::AscendingOrder,
         {"d30", "d120", "d120b", "dNA", "dBan"}},
        {"delay descending: the rest first, equal keys still in list order",
         1,
         Qt::DescendingOrder,
         {"dNA", "dBan", "d120", "d120b", "d30"}},
        {"name ascending is ordinal by code unit, a prefix first",
         0,
         Qt::AscendingOrder,
         {"d120", "d120b", "d30", "dBan", "dNA"}},
        {"rate ascending as text", 2, Qt::AscendingOrder, {"d30", "dNA", "d120", "d120b", "dBan"}},
        {"rate descending as text",
         2,
         Qt::DescendingOrder,
         {"dBan", "d120", "d120b", "dNA", "d30"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineListModel model;
        model.setRecords({row("d30", "30", "100%"), row("d120", "120", "9%"),
                          row("dNA", "NA", "50%"), row("dBan", QStringLiteral("禁ping"), "99%"),
                          row("d120b", "120", "9%")});
        // The order is checked only after sortNow; each case selects the column and direction
        // first.
        model.setSortKey(c.column, c.order);
        model.sortNow();
        EXPECT_EQ(names(model), c.expected);
    }
}

// Only text that parses whole as an integer keeps its value, and a leading minus is allowed.
// Anything else gives the single key 37000000, including a trailing unit, empty text and a number
// too large for int.
TEST(LineListModel, DelayKeysAndTheComparisonAreConsistent)
{
    EXPECT_EQ(LineListModel::delayKey(QStringLiteral("42")), 42);
    EXPECT_EQ(LineListModel::delayKey(QStringLiteral("-5")), -5);
    for (const char* text : {"NA", "Unknown", "禁ping", "", "12ms", "99999999999"}) {
        EXPECT_EQ(LineListModel::delayKey(QString::fromUtf8(text)), 37000000) << text;
    }
    // Equal keys compare as equal in both argument orders; unequal keys antisymmetrically.
    const std::vector<LineRecord> rows = {row("a", "50"),     row("b", "50"), row("c", "NA"),
                                          row("d", "禁ping"), row("A", "7"),  row("a", "37000000")};
    // Comparing every pair in both orders, a row with itself included, forces compareKeys(x, x) to
    // be 0. Because the check is exact negation, the two results must mirror in value, not only in
    // sign.
    for (int column = 0; column < 3; ++column) {
        for (const LineRecord& x : rows) {
            for (const LineRecord& y : rows) {
                EXPECT_EQ(LineListModel::compareKeys(x, y, column),
                          -LineListModel::compareKeys(y, x, column))
                    << column << ' ' << x.name.toStdString() << ' ' << y.name.toStdString();
            }
        }
    }
    EXPECT_EQ(LineListModel::compareKeys(rows[0], rows[1], 1), 0);
    EXPECT_EQ(LineListModel::compareKeys(rows[2], rows[3], 1), 0);
    // The row with delay text "37000000" parses to the same key that non-numeric text gets, so it
    // ties with the NA row.
    EXPECT_EQ(LineListModel::compareKeys(rows[2], rows[5], 1), 0) << "NA counts as 37000000";
}

// The fixed seed makes every run build the same rows. A value of 3 becomes NA, so about a quarter
// of the rows share the non-numeric key, and the rest share one of three numeric keys.
TEST(LineListModel, ManyEqualKeysSortDeterministically)
{
    // Thousands of rows with few distinct delays: every sort gives the same order, equal keys in
    // list order, whatever the order before.
    std::mt19937 rng(7);
    std::vector<LineRecord> records;
    for (int i = 0; i < 5000; ++i) {
        const int d = static_cast<int>(rng() % 4);
        records.push_back(
            row(QString::number(i), d == 3 ? QStringLiteral("NA") : QString::number(d)));
    }
    LineListModel model;
    model.setRecords(records);
    model.setSortKey(1, Qt::DescendingOrder);
    model.sortNow();
    const QStringList first = names(model);
    // The name sort in between leaves ties in ordinal name order, such as "10" before "9". A sort
    // that kept the current order among equal keys would carry that order into the next delay
    // sort, so the final order matches the first only if ties follow the original list.
    model.setSortKey(0, Qt::AscendingOrder);
    model.sortNow();
    model.setSortKey(1, Qt::DescendingOrder);
    model.sortNow();
    EXPECT_EQ(names(model), first);
    // Each name is the decimal index the row had when it was built, so toInt recovers its place in
    // the original list. The checks require falling keys, and rising indexes wherever two keys are
    // equal.
    for (int i = 1; i < model.rowCount(); ++i) {
        const LineRecord& a = model.record(i - 1);
        const LineRecord& b = model.record(i);
        const int c = LineListModel::compareKeys(a, b, 1);
        ASSERT_GE(c, 0) << i;
        if (c == 0) {
            ASSERT_LT(a.name.toInt(), b.name.toInt()) << i;
        }
    }
}

TEST(LineListModel, FocusAndIdsFollowTheRowsThroughSorting)
{
    LineListModel model;
    model.setRecords({row("a", "300"), row("b", "20"), row("c", "NA")});
    // The selection model keeps its current index as a persistent index, so the focused row can
    // follow the sort only if the model moves persistent indexes when it reorders rows.
    QItemSelectionModel selection(&model);
    selection.setCurrentIndex(model.index(0, 0),
                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const auto idA = model.rowId(0);
    model.setSortKey(1, Qt::AscendingOrder);
    // Ascending by delay gives b(20), a(300), c. NA's key of 37000000 is above 300, so c goes
    // last.
    model.sortNow();
    EXPECT_EQ(names(model), (QStringList{"b", "a", "c"}));
    EXPECT_EQ(selection.currentIndex().row(), 1) << "the focused line moves with its row";
    EXPECT_EQ(model.rowOfId(idA), 1);

    // The snapshot lists rows in current sorted order, each with its id, so the second entry
    // carries a's id.
    const auto snapshot = model.snapshot();
    ASSERT_EQ(snapshot.size(), 3u);
    EXPECT_EQ(snapshot[0].name, QStringLiteral("b"));
    EXPECT_EQ(snapshot[1].id, idA);

    // New rows never reuse an id.
    model.setRecords({row("x", "1")});
    // Replacing the records drops the old ids: the old id finds no row, and the new row gets an id
    // that is not the old one.
    EXPECT_EQ(model.rowOfId(idA), -1);
    EXPECT_NE(model.rowId(0), idA);
}

TEST(LineListModel, DelayUpdatesFromOtherThreadsArriveOnTheWindowThread)
{
    LineListModel model;
    model.setRecords({row("a", "NA"), row("b", "NA"), row("c", "NA")});
    const auto idA = model.rowId(0);
    const auto idC = model.rowId(2);
    int changes = 0;
    // The context object is the model, so a signal emitted from another thread is delivered queued
    // on the model's thread. The lambda checks that delivery thread.
    QObject::connect(&model, &QAbstractItemModel::dataChanged, &model, [&] {
        EXPECT_EQ(QThread::currentThread(), model.thread());
        ++changes;
    });

    // The worker only calls updateDelay; the check after wait() shows that no record changes until
    // events are processed on the model's thread.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        model.updateDelay(idA, QStringLiteral("45"), 0);
        model.updateDelay(idC, QStringLiteral("Unknown"), 1);
        model.updateDelay(idC, QStringLiteral("Unknown"), 1);
        // An id with no row is dropped without a dataChanged, which is why the count after
        // processing is 3 and not 4.
        model.updateDelay(987654, QStringLiteral("1"), 1); // a row that no longer exists
    }));
    worker->start();
    worker->wait();
    EXPECT_EQ(model.record(0).delay, QStringLiteral("NA")) << "nothing written from the worker";

    QCoreApplication::processEvents();
    // The count of 3 is one update for a and two for c.
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(model.record(0).delay, QStringLiteral("45"));
    EXPECT_EQ(model.record(2).delay, QStringLiteral("Unknown"));
    // Two updates for c, each passing 1 as the last argument, leave lossCount at 2, so repeated
    // updates add up rather than overwrite.
    EXPECT_EQ(model.record(2).lossCount, 2);
    EXPECT_EQ(names(model), (QStringList{"a", "b", "c"})) << "updates do not sort";

    // On the window thread the update is immediate and follows the row after a sort.
    model.setSortKey(0, Qt::DescendingOrder);
    model.sortNow();
    // On the model's own thread the write happens within the call, with no event pump, and
    // updateDelay finds the row by id wherever the sort put it.
    model.updateDelay(idA, QStringLiteral("7"), 0);
    EXPECT_EQ(model.record(2).name, QStringLiteral("a"));
    EXPECT_EQ(model.record(2).delay, QStringLiteral("7"));
}
