// The shape control's edits over a block holding a shape, with a controller answering through
// test callbacks: points at the player time, one undo command per drag, the start points written
// back when nothing was recorded, other effect kinds left alone, the handle hit test.
#include "TextEffect/TextShapeCtrl.h"

#include <gtest/gtest.h>

#include "Attribute/BlockAttribute/AttributeCommand.h"
#include "Attribute/BlockAttribute/Block.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/MediaAttribute.h"
#include "OpenGL/GLController/GLController.h"
#include "OpenGL/GLController/GLCtrlBase.h"
#include "PluginManager/PluginItemRoot.h"
#include "PluginManager/PluginItemTab.h"
#include "PluginManager/PluginOptions.h"
#include "TextEffect/TextResource.h"
#include "TextEffect/TextShapeEffect.h"
#include "TextEffect/TextStickerEffect.h"

namespace {

// Stands in for the base control that the controller is built with. It binds the effect it is
// handed and does nothing else, so the edits in these tests come from the shape control itself.
class IdleCtrl : public GLCtrlBase {
 public:
  std::string GetName() const override { return "idle"; }
  void AttachEffect(std::shared_ptr<Effect> effect) override { BindEffect(std::move(effect)); }
};

// Puts a root in place whose item "shape", of kind 2, offers two positions, (0.1, 0.2) and (0.8,
// 0.9). Those defaults are what the first drag test reads back as its starting points.
void InstallTwoPointShape() {
  auto root = std::make_unique<PluginItemRoot>();
  auto* tab = new PluginItemTab();
  auto* item = new TextResItem();
  item->mName = "shape";
  item->mKind = 2;
  item->mTab = tab;
  for (PluginPos p : {PluginPos{0.1f, 0.2f}, PluginPos{0.8f, 0.9f}}) {
    auto* pos = new PluginOptionsPos();
    pos->mType = kOptionPos;
    pos->mDefault = p;
    item->mOptions.push_back(pos);
  }
  tab->mItems.push_back(item);
  root->mTabs.push_back(tab);
  SetTextItemRoot(std::move(root));
}

class TextShapeCtrlEditsTest : public ::testing::Test {
 protected:
  // Builds the chain from item to control in dependency order: the item root comes first because
  // the effect made for the resource takes its points from it, then the attribute, the block, the
  // controller and last the control. The kind picks the effect, 2 for a shape and 1 for a sticker,
  // while the item stays the same.
  void Bind(int kind) {
    InstallTwoPointShape();
    auto resource = std::make_shared<TextResource>();
    resource->SetItemName("shape");
    resource->SetKind(kind);
    resource->SetUUID("Shape@shape");
    attribute_ = std::dynamic_pointer_cast<BlockAttribute>(resource->CreateVideoBlockAttribute(nullptr, false));
    block_ = std::make_shared<Block>(resource, attribute_);
    effect_ = attribute_->GetMediaAttributes()[0]->GetEffectsByType(kAttributeEffectBase).at(0);
    controller_ = std::make_unique<GLController>(nullptr, nullptr, 0, new IdleCtrl());
    // Captures the fixture and reads now_ at the moment of the call, so a test moves the player by
    // assigning now_ after Bind.
    auto now = [this](std::shared_ptr<Block>, int) { return ValueKey(now_); };
    controller_->SetTimeCallbacks(now, now, nullptr, nullptr,
                                  [this](std::shared_ptr<Block>) { return attribute_; }, nullptr);
    // Finished commands are collected rather than handed to an undo stack; a test undoes one by
    // calling Unexecute on it.
    controller_->SetEditCallbacks(nullptr, nullptr, nullptr, nullptr,
                                  [this](std::shared_ptr<AttributeCommand> c) { commands_.push_back(c); }, nullptr,
                                  nullptr, nullptr, nullptr, nullptr);
    ctrl_.SetController(controller_.get());
    ctrl_.SetBlock(block_);
    ctrl_.AttachEffect(effect_);
  }

