/*
 * Tests custom menu rows, both inside a real popup menu and alone. The fixture puts a row into a
 * QWidgetAction, so a click can be followed from the widget to the action's triggered signal and
 * to the closing of the menu. Highlights are checked by painting the row and comparing pixels with
 * the system highlight colour. Rows that need no menu are built directly and switched between
 * valid and not valid.
 */
#include "ControlTestSupport.h"
#include "custom-ui/ZTMenuItemView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <QCheckBox>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWidgetAction>

#include "Utilities/ZTAssets.h"
#include "custom-ui/LColorView.h"

namespace {

using controltest::Enter;

// A shown menu holding the view in a QWidgetAction, the application active.
template <class View>
struct MenuFixture {
  // The order matters: the application is made active first, and the view is in its action and
  // knows it before the menu pops up. setDefaultWidget passes ownership of the view to the action,
  // which belongs to the menu, so tests hand in a new view and never delete it. popup returns at
  // once, unlike exec, so the test can go on.
  explicit MenuFixture(View* v) : view(v) {
    anchor.show();
    anchor.activateWindow();
    active = QTest::qWaitForWindowActive(&anchor);
    action = new QWidgetAction(&menu);
    action->setDefaultWidget(view);
    menu.addAction(action);
    view->setMenuItem(action);
    menu.popup(QPoint(10, 10));
    exposed = menu.isVisible();
  }
  QWidget anchor;
  QMenu menu;
  // Not owned; it lives as long as the action in the menu.
  View* view;
  QWidgetAction* action = nullptr;
  bool active = false, exposed = false;
};

TEST(ZTMenuItemViewTest, HighlightNeedsTheItemHighlightedAndAClickTriggersIt) {
  MenuFixture<ZTMenuItemView> f(new ZTMenuItemView(QRect(0, 0, 260, 24)));
  ASSERT_TRUE(f.active && f.exposed);
  f.view->resize(260, 24);
  EXPECT_EQ(f.view->titleBGView()->geometry(), QRect(8, 3, int(ZTMenuItemView::BadgeWidth()), 20));
  Enter(*f.view);
  ASSERT_TRUE(f.view->isPointerInside());
  // The pointer is still inside, yet without an active action no highlight may be painted: both
  // conditions are needed.
  f.menu.setActiveAction(nullptr);
  EXPECT_EQ(controltest::Paint(*f.view).pixelColor(f.view->width() - 6, 12).alpha(), 0);
  f.menu.setActiveAction(f.action);
  // Sampled 6 pixels from the right edge, away from the title.
  EXPECT_EQ(controltest::Paint(*f.view).pixelColor(f.view->width() - 6, 12).rgb(), ZTSystemHighlightColor().rgb());
  QSignalSpy triggered(f.action, &QAction::triggered);
  QTest::mouseClick(f.view, Qt::LeftButton);
  EXPECT_EQ(triggered.count(), 1);
  EXPECT_FALSE(f.menu.isVisible());
}

// A click on a row that is not valid sets the highlighted flag but neither triggers the action nor
// closes the menu. The flag is painted once the row becomes valid, as the two samples at x = 100
// show.
TEST(ZEMenuItemViewTest, DisabledItemHighlightsOnAClickButPerformsNothing) {
  MenuFixture<ZEMenuItemView> f(new ZEMenuItemView(QRect(0, 0, 200, 24)));
  ASSERT_TRUE(f.active && f.exposed);
  QSignalSpy triggered(f.action, &QAction::triggered);
  QTest::mouseClick(f.view, Qt::LeftButton);
  EXPECT_TRUE(f.view->highlighted());
  EXPECT_EQ(triggered.count(), 0);
  EXPECT_TRUE(f.menu.isVisible());
  EXPECT_EQ(controltest::Paint(*f.view).pixelColor(100, 12).alpha(), 0);  // not valid: no highlight drawn
  f.view->makeMenuItemValidate(true);
  EXPECT_EQ(controltest::Paint(*f.view).pixelColor(100, 12).rgb(), ZTSystemHighlightColor().rgb());
  EXPECT_EQ(controltest::Paint(*f.view).pixelColor(2, 12).alpha(), 0);  // 5 points in at each side
  QTest::mouseClick(f.view, Qt::LeftButton);
  EXPECT_EQ(triggered.count(), 1);
  EXPECT_FALSE(f.menu.isVisible());
}

TEST(ZTIconMenuItemViewTest, DisabledWithoutADisabledImageShowsTheEnabledOneInGrey) {
  QImage icon(16, 16, QImage::Format_ARGB32_Premultiplied);
  icon.fill(Qt::red);
  // The last argument is a null disabled image, so the red icon has to serve both states and just
  // the title colour tells them apart.
  ZTIconMenuItemView view(QStringLiteral("Show in Folder"), icon, QImage());
  EXPECT_EQ(view.size(), QSize(250, 24));
  EXPECT_FALSE(view.validate());
  EXPECT_EQ(view.iconView()->pixmap().toImage().pixelColor(8, 8), QColor(Qt::red));
  EXPECT_EQ(view.titleLabel()->palette().color(QPalette::WindowText), ZTIconMenuItemView::TertiaryLabelColour());
  view.setValidate(true);
  EXPECT_EQ(view.titleLabel()->palette().color(QPalette::WindowText), ZTSystemTextColor());
}

// A refused item still reads: its title stands out from the menu it is drawn on.
TEST(ZTIconMenuItemViewTest, ADisabledTitleIsVisibleOnTheMenu) {
  MenuFixture<ZTIconMenuItemView> f(new ZTIconMenuItemView(QStringLiteral("WWWW"), QImage(), QImage()));
  ASSERT_TRUE(f.exposed);
  f.view->makeMenuItemValidate(false);
  // Grabs the whole menu and not only the row, so the title is compared with the ground it is
  // really drawn on.
  const QImage picture = f.menu.grab().toImage();
  // Moves the label's rectangle from the row's coordinates to those of the menu, which the picture
  // uses.
  const QRect title = f.view->titleLabel()->geometry().translated(f.view->mapTo(&f.menu, QPoint()));
  const QColor ground = f.menu.palette().color(QPalette::Window);
  int strongest = 0;
  for (int y = title.top(); y <= title.bottom(); ++y) {
    for (int x = title.left(); x <= title.right(); ++x) {
      const QColor c = picture.pixelColor(x, y);
      // Keeps the largest difference in grey level from the menu's background, so one well-covered
      // glyph pixel is enough to reach the 40 required below.
      strongest = std::max(strongest, std::abs(qGray(c.rgb()) - qGray(ground.rgb())));
    }
  }
  EXPECT_GE(strongest, 40);
}

TEST(VETrackItemViewTest, HighlightLeavesTheCheckBoxUncovered) {
  VETrackItemView view(QRect(0, 0, 200, 24));
  view.setValidate(true);
  view.setHighlighted(true);
  EXPECT_EQ(view.checkBtn()->geometry(), QRect(5, 2, 20, 20));
  const QImage picture = controltest::Paint(view);
  EXPECT_EQ(picture.pixelColor(100, 12).rgb(), ZTSystemHighlightColor().rgb());
  // The check box ends at x = 25, and (27, 2) lies between it and the highlight.
  EXPECT_NE(picture.pixelColor(27, 2).rgb(), ZTSystemHighlightColor().rgb());  // the rounded start at 29
  VEToolItemView tools(QRect(0, 0, 220, 24));
  EXPECT_TRUE(tools.selectAllButton()->isTristate());
  EXPECT_EQ(tools.selectAllButton()->x(), 5);
  // QRect::right() is x + width - 1, so the 1 is added back. The edge at 215 leaves 5 of the 220
  // free, matching the 5 on the left.
  EXPECT_EQ(tools.resetAudioTrackBtn()->geometry().right() + 1, 215);
  EXPECT_FALSE(tools.validate());
}

}  // namespace
