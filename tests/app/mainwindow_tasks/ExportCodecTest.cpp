// The codec the export settings show is the codec of the exported file, through container
// switches, the refreshes a task brings and a new window over the same settings.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QTest>

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "app/mainwindow_tasks/MainWindowTestSupport.h"
#include "app/options/WidgetEvents.h"
#include "custom-ui/LCollectionView.h"
#include "custom-ui/LTableView.h"
#include "custom-ui/ZTVideoTaskItemDelegate.h"
#include "Encoder/EncoderEnums.h"
#include "Encoder/IEncoderConfig.h"
#include "EnhanceTask/EnhanceTask.h"
#include "EnhanceTask/TaskAttribute.h"
#include "custom-ui/MouseOverButton.h"
#include "model_mgr/AIModelManager.h"
#include "options/ZTHDROpt.h"
#include "options/ZTSuperResolutionOpt.h"
#include "others/ZTVideoTaskListModel.h"
#include "Base/SerializationBase.h"
#include "fs/ApplicationFolders.h"

namespace {

using namespace mainwindowtest;
using optionstest::ChooseText;

// ffprobe's name of the file's first video stream's codec.
std::string VideoCodecOf(const QString& file) {
  const std::string command = "ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of csv=p=0 '" +
                              file.toStdString() + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return {};
  std::array<char, 128> buffer{};
  std::string out;
  while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe.get())) out += buffer.data();
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// The whole file decodes without an error.
bool DecodesCleanly(const QString& file) {
  const std::string command = "ffmpeg -nostdin -v error -xerror -i '" + file.toStdString() + "' -f null - 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

class ExportCodecTest : public MainWindowTest {
 protected:
  void SetUp() override {
    NewUsersSettings();
    MainWindowTest::SetUp();
  }
  // The settings are the process's: the container and codecs chosen here would be every later
  // case's (an MKV output is a changed format in a row).
  void TearDown() override {
    MainWindowTest::TearDown();
    NewUsersSettings();
  }
  // A new user's settings: no saved encoder configuration, no stored choices.
  static void NewUsersSettings() {
    SerializationBase::Remove(ZTApplicationDataFolder() + "/enConfig.json");
    for (const char* key : {"EncodeVideoFormat", "EncodeVideoCodec", "EncodeVideoACodec"})
      MainWindowEnvironment::data()->configure()->SetInt(key, -1);
  }

  // The library emptied and a new window over the same settings (as after a restart), with clip
  // loaded and selected.
  void NewWindowWith(const QString& clip) {
    {
      Alerts alerts;
      alerts.answers = {kZTAlertSecondButtonReturn, kZTAlertSecondButtonReturn};
      controller_->trashCurrentAllItems();
    }
    ASSERT_TRUE(PumpUntil([&] { return controller_->currentDisplayFolder()->contents().empty(); }, 5000));
    controller_->hide();
    controller_ = MainWindowEnvironment::newController();
    Load({clip});
    controller_->resourceManagementCollectionSelectItemAtIndex(0);
  }

  // A click on the library's tile at position.

  // What the window shows: the codec list's choice and the summary line.
  QString Shown() const {
    return controller_->videoCodecList->currentText() + " | " + controller_->exportInfoLabel->text();
  }

  // Adds a task with the window's settings, starts it, and checks its file against what the
  // window shows.
  void ExportAndCheck(const QString& format, const QString& codec) {
    SCOPED_TRACE((format + " " + codec).toStdString());
    static const std::map<QString, std::string> kProbeNames = {
        {"H.264", "h264"}, {"H.265", "hevc"}, {"ProRes", "prores"}, {"AV1", "av1"}};
    auto probeName = [](const QString& shown) {
      const auto found = kProbeNames.find(shown);
      return found == kProbeNames.end() ? "(" + shown.toStdString() + ")" : found->second;
    };
    EXPECT_EQ(controller_->videoFormatList->currentText().toStdString(), format.toStdString());
    EXPECT_EQ(controller_->videoCodecList->currentText().toStdString(), codec.toStdString());
    EXPECT_TRUE(controller_->exportInfoLabel->text().startsWith(controller_->videoFormatList->currentText().toUpper() +
                                                                " [ " + controller_->videoCodecList->currentText() + ","))
        << "the summary and the lists disagree: " << Shown().toStdString();
    const QString shown = controller_->videoCodecList->currentText();
    ZTVideoTaskManager* manager = data_->taskManager();
    Alerts alerts;
    QTest::mouseClick(controller_->addTaskButton, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return manager->numberOfTasks() == 1; }, 5000))
        << "button " << controller_->addTaskButton->isEnabled() << ", alerts: " << alerts.texts.join(" | ").toStdString();
    ZTVideoTaskPtr task = manager->taskAtIndex(0);
    QTest::mouseClick(controller_->taskHeaderView->startAllButton(), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return task->status() == kZTTaskFinished || task->status() == kZTTaskFailed; }, 120000))
        << task->status();
    ASSERT_EQ(task->status(), kZTTaskFinished) << task->errorInfo().toStdString();
    // The file has the codec the window shows, before and after the task's refresh of the lists.
    const std::string file = task->outputPath().toStdString();
    EXPECT_EQ(VideoCodecOf(task->outputPath()), probeName(shown)) << file << "; the window showed " << shown.toStdString();
    EXPECT_EQ(controller_->videoCodecList->currentText().toStdString(), codec.toStdString()) << Shown().toStdString();
    EXPECT_TRUE(controller_->exportInfoLabel->text().contains(" " + codec + ",")) << Shown().toStdString();
    EXPECT_TRUE(DecodesCleanly(task->outputPath())) << file;
    manager->clearAllTasks();
    ASSERT_TRUE(PumpUntil([&] { return manager->numberOfTasks() == 0; }, 5000));
  }
};

}  // namespace

