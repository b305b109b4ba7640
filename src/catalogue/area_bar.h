// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QScrollArea>
#include <vector>

class QAbstractButton;
class QVBoxLayout;

namespace qv::catalogue {

// The vertical bar of area title buttons, one per area, in list order; it scrolls when the areas
// do not fit. Clicking a title reports its position. The selected title is shown in bold.
class AreaBar final : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AreaBar)

public:
    static constexpr int kTitleHeight = 30;
    static constexpr int kBorderWidth = 3;

    explicit AreaBar(QWidget* parent = nullptr);

    void clear();
    // Adds a title at the end and returns its button.
    QAbstractButton* addItem(const QString& caption);
    int count() const { return static_cast<int>(m_buttons.size()); }
    // The title button at a position, or null outside the bar.
    QAbstractButton* button(int index) const;
    // Bold or normal caption, in the window-text colour.
    void setHighlighted(int index, bool bold);
    bool isHighlighted(int index) const;

signals:
    void itemClicked(int index);

private:
    QWidget* m_inner;
    QVBoxLayout* m_layout;
    std::vector<QAbstractButton*> m_buttons;
};

} // namespace qv::catalogue
