#include "options/ZTColorEditorOpt.h"

#include "VideoBlockBaseEffect/effects/ColorEditor/IColorEditor.h"
#include "app/options/OptionsTestSupport.h"
#include "common/ImageAIEffects/SuperResolution/IVideoEnhancerSREffect.h"
#include "custom-ui/ColorUICustomSlider.h"
#include "custom-ui/LCircleView.h"
#include "custom-ui/LStepperField.h"
#include "custom-ui/MouseOverButton.h"
#include "custom-ui/ZTSliderBar.h"

using namespace optionstest;

namespace {

class ZTColorEditorOptTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    panel_ = std::make_unique<ZTColorEditorOpt>(player_.get());
  }
  void TearDown() override {
    panel_.reset();
    PanelTest::TearDown();
  }
  std::string Color() { return EffectJson<IColorEditor>(*player_); }
  std::unique_ptr<ZTColorEditorOpt> panel_;
};

}  // namespace

TEST_F(ZTColorEditorOptTest, EnablingUnfoldsAndDisablingFoldsAndGreys) {
  // Loading inverts the fold its own refresh chose; the host's first refresh folds the panel.
  EXPECT_FALSE(panel_->isParamsFold());
  panel_->refreshOptionDatas();
  EXPECT_TRUE(panel_->isParamsFold());
  SizeChanges changes;
  const std::string before = Color();
  panel_->optionEnableCheck()->click();
  EXPECT_TRUE(player_->isColorEditEnabled());
  EXPECT_NE(Color(), before);
  EXPECT_FALSE(panel_->isParamsFold());
  EXPECT_FALSE(panel_->editStateView()->isHidden());
  EXPECT_EQ(changes.count, 1);
  panel_->optionEnableCheck()->click();
  EXPECT_TRUE(panel_->isParamsFold());
  EXPECT_TRUE(panel_->editStateView()->isHidden());
  EXPECT_FALSE(panel_->slider(2)->isEnabled());
  EXPECT_FALSE(panel_->field(8)->isEnabled());
  EXPECT_FALSE(panel_->colorSlider(0)->isEnabled());
  EXPECT_EQ(changes.count, 2);
}

// Each adjustment, set by its control at both ends of the effect's own range, reaches the colour
// editor; a refresh shows it again; its reset button gives the default back.
TEST_F(ZTColorEditorOptTest, EveryAdjustmentReachesTheEffectWithinItsRangeAndResets) {
  panel_->optionEnableCheck()->click();
  for (int which = 0; which < ZTColorEditorOpt::kCount; ++which) {
    SCOPED_TRACE(which);
    const double low = player_->colorEditMinValue(which);
    const double high = player_->colorEditMaxValue(which);
    ASSERT_LT(low, high);
    for (double value : {high, low}) {
      const std::string before = Color();
      if (which < 2) {
        panel_->colorSlider(which)->setValue(value);
        panel_->colorEditSliderAction(panel_->colorSlider(which));
      } else if (value == high) {
        panel_->slider(which)->setCurrValue(value);
        panel_->sliderBarValueChange(panel_->slider(which), value);
        EXPECT_DOUBLE_EQ(panel_->field(which)->doubleValue(), value);
      } else {
        panel_->field(which)->setDoubleValue(value - 1000);  // held at the minimum
        emit panel_->field(which)->stepperFieldValueDidChanged();
        EXPECT_DOUBLE_EQ(panel_->slider(which)->currValue(), value);
      }
      EXPECT_NEAR(player_->colorEditValue(which), value, 1e-4);
      EXPECT_NE(Color(), before);
      EXPECT_FALSE(panel_->resetButton(which)->isHidden());
      EXPECT_FALSE(panel_->colorEditResetButton()->isHidden());
    }
    if (which >= 2) panel_->field(which)->setDoubleValue(0);
    panel_->refreshOptionDatas();
    if (which < 2)
      EXPECT_NEAR(panel_->colorSlider(which)->value(), low, 1e-4);
    else
      EXPECT_NEAR(panel_->field(which)->doubleValue(), low, 1e-4);
    panel_->resetButton(which)->click();
    EXPECT_TRUE(player_->colorEditIsDefaultValue(which));
    EXPECT_TRUE(panel_->resetButton(which)->isHidden());
    EXPECT_TRUE(panel_->colorEditResetButton()->isHidden());
  }
}

TEST_F(ZTColorEditorOptTest, RestoreAmountAndTheWholeReset) {
  panel_->optionEnableCheck()->click();
  const std::string sr = EffectJson<IVideoEnhancerSREffect>(*player_);
  panel_->restoreField()->setDoubleValue(0.01);
  emit panel_->restoreField()->stepperFieldValueDidChanged();
  EXPECT_NEAR(player_->restoreColorValue(), 0.01, 1e-6);
  EXPECT_NE(EffectJson<IVideoEnhancerSREffect>(*player_), sr);
  EXPECT_FALSE(panel_->restoreResetBtn()->isHidden());
  EXPECT_TRUE(panel_->colorEditResetButton()->isHidden()) << "the restore amount alone is no colour edit";

  panel_->slider(2)->setCurrValue(50);
  panel_->sliderBarValueChange(panel_->slider(2), 50);
  EXPECT_FALSE(panel_->colorEditResetButton()->isHidden());
  panel_->colorEditResetButton()->click();
  EXPECT_FALSE(player_->colorEditIsModified());
  EXPECT_EQ(player_->restoreColorValue(), 0);
  EXPECT_TRUE(panel_->restoreResetBtn()->isHidden());
  EXPECT_TRUE(panel_->colorEditResetButton()->isHidden());
  EXPECT_DOUBLE_EQ(panel_->field(2)->doubleValue(), player_->colorEditValue(2));
}

TEST_F(ZTColorEditorOptTest, TaskEditCancelledIsUnchangedAndAResetReachesTheTask) {
  auto task = EditTask();
  const std::string before = AttributeJson(task->c_task()->GetAttribute().blockAttribute);
  panel_->refreshOptionDatas();
  panel_->optionEnableCheck()->click();
  panel_->slider(3)->setCurrValue(40);
  panel_->sliderBarValueChange(panel_->slider(3), 40);
  const std::string edited = AttributeJson(task->c_task()->GetAttribute().blockAttribute);
  EXPECT_NE(edited, before);
  panel_->resetButton(3)->click();
  EXPECT_NE(AttributeJson(task->c_task()->GetAttribute().blockAttribute), edited) << "the reset reaches the task too";
  player_->exitTaskEditState(false);
  EXPECT_EQ(AttributeJson(task->c_task()->GetAttribute().blockAttribute), before);
}
