// The transform's on-screen control under a controller without a device: each drag is one undo
// command, a click changes nothing, Escape restores, hints are published once per place.

#include "VideoBlockBaseEffect/effects/Transformer/GLTransformCtrl.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Attribute/BlockAttribute/AttributeCommand.h"
#include "OpenGL/GLController/GLController.h"
#include "TransformTestSupport.h"
#include "plugin_base/EffectSetting.h"

namespace {

using namespace transformtest;

class TransformCtrl : public ::testing::Test {
 protected:
  void SetUp() override {
    ServeConfiguration(nullptr);
    b_ = MakeTransformBlock();
    b_.transformer->GetWidthFactorSetting()->SetValue(0.0, 0.5);
    b_.transformer->GetHeightFactorSetting()->SetValue(0.0, 0.5);
    ctrl_ = new GLTransformCtrl();
    controller_ = std::make_unique<GLController>(nullptr, nullptr, 0, ctrl_);
    controller_->SetTimeCallbacks([this](std::shared_ptr<Block>, int) { return time_; },
                                  [this](std::shared_ptr<Block>, int) { return time_; }, nullptr, nullptr,
                                  [this](std::shared_ptr<Block>) { return b_.attribute; }, nullptr);
    controller_->SetEditCallbacks(
        nullptr, [this] { ++editEnded_; }, nullptr, [this](const PopupContent& menu) {
          menus_.push_back(menu);
          return choice_;
        },
        [this](std::shared_ptr<AttributeCommand> command) { commands_.push_back(command); }, nullptr, nullptr,
        nullptr, nullptr, [this](std::vector<GLPlayerAvailableSControl>& hints) { hints_.push_back(hints); });
    controller_->SetViewCallbacks(nullptr, [] { return PairF(1920, 1080); }, [] { return PairF(1920, 1080); },
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    controller_->SetCurrentEffect(b_.transformer, b_.block);
  }

  bool Press(PairF p, int button = 1, int modifiers = 0) { return ctrl_->mousePress(p, button, modifiers, shape_); }
  bool Move(PairF p, int button = 1, int modifiers = 0) { return ctrl_->mouseMove(p, button, modifiers, shape_); }
  bool Release(PairF p, int button = 1) { return ctrl_->mouseRelease(p, button, 0, shape_); }
  PairF Anchor() { return b_.transformer->GetAnchorAt(time_); }

  TransformBlock b_;
  GLTransformCtrl* ctrl_ = nullptr;  // owned by the controller
  std::unique_ptr<GLController> controller_;
  ValueKey time_{1000.0};
  int editEnded_ = 0;
  std::vector<PopupContent> menus_;
  std::vector<int> choice_;
  std::vector<std::shared_ptr<AttributeCommand>> commands_;
  std::vector<std::vector<GLPlayerAvailableSControl>> hints_;
  MouseShape shape_{MOUSE_SHAPE_ARROW, 1.0};
};

TEST_F(TransformCtrl, ABodyDragIsOneUndoCommand) {
  EXPECT_TRUE(Press(PairF(0.5, 0.5)));
  EXPECT_EQ(shape_.type, MOUSE_SHAPE_POS_MOVE);
  for (double x : {0.52, 0.55, 0.6}) EXPECT_TRUE(Move(PairF(x, 0.5)));
  EXPECT_TRUE(Release(PairF(0.6, 0.5)));
  ASSERT_EQ(commands_.size(), 1u);
  EXPECT_NEAR(Anchor().x.Value(), 0.6, 1e-9);
  commands_[0]->Unexecute();
  EXPECT_NEAR(Anchor().x.Value(), 0.5, 1e-9);
}

TEST_F(TransformCtrl, AClickChangesNothingButPicksTheBlockUnderThePoint) {
  EXPECT_TRUE(Press(PairF(0.5, 0.5)));
  EXPECT_TRUE(Release(PairF(0.5, 0.5)));
  EXPECT_TRUE(commands_.empty());
  EXPECT_NEAR(Anchor().x.Value(), 0.5, 1e-9);
  // No other block is shown there, so the pick leaves none.
  EXPECT_EQ(ctrl_->GetBlock(), nullptr);
}

TEST_F(TransformCtrl, EscapeRestoresADragThenDropsTheBlock) {
  // A corner drag (kind 6 at (0.75, 0.75)) cancelled with Escape.
  EXPECT_TRUE(Press(PairF(0.75, 0.75)));
  EXPECT_TRUE(Move(PairF(0.9, 0.9)));
  EXPECT_GT(b_.transformer->GetWidthFactorSetting()->GetValue(time_).Value(), 0.5);
  EXPECT_TRUE(ctrl_->keyPress(PairF(0.9, 0.9), GLTransformCtrl::kKeyEscape, 0, shape_));
  EXPECT_TRUE(commands_.empty());
  EXPECT_DOUBLE_EQ(b_.transformer->GetWidthFactorSetting()->GetValue(time_).Value(), 0.5);

  // Escape with no drag drops the block and tells the host so; inactive, Escape is not taken.
  std::vector<std::shared_ptr<Block>> selected;
  controller_->SetEditCallbacks(nullptr, nullptr, [&](std::shared_ptr<Block> b) { selected.push_back(b); }, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(ctrl_->keyPress(PairF(), GLTransformCtrl::kKeyEscape, 0, shape_));
  EXPECT_EQ(ctrl_->GetBlock(), nullptr);
  EXPECT_EQ(selected, std::vector<std::shared_ptr<Block>>{nullptr});
  ctrl_->SetEnabled(false);
  EXPECT_FALSE(ctrl_->keyPress(PairF(), GLTransformCtrl::kKeyEscape, 0, shape_));
}

TEST_F(TransformCtrl, ARightClickDoesNotLeaveAnEditForALaterLeftRelease) {
  EXPECT_FALSE(Press(PairF(0.1, 0.1), 2));
  EXPECT_TRUE(Release(PairF(0.1, 0.1), 2));
  const int ended = editEnded_;
  EXPECT_FALSE(Release(PairF(0.1, 0.1), 1));  // no left press: nothing to end
  EXPECT_EQ(editEnded_, ended);
  EXPECT_TRUE(commands_.empty());
}

TEST_F(TransformCtrl, ResetMenuIsOneCommand) {
  b_.transformer->GetCenterRotationSetting()->SetValue(0.0, 30.0);
  b_.transformer->SetLayerOrderMenu(true);
  choice_ = {0, 1};  // "Reset to background"
  Press(PairF(0.1, 0.1), 2);
  // The controller runs the posted menu after the release it dispatches itself.
  controller_->mouseRelease(PairF(0.1, 0.1), 2, 0);
  ASSERT_EQ(menus_.size(), 1u);
  ASSERT_EQ(menus_[0].children.size(), 4u);
  EXPECT_EQ(menus_[0].children[1].text, "Reset to background");
  EXPECT_EQ(menus_[0].children[3].text, "Move to bottom");
  ASSERT_EQ(commands_.size(), 1u);
  EXPECT_DOUBLE_EQ(b_.transformer->GetWidthFactorSetting()->GetValue(time_).Value(), 1.0);
  EXPECT_DOUBLE_EQ(b_.transformer->GetCenterRotationAt(time_).Value(), 0.0);
}

TEST_F(TransformCtrl, HoverPublishesEachHintModeOnce) {
  EXPECT_TRUE(Move(PairF(0.5, 0.5), 0));
  EXPECT_TRUE(Move(PairF(0.52, 0.5), 0));
  EXPECT_TRUE(Move(PairF(0.75, 0.75), 0));  // a corner
  EXPECT_FALSE(Move(PairF(0.05, 0.05), 0));
  ASSERT_EQ(hints_.size(), 3u);
  EXPECT_EQ(hints_[0], GLTransformCtrl::HintsOf(0));
  EXPECT_EQ(hints_[1][0].text, "Resize referring anchor");
  EXPECT_TRUE(hints_[2].empty());
  EXPECT_FALSE(ctrl_->keyPress(PairF(), GLTransformCtrl::kKeyShift, 4, shape_));
}

TEST_F(TransformCtrl, PickingAPathKeySeeksAndMovesTheBlockAtThatKey) {
  auto anchor = b_.transformer->GetAnchorPositionSetting();
  anchor->SetKeyTime(1000.0);
  anchor->SetKeyTime(3000.0);
  anchor->SetValue(3000.0, PairF(0.3, 0.3));
  ctrl_->AttachEffect(b_.transformer);  // takes the path copy
  std::vector<ValueKey> seeks;
  controller_->SetEditCallbacks(nullptr, nullptr, nullptr, nullptr,
                                [this](std::shared_ptr<AttributeCommand> c) { commands_.push_back(c); },
                                [&](ValueKey t) { seeks.push_back(t); }, nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(Press(PairF(0.3, 0.3)));
  ASSERT_EQ(seeks.size(), 1u);
  EXPECT_TRUE(Release(PairF(0.3, 0.3)));
  EXPECT_TRUE(commands_.empty());
}

TEST_F(TransformCtrl, HitsOnlyInsideATransformersRectangle) {
  EXPECT_TRUE(ctrl_->IsBlockHit(b_.block, b_.transformer, PairF(0.5, 0.5)));
  EXPECT_FALSE(ctrl_->IsBlockHit(b_.block, b_.transformer, PairF(0.1, 0.5)));
  EXPECT_FALSE(ctrl_->IsBlockHit(b_.block, nullptr, PairF(0.5, 0.5)));
}

}  // namespace
