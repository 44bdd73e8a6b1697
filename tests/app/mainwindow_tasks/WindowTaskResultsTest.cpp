// What a task made in the window gives and shows: the frames of an interpolated clip with a hard
// cut, the HDR chip and the file names of the files really written, the queue going on after a
// resumed task, and the panels' first values and state colours.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/mainwindow_tasks/MainWindowTestSupport.h"
#include "app/options/WidgetEvents.h"
#include "app/support/AllModelsInstalled.h"
#include "common/ImageAI/ImageAI.h"
#include "custom-ui/LCollectionView.h"
#include "custom-ui/LStepperField.h"
#include "custom-ui/LTableView.h"
#include "custom-ui/MouseOverButton.h"
#include "custom-ui/ZTProgressLabel.h"
#include "custom-ui/ZTVideoTaskItemDelegate.h"
#include "custom-ui/ZTVideoTaskView.h"
#include "options/ZTFrameInsertionOpt.h"
#include "options/ZTHDROpt.h"
#include "options/ZTOptionPopup.h"
#include "options/ZTSuperResolutionOpt.h"
#include "support/TempFolder.h"
#include "Utilities/ZTImageUtilities.h"

namespace {

using namespace mainwindowtest;

// The catalogues of the window's tests with the shipped interpolation model's too, each of its
// names answered by the one flow graph the set-up makes. Until the test's end: a later test of the
// process finds interpolation not installed, as on a machine without its model.
void InstallInterpolationCatalogue() {
  auto catalogue = wrappertest::ProcessCatalogue();
  auto fi = std::make_shared<wrappertest::BundleModelInfo>(
      std::vector<std::string>{"style", "precision", "resolution"},
      std::map<std::string, std::vector<std::string>>{
          {"style", {"flownet"}}, {"precision", {"fp32"}}, {"resolution", {"128x128", "256x256", "640x384"}}},
      std::vector<std::string>{"flownet_fp32_128x128", "flownet_fp32_256x256", "flownet_fp32_640x384"});
  catalogue["video_frame_interpolation"] = {
      {ONNXRuntime, ImageAIModelInfo{"video_frame_interpolation", ONNXRuntime, fi}}};
  ImageAI::Instance().InitModelInfo(catalogue);
}

// One file serving a model key of another name: every input size of the flow model is the one
// graph the set-up makes.
class FileUnderKey : public ModelFile {
 public:
  FileUnderKey(const std::string& key, const std::string& file)
      : ModelFile(key), file_(std::make_shared<OnnxModelFile>(file)) {}
  bool IsValid() override { return file_->IsValid(); }
  std::vector<std::string> GetFileNames() override { return file_->GetFileNames(); }
  Bytes GetModelFile(const std::string& name) override { return file_->GetModelFile(name); }
  Bytes GetModelFile(uint64_t index) override { return file_->GetModelFile(index); }

 private:
  std::shared_ptr<OnnxModelFile> file_;
};

// Every task's model from the set-up's files: the converted network for super resolution, the
// flow graph for interpolation, the generated curves for HDR.
ZTTaskModelStore ShippedModelStore() {
  auto fileOf = [](const CocoaModelKey& key) -> std::string {
    const std::string category = key.categoryString();
    if (category == "video_frame_interpolation") return "flownet";
    if (category == "InverseToneMapping") return key.modelKey().substr(0, key.modelKey().find('_'));
    return ConvertedModelName(key.modelKey());
  };
  ZTTaskModelStore store;
  store.exists = [fileOf](const CocoaModelKey& key) {
    return std::filesystem::exists(BundlePath() + "/TempModels/" + fileOf(key) + ".onnx");
  };
  store.lock = [fileOf](const CocoaModelKey& key) -> std::shared_ptr<ModelSource> {
    if (!key.c_modelkey()) return nullptr;
    return std::make_shared<ModelSource>(*key.c_modelkey(), std::make_shared<FileUnderKey>(key.c_modelkey()->Key(), fileOf(key)));
  };
  return store;
}

bool HasShippedModels() {
  return HasConvertedModels() && std::filesystem::exists(BundlePath() + "/TempModels/flownet.onnx") &&
         std::filesystem::exists(BundlePath() + "/TempModels/itm-neutral.onnx");
}

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// Every frame of a file as packed RGB of its own size.
std::vector<std::string> RgbFrames(const std::string& file, int width, int height) {
  const std::string bytes = Shell("ffmpeg -nostdin -v error -i '" + file + "' -f rawvideo -pix_fmt rgb24 -");
  const size_t size = size_t(width) * size_t(height) * 3;
  std::vector<std::string> frames;
  for (size_t at = 0; at + size <= bytes.size(); at += size) frames.push_back(bytes.substr(at, size));
  return frames;
}

double MeanDifference(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return 255;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i)
    sum += std::abs(int(static_cast<unsigned char>(a[i])) - int(static_cast<unsigned char>(b[i])));
  return sum / double(a.size());
}

