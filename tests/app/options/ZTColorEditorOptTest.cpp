/*
 * Drives the colour adjustment panel with simulated mouse and key input and compares three places
 * after each step: the panel's widgets, the player's values and the effect's JSON. The fixture
 * builds the panel on the player that PanelTest provides, and each test clicks the enable check
 * before it changes a value. Adjustments go by index: 0 and 1 have a colour slider, the ones from
 * 2 on a slider bar paired with a field, which is why the loops branch on it. The JSON strings are
 * compared only with each other, so their layout is free to change.
 */
#include "options/ZTColorEditorOpt.h"

#include <QColor>
#include <QImage>
#include <QTest>

#include <algorithm>
#include <cmath>

#include "VideoBlockBaseEffect/effects/ColorEditor/IColorEditor.h"
#include "app/options/OptionsTestSupport.h"
#include "common/ImageAIEffects/SuperResolution/IVideoEnhancerSREffect.h"
#include "custom-ui/ColorUICustomSlider.h"
#include "custom-ui/LCircleView.h"
#include "custom-ui/LStepperField.h"
#include "custom-ui/MouseOverButton.h"
#include "custom-ui/ZTSliderBar.h"
#include "app/options/WidgetEvents.h"

using namespace optionstest;

namespace {

class ZTColorEditorOptTest : public PanelTest {
 protected:
  // The base runs first because the panel's constructor takes the raw player pointer that
  // PanelTest::SetUp has to have ready.
  void SetUp() override {
    PanelTest::SetUp();
    panel_ = std::make_unique<ZTColorEditorOpt>(player_.get());
    panel_->resize(290, panel_->height());
    panel_->show();
  }
  // The panel goes before the base cleans up. Left to its unique_ptr it would live until the
  // fixture object is destroyed, after PanelTest::TearDown, while built on a raw player pointer.
  void TearDown() override {
    panel_.reset();
    PanelTest::TearDown();
  }
  // Serialises the effect anew on each call, so two results taken around a click tell whether the
  // click reached the effect.
  std::string Color() { return EffectJson<IColorEditor>(*player_); }
  std::unique_ptr<ZTColorEditorOpt> panel_;
};

}  // namespace

TEST_F(ZTColorEditorOptTest, EnablingUnfoldsAndDisablingFoldsAndGreys) {
  // Loading inverts the fold its own refresh chose; the host's first refresh folds the panel.
  EXPECT_FALSE(panel_->isParamsFold());
  panel_->refreshOptionDatas();
  EXPECT_TRUE(panel_->isParamsFold());
  // Counting starts after the refresh, so the fold made by loading is left out: one change for
  // switching on, a second for switching off.
  SizeChanges changes;
  const std::string before = Color();
  Click(panel_->optionEnableCheck());
  EXPECT_TRUE(player_->isColorEditEnabled());
  EXPECT_NE(Color(), before);
  EXPECT_FALSE(panel_->isParamsFold());
  EXPECT_FALSE(panel_->editStateView()->isHidden());
  EXPECT_EQ(changes.count, 1);
  Click(panel_->optionEnableCheck());
  EXPECT_TRUE(panel_->isParamsFold());
  EXPECT_TRUE(panel_->editStateView()->isHidden());
  // One control of each kind stands for the rest: a slider bar, a field and a colour slider.
  EXPECT_FALSE(panel_->slider(2)->isEnabled());
  EXPECT_FALSE(panel_->field(8)->isEnabled());
  EXPECT_FALSE(panel_->colorSlider(0)->isEnabled());
  EXPECT_EQ(changes.count, 2);
}

