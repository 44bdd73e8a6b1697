/*
 * Checks the frame rate panel against the player's interpolation state. One popup serves two
 * lists, six target rates or, while interpolation and slow motion are both on, two slow motion
 * factors; items are chosen by tag, which is the rate or the factor itself. Tests go from control
 * to player and effect JSON, and back by disturbing the popup and refreshing the panel. The menu
 * test also changes the current resource, because the rates on offer depend on the source and are
 * worked out when the menu opens.
 */
#include "options/ZTFrameInsertionOpt.h"

#include "app/options/OptionsTestSupport.h"
#include "common/ImageAIEffects/FrameInterpolation/IVideoFrameInterpolation.h"
#include "custom-ui/LCircleView.h"
#include "custom-ui/MouseOverButton.h"
#include "options/ZTOptionPopup.h"
#include "app/options/WidgetEvents.h"

using namespace optionstest;

namespace {

class ZTFrameInsertionOptTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    panel_ = std::make_unique<ZTFrameInsertionOpt>(player_.get());
    panel_->resize(280, panel_->height());
    panel_->show();
  }
  // Destroys the panel while the player it was given still exists; the base cleans up afterwards.
  void TearDown() override {
    panel_.reset();
    PanelTest::TearDown();
  }
  // A failed ASSERT leaves only this helper, not the calling test, which goes on to its next
  // check.
  void Choose(int tag) { ASSERT_TRUE(ChooseItem(panel_->interpolationFPSPopup(), tag)); }
  std::string Fi() { return EffectJson<IVideoFrameInterpolation>(*player_); }
  std::unique_ptr<ZTFrameInsertionOpt> panel_;
};

}  // namespace

TEST_F(ZTFrameInsertionOptTest, ControlsWriteTheEffectAndRefreshShowsItAgain) {
  auto* popup = panel_->interpolationFPSPopup();
  EXPECT_FALSE(popup->isEnabled()) << "interpolation starts off";
  std::string before = Fi();
  Click(panel_->optionEnableCheck());
  EXPECT_TRUE(player_->isInterpolationEnabled());
  EXPECT_NE(Fi(), before);
  EXPECT_TRUE(popup->isEnabled());
  EXPECT_FALSE(panel_->editStateView()->isHidden());

  before = Fi();
  Choose(90);
  EXPECT_EQ(player_->interpolationFPS(), 90);
  EXPECT_NE(Fi(), before);
  // Moves the popup off 90 while the player keeps it, so only a refresh that reads the player can
  // bring the selection back.
  popup->setCurrentIndex(0);
  panel_->refreshOptionDatas();
  EXPECT_EQ(popup->selectedTag(), 90);

  // Slow motion: the list becomes the factors; a factor of 4 reaches the block and the tip.
  Click(panel_->slowMotionCheckBtn());
  EXPECT_TRUE(player_->isInterpolationSlowMotionEnabled());
  EXPECT_EQ(panel_->interpolationFPSLabel()->text(), "Speed");
  // Asserted because the next line reads index 1.
  ASSERT_EQ(popup->count(), 2);
  EXPECT_EQ(popup->itemText(1), "1 / 4 (SM)");
  before = Fi();
  Choose(4);
  EXPECT_EQ(player_->slowMotionValue(), 4);
  EXPECT_NE(Fi(), before);
  EXPECT_EQ(panel_->slowMotionTipLabel()->text(), "Slow motion will change the video duration( x4 ).");
  popup->setCurrentIndex(0);
  panel_->refreshOptionDatas();
  EXPECT_EQ(popup->selectedTag(), 4);

  // Off with slow motion kept: the rate list, disabled; on again: the factors.
  Click(panel_->optionEnableCheck());
  EXPECT_FALSE(player_->isInterpolationEnabled());
  // The count tells which list is loaded: six rates or two factors. Slow motion stays set in the
  // player, which is why the factors return as soon as interpolation is on again.
  EXPECT_EQ(popup->count(), 6);
  EXPECT_FALSE(popup->isEnabled());
  EXPECT_FALSE(panel_->slowMotionCheckBtn()->isEnabled());
  EXPECT_TRUE(panel_->editStateView()->isHidden());
  Click(panel_->optionEnableCheck());
  EXPECT_EQ(popup->count(), 2);
}

