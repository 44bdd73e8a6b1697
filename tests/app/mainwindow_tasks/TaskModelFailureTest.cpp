// A task whose model fails, made and started by clicks in the window: its row, and the tip under
// the pointer on it, say which stage's model failed and what the user can do, in the words of the
// failure itself; never an audio failure for a clip without sound, nor a download there was none
// of.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QTest>
#include <QToolTip>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/mainwindow_tasks/MainWindowTestSupport.h"
#include "custom-ui/LTableView.h"
#include "custom-ui/ZTVideoTaskItemDelegate.h"
#include "custom-ui/ZTVideoTaskView.h"
#include "model_mgr/CocoaModelKey.h"
#include "options/ZTHDROpt.h"
#include "options/ZTSuperResolutionOpt.h"
#include "support/OnnxTestModels.h"
#include "support/TempFolder.h"

namespace {

using namespace mainwindowtest;

// A model file of the given bytes under the key it is asked for.
class BytesModelFile : public ModelFile {
 public:
  BytesModelFile(const std::string& key, std::vector<uint8_t> bytes) : ModelFile(key), bytes_(std::move(bytes)) {}
  bool IsValid() override { return !bytes_.empty(); }
  std::vector<std::string> GetFileNames() override { return {GetModelKey() + ".onnx"}; }
  Bytes GetModelFile(const std::string&) override { return {bytes_.data(), bytes_.size()}; }
  Bytes GetModelFile(uint64_t) override { return {bytes_.data(), bytes_.size()}; }

 private:
  const std::vector<uint8_t> bytes_;
};

class TaskModelFailureTest : public MainWindowTest {
 protected:
  // The preview has its models: the alerts and rows the cases read are the tasks' own.
  void SetUp() override {
    MainWindowTest::SetUp();
    if (controller_) controller_->playerWrapper()->setModelProvider(std::make_shared<ConvertedPreviewModels>());
  }
  // An HDR task of a clip, made by clicks: super resolution off (or on), HDR on, "Add Task".
  ZTVideoTaskPtr AddHdrTask(const QString& clip, bool superResolution = false) {
    Load({clip});
    // The clip's own tile, once the library shows it: the last case's tile may still be the last.
    const QString name = QFileInfo(clip).completeBaseName();
    int tile = -1;
    EXPECT_TRUE(PumpUntil([&] {
      const auto contents = controller_->currentDisplayFolder()->contents();
      for (size_t i = 0; i < contents.size(); ++i)
        if (contents[i] && contents[i]->name() == name) tile = int(i);
      return tile >= 0;
    }, 5000)) << "no tile of " << name.toStdString();
    ClickTile(tile);
    EXPECT_TRUE(PumpUntil([&] {
      return controller_->resourceManagementCollectionCurrentSelectedIndex() == tile &&
             !controller_->playerWrapper()->currentTask();
    }, 5000)) << "selected " << controller_->resourceManagementCollectionCurrentSelectedIndex().value_or(-1) << " of " << tile;
    if (controller_->playerWrapper()->isEnhancerExportEnabled() != superResolution)
      QTest::mouseClick(controller_->superResolutionOpt()->optionEnableCheck(), Qt::LeftButton);
    if (!controller_->playerWrapper()->isHDREnabled())
      QTest::mouseClick(controller_->hdrOpt()->optionEnableCheck(), Qt::LeftButton);
    EXPECT_EQ(controller_->playerWrapper()->isEnhancerExportEnabled(), superResolution);
    EXPECT_TRUE(controller_->playerWrapper()->isHDREnabled());
    return ClickAddTask();
  }
  bool RunsToItsFailure(const ZTVideoTaskPtr& task) {
    QTest::mouseClick(controller_->taskHeaderView->startAllButton(), Qt::LeftButton);
    EXPECT_TRUE(PumpUntilTaskEnds(task));
    return task->status() == kZTTaskFailed;
  }
  // The row's status line as drawn, and the tip the pointer resting on it shows.
  struct Shown {
    QString line;
    QString tip;
  };
  Shown ShownOn(const ZTVideoTaskPtr& task) {
    Shown shown;
    LTableView* table = controller_->taskProcessingTableView;
    QWidget* viewport = table->viewport();
    viewport->repaint();
    const QModelIndex index = controller_->taskListModel()->index(RowOf(task), 0);
    ZTVideoTaskView* row = controller_->taskRowDelegate()->rowView(index);
    if (!row) return shown;
    shown.line = row->taskProcessingInfoLabel->text();
    const QRect rowRect = table->visualRect(index);
    const QRect line(row->taskProcessingInfoLabel->mapTo(row, QPoint()) + rowRect.topLeft(),
                     row->taskProcessingInfoLabel->size());
    if (!MakeActive(controller_->window())) return shown;
    const QPoint rest = line.center() + QPoint(line.width() / 4, 0);
    QTest::mouseMove(viewport, rest - QPoint(0, 3));
    QTest::mouseMove(viewport, rest);
    // The request Qt sends once the pointer rests, sent at once: a loaded machine's tip timer
    // may not have fired within any wait.
    QHelpEvent help(QEvent::ToolTip, rest, viewport->mapToGlobal(rest));
    QApplication::sendEvent(viewport, &help);
    if (PumpUntil([] { return QToolTip::isVisible(); }, 5000)) shown.tip = QToolTip::text();
    QToolTip::hideText();
    return shown;
  }

