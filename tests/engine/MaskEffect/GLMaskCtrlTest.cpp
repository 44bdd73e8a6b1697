// The mask control driven directly, its controller answering through test callbacks: a
// 1920 x 1080 canvas showing one 1600 x 900 block whose cropper holds a mask of one circle
// (diameter 40 % of the block height at the block centre). Mask space is then 16/9 wide.

#include "MaskEffect/GLMaskCtrl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include <rapidjson/document.h>

#include "Attribute/BlockAttribute/AttributeCommand.h"
#include "OpenGL/GLController/GLController.h"
#include "OpenGL/GLController/PopupContent.h"
#include "engine/MaskEffect/MaskTestSupport.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/EffectSettingUniversalTypes.h"

using namespace masktest;

namespace {

// Sends mouse presses, moves and releases to the mask control and checks the settings, cursor,
// hint lists and undo commands that result. The fixture puts one mask in a block, wires a
// GLController to lambdas over its own members, and only then makes the mask current, which gives
// the control under test. Points are written in mask space (x from 0 to 16/9, y from 0 to 1) and
// View turns them into the 0 to 1 view points that the control takes. The derived fixtures swap in
// another shape kind through the constructor, and the last test checks the geometry helpers on
// plain numbers without a control.
constexpr float kAspect = 16.0f / 9.0f;

// A do-nothing control handed to the controller at construction. It keeps the controller supplied
// with a control before a mask is made current, so SetUp has to replace it with a GLMaskCtrl.
class IdleCtrl : public GLCtrlBase {
 public:
  std::string GetName() const override { return "idle"; }
  void AttachEffect(std::shared_ptr<Effect> effect) override { BindEffect(std::move(effect)); }
};

class GLMaskCtrlTest : public ::testing::Test {
 protected:
  // The number is the index in the mask folder's shape list. The default 3 is the circle, and
  // derived fixtures pass 0, 1 or 2 for the line, double line and quad.
  explicit GLMaskCtrlTest(int shape = 3) : shape_index_(shape) {}
  void SetUp() override {
    LoadMasks();
    block_.mask->AddMaskOfShape(shape_index_, TimeKey(0.0));
    controller_ = std::make_unique<GLController>(nullptr, nullptr, 0, new IdleCtrl());
    // Both time callbacks answer 0, so edits land at time 0, which is where the helpers below read
    // the values back.
    auto now = [](std::shared_ptr<Block>, int) { return ValueKey(0.0); };
    controller_->SetTimeCallbacks(
        now, now, nullptr, [this] { return std::vector<ShowingBlock>{ShowingBlock{nullptr, block_.block, {}, {}, {}, {}}}; },
        [this](std::shared_ptr<Block>) { return block_.attribute; }, nullptr);
    // Finished edits arrive here as commands. Counting them is how the tests count undo steps, and
    // the last callback records each hint list as it is sent.
    controller_->SetEditCallbacks(nullptr, nullptr, nullptr, nullptr,
                                  [this](std::shared_ptr<AttributeCommand> c) { commands_.push_back(c); }, nullptr,
                                  nullptr, nullptr, nullptr,
                                  [this](std::vector<GLPlayerAvailableSControl>& list) { hints_.push_back(list); });
    // The first size is the canvas and the second the block. Both are 16:9, so the block fills the
    // canvas and one kAspect converts x for either.
    controller_->SetViewCallbacks(nullptr, [] { return PairF(1920, 1080); }, [] { return PairF(1600, 900); },
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    controller_->SetCurrentEffect(block_.mask, block_.block);
    // The cast gives null if the controller chose another kind of control. The fatal assertion
    // after it then makes gtest skip the test body, so no test dereferences a null ctrl_.
    ctrl_ = dynamic_cast<GLMaskCtrl*>(controller_->GetCurrentCtrl());
    ASSERT_NE(ctrl_, nullptr);
  }

  // A view point from mask space.
  static PairF View(float mx, float my) { return PairF(mx / kAspect, my); }
  // shape_ is passed to each event and receives the cursor that the control wants, which tests
  // read after the call. The three helpers return the control's answer: true when it took the
  // event.
  bool Press(const PairF& p, MouseButton button = 1) { return ctrl_->mousePress(p, button, 0, shape_); }
  bool Move(const PairF& p, MouseButton button = 1) { return ctrl_->mouseMove(p, button, 0, shape_); }
  bool Release(const PairF& p, MouseButton button = 1) { return ctrl_->mouseRelease(p, button, 0, shape_); }
  // The centre is stored as a fraction of the block on both axes, so x must be multiplied by
  // kAspect to compare it with mask space: 0.5 is 0.889 there.
  PixPos Centre() { return block_.Child(0)->GetSetting<PixPos>(0)->GetValue(TimeKey(0.0)); }
  double Diameter() { return block_.Child(0)->GetSetting<ValueKey>(1)->GetValue(TimeKey(0.0)).Value(); }

  int shape_index_;
  MaskBlock block_;
  std::unique_ptr<GLController> controller_;
  // A plain pointer to the control that controller_ holds; it is not owned here.
  GLMaskCtrl* ctrl_ = nullptr;
  std::vector<std::shared_ptr<AttributeCommand>> commands_;
  std::vector<std::vector<GLPlayerAvailableSControl>> hints_;
  MouseShape shape_{MOUSE_SHAPE_ARROW, ValueKey(1.0)};
};

// Two moves inside one drag must still give a single command, made at the release.
TEST_F(GLMaskCtrlTest, OnePressDragReleaseIsOneUndoStep) {
  const PairF start = View(kAspect / 2, 0.5f);
  ASSERT_TRUE(Press(start));
  EXPECT_EQ(static_cast<MouseShapeType>(shape_), MOUSE_SHAPE_MOVE);
  EXPECT_TRUE(Move(View(kAspect / 2 + 0.05f, 0.5f)));
  EXPECT_TRUE(Move(View(kAspect / 2 + 0.1f, 0.55f)));
  EXPECT_TRUE(Release(View(kAspect / 2 + 0.1f, 0.55f)));
  EXPECT_EQ(commands_.size(), 1u);
  // The drag ends 0.1 mask units right of the press, which is 0.1 / (16/9) = 0.05625 of the block
  // width, so x becomes 0.55625. Adding up the offsets of both moves from the press would give
  // 0.15 instead.
  EXPECT_NEAR(Centre().x, 0.5f + 0.1f / kAspect, 1e-5);
  EXPECT_NEAR(Centre().y, 0.55f, 1e-5);

  // Undo puts the press state back.
  commands_.back()->Unexecute();
  EXPECT_NEAR(Centre().x, 0.5f, 1e-5);
}

TEST_F(GLMaskCtrlTest, NoUndoStepWithoutAMove) {
  const PairF start = View(kAspect / 2, 0.5f);
  ASSERT_TRUE(Press(start));
  EXPECT_TRUE(Release(start));
  // A drag that comes back to the press point is no change either, and the values are restored.
  ASSERT_TRUE(Press(start));
  Move(View(kAspect / 2 + 0.2f, 0.5f));
  EXPECT_TRUE(Release(start));
  EXPECT_TRUE(commands_.empty());
  EXPECT_NEAR(Centre().x, 0.5f, 1e-5);
}

TEST_F(GLMaskCtrlTest, EdgeHandleResizesAboutTheFixedCentre) {
  // A diameter of 40 % is a radius of 0.2 in mask units, which puts the right edge at 0.889 + 0.2
  // = 1.089.
  const float right = kAspect / 2 + 0.2f;
  ASSERT_TRUE(Press(View(right, 0.5f)));
  EXPECT_EQ(static_cast<MouseShapeType>(shape_), MOUSE_SHAPE_SIZE_HOR);
  Move(View(right + 0.1f, 0.5f));
  Release(View(right + 0.1f, 0.5f));
  // The pull is added to the diameter once: 0.1 of the block height is 10 %, so 40 becomes 50. The
  // radius is then 0.25, and that is why the next press lands at the centre plus 0.25.
  EXPECT_NEAR(Diameter(), 50.0, 1e-3);
  EXPECT_NEAR(Centre().x, 0.5f, 1e-6);
  // Far beyond one block height the diameter stops at 100.
  ASSERT_TRUE(Press(View(kAspect / 2 + 0.25f, 0.5f)));
  // This pull is 1.25 block heights, so 50 + 125 would be 175 without the limit.
  Move(View(kAspect / 2 + 1.5f, 0.5f));
  Release(View(kAspect / 2 + 1.5f, 0.5f));
  EXPECT_NEAR(Diameter(), 100.0, 1e-3);
  EXPECT_EQ(commands_.size(), 2u);
}

// Each refusal must return false and leave no command. Hiding is undone before the control is
// disabled, so the last press is refused for the disabled state alone.
TEST_F(GLMaskCtrlTest, DeclinedEvents) {
  const PairF inside = View(kAspect / 2, 0.5f);
  EXPECT_FALSE(Press(inside, 2));
  EXPECT_FALSE(Move(inside, 2));
  EXPECT_FALSE(Release(inside));  // no edit running
  EXPECT_FALSE(Press(View(0.1f, 0.1f)));  // nothing there
  ctrl_->SetHidden(true);
  EXPECT_FALSE(Press(inside));
  ctrl_->SetHidden(false);
  ctrl_->SetEnabled(false);
  EXPECT_FALSE(Press(inside));
  EXPECT_TRUE(commands_.empty());
}

// With -1 no mask is current. The press has to select the only mask and also start the drag, so
// the same gesture ends in a command.
TEST_F(GLMaskCtrlTest, ASingleMaskIsPickedWhenNoneIsCurrent) {
  block_.mask->SetCurrentChildIndex(-1);
  ctrl_->AttachEffect(block_.mask);
  ASSERT_TRUE(Press(View(kAspect / 2, 0.5f)));
  EXPECT_EQ(block_.mask->GetCurrentChildIndex(), 0);
  Move(View(kAspect / 2 + 0.1f, 0.5f));
  Release(View(kAspect / 2 + 0.1f, 0.5f));
  EXPECT_EQ(commands_.size(), 1u);
}

// Button 0 means a hover. The second hover over the same handle adds no list, and leaving the mask
// sends one empty list, which clears the hints and brings the arrow back.
TEST_F(GLMaskCtrlTest, HoverSendsEachHandlesOperationsOnce) {
  const PairF inside = View(kAspect / 2, 0.5f);
  EXPECT_TRUE(Move(inside, 0));
  EXPECT_TRUE(Move(inside, 0));
  ASSERT_EQ(hints_.size(), 1u);
  ASSERT_EQ(hints_[0].size(), 1u);
  EXPECT_EQ(hints_[0][0].text, "Move");
  EXPECT_TRUE(Move(View(0.1f, 0.1f), 0));
  EXPECT_EQ(static_cast<MouseShapeType>(shape_), MOUSE_SHAPE_ARROW);
  ASSERT_EQ(hints_.size(), 2u);
  EXPECT_TRUE(hints_[1].empty());
}

class OneLineCtrlTest : public GLMaskCtrlTest {
 protected:
  OneLineCtrlTest() : GLMaskCtrlTest(0) {}
  float AngleNow() { return block_.Child(0)->GetSetting<Angle>(1)->GetValue(TimeKey(0.0)).angle; }
  // The rotation handle at angle 0: the handle gap (70 / 900) left of the centre.
  PairF Handle() { return View(kAspect / 2 - 70.0f / 900.0f, 0.5f); }
};

// At angle 0 the line is vertical through the centre, x = 8/9, and runs over the whole height from
// y = 1 to y = 0. The handle sits to its left at about 0.811.
TEST_F(OneLineCtrlTest, PointsAtAngleZero) {
  MaskOneLine::Shape shape;
  const auto points = MaskOneLine::ComputePoints(shape, glm::vec2(1600, 900));
  EXPECT_NEAR(points.handles[0].x, 8.0f / 9.0f - 70.0f / 900.0f, 1e-5);
  EXPECT_NEAR(points.lines[2].x, 8.0f / 9.0f, 1e-5);
  EXPECT_NEAR(points.lines[2].y, 1.0f, 1e-5);
  EXPECT_NEAR(points.lines[3].y, 0.0f, 1e-5);
}

TEST_F(OneLineCtrlTest, APressOnTheRotationHandleKeepsTheAngle) {
  block_.Child(0)->GetSetting<Angle>(1)->SetValue(TimeKey(0.0), Angle(3.0f));
  ctrl_->AttachEffect(block_.mask);
  // At angle a the handle lies at the centre plus the gap times (-cos a, sin a). At 3 degrees the
  // y offset is only about 0.004, so an angle worked out again on the press could snap to the axis
  // and lose the 3 degrees.
  const PairF handle = View(kAspect / 2 - 70.0f / 900.0f * std::cos(3.0f * M_PI / 180.0f),
                            0.5f + 70.0f / 900.0f * std::sin(3.0f * M_PI / 180.0f));
  ASSERT_TRUE(Press(handle));
  EXPECT_EQ(static_cast<MouseShapeType>(shape_), MOUSE_SHAPE_ROTATE);
  EXPECT_FLOAT_EQ(AngleNow(), 3.0f);
  Release(handle);
  EXPECT_FLOAT_EQ(AngleNow(), 3.0f);
  EXPECT_TRUE(commands_.empty());
}

TEST_F(OneLineCtrlTest, RotationFollowsTheHandleAndContinuesPast360) {
  ASSERT_TRUE(Press(Handle()));
  Move(View(kAspect / 2, 0.6f));  // straight on the +y side of the centre
  EXPECT_FLOAT_EQ(AngleNow(), 90.0f);
  Release(View(kAspect / 2, 0.6f));
  EXPECT_EQ(commands_.size(), 1u);
  // Carried on round: the handle now above the centre, turned through -y and back to just past 0.
  ASSERT_TRUE(Press(View(kAspect / 2, 0.5f + 70.0f / 900.0f)));
  // The four moves point at 180, 270, 0 and 5 degrees. Starting from 90, the stored angle has to
  // carry on to 365 and not fall back to 5.
  for (const auto& p : {View(kAspect / 2 + 0.05f, 0.5f), View(kAspect / 2, 0.45f), View(kAspect / 2 - 0.05f, 0.5f),
                        View(kAspect / 2 - 0.2f, 0.5f + 0.2f * std::tan(5.0f * float(M_PI) / 180.0f))}) {
    Move(p);
  }
  EXPECT_NEAR(AngleNow(), 365.0f, 0.05f);
  // The drag ends, as every drag does: its open edit holds the mask.
  Release(View(kAspect / 2 - 0.2f, 0.5f + 0.2f * std::tan(5.0f * float(M_PI) / 180.0f)));
}

// A shape whose settings lack the angle: the control neither hits nor writes it.
class MalformedLine : public MaskChildEffect {
 public:
  MalformedLine(std::shared_ptr<EffectResource> resource, const TimeKey& duration)
      : MaskChildEffect(resource, static_cast<Effect*>(nullptr), duration, false, false) {
    // Index 1 is the angle. Erasing it moves the value-key option into that place, so a read by
    // index meets a setting of the wrong type.
    settings.erase(settings.begin() + 1);
  }
};

TEST_F(OneLineCtrlTest, AMalformedShapeMakesNoEdit) {
  auto bad = std::make_shared<MalformedLine>(GetMaskResources()[0], TimeKey(4000.0));
  ASSERT_TRUE(block_.mask->InsertChild(bad, 0));
  // The malformed shape was inserted in front, so the fixture's own line is now at index 1.
  // Removing it leaves the malformed one as the only candidate for the press.
  block_.mask->RemoveMask(block_.mask->GetChildren()[1]);
  block_.mask->SetCurrentChildIndex(0);
  ctrl_->AttachEffect(block_.mask);
  rapidjson::Document before;
  // Comparing the whole JSON from before and after catches a write to any stored setting. Each
  // snapshot has its own document because rapidjson values draw memory from a document's
  // allocator.
  const rapidjson::Value json = bad->Serialize(before);
  EXPECT_FALSE(Press(View(kAspect / 2, 0.5f)));
  Move(View(kAspect / 2 + 0.1f, 0.5f));
  EXPECT_FALSE(Release(View(kAspect / 2 + 0.1f, 0.5f)));
  EXPECT_TRUE(commands_.empty());
  rapidjson::Document after;
  EXPECT_TRUE(bad->Serialize(after) == json);
}

class DoubleLineCtrlTest : public GLMaskCtrlTest {
 protected:
  DoubleLineCtrlTest() : GLMaskCtrlTest(1) {}
};

TEST_F(DoubleLineCtrlTest, DraggingASideAcrossTheOtherLine) {
  // Width 0.2 of the block: the sides lie 0.2 x 16/9 / 2 either side of the centre.
  const float h = kAspect * 0.2f / 2.0f;
  const float left = kAspect / 2 - h, right = kAspect / 2 + h;
  auto width = [this] { return block_.Child(0)->GetSetting<ValueKey>(1)->GetValue(TimeKey(0.0)).ToFloat(); };
  ASSERT_TRUE(Press(View(left, 0.5f)));
  // The side not being dragged stays put. With the left side brought onto the right one at 1.067,
  // the width is 0 and the centre lies on that line.
  Move(View(right, 0.5f));
  EXPECT_NEAR(width(), 0.0f, 1e-5);
  EXPECT_NEAR(Centre().x * kAspect, right, 1e-5);
  // No move went to this point, so the release must apply its own position. The sides are now at
  // right and right + 0.1, giving a positive width of 0.1 / (16/9) = 0.05625 and a centre halfway
  // between.
  Release(View(right + 0.1f, 0.5f));
  EXPECT_NEAR(width(), 0.1f / kAspect, 1e-5);
  EXPECT_NEAR(Centre().x * kAspect, right + 0.05f, 1e-5);
  // Inside the band, away from the handles: a move.
  EXPECT_TRUE(Move(View(right + 0.05f, 0.9f), 0));
  EXPECT_EQ(static_cast<MouseShapeType>(shape_), MOUSE_SHAPE_MOVE);
}

class QuadCtrlTest : public GLMaskCtrlTest {
 protected:
  QuadCtrlTest() : GLMaskCtrlTest(2) {}
  PixSize Size() { return block_.Child(0)->GetSetting<PixSize>(1)->GetValue(TimeKey(0.0)); }
};

TEST_F(QuadCtrlTest, CornerDragKeepsTheAspectOfThePress) {
  block_.Child(0)->GetSetting<PixSize>(1)->SetValue(TimeKey(0.0), PixSize(0.5f, 0.25f));
  // The size was written straight to the setting, not through the control. The tests here that
  // change the mask this way attach the effect again before they press.
  ctrl_->AttachEffect(block_.mask);
  // Corner (right, +y): centre + (0.5 x 16/9 / 2, 0.25 / 2).
  const float cx = kAspect / 2 + 0.25f * kAspect, cy = 0.625f;
  ASSERT_TRUE(Press(View(cx, cy)));
  // The offset (0.2, 0.03) does not follow the quad's diagonal, so a free resize would change the
  // ratio. The stored width over height must stay 0.5 / 0.25 = 2.
  Move(View(cx + 0.2f, cy + 0.03f));
  Release(View(cx + 0.2f, cy + 0.03f));
  EXPECT_GT(Size().w, 0.5f);
  EXPECT_NEAR(Size().w / Size().h, 2.0f, 1e-3);
  EXPECT_EQ(commands_.size(), 1u);
}

// Every handle of a collapsed quad lies on its centre: a drag must leave no NaN behind.
TEST_F(QuadCtrlTest, ADragOfACollapsedQuadKeepsItsSize) {
  block_.Child(0)->GetSetting<PixSize>(1)->SetValue(TimeKey(0.0), PixSize(0.0f, 0.0f));
  ctrl_->AttachEffect(block_.mask);
  ASSERT_TRUE(Press(View(kAspect / 2, 0.5f)));
  // All handles coincide, so which one is hit is not asserted; the code is kept only to label a
  // failure. If the hit is a move the centre may shift, so it is only checked for being finite.
  const int hit = ctrl_->PressState().hitCode;
  Move(View(kAspect / 2 + 0.2f, 0.6f));
  Release(View(kAspect / 2 + 0.2f, 0.6f));
  // A ratio taken from this size would be 0 / 0. NaN equals nothing, so these comparisons fail on
  // it too.
  EXPECT_EQ(Size().w, 0.0f) << hit;
  EXPECT_EQ(Size().h, 0.0f) << hit;
  EXPECT_TRUE(std::isfinite(Centre().x) && std::isfinite(Centre().y));
}

TEST_F(QuadCtrlTest, EllipticalShapeIsHitInsideTheEllipseOnly) {
  block_.Child(0)->SetElliptical();
  ctrl_->AttachEffect(block_.mask);
  // Size (0.5, 0.5): half axes 4/9 and 1/4 in mask units.
  EXPECT_FALSE(Press(View(kAspect / 2 + 0.9f * 4.0f / 9.0f, 0.5f + 0.9f * 0.25f)));
  ASSERT_TRUE(Press(View(kAspect / 2 + 0.1f, 0.5f)));
  EXPECT_EQ(ctrl_->PressState().hitCode, 11);
  Move(View(kAspect / 2 + 0.2f, 0.55f));
  Release(View(kAspect / 2 + 0.2f, 0.55f));
  EXPECT_NEAR(Centre().x, 0.5f + 0.1f / kAspect, 1e-5);
  EXPECT_NEAR(Centre().y, 0.55f, 1e-5);
}

TEST(MaskGeometryTest, AnglesAndClamps) {
  struct DirectionCase {
    float x, y, expected;
  };
  // Angles start at 0 on the -x side and grow through +y (90) and +x (180). An offset of 0.005
  // against 1 is about 0.29 degrees, yet the exact axis angle is expected, so near-axis directions
  // snap.
  for (const DirectionCase& c : {DirectionCase{0.005f, 1, 90}, {-1, 0.005f, 0}, {1, 0.005f, 180}, {1, -1, 225},
                                 {-1, -1, 315}, {200, 0.01f, 180}, {-200, 0.01f, 0}}) {
    EXPECT_FLOAT_EQ(DirectionAngle(glm::vec2(c.x, c.y), glm::vec2(0, 0)), c.expected) << c.x << "," << c.y;
  }
  struct ContinueCase {
    float old, next, expected;
  };
  // The new direction is placed on the turn that continues the old angle: 355 to 5 gives 365, and
  // 0 to 270 gives -90. The forward wrap applies from 355 but not from 350, so its limit lies
  // between them.
  for (const ContinueCase& c : {ContinueCase{355, 5, 365}, {350, 5, 5}, {365, 355, 355}, {720, 90, 810}, {0, 270, -90}}) {
    EXPECT_FLOAT_EQ(ContinueAngle(c.old, c.next), c.expected) << c.old << " -> " << c.next;
  }
  EXPECT_FLOAT_EQ(ClampValue(5, 3, 1), 3);
  // A direction of zero length has to give 0, not the NaN of a division by its length.
  EXPECT_FLOAT_EQ(ProjectedLength(glm::vec2(1, 1), glm::vec2(0, 0), glm::vec2(0, 0)), 0);
  // The reach is measured in pixels of the canvas height: at 1080, 7 pixels count as near and 8.5
  // do not.
  EXPECT_TRUE(IsNearPoint(glm::vec2(0, 0), glm::vec2(7.0f / 1080, 0), PairF(1920, 1080), 1));
  EXPECT_FALSE(IsNearPoint(glm::vec2(0, 0), glm::vec2(8.5f / 1080, 0), PairF(1920, 1080), 1));
  EXPECT_TRUE(IsNearPoint(glm::vec2(0, 0), glm::vec2(7.5f / 500, 0), PairF(400, 300), 1));
  EXPECT_EQ(HandleOuterPixels(2), 17);
  EXPECT_EQ(HandleInnerPixels(2), 13);
  EXPECT_EQ(LineWidthPixels(2), 3);
  glm::vec2 first, second;
  // At angle 0 the line through the centre is vertical, so it meets the 16 x 9 frame at (8, 9) and
  // (8, 0).
  GetContactPoint(glm::vec2(8, 4.5f), glm::vec2(16, 9), first, second, 0);
  EXPECT_NEAR(first.x, 8, 1e-4);
  EXPECT_NEAR(first.y, 9, 1e-4);
  EXPECT_NEAR(second.y, 0, 1e-4);
  // Through a corner: the two distinct ends, not the corner twice.
  GetContactPoint(glm::vec2(8, 4.5f), glm::vec2(16, 9), first, second, static_cast<float>(std::atan2(16.0, 9.0) * 180 / M_PI));
  // The two ends are opposite corners, about 18.4 apart. The same corner returned twice would give
  // 0.
  EXPECT_GT(glm::length(first - second), 10.0f);
}

}  // namespace
