/*
 * Checks the denoise panel in both directions: a changed control must reach the player and the
 * block's effect, and refreshOptionDatas must bring the stored values back into the controls. Most
 * tests set a control in code and then emit its signal or call the panel's handler themselves,
 * reading the result from the player, the effect's JSON and the widgets' geometry. The last two
 * show the panel and use real mouse and key events on its model menu. The panel starts switched
 * off, so nearly every test begins by clicking its check.
 */
#include "options/ZTAudioDenoiseOpt.h"

#include <QAbstractItemView>
#include <QImage>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Audio/Denoiser/AudioDenoiseEffect.h"
#include "app/options/OptionsTestSupport.h"
#include "custom-ui/LCircleView.h"
#include "custom-ui/LStepperField.h"
#include "custom-ui/MouseOverButton.h"
#include "custom-ui/ZTSliderBar.h"
#include "options/ZTOptionPopup.h"

using namespace optionstest;

namespace {

// Leaves the panel unshown, which is why the tests ask isHidden(): isVisible() would be false for
// every child of a window that is not shown.
class ZTAudioDenoiseOptTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    panel_ = std::make_unique<ZTAudioDenoiseOpt>(player_.get());
    panel_->refreshOptionDatas();
  }
  void TearDown() override {
    // Released while the player it points to still exists.
    panel_.reset();
    PanelTest::TearDown();
  }
  // A snapshot of the denoise effect's stored state, taken before and after an action to tell
  // whether the action reached the block.
  std::string Dn() { return EffectJson<AudioDenoiseEffect>(*player_); }
  std::unique_ptr<ZTAudioDenoiseOpt> panel_;
};

}  // namespace

TEST_F(ZTAudioDenoiseOptTest, FoldedAtFirstTheCheckUnfoldsSixPointsTaller) {
  // Created after the panel, so it counts only the notifications posted from here on.
  SizeChanges changes;
  EXPECT_TRUE(panel_->isParamsFold());
  EXPECT_FALSE(panel_->splitLine()->isHidden());
  // Read while folded and used below as the container's share of the unfolded height.
  const int params = panel_->optionParamsContainer()->height();
  std::string before = Dn();
  panel_->optionEnableCheck()->click();
  EXPECT_TRUE(player_->audioDenoiseEnabled());
  EXPECT_NE(Dn(), before);
  EXPECT_FALSE(panel_->isParamsFold());
  EXPECT_EQ(panel_->height(), ZTOptionBaseViewController::kHeaderHeight + params + 6);
  // QRect::bottom() is the last row inside the rectangle, so adding 1 gives the edge below it.
  // With a height of header + params + 6 and this edge at height - 7, a container of unchanged
  // height begins one point above the end of the header.
  EXPECT_EQ(panel_->optionParamsContainer()->geometry().bottom() + 1, panel_->height() - 7);
  EXPECT_TRUE(panel_->splitLine()->isHidden());
  EXPECT_FALSE(panel_->editStateView()->isHidden());
  // One notification for each fold change: 1 after unfolding, 2 after folding again.
  EXPECT_EQ(changes.count, 1);
  panel_->optionEnableCheck()->click();
  EXPECT_TRUE(panel_->isParamsFold());
  EXPECT_EQ(panel_->height(), ZTOptionBaseViewController::kHeaderHeight);
  EXPECT_EQ(changes.count, 2);
}