TEST_F(ExportCodecTest, TheFileHasTheCodecTheWindowShowsThroughContainerSwitches) {
  if (!HasConvertedModels()) GTEST_SKIP() << "no converted models (scripts/install-models.sh)";
  data_->taskManager()->setModelStore(ConvertedModelStore());
  Load({Clip("codec.mp4")});
  controller_->resourceManagementCollectionSelectItemAtIndex(0);

  struct Step {
    const char* format;
    const char* chosenCodec;  // nullptr: the codec list is left as the container switch left it
    const char* shownCodec;
  };
  // Each container keeps the codec chosen before it when it offers that codec, and otherwise
  // brings its own default.
  const Step steps[] = {
      {"MKV", "H.265", "H.265"},
      {"MP4", nullptr, "H.265"},   // kept: MP4 offers H.265
      {"MP4", "H.264", "H.264"},   // and "Export Current" leaves it so
      {"MOV", nullptr, "H.264"},   // kept: MOV offers H.264
      {"MOV", "ProRes", "ProRes"},
      {"MP4", nullptr, "H.264"},   // MP4 has no ProRes: its default
      {"MKV", "H.265", "H.265"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.format) + " " + (step.chosenCodec ? step.chosenCodec : "-"));
    if (controller_->videoFormatList->currentText() != step.format) {
      ASSERT_TRUE(ChooseText(controller_->videoFormatList, step.format));
    }
    if (step.chosenCodec) { ASSERT_TRUE(ChooseText(controller_->videoCodecList, step.chosenCodec)); }
    ExportAndCheck(step.format, step.shownCodec);
  }

  // A new window over the same settings (as after a restart) shows the last choice and exports it.
  ASSERT_NO_FATAL_FAILURE(NewWindowWith(Clip("codec.mp4")));
  ExportAndCheck("MKV", "H.265");
}

