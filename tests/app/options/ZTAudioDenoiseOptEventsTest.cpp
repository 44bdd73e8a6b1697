// The denoise panel's controls used with the mouse and the keyboard.

#include "options/ZTAudioDenoiseOpt.h"

#include "app/options/OptionsTestSupport.h"
#include "app/options/WidgetEvents.h"
#include "Utilities/ZTAssets.h"
#include "app/support/TextContrast.h"
#include "custom-ui/LStepperField.h"
#include "custom-ui/MouseOverButton.h"
#include "custom-ui/ZTSliderBar.h"
#include "options/ZTOptionPopup.h"

using namespace optionstest;

namespace {

// Starts each test with the panel shown, sized, switched on by a real click and set to type 0, so
// that the value controls accept events.
class ZTAudioDenoiseOptEventsTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    panel_ = std::make_unique<ZTAudioDenoiseOpt>(player_.get());
    panel_->resize(280, panel_->height());
    panel_->show();
    panel_->refreshOptionDatas();
    Click(panel_->optionEnableCheck());
    ASSERT_TRUE(player_->audioDenoiseEnabled());
    // A type that takes values, whichever engines are installed.
    player_->setAudioDenoiseFilterType(0);
    // Brings the type just set on the player into the panel, which enables or disables its value
    // controls by it.
    panel_->refreshOptionDatas();
  }
  void TearDown() override {
    // The panel goes first because it works on the player that the base class destroys next.
    panel_.reset();
    PanelTest::TearDown();
  }
  std::unique_ptr<ZTAudioDenoiseOpt> panel_;
};

}  // namespace

TEST_F(ZTAudioDenoiseOptEventsTest, TypeChosenFromTheMenuReachesTheEffect) {
  // Makes sure the slider is enabled beforehand, so that finding it disabled below is the effect
  // of the choice.
  ASSERT_TRUE(panel_->thresholdSlider()->isEnabled());
  ASSERT_TRUE(ChooseItem(panel_->denoiseType(), 2));
  EXPECT_EQ(player_->audioDenoiseFilterType(), 2);
  EXPECT_FALSE(panel_->thresholdSlider()->isEnabled()) << "RNNoise takes no values";
}

TEST_F(ZTAudioDenoiseOptEventsTest, SlidersAndFieldsByPointerKeysAndTyping) {
  auto* threshold = panel_->thresholdSlider();
  auto* thresholdField = panel_->denoiseThreshold();
  ClickBar(threshold, 45);
  EXPECT_NEAR(player_->audioDenoiseFilterThreshold(), 45, 1e-6);
  EXPECT_NEAR(thresholdField->doubleValue(), 45, 1e-6);
  // Each arrow key on the bar adds 1, so 45 becomes 47.
  PressKeys(threshold, Qt::Key_Right, 2);
  EXPECT_NEAR(player_->audioDenoiseFilterThreshold(), 47, 1e-6);
  TypeValue(thresholdField, "12.5");
  EXPECT_NEAR(player_->audioDenoiseFilterThreshold(), 12.5, 1e-6);
  EXPECT_NEAR(threshold->currValue(), 12.5, 1e-6);
  // One step in the field adds 0.5 here, 12.5 to 13, where a key on the bar moved by 1.
  StepKey(thresholdField, true);
  EXPECT_NEAR(player_->audioDenoiseFilterThreshold(), 13, 1e-6);
  EXPECT_NEAR(threshold->currValue(), 13, 1e-6);

  auto* post = panel_->postFilterSlider();
  auto* postField = panel_->postFilter();
  TypeValue(postField, "0.02");
  DragKnob(post, 36);  // a fifth of the bar: a fifth of 0.05 more
  // From 0.02 the drag adds 0.01. The pointer moves in whole points, hence the wide tolerance; the
  // checks that follow compare with the value the knob really reached.
  EXPECT_NEAR(post->currValue(), 0.03, 1e-3);
  EXPECT_NEAR(player_->audioDenoisePostFilterValue(), post->currValue(), 1e-6);
  EXPECT_NEAR(postField->doubleValue(), post->currValue(), 1e-6);
  TypeValue(postField, "0.004");
  StepKey(postField, false, 2);
  // Two steps of 0.001 down from 0.004.
  EXPECT_NEAR(player_->audioDenoisePostFilterValue(), 0.002, 1e-6);
  EXPECT_NEAR(post->currValue(), 0.002, 1e-6);
}

// The labels of the values read on the panel in the subtitle colour while the panel is on, and
// are dimmed once it is switched off with its check.
TEST_F(ZTAudioDenoiseOptEventsTest, ValueLabelsReadWhileOnAndDimWhileOff) {
  std::vector<QLabel*> labels;
  for (QLabel* label : panel_->findChildren<QLabel*>())
    if (QStringList{"Denoise Model", "Attenuation Limit (dB)", "Post-Filter Threshold"}.contains(label->text()))
      labels.push_back(label);
  // The labels are found by their text, so a changed caption fails here instead of silently
  // leaving a label unmeasured.
  ASSERT_EQ(labels.size(), 3u);
  // Takes a new picture on each call and measures the labels in the same order, so on[i] and
  // off[i] belong to the same label.
  auto contrasts = [&] {
    const QImage picture = panel_->grab().toImage();
    std::vector<double> found;
    for (QLabel* label : labels)
      found.push_back(TextContrast(picture, QRect(label->mapTo(panel_.get(), QPoint()), label->size())));
    return found;
  };
  const std::vector<double> on = contrasts();
  for (double c : on) EXPECT_GE(c, 4.5);
  ASSERT_TRUE(ZTNamedColor("OptionSubtitleColor").isValid());
  for (QLabel* label : labels) EXPECT_EQ(label->palette().color(QPalette::WindowText), ZTNamedColor("OptionSubtitleColor"));
  Click(panel_->optionEnableCheck());
  ASSERT_FALSE(player_->audioDenoiseEnabled());
  // Switching off folds the panel: unfolded again to be seen.
  ASSERT_TRUE(panel_->isParamsFold());
  // The labels must be laid out in an open container again before the second picture is taken.
  Click(panel_->paramFoldExpandBtn());
  ASSERT_FALSE(panel_->isParamsFold());
  const std::vector<double> off = contrasts();
  ASSERT_EQ(off.size(), 3u);
  for (size_t i = 0; i < off.size(); ++i) {
    EXPECT_GT(off[i], 1.2) << "still drawn";
    // Compared per label with its own contrast while on: a label at 8 must fall below 4 and stay
    // above 1.2.
    EXPECT_LT(off[i], on[i] / 2) << "dimmed while off";
  }
}
