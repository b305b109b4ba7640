// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/area_bar.h"

#include "catalogue/catalogue_texts.h"
#include "common/text_helpers.h"

#include <QFrame>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>

namespace qv::catalogue {

AreaBar::AreaBar(QWidget* parent)
  : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("sb"));
    setToolTip(QString::fromUtf8(kAreaBarHint));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    // One arrow click scrolls exactly one title.
    verticalScrollBar()->setSingleStep(kTitleHeight);
    // This sets the range even while there are no titles, so the scroll bar starts hidden under
    // the as-needed policy.
    updateScrollRange();
}

void AreaBar::clear()
{
    setItems({});
}

void AreaBar::setItems(const QStringList& captions)
{
    m_captions = captions;
    // m_bold runs parallel to m_captions, one flag per title, all false.
    m_bold.assign(static_cast<std::size_t>(m_captions.size()), false);
    // Every slot forgets its title, so a click before placeButtons runs reports nothing stale.
    std::fill(m_shown.begin(), m_shown.end(), -1);
    verticalScrollBar()->setValue(0);
    updateScrollRange();
    placeButtons();
}

void AreaBar::addItem(const QString& caption)
{
    m_captions.append(caption);
    m_bold.push_back(false);
    updateScrollRange();
    const int index = count() - 1;
    // Example: with the first visible title at 5 and 8 buttons, a new title at 12 is placed
    // because 12 < 13, and one at 20 is not.
    if (index < firstVisible() + static_cast<int>(m_buttons.size())) {
        placeButtons(); // only when the new title lands in view
    }
}

QString AreaBar::caption(int index) const
{
    // QStringList::value gives an empty string for a position outside the list.
    return m_captions.value(index);
}

int AreaBar::firstVisible() const
{
    // Example: a scroll value of 65 gives an offset of 62 and 62 / 30 = 2. The clamp keeps the
    // result at 0 when the bar is empty.
    const int offset = verticalScrollBar()->value() - kBorderWidth;
    return std::clamp(offset > 0 ? offset / kTitleHeight : 0, 0, std::max(0, count() - 1));
}

QAbstractButton* AreaBar::button(int index)
{
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    // Scroll as little as needed to show the whole title.
    const int top = kBorderWidth + index * kTitleHeight;
    // Example: title 4 has its top at 3 + 120 = 123. With a viewport 100 high and the value at 0,
    // 153 > 100, so the value becomes 53.
    const int height = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    if (top < bar->value()) {
        bar->setValue(top);
    } else if (top + kTitleHeight > bar->value() + height) {
        bar->setValue(top + kTitleHeight - height);
    }
    // setValue moves the buttons only when the value changes, so this call also covers a title
    // that was already in view.
    placeButtons();
    const int slot = index - firstVisible();
    // The result stays null when the title is still past the buttons, as with a viewport too small
    // to hold it.
    if (slot < 0 || slot >= static_cast<int>(m_buttons.size())) {
        return nullptr;
    }
    return m_buttons[static_cast<std::size_t>(slot)];
}

void AreaBar::setHighlighted(int index, bool bold)
{
    if (index < 0 || index >= count()) {
        return;
    }
    m_bold[static_cast<std::size_t>(index)] = bold;
    // Only a button showing this title right now is redrawn; the rest take the weight the next
    // time placeButtons runs.
    for (std::size_t slot = 0; slot < m_buttons.size(); ++slot) {
        if (m_shown[slot] == index) {
            showTitle(m_buttons[slot], index);
        }
    }
}

bool AreaBar::isHighlighted(int index) const
{
    return index >= 0 && index < count() && m_bold[static_cast<std::size_t>(index)];
}

void AreaBar::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    placeButtons();
}

void AreaBar::scrollContentsBy(int, int)
{
    // The base class is not called, so the viewport is not scrolled; each button is given an
    // absolute position instead.
    placeButtons(); // the buttons move to the titles now in view instead of the viewport scrolling
}

void AreaBar::updateScrollRange()
{
    // Example: 10 titles give 6 + 300 = 306. With a viewport 200 high, the range is 0 to 106.
    const int content = 2 * kBorderWidth + count() * kTitleHeight;
    const int height = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    // A page step of at least 1 holds even while the viewport has no height.
    bar->setPageStep(std::max(1, height));
    bar->setRange(0, std::max(0, content - height));
}

QAbstractButton* AreaBar::makeButton(int slot)
{
    // Each button is a child of the viewport, so it is clipped at the viewport's edges.
    auto* button = new QToolButton(viewport());
    button->setObjectName(QStringLiteral("sbItem"));
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(false);
    QPalette palette = button->palette();
    // The caption takes the window-text colour instead of the button-text colour.
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::WindowText));
    button->setPalette(palette);
    auto* page = new QFrame(button); // the title's page is empty and takes no room
    page->setObjectName(QStringLiteral("Temptyframe"));
    page->setFixedSize(0, 0);
    // The slot is captured rather than a title, and the title is looked up at click time, so a
    // reused button reports what it shows now. A hidden slot holds -1 and emits nothing.
    connect(button, &QToolButton::clicked, this, [this, slot] {
        const int index = m_shown[static_cast<std::size_t>(slot)];
        if (index >= 0) {
            emit itemClicked(index);
        }
    });
    return button;
}

void AreaBar::showTitle(QAbstractButton* button, int index)
{
    // setText and setFont are called only when something changed, which spares a relayout on each
    // scroll step.
    const QString text = ShownServiceText(m_captions.at(index));
    if (button->text() != text) {
        button->setText(text);
    }
    const bool bold = m_bold[static_cast<std::size_t>(index)];
    if (button->font().bold() != bold) {
        QFont font = button->font();
        font.setBold(bold);
        button->setFont(font);
    }
}

void AreaBar::placeButtons()
{
    const int height = viewport()->height();
    const int width = std::max(0, viewport()->width() - 2 * kBorderWidth);
    // This is the titles a view can cut into, plus one for a title cut at both ends. Example: a
    // height of 100 gives (100 + 29) / 30 = 4, plus 1 = 5 slots.
    const int slotCount = std::max(1, (height + kTitleHeight - 1) / kTitleHeight + 1);
    // Buttons are only ever added. When the viewport shrinks, the spare ones are hidden below.
    while (static_cast<int>(m_buttons.size()) < slotCount) {
        m_buttons.push_back(makeButton(static_cast<int>(m_buttons.size())));
        m_shown.push_back(-1);
    }
    const int scroll = verticalScrollBar()->value();
    const int first = firstVisible();
    for (std::size_t slot = 0; slot < m_buttons.size(); ++slot) {
        QAbstractButton* button = m_buttons[slot];
        const int index = first + static_cast<int>(slot);
        if (index >= count() || static_cast<int>(slot) >= slotCount) {
            m_shown[slot] = -1;
            button->hide();
            continue;
        }
        m_shown[slot] = index;
        showTitle(button, index);
        // Example: title 3 at a scroll value of 65 sits at y = 3 + 90 - 65 = 28.
        button->setGeometry(kBorderWidth, kBorderWidth + index * kTitleHeight - scroll, width,
                            kTitleHeight);
        button->show();
    }
}

} // namespace qv::catalogue
