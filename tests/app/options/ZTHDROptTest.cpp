/*
 * Checks the HDR conversion panel against the player: folding, model and strength, cancelling a
 * task edit, and refusal for a source that is HDR already. Strength appears on two scales, 0 to
 * 100 on the slider and 0 to 1 in the field and the player, with strengthSliderValue() giving the
 * slider's position as the fraction. Each value is sent through a control, read back from the
 * player, and finally restored by a refresh after the widgets were disturbed.
 */
#include "options/ZTHDROpt.h"

#include <QTest>

#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "Utilities/ZTUtilities.h"
#include "app/options/OptionsTestSupport.h"
#include "common/ImageAIEffects/InverseTM/IInverseTM.h"
#include "custom-ui/LCircleView.h"
#include "custom-ui/LStepperField.h"
#include "custom-ui/MouseOverButton.h"
#include "custom-ui/ZTCustomSliderCell.h"
#include "options/ZTOptionPopup.h"
#include "app/options/WidgetEvents.h"
#include "support/MediaFixtures.h"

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
  // The panel holds on to the player it was built with, so it is released before the base takes
  // that down.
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
  // Created after the panel has loaded, so each click accounts for exactly one posted size change.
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
  // Run with the effect off and the panel folded: the refresh must neither open it nor turn the
  // check on.
  panel_->refreshOptionDatas();
  EXPECT_TRUE(panel_->isParamsFold()) << "a refresh keeps the fold";
  EXPECT_EQ(panel_->optionEnableCheck()->state(), 0);
}

TEST_F(ZTHDROptTest, ModelAndStrengthReachTheEffectAndComeBack) {
  Click(panel_->optionEnableCheck());
  auto* models = panel_->modelListPopup();
  // Asserted because index 2 is read and chosen below.
  ASSERT_EQ(models->count(), 3);
  EXPECT_EQ(models->itemText(0), "Neutral");
  EXPECT_EQ(models->itemText(2), "Graded");
  std::string before = Hdr();
  ASSERT_TRUE(ChooseItem(models, 2));
  EXPECT_NE(Hdr(), before);
  // value_or turns a missing model into a plain mismatch instead of reading an empty optional.
  EXPECT_EQ(player_->currentBlock()->currentModel().value_or(""), "itm-graded");

  before = Hdr();
  // 60 on the slider's scale is 0.6 in the field and the player.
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
  // Two field steps take 0.3 to 0.32; two slider steps of one in a hundred then bring it back to
  // 0.3.
  EXPECT_NEAR(panel_->strengthSliderValue(), 0.32, 1e-9);
  EXPECT_NEAR(player_->hdrStrength(), 0.32, 1e-6);
  PressKeys(panel_->strengthSlider(), Qt::Key_Left, 2);
  EXPECT_NEAR(panel_->strengthField()->doubleValue(), 0.3, 1e-9);
  EXPECT_NEAR(player_->hdrStrength(), 0.3, 1e-6);

  // Limits: the field holds 0 to 1.
  panel_->strengthField()->setDoubleValue(1.5);
  EXPECT_DOUBLE_EQ(panel_->strengthField()->doubleValue(), 1);
  // Both limit checks look at the field only. The refresh further down still expects 0.3, so
  // setDoubleValue must not pass its number on to the player.
  panel_->strengthField()->setDoubleValue(-1);
  EXPECT_DOUBLE_EQ(panel_->strengthField()->doubleValue(), 0);

  models->setCurrentIndex(0);
  {
    // Without the blocker, setValue would emit its change signal and could store full strength in
    // the player, leaving the refresh nothing to restore. The braces end the blocking before the
    // refresh runs.
    const QSignalBlocker quiet(panel_->strengthSlider());
    panel_->strengthSlider()->setValue(100);
  }
  panel_->refreshOptionDatas();
  // Model 2 and strength 0.3 are the last values set through the controls, so they must replace
  // the 0 and 100 put on display.
  EXPECT_EQ(models->currentIndex(), 2);
  EXPECT_NEAR(panel_->strengthSliderValue(), 0.3, 1e-6);
}

// Switch and strength are both changed in the task, and one cancel has to restore the attribute as
// it was saved before them.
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

// A file that is HDR already (HDR10) is not converted: the panel says so, its switch does not turn
// on (a click tells why) and the file's block keeps the conversion off; an SDR file is offered it.
TEST_F(ZTHDROptTest, AnHdrFileIsNotOfferedTheConversion) {
  auto resource = std::make_shared<FFmpegResource>();
  ASSERT_TRUE(resource->Init(MediaFixture("hevc-pq10.mkv")));
  player_->setCurrentResource(wrappertest::VideoNode(resource), false, nullptr, false);
  // A precondition: if the player did not recognise the source as HDR, the refusals below would
  // prove nothing.
  ASSERT_TRUE(player_->isHDRSource());
  panel_->refreshOptionDatas();
  EXPECT_FALSE(panel_->optionEnableCheck()->isEnabled());
  EXPECT_TRUE(panel_->optionEnableCheck()->toolTip().contains("HDR already"));
  bool said = false;
  // Looks through all labels of the panel, so the notice may move to another label without
  // touching this test.
  for (QLabel* label : panel_->findChildren<QLabel*>()) said = said || label->text().contains("HDR already");
  EXPECT_TRUE(said) << "the tip tells why";

  QStringList alerts;
  // Records the alert's two texts and answers with the first button, so no dialog waits for a user
  // during the run.
  ZTRunAlertHook previous = ZTSetRunAlertHook([&](const QString& message, const QString& text, const QStringList&) {
    alerts << message << text;
    return kZTAlertFirstButtonReturn;
  });
  QTest::mouseClick(panel_->optionEnableCheck(), Qt::LeftButton);
  // The old hook returns right after the click, because the lambda refers to the local list and
  // must not outlive it.
  ZTSetRunAlertHook(previous);
  // One alert adds two strings, so 2 means exactly one was raised. It also guards the indexing
  // below.
  ASSERT_EQ(alerts.size(), 2);
  EXPECT_EQ(alerts[0], "HDR - (experimental) cannot be turned on.");
  EXPECT_TRUE(alerts[1].contains("HDR already"));
  EXPECT_EQ(panel_->optionEnableCheck()->state(), 0);
  // Goes straight to the player, since a disabled switch in the panel would not stop other
  // callers.
  player_->setHDREnabled(true);
  EXPECT_FALSE(player_->isHDREnabled()) << "the wrapper keeps it off too";

  // Returns to the fixture's own clip to show that the refusal belongs to the source and does not
  // stay with the panel.
  player_->setCurrentResource(node_, false, nullptr, false);
  panel_->refreshOptionDatas();
  EXPECT_FALSE(player_->isHDRSource());
  EXPECT_TRUE(panel_->optionEnableCheck()->isEnabled());
  Click(panel_->optionEnableCheck());
  EXPECT_TRUE(player_->isHDREnabled());
}
