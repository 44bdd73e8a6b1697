/*
 * Drives the super-resolution panel with simulated clicks, keys and typing, then compares what
 * must agree: the player's getters, the JSON of the block's effect and the widgets. A control
 * writes to the block at once, and refreshOptionDatas carries the block's values back to the
 * controls. The fixture builds a fresh panel for a test over the base class's player, with a fake
 * model catalogue that logs scheme switches. Inside a test the steps build on one another, so
 * expected values and counts depend on their order.
 */
#include "options/ZTSuperResolutionOpt.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QWindow>

#include "WindowControllers/ZTPreferencesWindowController.h"
#include "app/options/OptionsTestSupport.h"
#include "app/options/WidgetEvents.h"
#include "common/ImageAIEffects/SuperResolution/IVideoEnhancerSREffect.h"
#include "custom-ui/DragView.h"
#include "custom-ui/LStepperField.h"
#include "custom-ui/MouseOverButton.h"
#include "custom-ui/ZTSliderBar.h"
#include "model_mgr/ZTModelInfoWndController.h"
#include "options/ZTOptionPopup.h"

using namespace optionstest;

namespace {

// A fixed catalogue in place of real models. The fixture keeps a shared pointer to the instance it
// gives the panel, so a test can change the list or read the log while the panel is alive.
class Models : public ZTSuperResolutionModelSource {
 public:
  std::vector<std::string> styleParameters() const override { return names; }
  std::string styleTitle(const std::string& parameter) const override { return parameter; }
  // Refuses x1 whatever the style, which is what leaves the x1 item disabled in the scale menu
  // test.
  bool videoScaleModelAvailable(int scale, const std::string&) const override { return scale != 1; }
  void switchAIModelScheme(int scheme) override { schemes.push_back(scheme); }
  // Open to change: a test shortens the list and calls reInitModelInfos to make the panel take up
  // the new names.
  std::vector<std::string> names{"VIDEO-smooth", "rozavADERU-MoDetail", "VIDEO-MoDetail"};
  // Repeated calls are appended too, so comparing the whole vector checks the number and order of
  // switches as well as their values: {0, 1} is CPU followed by CPU and GPU.
  std::vector<int> schemes;
};

// Owns the panel under test. The player, settings and configuration come from PanelTest, so they
// exist only between its SetUp and TearDown.
class ZTSuperResolutionOptTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    // Marks the first-choice tip as already seen. Without the mark the first style choice also
    // asks for the model window, and the details_ count would no longer start from plain choices.
    settings_->SetBool("FirstChangeModelTipDisplayed", true);
    panel_ = std::make_unique<ZTSuperResolutionOpt>(player_.get(), conf_, models_);
    // Replaces the model window with a counter, so a request for it opens nothing modal that would
    // block later clicks.
    panel_->setModelDetailsPresenter([this] { ++details_; });
    panel_->resize(300, panel_->height());
    panel_->layoutWithCoreMLOptions(true);
    panel_->show();
  }
  void TearDown() override {
    // The panel was given a raw pointer to the player, so it goes before the base class takes its
    // objects down.
    panel_.reset();
    PanelTest::TearDown();
  }
  // ASSERT_TRUE returns from this helper only. After a failed choice the test is marked failed but
  // the caller runs on.
  void Choose(ZTOptionPopup* popup, int tag) { ASSERT_TRUE(ChooseItem(popup, tag)); }
  // The effect as text, for before and after comparisons: a difference proves that something was
  // written without naming the field.
  std::string Sr() { return EffectJson<IVideoEnhancerSREffect>(*player_); }

  std::shared_ptr<Models> models_ = std::make_shared<Models>();
  std::unique_ptr<ZTSuperResolutionOpt> panel_;
  int details_ = 0;
};

}  // namespace