class WindowTaskResultsTest : public MainWindowTest {
 protected:
  // The library's tile of the file with that name.
  void ClickTileOf(const QString& name) {
    const auto contents = controller_->currentDisplayFolder()->contents();
    for (size_t i = 0; i < contents.size(); ++i) {
      if (contents[i] && contents[i]->name() == name) return ClickTile(int(i));
    }
    ADD_FAILURE() << "no tile of " << name.toStdString() << " among " << contents.size();
  }
  QModelIndex Index(const ZTVideoTaskPtr& task) {
    return controller_->taskListModel()->index(int(data_->taskManager()->taskIndex(task)), 0);
  }
  ZTVideoTaskView* RowView(const ZTVideoTaskPtr& task) {
    QCoreApplication::processEvents();
    controller_->taskProcessingTableView->viewport()->repaint();
    return controller_->taskRowDelegate()->rowView(Index(task));
  }
  // The chips the row shows, in their order on the card.
  QStringList Chips(const ZTVideoTaskPtr& task) {
    ZTVideoTaskView* row = RowView(task);
    QStringList shown;
    if (!row) return shown;
    for (ZTCutCornerProgressLabel* chip : row->taskModelInfosContainerView->findChildren<ZTCutCornerProgressLabel*>()) {
      if (chip->isVisibleTo(row) && chip->width() > 0) shown << chip->text().trimmed();
    }
    return shown;
  }
  void ClickRowButton(const ZTVideoTaskPtr& task) {
    QWidget* viewport = controller_->taskProcessingTableView->viewport();
    const QRect button = controller_->taskRowDelegate()->buttonRect(Index(task), ZTVideoTaskItemDelegate::OperationButton);
    ASSERT_FALSE(button.isEmpty());
    QTest::mouseMove(viewport, button.center());
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, button.center());
    QCoreApplication::processEvents();
  }
  bool RunToTheEnd(const ZTVideoTaskPtr& task) {
    const bool done = PumpUntil([&] { return task->status() == kZTTaskFinished || task->status() == kZTTaskFailed; }, 240000);
    EXPECT_EQ(task->status(), kZTTaskFinished) << task->errorInfo().toStdString();
    return done && task->status() == kZTTaskFinished;
  }
  void UseShippedModels() {
    InstallInterpolationCatalogue();
    catalogueChanged_ = true;
    data_->taskManager()->setModelStore(ShippedModelStore());
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    if (catalogueChanged_) ImageAI::Instance().InitModelInfo(wrappertest::ProcessCatalogue());
  }
  bool catalogueChanged_ = false;
  AllModelsInstalled installed_;
  TempFolder media_;
};

}  // namespace