TEST_F(ZTFrameInsertionOptTest, TargetsSelectTheNearestRate) {
  player_->setInterpolationEnabled(true);
  // 59.94 is 0.06 away from 60. 27.5 lies 2.5 from both 25 and 30, and the lower one wins.
  for (auto [target, tag] : std::vector<std::pair<double, int>>{{59.94, 60}, {27.5, 25}, {120, 120}}) {
    SCOPED_TRACE(target);
    player_->setInterpolationFPS(target);
    panel_->refreshOptionDatas();
    EXPECT_EQ(panel_->interpolationFPSPopup()->selectedTag(), tag);
  }
  // 28 is 2 from 30 and 3 from 25, so it goes up; 27 is the mirror case and goes down.
  EXPECT_EQ(ZTFrameInsertionOpt::nearestListRate(28), 30);
  EXPECT_EQ(ZTFrameInsertionOpt::nearestListRate(27), 25);
  EXPECT_EQ(ZTFrameInsertionOpt::nearestListRate(55), 50) << "a tie keeps the lower rate";
}

// The rates a source offers when the menu opens: those above its rate (120 always), twice the
// rate marked.
TEST_F(ZTFrameInsertionOptTest, MenuOffersRatesAboveTheSourceAndMarksTwice) {
  struct Case {
    const char* rate;
    std::vector<int> enabled;
    int marked;
  };
  // The mark goes to the listed rate nearest to twice the source's. 24000/1001 is about 23.976,
  // doubled about 47.95, so 50 is marked; for 144 the double is 288 and the mark falls on 120, the
  // highest rate listed.
  const std::vector<Case> cases{{"30", {50, 60, 90, 120}, 60},
                                {"60", {90, 120}, 120},
                                {"144", {120}, 120},
                                {"24000/1001", {25, 30, 50, 60, 90, 120}, 50}};
  auto* popup = panel_->interpolationFPSPopup();
  player_->setInterpolationEnabled(true);
  panel_->refreshOptionDatas();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    auto node = wrappertest::VideoNode(wrappertest::ClipResource(Clip{32, 18, c.rate, false, "0.2"}));
    player_->setCurrentResource(node, false, nullptr, false);
    // Set again after each change of resource, so that the popup is enabled whatever state the new
    // resource brings.
    player_->setInterpolationEnabled(true);
    panel_->refreshOptionDatas();
    Click(popup);  // the menu's opening asks which rates the source allows
    ASSERT_TRUE(popup->view()->isVisible());
    EXPECT_EQ(panel_->doubleFPS(), c.marked);
    for (int i = 0; i < popup->count(); ++i) {
      const int tag = popup->tagAt(i);
      const bool expected = std::count(c.enabled.begin(), c.enabled.end(), tag) > 0;
      EXPECT_EQ(popup->isItemEnabled(i), expected) << tag;
      // The mark is shown only in the row's view. With a 30 FPS source the row reads "60 FPS( x2
      // )" while the item keeps "60 FPS".
      if (tag == c.marked) {
        EXPECT_EQ(popup->viewTextAt(i), QString("%1 FPS( x2 )").arg(tag));
        EXPECT_EQ(popup->itemText(i), QString("%1 FPS").arg(tag));
      }
    }
    popup->hidePopup();
    // Leaves out the one source below 25 FPS, for which 25 is a valid choice. Reading the front
    // relies on each list in the cases being ascending and not empty.
    if (c.enabled.front() != 25) {
      const double rate = player_->interpolationFPS();
      EXPECT_FALSE(ChooseItem(popup, 25)) << "a rate at or below the source's cannot be chosen";
      EXPECT_EQ(player_->interpolationFPS(), rate);
    }
  }
}

// The edit covers the switch and the rate, and cancelling must take back both.
TEST_F(ZTFrameInsertionOptTest, CancellingATaskEditGivesTheTaskBackUnchanged) {
  auto task = EditTask();
  const std::string before = AttributeJson(task->c_task()->GetAttribute().blockAttribute);
  // Loads the task's own settings into the panel before any control is used.
  panel_->refreshOptionDatas();
  Click(panel_->optionEnableCheck());
  Choose(60);
  EXPECT_NE(AttributeJson(task->c_task()->GetAttribute().blockAttribute), before);
  player_->exitTaskEditState(false);
  EXPECT_EQ(AttributeJson(task->c_task()->GetAttribute().blockAttribute), before);
}