// Each control writes the block's super-resolution effect, and a refresh shows the block's value
// again after the control was set to something else.
TEST_F(ZTSuperResolutionOptTest, ControlsWriteTheEffectAndRefreshShowsItAgain) {
  // One row of the table: act uses the control, inBlock checks the player, scramble sets a widget
  // to another value by code, and shown checks that a refresh brought the block's value back.
  struct Case {
    const char* name;
    std::function<void()> act;
    std::function<bool()> inBlock;
    std::function<void()> scramble;
    std::function<bool()> shown;
  };
  auto* p = panel_.get();
  // The rows run in this order on one panel and inherit its state. The strength rows form a chain
  // in steps of 0.01: 0.7 typed, three steps down give 0.67, two steps up give 0.69. Moving or
  // removing a row changes the numbers expected after it.
  const std::vector<Case> cases{
      {"style smooth", [&] { Choose(p->paramStylePopup(), 1); }, [&] { return player_->srStyle() == 1; },
       [&] { p->paramStylePopup()->setCurrentIndex(2); }, [&] { return p->paramStylePopup()->selectedTag() == 1; }},
      {"scale x4", [&] { Choose(p->paramScalePopup(), 4); }, [&] { return player_->srScale() == 4; },
       [&] { p->paramScalePopup()->setCurrentIndex(0); }, [&] { return p->paramScalePopup()->selectedTag() == 4; }},
      {"strength slider 0.4", [&] { ClickBar(p->strengthSlider(), 0.4); },
       [&] {
         // The click lands on a whole pixel, so the slider is only near 0.4; the block must then
         // match the slider's actual value closely.
         return std::abs(p->strengthSlider()->currValue() - 0.4) < 0.01 &&
                std::abs(player_->blendStrength() - p->strengthSlider()->currValue()) < 1e-6;
       },
       [&] { p->strengthField()->setDoubleValue(0.9); },
       [&] { return std::abs(p->strengthField()->doubleValue() - player_->blendStrength()) < 1e-6; }},
      {"strength field 0.7", [&] { TypeValue(p->strengthField(), "0.7"); },
       [&] { return std::abs(player_->blendStrength() - 0.7) < 1e-6; }, [&] { p->strengthSlider()->setCurrValue(0); },
       [&] { return std::abs(p->strengthSlider()->currValue() - 0.7) < 1e-6; }},
      {"strength field stepped down", [&] { StepKey(p->strengthField(), false, 3); },
       [&] { return std::abs(player_->blendStrength() - 0.67) < 1e-6; }, [&] { p->strengthSlider()->setCurrValue(0); },
       [&] { return std::abs(p->strengthSlider()->currValue() - 0.67) < 1e-6; }},
      {"strength slider stepped up", [&] { PressKeys(p->strengthSlider(), Qt::Key_Right, 2); },
       [&] { return std::abs(player_->blendStrength() - 0.69) < 1e-6; }, [&] { p->strengthField()->setDoubleValue(0); },
       [&] { return std::abs(p->strengthField()->doubleValue() - 0.69) < 1e-6; }},
      {"turbo on", [&] { Click(p->turboCheckBtn()); }, [&] { return player_->turbo(); },
       [&] { p->turboCheckBtn()->setState(0); }, [&] { return p->turboCheckBtn()->state() == 1; }},
      {"step mode on (turbo off)", [&] { Click(p->performanceCheckBtn()); },
       [&] { return player_->stepMode() && !player_->turbo(); }, [&] { p->performanceCheckBtn()->setState(0); },
       [&] { return p->performanceCheckBtn()->state() == 1 && p->turboCheckBtn()->state() == 0; }},
      {"enhancer off", [&] { Click(p->optionEnableCheck()); }, [&] { return !player_->isEnhancerExportEnabled(); },
       [&] { p->optionEnableCheck()->setState(1); },
       [&] { return p->optionEnableCheck()->state() == 0 && !p->strengthSlider()->isEnabled(); }},
  };
  // The effect text is taken again for each row, because the row before has already changed it.
  // The block is checked before the scramble, so a pass there cannot come from the refresh.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = Sr();
    c.act();
    EXPECT_TRUE(c.inBlock());
    EXPECT_NE(Sr(), before) << "the block's effect setting changed";
    c.scramble();
    p->refreshOptionDatas();
    EXPECT_TRUE(c.shown());
  }
}