// A 30 fps clip that cuts from one still scene to another, interpolated to 60 FPS as a new user
// sets it: every frame of the file is one scene or the other, none a mix of both.
TEST_F(WindowTaskResultsTest, AnInterpolatedCutHasNoFrameMixingTheScenes) {
  if (!HasShippedModels()) GTEST_SKIP() << "no shipped models (scripts/install-models.sh)";
  UseShippedModels();
  const std::string clip = media_ / "cut.mp4";
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i smptebars=s=128x72:r=30:d=1 -f lavfi -i "
                         "rgbtestsrc=s=128x72:r=30:d=1 -filter_complex \"[0]trim=end_frame=15,setpts=PTS-STARTPTS[a];"
                         "[1]trim=end_frame=15,setpts=PTS-STARTPTS[b];[a][b]concat=n=2:v=1:a=0\" "
                         "-c:v libx264 -preset veryfast -crf 10 -pix_fmt yuv420p '" + clip + "'").c_str()),
            0);
  const std::vector<std::string> source = RgbFrames(clip, 128, 72);
  ASSERT_EQ(source.size(), 30u);

  Load({QString::fromStdString(clip)});
  ClickTile(0);
  ZTFrameInsertionOpt* panel = controller_->frameInsertOpt();
  ASSERT_TRUE(panel->optionEnableCheck()->isEnabled());
  optionstest::Click(panel->optionEnableCheck());
  ASSERT_TRUE(optionstest::ChooseItem(panel->interpolationFPSPopup(), 60));
  // Nothing else: super resolution off, so the frames are the clip's own size.
  optionstest::Click(controller_->superResolutionOpt()->optionEnableCheck());
  ASSERT_FALSE(controller_->playerWrapper()->isEnhancerExportEnabled());
  ZTVideoTaskPtr task = ClickAddTask();
  ASSERT_TRUE(task);
  QTest::mouseClick(controller_->taskHeaderView->startAllButton(), Qt::LeftButton);
  ASSERT_TRUE(RunToTheEnd(task));

  const std::vector<std::string> out = RgbFrames(task->outputPath().toStdString(), 128, 72);
  ASSERT_GE(out.size(), 58u) << task->outputPath().toStdString();
  const std::string& first = source.front();
  const std::string& second = source.back();
  const double apart = MeanDifference(first, second);
  ASSERT_GT(apart, 40) << "the two scenes are too alike to tell";
  int ofFirst = 0, ofSecond = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const double toFirst = MeanDifference(out[i], first), toSecond = MeanDifference(out[i], second);
    EXPECT_LT(std::min(toFirst, toSecond), apart * 0.15)
        << "frame " << i << " mixes the scenes: " << toFirst << " from the first, " << toSecond << " from the second";
    (toFirst < toSecond ? ofFirst : ofSecond)++;
  }
  EXPECT_NEAR(ofFirst, 30, 2);
  EXPECT_NEAR(ofSecond, 30, 2);
}

