// A clip's settings as a user changes them right after Add Task, while the preview shows the new
// task's copy of them: every control of every option panel, the clip clicked away and back, then
// a second Add Task.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <cstdio>
#include <functional>
#include <string>

#include "Audio/Denoiser/AudioDenoiseEffect.h"
#include "app/mainwindow_tasks/MainWindowTestSupport.h"
#include "app/options/WidgetEvents.h"
#include "app/support/AllModelsInstalled.h"
#include "custom-ui/ColorUICustomSlider.h"
#include "custom-ui/LCollectionView.h"
#include "custom-ui/LStepperField.h"
#include "custom-ui/MouseOverButton.h"
#include "custom-ui/ZTMenuItemView.h"
#include "Encoder/EncoderEnums.h"
#include "Encoder/IEncoderConfig.h"
#include "EnhanceTask/EnhanceTask.h"
#include "EnhanceTask/TaskAttribute.h"
#include "model_mgr/AIModelManager.h"
#include "options/ZTAudioDenoiseOpt.h"
#include "options/ZTColorEditorOpt.h"
#include "options/ZTFrameInsertionOpt.h"
#include "options/ZTHDROpt.h"
#include "options/ZTOptionPopup.h"
#include "options/ZTSuperResolutionOpt.h"
#include "options/ZTVideoEditOpt.h"
#include "others/ZEBlockWrapper.h"