TEST_F(ZTSuperResolutionOptTest, CustomSizeGrowsThePanelAndTheFieldsHoldTheLimits) {
  // Counts size changes from here on, after the fixture's own resize and layout.
  SizeChanges changes;
  EXPECT_EQ(panel_->height(), 403);
  // Tag 0 is the custom size. Its row adds 40 to the height, 403 to 443, and the panel announces
  // one change.
  Choose(panel_->paramScalePopup(), 0);
  EXPECT_EQ(player_->srScale(), 0);
  EXPECT_EQ(panel_->height(), 443);
  EXPECT_FALSE(panel_->customResolutionContainer()->isHidden());
  EXPECT_EQ(changes.count, 1);
  EXPECT_EQ(panel_->scalePopupPadding(), 5);

  // Both limits and a value beyond each: 10 is raised to 32 and 9000 lowered to 8192, while 32 and
  // 8192 themselves stay as typed.
  for (auto [typed, held] : std::vector<std::pair<double, double>>{{10, 32}, {32, 32}, {8192, 8192}, {9000, 8192}}) {
    SCOPED_TRACE(typed);
    TypeValue(panel_->customWidthStepperField(), QString::number(typed));
    EXPECT_EQ(panel_->customWidthStepperField()->doubleValue(), held);
  }
  // The width still holds 8192 from the loop, so typing 192 is a real change and the effect text
  // must differ.
  const std::string before = Sr();
  TypeValue(panel_->customWidthStepperField(), "192");
  EXPECT_NE(Sr(), before);
  EXPECT_EQ(player_->srCustomSize().width(), 192);
  // Set by code to a value the block does not have; the refresh must put 192 back. The height is
  // compared with the block's own figure, so the test does not fix how it is derived.
  panel_->customWidthStepperField()->setDoubleValue(500);
  panel_->refreshOptionDatas();
  EXPECT_EQ(panel_->customWidthStepperField()->doubleValue(), 192);
  EXPECT_EQ(panel_->customHeightStepperField()->doubleValue(), player_->srCustomSize().height());
  // A step of the height sends the height.
  const std::string derived = Sr();
  const double height = panel_->customHeightStepperField()->doubleValue();
  StepKey(panel_->customHeightStepperField(), true, 2);
  EXPECT_NE(Sr(), derived);
  EXPECT_EQ(player_->srCustomSize().height(), height + 2);

  // The same choice again: nothing more than the padding.
  Choose(panel_->paramScalePopup(), 0);
  EXPECT_EQ(changes.count, 1);
  // Leaving the custom size takes the 40 away again and counts as the second change; choosing tag
  // 0 twice in between added none.
  Choose(panel_->paramScalePopup(), 2);
  EXPECT_EQ(panel_->height(), 403);
  EXPECT_TRUE(panel_->customResolutionContainer()->isHidden());
  EXPECT_EQ(changes.count, 2);
  EXPECT_EQ(panel_->scalePopupPadding(), 22.5);
}

TEST_F(ZTSuperResolutionOptTest, ScaleItemsFollowTheSourceAndTheStyle) {
  // 96x54: every preset is an upscale; x1 has no model in this catalogue.
  auto* scale = panel_->paramScalePopup();
  // Items have to be validated by a new opening after the style or source changes, so the checks
  // below call this first. Its ASSERT_TRUE leaves only the lambda.
  auto open = [&] {
    Click(scale);  // the menu's opening validates the items
    ASSERT_TRUE(scale->view()->isVisible());
    scale->hidePopup();
  };
  open();
  // Looks the row up by tag at the time of the call, since tags such as 101 are not positions in
  // the list.
  auto enabled = [&](int tag) { return scale->isItemEnabled(scale->indexOfTag(tag)); };
  EXPECT_FALSE(enabled(1));
  for (int tag : {2, 4, 101, 102, 103, 104, 0}) EXPECT_TRUE(enabled(tag)) << tag;
  EXPECT_EQ(scale->backgroundAt(scale->indexOfTag(102)), "ApplicationThemeColorGreen");
  EXPECT_EQ(scale->backgroundAt(scale->indexOfTag(1)), "CommonPopupDisableTextBackground");
  EXPECT_FALSE(scale->subtitleAt(scale->indexOfTag(101)).isEmpty());

  Choose(panel_->paramStylePopup(), 2);
  open();
  for (int tag : {0, 101, 104}) EXPECT_FALSE(enabled(tag)) << "style 2 has neither presets nor a custom size: " << tag;

  // Without a source there is nothing to measure a scale against: every item is usable, even x1,
  // which was disabled before, and no subtitle is shown. The loop goes by index to cover the whole
  // list.
  player_->setCurrentResource(nullptr, false, nullptr, false);
  open();
  for (int i = 0; i < scale->count(); ++i) {
    EXPECT_TRUE(scale->isItemEnabled(i));
    EXPECT_TRUE(scale->subtitleAt(i).isEmpty());
  }
}