  double now_ = 0;
  std::shared_ptr<BlockAttribute> attribute_;
  std::shared_ptr<Block> block_;
  std::shared_ptr<Effect> effect_;
  // Declared before ctrl_, which holds a raw pointer to it: members are destroyed in reverse
  // order, so the control goes first.
  std::unique_ptr<GLController> controller_;
  TextShapeCtrl ctrl_;
  std::vector<std::shared_ptr<AttributeCommand>> commands_;
};

TEST_F(TextShapeCtrlEditsTest, ADragIsOneUndoStep) {
  Bind(2);
  now_ = 500;
  EXPECT_EQ(ctrl_.CurrentTime(), TimeKey(500.0));
  ctrl_.ReloadPoints();
  ASSERT_EQ(ctrl_.Points().size(), 2u);
  EXPECT_FLOAT_EQ(ctrl_.Points()[1].y, 0.9f);

  std::vector<glm::vec2> edited = ctrl_.Points();
  // Opens the edit while the points still hold their defaults, which makes 0.1 the value that the
  // undo has to return to.
  ctrl_.BeginEdit(ctrl_.CurrentTime());
  edited[0] = {0.3f, 0.3f};
  ctrl_.WritePoints(edited, ctrl_.CurrentTime());
  edited[0] = {0.4f, 0.4f};
  ctrl_.WritePoints(edited, ctrl_.CurrentTime());
  ctrl_.EndEdit(ctrl_.CurrentTime());
  ASSERT_EQ(commands_.size(), 1u);
  std::vector<glm::vec2> now;
  ctrl_.ReadPoints(now, ctrl_.CurrentTime());
  EXPECT_FLOAT_EQ(now[0].x, 0.4f);
  // Undo skips the intermediate 0.3 and goes from 0.4 straight to 0.1, the state before the first
  // write.
  commands_[0]->Unexecute();
  ctrl_.ReadPoints(now, ctrl_.CurrentTime());
  EXPECT_FLOAT_EQ(now[0].x, 0.1f);

  // An end that yields no command (no edit was open) writes back the points the drag began
  // with, so no change escapes the undo history.
  ctrl_.WritePoints({{0.6f, 0.6f}}, ctrl_.CurrentTime());
  // No BeginEdit came before this write, so the command count stays at one and the first point
  // falls from 0.6 back to 0.1.
  ctrl_.EndEdit(ctrl_.CurrentTime());
  EXPECT_EQ(commands_.size(), 1u);
  ctrl_.ReadPoints(now, ctrl_.CurrentTime());
  EXPECT_FLOAT_EQ(now[0].x, 0.1f);
}

TEST_F(TextShapeCtrlEditsTest, OtherEffectKindsAreLeftAlone) {
  Bind(1);  // a sticker
  // The value 7 lies outside the 0 to 1 range used for points here, so a read that replaced or
  // cleared the vector would show.
  std::vector<glm::vec2> points{{7, 7}};
  ctrl_.ReadPoints(points, TimeKey(0.0));
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].x, 7.0f);
  ctrl_.WritePoints({{0.5f, 0.5f}}, TimeKey(0.0));
  ctrl_.BeginEdit(TimeKey(0.0));
  ctrl_.EndEdit(TimeKey(0.0));
  EXPECT_TRUE(commands_.empty());
}

// The offsets 0.006 and 0.0061 lie just inside and just outside the limit at scale 1, which pins
// the radius closely. The last argument scales that radius: at 2 it is 13, and the offset that
// missed before now hits.
TEST(TextShapeCtrlHitTest, HandleRadiusIsSixAndAHalfViewPixels) {
  const ValueKey w(1920.0), h(1080.0);
  EXPECT_TRUE(TextShapeCtrl::HitsPoint({0.5f, 0.5f}, {0.506f, 0.5f}, w, h, 1.0f));
  EXPECT_FALSE(TextShapeCtrl::HitsPoint({0.5f, 0.5f}, {0.5061f, 0.5f}, w, h, 1.0f));
  EXPECT_TRUE(TextShapeCtrl::HitsPoint({0.5f, 0.5f}, {0.5061f, 0.5f}, w, h, 2.0f));
  EXPECT_FLOAT_EQ(TextShapeCtrl::HandleRadius(2), 13.0f);
}

}  // namespace
