// The crop control driven directly, its controller answering through test callbacks: a
// 1920 x 1080 view showing one block whose video carries a Cropper.

#include "VideoBlockBaseEffect/effects/Cropper/GLCropCtrl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Attribute/BlockAttribute/AttributeCommand.h"
#include "Attribute/BlockAttribute/Block.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "Decoder/VideoStream.h"
#include "OpenGL/GLController/GLController.h"
#include "VideoBlockBaseEffect/effects/Cropper/Cropper.h"
#include "VideoBlockBaseEffect/effects/Cropper/CropperResource.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/EffectSettingUniversalTypes.h"

namespace {

constexpr KeyValue kEscape = 0x1000000;

class SizedStream : public VideoStream {
 public:
  SizedStream(int width, int height) {
    width_ = width;
    height_ = height;
  }
  bool IsAVStream() const override { return true; }
};

class IdleCtrl : public GLCtrlBase {
 public:
  std::string GetName() const override { return "idle"; }
  void AttachEffect(std::shared_ptr<Effect> effect) override { BindEffect(std::move(effect)); }
};

class CropperCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cropper_ = std::make_shared<Cropper>(TimeKey(0.0), TimeKey(4000.0), std::make_shared<CropperResource>());
    auto video = std::make_shared<VideoAttribute>(nullptr, std::make_shared<SizedStream>(1920, 1080),
                                                  EffectList{cropper_});
    attribute_ = BlockAttribute::Create(nullptr, TimeKey(4000.0), false, {video});
    block_ = std::make_shared<Block>(nullptr, attribute_);
    controller_ = std::make_unique<GLController>(nullptr, nullptr, 0, new IdleCtrl());
    auto now = [this](std::shared_ptr<Block>, int) { return ValueKey(time_); };
    controller_->SetTimeCallbacks(now, now, nullptr, nullptr,
                                  [this](std::shared_ptr<Block>) { return attribute_; }, nullptr);
    controller_->SetEditCallbacks(nullptr, nullptr, nullptr, nullptr,
                                  [this](std::shared_ptr<AttributeCommand> c) { commands_.push_back(c); }, nullptr,
                                  nullptr, nullptr, nullptr, nullptr);
    controller_->SetViewCallbacks(nullptr, nullptr, [] { return PairF(1920, 1080); }, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr);
    controller_->SetCurrentEffect(cropper_, block_);
    ctrl_ = dynamic_cast<GLCropCtrl*>(controller_->GetCurrentCtrl());
    ASSERT_NE(ctrl_, nullptr);
  }

  std::vector<double> Insets() {
    const TimeKey t(time_);
    return {cropper_->GetLeftSetting()->GetValue(t).Value(), cropper_->GetRightSetting()->GetValue(t).Value(),
            cropper_->GetTopSetting()->GetValue(t).Value(), cropper_->GetBottomSetting()->GetValue(t).Value()};
  }
  float Rotation() { return cropper_->GetRotateSetting()->GetValue(TimeKey(time_)).angle; }

  void ExpectInsets(const std::vector<double>& expected, const std::string& what) {
    const std::vector<double> actual = Insets();
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6) << what << " inset " << i;
  }

  bool Press(const PairF& p, MouseButton button = 1) { return ctrl_->mousePress(p, button, 0, shape_); }
  void Move(const PairF& p) { ctrl_->mouseMove(p, 1, 0, shape_); }
  void Release(const PairF& p) { ctrl_->mouseRelease(p, 1, 0, shape_); }

  double time_ = 0.0;
  std::shared_ptr<Cropper> cropper_;
  std::shared_ptr<BlockAttribute> attribute_;
  std::shared_ptr<Block> block_;
  std::unique_ptr<GLController> controller_;
  GLCropCtrl* ctrl_ = nullptr;
  std::vector<std::shared_ptr<AttributeCommand>> commands_;
  MouseShape shape_{MOUSE_SHAPE_ARROW, 1.0};
};

TEST_F(CropperCtrlTest, PressesTakeLeftButtonsOnlyAndChooseTheDrag) {
  EXPECT_EQ(ctrl_->GetName(), "GLCropCtrl");
  EXPECT_FALSE(Press(PairF(0.5, 0.5), 2));
  EXPECT_FALSE(ctrl_->GetEditRect().IsFixing());

  EXPECT_TRUE(Press(PairF(0.5, 0.5)));
  EXPECT_EQ(shape_.type, MOUSE_SHAPE_POS_MOVE);
  EXPECT_TRUE(cropper_->IsCropEditing()) << "mode 0 marks the crop as being edited";
  Release(PairF(0.5, 0.5));
  EXPECT_FALSE(cropper_->IsCropEditing());
  EXPECT_TRUE(commands_.empty()) << "a click without movement records nothing";
  ExpectInsets({0, 0, 0, 0}, "click");

  // Hover shows what a press would do.
  cropper_->GetLeftSetting()->SetValue(TimeKey(0.0), 0.25);
  EXPECT_TRUE(ctrl_->mouseMove(PairF(0.25, 0.5), 0, 0, shape_));
  EXPECT_EQ(shape_.type, MOUSE_SHAPE_SIZE_HOR);
  EXPECT_TRUE(ctrl_->mouseMove(PairF(0.1, 0.5), 0, 0, shape_));
  EXPECT_EQ(shape_.type, MOUSE_SHAPE_CENTER_ROTATE);

  // Switched off: no event is taken.
  cropper_->GetEnableSetting()->SetValue(TimeKey(0.0), false);
  EXPECT_FALSE(Press(PairF(0.5, 0.5)));
  EXPECT_FALSE(ctrl_->mouseMove(PairF(0.5, 0.5), 0, 0, shape_));
}

