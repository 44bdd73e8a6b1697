/*
 * Checks a strip of tags in which the fixed Zentiq and .format enclose the tags a user ticks:
 * order, wrapping, colours, and reordering by drag. Positions in the list count the fixed tags, so
 * the first user tag is at index 1, and a gap index names the place in front of the tag with that
 * index. Points and frames measure y upward from the bottom. A drag runs through BeginDragging,
 * draggingUpdated and draggingEnded in that order; the drop changes the list at once while the
 * labels slide to their places afterwards.
 */
#include "custom-ui/LTagListView.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QPropertyAnimation>
#include <QTest>

#include "Utilities/ZTAssets.h"

namespace {

class LTagListViewTest : public ::testing::Test {
 protected:
  void SetUp() override { view.resize(600, 30); }
  // Reads where the label is now, so during a slide it gives a position on the way, not the final
  // one.
  QRectF Frame(const char* title) { return view.LabelFrame(view.labelWithTitle(QString::fromLatin1(title))); }
  LTagListView view;
};

TEST_F(LTagListViewTest, UserTagsGoBetweenTheFixedOnesInTheOrderTicked) {
  EXPECT_EQ(view.currentSelectedLists(), (QStringList{"Zentiq", ".format"}));
  view.appendTag("Name", true);
  view.appendTag("Date", true);
  EXPECT_EQ(view.currentSelectedLists(), (QStringList{"Zentiq", "Name", "Date", ".format"}));
  EXPECT_FALSE(view.labelWithTitle("Zentiq")->isDraggable());
  EXPECT_FALSE(view.labelWithTitle(".format")->isDraggable());
  EXPECT_TRUE(view.labelWithTitle("Name")->isDraggable());

  // One row, 7 up in a 30-point strip; 14 points apart, the last tag 2 after its predecessor.
  const QRectF zentiq = Frame("Zentiq"), name = Frame("Name"), date = Frame("Date"), format = Frame(".format");
  // A 16-point tag centred in the 30-point strip leaves (30 - 16) / 2 = 7 below it.
  EXPECT_EQ(zentiq.topLeft(), QPointF(6, 7));
  EXPECT_EQ(zentiq.height(), 16);
  EXPECT_EQ(name.x(), zentiq.right() + 14);
  EXPECT_EQ(date.x(), name.right() + 14);
  EXPECT_EQ(format.x(), date.right() + 2);

  // A tag ticked twice is listed twice on one label.
  view.appendTag("Name", true);
  EXPECT_EQ(view.currentSelectedLists().count("Name"), 2);
  // Removes the first occurrence only: Name, Date, Name becomes Date, Name.
  view.removeTag("Name");
  EXPECT_EQ(view.currentSelectedLists(), (QStringList{"Zentiq", "Date", "Name", ".format"}));
  view.clearTags();
  EXPECT_EQ(view.currentSelectedLists(), (QStringList{"Zentiq", ".format"}));
  // Clearing hides the label but keeps it, so it can still be looked up by title.
  EXPECT_FALSE(view.labelWithTitle("Name")->isVisible());
}

TEST_F(LTagListViewTest, TagsThatDoNotFitWrapToASecondRow) {
  view.resize(120, 40);  // off = 2.4: rows at 16.8 and 2.4, placed on whole points
  view.appendTag("Resolution", true);
  view.appendTag("Model", true);
  // The tolerances here and below absorb the rounding to whole points.
  EXPECT_NEAR(Frame("Zentiq").y(), 16.8, 0.5);
  // The wrapped row starts at x 20, not at the 6 where the first row starts.
  EXPECT_EQ(Frame("Model").x(), 20);
  EXPECT_EQ(Frame(".format").x(), Frame("Model").right() + 2);
  EXPECT_NEAR(Frame(".format").y(), 2.4, 1);
}

TEST_F(LTagListViewTest, FixedTagsHaveNoBackgroundAndSeparatorsPrecedeUserTagsOnly) {
  view.appendTag("Name", true);
  const QImage image = view.grab().toImage();
  // Turns an upward point into an image pixel: in a view 30 high, y 10 becomes row 30 - 10 - 1 =
  // 19. Image rows match points at a device pixel ratio of 1.
  auto at = [&](QPointF upward) { return image.pixelColor(int(upward.x()), int(view.height() - upward.y() - 1)); };
  const QColor strip = ZTNamedColor("PreferenceTextFieldBG");
  const QColor separator = ZTNamedColor("PreferenceFieldTextSecondBackground");
  const QRectF zentiq = Frame("Zentiq"), name = Frame("Name");
  EXPECT_EQ(at(zentiq.topLeft() + QPointF(0.5, 0.5)), strip);
  EXPECT_EQ(at(QPointF(name.x() + 1, name.center().y())), ZTNamedColor("PreferenceFieldTextBackground"));
  // The separator stands in the middle of the 14-point gap, 7 left of the tag. It colours the
  // pixel level with the tag's lower edge but not the one two points higher.
  EXPECT_EQ(at(QPointF(name.x() - 7, name.y())), separator);
  EXPECT_NE(at(QPointF(name.x() - 7, name.y() + 2)), separator);
}

TEST_F(LTagListViewTest, TheInsertionGapFollowsTheHalvesAndOffTagsTheNearestGap) {
  view.appendTag("Name", true);
  const QRectF name = Frame("Name");
  // One user tag: its halves only.
  EXPECT_EQ(view.flagPositionAtIndex({name.x() + 1, 10}).first, 1);
  EXPECT_EQ(view.flagPositionAtIndex({name.right() - 1, 10}).first, 2);
  // With a single user tag there is nothing to reorder, so a point off the tag gives no gap and a
  // null marker; with several tags the same point below gives gap 1.
  EXPECT_EQ(view.flagPositionAtIndex({3, 10}).first, LTagListView::kNotFound);
  EXPECT_TRUE(view.flagPositionAtIndex({3, 10}).second.isNull());

  view.appendTag("Date", true);
  view.appendTag("Model", true);
  const QRectF date = Frame("Date"), model = Frame("Model");
  const auto left = view.flagPositionAtIndex({date.x() + 1, 10});
  EXPECT_EQ(left.first, 2);
  // The marker is 2 wide and sits outside the tag: it ends at the left edge for the left half and
  // starts at the right edge for the right half.
  EXPECT_EQ(left.second, QRectF(date.x() - 2, date.y(), 2, 16));
  const auto right = view.flagPositionAtIndex({date.right() - 1, 10});
  EXPECT_EQ(right.first, 3);
  EXPECT_EQ(right.second, QRectF(date.right(), date.y(), 2, 16));
  // Between tags, over the fixed tags and past the end: never before the first or after the last.
  EXPECT_EQ(view.flagPositionAtIndex({date.right() + 10, 10}).first, 3);
  EXPECT_EQ(view.flagPositionAtIndex({3, 10}).first, 1);
  EXPECT_EQ(view.flagPositionAtIndex({590, 10}).first, 4);
  EXPECT_EQ(view.flagPositionAtIndex({590, 10}).second.x(), model.right());
}

TEST_F(LTagListViewTest, DroppingOnAHalfMovesTheTagThereWithALinearSlide) {
  for (const char* tag : {"A1", "B22", "C333"}) view.appendTag(tag, true);
  EXPECT_FALSE(view.BeginDragging(Frame("Zentiq").center()));
  ASSERT_TRUE(view.BeginDragging(Frame("C333").center()));
  view.draggingUpdated({Frame("A1").x() + 1, 10});  // left half of A1: gap 1
  EXPECT_EQ(view.flagIndex(), 1);
  EXPECT_FALSE(view.flagRect().isNull());
  // Taken before the drop, because it is the place C333 must end up in.
  const QRectF a1 = Frame("A1");
  view.draggingEnded();
  // The index where the drag began is still readable after the drop.
  EXPECT_EQ(view.dragIndex(), 3);
  EXPECT_TRUE(view.flagRect().isNull());
  EXPECT_FALSE(view.isDragging());
  // The list already has the new order although the labels have yet to arrive.
  EXPECT_EQ(view.currentSelectedLists(), (QStringList{"Zentiq", "C333", "A1", "B22", ".format"}));
  ASSERT_TRUE(view.isAnimating());
  const QList<QPropertyAnimation*> slides = view.findChildren<QPropertyAnimation*>();
  ASSERT_EQ(slides.size(), 3);  // the dragged tag and the two it passes
  for (const QPropertyAnimation* slide : slides) {
    EXPECT_EQ(slide->duration(), 250);
    EXPECT_EQ(slide->easingCurve().type(), QEasingCurve::Linear);
    EXPECT_EQ(slide->propertyName(), QByteArray("pos"));
  }
  // The frames below are compared only once the 250 ms slide is over; the limit of 1000 leaves
  // slack.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !view.isAnimating(); }, 1000));
  EXPECT_EQ(Frame("C333").x(), a1.x());
  EXPECT_EQ(Frame("A1").x(), Frame("C333").right() + 14);

  // The right half of the last user tag; the gap before the fixed tag.
  ASSERT_TRUE(view.BeginDragging(Frame("C333").center()));
  // The right half of B22, now at index 3, is gap 4. Taking C333 out of index 1 moves the later
  // tags down by one, so it lands at index 3.
  view.draggingUpdated({Frame("B22").right() - 1, 10});
  view.draggingEnded();
  EXPECT_EQ(view.currentSelectedLists(), (QStringList{"Zentiq", "A1", "B22", "C333", ".format"}));
  // A drop where it was changes nothing.
  ASSERT_TRUE(view.BeginDragging(Frame("A1").center()));
  // Gap 1 is directly in front of A1, which is already at index 1.
  view.draggingUpdated({Frame("A1").x() + 1, 10});
  view.draggingEnded();
  EXPECT_EQ(view.currentSelectedLists(), (QStringList{"Zentiq", "A1", "B22", "C333", ".format"}));
  // A gap past the end is lowered onto the fixed last tag.
  view.moveItemAt(1, 5, false);
  // Gap 5 becomes 4, in front of .format; with A1 removed from index 1 that place is index 3.
  EXPECT_EQ(view.currentSelectedLists(), (QStringList{"Zentiq", "B22", "C333", "A1", ".format"}));
}

TEST_F(LTagListViewTest, OnlyDraggedTagsAreAccepted) {
  QMimeData tag, text;
  tag.setData(LTagListView::kDragType, "Name");
  text.setText("Name");
  for (const auto& [data, accepted] : {std::pair<QMimeData*, bool>{&tag, true}, {&text, false}}) {
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    // Events start out accepted, so the flag is cleared first; otherwise the plain-text case would
    // look accepted without the view doing anything.
    enter.ignore();
    QApplication::sendEvent(&view, &enter);
    EXPECT_EQ(enter.isAccepted(), accepted);
  }
  // A drag from elsewhere leaves the marker alone.
  QDragMoveEvent move(QPoint(10, 10), Qt::CopyAction, &tag, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&view, &move);
  // No BeginDragging came before this, so the view has no tag of its own in motion and sets no
  // marker.
  EXPECT_TRUE(view.flagRect().isNull());
}

}  // namespace