// An HDR task shows its chip beside the others' and names its file so; the size in a name is
// the one the file holds, without blanks (a 4:2:2 source of odd height is written one line short
// in 4:2:0), and the model part is the style's name without blanks.
TEST_F(WindowTaskResultsTest, RowsAndFileNamesSayWhatTheTaskDid) {
  if (!HasShippedModels()) GTEST_SKIP() << "no shipped models (scripts/install-models.sh)";
  UseShippedModels();
  const std::string odd = media_ / "odd.mov";
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=96x55:r=12:d=1 -c:v prores_ks "
                         "-profile:v 2 -pix_fmt yuv422p10le '" + odd + "'").c_str()),
            0);
  // 4:2:0 of an odd height, as MPEG-2 camera and broadcast files come (720x405): the encoder cuts
  // the last line, and the row and the name say what the file has.
  const std::string odd420 = media_ / "odd420.mkv";
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=s=96x55:r=12:d=1 -c:v ffv1 "
                         "-pix_fmt yuv420p '" + odd420 + "'").c_str()),
            0);
  Load({QString::fromStdString(odd), Clip("small.mp4", "96x54", 12, 1), QString::fromStdString(odd420)});

  ClickTileOf("odd");
  optionstest::Click(controller_->superResolutionOpt()->optionEnableCheck());
  ASSERT_FALSE(controller_->playerWrapper()->isEnhancerExportEnabled());
  ASSERT_TRUE(controller_->hdrOpt()->optionEnableCheck()->isEnabled());
  optionstest::Click(controller_->hdrOpt()->optionEnableCheck());
  ASSERT_TRUE(controller_->playerWrapper()->isHDREnabled());
  optionstest::Click(controller_->frameInsertOpt()->optionEnableCheck());
  ASSERT_TRUE(optionstest::ChooseItem(controller_->frameInsertOpt()->interpolationFPSPopup(), 60));
  ZTVideoTaskPtr hdr = ClickAddTask();
  ASSERT_TRUE(hdr);
  EXPECT_EQ(Chips(hdr).join(", ").toStdString(), "Super Resolution, Frame Interpolation, HDR");

  ClickTileOf("odd420");
  optionstest::Click(controller_->superResolutionOpt()->optionEnableCheck());
  ASSERT_FALSE(controller_->playerWrapper()->isEnhancerExportEnabled());
  optionstest::Click(controller_->hdrOpt()->optionEnableCheck());
  ASSERT_TRUE(controller_->playerWrapper()->isHDREnabled());
  auto header = [&] { return controller_->afterResolutionLabel->text().toStdString(); };
  const std::string written = "HDR  12 FPS  " + ZTResolutionText(96, 54).toStdString();
  EXPECT_TRUE(PumpUntil([&] { return header() == written; })) << "the preview's header says " << header();
  ZTVideoTaskPtr hdr420 = ClickAddTask();
  ASSERT_TRUE(hdr420);
  EXPECT_TRUE(PumpUntil([&] { return header() == written; })) << "with the task added: " << header();
  ZTVideoTaskView* row420 = RowView(hdr420);
  ASSERT_TRUE(row420);
  EXPECT_EQ(row420->taskAfterResolutionLabel->text().toStdString(), ZTResolutionText(96, 54).toStdString())
      << "the row's output size before the run";

  ClickTileOf("small");
  ASSERT_TRUE(controller_->playerWrapper()->isEnhancerExportEnabled()) << "a new file starts with super resolution";
  ASSERT_FALSE(controller_->playerWrapper()->isHDREnabled());
  ZTVideoTaskPtr sr = ClickAddTask();
  ASSERT_TRUE(sr);
  EXPECT_EQ(Chips(sr).join(", ").toStdString(), "Super Resolution, Frame Interpolation");

  QTest::mouseClick(controller_->taskHeaderView->startAllButton(), Qt::LeftButton);
  ASSERT_TRUE(RunToTheEnd(hdr));
  ASSERT_TRUE(RunToTheEnd(sr));
  ASSERT_TRUE(RunToTheEnd(hdr420));
  const QString times = QString::fromUtf8("×");
  EXPECT_EQ(QFileInfo(hdr->outputPath()).completeBaseName().toStdString(),
            ("Zentiq_odd_96" + times + "54_60FPS_HDR").toStdString());
  EXPECT_EQ(Shell("ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 '" +
                hdr->outputPath().toStdString() + "'")
                .substr(0, 5),
            "96,54");
  EXPECT_EQ(QFileInfo(sr->outputPath()).completeBaseName().toStdString(),
            ("Zentiq_small_vuVezoru-DA-v3_x2_192" + times + "108_12FPS").toStdString());
  EXPECT_TRUE(QFileInfo::exists(sr->outputPath())) << sr->outputPath().toStdString();
  EXPECT_EQ(QFileInfo(hdr420->outputPath()).completeBaseName().toStdString(),
            ("Zentiq_odd420_96" + times + "54_12FPS_HDR").toStdString());
  EXPECT_EQ(Shell("ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 '" +
                  hdr420->outputPath().toStdString() + "'")
                .substr(0, 5),
            "96,54");
  EXPECT_EQ(RowView(hdr420)->taskAfterResolutionLabel->text().toStdString(), ZTResolutionText(96, 54).toStdString())
      << "the row's output size after the run";
}

// The same clip and settings as a task that has run make the same task again: Add Task says so
// (what the run recorded of its frames is no setting of the task).
TEST_F(WindowTaskResultsTest, AddTaskAfterARunOffersTheSameTaskAsADuplicate) {
  if (!HasShippedModels()) GTEST_SKIP() << "no shipped models (scripts/install-models.sh)";
  UseShippedModels();
  Load({Clip("again.mp4")});
  ClickTileOf("again");
  optionstest::Click(controller_->superResolutionOpt()->optionEnableCheck());
  optionstest::Click(controller_->frameInsertOpt()->optionEnableCheck());
  ASSERT_TRUE(optionstest::ChooseItem(controller_->frameInsertOpt()->interpolationFPSPopup(), 60));
  ZTVideoTaskPtr first = ClickAddTask();
  ASSERT_TRUE(first);
  QTest::mouseClick(controller_->taskHeaderView->startAllButton(), Qt::LeftButton);
  ASSERT_TRUE(RunToTheEnd(first));

  ClickTileOf("again");
  ASSERT_EQ(controller_->frameInsertOpt()->interpolationFPSPopup()->selectedTag(), 60);
  Alerts alerts;  // "Cancel"
  QTest::mouseClick(controller_->addTaskButton, Qt::LeftButton);
  EXPECT_TRUE(PumpUntil([&] { return !alerts.messages.isEmpty(); }, 5000));
  EXPECT_EQ(alerts.messages, QStringList({"Task Already Exists"}));
  QCoreApplication::processEvents();
  EXPECT_EQ(data_->taskManager()->numberOfTasks(), 1);
}

