// The main window with large lists (ZENTIQ_BENCH_ROWS, 5000 unless set; one 160x90 1 s clip
// hard-linked under that many names). The UI thread's longest stall (the largest overrun of a
// 5 ms heartbeat) while:
// - the library list saved by a last run (with each clip's description, as the library writes
//   it) reloads that many clips (the only way the library holds more than its 1000 of a load), is scrolled to its end with the wheel, a tile clicked, all
//   selected with Ctrl+A and everything removed ("Clear All" of the library);
// - that many new clips are handed to the window at once (the library takes 1000, and the sheet
//   lists every file), the library is scrolled, a tile clicked and all selected;
// - "Batch Export" makes a task of every clip (the task list holds at most 1000), the task list
//   is scrolled and a row clicked, "Start all" starts them (watched for 5 s), "Stop All" and
//   "Clear All" empty the list.
// Target: every stall under 500 ms. ZENTIQ_BENCH_VERBOSE=1 prints when each phase begins and every
// overrun above 40 ms.
//
// The window runs offscreen; the model store serves resources/TempModels (scripts/install-deps.sh).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "Decoder/Resource.h"
#include "EnhanceTask/CZentiqData.h"
#include "ResourceTree/LocalResourceManager.h"
#include "UiStall.h"
#include "app/mainwindow_tasks/MainWindowTestSupport.h"
#include "custom-ui/LTableView.h"
#include "custom-ui/MouseOverButton.h"
#include "model_mgr/AppConfWrapper.h"

namespace {

using namespace mainwindowtest;

int Rows() {
  const char* text = std::getenv("ZENTIQ_BENCH_ROWS");
  return text && std::atoi(text) > 0 ? std::atoi(text) : 5000;
}

// The longest stall while action (run from the event loop, as an input event is) and the work it
// starts run, until done() (at most limitMs); the phase's seconds go to state as name + "_s".
double Phase(benchmark::State& state, const char* name, int limitMs, const std::function<void()>& action,
             const std::function<bool()>& done) {
  const bool verbose = std::getenv("ZENTIQ_BENCH_VERBOSE") != nullptr;
  // On the monotonic clock in microseconds, as "perf record -k CLOCK_MONOTONIC" stamps samples.
  if (verbose) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::fprintf(stderr, "%s: begins %lld\n", name,
                 (long long)std::chrono::duration_cast<std::chrono::microseconds>(now).count());
  }
  if (action) QTimer::singleShot(20, action);
  QElapsedTimer clock;
  clock.start();
  int longStalls = 0;
  const double stall = LongestStall(limitMs, done, [&](double late, qint64 at) {
    ++longStalls;
    if (verbose) std::fprintf(stderr, "%s: stall %.0f ms at %lld ms\n", name, late, (long long)at);
  });
  state.counters[std::string(name) + "_s"] = clock.elapsed() / 1000.0;
  state.counters[std::string(name) + "_stall_ms"] = stall;
  if (done && !done()) state.counters[std::string(name) + "_unfinished"] = 1;
  return stall;
}

void Wheel(QWidget* viewport, int steps) {
  const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
  QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120 * steps), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(viewport, &wheel);
}

void Click(QWidget* viewport, const QPoint& at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  const QPointF point(at);
  QMouseEvent press(QEvent::MouseButtonPress, point, viewport->mapToGlobal(point), Qt::LeftButton, Qt::LeftButton,
                    modifiers);
  QCoreApplication::sendEvent(viewport, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, point, viewport->mapToGlobal(point), Qt::LeftButton, Qt::NoButton,
                      modifiers);
  QCoreApplication::sendEvent(viewport, &release);
}

// Wheel steps every 20 ms until the scroll bar is at its end; whether it got there.
bool ScrollToEnd(benchmark::State& state, const char* name, QAbstractScrollArea* area, int steps) {
  QTimer wheel;
  QObject::connect(&wheel, &QTimer::timeout, [&] { Wheel(area->viewport(), steps); });
  wheel.start(20);
  QScrollBar* bar = area->verticalScrollBar();
  Phase(state, name, 120000, {}, [&] { return bar->value() >= bar->maximum(); });
  wheel.stop();
  return bar->value() >= bar->maximum();
}