// The scale list commits only a click or Return on an item: not the pointer passing over items
// before Escape, nor, once it is closed, the arrow keys or the wheel over the button (which keep
// the focus and the pointer after Escape).
TEST_F(ZTSuperResolutionOptTest, ScaleChangesOnlyByAClickOrReturnOnAnItem) {
  auto* scale = panel_->paramScalePopup();
  // The start value matters: the pointer and keys below head for other items, so a stray commit
  // would show as something other than 2.
  ASSERT_EQ(player_->srScale(), 2);
  // Watches the signal as well as the value, because a change that is later undone would leave the
  // scale at 2 but still be counted.
  QSignalSpy chosen(scale, &ZTOptionPopup::popupAction);
  QAbstractItemView* list = scale->view();
  auto row = [&](int tag) { return list->visualRect(list->model()->index(scale->indexOfTag(tag), 0)).center(); };

  ASSERT_TRUE(OpenMenu(scale));
  // Passes over a disabled item, tag 1, and ends on tag 4, so an Escape that took the item under
  // the pointer would give 4.
  for (int tag : {4, 101, 1, 4}) QTest::mouseMove(list->viewport(), row(tag));
  QTest::keyClick(list, Qt::Key_Escape);
  ASSERT_FALSE(list->isVisible());

  scale->setFocus();
  // A plain QComboBox changes its item on arrows, End or a typed letter even when closed. Any list
  // that opens is closed again, so that the next key goes to the button and not to the list.
  for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_End, Qt::Key_X}) {
    QTest::keyClick(scale, key);
    if (list->isVisible()) QTest::keyClick(list, Qt::Key_Escape);  // an arrow opens the list
  }
  const QPoint over = scale->rect().center();
  // Two notches one way and one back leave a net movement of one, so a button that followed the
  // wheel could not end where it began.
  for (int notch : {-120, -120, 120}) {
    QWheelEvent wheel(over, scale->mapToGlobal(over), QPoint(), QPoint(0, notch), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(scale, &wheel);
  }
  EXPECT_EQ(chosen.count(), 0);
  EXPECT_EQ(scale->selectedTag(), 2);
  EXPECT_EQ(player_->srScale(), 2);

  ASSERT_TRUE(ChooseItemByKeys(scale, 4));
  EXPECT_EQ(player_->srScale(), 4);
  Choose(scale, 2);
  EXPECT_EQ(player_->srScale(), 2);
  // One signal for Return and one for the click, with none left over from the passes above.
  EXPECT_EQ(chosen.count(), 2);
}

// The acceleration chosen in the preferences is the panel's device at once, with the model
// scheme that goes with it, and back again.
TEST_F(ZTSuperResolutionOptTest, DeviceFollowsThePreferences) {
  auto* device = panel_->paramGPUPopup();
  ASSERT_EQ(device->currentText(), "CPU and GPU");
  {
    // The window lives only in this block, so the checks after it show that the choice outlasts
    // the window.
    ZTPreferencesWindowController preferences(config_);
    preferences.show();
    ASSERT_TRUE(ChooseText(preferences.accelerationPopup, "CPU"));
    EXPECT_EQ(device->currentText(), "CPU") << "while the preferences are still open";
    QTest::mouseClick(preferences.doneButton, Qt::LeftButton);
  }
  EXPECT_EQ(device->currentText(), "CPU");
  EXPECT_EQ(config_->GetString("AccelerationComputeMode", ""), "CPU");
  // A single entry: choosing the item and then pressing the done button switch the scheme once
  // between them. 0 goes with CPU.
  EXPECT_EQ(models_->schemes, (std::vector<int>{0}));
  {
    ZTPreferencesWindowController preferences(config_);
    preferences.show();
    ASSERT_TRUE(ChooseText(preferences.accelerationPopup, "CPU and GPU"));
    QTest::mouseClick(preferences.doneButton, Qt::LeftButton);
  }
  EXPECT_EQ(device->currentText(), "CPU and GPU");
  // The way back goes through a newly built preferences window and adds 1, the scheme for CPU and
  // GPU.
  EXPECT_EQ(models_->schemes, (std::vector<int>{0, 1}));
}

