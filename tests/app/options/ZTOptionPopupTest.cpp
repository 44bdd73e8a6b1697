#include "options/ZTOptionPopup.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>

#include "app/options/WidgetEvents.h"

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

// A choice by mouse or keyboard is reported, the selected item's too; an item the validator
// turned off can be neither chosen with a click nor reached with the keys.
TEST(ZTOptionPopup, ReportsChoicesByMouseAndKeysButNotDisabledItems) {
  ZTOptionPopup popup;
  popup.resize(200, 25);
  popup.show();
  for (int tag : {10, 20, 30, 40}) popup.addItemWithTag(QString("item %1").arg(tag), tag);
  popup.setValidator([](ZTOptionPopup* p, int index) { return p->tagAt(index) != 30; });
  QSignalSpy chosen(&popup, &ZTOptionPopup::popupAction);

  ASSERT_TRUE(optionstest::ChooseItem(&popup, 20));
  EXPECT_EQ(chosen.count(), 1);
  ASSERT_TRUE(optionstest::ChooseItem(&popup, 20));
  EXPECT_EQ(chosen.count(), 2) << "the selected item chosen again";
  ASSERT_TRUE(optionstest::ChooseItemByKeys(&popup, 40));
  EXPECT_EQ(chosen.count(), 3);
  EXPECT_EQ(popup.selectedTag(), 40);

  EXPECT_FALSE(optionstest::ChooseItemByKeys(&popup, 30));
  EXPECT_EQ(chosen.count(), 3);
  EXPECT_FALSE(optionstest::ChooseItem(&popup, 30));
  EXPECT_EQ(popup.selectedTag(), 40) << "a click on a disabled item leaves the choice";
}
