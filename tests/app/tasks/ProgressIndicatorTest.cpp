// The task band's geometry and the two progress indicators.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

#include "Utilities/ZTAssets.h"
#include "custom-ui/LColorView.h"
#include "custom-ui/ZTProgressIndicator.h"
#include "custom-ui/ZTTaskBandGeometry.h"

namespace {

// The row's numbers: width 1000, band 14, shelf 132 wide and 7 lower, slope 6.
ZTBandShape RowBand() {
  // The slope runs from x = 1000 - 132 - 6 = 862 to x = 1000 - 132 = 868. Heights count upward, so
  // the plateau lies at 14 and the shelf at 14 - 7 = 7.
  ZTBandShape b;
  b.w = 1000;
  b.height = 14;
  b.back = 132;
  b.lower = 7;
  b.transition = 6;
  return b;
}

TEST(TaskBand, FillTopFollowsThePlateauTheSlopeAndTheShelf) {
  const ZTBandShape b = RowBand();
  const double slope = 1 - (132.0 + 6.0) / 1000;  // 0.862
  // A fill of 0.861 ends at x = 861, one point short of the slope, so the profile is just the two
  // ends of the plateau.
  auto top = ZTBandFillTopProfile(b, slope - 0.001);
  ASSERT_EQ(top.size(), 2);
  EXPECT_NEAR(top.back().x(), 861, 1e-9);
  EXPECT_DOUBLE_EQ(top.back().y(), 14);

  top = ZTBandFillTopProfile(b, slope + 0.003);  // 3 points into the 6-point slope
  ASSERT_EQ(top.size(), 3);
  EXPECT_DOUBLE_EQ(top[1].x(), 862);
  EXPECT_NEAR(top.back().x(), 865, 1e-9);
  EXPECT_NEAR(top.back().y(), 14 - 7 * 0.5, 1e-9);

  // A full fill passes both ends of the slope: the plateau's start, (862, 14), (868, 7) and the
  // right edge.
  top = ZTBandFillTopProfile(b, 1);
  ASSERT_EQ(top.size(), 4);
  EXPECT_EQ(top[2], QPointF(868, 7));
  EXPECT_EQ(top.back(), QPointF(1000, 7));  // the shelf is half the band

  top = ZTBandFillTopProfile(b, slope);  // exactly at the slope counts as the shelf
  EXPECT_EQ(top.size(), 4);
}

TEST(TaskBand, FillStaysInsideTheRoundedCorner) {
  ZTBandShape b = RowBand();
  b.radius = 6;
  // Zero progress must give an empty path, not a sliver along the rounded left edge.
  EXPECT_TRUE(ZTBandFillPath(b, 0).isEmpty());
  const QPainterPath band = ZTBandBackgroundPath(b);
  const QPainterPath full = ZTBandFillPath(b, 1);
  EXPECT_TRUE(band.controlPointRect().contains(full.boundingRect()));
  // Far bottom-right corner is cut, not filled.
  EXPECT_FALSE(full.contains(QPointF(999.5, 0.5)));
  EXPECT_TRUE(full.contains(QPointF(500, 5)));
}

TEST(ProgressIndicator, ClampsAndShowsTheLineOnlyInTheNormalState) {
  ZTProgressIndicator view;
  view.resize(200, 10);
  view.setIndicatorState(0);
  view.setProgress(1.7);
  EXPECT_DOUBLE_EQ(view.glowWidth(), 200);
  EXPECT_EQ(view.colorLine()->width(), 200);
  // QRect::bottom() is top + height - 1, so 9 is the last row of a widget 10 high.
  EXPECT_EQ(view.colorLine()->geometry().bottom(), 9);
  view.setProgress(-0.2);
  EXPECT_DOUBLE_EQ(view.glowWidth(), 0);
  // NaN compares false with both limits, so it needs an answer of its own: 0.
  view.setProgress(std::numeric_limits<double>::quiet_NaN());
  EXPECT_DOUBLE_EQ(view.progress(), 0);

  view.setProgress(0.5);
  // A positive and a negative state without a meaning of their own both fall back to the failed
  // colour.
  for (qint64 state : {7, -1}) {
    view.setIndicatorState(state);
    EXPECT_EQ(view.mainColor(), ZTNamedColor(QStringLiteral("CommonProgressIndicatorStateFailed")));
    EXPECT_TRUE(view.colorLine()->isHidden());
  }
  view.setIndicatorState(2);
  EXPECT_EQ(view.shadowColor(), ZTNamedColor(QStringLiteral("TaskStatusCreateTempFileColor")));
  view.setIndicatorState(0);
  EXPECT_FALSE(view.colorLine()->isHidden());
  // The 0.5 set before the state changes survives them: 0.5 * 200 = 100.
  EXPECT_EQ(view.colorLine()->width(), 100);
}

TEST(ProgressIndicator, ZeroWidthReappliesAsEmpty) {
  ZTProgressIndicator view;
  view.resize(0, 10);
  view.setProgress(0.5);
  // With no width there is no fraction to read back, so progress() is NaN. The state change below
  // applies the progress again and must turn that NaN into an empty glow.
  EXPECT_TRUE(std::isnan(view.progress()));
  view.setIndicatorState(1);
  EXPECT_DOUBLE_EQ(view.glowWidth(), 0);
}

TEST(ProgressIndicator, AnimationEndsAtItsValueAndASecondReplacesTheFirst) {
  ZTProgressIndicator view;
  view.resize(200, 10);
  view.setProgress(0.25, true);
  EXPECT_DOUBLE_EQ(view.progress(), 0.25);  // the model value at once
  // QPointer clears itself when the animation is deleted, so the comparison with the second one
  // below never uses a dangling pointer.
  QPointer<QVariantAnimation> first = view.progressAnimation();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->duration(), 250);
  EXPECT_EQ(first->easingCurve().type(), QEasingCurve::InOutQuad);
  view.setProgress(0.75, true);
  QVariantAnimation* second = view.progressAnimation();
  ASSERT_NE(second, first.data());
  // 0.25 * 200 = 50: the second animation starts from the first one's target, not from the width
  // on screen at that moment.
  EXPECT_DOUBLE_EQ(second->startValue().toDouble(), 50);  // from the width the first set
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view.progressAnimation(); }, 2000));
  EXPECT_DOUBLE_EQ(view.glowDisplayWidth(), 150);
  // The line is waited for separately, since its width may settle after the glow's animation is
  // gone.
  EXPECT_TRUE(QTest::qWaitFor([&] { return view.colorLine()->width() == 150; }, 2000));
  EXPECT_EQ(view.colorLine()->width(), 150);
}

