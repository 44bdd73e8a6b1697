// The preview's widgets without GL: the two-pane layout, the zoom control and its pop-over, and
// the tip shown while a video plays.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <cmath>

#include "Utilities/ZTAssets.h"
#include "custom-ui/MouseOverButton.h"
#include "others/VEScaleController.h"
#include "others/VEUnprocessPreviewVC.h"
#include "others/ZEPreviewLayoutView.h"

namespace {

// The odd sizes show the rounding: two panes of 399 and the gap of 2 make 800 of the 801 points.
// Counted from the bottom left, a 450-high pane at 0 has its top at 451 - 450 = 1 in Qt's downward
// y.
TEST(ZEPreviewLayoutViewTest, LaysOutOneOrTwoPanesWithAGap) {
  ZEPreviewLayoutView view;
  view.resize(801, 451);
  QWidget* left = new QWidget();
  QWidget* right = new QWidget();
  view.setLeftView(left);
  view.setRightView(right);
  // Called by hand because Qt holds back the resize event of a widget that is not shown yet.
  view.layoutSubviews();
  // (0, 0, 399, 450) and (401, 0, 399, 450) from the bottom left: one point from the top in Qt.
  EXPECT_EQ(left->geometry(), QRect(0, 1, 399, 450));
  EXPECT_EQ(right->geometry(), QRect(401, 1, 399, 450));

  // Clearing a pane detaches it without deleting it, so the test can still read it here and has to
  // delete it itself at the end.
  view.setRightView(nullptr);
  EXPECT_EQ(right->parentWidget(), nullptr) << "a cleared pane leaves the view";
  EXPECT_EQ(view.rightView(), nullptr);
  view.layoutSubviews();
  // (0, 1, 800, 450) from the bottom left.
  EXPECT_EQ(left->geometry(), QRect(0, 0, 800, 450));
  view.setFrame(QRect(0, 0, 601, 301));
  EXPECT_EQ(left->geometry(), QRect(0, 0, 600, 300)) << "a new frame lays out";
  // Shown first, so that the next resize delivers its event at once and the layout can be checked
  // without a direct call.
  view.show();
  view.resize(401, 201);
  EXPECT_EQ(left->geometry(), QRect(0, 0, 400, 200)) << "so does a resize";
  delete right;
}

// Painting goes straight into an image through drawRect, so neither a shown window nor the event
// loop is involved.
TEST(ZEPreviewLayoutViewTest, ShadowsNeedAllThreeImagesAndPasteNeedsAHandler) {
  ZEPreviewLayoutView view;
  view.resize(100, 80);
  QImage shadow(10, 10, QImage::Format_ARGB32);
  shadow.fill(Qt::red);
  auto render = [&] {
    QImage out(100, 80, QImage::Format_ARGB32);
    // White underneath, so that a black probe proves the view painted its own background there.
    out.fill(Qt::white);
    QPainter painter(&out);
    view.drawRect(painter);
    return out;
  };
  view.setRightShadow(shadow);
  view.setBottomShadow(shadow);
  EXPECT_EQ(render().pixelColor(95, 75), QColor(Qt::black)) << "two of three: no shadow";
  view.setRightBottomShadow(shadow);
  const QImage drawn = render();
  EXPECT_EQ(drawn.pixelColor(95, 75), QColor(Qt::red)) << "corner at the bottom right";
  EXPECT_EQ(drawn.pixelColor(95, 5), QColor(Qt::red)) << "right edge";
  EXPECT_EQ(drawn.pixelColor(5, 75), QColor(Qt::red)) << "bottom edge";
  EXPECT_EQ(drawn.pixelColor(50, 40), QColor(Qt::black));

  view.paste(nullptr);  // no handler: nothing happens
  // Starts as null, so the final comparison proves both that the shortcut ran the handler and that
  // the view passed itself as the sender.
  QObject* pastedBy = nullptr;
  view.setPasteHandler([&](QObject* sender) { pastedBy = sender; });
  QTest::keySequence(&view, QKeySequence::Paste);
  EXPECT_EQ(pastedBy, &view);
}

// Stands in for the host: every scale the controller reports is kept in order. The callback holds
// this fixture's address, so the fixture must stay where it was built.
struct ScaleFixture {
  VEScaleController controller;
  std::vector<double> sent;
  ScaleFixture() {
    controller.setUpdatePreviewScale([this](double scale) { sent.push_back(scale); });
  }
  ZTPreviewScalePopoverController* content() { return controller.popoverController(); }
  // Calls the controller's action directly, with the button as the sender, so no mouse event or
  // button position matters.
  void Click(MouseOverButton* button) { controller.popoverControllerButtonAction(button); }
};

// A step is 0.1: five steps up from 1.0 give 1.5. Fit is reported as 0, a value the label prints
// like any other scale.
TEST(VEScaleControllerTest, StepsPresetsAndFitReachTheHostClampedBySlider) {
  ScaleFixture f;
  EXPECT_EQ(f.controller.scaleLabel()->text(), "100%");
  f.controller.showPopoverAction();
  for (int i = 0; i < 5; ++i) f.Click(f.content()->scaleUpBtn());
  EXPECT_DOUBLE_EQ(f.controller.previewScale(), 1.5);
  EXPECT_EQ(f.controller.scaleLabel()->text(), "150%");
  EXPECT_EQ(f.sent.size(), 5u) << "one report per step";
  EXPECT_TRUE(f.controller.clickPopover()->isVisible()) << "steps leave the pop-over open";

  f.Click(f.content()->scale_fit_btn());
  EXPECT_EQ(f.sent.back(), 0.0);
  EXPECT_EQ(f.controller.scaleLabel()->text(), "0%");
  EXPECT_FALSE(f.controller.clickPopover()->isVisible()) << "a preset closes it";

  f.Click(f.content()->scale_2_0_btn());
  // The step up from 2.0 still reports, but reports 2.0 again. The step down then gives 1.9, which
  // shows that the clamped value is the one kept: a kept 2.1 would have come back as 2.0.
  f.Click(f.content()->scaleUpBtn());
  EXPECT_DOUBLE_EQ(f.sent.back(), 2.0) << "clamped by the slider's range";
  f.Click(f.content()->scaleDownBtn());
  EXPECT_DOUBLE_EQ(f.sent.back(), 1.9);

  f.controller.setPreviewScale(0.333);
  EXPECT_EQ(f.controller.scaleLabel()->text(), "33%");
  // Counted after setPreviewScale, so that only the slider's own report is measured. The slider
  // counts in percent: 75 is sent as 0.75.
  const size_t before = f.sent.size();
  f.content()->scaleSlider()->setValue(75);
  EXPECT_EQ(f.sent.size(), before + 1);
  EXPECT_DOUBLE_EQ(f.sent.back(), 0.75);
}

// Opening the pop-over loads the slider from the current scale and marks the matching preset.
TEST(VEScaleControllerTest, TheCurrentPresetIsMarkedWhenThePopoverOpens) {
  ScaleFixture f;
  const QColor orange = ZTNamedColor("ApplicationThemeColorOrange");
  f.controller.setPreviewScale(1.5);
  f.controller.showPopoverAction();
  EXPECT_EQ(f.content()->scale_1_5_btn()->attributedTitle().colour, orange);
  EXPECT_NE(f.content()->scale_1_0_btn()->attributedTitle().colour, orange);
  EXPECT_DOUBLE_EQ(f.content()->sliderScale(), 1.5);
  EXPECT_TRUE(f.sent.empty()) << "opening tells the host nothing";
  f.controller.clickPopover()->hide();
  // 1.25 lies between two presets, so this second opening must also take away the mark that the
  // first one left on 1.5.
  f.controller.setPreviewScale(1.25);
  f.controller.showPopoverAction();
  for (MouseOverButton* button : {f.content()->scale_0_5_btn(), f.content()->scale_1_0_btn(),
                                  f.content()->scale_1_5_btn(), f.content()->scale_2_0_btn()}) {
    EXPECT_NE(button->attributedTitle().colour, orange) << button->title().toStdString();
  }
}

TEST(VEScaleControllerTest, ClickOpensLaterAndDoubleClickResetsTo100) {
  ScaleFixture f;
  f.controller.resize(80, 24);
  f.controller.show();
  f.controller.setPreviewScale(0.5);
  QTest::mouseDClick(&f.controller, Qt::LeftButton);
  EXPECT_DOUBLE_EQ(f.controller.previewScale(), 1.0);
  ASSERT_EQ(f.sent.size(), 1u);
  EXPECT_EQ(f.sent.back(), 1.0);
  // A pending open gets time to fire; checked at once, a hidden pop-over would prove nothing.
  QTest::qWait(400);
  EXPECT_FALSE(f.controller.clickPopover()->isVisible()) << "the double click cancelled the pending open";

  QTest::mouseClick(&f.controller, Qt::LeftButton);
  // A single click must not open at once, as it may be the first half of a double click.
  EXPECT_FALSE(f.controller.clickPopover()->isVisible());
  // Once the double-click interval has passed: waited for, as a loaded machine runs the timer late.
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.controller.clickPopover()->isVisible(); }, 5000));
  f.controller.clickPopover()->hide();

  // No callback is set on this one, and the double click then leaves the scale at 0.5 instead of
  // resetting it.
  VEScaleController lone;
  lone.setPreviewScale(0.5);
  QTest::mouseDClick(&lone, Qt::LeftButton);
  EXPECT_DOUBLE_EQ(lone.previewScale(), 0.5) << "without a host nothing changes";
}

