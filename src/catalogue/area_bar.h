// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractScrollArea>
#include <QStringList>
#include <vector>

class QAbstractButton;

namespace qv::catalogue {

// The vertical bar of area title buttons, one per area, in list order; it scrolls when the areas
// do not fit. Clicking a title reports its position. The selected title is shown in bold.
//
// Only the titles in view exist as buttons: the bar keeps the captions and lets a few buttons
// show whichever titles the scroll position brings into view. A catalogue of many thousands of
// areas therefore costs no more to show or scroll than one that fits the bar.
class AreaBar final : public QAbstractScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AreaBar)

public:
    static constexpr int kTitleHeight = 30;
    static constexpr int kBorderWidth = 3;

    explicit AreaBar(QWidget* parent = nullptr);

    void clear();
    // Replaces every title with these captions, in order, none highlighted.
    void setItems(const QStringList& captions);
    // Adds a title at the end.
    void addItem(const QString& caption);
    int count() const { return static_cast<int>(m_captions.size()); }
    QString caption(int index) const;
    // Brings the title at a position into view and returns the button that shows it; null
    // outside the bar.
    QAbstractButton* button(int index);
    // Bold or normal caption, in the window-text colour.
    void setHighlighted(int index, bool bold);
    bool isHighlighted(int index) const;
    // The position of the first title in view.
    int firstVisible() const;

signals:
    void itemClicked(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateScrollRange();
    // Puts the buttons over the titles in view and gives them their captions and weights.
    void placeButtons();
    QAbstractButton* makeButton(int slot);
    void showTitle(QAbstractButton* button, int index);

    QStringList m_captions;
    std::vector<bool> m_bold;
    std::vector<QAbstractButton*> m_buttons; // button k shows title firstVisible() + k
    std::vector<int> m_shown;                // the title each button shows, -1 for none
};

} // namespace qv::catalogue