namespace {

// As a user meets it: a clip exported with H.265 and its task paused, H.264 chosen with another
// clip selected, then the first clip's task selected again. The lists show that task's settings,
// the summary says the same, and so do the stored settings a new task takes.
TEST_F(ExportCodecTest, TheSummarySaysWhatTheListsShowWhenAClipWithATaskIsSelected) {
  Load({Clip("codec-long.mp4", "96x54", 12, 20), Clip("codec-other.mp4")});
  ClickTile(0);
  // A plain conversion: no model is needed.
  if (controller_->playerWrapper()->isEnhancerExportEnabled())
    QTest::mouseClick(controller_->superResolutionOpt()->optionEnableCheck(), Qt::LeftButton);
  ASSERT_TRUE(ChooseText(controller_->videoCodecList, "H.265"));
  QTest::mouseClick(controller_->singleExportButton, Qt::LeftButton);
  ZTVideoTaskManager* manager = data_->taskManager();
  ASSERT_TRUE(PumpUntil([&] { return manager->numberOfTasks() == 1; }, 5000));
  ZTVideoTaskPtr task = manager->taskAtIndex(0);
  ASSERT_TRUE(PumpUntil([&] { return task->status() == kZTTaskProcessing && task->processingProgress() > 0; }, 60000))
      << task->status();
  QWidget* rows = controller_->taskProcessingTableView->viewport();
  const QModelIndex row = controller_->taskListModel()->index(0, 0);
  QTest::mouseClick(rows, Qt::LeftButton, Qt::NoModifier,
                    controller_->taskRowDelegate()->buttonRect(row, ZTVideoTaskItemDelegate::OperationButton).center());
  ASSERT_TRUE(PumpUntil([&] { return task->status() == kZTTaskStopped; }, 60000)) << task->status();

  ClickTile(1);
  ASSERT_FALSE(controller_->playerWrapper()->currentTask());
  ASSERT_TRUE(ChooseText(controller_->videoCodecList, "H.264"));
  EXPECT_EQ(controller_->exportInfoLabel->text(), "MP4 [ H.264, AAC ]");

  const QRect rowRect = controller_->taskProcessingTableView->visualRect(row);
  QTest::mouseClick(rows, Qt::LeftButton, Qt::NoModifier, QPoint(rowRect.center().x(), rowRect.top() + 5));
  ASSERT_TRUE(PumpUntil([&] { return controller_->playerWrapper()->currentTask() == task; }, 5000));
  EXPECT_EQ(controller_->videoCodecList->currentText(), "H.265") << "the task's own settings";
  EXPECT_EQ(controller_->exportInfoLabel->text(), "MP4 [ H.265, AAC ]") << Shown().toStdString();
  EXPECT_EQ(data_->configure()->GetInt("EncodeVideoCodec", -1), static_cast<int>(VideoCodecFromName("H.265")));
}

}  // namespace

