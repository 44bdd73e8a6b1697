// The viewport control through a controller whose view callbacks keep a zoom scale: wheel steps
// plain and in pixel-zoom mode, switching pixel zoom, panning, double clicks and the space bar.

#include "OpenGL/GLController/GLViewportCtrl.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "OpenGL/GLController/GLController.h"

namespace {

// The controller gets no device, so these tests need no GL context. The callbacks play the host:
// scale_ is the zoom that the control reads back and changes, and the vectors record what it asked
// for.
class GLViewportCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = std::make_unique<GLController>(nullptr, nullptr, GLController::kViewportCtrl, nullptr);
    // The first size, 200 x 100, turns view fractions into canvas points; the second, 400 x 200,
    // scales the unmapped origin into a pan offset.
    controller_->SetViewCallbacks(
        nullptr, [] { return PairF(200, 100); }, [] { return PairF(400, 200); }, [this] { return scale_; },
        [](PairF p) { return p - PairF(0.25, 0.25); }, nullptr, [this](PairF offset) { pans_.push_back(offset); },
        [this](ValueKey change, PairF anchor) {
          // The control sends a difference and not a new scale, so it has to be added for the next
          // read to be right.
          scale_ += change;
          anchors_.push_back(anchor);
        },
        [this](PairF point) { zoomedTo_.push_back(point); });
    ctrl_ = dynamic_cast<GLViewportCtrl*>(controller_->GetViewportCtrl());
    ASSERT_NE(ctrl_, nullptr);
  }

  std::unique_ptr<GLController> controller_;
  GLViewportCtrl* ctrl_ = nullptr;
  ValueKey scale_{1.0};
  std::vector<PairF> pans_;
  std::vector<PairF> anchors_;
  std::vector<PairF> zoomedTo_;
};

