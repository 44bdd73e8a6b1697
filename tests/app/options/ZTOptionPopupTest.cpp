#include "options/ZTOptionPopup.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QImage>
#include <QPainter>

// Items are drawn on their title background; a menu's opening asks the validator for each item.
TEST(ZTOptionPopup, ValidatesOnOpeningAndDrawsThePill) {
  ZTOptionPopup popup;
  popup.resize(200, 25);
  popup.addItemWithTag("x2", 2);
  popup.addItemWithTag("720P ( HD )", 101);
  int asked = 0;
  popup.setValidator([&](ZTOptionPopup* p, int index) {
    ++asked;
    p->setBackground(index, p->tagAt(index) > 100 ? "ApplicationThemeColorGreen" : "ApplicationThemeColorOrange");
    return p->tagAt(index) != 101;
  });
  popup.showPopup();
  popup.hidePopup();
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(popup.isItemEnabled(0));
  EXPECT_FALSE(popup.isItemEnabled(1));

  QImage image(200, 22, QImage::Format_ARGB32);
  image.fill(Qt::black);
  QPainter painter(&image);
  QStyleOptionViewItem option;
  option.rect = QRect(0, 0, 200, 22);
  option.font = popup.font();
  popup.view()->itemDelegate()->paint(&painter, option, popup.model()->index(0, 0));
  painter.end();
  EXPECT_EQ(popup.view()->itemDelegate()->sizeHint(option, popup.model()->index(0, 0)).height(), 22);
  EXPECT_EQ(QColor(image.pixel(9, 3)).name(), QColor("#F29A38").name()) << "the orange pill";
}
