// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/line_view.h"

#include "catalogue/catalogue_texts.h"
#include "catalogue/line_list_model.h"
#include "catalogue/line_record.h"
#include "common/text_helpers.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QPainter>
#include <QTreeView>

namespace qv::catalogue {

namespace {

// A list view that gets the keyboard focus while no row has it makes its first row the focused
// one unless the focus came from a click. In the line list only a click chooses the row, so the
// focus arrival is handed to the view as if it came from a click: the view takes the focus and
// no row becomes focused.
class FocusArrivalGuard final : public QObject
{
public:
    explicit FocusArrivalGuard(QTreeView* view)
      : QObject(view)
      , m_view(view)
    {
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_view || event->type() != QEvent::FocusIn || m_forwarding) {
            return false;
        }
        const auto* focus = static_cast<QFocusEvent*>(event);
        if (focus->reason() == Qt::MouseFocusReason || m_view->currentIndex().isValid()) {
            return false;
        }
        QFocusEvent asClick(QEvent::FocusIn, Qt::MouseFocusReason);
        m_forwarding = true;
        QCoreApplication::sendEvent(m_view, &asClick);
        m_forwarding = false;
        return true;
    }

private:
    QTreeView* m_view;
    bool m_forwarding = false;
};

} // namespace

CellLook cellLook(const QString& delay, bool focused)
{
    CellLook look;
    if (focused) {
        look.fill = kFocusedFill;
        look.emphasised = true;
    }
    const QString timedOut = QString::fromUtf8(kTimedOutDelay);
    if (delay == timedOut || delay == ToTraditional(timedOut)) {
        look.fill = kTimedOutFill;
        return look;
    }
    if (delay == kDelayNotMeasured) {
        return look;
    }
    bool ok = false;
    int d = delay.toInt(&ok, 10);
    if (!ok) {
        d = 0;
    }
    if (d < 0) {
        return look; // keeps whatever background was already set
    }
    if (d <= 200) {
        look.fill = kFastFill;
    } else if (d <= 250) {
        look.fill = kMediumFill;
    } else if (d <= 300) {
        look.fill = kSlowFill;
    } else {
        look.fill = kSlowestFill;
    }
    return look;
}

LineRowDelegate::LineRowDelegate(QObject* parent)
  : QStyledItemDelegate(parent)
{
}

void LineRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const
{
    const auto* model = qobject_cast<const LineListModel*>(index.model());
    const auto* view = qobject_cast<const QTreeView*>(option.widget);
    if (!model || index.row() >= model->rowCount()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const LineRecord& record = model->record(index.row());
    const bool focused =
        view && view->currentIndex().isValid() && view->currentIndex().row() == index.row();
    const CellLook look = cellLook(record.delay, focused);

    painter->save();
    const QRect rect = option.rect;
    if (option.state & QStyle::State_Selected) {
        QColor blended = kSelectionColour;
        blended.setAlpha(kSelectionAlpha);
        painter->fillRect(rect, blended);
    }
    if (look.fill) {
        // The fill reaches 4 pixels into the neighbouring cells' padding, as the text area does.
        painter->fillRect(rect.adjusted(-4, 0, 4, 0), *look.fill);
    }
    if (option.state & QStyle::State_Selected) {
        painter->setPen(kSelectionColour);
        painter->drawLine(rect.topLeft(), rect.topRight());
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    }
    const QPalette& palette = option.palette;
    painter->setPen(palette.color(QPalette::Disabled, QPalette::Text));
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());

    QFont font = option.font;
    font.setBold(look.emphasised);
    painter->setFont(font);
    painter->setPen(look.emphasised ? kFocusedText : palette.color(QPalette::Text));
    const QRect textRect = rect.adjusted(4, 0, -2, 0);
    const QString text = index.data(Qt::DisplayRole).toString();
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                      QFontMetrics(font).elidedText(text, Qt::ElideRight, textRect.width()));
    painter->restore();
}

QSize LineRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(kRowHeight);
    return size;
}

void setupLineView(QTreeView* view, LineListModel* model)
{
    view->setModel(model);
    view->setItemDelegate(new LineRowDelegate(view));
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);
    // The row with the focus is shown by its colours alone: no focus frame, neither over the
    // whole row (drawn by the view) nor over a cell (the delegate draws none).
    view->setAllColumnsShowFocus(false);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSortingEnabled(false);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    new FocusArrivalGuard(view);

    QHeaderView* header = view->header();
    header->setVisible(true);
    header->setSectionsClickable(true);
    header->setSectionsMovable(true);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSortIndicatorShown(true);
    header->setFixedHeight(kHeaderHeight);
    for (int column = 0; column < LineListModel::ColumnCount; ++column) {
        header->resizeSection(column, kColumnWidths[column]);
    }
    header->setSortIndicator(model->sortColumn(), model->sortOrder());
    QObject::connect(
        model, &LineListModel::sortKeyChanged, header,
        [header](int column, Qt::SortOrder order) { header->setSortIndicator(column, order); });
}

} // namespace qv::catalogue