TEST_F(CropperCtrlTest, ADragWritesLiveAndRecordsOneCommand) {
  ASSERT_TRUE(Press(PairF(0.0, 0.5)));
  Move(PairF(0.1, 0.5));
  ExpectInsets({0.1, 0, 0, 0}, "live");
  Move(PairF(0.25, 0.5));
  Release(PairF(0.25, 0.5));
  ExpectInsets({0.25, 0, 0, 0}, "released");
  ASSERT_EQ(commands_.size(), 1u);
  ASSERT_NE(commands_[0], nullptr);
  ASSERT_TRUE(commands_[0]->Unexecute());
  ExpectInsets({0, 0, 0, 0}, "undone");
  ASSERT_TRUE(commands_[0]->Execute(false));
  ExpectInsets({0.25, 0, 0, 0}, "redone");
}

TEST_F(CropperCtrlTest, ARatioKeepsTheFrameProportionsOnScreen) {
  ASSERT_TRUE(cropper_->SetRatio(TimeKey(0.0), CROP_RATIO_4_3));
  // 4:3 in 1920 x 1080: 1440 pixels wide, centred.
  ExpectInsets({0.125, 0.125, 0, 0}, "refit");
  ASSERT_TRUE(Press(PairF(0.5, 0.0)));  // bottom edge
  Move(PairF(0.5, 0.5));
  Release(PairF(0.5, 0.5));
  // Height 540 from the top edge: width 720, kept at the centre line.
  ExpectInsets({0.3125, 0.3125, 0, 0.5}, "bottom edge");
}

TEST_F(CropperCtrlTest, EscapeAndUndoBringBackTheRotationOfThePress) {
  cropper_->GetRotateSetting()->SetValue(TimeKey(0.0), Angle(10.0f));
  cropper_->GetLeftSetting()->SetValue(TimeKey(0.0), 0.25);
  cropper_->GetRightSetting()->SetValue(TimeKey(0.0), 0.25);
  const PairF outside(0.9, 0.5);
  const PairF turned(0.9, 0.8);

  // Abandoned with Escape: insets and rotation as at the press, no command.
  ASSERT_TRUE(Press(outside));
  EXPECT_EQ(shape_.type, MOUSE_SHAPE_CENTER_ROTATE);
  Move(turned);
  EXPECT_NE(Rotation(), 10.0f) << "the drag turns live";
  EXPECT_FALSE(ctrl_->keyPress(turned, kEscape, 0, shape_));
  EXPECT_FLOAT_EQ(Rotation(), 10.0f);
  ExpectInsets({0.25, 0.25, 0, 0}, "escape");
  EXPECT_TRUE(commands_.empty());
  EXPECT_FALSE(cropper_->IsCropEditing());
  Release(turned);
  EXPECT_TRUE(commands_.empty()) << "nothing left to release";

  // Released, then undone: the command covers the rotation.
  ASSERT_TRUE(Press(outside));
  Move(turned);
  Release(turned);
  const float after = Rotation();
  EXPECT_NE(after, 10.0f);
  ASSERT_EQ(commands_.size(), 1u);
  ASSERT_TRUE(commands_[0]->Unexecute());
  EXPECT_FLOAT_EQ(Rotation(), 10.0f);
  ASSERT_TRUE(commands_[0]->Execute(false));
  EXPECT_FLOAT_EQ(Rotation(), after);

  // Losing focus abandons too.
  ASSERT_TRUE(Press(PairF(0.25, 0.5)));
  Move(PairF(0.4, 0.5));
  EXPECT_FALSE(ctrl_->focusOut());
  ExpectInsets({0.25, 0.25, 0, 0}, "focus out");
}

TEST_F(CropperCtrlTest, DragsOnKeyedInsetsLandOnKeysAtTheCurrentTime) {
  auto left = cropper_->GetLeftSetting();
  left->SetKeyTime(TimeKey(0.0));
  left->SetKeyTime(TimeKey(3000.0));
  time_ = 1000.0;
  ASSERT_TRUE(Press(PairF(0.0, 0.5)));
  Move(PairF(0.2, 0.5));
  Release(PairF(0.2, 0.5));
  for (const auto& setting : cropper_->GetSettings()) {
    const std::string id = setting->GetId();
    const bool crop = id != "Crop_Enable" && id != "Crop_Mode" && id != "Crop_Rotate";
    EXPECT_EQ(setting->IsKeyTime(TimeKey(1000.0)), crop) << id;
  }
  EXPECT_NEAR(left->GetValue(TimeKey(1000.0)).Value(), 0.2, 1e-6);
  EXPECT_NEAR(left->GetValue(TimeKey(3000.0)).Value(), 0.0, 1e-9);
  EXPECT_EQ(commands_.size(), 1u);
}

}  // namespace