// Each adjustment, set by its control at both ends of the effect's own range, reaches the colour
// editor; a refresh shows it again; its reset button gives the default back.
TEST_F(ZTColorEditorOptTest, EveryAdjustmentReachesTheEffectWithinItsRangeAndResets) {
  Click(panel_->optionEnableCheck());
  for (int which = 0; which < ZTColorEditorOpt::kCount; ++which) {
    SCOPED_TRACE(which);
    // The range comes from the player, so the test follows when an adjustment's limits change. The
    // assertion matters because with equal ends the second pass would change nothing and the JSON
    // comparison would fail.
    const double low = player_->colorEditMinValue(which);
    const double high = player_->colorEditMaxValue(which);
    ASSERT_LT(low, high);
    // The high end comes first, so the adjustment is left at low, which the refresh and reset
    // checks after this loop rely on.
    for (double value : {high, low}) {
      const std::string before = Color();
      if (which < 2) {
        // A click past either end of the track takes that end.
        ClickAtX(panel_->colorSlider(which), value == high ? panel_->colorSlider(which)->width() : 0);
      } else if (value == high) {
        // The two passes use opposite directions: here the bar is clicked and the field must
        // follow, in the other branch the field is typed into and the bar must follow.
        ClickBar(panel_->slider(which), value);
        EXPECT_DOUBLE_EQ(panel_->field(which)->doubleValue(), value);
      } else {
        TypeValue(panel_->field(which), QString::number(value - 1000));  // held at the minimum
        EXPECT_DOUBLE_EQ(panel_->slider(which)->currValue(), value);
      }
      EXPECT_NEAR(player_->colorEditValue(which), value, 1e-4);
      EXPECT_NE(Color(), before);
      EXPECT_FALSE(panel_->resetButton(which)->isHidden());
      EXPECT_FALSE(panel_->colorEditResetButton()->isHidden());
    }
    // Puts another number on display so that the refresh has something to correct. The check below
    // needs this call to leave the player's value alone: with a minimum of -100 the field shows 0
    // here and must return to -100.
    if (which >= 2) panel_->field(which)->setDoubleValue(0);
    panel_->refreshOptionDatas();
    if (which < 2)
      EXPECT_NEAR(panel_->colorSlider(which)->value(), low, 1e-4);
    else
      EXPECT_NEAR(panel_->field(which)->doubleValue(), low, 1e-4);
    // Only this adjustment was changed, so resetting it must hide the panel-wide reset button as
    // well. It also gives the next index a start from defaults.
    Click(panel_->resetButton(which));
    EXPECT_TRUE(player_->colorEditIsDefaultValue(which));
    EXPECT_TRUE(panel_->resetButton(which)->isHidden());
    EXPECT_TRUE(panel_->colorEditResetButton()->isHidden());
  }
}

// The restore amount is held by the super resolution effect and not by the colour editor, yet the
// panel-wide reset has to clear both. It is therefore changed alone first, then together with a
// colour adjustment.
TEST_F(ZTColorEditorOptTest, RestoreAmountAndTheWholeReset) {
  Click(panel_->optionEnableCheck());
  const std::string sr = EffectJson<IVideoEnhancerSREffect>(*player_);
  TypeValue(panel_->restoreField(), "0.01");
  EXPECT_NEAR(player_->restoreColorValue(), 0.01, 1e-6);
  EXPECT_NE(EffectJson<IVideoEnhancerSREffect>(*player_), sr);
  EXPECT_FALSE(panel_->restoreResetBtn()->isHidden());
  EXPECT_TRUE(panel_->colorEditResetButton()->isHidden()) << "the restore amount alone is no colour edit";

  ClickBar(panel_->slider(2), panel_->slider(2)->maxValue());
  EXPECT_FALSE(panel_->colorEditResetButton()->isHidden());
  Click(panel_->colorEditResetButton());
  EXPECT_FALSE(player_->colorEditIsModified());
  // An exact comparison works for zero, which floating point holds exactly; the 0.01 above needs a
  // tolerance.
  EXPECT_EQ(player_->restoreColorValue(), 0);
  EXPECT_TRUE(panel_->restoreResetBtn()->isHidden());
  EXPECT_TRUE(panel_->colorEditResetButton()->isHidden());
  // The expected number is the player's value after the reset, so no default is written into the
  // test.
  EXPECT_DOUBLE_EQ(panel_->field(2)->doubleValue(), player_->colorEditValue(2));
}

// The attribute is saved before the enable click, so cancelling has to undo the switch, the slider
// and the reset together.
TEST_F(ZTColorEditorOptTest, TaskEditCancelledIsUnchangedAndAResetReachesTheTask) {
  auto task = EditTask();
  const std::string before = AttributeJson(task->c_task()->GetAttribute().blockAttribute);
  panel_->refreshOptionDatas();
  Click(panel_->optionEnableCheck());
  ClickBar(panel_->slider(3), panel_->slider(3)->maxValue());
  const std::string edited = AttributeJson(task->c_task()->GetAttribute().blockAttribute);
  EXPECT_NE(edited, before);
  Click(panel_->resetButton(3));
  // Compared with the edited state and not with the first one, because the enable click is still
  // in force here.
  EXPECT_NE(AttributeJson(task->c_task()->GetAttribute().blockAttribute), edited) << "the reset reaches the task too";
  // The false argument cancels the edit instead of keeping it.
  player_->exitTaskEditState(false);
  EXPECT_EQ(AttributeJson(task->c_task()->GetAttribute().blockAttribute), before);
}

