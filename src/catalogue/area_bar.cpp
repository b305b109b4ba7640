// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/area_bar.h"

#include "catalogue/catalogue_texts.h"

#include <QFrame>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv::catalogue {

AreaBar::AreaBar(QWidget* parent)
  : QScrollArea(parent)
  , m_inner(new QWidget)
  , m_layout(new QVBoxLayout(m_inner))
{
    setObjectName(QStringLiteral("sb"));
    setToolTip(QString::fromUtf8(kAreaBarHint));
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    m_layout->setContentsMargins(kBorderWidth, kBorderWidth, kBorderWidth, kBorderWidth);
    m_layout->setSpacing(0);
    m_layout->addStretch(1);
    setWidget(m_inner);
}

void AreaBar::clear()
{
    for (QAbstractButton* b : m_buttons) {
        m_layout->removeWidget(b);
        delete b;
    }
    m_buttons.clear();
    // Each title also carries an empty page; remove those too.
    const QList<QFrame*> pages =
        m_inner->findChildren<QFrame*>(QStringLiteral("Temptyframe"), Qt::FindDirectChildrenOnly);
    for (QFrame* page : pages) {
        delete page;
    }
}

QAbstractButton* AreaBar::addItem(const QString& caption)
{
    auto* button = new QToolButton(m_inner);
    button->setText(caption);
    button->setObjectName(QStringLiteral("sbItem"));
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setFixedHeight(kTitleHeight);
    button->setAutoRaise(false);
    auto* page = new QFrame(m_inner); // the title's page is empty and takes no room
    page->setObjectName(QStringLiteral("Temptyframe"));
    page->setFixedSize(0, 0);
    const int index = count();
    m_layout->insertWidget(m_layout->count() - 1, button); // before the closing stretch
    m_buttons.push_back(button);
    connect(button, &QToolButton::clicked, this, [this, index] { emit itemClicked(index); });
    return button;
}

QAbstractButton* AreaBar::button(int index) const
{
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    return m_buttons[static_cast<std::size_t>(index)];
}

void AreaBar::setHighlighted(int index, bool bold)
{
    QAbstractButton* b = button(index);
    if (!b) {
        return;
    }
    QFont font = b->font();
    font.setBold(bold);
    b->setFont(font);
    QPalette palette = b->palette();
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::WindowText));
    b->setPalette(palette);
}

bool AreaBar::isHighlighted(int index) const
{
    const QAbstractButton* b = button(index);
    return b && b->font().bold();
}

} // namespace qv::catalogue
