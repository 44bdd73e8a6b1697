#pragma once
// What the main window's task tests share: a process-wide data wrapper over private XDG folders
// with the player on a null audio output, clips made with the ffmpeg tool, alerts answered from a
// list, and a model store that serves the converted x4fast network for every super-resolution key.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "MainWindow/MainViewController.h"
#include "custom-ui/LCollectionView.h"
#include "app/mainwindow/MainWindowTestSupport.h"
#include "Base/CJsonConfigurations.h"
#include "Player/Player.h"
#include "Utilities/ZTMainQueue.h"
#include "Utilities/ZTUtilities.h"
#include "app/wrappers/WrapperTestSupport.h"
#include "common/ImageAI/ModelSource.h"
#include "common/ImageAI/OnnxModelFile.h"
#include "engine/Audio/NullAudioOutput.h"
#include "model_mgr/CocoaModelKey.h"
#include "others/ZTResourceNode.h"
#include "others/ZTVideoTask.h"
#include "others/ZTZentiqDataWrapper.h"
#include "fs/FileSystem.h"
#include "support/TempFolder.h"

namespace mainwindowtest {

// Pumps until the task has ended (finished, failed or stopped), however long its run takes on a
// loaded machine while it moves: false once its state, step, model download and progress have all
// stood still for stillMs.
inline bool PumpUntilTaskEnds(const ZTVideoTaskPtr& task, int stillMs = 60000) {
  auto state = [&] {
    return std::tuple(task->status(), task->processingStep(), task->modelDownloadPercent(), task->processingProgress());
  };
  auto last = state();
  QElapsedTimer still;
  still.start();
  while (task->status() != kZTTaskFinished && task->status() != kZTTaskFailed && task->status() != kZTTaskStopped) {
    if (state() != last) {
      last = state();
      still.restart();
    } else if (still.elapsed() > stillMs) {
      return false;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ZTPumpMainQueue();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

inline bool HasConvertedModels() {
  return std::filesystem::exists(BundlePath() + "/TempModels/VIDEO-MoDetail_x4.onnx");
}

// The converted x4fast network of a super-resolution key's scale (x2 or x4).
inline std::string ConvertedModelName(const std::string& key) {
  return key.find("_x4") != std::string::npos ? "VIDEO-MoDetail_x4" : "VIDEO-MoDetail_x2";
}

// Every super-resolution key of a task is answered by the converted x4fast network.
inline ZTTaskModelStore ConvertedModelStore() {
  ZTTaskModelStore store;
  store.exists = [](const CocoaModelKey& key) {
    return std::filesystem::exists(BundlePath() + "/TempModels/" + ConvertedModelName(key.modelKey()) + ".onnx");
  };
  store.lock = [](const CocoaModelKey& key) -> std::shared_ptr<ModelSource> {
    if (!key.c_modelkey()) return nullptr;
    return std::make_shared<ModelSource>(*key.c_modelkey(), std::make_shared<OnnxModelFile>(ConvertedModelName(key.modelKey())));
  };
  return store;
}

// An H.264 clip of four quadrants: red top left, green top right, blue bottom left, white bottom right.
inline void MakeQuadrants(const std::string& path, int width, int height) {
  const int w = width / 2, h = height / 2;
  std::string filter = "color=c=red:s=" + std::to_string(width) + "x" + std::to_string(height) + ":d=1:r=12";
  auto box = [&](int x, int y, const char* colour) {
    filter += ",drawbox=x=" + std::to_string(x) + ":y=" + std::to_string(y) + ":w=" + std::to_string(w) +
              ":h=" + std::to_string(h) + ":c=" + colour + ":t=fill";
  };
  box(w, 0, "lime");
  box(0, h, "blue");
  box(w, h, "white");
  const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i '" + filter +
                              "' -c:v libx264 -pix_fmt yuv420p -preset ultrafast '" + path + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Turns the picture by a quarter for display: the video track header's matrix says so, as a
// phone's recording does.
inline void TurnTrack(const std::string& path) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const size_t tkhd = bytes.find("tkhd");
  ASSERT_NE(tkhd, std::string::npos);
  ASSERT_EQ(bytes[tkhd + 4], 0) << "a version 0 track header";
  const uint32_t matrix[9] = {0, 0x10000, 0, 0xFFFF0000u, 0, 0, 0, 0, 0x40000000};
  std::string packed;
  for (uint32_t v : matrix)
    for (int shift = 24; shift >= 0; shift -= 8) packed += static_cast<char>((v >> shift) & 0xFF);
  file.seekp(static_cast<std::streamoff>(tkhd + 44));
  file.write(packed.data(), static_cast<std::streamsize>(packed.size()));
}

// The quadrant colour of a shown pixel, '?' for none.
inline char Quadrant(QRgb pixel) {
  const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
  if (r > 180 && g > 180 && b > 180) return 'W';
  if (r > 150 && g < 100 && b < 100) return 'R';
  if (g > 150 && r < 100 && b < 100) return 'G';
  if (b > 150 && r < 100 && g < 100) return 'B';
  return '?';
}

// The same for the preview.
class ConvertedPreviewModels : public ZTPreviewModelProvider {
 public:
  bool modelExistInLocal(const CocoaModelKey& key) override {
    return std::filesystem::exists(BundlePath() + "/TempModels/" + ConvertedModelName(key.modelKey()) + ".onnx");
  }
  std::shared_ptr<ModelFile> openModelFile(const std::string&, const std::string& key) override {
    return std::make_shared<OnnxModelFile>(ConvertedModelName(key));
  }
};

// The process's data wrapper (private XDG folders, the player on a null audio output), made
// before the first test and released after the last: one per process, as in the application.
class MainWindowEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;
  static ZTZentiqDataWrapper* data() { return data_; }
  // A new shown window, kept (hidden once its test ends) until the last test: releasing a window's
  // player releases the process's player environment, the inference service exports use too.
  static MainViewController* newController();
  static std::string OutputFolder() { return *home_ / "out"; }

 private:
  static inline TempFolder* home_ = nullptr;
  static inline NoDelegate delegate_;
  static inline ZTZentiqDataWrapper* data_ = nullptr;
  static inline std::vector<MainViewController*> controllers_;
};

// A shown main window of the test's own; each test starts with an empty library and an empty task
// list.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = MainWindowEnvironment::data();
    ASSERT_TRUE(data_);
    controller_ = MainWindowEnvironment::newController();
  }
  void TearDown() override {
    Alerts alerts;
    alerts.answers = {kZTAlertSecondButtonReturn, kZTAlertSecondButtonReturn};
    if (ZTVideoTaskManager* manager = data_->taskManager()) {
      if (manager->numberOfProcessingTasks() > 0) manager->stopAllTasks();
      manager->clearAllTasks();
      manager->setModelStore(ZTTaskModelStore::Default());
      PumpUntil([&] { return manager->numberOfTasks() == 0; }, 5000);
    }
    if (controller_->currentEditTask()) controller_->finishEdit(false);
    if (!controller_->currentDisplayFolder()->contents().empty()) controller_->trashCurrentAllItems();
    if (auto* sheet = controller_->mediaLoadingController()) sheet->hide();
    controller_->hide();
    // A test that chose an output folder of its own removes it; the next test's exports must not
    // make it again.
    data_->configure()->SetString("OutPath", MainWindowEnvironment::OutputFolder());
  }

  // A clip in the process's media folder, made on first use.
  QString Clip(const std::string& name, const std::string& size = "96x54", int rate = 12, double seconds = 1) {
    static TempFolder media;
    const std::string path = media / name;
    if (!std::filesystem::exists(path)) MakeClip(path, size, rate, seconds);
    return QString::fromStdString(path);
  }
  void Load(const QStringList& paths) {
    controller_->loadResource(paths);
    ASSERT_TRUE(PumpUntil([&] { return controller_->loadFinished() && controller_->mediaLoadingController(); }));
  }
  // Adds a task for the library's file at position.
  ZTVideoTaskPtr AddTask(int position) {
    ZTVideoTaskManager* manager = data_->taskManager();
    const std::vector<ZTVideoTaskPtr> before = manager->taskArray();
    controller_->resourceManagementCollectionSelectItemAtIndex(position);
    Alerts alerts;
    controller_->addTaskButton->click();
    if (!PumpUntil([&] { return manager->taskArray().size() == before.size() + 1; }, 5000)) {
      ADD_FAILURE() << "no task added: " << before.size() << " tasks, button " << controller_->addTaskButton->isEnabled()
                    << " selected " << controller_->resourceManagementCollectionCurrentSelectedIndex().value_or(-1)
                    << " shown " << controller_->currentDisplayFolder()->contents().size() << " modify " << manager->isInModifyState() << " alerts " << alerts.messages.join(",").toStdString() << " trim " << controller_->trimProgressBar->trimStartTime() << "-" << controller_->trimProgressBar->trimStopTime();
      return nullptr;
    }
    for (const auto& task : manager->taskArray())
      if (std::find(before.begin(), before.end(), task) == before.end()) return task;
    return nullptr;
  }
  int RowOf(const ZTVideoTaskPtr& task) const { return static_cast<int>(data_->taskManager()->taskIndex(task)); }

  // A user's click on the library's tile at position.
  void ClickTile(int position) {
    LCollectionView* library = controller_->resourceManagementCollectionView;
    const QRect tile = library->visualRect(library->model()->index(position, 0));
    QTest::mouseClick(library->viewport(), Qt::LeftButton, Qt::NoModifier, tile.center());
    QCoreApplication::processEvents();
  }
  // The task a click on Add Task adds, once it is the preview's task.
  ZTVideoTaskPtr ClickAddTask() {
    ZTVideoTaskManager* manager = data_->taskManager();
    const std::vector<ZTVideoTaskPtr> before = manager->taskArray();
    Alerts alerts;
    QTest::mouseClick(controller_->addTaskButton, Qt::LeftButton);
    if (!PumpUntil([&] { return manager->taskArray().size() == before.size() + 1; }, 5000)) {
      ADD_FAILURE() << "no task added; alerts: " << alerts.messages.join(", ").toStdString();
      return nullptr;
    }
    ZTVideoTaskPtr added;
    for (const auto& task : manager->taskArray())
      if (std::find(before.begin(), before.end(), task) == before.end()) added = task;
    EXPECT_TRUE(PumpUntil([&] { return controller_->playerWrapper()->currentTask() == added; }, 5000));
    return added;
  }

  ZTZentiqDataWrapper* data_ = nullptr;
  MainViewController* controller_ = nullptr;
};

}  // namespace mainwindowtest
