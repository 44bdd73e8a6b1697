#pragma once
// The task list tests' fixture: the real engine task list over the engine tests' scripted
// exporter, a bridge on it, and a delegate that records what the bridge tells it and stores
// each reported status into its record, as the main window does.

#include <gtest/gtest.h>

#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/support/AllModelsInstalled.h"
#include "engine/EnhanceTask/TaskFixtures.h"
#include "model_mgr/AIModelManager.h"
#include "model_mgr/CocoaModelKey.h"
#include "others/ZTVideoTask.h"
#include "support/MediaFixtures.h"
#include "support/TempFolder.h"

namespace tasktest {

using namespace taskfixture;

struct Call {
  std::string what;
  ZTVideoTaskPtr task;
  qint64 code = 0;
  double value = 0;
  bool finished = false;
  QString text{};
  double progress = 0;  // the record's progress when the call came
};

class RecordingDelegate : public ZTVideoTaskManagerDelegate {
 public:
  std::vector<Call> calls;
  bool answersOptional = true;

  std::vector<Call> Named(const std::string& what) const {
    std::vector<Call> out;
    for (const auto& c : calls) {
      if (c.what == what) out.push_back(c);
    }
    return out;
  }

  void notifyVideoTaskInsertAtIndex(const ZTVideoTaskPtr& task, qint64 index, bool finished) override {
    calls.push_back({"insert", task, index, 0, finished, {}});
  }
  void notifyVideoTaskRemoveAtIndex(const ZTVideoTaskPtr& task, qint64 index, bool finished) override {
    calls.push_back({"remove", task, index, 0, finished, {}});
  }
  void notifyVideoTaskProcessingModelLoadingProgress(const ZTVideoTaskPtr& task, qint64 code, double value) override {
    calls.push_back({"model", task, code, value, false, {}});
  }
  bool respondsTo(ZTVideoTaskManagerDelegateOp) const override { return answersOptional; }
  void notifyVideoTaskUsedTimeEstimatedTime(const ZTVideoTaskPtr& task, qint64 used, qint64 left) override {
    calls.push_back({"time", task, used, double(left), false, {}, task->processingProgress()});
  }
  void notifyVideoTaskAlreadyExist(const ZTVideoTaskPtr& task) override { calls.push_back({"exists", task}); }
  void notifyVideoTaskStatusDidChange(const ZTVideoTaskPtr& task, qint64 status, const QString& text) override {
    task->setStatus(status);
    calls.push_back({"status", task, status, 0, false, text});
  }
  void notifyVideoTaskReordered(const ZTVideoTaskPtr& task) override { calls.push_back({"reordered", task}); }
  void notifyVideoTaskDownloadModel(const ZTVideoTaskPtr& task, const std::shared_ptr<CocoaModelKey>& key) override {
    calls.push_back({"download", task, 0, 0, false, QString::fromStdString(key->modelKey())});
  }
  void notifyVideoTaskIntoCopyEditStatus(const ZTVideoTaskPtr& task) override { calls.push_back({"copyedit", task}); }
  void notifyVideoTaskNumberReachedLimitation() override { calls.push_back({"limit", nullptr}); }
  void notifyVideoTaskRefused(const QString& title, const QString& text) override {
    calls.push_back({"refused", nullptr, 0, 0, false, title + QLatin1Char('\n') + text});
  }
  void notifyVideoTaskParamChanged(const ZTVideoTaskPtr& task) override { calls.push_back({"param", task}); }
};

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = StartTestRuns(folder_.Path(), MediaFixture("h264.mp4"));
    EnhanceTaskManager::SetRemovalPauseMs(10);
    engine_ = std::make_shared<EnhanceTaskManager>(std::function<void()>());
    events_ = std::make_unique<EventRecorder>(false);
    events_->ListenTo(*engine_);
    bridge_ = std::make_unique<ZTVideoTaskManager>(engine_);
    bridge_->setDelegate(&delegate_);
  }
  void TearDown() override {
    bridge_.reset();
    engine_.reset();
    events_.reset();
    EndTestRuns();
    EnhanceTaskManager::SetRemovalPauseMs(1000);
  }

  std::shared_ptr<EnhanceTask> NewTask(Stages stages = {}) {
    static int count = 0;
    return MakeTask(MakeAttribute(Media("/media/t" + std::to_string(++count) + ".mp4"), stages, folder_.Path() + "/out"));
  }
  // Pumps the main queue until the condition holds (up to 5 s).
  static bool WaitFor(const std::function<bool()>& condition, int ms = 5000) { return QTest::qWaitFor(condition, ms); }
  // Adds the tasks to the engine and waits until the bridge has their records.
  std::vector<ZTVideoTaskPtr> Listed(const TaskList& tasks) {
    engine_->AddTasks(tasks, false, true);
    std::vector<ZTVideoTaskPtr> records;
    EXPECT_TRUE(WaitFor([&] {
      for (const auto& t : tasks) {
        if (!bridge_->findTaskInCurrent(t)) return false;
      }
      return true;
    }));
    for (const auto& t : tasks) records.push_back(bridge_->findTaskInCurrent(t));
    return records;
  }

  TempFolder folder_;
  // The scripted passes need no models: the bridge's own behaviour, as with every model installed.
  AllModelsInstalled installed_;
  std::shared_ptr<ExporterLog> log_;
  std::shared_ptr<EnhanceTaskManager> engine_;
  std::unique_ptr<EventRecorder> events_;
  RecordingDelegate delegate_;
  std::unique_ptr<ZTVideoTaskManager> bridge_;
};

}  // namespace tasktest
