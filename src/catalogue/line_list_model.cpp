// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/line_list_model.h"

#include "catalogue/catalogue_texts.h"
#include "common/language.h"
#include "common/text_helpers.h"

#include <QThread>
#include <algorithm>
#include <numeric>

namespace qv::catalogue {

LineListModel::LineListModel(QObject* parent)
  : QAbstractTableModel(parent)
{
}

// A flat table: only the invisible root has rows, so any valid parent reports none.
int LineListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int LineListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant LineListModel::data(const QModelIndex& index, int role) const
{
    // Only display text is served; an index past the last row, which can happen with a stale
    // index, gives an empty value.
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole) {
        return {};
    }
    const LineRecord& r = m_rows[static_cast<std::size_t>(index.row())].record;
    switch (index.column()) {
        case NameColumn:
            return ShownServiceText(r.name);
        case DelayColumn:
            return r.delay;
        case RateColumn:
            return r.onlineRate;
        default:
            return {};
    }
}

QVariant LineListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers, other roles and out-of-range sections fall back to the base class, so
    // kColumnCaptions is only indexed within 0 to ColumnCount - 1.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= ColumnCount) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    return pickText(m_language, kColumnCaptions[section]);
}

void LineListModel::setRecords(std::vector<LineRecord> records)
{
    // Every record gets a new id from m_nextId, which is never reset, so an id handed out for an
    // earlier list never matches a row of the new one. A late updateDelay for such an id therefore
    // finds no row and is dropped.
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(records.size());
    for (LineRecord& r : records) {
        m_rows.push_back(Row{m_nextId++, std::move(r)});
    }
    rebuildIdIndex();
    endResetModel();
}

void LineListModel::clear()
{
    // A reset with an empty list; the id counter keeps counting.
    setRecords({});
}

const LineRecord& LineListModel::record(int row) const
{
    // Throws std::out_of_range for a position outside the table.
    return m_rows.at(static_cast<std::size_t>(row)).record;
}

LineListModel::RowId LineListModel::rowId(int row) const
{
    return m_rows.at(static_cast<std::size_t>(row)).id;
}

int LineListModel::rowOfId(RowId id) const
{
    // -1 when no current row carries this id.
    return m_rowOfId.value(id, -1);
}

std::vector<LineListModel::Target> LineListModel::snapshot() const
{
    // One target per row, in the current display order.
    std::vector<Target> targets;
    targets.reserve(m_rows.size());
    for (const Row& row : m_rows) {
        targets.push_back(Target{row.id, row.record.ip, row.record.name});
    }
    return targets;
}

void LineListModel::setSortKey(int column, Qt::SortOrder order)
{
    // An out-of-range column is ignored without a signal. Nothing is reordered here; sortNow
    // applies the key.
    if (column < 0 || column >= ColumnCount) {
        return;
    }
    m_sortColumn = column;
    m_sortOrder = order;
    emit sortKeyChanged(column, order);
}

int LineListModel::delayKey(const QString& delay)
{
    // Delay text that is not a base-10 integer, such as a failure text or an empty cell, gets
    // kUnmeasuredDelayKey; "42" gives 42.
    bool ok = false;
    const int value = delay.toInt(&ok, 10);
    return ok ? value : kUnmeasuredDelayKey;
}

int LineListModel::compareKeys(const LineRecord& a, const LineRecord& b, int column)
{
    switch (column) {
        case NameColumn: {
            const int c = QString::compare(a.name, b.name, Qt::CaseSensitive);
            // Folds the comparison result to -1, 0 or 1.
            return (c > 0) - (c < 0);
        }
        case DelayColumn: {
            const int ka = delayKey(a.delay);
            const int kb = delayKey(b.delay);
            return (ka > kb) - (ka < kb);
        }
        case RateColumn: {
            const int c = QString::compare(a.onlineRate, b.onlineRate, Qt::CaseSensitive);
            return (c > 0) - (c < 0);
        }
        default:
            return 0;
    }
}

