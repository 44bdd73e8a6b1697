#include "options/ZTHDROpt.h"

#include "app/options/OptionsTestSupport.h"
#include "common/ImageAIEffects/InverseTM/IInverseTM.h"
#include "custom-ui/LCircleView.h"
#include "custom-ui/LStepperField.h"
#include "custom-ui/MouseOverButton.h"
#include "custom-ui/ZTCustomSliderCell.h"
#include "options/ZTOptionPopup.h"
#include "app/options/WidgetEvents.h"

using namespace optionstest;

namespace {

class ZTHDROptTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    panel_ = std::make_unique<ZTHDROpt>(player_.get());
    panel_->resize(280, panel_->height());
    panel_->show();
  }
  void TearDown() override {
    panel_.reset();
    PanelTest::TearDown();
  }
  std::string Hdr() { return EffectJson<IInverseTM>(*player_); }
  std::unique_ptr<ZTHDROpt> panel_;
};

}  // namespace

// Folded after loading; switching on unfolds with the dot, switching off folds and disables.
TEST_F(ZTHDROptTest, SwitchingUnfoldsAndDisablingFolds) {
  SizeChanges changes;
  EXPECT_TRUE(panel_->isParamsFold());
  EXPECT_EQ(panel_->height(), ZTOptionBaseViewController::kHeaderHeight);
  std::string before = Hdr();
  Click(panel_->optionEnableCheck());
  EXPECT_TRUE(player_->isHDREnabled());
  EXPECT_NE(Hdr(), before);
  EXPECT_FALSE(panel_->isParamsFold());
  EXPECT_FALSE(panel_->editStateView()->isHidden());
  EXPECT_TRUE(panel_->modelListPopup()->isEnabled());
  EXPECT_EQ(changes.count, 1);

  Click(panel_->optionEnableCheck());
  EXPECT_FALSE(player_->isHDREnabled());
  EXPECT_TRUE(panel_->isParamsFold());
  EXPECT_TRUE(panel_->editStateView()->isHidden());
  EXPECT_FALSE(panel_->modelListPopup()->isEnabled());
  EXPECT_FALSE(panel_->strengthSlider()->isEnabled());
  EXPECT_EQ(changes.count, 2);
  panel_->refreshOptionDatas();
  EXPECT_TRUE(panel_->isParamsFold()) << "a refresh keeps the fold";
  EXPECT_EQ(panel_->optionEnableCheck()->state(), 0);
}

TEST_F(ZTHDROptTest, ModelAndStrengthReachTheEffectAndComeBack) {
  Click(panel_->optionEnableCheck());
  auto* models = panel_->modelListPopup();
  ASSERT_EQ(models->count(), 3);
  EXPECT_EQ(models->itemText(0), "Neutral");
  EXPECT_EQ(models->itemText(2), "Graded");
  std::string before = Hdr();
  ASSERT_TRUE(ChooseItem(models, 2));
  EXPECT_NE(Hdr(), before);
  EXPECT_EQ(player_->currentBlock()->currentModel().value_or(""), "itm-graded");

  before = Hdr();
  ClickSliderValue(panel_->strengthSlider(), 60);
  EXPECT_DOUBLE_EQ(panel_->strengthSliderValue(), 0.6);
  EXPECT_DOUBLE_EQ(panel_->strengthField()->doubleValue(), 0.6);
  EXPECT_NEAR(player_->hdrStrength(), 0.6, 1e-6);
  EXPECT_NE(Hdr(), before);

  TypeValue(panel_->strengthField(), "0.3");
  EXPECT_DOUBLE_EQ(panel_->strengthSliderValue(), 0.3);
  EXPECT_NEAR(player_->hdrStrength(), 0.3, 1e-6);

  // The arrow keys step the field by 0.01, the slider by a hundredth of its range.
  StepKey(panel_->strengthField(), true, 2);
  EXPECT_NEAR(panel_->strengthSliderValue(), 0.32, 1e-9);
  EXPECT_NEAR(player_->hdrStrength(), 0.32, 1e-6);
  PressKeys(panel_->strengthSlider(), Qt::Key_Left, 2);
  EXPECT_NEAR(panel_->strengthField()->doubleValue(), 0.3, 1e-9);
  EXPECT_NEAR(player_->hdrStrength(), 0.3, 1e-6);

  // Limits: the field holds 0 to 1.
  panel_->strengthField()->setDoubleValue(1.5);
  EXPECT_DOUBLE_EQ(panel_->strengthField()->doubleValue(), 1);
  panel_->strengthField()->setDoubleValue(-1);
  EXPECT_DOUBLE_EQ(panel_->strengthField()->doubleValue(), 0);

  models->setCurrentIndex(0);
  {
    const QSignalBlocker quiet(panel_->strengthSlider());
    panel_->strengthSlider()->setValue(100);
  }
  panel_->refreshOptionDatas();
  EXPECT_EQ(models->currentIndex(), 2);
  EXPECT_NEAR(panel_->strengthSliderValue(), 0.3, 1e-6);
}

TEST_F(ZTHDROptTest, CancellingATaskEditGivesTheTaskBackUnchanged) {
  auto task = EditTask();
  const std::string before = AttributeJson(task->c_task()->GetAttribute().blockAttribute);
  panel_->refreshOptionDatas();
  Click(panel_->optionEnableCheck());
  ClickSliderValue(panel_->strengthSlider(), 20);
  EXPECT_NE(AttributeJson(task->c_task()->GetAttribute().blockAttribute), before);
  player_->exitTaskEditState(false);
  EXPECT_EQ(AttributeJson(task->c_task()->GetAttribute().blockAttribute), before);
}
