// The main window exporting a 4 s 480x270 12 fps clip at x4 with the converted x4fast network,
// its inference on every processor of the machine (counter "threads"), the preview paused:
// the UI thread's longest stall over the export (the largest overrun of a 5 ms heartbeat),
// beside the same window idle over a span as long. Target: stall under 50 ms. Also counts the
// overruns above 40 ms; ZENTIQ_BENCH_VERBOSE=1 prints each with the time it came and the task's
// status then.
//
// The window runs offscreen; the model store serves resources/TempModels (scripts/install-deps.sh).

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "UiStall.h"
#include "app/mainwindow_tasks/MainWindowTestSupport.h"
#include "common/ImageAI/ai_interface/InferenceOnnx.h"

namespace {

using namespace mainwindowtest;

void BM_MainWindowExportStall(benchmark::State& state) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "MainWindowExportBench";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  if (!HasConvertedModels()) {
    state.SkipWithError("resources/TempModels is missing: run scripts/install-deps.sh");
    return;
  }
  TempFolder home;
  for (const char* variable : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
    qputenv(variable, QByteArray::fromStdString(home / variable));
  const std::string out = home / "out";
  std::filesystem::create_directories(out);
  const std::string clip = home / "bench.mp4";
  MakeClip(clip, "480x270", 12, 4);
  wrappertest::UseNullAudioPlayers();
  ZTPreviewPlayerWrapper::InitEnv();
  wrappertest::InstallCatalogue();
  NoDelegate loadDelegate;
  ZTZentiqDataWrapper data(&loadDelegate);
  data.Start();
  PumpUntil([&] { return data.dataRootFolder() != nullptr; });
  data.configure()->SetString("OutPath", out);
  data.configure()->SetString("STORAGED_IMAGE_PATH", out);
  data.configure()->SetBool("AutomaticallyRender", false);
  data.taskManager()->setModelStore(ConvertedModelStore());
  {
    MainViewController window(&data);
    window.resize(1600, 960);
    window.show();
    window.loadResource({QString::fromStdString(clip)});
    PumpUntil([&] { return window.loadFinished() && !window.currentDisplayFolder()->contents().empty(); });
    if (auto* sheet = window.mediaLoadingController()) sheet->hide();
    window.resourceManagementCollectionSelectItemAtIndex(0);
    window.playerWrapper()->setSrScale(4);
    window.addTaskButton->click();
    PumpUntil([&] { return window.taskListModel()->rowCount() == 1; });
    ZTVideoTaskPtr task = window.taskListModel()->taskAt(0);
    PumpUntil([&] { return window.playerWrapper()->currentTask() == task; }, 5000);

    for (auto _ : state) {
      QElapsedTimer clock;
      clock.start();
      window.singleExportButton->click();
      int longStalls = 0;
      const double stall = LongestStall(
          600000, [&] { return task->status() == kZTTaskFinished || task->status() == kZTTaskFailed; },
          [&](double late, qint64 at) {
            ++longStalls;
            if (std::getenv("ZENTIQ_BENCH_VERBOSE"))
              std::fprintf(stderr, "stall %.0f ms at %lld ms, task status %lld\n", late, (long long)at, (long long)task->status());
          });
      const qint64 span = clock.elapsed();
      state.counters["max_stall_ms"] = stall;
      state.counters["stalls_over_40ms"] = longStalls;
      state.counters["idle_max_stall_ms"] = LongestStall(int(span));
      state.counters["export_s"] = span / 1000.0;
      state.counters["finished"] = task->status() == kZTTaskFinished ? 1 : 0;
      state.counters["threads"] = InferenceOnnx::IntraOpThreadCount();
    }
    data.taskManager()->clearAllTasks();
    PumpUntil([&] { return data.taskManager()->numberOfTasks() == 0; }, 5000);
  }
  data.Release();
}

}  // namespace

BENCHMARK(BM_MainWindowExportStall)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
