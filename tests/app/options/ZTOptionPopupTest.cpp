#include "options/ZTOptionPopup.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCursor>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include "Utilities/ZTAssets.h"
#include "app/options/WidgetEvents.h"

// An item's view draws its row: the badge in the colour the validation gives, which a menu's
// opening asks for each item; a disabled row neither lights up nor is chosen by a click.
TEST(ZTOptionPopup, ValidatesOnOpeningAndRowsAreDrawnByTheirViews) {
  ZTOptionPopup popup;
  popup.resize(200, 25);
  popup.show();
  popup.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&popup));
  popup.addItemWithTag("x2", 2);
  popup.addItemWithTag("720P ( HD )", 101);
  popup.addItemWithTag("plain", 7);
  for (int i : {0, 1}) popup.setMenuItemView(i);
  int asked = 0;
  popup.setValidator([&](ZTOptionPopup* p, int index) {
    ++asked;
    p->setBackground(index, p->tagAt(index) > 100 ? "ApplicationThemeColorGreen" : "ApplicationThemeColorOrange");
    return p->tagAt(index) != 101;
  });
  // The list opens over the button: the pointer starts away from it, whatever ran before.
  QCursor::setPos(popup.mapToGlobal(QPoint(popup.width() + 200, 200)));
  ASSERT_TRUE(optionstest::OpenMenu(&popup));
  EXPECT_EQ(asked, 3);
  EXPECT_TRUE(popup.isItemEnabled(0));
  EXPECT_FALSE(popup.isItemEnabled(1));
  EXPECT_FALSE(popup.itemView(2)) << "a plain item has no view";

  QAbstractItemView* list = popup.view();
  auto row = [&](int index) { return list->visualRect(popup.model()->index(index, 0)); };
  EXPECT_EQ(row(0).height(), 22);
  auto pixel = [&](const QPoint& at) { return list->viewport()->grab().toImage().pixelColor(at).rgb(); };
  EXPECT_EQ(pixel(row(0).topLeft() + QPoint(10, 11)), QColor("#F29A38").rgb()) << "the orange badge";
  EXPECT_EQ(pixel(row(1).topLeft() + QPoint(10, 11)), QColor("#3FB46A").rgb()) << "the green badge";

  const QPoint end0 = row(0).topLeft() + QPoint(row(0).width() - 6, 11);
  const QPoint end1 = row(1).topLeft() + QPoint(row(1).width() - 6, 11);
  const QRgb unlit = pixel(end0);
  EXPECT_NE(unlit, ZTSystemHighlightColor().rgb());
  QTest::mouseMove(list->viewport(), row(0).center());
  EXPECT_EQ(pixel(end0), ZTSystemHighlightColor().rgb());
  QTest::mouseMove(list->viewport(), row(1).center());
  EXPECT_EQ(pixel(end0), unlit) << "the pointer left it";
  EXPECT_NE(pixel(end1), ZTSystemHighlightColor().rgb()) << "disabled: not lit";
  QSignalSpy chosen(&popup, &ZTOptionPopup::popupAction);
  optionstest::ClickInMenu(list, row(1).center());
  EXPECT_TRUE(list->isVisible()) << "a click on a disabled row leaves the menu open";
  EXPECT_EQ(chosen.count(), 0);
  optionstest::ClickInMenu(list, row(0).center());
  EXPECT_FALSE(list->isVisible());
  EXPECT_EQ(chosen.count(), 1);
  EXPECT_EQ(popup.selectedTag(), 2);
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