// The arrow keys step the sliders and fields; the restore row has its own reset.
TEST_F(ZTColorEditorOptTest, ArrowKeysStepTheValuesAndTheRestoreRowResets) {
  Click(panel_->optionEnableCheck());
  // Three presses giving 0.03 fix the slider's step at 0.01. Two steps up in the field then give
  // 0.03 + 0.02 = 0.05, and each control must show what the other one did.
  PressKeys(panel_->restoreSlider(), Qt::Key_Right, 3);
  EXPECT_NEAR(player_->restoreColorValue(), 0.03, 1e-6);
  EXPECT_NEAR(panel_->restoreField()->doubleValue(), 0.03, 1e-9);
  StepKey(panel_->restoreField(), true, 2);
  EXPECT_NEAR(player_->restoreColorValue(), 0.05, 1e-6);
  EXPECT_NEAR(panel_->restoreSlider()->currValue(), 0.05, 1e-9);
  ASSERT_FALSE(panel_->restoreResetBtn()->isHidden());
  Click(panel_->restoreResetBtn());
  EXPECT_EQ(player_->restoreColorValue(), 0);
  EXPECT_TRUE(panel_->restoreResetBtn()->isHidden());

  const double saturation = player_->colorEditValue(4);
  // The false argument steps downwards. Five steps lower the value by 5, so this field moves by 1
  // at a time, unlike the restore field's 0.01.
  StepKey(panel_->field(4), false, 5);
  EXPECT_NEAR(player_->colorEditValue(4), saturation - 5, 1e-4);
  EXPECT_NEAR(panel_->slider(4)->currValue(), saturation - 5, 1e-4);
  const double tint = player_->colorEditValue(1);
  // A colour slider steps by a hundredth of its range: a range of 200 would give 2 for one press.
  PressKeys(panel_->colorSlider(1), Qt::Key_Right);
  EXPECT_NEAR(player_->colorEditValue(1), tint + (player_->colorEditMaxValue(1) - player_->colorEditMinValue(1)) / 100, 1e-4);
  EXPECT_FALSE(panel_->resetButton(1)->isHidden());
}

// Temperature and tint draw their colour scale along the track, and the knob stays drawn where a
// drag leaves it, after the host's refresh too.
TEST_F(ZTColorEditorOptTest, TemperatureAndTintDrawTheirScaleAndKeepTheKnobAfterADrag) {
  Click(panel_->optionEnableCheck());
  for (int which : {0, 1}) {
    SCOPED_TRACE(which);
    ColorUICustomSlider* slider = panel_->colorSlider(which);
    const int y = slider->height() / 2;
    // The press has to land on the knob, so its x is computed from the current value and rounded
    // to a whole pixel.
    const QPoint from(int(std::lround(slider->ValueX(slider->value()))), y);
    const QPoint to(slider->width() * 3 / 4, y);
    QTest::mousePress(slider, Qt::LeftButton, {}, from);
    // Four evenly spaced moves make a real drag. Multiplying before dividing puts the last one
    // exactly on the target: from x 100 to 200 they fall at 125, 150, 175 and 200.
    for (int i = 1; i <= 4; ++i) QTest::mouseMove(slider, from + (to - from) * i / 4);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, to);
    EXPECT_NEAR(player_->colorEditValue(which), slider->value(), 1e-4);
    for (bool refreshed : {false, true}) {
      SCOPED_TRACE(refreshed ? "after the host's refresh" : "after the drag");
      if (refreshed) panel_->refreshOptionDatas();
      // Lets queued events run before the picture is taken. The pixel positions below treat one
      // widget unit as one image pixel, so they assume a device pixel ratio of 1.
      QTest::qWait(20);
      const QImage shown = slider->grab().toImage();
      // Just inside the track's top edge, away from the tick marks: the scale's two ends.
      const QColor low(shown.pixel(7, 4)), high(shown.pixel(shown.width() - 8, 4));
      // QColor::hue() is -1 for a grey, so a track that is grey at both ends gives a difference of
      // 0 and fails.
      EXPECT_GT(std::abs(low.hue() - high.hue()), 60) << low.name().toStdString() << " " << high.name().toStdString();
      EXPECT_GT(std::max(low.saturation(), high.saturation()), 100);
      // The knob: a white line across the track at the value.
      const int kx = int(std::lround(slider->ValueX(slider->value())));
      int longest = 0;
      // The neighbouring columns are tried too, since rounding may put the knob one pixel to
      // either side. The best column counts.
      for (int x = kx - 1; x <= kx + 1; ++x) {
        int white = 0;
        for (int row = 6; row < shown.height() - 6; ++row) white += qGray(shown.pixel(x, row)) > 230;
        longest = std::max(longest, white);
      }
      // The rows counted number height - 12, so one may miss the white threshold: at a height of
      // 25, 12 of 13 must be white.
      EXPECT_GE(longest, shown.height() - 13) << "no knob at x " << kx;
    }
  }
}
