// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QStyledItemDelegate>
#include <optional>

class QTreeView;

namespace qv::catalogue {

class LineListModel;

// How a cell of the line list is painted before its text.
struct CellLook
{
    std::optional<QColor> fill; // the background, or none to leave it as drawn
    bool emphasised = false;    // bold blue text (the focused row)
};

inline constexpr QColor kFocusedFill{100, 200, 255};
inline constexpr QColor kFocusedText{0, 0, 255};
inline constexpr QColor kTimedOutFill{164, 162, 165};
inline constexpr QColor kFastFill{170, 255, 155};    // 0 to 200 ms, and texts that are no number
inline constexpr QColor kMediumFill{200, 255, 150};  // 201 to 250 ms
inline constexpr QColor kSlowFill{225, 255, 140};    // 251 to 300 ms
inline constexpr QColor kSlowestFill{240, 255, 140}; // above 300 ms
inline constexpr QColor kSelectionColour{55, 109, 125};
inline constexpr int kSelectionAlpha = 200;

// The look of a cell from its row's delay text and whether the row has the focus. A focused row is
// light blue while unmeasured; once it has a delay the delay band decides the background.
CellLook cellLook(const QString& delay, bool focused);

// Paints the rows of the line list: the selection as a blended rectangle, the delay bands, the
// focused row's emphasis, horizontal grid lines; rows are 20 pixels high.
class LineRowDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LineRowDelegate)

public:
    explicit LineRowDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

inline constexpr int kRowHeight = 20;
inline constexpr int kHeaderHeight = 22;
inline constexpr int kColumnWidths[] = {200, 80, 75};

// Sets up the line list view over the model: flat rows, full-row single selection without a focus
// frame, the column widths, a movable, resizable header that shows the sort column and direction
// but leaves sorting to the caller (header clicks arrive as sectionClicked).
void setupLineView(QTreeView* view, LineListModel* model);

} // namespace qv::catalogue