void LineListModel::sortNow()
{
    // With fewer than two rows there is nothing to reorder, and no layout signals are sent.
    if (m_rows.size() < 2) {
        return;
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);

    // Sort positions rather than rows; the delay keys are worked out once per row. Equal keys fall
    // back to the id, which grows in the order rows were added, so the order is total and the
    // same in both directions.
    std::vector<int> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    const int column = m_sortColumn;
    const bool ascending = m_sortOrder == Qt::AscendingOrder;
    std::vector<int> delayKeys;
    if (column == DelayColumn) {
        delayKeys.reserve(m_rows.size());
        for (const Row& row : m_rows) {
            delayKeys.push_back(delayKey(row.record.delay));
        }
    }
    const auto keyCompare = [&](int a, int b) {
        if (column == DelayColumn) {
            const int ka = delayKeys[static_cast<std::size_t>(a)];
            const int kb = delayKeys[static_cast<std::size_t>(b)];
            return (ka > kb) - (ka < kb);
        }
        return compareKeys(m_rows[static_cast<std::size_t>(a)].record,
                           m_rows[static_cast<std::size_t>(b)].record, column);
    };
    // Descending order flips only the key comparison; ties stay ordered by ascending id. Delays
    // "30", "30", "12" with ids 5, 3, 9 sort ascending as 12 (9), 30 (3), 30 (5), and descending
    // as 30 (3), 30 (5), 12 (9).
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = keyCompare(a, b);
        if (c != 0) {
            return ascending ? c < 0 : c > 0;
        }
        return m_rows[static_cast<std::size_t>(a)].id < m_rows[static_cast<std::size_t>(b)].id;
    });

    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    // Maps each old position to its new one, for moving the persistent indexes. An order of {2, 0,
    // 1} gives newRowOfOld[2] = 0, newRowOfOld[0] = 1 and newRowOfOld[1] = 2.
    std::vector<int> newRowOfOld(m_rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const auto old = static_cast<std::size_t>(order[i]);
        newRowOfOld[old] = static_cast<int>(i);
        sorted.push_back(std::move(m_rows[old]));
    }
    m_rows = std::move(sorted);
    // Rows have changed positions, so rowOfId must be rebuilt to follow the new order.
    rebuildIdIndex();

    // Keep selections and the focused row on the same lines.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from) {
        // `this->` is needed because the loop variable hides the member index().
        to << this->index(newRowOfOld[static_cast<std::size_t>(index.row())], index.column());
    }
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void LineListModel::setLanguage(int languageCode)
{
    m_language = languageCode;
    // Only the header captions depend on the language, so the cells are not refreshed.
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

void LineListModel::updateDelay(RowId id, const QString& delay, int lostIncrement)
{
    // On any other thread, the call is posted to the model's thread with copies of its arguments
    // and returns at once. The row lookup then happens there, after any reset or sort queued
    // before it.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, id, delay, lostIncrement] { updateDelay(id, delay, lostIncrement); },
            Qt::QueuedConnection);
        return;
    }
    const int row = rowOfId(id);
    // The row was removed by a reset since the result was sent, so the result is dropped.
    if (row < 0) {
        return;
    }
    LineRecord& r = m_rows[static_cast<std::size_t>(row)].record;
    r.delay = delay;
    // An increment of 0 stores the delay and leaves the loss count as it is.
    r.lossCount += lostIncrement;
    // The whole row is repainted: its background follows the delay.
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1), {Qt::DisplayRole});
}

void LineListModel::rebuildIdIndex()
{
    // Maps each id to its current position; it is rebuilt after every reset and every sort.
    m_rowOfId.clear();
    m_rowOfId.reserve(static_cast<qsizetype>(m_rows.size()));
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        m_rowOfId.insert(m_rows[i].id, static_cast<int>(i));
    }
}

} // namespace qv::catalogue
