// SPDX-License-Identifier: GPL-3.0-or-later
// The look of the skin as drawn: the highlighted item of an open drop-down list must be readable.
#include "app/skin.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QItemSelectionModel>
#include <QMap>
#include <QPixmap>
#include <QStyle>
#include <gtest/gtest.h>

namespace {

// The colour that covers most of a rectangle of the image (the background of that area).
QRgb dominantColour(const QImage& image, const QRect& area)
{
    QMap<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return best;
}

// The largest difference in grey level between the background and any pixel of the area: text
// drawn on it shows up as pixels far from the background.
int strongestContrast(const QImage& image, const QRect& area, QRgb background)
{
    int strongest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            strongest = std::max(strongest, std::abs(qGray(image.pixel(x, y)) - qGray(background)));
        }
    }
    return strongest;
}

class SkinTest : public ::testing::Test
{
protected:
    SkinTest() { qApp->setStyleSheet(qv::app::skinStyleSheet()); }
    ~SkinTest() override { qApp->setStyleSheet(QString()); }
};

// Hints show at once, also through the style sheet that wraps the style.
TEST(SkinHints, ShowAtOnce)
{
    qv::app::applySkin(*qApp);
    const QStyle* style = QApplication::style();
    EXPECT_EQ(style->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 0);
    EXPECT_EQ(style->styleHint(QStyle::SH_ToolTip_FallAsleepDelay), 100);
    qApp->setStyleSheet(QString());
}

TEST_F(SkinTest, HighlightedItemOfAnOpenListIsReadableAndStandsOut)
{
    QWidget window;
    window.resize(320, 200);
    auto* list = new QComboBox(&window);
    list->setGeometry(10, 10, 220, 22);
    list->addItems(
        {QStringLiteral("上海电信01"), QStringLiteral("HK-1 line"), QStringLiteral("English")});
    window.show();
    list->showPopup();
    QAbstractItemView* view = list->view();
    // The item under the pointer is the selected one of the open list.
    const QModelIndex highlighted = view->model()->index(1, 0);
    view->selectionModel()->setCurrentIndex(highlighted, QItemSelectionModel::ClearAndSelect);
    QApplication::processEvents();

    const QImage image = view->viewport()->grab().toImage();
    const QRect highlightedRow =
        view->visualRect(highlighted).intersected(QRect(QPoint(0, 0), image.size()));
    const QRect plainRow =
        view->visualRect(view->model()->index(2, 0)).intersected(QRect(QPoint(0, 0), image.size()));
    ASSERT_FALSE(highlightedRow.isEmpty());
    ASSERT_FALSE(plainRow.isEmpty());

    const QRgb highlight = dominantColour(image, highlightedRow);
    EXPECT_GE(strongestContrast(image, highlightedRow, highlight), 120)
        << "the highlighted item's text does not stand out from its background";
    EXPECT_NE(highlight, dominantColour(image, plainRow))
        << "the highlighted item looks like every other item";
    list->hidePopup();
}

} // namespace