// The 32 is made of two parts: the label is 8 wider than its longer line, and the tip adds 24
// around the label. At (12, 10), the label has 12 on either side, 10 above and 8 below.
TEST(VEUnprocessPreviewVCTest, SizedToTheLongerLinePlus32) {
  VEUnprocessPreviewVC tip;
  const QSize label = VEUnprocessPreviewVC::LabelSizeFor("Unprocessed", "Real-time preview unavailable during playback");
  EXPECT_EQ(tip.size(), QSize(label.width() + 24, label.height() + 18));
  EXPECT_EQ(tip.displayTextLabel()->geometry(), QRect(12, 10, label.width(), label.height()));

  // The title is measured at 18 points and the subtitle at 11, so the longer line is the wider one
  // in its own font, not the one with more characters. The tolerance of 2 leaves room for rounding
  // to whole points.
  QFont big;
  big.setPointSizeF(18);
  QFont small;
  small.setPointSizeF(11);
  const QString shortTitle = "U";
  const QString longSubtitle = "A much longer second line of text that decides the width";
  const QSize byLong = VEUnprocessPreviewVC::LabelSizeFor(shortTitle, longSubtitle);
  EXPECT_NEAR(byLong.width() - 8, QFontMetricsF(small).horizontalAdvance(longSubtitle), 2.0);
  const QString longTitle = "A long long long title";
  const QSize byTitle = VEUnprocessPreviewVC::LabelSizeFor(longTitle, "s");
  EXPECT_NEAR(byTitle.width() - 8, QFontMetricsF(big).horizontalAdvance(longTitle), 2.0);
}

}  // namespace