namespace {

// HDR output needs a codec of its own (H.265 for MP4): ticking HDR shows it, and says so, but the
// codec the user chose for SDR is kept apart. Unticking brings it back, for this clip and every
// other, also once an HDR task was added and previewed, and after a restart.
TEST_F(ExportCodecTest, TurningHdrOffBringsBackTheCodecChosenForSdr) {
  ASSERT_TRUE(ZTIsModelTypeInstalled(kZTModelTypeHDR)) << "the tick would be refused in an alert";
  Load({Clip("hdr-one.mp4"), Clip("hdr-other.mp4")});
  ClickTile(0);
  if (controller_->playerWrapper()->isEnhancerExportEnabled())
    QTest::mouseClick(controller_->superResolutionOpt()->optionEnableCheck(), Qt::LeftButton);
  ASSERT_TRUE(ChooseText(controller_->videoCodecList, "H.264"));
  QLabel* note = controller_->exportCodecNoteLabel;
  ASSERT_TRUE(note);
  EXPECT_FALSE(note->isVisible());

  MouseOverButton* hdr = controller_->hdrOpt()->optionEnableCheck();
  QTest::mouseClick(hdr, Qt::LeftButton);
  ASSERT_TRUE(controller_->playerWrapper()->isHDREnabled());
  EXPECT_EQ(Shown().toStdString(), "H.265 | MP4 [ H.265, AAC ]");
  EXPECT_TRUE(note->isVisible());
  EXPECT_EQ(note->text().toStdString(), "HDR is exported as H.265; H.264 is used again when HDR is off.");

  // A task with HDR, previewed: its own settings are shown, and stored without HDR's codec, also
  // when HDR is switched off while it is previewed.
  ZTVideoTaskManager* manager = data_->taskManager();
  QTest::mouseClick(controller_->addTaskButton, Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([&] { return manager->numberOfTasks() == 1; }, 5000));
  const QModelIndex row = controller_->taskListModel()->index(0, 0);
  const QRect rowRect = controller_->taskProcessingTableView->visualRect(row);
  QTest::mouseClick(controller_->taskProcessingTableView->viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(rowRect.center().x(), rowRect.top() + 5));
  ASSERT_TRUE(PumpUntil([&] { return controller_->playerWrapper()->currentTask() != nullptr; }, 5000));
  EXPECT_EQ(controller_->videoCodecList->currentText(), "H.265");
  QTest::mouseClick(hdr, Qt::LeftButton);
  ASSERT_FALSE(controller_->playerWrapper()->isHDREnabled());
  EXPECT_EQ(data_->configure()->GetInt("EncodeVideoCodec", -1), static_cast<int>(VideoCodecFromName("H.264")));
  manager->clearAllTasks();
  ASSERT_TRUE(PumpUntil([&] { return manager->numberOfTasks() == 0; }, 5000));

  ClickTile(0);
  EXPECT_EQ(Shown().toStdString(), "H.264 | MP4 [ H.264, AAC ]");
  EXPECT_FALSE(note->isVisible());
  QTest::mouseClick(hdr, Qt::LeftButton);
  ASSERT_TRUE(controller_->playerWrapper()->isHDREnabled());
  EXPECT_EQ(Shown().toStdString(), "H.265 | MP4 [ H.265, AAC ]");
  QTest::mouseClick(hdr, Qt::LeftButton);
  ASSERT_FALSE(controller_->playerWrapper()->isHDREnabled());
  EXPECT_EQ(Shown().toStdString(), "H.264 | MP4 [ H.264, AAC ]");
  EXPECT_FALSE(note->isVisible());
  ClickTile(1);
  if (controller_->playerWrapper()->isEnhancerExportEnabled())
    QTest::mouseClick(controller_->superResolutionOpt()->optionEnableCheck(), Qt::LeftButton);
  EXPECT_EQ(Shown().toStdString(), "H.264 | MP4 [ H.264, AAC ]") << "another clip";
  ExportAndCheck("MP4", "H.264");

  // A new window over the same settings, as after a restart.
  ASSERT_NO_FATAL_FAILURE(NewWindowWith(Clip("hdr-other.mp4")));
  EXPECT_EQ(Shown().toStdString(), "H.264 | MP4 [ H.264, AAC ]");
}

}  // namespace

namespace {

// Two HDR tasks of one clip, the second previewed, then HDR switched off: the lists show the
// codec an SDR task takes, and the task added from there is written with it.
TEST_F(ExportCodecTest, HdrOffAfterHdrTasksShowsTheCodecTheNextTaskIsWrittenWith) {
  ASSERT_TRUE(ZTIsModelTypeInstalled(kZTModelTypeHDR)) << "the tick would be refused in an alert";
  Load({Clip("hdr-two.mp4")});
  ClickTile(0);
  if (controller_->playerWrapper()->isEnhancerExportEnabled())
    QTest::mouseClick(controller_->superResolutionOpt()->optionEnableCheck(), Qt::LeftButton);
  ASSERT_TRUE(ChooseText(controller_->videoCodecList, "H.264"));
  MouseOverButton* hdr = controller_->hdrOpt()->optionEnableCheck();
  QTest::mouseClick(hdr, Qt::LeftButton);
  ASSERT_TRUE(controller_->playerWrapper()->isHDREnabled());
  ASSERT_TRUE(ClickAddTask());
  optionstest::TypeValue(controller_->hdrOpt()->strengthField(), "0.3");
  ASSERT_TRUE(ClickAddTask());
  EXPECT_EQ(Shown().toStdString(), "H.265 | MP4 [ H.265, AAC ]");

  QTest::mouseClick(hdr, Qt::LeftButton);
  ASSERT_FALSE(controller_->playerWrapper()->isHDREnabled());
  EXPECT_EQ(Shown().toStdString(), "H.264 | MP4 [ H.264, AAC ]");
  ZTVideoTaskPtr sdr = ClickAddTask();
  ASSERT_TRUE(sdr && sdr->c_task());
  EXPECT_FALSE(sdr->isHDREnabled());
  EXPECT_STREQ(VideoCodecName(sdr->c_task()->GetAttribute().encoderConfig->GetVideoCodec()), "H.264");
  EXPECT_EQ(Shown().toStdString(), "H.264 | MP4 [ H.264, AAC ]") << "the SDR task previewed";
}

}  // namespace