TEST_F(ZTAudioDenoiseOptTest, ValuesReachTheEffectWithinTheirLimitsAndComeBack) {
  panel_->optionEnableCheck()->click();
  struct Case {
    const char* name;
    ZTSliderBar* slider;
    LStepperField* field;
    double value;
    std::function<double()> inBlock;
  };
  // Each case sets either the slider or the field and leaves the other null, which selects the
  // route in the loop. Successive values for one setting differ (35.5, 100, 0 and then 0.05,
  // 0.01), as the check that the JSON changed relies on it.
  const std::vector<Case> cases{
      {"attenuation slider 35.5", panel_->thresholdSlider(), nullptr, 35.5, [&] { return player_->audioDenoiseFilterThreshold(); }},
      {"attenuation field 100", nullptr, panel_->denoiseThreshold(), 100, [&] { return player_->audioDenoiseFilterThreshold(); }},
      {"attenuation field 0", nullptr, panel_->denoiseThreshold(), 0, [&] { return player_->audioDenoiseFilterThreshold(); }},
      {"post-filter slider 0.05", panel_->postFilterSlider(), nullptr, 0.05, [&] { return player_->audioDenoisePostFilterValue(); }},
      {"post-filter field 0.01", nullptr, panel_->postFilter(), 0.01, [&] { return player_->audioDenoisePostFilterValue(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = Dn();
    if (c.slider) {
      c.slider->setCurrValue(c.value);
      // The handler is called directly here, and the field's signal emitted below, to pass the
      // value on as a user's change would.
      panel_->sliderBarValueChange(c.slider, c.value);
    } else {
      c.field->setDoubleValue(c.value);
      emit c.field->stepperFieldValueDidChanged();
    }
    EXPECT_NEAR(c.inBlock(), c.value, 1e-6);
    EXPECT_NE(Dn(), before);
    // The field that must show the value: the case's own, or for a slider case the one paired with
    // that slider.
    LStepperField* shown = c.field ? c.field : (c.slider == panel_->thresholdSlider() ? panel_->denoiseThreshold() : panel_->postFilter());
    EXPECT_NEAR(shown->doubleValue(), c.value, 1e-6) << "the other control follows";
    // Puts a value no case uses into the field without emitting its signal. The block still holds
    // the case's value, so the field can only return to it if the refresh reads the block.
    shown->setDoubleValue(shown == panel_->postFilter() ? 0.02 : 20);
    panel_->refreshOptionDatas();
    EXPECT_NEAR(shown->doubleValue(), c.value, 1e-6);
  }
  // Out-of-range values are held by the controls.
  panel_->denoiseThreshold()->setDoubleValue(150);
  // The controls clamp at once, with no refresh: 150 becomes 100, 0.2 becomes 0.05 and -5 becomes
  // 0.
  EXPECT_EQ(panel_->denoiseThreshold()->doubleValue(), 100);
  panel_->postFilter()->setDoubleValue(0.2);
  EXPECT_NEAR(panel_->postFilter()->doubleValue(), 0.05, 1e-9);
  panel_->thresholdSlider()->setCurrValue(-5);
  EXPECT_EQ(panel_->thresholdSlider()->currValue(), 0);
}

TEST_F(ZTAudioDenoiseOptTest, RNNoiseTakesNoValues) {
  auto* type = panel_->denoiseType();
  ASSERT_EQ(type->count(), 3);
  EXPECT_EQ(type->itemText(2), "RNNoise CPU");
  panel_->optionEnableCheck()->click();
  // Without the DeepFilterNet archive a new effect already starts on RNNoise: leave it first.
  type->setCurrentIndex(0);
  // Setting the index only moves the selection; the emitted signal is what makes the panel pass
  // the type on.
  emit type->popupAction();
  std::string before = Dn();
  type->setCurrentIndex(2);
  emit type->popupAction();
  EXPECT_EQ(player_->audioDenoiseFilterType(), 2);
  EXPECT_NE(Dn(), before);
  EXPECT_FALSE(panel_->thresholdSlider()->isEnabled());
  EXPECT_FALSE(panel_->postFilter()->isEnabled());
  // Off and on again with RNNoise kept: the value controls stay off.
  panel_->optionEnableCheck()->click();
  panel_->optionEnableCheck()->click();
  EXPECT_TRUE(type->isEnabled());
  // Switching on must not simply enable everything: the type menu comes back, the value fields
  // follow the type.
  EXPECT_FALSE(panel_->denoiseThreshold()->isEnabled());
  type->setCurrentIndex(1);
  emit type->popupAction();
  EXPECT_TRUE(panel_->denoiseThreshold()->isEnabled());
  // No signal this time, so the player keeps type 1 and the refresh has to move the selection back
  // to it.
  type->setCurrentIndex(0);
  panel_->refreshOptionDatas();
  EXPECT_EQ(type->currentIndex(), 1);
}

TEST_F(ZTAudioDenoiseOptTest, NoResourceKeepsTheCheckOffAndNoAudioShowsInTheTitle) {
  player_->setCurrentResource(nullptr, false, nullptr, false);
  panel_->optionEnableCheck()->click();
  // The click toggles the check by itself, so the panel has to turn it back when there is nothing
  // to edit.
  EXPECT_EQ(panel_->optionEnableCheck()->state(), 0);
  EXPECT_FALSE(player_->audioDenoiseEnabled());

  auto silent = wrappertest::VideoNode(wrappertest::ClipResource(Clip{32, 18, "12", false, "0.3"}));
  player_->setCurrentResource(silent, false, nullptr, false);
  // Measured before the refresh, while the title still has its plain text, to show that the label
  // grows with the longer one.
  const int plainRight = panel_->optionTitleLabel()->geometry().right();
  panel_->refreshOptionDatas();
  EXPECT_TRUE(panel_->optionTitleLabel()->text().contains("No Audio Track"));
  const QRect label = panel_->optionTitleLabel()->geometry();
  EXPECT_GT(label.right(), plainRight);
  // x + width is one more than QRect::right(). A label at 10 with width 100 puts the state view at
  // 118.
  EXPECT_EQ(panel_->editStateView()->x(), label.x() + label.width() + 8);
}

TEST_F(ZTAudioDenoiseOptTest, CancellingATaskEditGivesTheTaskBackUnchanged) {
  auto task = EditTask();
  const std::string before = AttributeJson(task->c_task()->GetAttribute().blockAttribute);
  panel_->refreshOptionDatas();
  panel_->optionEnableCheck()->click();
  panel_->thresholdSlider()->setCurrValue(60);
  panel_->sliderBarValueChange(panel_->thresholdSlider(), 60);
  // Shows that the edit changes the task's own attribute straight away. Without this, the equality
  // after leaving would also hold if the edit had never reached the task.
  EXPECT_NE(AttributeJson(task->c_task()->GetAttribute().blockAttribute), before);
  player_->exitTaskEditState(false);
  EXPECT_EQ(AttributeJson(task->c_task()->GetAttribute().blockAttribute), before);
}

// No DeepFilterNet archive ships with the resources: a new block starts with RNNoise, and the two
// DeepFilterNet models are shown as not installed and cannot be chosen, by mouse or keyboard.
TEST_F(ZTAudioDenoiseOptTest, ModelsWithoutTheirArchiveAreShownNotInstalledAndCannotBeChosen) {
  // The expectations below hold only without the archive, so the test stops here if type 0 is
  // installed.
  ASSERT_FALSE(AudioDenoiseEffect::IsTypeInstalled(0));
  panel_->show();
  auto* type = panel_->denoiseType();
  QTest::mouseClick(panel_->optionEnableCheck(), Qt::LeftButton);
  ASSERT_TRUE(player_->audioDenoiseEnabled());
  EXPECT_EQ(player_->audioDenoiseFilterType(), 2);
  EXPECT_EQ(type->currentIndex(), 2);
  const std::string before = Dn();

  QTest::mouseClick(type, Qt::LeftButton);
  QAbstractItemView* list = type->view();
  // Rows are clicked by their position in the list, so the menu's window has to be on screen
  // first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
  for (int i : {0, 1}) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(type->isItemEnabled(i));
    EXPECT_EQ(type->subtitleAt(i), "Not installed");
    // A click on a disabled row must leave the selection on row 2.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(type->model()->index(i, 0)).center());
    EXPECT_EQ(type->currentIndex(), 2);
  }
  EXPECT_TRUE(type->isItemEnabled(2));
  EXPECT_EQ(type->subtitleAt(2), "");
  type->hidePopup();

  // With the menu closed a combo box takes these keys as a change of index. From row 2 all three
  // lead towards rows 0 and 1, which are disabled.
  for (Qt::Key key : {Qt::Key_Up, Qt::Key_Home, Qt::Key_PageUp}) {
    QTest::keyClick(type, key);
    EXPECT_EQ(type->currentIndex(), 2) << "key " << key;
  }
  EXPECT_EQ(player_->audioDenoiseFilterType(), 2);
  EXPECT_EQ(Dn(), before);
}

// The model menu as it opens: every title is readable on the menu, whole, with its "Not installed"
// beside it and not written over it.
TEST_F(ZTAudioDenoiseOptTest, ModelMenuShowsEachTitleWholeAndReadableBesideItsSubtitle) {
  panel_->show();
  QTest::mouseClick(panel_->optionEnableCheck(), Qt::LeftButton);
  ZTOptionPopup* type = panel_->denoiseType();
  QTest::mouseClick(type, Qt::LeftButton);
  QAbstractItemView* list = type->view();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
  // Moves the pointer off the list so that no row is drawn highlighted under it.
  QTest::mouseMove(list->viewport(), QPoint(-50, -50));
  const QImage shown = list->viewport()->grab().toImage();
  const QFontMetrics metrics(list->font());
  for (int i = 0; i < type->count(); ++i) {
    SCOPED_TRACE(type->itemText(i).toStdString());
    const QRect row = list->visualRect(type->model()->index(i, 0));
    // Sampled in each row, near its left edge and half-way down, since a selected row may have
    // another background than the rest.
    const int background = qGray(shown.pixel(row.left() + 2, row.center().y()));
    // Columns holding ink: pixels that stand out from the menu's background.
    std::vector<int> ink;
    // Stops at the picture's last column, because a row can be wider than the grabbed viewport and
    // QImage::pixel needs a valid position.
    for (int x = row.left(); x <= std::min(row.right(), shown.width() - 1); ++x) {
      bool any = false;
      // A difference above 70 of the 255 grey levels counts as ink, which passes over the faint
      // edges of smoothed letters. One such pixel settles the column.
      for (int y = row.top(); y <= row.bottom() && !any; ++y) any = std::abs(qGray(shown.pixel(x, y)) - background) > 70;
      if (any) ink.push_back(x);
    }
    ASSERT_GE(ink.size(), 10u) << "the title cannot be seen on the menu";
    // The title's ink runs unbroken by more than a space up to its end, then a clear gap before the subtitle.
    size_t end = 0;
    while (end + 1 < ink.size() && ink[end + 1] - ink[end] < 7) ++end;
    // Glyphs do not fill their whole advance, so some points may be missing. For an advance of 80,
    // ink from column 10 to 80 gives 72 and just passes; a title cut shorter fails.
    EXPECT_GE(ink[end] - ink.front() + 2, metrics.horizontalAdvance(type->itemText(i)) - 8) << "the title is cut or crowded";
    if (type->subtitleAt(i).isEmpty()) {
      // With no subtitle the title's last column must be the last ink in the row.
      EXPECT_EQ(end + 1, ink.size());
    } else {
      // Also guards the next line, which reads ink[end + 1].
      ASSERT_LT(end + 1, ink.size()) << "no gap between the title and its subtitle";
      // The same measure for the subtitle, from the first ink after the gap to the last in the
      // row.
      EXPECT_GE(ink.back() - ink[end + 1] + 2, metrics.horizontalAdvance(type->subtitleAt(i)) - 8);
    }
  }
  type->hidePopup();
}
