// A task's missing model downloaded from a local server through the main window: its percent in
// the task's row, then the task runs; the preview's cancel leaves the task's download alone.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/mainwindow_tasks/MainWindowTestSupport.h"
#include "custom-ui/ZTProgressLabel.h"
#include "custom-ui/ZTVideoTaskItemDelegate.h"
#include "model_mgr/AIModelManager.h"
#include "network/ZTNetworkMgr.h"
#include "support/TestHttpServer.h"

namespace {

using namespace mainwindowtest;
using testnet::ServedFile;
using testnet::TestHttpServer;

std::string Md5(const std::string& text) {
  return ZTMD5HexOfData(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void Write(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The application's resources with a model catalogue of the test's own, whose server is the local
// one: named by ZENTIQ_RESOURCES_DIR before anything reads the catalogue.
struct ServedBundle {
  TestHttpServer server;
  TempFolder bundle;
  // Served slowly, so the download reports progress.
  const std::string taskModel = std::string(400000, 't');
  const std::string previewModel = std::string(400000, 'p');

  ServedBundle() {
    const std::filesystem::path resources = BundlePath();
    for (const auto& entry : std::filesystem::directory_iterator(resources)) {
      const std::string name = entry.path().filename().string();
      if (name != "config" && name != "models") std::filesystem::create_directory_symlink(entry.path(), bundle / name);
    }
    Write(bundle / "config/serv_config.json", R"({"models":{"urls":[")" + server.URL("/root") + R"("]}})");
    Write(bundle / "config/sr_onnx_config.json",
          R"({"arguments":{"options":["style","scale"],"style":["VIDEO-MoDetail","VIDEO-smooth","rozavADERU-MoDetail"],)"
          R"("scale":["x1","x2","x4"]},"models":{"VIDEO-MoDetail_x2":["mdx2","t"],"VIDEO-smooth_x2":["smx2","t"]}})");
    char taskSize[32], previewSize[32];
    std::snprintf(taskSize, sizeof taskSize, "%zx", taskModel.size());
    std::snprintf(previewSize, sizeof previewSize, "%zx", previewModel.size());
    Write(bundle / "config/sr_onnx_updateinfo.json", R"({"VIDEO-MoDetail_x2":[")" + Md5(taskModel) + R"(",")" + taskSize +
                                                         R"("],"VIDEO-smooth_x2":[")" + Md5(previewModel) + R"(",")" +
                                                         previewSize + R"("]})");
    ServedFile task{taskModel, ""};
    task.bytesPerSecond = 200000;
    server.Set("/root/video_super_resolution/onnx/mdx2.brp", task);
    ServedFile preview{previewModel, ""};
    preview.bytesPerSecond = 100000;
    server.Set("/root/video_super_resolution/onnx/smx2.brp", preview);
    setenv("ZENTIQ_RESOURCES_DIR", bundle.Path().c_str(), 1);
  }
};

ServedBundle& Served() {
  static ServedBundle served;
  return served;
}
// Before main: the catalogue may be read as soon as the window exists.
[[maybe_unused]] const bool kServed = (Served(), true);

// Present once downloaded; the converted network stands in for the downloaded bytes.
ZTTaskModelStore DownloadedStore() {
  ZTTaskModelStore store = ConvertedModelStore();
  store.exists = [](const CocoaModelKey& key) {
    const auto downloader = AIModelManager::ins().modelDownloaderURL(key, nullptr);
    return downloader && std::filesystem::exists(downloader->dstFilePath);
  };
  return store;
}

class TaskDownloadTest : public MainWindowTest {};

}  // namespace

TEST_F(TaskDownloadTest, MissingModelDownloadsWithItsPercentInTheRowThenTheTaskRuns) {
  if (!HasConvertedModels()) GTEST_SKIP() << "no converted models (scripts/install-models.sh)";
  ASSERT_TRUE(AIModelManager::ins()._InitAIImage());
  data_->taskManager()->setModelStore(DownloadedStore());
  Load({Clip("a.mp4")});
  auto task = AddTask(0);
  ASSERT_TRUE(task);
  data_->taskManager()->startTask(task);

  // The row shows the model's percent while the task downloads it.
  ZTVideoTaskItemDelegate* rows = controller_->taskRowDelegate();
  double shown = 0;
  bool downloading = false;
  ASSERT_TRUE(PumpUntil([&] {
    const int row = RowOf(task);
    if (row < 0) return false;
    downloading = downloading || task->status() == kZTTaskDownloadingModels;
    if (ZTVideoTaskView* view = rows->rowView(controller_->taskListModel()->index(row, 0)))
      shown = std::max(shown, view->taskSuperResolutionModelLabel->progress());
    return shown > 0.05 && shown < 1;
  })) << task->status();
  EXPECT_TRUE(downloading);
  EXPECT_EQ(controller_->currentDownloadingModel()->modelKey(), "VIDEO-MoDetail_x2");

  // The preview asks for a model of its own and cancels it: the task's download goes on.
  const auto previewKey = std::make_shared<ModelKey>("video_super_resolution", "VIDEO-smooth_x2", 64, 64, 1, ModelParams{},
                                                     0, ImageAIMemory{}, ONNXRuntime);
  CocoaModelKey preview(previewKey, "video_super_resolution");
  preview.setType(ZTModelTypeOfCategory("video_super_resolution"));
  controller_->notifyDownloadModel(preview);
  controller_->notifyCancelCurretnDownload();

  ASSERT_TRUE(PumpUntilTaskEnds(task)) << task->status();
  EXPECT_EQ(task->status(), kZTTaskFinished) << task->errorInfo().toStdString();
  EXPECT_DOUBLE_EQ(task->modelDownloadPercent(), 100.0);
  // The preview's request, first in the queue, holds the task's download back; after the cancel the
  // task's goes on from where it was, never from the start again.
  const auto gets = Served().server.Requests("GET", "/root/video_super_resolution/onnx/mdx2.brp");
  ASSERT_FALSE(gets.empty());
  for (size_t i = 1; i < gets.size(); ++i) {
    const std::string range = gets[i].Header("Range");
    EXPECT_TRUE(range.rfind("bytes=", 0) == 0 && range != "bytes=0-") << range;
  }
  const auto previewFile = AIModelManager::ins().modelDownloaderURL(preview, nullptr);
  ASSERT_TRUE(previewFile);
  EXPECT_FALSE(std::filesystem::exists(previewFile->dstFilePath)) << "the preview's download was cancelled";
}