// "Resume" on a stopped task goes on with the queue: the task after it, waiting to start,
// follows it without "Start all".
TEST_F(WindowTaskResultsTest, ResumeGoesOnWithTheTasksWaitingAfterIt) {
  if (!HasConvertedModels()) GTEST_SKIP() << "no converted models (scripts/install-models.sh)";
  data_->taskManager()->setModelStore(ConvertedModelStore());
  Load({Clip("resume-b.mp4"), Clip("resume-a.mp4", "96x54", 12, 2)});
  // A new task goes on top: the waiting one is added first, to sit below the one resumed.
  ClickTileOf("resume-b");
  ZTVideoTaskPtr second = ClickAddTask();
  ClickTileOf("resume-a");
  ZTVideoTaskPtr first = ClickAddTask();
  ASSERT_TRUE(first && second);
  ASSERT_LT(data_->taskManager()->taskIndex(first), data_->taskManager()->taskIndex(second));
  data_->taskManager()->startTask(first);
  ASSERT_TRUE(PumpUntil([&] { return first->status() == kZTTaskProcessing; }, 120000)) << first->status();
  ClickRowButton(first);
  ASSERT_TRUE(PumpUntil([&] { return first->status() == kZTTaskStopped; }, 120000)) << first->status();
  ASSERT_EQ(second->status(), kZTTaskUnstart);

  ClickRowButton(first);
  ASSERT_TRUE(RunToTheEnd(first));
  ASSERT_TRUE(PumpUntil([&] { return second->status() != kZTTaskUnstart; }, 10000))
      << "the task after the resumed one stayed waiting to start";
  EXPECT_TRUE(RunToTheEnd(second));
}

// The strength of super resolution reads as a new file has it before any file is chosen, and the
// HDR panel's model label reads like its other labels when on, dimmer when off.
TEST_F(WindowTaskResultsTest, PanelsShowTheirFirstValuesAndStatesTruly) {
  ZTSuperResolutionOpt* sr = controller_->superResolutionOpt();
  const QString empty = sr->strengthField()->stepperValueField()->text();
  Load({Clip("strength.mp4")});
  ClickTile(0);
  EXPECT_EQ(empty.toStdString(), sr->strengthField()->stepperValueField()->text().toStdString()) << "before and with a file";
  EXPECT_EQ(sr->strengthField()->stepperValueField()->text(), "1.00");

  ZTHDROpt* hdr = controller_->hdrOpt();
  auto colour = [](QLabel* label) { return label->palette().color(QPalette::WindowText); };
  const QColor plain = colour(hdr->strengthTitleLabel());
  optionstest::Click(hdr->optionEnableCheck());
  ASSERT_TRUE(controller_->playerWrapper()->isHDREnabled());
  EXPECT_EQ(colour(hdr->modelTitleLabel()).name().toStdString(), plain.name().toStdString())
      << "on, the label reads as the panel's others";
  optionstest::Click(hdr->optionEnableCheck());
  ASSERT_FALSE(controller_->playerWrapper()->isHDREnabled());
  const QColor off = colour(hdr->modelTitleLabel());
  const QColor ground = hdr->optionParamsContainer()->palette().color(QPalette::Window);
  auto distance = [](const QColor& a, const QColor& b) {
    return std::abs(a.lightness() - b.lightness());
  };
  EXPECT_LT(distance(off, ground), distance(plain, ground)) << "off, it stands out less than the others";
}