namespace {

using namespace mainwindowtest;
using namespace optionstest;

// Two video and two audio streams, so that the track choices have something to choose.
void MakeTwoTrackClip(const std::string& path) {
  // The streams come out as video 96x54, audio at 440 Hz, audio at 660 Hz, video 64x36, in the
  // order of the -map options. The two pictures differ in size and the two tones in pitch, so one
  // track can be told from the other. The path reaches the shell inside single quotes, so it must
  // not hold a single quote itself.
  const std::string command =
      "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=96x54:rate=12:duration=1"
      " -f lavfi -i sine=frequency=440:duration=1 -f lavfi -i sine=frequency=660:duration=1"
      " -f lavfi -i testsrc=size=64x36:rate=12:duration=1 -map 0 -map 1 -map 2 -map 3"
      " -c:v libx264 -pix_fmt yuv420p -preset ultrafast -c:a aac -shortest '" + path + "'";
  // A fatal assertion returns from the function it stands in, not from the test that called it.
  // The same holds for the other helpers and for the table's lambdas.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Public: the table's steps use it.
class ClipSettingsKeptTest : public MainWindowTest {
 public:
  // The model catalogues, as the application's start registers them: the super-resolution
  // panel offers its models and scales by them.
  static void SetUpTestSuite() {
    AIModelManager& manager = AIModelManager::ins();
    // The manager is one instance for the whole process, so a suite that ran earlier may have
    // filled it; the catalogues are then left as they are.
    if (!manager.parametersOfCategroy("video_super_resolution", "style").empty()) return;
    // The wrapper is handed over before loading begins, so the background load starts with it in
    // place.
    manager.setDataWrapper(MainWindowEnvironment::data()->appConfigure());
    manager.loadInBackgroud(100);
  }
  // The table's steps get nothing but a reference to the fixture, so they reach the window and its
  // panels through these accessors. Each call asks the controller again, so no step keeps a panel
  // pointer from an earlier row.
  ZTPreviewPlayerWrapper* wrapper() { return controller_->playerWrapper(); }
  ZTSuperResolutionOpt* sr() { return controller_->superResolutionOpt(); }
  ZTFrameInsertionOpt* fi() { return controller_->frameInsertOpt(); }
  ZTHDROpt* hdr() { return controller_->hdrOpt(); }
  ZTColorEditorOpt* colour() { return controller_->colorEditOpt(); }
  ZTAudioDenoiseOpt* audio() { return controller_->audioDenosizeOpt(); }
  ZTVideoEditOpt* edit() { return controller_->videoCropOpt(); }
  MainViewController* window() { return controller_; }
  // Set by the loop just before a row's written function reads it, and dropped right after, so
  // that it holds no task while the next row clears them.
  ZTVideoTaskPtr lastAdded_;

  // As members of the fixture, this and the folder below are built before SetUp and destroyed
  // after TearDown, so both last for the whole test.
  AllModelsInstalled installed_;
  TempFolder media_;
};

std::string State(MouseOverButton* button) { return std::to_string(button->state()); }
// The tag and the text are joined, so a popup that kept its tag but shows another text, or the
// reverse, counts as different.
std::string Tag(ZTOptionPopup* popup) { return std::to_string(popup->selectedTag()) + " " + popup->currentText().toStdString(); }
// The text as displayed is compared, not a number behind it, so a value that comes back rounded or
// formatted differently is a mismatch.
std::string Field(LStepperField* field) { return field->stepperValueField()->text().toStdString(); }
// A click toggles the check, so it is clicked only when it is not on yet. That makes a repeated
// call harmless: a row's prepare and change may both ask for the same panel.
void SwitchOn(ZTOptionBaseViewController* panel) {
  if (panel->optionEnableCheck()->state() != 1) Click(panel->optionEnableCheck());
  ASSERT_EQ(panel->optionEnableCheck()->state(), 1);
}
// The mirror of SwitchOn: 0 is off, and a panel that is off already gets no click.
void SwitchOff(ZTOptionBaseViewController* panel) {
  if (panel->optionEnableCheck()->state() != 0) Click(panel->optionEnableCheck());
  ASSERT_EQ(panel->optionEnableCheck()->state(), 0);
}
// The reset button sits inside a row of the popup's menu, so the menu has to be open before it can
// be clicked, and is closed by hand afterwards.
void ClickToolReset(ZTOptionPopup* popup, ZTVideoEditOpt* panel) {
  ASSERT_TRUE(OpenMenu(popup));
  VEToolItemView* tools = panel->audioToolItemView();
  ASSERT_TRUE(tools);
  QPushButton* reset = tools->resetAudioTrackBtn();
  // The click is given in the viewport's coordinates, while the button knows its centre in its
  // own. mapTo converts between them and needs the viewport to be an ancestor of the button.
  ClickInMenu(popup->view(), reset->mapTo(popup->view()->viewport(), reset->rect().center()));
  popup->hidePopup();
}
// Every audio row's check and the tool row's state, as the menu shows them.
std::string AudioRows(ZTVideoEditOpt* panel) {
  // With a select-all state of 0 and just the second stream checked, the result is "0 off on"
  // followed by the popup's text. The loop's limit of 2 matches the two audio streams that
  // MakeTwoTrackClip makes.
  std::string rows = std::to_string(panel->selectAllState());
  for (int stream = 0; stream < 2; ++stream) rows += panel->audioRowChecked(stream) ? " on" : " off";
  return rows + " " + panel->audioTrackPopup()->currentText().toStdString();
}

// A plain function rather than a lambda, so that the rows can name it directly as their prepare
// step.
void EditOn(ClipSettingsKeptTest& t) { SwitchOn(t.edit()); }
// The turn and flips show as the reset beside them and the size the result comes out at.
std::string EditShown(ClipSettingsKeptTest& t) {
  // Three parts: whether the reset is hidden (1) or showing (0), the result's size, and the
  // preview's angle. A flip alters neither size nor angle, so the reset has to tell of it. The
  // remainder makes a full turn equal to none: 360 gives 0 and 450 gives 90.
  return std::to_string(t.edit()->rotateFlipResetBtn()->isHidden()) + " " + t.edit()->croppedResolutionLabel()->text().toStdString() +
         " " + std::to_string(t.wrapper()->rotateAngle() % 360);
}

// The ratio is chosen while cropping in the preview, which the same button ends.
void CropTo(ClipSettingsKeptTest& t, int ratio) {
  Click(t.edit()->editCropButton());
  ASSERT_TRUE(ChooseItem(t.edit()->cropRatioPopup(), ratio));
  Click(t.edit()->editCropButton());
}

using Step = std::function<void(ClipSettingsKeptTest&)>;
using Shown = std::function<std::string(ClipSettingsKeptTest&)>;
// One control and how to drive it. The loop runs prepare, adds the task, reads shown, runs change
// and reads shown again; the two readings must differ, and every later one must equal the second.
// Prepare may be null, and the last two members can be left out.
struct Row {
  const char* name;
  Step prepare;  // before the first task, so that the change has something to change
  Step change;   // through the panel's control, on the first task's copy
  // Called up to four times in a row's round, so it must only read the panel and not alter it.
  Shown shown;   // what the panel's control shows
  // Null means that the control is there on every installation.
  bool (*available)() = nullptr;  // whether this installation offers the control at all
  // Null for settings that are compared through the panel alone.
  Shown written = nullptr;        // what the second task's file is written as, to match shown
};

// Types 0 and 1 are the DeepFilterNet models here; RNNoise is tag 2 in the popup.
bool DeepFilterNetInstalled() { return AudioDenoiseEffect::IsTypeInstalled(0) || AudioDenoiseEffect::IsTypeInstalled(1); }
// A DeepFilterNet model other than the one chosen (the first installed when RNNoise is chosen).
int OtherDeepFilterNet(ZTAudioDenoiseOpt* panel) {
  // With 0 chosen and both installed this gives 1. With 2 chosen it gives 0 if that is installed,
  // otherwise 1. If the chosen model is the only one of the two installed, the result is -1.
  for (int type : {0, 1})
    if (type != panel->denoiseType()->selectedTag() && AudioDenoiseEffect::IsTypeInstalled(type)) return type;
  return -1;
}
void UseDeepFilterNet(ClipSettingsKeptTest& t) {
  SwitchOn(t.audio());
  // The popup is touched only while RNNoise is chosen. The rows that use this step run only if
  // DeepFilterNetInstalled says so, so a model to switch to is found.
  if (t.audio()->denoiseType()->selectedTag() == 2)
    ASSERT_TRUE(ChooseItemByKeys(t.audio()->denoiseType(), OtherDeepFilterNet(t.audio())));
}

// The export lists and their summary.
std::string ExportShown(ClipSettingsKeptTest& t) {
  // The form is "format codec | summary", for example "MKV AV1 | " and then the label's text.
  // ExportWritten cuts the string at that bar, so the two must change together.
  MainViewController& window = *t.window();
  return (window.videoFormatList->currentText() + " " + window.videoCodecList->currentText() + " | " +
          window.exportInfoLabel->text())
      .toStdString();
}
// What the last task added writes, said as ExportShown says it.
std::string ExportWritten(ClipSettingsKeptTest& t) {
  ZTVideoTaskPtr task = t.lastAdded_;
  // A missing task, a missing inner task and a missing config all end as null here, and give "no
  // task", which cannot equal what the lists show.
  std::shared_ptr<IEncoderConfig> config = task && task->c_task() ? task->c_task()->GetAttribute().encoderConfig : nullptr;
  if (!config) return "no task";
  // Just the format and codec come from the task; the summary is copied from the window so that
  // the strings can be compared whole. If the lists say MKV and AV1 but the task holds MP4 and
  // H.264, the parts before the bar differ and the row fails.
  const std::string shown = ExportShown(t);
  return std::string(MediaFormatName(config->GetFormat())) + " " + VideoCodecName(config->GetVideoCodec()) +
         shown.substr(shown.find(" |"));
}
void ChooseMkvAv1(ClipSettingsKeptTest& t) {
  ASSERT_TRUE(ChooseText(t.window()->videoFormatList, "MKV"));
  ASSERT_TRUE(ChooseText(t.window()->videoCodecList, "AV1"));
}
// The export settings are the window's, not the clip's: each export row starts from MP4 + H.264.
void ChooseMp4H264(ClipSettingsKeptTest& t) {
  // An export row leaves MKV and AV1 behind in the window. Without this step the next one would
  // choose what is chosen already, and fail as a control that did not change.
  ASSERT_TRUE(ChooseText(t.window()->videoFormatList, "MP4"));
  ASSERT_TRUE(ChooseText(t.window()->videoCodecList, "H.264"));
}

}  // namespace

// One loop plays the whole table, so a new control needs a new row and no new code. A fatal
// failure ends the test at that row; a failed EXPECT lets the remaining rows run.
TEST_F(ClipSettingsKeptTest, EveryPanelSettingChangedAfterAddTaskStaysWithTheClip) {
  const std::string a = media_ / "tracks.mp4", b = media_ / "other.mp4";
  MakeTwoTrackClip(a);
  MakeClip(b);
  // Builds the step for one adjustment. The index is captured by value, because the step runs long
  // after this call has returned.
  auto colourValue = [](int which) {
    return Step([which](ClipSettingsKeptTest& t) {
      SwitchOn(t.colour());
      // Some adjustments have a slider and others just a field; a null slider selects the field.
      // The slider moves by three key presses, so its value must not start at the maximum.
      if (ColorUICustomSlider* slider = t.colour()->colorSlider(which)) {
        PressKeys(slider, Qt::Key_Right, 3);
      } else {
        TypeValue(t.colour()->field(which), "23");
      }
    });
  };
  // Picks slider or field by the same test as colourValue, so what is read is the control that was
  // changed.
  auto colourShown = [](int which) {
    return Shown([which](ClipSettingsKeptTest& t) {
      if (ColorUICustomSlider* slider = t.colour()->colorSlider(which)) return std::to_string(slider->value());
      return Field(t.colour()->field(which));
    });
  };
  const Row rows[] = {
      // Super-resolution.
      {"SR model", nullptr,
       [](auto& t) {
         // Chosen by row, not by tag, so the test depends on no particular model: from row 0 it
         // goes to row 1, from any other back to row 0. The list needs at least two models, which
         // is why the suite registers the catalogues first.
         ZTOptionPopup* models = t.sr()->paramStylePopup();
         ASSERT_TRUE(ChooseRow(models, models->currentIndex() == 0 ? 1 : 0));
       },
       [](auto& t) { return Tag(t.sr()->paramStylePopup()); }},
      {"SR switch", nullptr, [](auto& t) { SwitchOff(t.sr()); }, [](auto& t) { return State(t.sr()->optionEnableCheck()); }},
      {"SR scale", nullptr, [](auto& t) { ASSERT_TRUE(ChooseItem(t.sr()->paramScalePopup(), 4)); },
       [](auto& t) { return Tag(t.sr()->paramScalePopup()); }},
      {"SR custom size", [](auto& t) { ASSERT_TRUE(ChooseItem(t.sr()->paramScalePopup(), 0)); },
       [](auto& t) { TypeValue(t.sr()->customWidthStepperField(), "200"); },
       [](auto& t) { return Field(t.sr()->customWidthStepperField()) + "x" + Field(t.sr()->customHeightStepperField()); }},
      {"SR turbo", nullptr, [](auto& t) { Click(t.sr()->turboCheckBtn()); }, [](auto& t) { return State(t.sr()->turboCheckBtn()); }},
      {"SR step mode", nullptr, [](auto& t) { Click(t.sr()->performanceCheckBtn()); },
       [](auto& t) { return State(t.sr()->performanceCheckBtn()); }},
      {"SR strength", nullptr, [](auto& t) { TypeValue(t.sr()->strengthField(), "0.3"); },
       [](auto& t) { return Field(t.sr()->strengthField()); }},
      // Frame interpolation.
      {"FI switch", nullptr, [](auto& t) { SwitchOn(t.fi()); }, [](auto& t) { return State(t.fi()->optionEnableCheck()); }},
      {"FI rate", [](auto& t) { SwitchOn(t.fi()); }, [](auto& t) { ASSERT_TRUE(ChooseItem(t.fi()->interpolationFPSPopup(), 60)); },
       [](auto& t) { return Tag(t.fi()->interpolationFPSPopup()); }},
      {"FI slow motion", [](auto& t) { SwitchOn(t.fi()); }, [](auto& t) { Click(t.fi()->slowMotionCheckBtn()); },
       [](auto& t) { return State(t.fi()->slowMotionCheckBtn()); }},
      {"FI slow-down factor",
       [](auto& t) {
         // The factor is chosen in the same popup as the rate in the row "FI rate"; slow motion is
         // switched on first so that it offers factors.
         SwitchOn(t.fi());
         Click(t.fi()->slowMotionCheckBtn());
       },
       [](auto& t) {
         ZTOptionPopup* factor = t.fi()->interpolationFPSPopup();
         // From 4 the choice goes to 2, from anything else to 4, so it differs from the current
         // one whatever the default is.
         ASSERT_TRUE(ChooseItem(factor, factor->selectedTag() == 4 ? 2 : 4));
       },
       [](auto& t) { return Tag(t.fi()->interpolationFPSPopup()); }},
      // HDR.
      {"HDR switch", nullptr, [](auto& t) { SwitchOn(t.hdr()); }, [](auto& t) { return State(t.hdr()->optionEnableCheck()); }},
      {"HDR model", [](auto& t) { SwitchOn(t.hdr()); },
       [](auto& t) { ASSERT_TRUE(ChooseItem(t.hdr()->modelListPopup(), t.hdr()->modelListPopup()->selectedTag() == 2 ? 1 : 2)); },
       [](auto& t) { return Tag(t.hdr()->modelListPopup()); }},
      {"HDR strength", [](auto& t) { SwitchOn(t.hdr()); }, [](auto& t) { TypeValue(t.hdr()->strengthField(), "0.3"); },
       [](auto& t) { return Field(t.hdr()->strengthField()) + " " + std::to_string(t.hdr()->strengthSlider()->value()); }},
      // Colour.
      {"colour switch", nullptr, [](auto& t) { SwitchOn(t.colour()); }, [](auto& t) { return State(t.colour()->optionEnableCheck()); }},
      {"temperature", nullptr, colourValue(ZEBlockWrapper::kTemperature), colourShown(ZEBlockWrapper::kTemperature)},
      {"tint", nullptr, colourValue(ZEBlockWrapper::kTint), colourShown(ZEBlockWrapper::kTint)},
      {"exposure", nullptr, colourValue(ZEBlockWrapper::kExposure), colourShown(ZEBlockWrapper::kExposure)},
      {"contrast", nullptr, colourValue(ZEBlockWrapper::kContrast), colourShown(ZEBlockWrapper::kContrast)},
      {"saturation", nullptr, colourValue(ZEBlockWrapper::kSaturation), colourShown(ZEBlockWrapper::kSaturation)},
      {"highlights", nullptr, colourValue(ZEBlockWrapper::kHighlights), colourShown(ZEBlockWrapper::kHighlights)},
      {"shadows", nullptr, colourValue(ZEBlockWrapper::kShadows), colourShown(ZEBlockWrapper::kShadows)},
      {"whites", nullptr, colourValue(ZEBlockWrapper::kWhites), colourShown(ZEBlockWrapper::kWhites)},
      {"blacks", nullptr, colourValue(ZEBlockWrapper::kBlacks), colourShown(ZEBlockWrapper::kBlacks)},
      {"one adjustment's reset", colourValue(ZEBlockWrapper::kContrast),
       [](auto& t) { Click(t.colour()->resetButton(ZEBlockWrapper::kContrast)); }, colourShown(ZEBlockWrapper::kContrast)},
      {"colour reset", colourValue(ZEBlockWrapper::kSaturation), [](auto& t) { Click(t.colour()->colorEditResetButton()); },
       colourShown(ZEBlockWrapper::kSaturation)},
      {"restore colour", [](auto& t) { SwitchOn(t.colour()); }, [](auto& t) { TypeValue(t.colour()->restoreField(), "0.4"); },
       [](auto& t) { return Field(t.colour()->restoreField()); }},
      // Audio denoise.
      {"denoise switch", nullptr, [](auto& t) { SwitchOn(t.audio()); }, [](auto& t) { return State(t.audio()->optionEnableCheck()); }},
      // The model and its two values: a DeepFilterNet model only (RNNoise has neither value), as
      // installed.
      {"denoise model", [](auto& t) { SwitchOn(t.audio()); },
       [](auto& t) { ASSERT_TRUE(ChooseItemByKeys(t.audio()->denoiseType(), OtherDeepFilterNet(t.audio()))); },
       [](auto& t) { return Tag(t.audio()->denoiseType()); }, DeepFilterNetInstalled},
      {"denoise limit", UseDeepFilterNet, [](auto& t) { TypeValue(t.audio()->denoiseThreshold(), "37"); },
       [](auto& t) { return Field(t.audio()->denoiseThreshold()); }, DeepFilterNetInstalled},
      {"denoise post-filter", UseDeepFilterNet, [](auto& t) { TypeValue(t.audio()->postFilter(), "0.03"); },
       [](auto& t) { return Field(t.audio()->postFilter()); }, DeepFilterNetInstalled},
      // Edit.
      {"edit switch", [](auto& t) { SwitchOn(t.edit()); }, [](auto& t) { SwitchOff(t.edit()); },
       [](auto& t) { return State(t.edit()->optionEnableCheck()); }},
      {"rotate", EditOn, [](auto& t) { Click(t.edit()->rotateButton()); }, EditShown},
      {"horizontal flip", EditOn, [](auto& t) { Click(t.edit()->horizontalFlipButton()); }, EditShown},
      {"vertical flip", EditOn, [](auto& t) { Click(t.edit()->verticalFlipButton()); }, EditShown},
      {"rotation reset",
       [](auto& t) {
         // The turn is made before the task is added, so that the reset has something to undo and
         // the reading changes.
         EditOn(t);
         Click(t.edit()->rotateButton());
       },
       [](auto& t) { Click(t.edit()->rotateFlipResetBtn()); }, EditShown},
      {"crop ratio", EditOn, [](auto& t) { CropTo(t, 3); },
       [](auto& t) { return Tag(t.edit()->cropRatioPopup()) + " " + t.edit()->croppedResolutionLabel()->text().toStdString(); }},
      {"crop reset",
       [](auto& t) {
         EditOn(t);
         CropTo(t, 5);
       },
       [](auto& t) { Click(t.edit()->cropResetBtn()); },
       [](auto& t) { return Tag(t.edit()->cropRatioPopup()) + " " + t.edit()->croppedResolutionLabel()->text().toStdString(); }},
      {"deinterlace", EditOn, [](auto& t) { Click(t.edit()->deinterlaceButton()); },
       [](auto& t) { return State(t.edit()->deinterlaceButton()); }},
      {"video track", EditOn, [](auto& t) { ASSERT_TRUE(ChooseItem(t.edit()->videoTrackPopup(), 1)); },
       [](auto& t) { return Tag(t.edit()->videoTrackPopup()); }},
      {"audio track", EditOn, [](auto& t) { ASSERT_TRUE(ChooseItem(t.edit()->audioTrackPopup(), ZTVideoEditOpt::kAudioCheckTagBase + 1)); },
       [](auto& t) { return AudioRows(t.edit()); }},
      {"audio track's box", EditOn,
       [](auto& t) {
         // This clicks the check box within the item, where the row above chooses the item itself.
         // The menu is then closed explicitly, so that it does not cover the tiles clicked next.
         ASSERT_TRUE(ClickItemBox(t.edit()->audioTrackPopup(), ZTVideoEditOpt::kAudioCheckTagBase + 1));
         t.edit()->audioTrackPopup()->hidePopup();
       },
       [](auto& t) { return AudioRows(t.edit()); }},
      {"audio select all", EditOn,
       [](auto& t) {
         // The tag -1 stands for the select-all item, beside the streams' tags that count up from
         // kAudioCheckTagBase.
         ASSERT_TRUE(ClickItemBox(t.edit()->audioTrackPopup(), -1));
         t.edit()->audioTrackPopup()->hidePopup();
       },
       [](auto& t) { return AudioRows(t.edit()); }},
      {"audio reset",
       [](auto& t) {
         EditOn(t);
         ASSERT_TRUE(ClickItemBox(t.edit()->audioTrackPopup(), -1));
         t.edit()->audioTrackPopup()->hidePopup();
       },
       [](auto& t) { ClickToolReset(t.edit()->audioTrackPopup(), t.edit()); }, [](auto& t) { return AudioRows(t.edit()); }},
      // Export settings: the lists are the user's, also once a panel's box is ticked and unticked.
      {"export format and codec", ChooseMp4H264, ChooseMkvAv1, ExportShown, nullptr, ExportWritten},
      {"export, then a box ticked", ChooseMp4H264,
       [](auto& t) {
         // The order is the point: the lists are set first, then a panel's box is ticked, and the
         // lists must still show the user's choice.
         ChooseMkvAv1(t);
         SwitchOn(t.colour());
       },
       ExportShown, nullptr, ExportWritten},
      {"export, then a box unticked",
       [](auto& t) {
         ChooseMp4H264(t);
         // Ticked before the task is added, so that the change has a box to untick.
         SwitchOn(t.colour());
       },
       [](auto& t) {
         ChooseMkvAv1(t);
         SwitchOff(t.colour());
       },
       ExportShown, nullptr, ExportWritten},
  };

  int round = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The loop goes on to the next row, where GTEST_SKIP would end the whole test. The printed
    // line keeps the omission visible in the output.
    if (row.available && !row.available()) {
      std::printf("%s: not offered by this installation\n", row.name);
      continue;
    }
    // Files of their own: a file just removed stays known to the library while its tasks go.
    const std::string first = media_ / ("a" + std::to_string(round) + ".mp4");
    // The number moves on here, after both names are made: the first row played gets a0.mp4 and
    // b0.mp4, the next a1.mp4 and b1.mp4. Rows not offered use up no number.
    const std::string second = media_ / ("b" + std::to_string(round++) + ".mp4");
    std::filesystem::copy_file(a, first);
    std::filesystem::copy_file(b, second);
    // Each row starts from clips as they come: two files added afresh, no task.
    {
      Alerts alerts;
      // One answer each for clearing the tasks and for removing the files, both the second button.
      // The enclosing braces end the alerts' life before the new files are loaded.
      alerts.answers = {kZTAlertSecondButtonReturn, kZTAlertSecondButtonReturn};
      data_->taskManager()->clearAllTasks();
      // The first round starts with an empty folder, so there is nothing to remove.
      if (!controller_->currentDisplayFolder()->contents().empty()) controller_->trashCurrentAllItems();
    }
    // Loading waits until both the files and the tasks are gone; otherwise the count of 2 awaited
    // below could include old clips.
    ASSERT_TRUE(PumpUntil([&] { return controller_->currentDisplayFolder()->contents().empty() &&
                                       data_->taskManager()->numberOfTasks() == 0; }));
    Load({QString::fromStdString(first), QString::fromStdString(second)});
    ASSERT_TRUE(PumpUntil([&] { return controller_->currentDisplayFolder()->contents().size() == 2 && controller_->loadFinished(); }));
    // Selects the two-track clip, so that prepare acts on its settings and not on the other
    // clip's.
    ClickTile(0);
    if (row.prepare) row.prepare(*this);
    ASSERT_TRUE(ClickAddTask());
    // Read after the task is added, so that whatever adding it does to the panel is not taken for
    // the effect of the change.
    const std::string before = row.shown(*this);
    row.change(*this);
    // The assertions in prepare and change leave just those functions, so their failures are
    // picked up here. Without this the row would go on comparing a control that was never set.
    if (HasFatalFailure()) return;
    const std::string changed = row.shown(*this);
    // Guards the comparisons below: if the change had no effect, they would all pass without
    // proving anything.
    ASSERT_NE(changed, before) << "the control did not change";

    // Showing the other clip makes the panels take on its settings, so coming back shows what was
    // kept for the first clip rather than what was left standing in the controls.
    ClickTile(1);
    ClickTile(0);
    EXPECT_EQ(row.shown(*this), changed) << "the clip clicked again";
    // (A second task made of the first one's settings is offered as a duplicate, and refused.)
    if (row.written) {
      // No check for a refused task is needed here: a null task makes ExportWritten say "no task",
      // and the comparison fails.
      lastAdded_ = ClickAddTask();
      EXPECT_EQ(row.shown(*this), changed) << "the second task";
      EXPECT_EQ(row.written(*this), changed) << "the second task's file";
      lastAdded_.reset();
    } else if (ClickAddTask()) {
      // Reached only if the task was accepted; a refusal returns null, and the row then ends with
      // the check after the clip was clicked again.
      EXPECT_EQ(row.shown(*this), changed) << "the second task";
    }
  }
}