TEST(ProgressIndicator, ResizeKeepsTheFraction) {
  ZTProgressIndicator view;
  view.resize(200, 10);
  // Qt holds back the resize event of a hidden widget until it is shown, so the view must be
  // visible for the second resize to take effect at once.
  view.show();
  view.setProgress(0.5);
  view.resize(400, 10);
  EXPECT_DOUBLE_EQ(view.glowWidth(), 200);
  EXPECT_DOUBLE_EQ(view.progress(), 0.5);
}

TEST(TaskCardIndicator, FillsTheBandUpToItsProgress) {
  VEVideoTaskProgressIndicator view;
  view.resize(200, 40);
  view.progressHeight = 14;
  view.backOffset = 40;
  view.lowerOffset = 7;
  view.transitionOffset = 6;
  view.progressBackground = QColor(Qt::black);
  view.progressRectTintColor = QColor(Qt::red);
  view.mainBackground = QColor(Qt::darkGray);
  view.setProgress(0.5);
  // Half of 200 fills up to x = 100, so x = 50 is tinted and x = 150 shows the band's background.
  // Height 25 lies above the band, which ends at 1 + 14 = 15.
  const QImage image = view.grab().toImage();
  // Upward (x, y) is Qt (x, 40 - y); the band starts 1 point up.
  EXPECT_EQ(image.pixelColor(50, 40 - 8), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(150, 40 - 8), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(50, 40 - 25), QColor(Qt::darkGray));
  view.setProgress(1.2);  // not clamped: still fills to the edge
  const QImage over = view.grab().toImage();
  // x = 195 is on the shelf, whose top is at 1 + 7 = 8: height 4 is filled, while height 12 is
  // within the band's height but above the shelf.
  EXPECT_EQ(over.pixelColor(195, 40 - 4), QColor(Qt::red));
  EXPECT_NE(over.pixelColor(195, 40 - 12), QColor(Qt::red));  // above the shelf
}

}  // namespace
