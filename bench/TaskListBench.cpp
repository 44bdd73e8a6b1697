// The task list under a fast stream of progress: 1000 listed tasks in a visible table
// (offscreen), the running one reporting progress every millisecond for 10 s through the engine,
// the bridge and the list model. Reports the events handled per second, the longest stall of the
// UI thread (the largest overrun of a 5 ms heartbeat timer) beside the same window idle, and
// whether any report was lost or came out of order. Target: none lost or reordered, stall < 50 ms.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include "UiStall.h"
#include "app/support/TaskTable.h"
#include "custom-ui/LTableView.h"
#include "custom-ui/ZTVideoTaskItemDelegate.h"
#include "engine/EnhanceTask/TaskFixtures.h"
#include "others/ZTVideoTask.h"
#include "others/ZTVideoTaskListModel.h"
#include "support/TempFolder.h"

namespace {

using namespace taskfixture;

constexpr int kReportMs = 10000;

// Reports progress every millisecond for kReportMs, then a finished pass.
class StreamingExporter : public IExporter {
 public:
  explicit StreamingExporter(std::atomic<int>* sent) : sent_(sent) {}
  ~StreamingExporter() override { Stop(); }
  void SetCallbacks(std::function<void()>, std::function<void(EncodeProgress)> progress,
                    std::function<void(EncoderResult)> result) override {
    progress_ = std::move(progress);
    result_ = std::move(result);
  }
  std::shared_ptr<IEncoderConfig> CreateConfig(const HwEncoderCapMap&, std::shared_ptr<VEEncodeTarget>, std::string,
                                               ValueKey, ValueKey) override {
    return CreateEncoderConfig(false);
  }
  ExportModels SetOperations(std::shared_ptr<IEncoderConfig>) override { return {}; }
  bool Start(std::shared_ptr<IEncoderConfig>, const ExportModels&) override {
    thread_ = std::thread([this] {
      const auto begin = std::chrono::steady_clock::now();
      for (int i = 1; i <= kReportMs && !stopped_; ++i) {
        std::this_thread::sleep_until(begin + std::chrono::milliseconds(i));
        EncodeProgress p;
        p.fraction = double(i) / (kReportMs + 1);
        p.fps = 30.0;
        p.time = double(i);
        if (progress_) progress_(p);
        ++*sent_;
      }
      if (stopped_) return;
      EncoderResult result;
      result.video = AVEncoderRet(7, "");
      result.audio = AVEncoderRet(7, "");
      if (result_) result_(result);
    });
    return true;
  }
  void Stop() override {
    stopped_ = true;
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  }
  bool CanCreatePartialFile(std::shared_ptr<IEncoderConfig>) override { return false; }
  bool CreatePartialFile(std::shared_ptr<IEncoderConfig>) override { return false; }

 private:
  std::atomic<int>* sent_;
  std::function<void(EncodeProgress)> progress_;
  std::function<void(EncoderResult)> result_;
  std::thread thread_;
  std::atomic<bool> stopped_{false};
};

class CountingDelegate : public ZTVideoTaskManagerDelegate {
 public:
  void notifyVideoTaskInsertAtIndex(const ZTVideoTaskPtr&, qint64, bool) override {}
  void notifyVideoTaskRemoveAtIndex(const ZTVideoTaskPtr&, qint64, bool) override {}
  bool respondsTo(ZTVideoTaskManagerDelegateOp op) const override {
    return op == ZTVideoTaskManagerDelegateOp::UsedTimeEstimatedTime || op == ZTVideoTaskManagerDelegateOp::StatusDidChange;
  }
  void notifyVideoTaskStatusDidChange(const ZTVideoTaskPtr& task, qint64 status, const QString&) override {
    task->setStatus(status);
  }
  void notifyVideoTaskUsedTimeEstimatedTime(const ZTVideoTaskPtr& task, qint64, qint64) override {
    ++handled;
    const qint64 time = task->processingTime();
    if (time < last) ++reordered;
    last = time;
  }
  qint64 handled = 0;
  qint64 reordered = 0;
  qint64 last = 0;
};

void BM_TaskListUnderProgress(benchmark::State& state) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "TaskListBench";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  TempFolder folder;
  AppData();
  EnhanceTask::ResetCommonExportPath();
  EnhanceTask::SetCommonExportPath(folder.Path() + "/common");
  std::atomic<int> sent{0};
  EnhanceTask::SetExporterFactory([&sent] { return std::make_unique<StreamingExporter>(&sent); });

  auto engine = std::make_shared<EnhanceTaskManager>(std::function<void()>());
  ZTVideoTaskManager bridge(engine);
  CountingDelegate delegate;
  bridge.setDelegate(&delegate);
  ZTVideoTaskListModel model(&bridge);
  LTableView table;
  auto* rows = SetUpTaskTable(table, model, 1280, 720);
  table.show();

  TaskList tasks;
  for (int i = 0; i < 999; ++i) tasks.push_back(std::make_shared<EnhanceTask>());
  auto running = MakeTask(MakeAttribute(Media("/media/bench.mp4"), {}, folder.Path() + "/out"));
  tasks.push_back(running);
  engine->AddTasks(tasks, false, true);
  QElapsedTimer wait;
  wait.start();
  while (bridge.numberOfTasks() < 1000 && wait.elapsed() < 30000) QCoreApplication::processEvents();
  const double idleStall = LongestStall(3000);

  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    bridge.startTask(bridge.findTaskInCurrent(running));
    const double stall = LongestStall(kReportMs + 5000, [&] { return sent >= kReportMs && delegate.handled >= sent; });
    const double seconds = clock.elapsed() / 1000.0;
    state.counters["events_per_s"] = double(delegate.handled) / seconds;
    state.counters["max_stall_ms"] = stall;
    state.counters["idle_max_stall_ms"] = idleStall;
    state.counters["sent"] = sent.load();
    state.counters["lost"] = double(sent.load() - delegate.handled);
    state.counters["reordered"] = double(delegate.reordered);
    state.counters["row_paints"] = double(rows->paintCount());
  }
  engine->StopAllTasks();
  EnhanceTask::SetExporterFactory({});
  EnhanceTask::ResetCommonExportPath();
}

}  // namespace

BENCHMARK(BM_TaskListUnderProgress)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