// A click on the information button opens the model information window as the application's
// modal window and marks it seen; Escape closes it, and the next click shows the same window.
TEST_F(ZTSuperResolutionOptTest, InformationButtonOpensTheModelWindow) {
  // Removes the fixture's counter so that the panel opens its own window.
  panel_->setModelDetailsPresenter(nullptr);
  settings_->Remove("FirstChangeModelTipDisplayed");
  MouseOverButton* info = panel_->paramStyleInfoBtn();
  // The button shows its circle: a user can find it.
  EXPECT_EQ(info->grab().toImage().pixelColor(3, 7).name(), QStringLiteral("#8e8e93"));
  // Through the platform's window, as a user's click comes (and as modality filters it).
  auto click = [&](QWidget* w) {
    QTest::mouseClick(panel_->windowHandle(), Qt::LeftButton, {}, w->mapTo(panel_.get(), w->rect().center()));
  };

  click(info);
  ZTModelInfoWndController* window = panel_->modelInfoWindow();
  ASSERT_TRUE(window && window->isVisible());
  EXPECT_EQ(QApplication::activeModalWidget(), window);
  EXPECT_TRUE(settings_->GetBool("FirstChangeModelTipDisplayed", false));
  // Must be swallowed while the window is modal. The same click after the last Escape does turn
  // turbo on, which shows that the position was right and modality stopped this one.
  click(panel_->turboCheckBtn());
  EXPECT_FALSE(player_->turbo()) << "the panel behind took a click";
  QTest::keyClick(window, Qt::Key_Escape);
  EXPECT_FALSE(window->isVisible());

  click(info);
  // The same pointer means that Escape only hid the window and the panel kept it for the next
  // click.
  EXPECT_EQ(panel_->modelInfoWindow(), window);
  EXPECT_TRUE(window->isVisible());
  QTest::keyClick(window, Qt::Key_Escape);
  EXPECT_FALSE(window->isVisible());
  click(panel_->turboCheckBtn());
  EXPECT_TRUE(player_->turbo());
}

TEST_F(ZTSuperResolutionOptTest, ModelListDeviceAndFirstChoiceWindow) {
  auto* style = panel_->paramStylePopup();
  ASSERT_EQ(style->count(), 3);
  EXPECT_EQ(style->itemText(0), "Dirozi-VO  v3");
  // Tags follow the style number and not the position: index 2 carries tag 3 here.
  EXPECT_EQ(style->tagAt(2), 3);
  EXPECT_EQ(panel_->getConfigSrStyle(), 2);

  // Without the stored mark the first choice opens the model window first, the next does not.
  settings_->Remove("FirstChangeModelTipDisplayed");
  // Two equal choices but one request for the window: the first choice leaves the mark, which
  // silences the second.
  Choose(style, 3);
  Choose(style, 3);
  EXPECT_EQ(details_, 1);
  EXPECT_EQ(settings_->GetInt("LastUsedModel", 0), 3);
  EXPECT_EQ(panel_->paramStyleTipLabel()->text().left(17), "Gen more details,");
  Click(panel_->paramStyleInfoBtn());
  EXPECT_EQ(details_, 2) << "the information button shows the model window";

  // Device: a stored value other than the two is rewritten; choosing posts only on a change.
  config_->SetString("AccelerationComputeMode", "Metal");
  // Rewrites the unknown value to the default without switching the scheme: the log further down
  // starts with the two forced calls.
  panel_->calculateDevicePopupInitialization();
  EXPECT_EQ(config_->GetString("AccelerationComputeMode", ""), "CPUAndGPU");
  int posted = 0;
  // Ends the connection when it is destroyed. It is declared after posted, so it goes first, and
  // the shared notification centre cannot call a lambda whose counter is gone.
  QObject context;
  QObject::connect(ZTNotificationCenter::defaultCenter(), &ZTNotificationCenter::notificationPosted, &context,
                   [&](const QString& name, const QVariant&, const QVariantMap&) {
                     if (name == "keyAccelerationDeviceTypeChanged") ++posted;
                   });
  // The second call finds CPU already stored, so it posts nothing, yet it still switches the
  // scheme: one notification against two zeros in the log.
  panel_->forceUseDeviceAsCPU();
  panel_->forceUseDeviceAsCPU();
  EXPECT_EQ(posted, 1);
  EXPECT_EQ(config_->GetString("AccelerationComputeMode", ""), "CPU");
  EXPECT_EQ(models_->schemes, (std::vector<int>{0, 0}));
  ASSERT_TRUE(ChooseItem(panel_->paramGPUPopup(), 0));
  EXPECT_EQ(config_->GetString("AccelerationComputeMode", ""), "CPUAndGPU");
  EXPECT_EQ(posted, 2);
  EXPECT_EQ(models_->schemes, (std::vector<int>{0, 0, 1}));

  // A style the list lacks: the second item, and style 3 written to the block.
  models_->names = {"VIDEO-smooth", "VIDEO-MoDetail"};
  player_->setSrStyle(2);
  panel_->reInitModelInfos();
  EXPECT_EQ(style->currentIndex(), 1);
  EXPECT_EQ(player_->srStyle(), 3);
}

