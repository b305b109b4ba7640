// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>

namespace qv::ui {

// A one-line label of a fixed width whose text may be longer than the width (a dial error with
// its explanation, a long line name): it shows the text cut at the right end with "…" instead
// of clipped in the middle of a word, and the whole text as its tooltip when it is cut.
// text() stays the whole text.
class ElidedLabel : public QLabel
{
public:
    using QLabel::QLabel;

    // What the label shows at its present width and font.
    QString shownText() const;
    bool elided() const { return shownText() != text(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};

} // namespace qv::ui