  TempFolder media_;
};

}  // namespace

// The HDR model answers NaN for colours its table asks: the exporter cancels the (soundless) audio
// side with the failed video, and the row names the HDR model and its own words, not the audio.
TEST_F(TaskModelFailureTest, AnHdrModelAnsweringNaNIsTheRowsFailureNotTheAudio) {
  const std::vector<uint8_t> nan = OnnxTestModelBytes("nan_above_1_2.onnx");
  ASSERT_FALSE(nan.empty());
  ZTTaskModelStore store;
  store.exists = [](const CocoaModelKey&) { return true; };
  store.lock = [nan](const CocoaModelKey& key) -> std::shared_ptr<ModelSource> {
    if (!key.c_modelkey()) return nullptr;
    return std::make_shared<ModelSource>(*key.c_modelkey(), std::make_shared<BytesModelFile>(key.modelKey(), nan));
  };
  data_->taskManager()->setModelStore(store);
  const std::string clip = media_ / "silent.mp4";
  MakeClip(clip, "96x54", 12, 1, false);
  ZTVideoTaskPtr task = AddHdrTask(QString::fromStdString(clip));
  ASSERT_TRUE(task);
  ASSERT_TRUE(RunsToItsFailure(task)) << task->status();

  // The line has room for the error's start (the tip holds it whole).
  const Shown shown = ShownOn(task);
  EXPECT_FALSE(shown.line.contains("audio", Qt::CaseInsensitive)) << shown.line.toStdString();
  const std::string tip = shown.tip.toStdString();
  EXPECT_NE(tip.find("The HDR model \"itm-"), std::string::npos) << "which stage's model: " << tip;
  EXPECT_NE(tip.find("the model answers NaN for the colour"), std::string::npos) << "in its own words: " << tip;
  EXPECT_NE(tip.find("scripts/run"), std::string::npos) << "what to do: " << tip;
  EXPECT_EQ(shown.tip.indexOf("audio", 0, Qt::CaseInsensitive), -1) << tip;
  EXPECT_FALSE(shown.tip.contains("Export failed")) << "no summary of the exporter's states: " << tip;
  EXPECT_TRUE(shown.tip.contains(task->errorInfo())) << tip;
}