void BM_LargeLists(benchmark::State& state) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "LargeListsBench";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  if (!HasConvertedModels()) {
    state.SkipWithError("resources/TempModels is missing: run scripts/install-deps.sh");
    return;
  }
  const int rows = Rows();
  TempFolder home;
  for (const char* variable : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
    qputenv(variable, QByteArray::fromStdString(home / variable));
  const std::string out = home / "out";
  std::filesystem::create_directories(out);
  std::filesystem::create_directories(home / "media");
  const std::string clip = home / "clip.mp4";
  MakeClip(clip, "160x90", 12, 1);
  // Two sets of names: the saved list's and the new files'.
  QStringList saved;
  QStringList paths;
  for (int i = 0; i < 2 * rows; ++i) {
    char file[40];
    std::snprintf(file, sizeof(file), "media/%s%05d.mp4", i < rows ? "saved" : "new", i % rows);
    const std::string path = home / file;
    if (::link(clip.c_str(), path.c_str()) != 0) {
      state.SkipWithError("cannot link the clips");
      return;
    }
    (i < rows ? saved : paths) << QString::fromStdString(path);
  }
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
  data.appConfigure()->Settings()->SetBool("FirstChangeModelTipDisplayed", true);
  data.taskManager()->setModelStore(ConvertedModelStore());
  // "Clear All" over unfinished tasks asks first: confirmed.
  ZTSetRunAlertHook([](const QString&, const QString&, const QStringList&) { return kZTAlertSecondButtonReturn; });
  {
    MainViewController window(&data);
    window.resize(1600, 960);
    window.show();
    PumpUntil([] { return false; }, 500);
    LCollectionView* library = window.resourceManagementCollectionView;
    LTableView* tasks = window.taskProcessingTableView;

    for (auto _ : state) {
      Phase(state, "idle", 2000, {}, {});
      auto shown = [&] { return int(window.currentDisplayFolder()->contents().size()); };

      // The last run's list as that run wrote it, for a start-up reload to bring back: every
      // record with the description the library saves beside it. The names are hard links of one
      // clip, so the description the library writes for the first one, pointed at each name,
      // stands for all of them.
      {
        Phase(state, "saved_run_add", 60000, [&] { window.loadResource({saved[0]}); },
              [&] { return !data.isLoadingMedia() && window.loadFinished() && shown() == 1; });
        rapidjson::Document written;
        rapidjson::Value library = data.c_data()->GetResourceManager()->Serialize(written);
        const rapidjson::Value* media = nullptr;
        if (library.HasMember("RootFolder") && library["RootFolder"]["RootRes"].Size() == 1)
          media = &library["RootFolder"]["RootRes"][0]["media"];
        if (!media || !media->IsObject()) {
          state.SkipWithError("the library saved no description of its clip");
          break;
        }
        rapidjson::Document list(rapidjson::kObjectType);
        auto& allocator = list.GetAllocator();
        rapidjson::Value records(rapidjson::kArrayType);
        for (int i = 0; i < rows; ++i) {
          const std::string path = saved[i].toStdString();
          rapidjson::Value described(*media, allocator);
          rapidjson::Value& resource = described["resource"];
          resource["path"].SetString(path.c_str(), allocator);
          resource["uuid"].SetString(MakeFileId(path.c_str()).c_str(), allocator);
          resource["title"].SetString(std::filesystem::path(path).filename().c_str(), allocator);
          rapidjson::Value record(rapidjson::kObjectType);
          record.AddMember("path", rapidjson::Value(path.c_str(), allocator), allocator);
          record.AddMember("owner", "", allocator);
          record.AddMember("media", described, allocator);
          records.PushBack(record, allocator);
        }
        rapidjson::Value root(rapidjson::kObjectType);
        root.AddMember("RootRes", records, allocator);
        list.AddMember("RootFolder", root, allocator);
        rapidjson::StringBuffer text;
        rapidjson::Writer<rapidjson::StringBuffer> writer(text);
        list.Accept(writer);
        Phase(state, "saved_run_clear", 60000, [&] { window.trashCurrentAllItems(); }, [&] { return shown() == 0; });
        std::ofstream(ZTZentiqDataWrapper::ZTLoadedResourcesFile()) << text.GetString();
      }
      data.doesAnyLocalResourcesSaved();
      Phase(state, "reload", 600000, [&] { window.loadLastResourceDirectly(); },
            [&] { return window.loadFinished() && shown() == rows; });
      state.counters["reloaded"] = shown();
      if (auto* sheet = window.mediaLoadingController()) sheet->hide();
      ScrollToEnd(state, "reload_scroll", library, 3);
      auto clickLast = [&](QAbstractItemView* view, int row) {
        return [view, row] { Click(view->viewport(), view->visualRect(view->model()->index(row, 0)).center()); };
      };
      auto selectAll = [library] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
        QCoreApplication::sendEvent(library, &key);
      };
      Phase(state, "reload_click", 3000, clickLast(library, rows - 1), {});
      Phase(state, "reload_select_all", 3000, selectAll, {});
      Phase(state, "clear_library", 600000, [&] { window.trashCurrentAllItems(); }, [&] { return shown() == 0; });

      // New files handed over at once.
      Phase(state, "add", 600000, [&] { window.loadResource(paths); },
            [&] { return !data.isLoadingMedia() && window.loadFinished() && shown() > 0; });
      const int added = shown();
      state.counters["added"] = added;
      if (auto* sheet = window.mediaLoadingController()) sheet->hide();
      ScrollToEnd(state, "add_scroll", library, 3);
      Phase(state, "add_click", 3000, clickLast(library, added - 1), {});
      Phase(state, "add_select_all", 3000, selectAll, {});

      Phase(state, "batch_export", 600000, [&] { window.batchExportButton->click(); },
            [&] { return window.taskListModel()->rowCount() == added; });
      const int listed = window.taskListModel()->rowCount();
      state.counters["tasks"] = listed;
      ScrollToEnd(state, "tasks_scroll", tasks, 30);
      Phase(state, "tasks_click", 3000, clickLast(tasks, listed - 1), {});
      Phase(state, "start_all", 5000, [&] { tasks->headerView()->startAllButton()->click(); }, {});
      Phase(state, "stop_all", 60000, [&] { tasks->headerView()->stopAllButton()->click(); }, [&] {
        for (const ZTVideoTaskPtr& task : data.taskManager()->taskArray()) {
          const qint64 status = task->status();
          if ((status >= kZTTaskQueued && status <= kZTTaskCreatingPartial) || status == kZTTaskStopping) return false;
        }
        return true;
      });
      Phase(state, "clear_all", 600000, [&] { tasks->headerView()->clearAllButton()->click(); },
            [&] { return window.taskListModel()->rowCount() == 0; });
    }
  }
  ZTSetRunAlertHook({});
  data.Release();
}

}  // namespace

BENCHMARK(BM_LargeLists)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
