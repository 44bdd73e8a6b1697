// The mask control driven directly, its controller answering through test callbacks: a
// 1920 x 1080 canvas showing one 1600 x 900 block whose cropper holds a mask of one circle
// (diameter 40 % of the block height at the block centre). Mask space is then 16/9 wide.

#include "MaskEffect/GLMaskCtrl.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Attribute/BlockAttribute/AttributeCommand.h"
#include "OpenGL/GLController/GLController.h"
#include "OpenGL/GLController/PopupContent.h"
#include "engine/MaskEffect/MaskTestSupport.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/EffectSettingUniversalTypes.h"

using namespace masktest;

namespace {

constexpr float kAspect = 16.0f / 9.0f;

class IdleCtrl : public GLCtrlBase {
 public:
  std::string GetName() const override { return "idle"; }
  void AttachEffect(std::shared_ptr<Effect> effect) override { BindEffect(std::move(effect)); }
};

class GLMaskCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadMasks();
    block_.mask->AddMaskOfShape(3, TimeKey(0.0));
    controller_ = std::make_unique<GLController>(nullptr, nullptr, 0, new IdleCtrl());
    auto now = [](std::shared_ptr<Block>, int) { return ValueKey(0.0); };
    controller_->SetTimeCallbacks(
        now, now, nullptr, [this] { return std::vector<ShowingBlock>{ShowingBlock{nullptr, block_.block}}; },
        [this](std::shared_ptr<Block>) { return block_.attribute; }, nullptr);
    controller_->SetEditCallbacks(nullptr, nullptr, nullptr, nullptr,
                                  [this](std::shared_ptr<AttributeCommand> c) { commands_.push_back(c); }, nullptr,
                                  nullptr, nullptr, nullptr,
                                  [this](std::vector<GLPlayerAvailableSControl>& list) { hints_.push_back(list); });
    controller_->SetViewCallbacks(nullptr, [] { return PairF(1920, 1080); }, [] { return PairF(1600, 900); },
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    controller_->SetCurrentEffect(block_.mask, block_.block);
    ctrl_ = dynamic_cast<GLMaskCtrl*>(controller_->GetCurrentCtrl());
    ASSERT_NE(ctrl_, nullptr);
  }

  // A view point from mask space.
  static PairF View(float mx, float my) { return PairF(mx / kAspect, my); }
  bool Press(const PairF& p, MouseButton button = 1) { return ctrl_->mousePress(p, button, 0, shape_); }
  bool Move(const PairF& p, MouseButton button = 1) { return ctrl_->mouseMove(p, button, 0, shape_); }
  bool Release(const PairF& p, MouseButton button = 1) { return ctrl_->mouseRelease(p, button, 0, shape_); }
  PixPos Centre() { return block_.Child(0)->GetSetting<PixPos>(0)->GetValue(TimeKey(0.0)); }
  double Diameter() { return block_.Child(0)->GetSetting<ValueKey>(1)->GetValue(TimeKey(0.0)).Value(); }

  MaskBlock block_;
  std::unique_ptr<GLController> controller_;
  GLMaskCtrl* ctrl_ = nullptr;
  std::vector<std::shared_ptr<AttributeCommand>> commands_;
  std::vector<std::vector<GLPlayerAvailableSControl>> hints_;
  MouseShape shape_{MOUSE_SHAPE_ARROW, ValueKey(1.0)};
};

TEST_F(GLMaskCtrlTest, OnePressDragReleaseIsOneUndoStep) {
  const PairF start = View(kAspect / 2, 0.5f);
  ASSERT_TRUE(Press(start));
  EXPECT_EQ(static_cast<MouseShapeType>(shape_), MOUSE_SHAPE_MOVE);
  EXPECT_TRUE(Move(View(kAspect / 2 + 0.05f, 0.5f)));
  EXPECT_TRUE(Move(View(kAspect / 2 + 0.1f, 0.55f)));
  EXPECT_TRUE(Release(View(kAspect / 2 + 0.1f, 0.55f)));
  EXPECT_EQ(commands_.size(), 1u);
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
  const float right = kAspect / 2 + 0.2f;
  ASSERT_TRUE(Press(View(right, 0.5f)));
  EXPECT_EQ(static_cast<MouseShapeType>(shape_), MOUSE_SHAPE_SIZE_HOR);
  Move(View(right + 0.1f, 0.5f));
  Release(View(right + 0.1f, 0.5f));
  EXPECT_NEAR(Diameter(), 50.0, 1e-3);
  EXPECT_NEAR(Centre().x, 0.5f, 1e-6);
  // Far beyond one block height the diameter stops at 100.
  ASSERT_TRUE(Press(View(kAspect / 2 + 0.25f, 0.5f)));
  Move(View(kAspect / 2 + 1.5f, 0.5f));
  Release(View(kAspect / 2 + 1.5f, 0.5f));
  EXPECT_NEAR(Diameter(), 100.0, 1e-3);
  EXPECT_EQ(commands_.size(), 2u);
}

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

TEST_F(GLMaskCtrlTest, ASingleMaskIsPickedWhenNoneIsCurrent) {
  block_.mask->SetCurrentChildIndex(-1);
  ctrl_->AttachEffect(block_.mask);
  ASSERT_TRUE(Press(View(kAspect / 2, 0.5f)));
  EXPECT_EQ(block_.mask->GetCurrentChildIndex(), 0);
  Move(View(kAspect / 2 + 0.1f, 0.5f));
  Release(View(kAspect / 2 + 0.1f, 0.5f));
  EXPECT_EQ(commands_.size(), 1u);
}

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

TEST(MaskGeometryTest, AnglesAndClamps) {
  struct DirectionCase {
    float x, y, expected;
  };
  for (const DirectionCase& c : {DirectionCase{0.005f, 1, 90}, {-1, 0.005f, 0}, {1, 0.005f, 180}, {1, -1, 225},
                                 {-1, -1, 315}, {200, 0.01f, 180}, {-200, 0.01f, 0}}) {
    EXPECT_FLOAT_EQ(DirectionAngle(glm::vec2(c.x, c.y), glm::vec2(0, 0)), c.expected) << c.x << "," << c.y;
  }
  struct ContinueCase {
    float old, next, expected;
  };
  for (const ContinueCase& c : {ContinueCase{355, 5, 365}, {350, 5, 5}, {365, 355, 355}, {720, 90, 810}, {0, 270, -90}}) {
    EXPECT_FLOAT_EQ(ContinueAngle(c.old, c.next), c.expected) << c.old << " -> " << c.next;
  }
  EXPECT_FLOAT_EQ(ClampValue(5, 3, 1), 3);
  EXPECT_FLOAT_EQ(ProjectedLength(glm::vec2(1, 1), glm::vec2(0, 0), glm::vec2(0, 0)), 0);
  EXPECT_TRUE(IsNearPoint(glm::vec2(0, 0), glm::vec2(7.0f / 1080, 0), PairF(1920, 1080), 1));
  EXPECT_FALSE(IsNearPoint(glm::vec2(0, 0), glm::vec2(8.5f / 1080, 0), PairF(1920, 1080), 1));
  EXPECT_TRUE(IsNearPoint(glm::vec2(0, 0), glm::vec2(7.5f / 500, 0), PairF(400, 300), 1));
}

}  // namespace