TEST_F(ZTSuperResolutionOptTest, CancellingATaskEditGivesTheTaskBackUnchanged) {
  auto task = EditTask();
  // Taken once editing has begun but before any control is used, so it holds the task's own
  // settings.
  const std::string before = AttributeJson(task->c_task()->GetAttribute().blockAttribute);
  panel_->refreshOptionDatas();
  // A pop-up, a check box and a slider: three kinds of control whose writes must all be undone.
  Choose(panel_->paramScalePopup(), 4);
  Click(panel_->turboCheckBtn());
  ClickBar(panel_->strengthSlider(), 0.3);
  EXPECT_NE(AttributeJson(task->c_task()->GetAttribute().blockAttribute), before) << "the task follows while editing";
  // False cancels the edit; the whole attribute text must return, not only the three values
  // changed above.
  player_->exitTaskEditState(false);
  EXPECT_EQ(AttributeJson(task->c_task()->GetAttribute().blockAttribute), before);
}

TEST_F(ZTSuperResolutionOptTest, FoldedPanelStaysFoldedThroughARefreshAndRowsFollowTheScale) {
  SizeChanges changes;
  Click(panel_->optionHeaderContainer());
  EXPECT_EQ(panel_->height(), ZTOptionBaseViewController::kHeaderHeight);
  // Chosen while folded: the panel keeps its header height, but the parameter area already grows
  // to 443 - 32 = 411, so unfolding can show the full 443 at once.
  Choose(panel_->paramScalePopup(), 0);
  panel_->refreshOptionDatas();
  EXPECT_EQ(panel_->height(), ZTOptionBaseViewController::kHeaderHeight) << "no blank area under a folded header";
  EXPECT_EQ(panel_->optionParamsContainer()->height(), 443 - 32);
  Click(panel_->optionHeaderContainer());
  EXPECT_EQ(panel_->height(), 443);
  // Three announcements over the whole run of folding, choosing, refreshing and unfolding.
  EXPECT_EQ(changes.count, 3);

  // The custom row sits 40 points under the scale row, the split line 10 under it.
  const QRect scaleRow = panel_->paramScalePopup()->parentWidget()->geometry();
  const QRect customRow = panel_->customResolutionContainer()->geometry();
  EXPECT_EQ(customRow.top() - scaleRow.top(), 40);
  EXPECT_EQ(customRow.width(), scaleRow.width());
  EXPECT_GE(customRow.top(), 0);
}

TEST_F(ZTSuperResolutionOptTest, StrengthHeldWithinTheEffectRange) {
  EXPECT_EQ(panel_->strengthField()->minValue(), player_->blendStrengthMinValue());
  EXPECT_EQ(panel_->strengthField()->maxValue(), player_->blendStrengthMaxValue());
  // A value beyond each end is held at that end, 1.5 at 1 and -0.2 at 0, and the ends themselves
  // are accepted. Block and slider must both show the held value and not the typed one.
  for (auto [typed, held] : std::vector<std::pair<double, double>>{{1.5, 1}, {-0.2, 0}, {0, 0}, {1, 1}}) {
    SCOPED_TRACE(typed);
    TypeValue(panel_->strengthField(), QString::number(typed));
    EXPECT_NEAR(player_->blendStrength(), held, 1e-6);
    EXPECT_NEAR(panel_->strengthSlider()->currValue(), held, 1e-6);
  }
}