TEST_F(GLViewportCtrlTest, WheelStepsPlainAndInPixelZoom) {
  struct Case {
    const char* name;
    bool pixelZoom;
    double start;
    std::vector<int> deltas;
    std::vector<double> scales;  // after each step
  };
  // A plain step multiplies by 0.9 or divides by it, whatever the size of the delta: 1 / 0.9 =
  // 1.11. Pixel zoom goes by whole numbers from 1 upwards and by the plain factor below: 1.5 * 0.9
  // = 1.35, while 0.95 / 0.9 = 1.06 would pass 1 and stops there.
  const Case cases[] = {
      {"up", false, 1, {120, 120}, {1.1111111111111112, 1.2345679012345678}},
      {"down", false, 1, {-1}, {0.9}},
      {"pixel zoom up from 1", true, 1, {1, 1, 1}, {2, 3, 4}},
      {"pixel zoom down from 3", true, 3, {-1, -1, -1}, {2, 1, 0.9}},
      {"pixel zoom down between 1 and 2", true, 1.5, {-1}, {1.35}},
      {"pixel zoom up from below 1 stops at 1", true, 0.95, {1}, {1}},
      {"pixel zoom up far below 1", true, 0.5, {1}, {0.5555555555555556}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The mode is switched at scale 1, which rounding leaves alone, and the start value is set
    // afterwards; a start of 1.5 set first would be rounded.
    scale_ = 1.0;
    ctrl_->SetPixelZoom(c.pixelZoom);
    scale_ = c.start;
    for (size_t i = 0; i < c.deltas.size(); ++i) {
      EXPECT_TRUE(controller_->wheel(PairF(0.5, 0.25), c.deltas[i], 0));
      EXPECT_NEAR(scale_.Value(), c.scales[i], 1e-12) << "step " << i;
    }
    // About the cursor's canvas point.
    EXPECT_TRUE(anchors_.back() == PairF(100, 25));
  }
  // A delta of zero has no direction, so the wheel event is not taken.
  EXPECT_FALSE(controller_->wheel(PairF(0.5, 0.5), 0, 0));
}

TEST_F(GLViewportCtrlTest, SwitchingPixelZoomRoundsOrLimitsTheScaleAboutTheCentre) {
  struct Case {
    bool on;
    double start, expected;
  };
  // Switching on rounds to the nearest whole number, halves up, but leaves a scale below 1 such as
  // 0.7 alone. Switching off brings 9 down to 4 and keeps 3.5.
  const Case cases[] = {{true, 2.5, 3}, {true, 2.49, 2}, {true, 0.7, 0.7}, {true, 2, 2},
                        {false, 9, 4},  {false, 3.5, 3.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.on << " at " << c.start);
    // Starts from the opposite mode, as setting the current one does nothing. This switch may
    // itself change the scale and record an anchor, so both are set afresh after it.
    ctrl_->SetPixelZoom(!c.on);
    scale_ = c.start;
    anchors_.clear();
    ctrl_->SetPixelZoom(c.on);
    EXPECT_EQ(ctrl_->IsPixelZoom(), c.on);
    EXPECT_EQ(controller_->IsViewportIntegerZoom(), c.on);
    EXPECT_NEAR(scale_.Value(), c.expected, 1e-12);
    // A scale that is already right must not cause a call for a zero change.
    EXPECT_EQ(anchors_.size(), c.start == c.expected ? 0u : 1u);
    if (!anchors_.empty()) { EXPECT_TRUE(anchors_.back() == PairF(100, 50)); }
  }
  // Setting the mode it already has changes nothing.
  scale_ = 2.5;
  ctrl_->SetPixelZoom(false);
  EXPECT_DOUBLE_EQ(scale_.Value(), 2.5);
}

TEST_F(GLViewportCtrlTest, DragPansAgainstTheMouseTravel) {
  // Offset at the press: scale factor times the unmapped origin, (400, 200) * (-0.25, -0.25).
  MouseShape shape = controller_->mousePress(PairF(0.5, 0.5), 1, 0);
  EXPECT_EQ(shape.type, MOUSE_SHAPE_CLOSED_HAND);
  EXPECT_TRUE(ctrl_->IsEditing());
  EXPECT_EQ(controller_->mouseMove(PairF(0.6, 0.4), 1, 0).type, MOUSE_SHAPE_CLOSED_HAND);
  ASSERT_EQ(pans_.size(), 1u);
  // The mouse travels (0.1, -0.1) of 200 x 100, that is (20, -10). Taken from the offset (-100,
  // -50), this gives (-120, -40).
  EXPECT_TRUE(pans_[0] == PairF(-100 - 20, -50 + 10)) << pans_[0].x.Value() << "," << pans_[0].y.Value();
  controller_->mouseRelease(PairF(0.6, 0.4), 1, 0);
  EXPECT_FALSE(ctrl_->IsEditing());
  // Hovering shows the open hand and is taken.
  EXPECT_EQ(controller_->mouseMove(PairF(0.6, 0.4), 0, 0).type, MOUSE_SHAPE_OPEN_HAND);
  EXPECT_EQ(pans_.size(), 1u);

  // A right press is taken without the closed hand; the first move pans.
  EXPECT_EQ(controller_->mousePress(PairF(0.5, 0.5), 2, 0).type, MOUSE_SHAPE_ARROW);
  EXPECT_FALSE(ctrl_->IsEditing());
  EXPECT_EQ(controller_->mouseMove(PairF(0.5, 0.6), 2, 0).type, MOUSE_SHAPE_CLOSED_HAND);
  // The count went from 1 to 2, so the press itself panned nothing.
  EXPECT_EQ(pans_.size(), 2u);
  controller_->mouseRelease(PairF(0.5, 0.6), 2, 0);

  // Without the left-button grab a left press waits for the move too.
  controller_->SetViewportPanWithLeftButton(false);
  EXPECT_EQ(controller_->mousePress(PairF(0.5, 0.5), 1, 0).type, MOUSE_SHAPE_ARROW);
  EXPECT_FALSE(ctrl_->IsEditing());
  controller_->mouseRelease(PairF(0.5, 0.5), 1, 0);

  // A hidden control takes nothing.
  ctrl_->SetHidden(true);
  EXPECT_EQ(controller_->mousePress(PairF(0.5, 0.5), 1, 0).type, MOUSE_SHAPE_ARROW);
  EXPECT_FALSE(ctrl_->IsEditing());
}

TEST_F(GLViewportCtrlTest, DoubleClickAndSpaceBar) {
  MouseShape shape(MOUSE_SHAPE_ARROW, 1);
  EXPECT_FALSE(ctrl_->mouseDoubleClick(PairF(0.5, 0.5), 2, 0, shape));
  EXPECT_TRUE(zoomedTo_.empty());
  EXPECT_TRUE(ctrl_->mouseDoubleClick(PairF(0.5, 0.5), 1, 0, shape));
  ASSERT_EQ(zoomedTo_.size(), 1u);
  // The fraction is passed on as a canvas point: (0.5, 0.5) of 200 x 100 is (100, 50).
  EXPECT_TRUE(zoomedTo_[0] == PairF(100, 50));

  EXPECT_FALSE(ctrl_->keyPress(PairF(0.5, 0.5), 'A', 0, shape));
  EXPECT_TRUE(ctrl_->keyPress(PairF(0.5, 0.5), ' ', 0, shape));
  EXPECT_EQ(shape.type, MOUSE_SHAPE_OPEN_HAND);
  EXPECT_TRUE(ctrl_->IsEditing());
  // The release ends the grab yet returns false, so the result does not tell whether the hand mode
  // was on.
  EXPECT_FALSE(ctrl_->keyRelease(PairF(0.5, 0.5), ' ', 0, shape));
  EXPECT_FALSE(ctrl_->IsEditing());
  // Focus loss ends it too.
  ctrl_->keyPress(PairF(0.5, 0.5), ' ', 0, shape);
  // The key release may never arrive once the focus is gone, so losing it has to end the grab by
  // itself.
  EXPECT_TRUE(controller_->focusOut());
  EXPECT_FALSE(ctrl_->IsEditing());
}

}  // namespace