// A model the task cannot have (not on disk and not to be downloaded, or on disk but it does not
// open) fails the task before its pass: the row names the model and what is wrong with its file,
// without the words of a download that never was.
TEST_F(TaskModelFailureTest, AModelTheTaskCannotHaveIsNamedWithoutADownload) {
  const struct {
    const char* name;
    bool onDisk;
    ZTModelFileProblem problem;  // of a model not on disk
    const char* told;
  } cases[] = {
      {"missing", false, ZTModelFileProblem::kMissing, "is not in the model folder."},
      {"damaged, of the catalogue's size", false, ZTModelFileProblem::kDamaged,
       "is damaged: its file is not a model package."},
      {"on disk, but it does not open", true, ZTModelFileProblem::kNone,
       "could not be opened: its file is damaged, or was set up for another installation."},
  };
  int made = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZTTaskModelStore store;
    store.exists = [&](const CocoaModelKey&) { return c.onDisk; };
    store.lock = [](const CocoaModelKey&) -> std::shared_ptr<ModelSource> { return nullptr; };
    store.downloadable = [](const CocoaModelKey&) { return false; };
    store.problem = [&](const CocoaModelKey&) { return c.problem; };
    data_->taskManager()->setModelStore(store);
    Alerts alerts;  // none: an alert would hold the task
    ZTVideoTaskPtr task = AddHdrTask(Clip("model-" + std::to_string(++made) + ".mp4"));
    ASSERT_TRUE(task);
    ASSERT_TRUE(RunsToItsFailure(task)) << task->status();
    EXPECT_EQ(alerts.messages, QStringList());

    const Shown shown = ShownOn(task);
    EXPECT_TRUE(shown.line.contains(QStringLiteral("The HDR model \"itm-").toHtmlEscaped())) << shown.line.toStdString();
    EXPECT_FALSE(shown.line.contains("download", Qt::CaseInsensitive)) << shown.line.toStdString();
    const std::string tip = shown.tip.toStdString();
    EXPECT_NE(tip.find("The HDR model \"itm-"), std::string::npos) << "the model by name: " << tip;
    EXPECT_NE(tip.find(c.told), std::string::npos) << tip;
    // What mends it: a set-up run while the window is open only hands over to it.
    EXPECT_NE(tip.find("Quit Zentiq, then install the models again and start it"), std::string::npos)
        << "what to do: " << tip;
    EXPECT_NE(tip.find("Then start the task again."), std::string::npos) << "what to do: " << tip;
    EXPECT_EQ(shown.tip.indexOf("download", 0, Qt::CaseInsensitive), -1) << tip;
    // Start All would start this failed task again under the next case's store.
    data_->taskManager()->clearAllTasks();
    ASSERT_TRUE(PumpUntil([&] { return data_->taskManager()->numberOfTasks() == 0; }, 5000));
  }
}

// A task of super resolution and HDR whose HDR model is missing fails before super resolution
// runs: its row names the HDR model at once, not after the first stage's pass.
TEST_F(TaskModelFailureTest, AMissingModelOfALaterStageFailsTheTaskBeforeTheFirstStageRuns) {
  ZTTaskModelStore store = ConvertedModelStore();
  store.exists = [converted = store.exists](const CocoaModelKey& key) {
    return key.type() != kZTModelTypeHDR && converted(key);
  };
  store.downloadable = [](const CocoaModelKey&) { return false; };
  store.problem = [](const CocoaModelKey&) { return ZTModelFileProblem::kMissing; };
  data_->taskManager()->setModelStore(store);
  ZTVideoTaskPtr task = AddHdrTask(Clip("later-stage.mp4"), true);
  ASSERT_TRUE(task);
  ASSERT_TRUE(RunsToItsFailure(task)) << task->status();
  const std::map<std::string, bool>& done = task->c_task()->GetProcessState();
  EXPECT_FALSE(done.count("vsr") && done.at("vsr")) << "super resolution ran first";
  const Shown shown = ShownOn(task);
  const std::string tip = shown.tip.toStdString();
  EXPECT_NE(tip.find("The HDR model \"itm-"), std::string::npos) << tip;
  EXPECT_NE(tip.find("is not in the model folder."), std::string::npos) << tip;
}
