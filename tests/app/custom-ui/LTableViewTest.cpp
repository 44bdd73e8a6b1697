/*
 * Tests a table view and its header strip: which row a context menu is requested for, how the
 * background panel is shaped with and without rows, how a placeholder widget covers the viewport,
 * and how the header lays out its buttons. Table sets up two 30-point rows in a shown 300 x 200
 * view, and the row and panel checks rest on those sizes. Events are sent to the viewport, from
 * which the scroll area passes them on to the table.
 */
#include "custom-ui/LTableView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QStandardItemModel>

#include "Utilities/ZTAssets.h"
#include "custom-ui/MouseOverButton.h"

namespace {

// Notes the row asked for and returns null, so no menu opens and the test is not held up by a
// popup.
struct MenuRecorder : LTableViewDelegate {
  QMenu* tableviewMenuForRow(LTableView*, int row) override {
    rows.push_back(row);
    return nullptr;
  }
  std::vector<int> rows;
};

struct Table {
  Table() {
    for (int i = 0; i < 2; ++i) model.appendRow(new QStandardItem(QStringLiteral("task")));
    table.setModel(&model);
    table.verticalHeader()->setDefaultSectionSize(30);
    table.resize(300, 200);
    table.setHeaderView(new LTableHeaderView);
    table.show();
  }
  // Declared before the table so that it outlives it: setModel does not take ownership.
  QStandardItemModel model;
  LTableView table;
};

void RightClick(LTableView& table, QPoint viewportPoint) {
  // The event needs the position twice, relative to the viewport and on the screen.
  QContextMenuEvent event(QContextMenuEvent::Mouse, viewportPoint, table.viewport()->mapToGlobal(viewportPoint));
  QApplication::sendEvent(table.viewport(), &event);
}

TEST(LTableViewTest, ContextMenuAsksForTheRowUnderThePointer) {
  Table t;
  RightClick(t.table, {10, 5});  // the table's own handler: the event reaches it through the viewport
  MenuRecorder recorder;
  t.table.setMenuDelegate(&recorder);
  // The rows cover y 0 to 60, so 45 falls in row 1, while 150 lies below the last row and is
  // reported as -1.
  RightClick(t.table, {10, 45});
  RightClick(t.table, {10, 150});
  EXPECT_EQ(recorder.rows, (std::vector<int>{1, -1}));
}

TEST(LTableViewTest, PanelCornersFollowWhetherRowsShow) {
  Table t;
  const QColor fill = ZTNamedColor(QStringLiteral("TaskMainBackgroundColor"));
  const QSize viewport = t.table.viewport()->size();
  // With rows the top-right corner is square and the panel spans the full height.
  EXPECT_TRUE(t.table.PanelPath(true).contains(QPointF(viewport.width() - 1.5, 0.5)));
  // Without rows the corner is cut off and the strip at y 0.5 is outside the panel as well.
  EXPECT_FALSE(t.table.PanelPath(false).contains(QPointF(viewport.width() - 1.5, 1.5)));
  EXPECT_FALSE(t.table.PanelPath(false).contains(QPointF(10, 0.5)));
  // Emptying the model makes the next paint use the shape for no rows.
  t.model.clear();
  const QImage picture = t.table.viewport()->grab().toImage();
  EXPECT_EQ(picture.pixelColor(100, 100), fill);
  // The dark edge shows one point left of nothing and the light one right: the bevel.
  EXPECT_NE(picture.pixelColor(viewport.width() - 1, 100), fill);
}

TEST(LTableViewTest, BackgroundViewFillsTheVisibleAreaUntilCleared) {
  Table t;
  // Declared after the table, so it is destroyed first and detaches itself. If it outlived the
  // viewport as a child, the viewport would try to delete an object on the stack.
  QWidget placeholder;
  t.table.setBackgroundView(&placeholder);
  EXPECT_EQ(placeholder.parentWidget(), t.table.viewport());
  EXPECT_EQ(placeholder.geometry(), t.table.viewport()->rect());
  // The placeholder has to follow later resizes, not just take the size it found when it was set.
  t.table.resize(400, 300);
  EXPECT_EQ(placeholder.geometry(), t.table.viewport()->rect());
  t.table.setBackgroundView(nullptr);
  EXPECT_EQ(placeholder.parentWidget(), nullptr);
}

TEST(LTableHeaderViewTest, ButtonsSitFromTheRightWithTheirTitles) {
  LTableHeaderView header;
  header.resize(600, 20);
  header.show();  // a hidden widget gets its resize at show
  EXPECT_EQ(header.clearAllButton()->title(), QStringLiteral("Clear All"));
  EXPECT_EQ(header.startAllButton()->title(), QStringLiteral("Start all"));
  const QRect clear = header.clearAllButton()->geometry();
  // QRect::right() is x + width - 1, hence the + 1 in these checks. Each item is placed 8 points
  // left of the one before it, starting from the right edge.
  EXPECT_EQ(clear.right() + 1, 600 - 8);
  EXPECT_EQ(clear.width(), header.clearAllButton()->sizeHint().width() + 5);
  EXPECT_EQ(header.deleteCompletedButton()->geometry().right() + 1, clear.left() - 8);
  EXPECT_EQ(header.sepLine()->geometry().right() + 1, header.deleteCompletedButton()->geometry().left() - 8);
  EXPECT_EQ(header.stopAllButton()->geometry().right() + 1, header.sepLine()->geometry().left() - 8);
  EXPECT_EQ(header.startAllButton()->geometry().right() + 1, header.stopAllButton()->geometry().left() - 8);
  EXPECT_EQ(header.informationLabel()->geometry(), QRect(5, 2, 500, 16));
  header.resize(800, 20);
  EXPECT_EQ(header.clearAllButton()->geometry().right() + 1, 800 - 8);
  header.setPreferredHeight(40);
  // The request for 40 has no effect; the strip stays 20 high.
  EXPECT_EQ(header.preferredHeight(), 20);
  // The pressed and pointer-over looks of "Clear completed tasks" come from the swapped assets.
  EXPECT_EQ(header.deleteCompletedButton()->alternateImage(), ZTNamedImage(QStringLiteral("VETaskClearSelectedOn")));
}

}  // namespace
