// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/line_record.h"

#include <QAbstractTableModel>
#include <QHash>
#include <vector>

namespace qv::catalogue {

// The rows of the line list: one record per line of the current area, shown in three columns
// (name, delay, online rate). Rows keep the order they were added in until sortNow() orders them
// by the current sort column and direction; nothing sorts them implicitly.
//
// Every row has an id that stays with it through sorting and is never reused for another row, so
// measuring code can address a row without holding an index that a sort may invalidate. The rows
// live on the window's thread only: updateDelay() called from any other thread is handed over to
// the window's thread and applied there, in call order.
class LineListModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LineListModel)

public:
    using RowId = quint64;

    enum Column
    {
        NameColumn = 0,
        DelayColumn = 1,
        RateColumn = 2,
        ColumnCount = 3,
    };

    // A row to measure: its id, address and name, in display order.
    struct Target
    {
        RowId id = 0;
        QString ip;
        QString name;
    };

    // Sort key of a delay text that is not a whole number ("NA", failure texts).
    static constexpr int kUnmeasuredDelayKey = 37000000;

    explicit LineListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Replaces every row; the new rows get fresh ids in the given order.
    void setRecords(std::vector<LineRecord> records);
    void clear();

    const LineRecord& record(int row) const;
    RowId rowId(int row) const;
    // The present row of an id, or -1 when no row has it (any more).
    int rowOfId(RowId id) const;
    std::vector<Target> snapshot() const;

    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    // Sets the sort column and direction without sorting.
    void setSortKey(int column, Qt::SortOrder order);
    // Orders the rows by the sort column and direction. Rows with equal keys keep the order they
    // were added in, whatever the direction, so repeated sorts give the same order.
    void sortNow();

    // Header captions follow this language code (2 English, else Chinese, 3 Traditional).
    void setLanguage(int languageCode);

    // The sort key of a delay text: its value when it is a whole number, else kUnmeasuredDelayKey.
    static int delayKey(const QString& delay);
    // -1, 0 or 1 as the key of a is below, equal to or above that of b in that column.
    static int compareKeys(const LineRecord& a, const LineRecord& b, int column);

public slots:
    // Stores a measured delay (or failure text) and adds lostIncrement to the row's failure count.
    // A row that no longer exists is ignored. Does not sort.
    void updateDelay(qv::catalogue::LineListModel::RowId id, const QString& delay,
                     int lostIncrement);

signals:
    void sortKeyChanged(int column, Qt::SortOrder order);

private:
    struct Row
    {
        RowId id;
        LineRecord record;
    };

    void rebuildIdIndex();

    std::vector<Row> m_rows;
    QHash<RowId, int> m_rowOfId;
    RowId m_nextId = 1;
    int m_sortColumn = DelayColumn;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    int m_language = 0;
};

} // namespace qv::catalogue
