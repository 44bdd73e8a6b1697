// The application's own stores at scale, with the real window (offscreen) and data wrapper on
// one private home: 5,000 clips handed to the window (the library admits 1,000, its limit, and
// says so for the others), "Batch Export" over them (1,000 tasks, the task list's limit), one
// backup write, a long queue of tasks progressing and finishing, and the restore at the next
// start, after a normal quit and after a kill -9.
//
// Each start is a child process, forked before anything of Qt or the engine exists in the
// parent, as a user's successive starts are separate processes. The tasks export through a
// stand-in exporter that reports progress for 4 s (ZENTIQ_BENCH_TASK_MS), then copies the clip: the backup sees the
// same requests a real queue makes (progress every 2 s, a state change at every start and end).
//
// Counters: add_s, batch_s (adding the clips, making the tasks), backup_bytes, backup_ms,
// backup_cpu_ms (one save), save_stall_ms (the UI thread's longest stall while saves run back to
// back; settle_stall_ms the same over the 10 s before, the window busy with the new rows), queue_cpu_pct and queue_write_kBps (the backup thread's processor share and write rate
// over the queue), queue_stall_ms beside queue_stall_no_backup_ms (backups suspended), queue_saves, then for each restart (_quit, _kill): restore_s,
// clips and tasks back; after the first run's quit, each store of the application-data folder:
// store_<name>_bytes and store_<name>_values (JSON values as the reader counts them).
// ZENTIQ_BENCH_CLIPS and ZENTIQ_BENCH_QUEUE_S make a shorter run.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <rapidjson/document.h>
#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "Base/CrashSafeFile.h"
#include "EnhanceTask/CZentiqData.h"
#include "EnhanceTask/EnhanceTask.h"
#include "EnhanceTask/EnhanceTaskManager.h"
#include "Encoder/EncoderEnums.h"
#include "Encoder/IEncoderConfig.h"
#include "Exporter/IExporter.h"
#include "ResourceTree/LocalResourceFolder.h"
#include "ResourceTree/LocalResourceManager.h"
#include "UiStall.h"
#include "app/mainwindow_tasks/MainWindowTestSupport.h"
#include "fs/ApplicationFolders.h"
#include "fs/BoundedJson.h"

namespace {

using namespace mainwindowtest;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int TaskMs() {
  static const int ms = std::getenv("ZENTIQ_BENCH_TASK_MS") ? std::atoi(std::getenv("ZENTIQ_BENCH_TASK_MS")) : 4000;
  return ms > 0 ? ms : 4000;
}

int EnvInt(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

// Reports progress every 50 ms for TaskMs() (4 s, or ZENTIQ_BENCH_TASK_MS), then copies the source to the pass's output and
// reports success, as the tests' exporter does.
class QueueExporter : public IExporter {
 public:
  explicit QueueExporter(std::string source) : source_(std::move(source)) {}
  ~QueueExporter() override { Stop(); }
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
  bool Start(std::shared_ptr<IEncoderConfig> config, const ExportModels&) override {
    const std::string output =
        config->GetOutputDir() + "/" + config->GetOutputName() + MediaFormatExtension(config->GetFormat());
    thread_ = std::thread([this, output] {
      const auto begin = Clock::now();
      for (int ms = 50; ms <= TaskMs() && !stopped_; ms += 50) {
        std::this_thread::sleep_until(begin + std::chrono::milliseconds(ms));
        EncodeProgress p;
        p.fraction = double(ms) / (TaskMs() + 50);
        p.fps = 25.0;
        p.time = double(ms);
        if (progress_) progress_(p);
      }
      if (stopped_) return;
      std::error_code ignored;
      fs::copy_file(source_, output, fs::copy_options::overwrite_existing, ignored);
      EncoderResult result;
      result.video = AVEncoderRet(AVEncoderRet::kSuccess, "");
      result.audio = AVEncoderRet(AVEncoderRet::kSuccess, "");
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
  std::string source_;
  std::function<void(EncodeProgress)> progress_;
  std::function<void(EncoderResult)> result_;
  std::thread thread_;
  std::atomic<bool> stopped_{false};
};

// The backup thread's processor time (ms) and bytes written, from /proc.
struct ThreadUse {
  double cpuMs = 0;
  double writtenBytes = 0;
};

ThreadUse BackupThreadUse() {
  ThreadUse use;
  for (const auto& entry : fs::directory_iterator("/proc/self/task")) {
    std::ifstream comm(entry.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name != "Backup thread") continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14 || i == 15) ticks += std::atof(field.c_str());  // utime, stime
    }
    use.cpuMs = ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
    std::ifstream io(entry.path() / "io");
    for (std::string line; std::getline(io, line);) {
      if (line.rfind("wchar:", 0) == 0) use.writtenBytes = std::atof(line.c_str() + 6);
    }
  }
  return use;
}

// The newest slot's generation and payload size of the backup.
std::pair<uint64_t, uint64_t> BackupSlot(const std::string& backup) {
  std::pair<uint64_t, uint64_t> newest{0, 0};
  for (const char* slot : {"/a", "/b"}) {
    CrashSafeFile::SlotInfo info;
    if (CrashSafeFile::ReadSlotHeader(backup + ".d" + slot, info) && info.generation > newest.first)
      newest = {info.generation, info.length};
  }
  return newest;
}

// The tasks the newest readable backup holds (0 when none can be read). The backup's size says
// nothing of them: the clips' own settings, written on the first clicks, outweigh a thousand tasks.
size_t TasksInBackup(const std::string& backup) {
  size_t length = 0;
  std::unique_ptr<uint8_t[]> payload = CrashSafeFile().Load(backup, &length);
  if (!payload) return 0;
  rapidjson::Document document;
  document.Parse(reinterpret_cast<const char*>(payload.get()), length);
  if (document.HasParseError() || !document.IsObject()) return 0;
  auto tasks = document.FindMember("Tasks");
  return tasks != document.MemberEnd() && tasks->value.IsArray() ? tasks->value.Size() : 0;
}

double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// One start of the application on home: the window, the data wrapper, the stand-in exporter.
struct Start {
  QApplication* app;
  NoDelegate delegate;
  std::unique_ptr<ZTZentiqDataWrapper> data;
  std::unique_ptr<MainViewController> window;

  Start(const std::string& home, const std::string& clip) {
    static int argc = 1;
    static char name[] = "StoresBench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app = new QApplication(argc, argv);
    UsePrivateXdgFolders(home);
    wrappertest::UseNullAudioPlayers();
    ZTPreviewPlayerWrapper::InitEnv();
    wrappertest::InstallCatalogue();
    EnhanceTask::SetExporterFactory([clip] { return std::make_unique<QueueExporter>(clip); });
    data = std::make_unique<ZTZentiqDataWrapper>(&delegate);
    data->Start();
    PumpUntil([&] { return data->dataRootFolder() != nullptr; }, 120000);
    const std::string out = home + "/out";
    fs::create_directories(out);
    data->configure()->SetString("OutPath", out);
    data->configure()->SetString("STORAGED_IMAGE_PATH", home + "/cache");
    data->configure()->SetBool("AutomaticallyRender", false);
    data->taskManager()->setModelStore(ConvertedModelStore());
    window = std::make_unique<MainViewController>(data.get());
    window->resize(1600, 960);
    window->show();
  }

  // Clips in the library, at the top and one folder down.
  size_t Clips() const {
    auto root = data->c_data()->GetResourceManager()->GetVideoRoot();
    if (!root) return 0;
    size_t count = 0;
    for (const auto& child : std::static_pointer_cast<Cell>(root)->GetChildren())
      count += child->TypeName() == "LocalResourceFolder" ? child->GetChildren().size() : 1;
    return count;
  }
  size_t Tasks() const { return data->c_data()->GetTaskManager()->GetTasks().size(); }
  size_t FinishedTasks() const {
    size_t count = 0;
    for (const auto& task : data->c_data()->GetTaskManager()->GetTasks()) count += task->IsFinished() ? 1 : 0;
    return count;
  }

  // As the application quits: the library saved, the window gone, the backup written last.
  void Quit() {
    data->saveLibraryIfKept();
    window.reset();
    data->Release();
  }
};

void Report(int fd, const std::string& key, double value) {
  const std::string line = key + " " + std::to_string(value) + "\n";
  (void)!::write(fd, line.data(), line.size());
}

// Each store in the application-data folder: its bytes (a crash-safe store's newest payload, under
// the name of its folder) and its JSON values as the reader counts them, as store_<name>_bytes and
// store_<name>_values.
void ReportStores(int fd) {
  const std::string folder = ZTApplicationDataFolder();
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    std::string text;
    if (entry.is_directory() && name.ends_with(".d")) {
      size_t length = 0;
      std::unique_ptr<uint8_t[]> payload = CrashSafeFile().Load(folder + "/" + name.substr(0, name.size() - 2), &length);
      if (!payload) continue;
      text.assign(reinterpret_cast<const char*>(payload.get()), length);
    } else if (entry.is_regular_file() && (name.ends_with(".json") || name.ends_with(".bak"))) {
      std::ifstream in(entry.path(), std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
      continue;
    }
    Report(fd, "store_" + name + "_bytes", double(text.size()));
    Report(fd, "store_" + name + "_values", double(json::ScanJsonText(text.data(), text.size()).values));
  }
}

// First start: adds the clips, exports them all, measures the saves and the queue; then quits,
// or (kill) says "ready" once the tasks are saved and waits for the parent's kill -9.
void RunFirstStart(const std::string& home, const std::string& clip, const std::string& clips, int clipCount,
                   bool kill, int fd) {
  Start start(home, clip);
  // A fresh account: nothing to offer, so the question is settled and backups start.
  start.data->doesAnyLocalTaskSaved();
  start.data->setKeepsLibrary(true);
  const std::string backup = start.data->c_data()->GetBackupPath();

  // As handed to the window: the files themselves, not their folder.
  QStringList files;
  for (const auto& entry : fs::directory_iterator(clips)) files << QString::fromStdString(entry.path().string());
  files.sort();
  QElapsedTimer clock;
  clock.start();
  start.window->loadResource(files);
  const size_t admitted = std::min<size_t>(size_t(clipCount), size_t(LocalResourceManager::kMaxResources));
  const double addStall = LongestStall(3600000, [&] { return start.window->loadFinished() && start.Clips() >= admitted; });
  Report(fd, "add_s", clock.elapsed() / 1000.0);
  Report(fd, "add_stall_ms", addStall);
  Report(fd, "clips_added", double(start.Clips()));
  if (auto* sheet = start.window->mediaLoadingController()) sheet->hide();

  const size_t expected = std::min<size_t>(size_t(clipCount), EnhanceTaskManager::kMaxTasks);
  // The enhancement stays in every task's settings, switched off: the stand-in exporter makes
  // plain passes, which need no model.
  start.window->resourceManagementCollectionSelectItemAtIndex(0);
  LongestStall(1000);
  start.window->playerWrapper()->setEnhancerExportEnabled(false);
  clock.restart();
  const auto clickedAt = Clock::now();
  start.window->batchExportButton->click();
  const double batchStall = LongestStall(600000, [&] { return start.Tasks() >= expected; });
  Report(fd, "batch_s", clock.elapsed() / 1000.0);
  Report(fd, "batch_stall_ms", batchStall);
  Report(fd, "tasks_added", double(start.Tasks()));
  if (kill) {
    // The tasks are kept by the first save that ends after them, within seconds, without a flush.
    // The queue runs meanwhile, and a finished task is not kept. The backup is read again only
    // once a newer generation is there.
    uint64_t generationRead = 0;
    size_t tasksRead = 0;
    LongestStall(60000, [&] {
      const uint64_t generation = BackupSlot(backup).first;
      if (generation == generationRead) return false;
      generationRead = generation;
      tasksRead = TasksInBackup(backup);
      return tasksRead + start.FinishedTasks() >= expected;
    });
    Report(fd, "saved_after_batch_s", std::chrono::duration<double>(Clock::now() - clickedAt).count());
    Report(fd, "tasks_in_backup_at_kill", double(tasksRead));
    Report(fd, "ready", 1);
    LongestStall(3600000);
    return;
  }

  // The window first handles what the export asked of it (a thousand rows starting): its own
  // stalls, apart from the saves'.
  Report(fd, "settle_stall_ms", LongestStall(10000));
  // One save, timed on a thread of its own while the window runs: the UI thread's longest stall
  // over saves back to back.
  std::atomic<int> saves{0};
  std::atomic<double> wallMs{0}, cpuMs{0};
  std::thread saver([&] {
    for (int i = 0; i < 5; ++i) {
      const auto begin = Clock::now();
      const double cpu = ThreadCpuMs();
      start.data->c_data()->SaveBackupNow();
      cpuMs = cpuMs + (ThreadCpuMs() - cpu);
      wallMs = wallMs + std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
      ++saves;
    }
  });
  const double saveStall = LongestStall(600000, [&] { return saves.load() == 5; }, [&](double late, qint64 at) {
    if (std::getenv("ZENTIQ_BENCH_VERBOSE")) std::fprintf(stderr, "stall %.0f ms at %lld ms, save %d\n", late, (long long)at, saves.load());
  });
  saver.join();
  Report(fd, "backup_bytes", double(BackupSlot(backup).second));
  Report(fd, "backup_ms", wallMs / 5);
  Report(fd, "backup_cpu_ms", cpuMs / 5);
  Report(fd, "save_stall_ms", saveStall);

  auto noteStall = [](double late, qint64 at) {
    if (std::getenv("ZENTIQ_BENCH_VERBOSE")) std::fprintf(stderr, "stall %.0f ms at %lld ms\n", late, (long long)at);
  };
  // The queue runs (Batch Export started it). First a stretch with backups suspended: the UI
  // thread's stalls that are not the backup's, to read the next figure against.
  const int queueSeconds = EnvInt("ZENTIQ_BENCH_QUEUE_S", 120);
  CZentiqData::SuspendBackup(true);
  Report(fd, "queue_stall_no_backup_ms", LongestStall(std::min(queueSeconds, 30) * 1000, {}, noteStall));
  CZentiqData::SuspendBackup(false);
  // Resumed requests are not replayed: the next change asks again.
  start.data->c_data()->RequestBackup();
  const ThreadUse before = BackupThreadUse();
  const uint64_t generationBefore = BackupSlot(backup).first;
  clock.restart();
  const double queueStall = LongestStall(queueSeconds * 1000, {}, noteStall);
  const double seconds = clock.elapsed() / 1000.0;
  const ThreadUse after = BackupThreadUse();
  Report(fd, "queue_s", seconds);
  Report(fd, "queue_cpu_pct", (after.cpuMs - before.cpuMs) / (seconds * 1000.0) * 100.0);
  Report(fd, "queue_write_kBps", (after.writtenBytes - before.writtenBytes) / seconds / 1024.0);
  Report(fd, "queue_saves", double(BackupSlot(backup).first - generationBefore));
  Report(fd, "queue_stall_ms", queueStall);
  // "Pause all", as the user does before quitting: the count below is what the quit keeps.
  start.data->taskManager()->stopAllTasks();
  LongestStall(3000);
  if (std::getenv("ZENTIQ_BENCH_VERBOSE")) {
    std::map<int, int> states;
    for (const auto& task : start.data->c_data()->GetTaskManager()->GetTasks()) {
      ++states[int(task->GetState())];
    }
    for (const auto& [value, count] : states) std::fprintf(stderr, "state %d: %d tasks\n", value, count);
  }
  const size_t finished = start.FinishedTasks();
  Report(fd, "tasks_finished", double(finished));
  // Finished tasks are not kept for the next start; every other one is.
  Report(fd, "tasks_unfinished_at_quit", double(start.Tasks() - finished));
  start.Quit();
  ReportStores(fd);
}

// A later start that answers "Yes": the restore, timed until the clips and tasks expected are
// back (or five minutes), and what came back.
void RunRestart(const std::string& home, const std::string& clip, size_t clips, size_t tasks, int fd) {
  Start start(home, clip);
  const std::string backup = start.data->c_data()->GetBackupPath();
  Report(fd, "offered", start.data->doesAnyLocalTaskSaved() ? 1 : 0);
  Report(fd, "restore_bytes", double(BackupSlot(backup).second));
  QElapsedTimer clock;
  clock.start();
  start.data->loadBackupVideoExportTasks(nullptr, nullptr, nullptr);
  const double stall =
      LongestStall(300000, [&] { return start.Clips() >= clips && start.Tasks() >= tasks; });
  Report(fd, "restore_s", clock.elapsed() / 1000.0);
  Report(fd, "restore_stall_ms", stall);
  Report(fd, "clips_back", double(start.Clips()));
  Report(fd, "tasks_back", double(start.Tasks()));
  start.Quit();
}

// Runs body in a child process; its report lines, as key and value.
std::map<std::string, double> InChild(const std::function<void(int fd)>& body, bool killWhenReady = false) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    body(fds[1]);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::map<std::string, double> values;
  std::string pending;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
    pending.append(buffer, size_t(n));
    for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
      std::istringstream line(pending.substr(0, end));
      pending.erase(0, end + 1);
      std::string key;
      double value = 0;
      line >> key >> value;
      values[key] = value;
      if (key == "ready" && killWhenReady) ::kill(pid, SIGKILL);
    }
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  values["killed"] = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? 1 : 0;
  return values;
}

void BM_StoresAtScale(benchmark::State& state) {
  const int clipCount = EnvInt("ZENTIQ_BENCH_CLIPS", 5000);
  TempFolder work;
  const std::string clip = work / "clip.mp4";
  const std::string clips = work / "clips";
  fs::create_directories(clips);
  const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x90:rate=25:duration=1 "
                              "-f lavfi -i sine=frequency=440:duration=1 -c:v libx264 -preset ultrafast "
                              "-pix_fmt yuv420p -c:a aac -shortest '" + clip + "'";
  if (std::system(command.c_str()) != 0) {
    state.SkipWithError("ffmpeg failed");
    return;
  }
  for (int i = 0; i < clipCount; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/clip-%05d.mp4", i);
    fs::copy_file(clip, clips + name);
  }
  for (auto _ : state) {
    for (bool kill : {false, true}) {
      const std::string home = work / (kill ? "home-kill" : "home-quit");
      const std::string suffix = kill ? "_kill" : "_quit";
      auto first = InChild([&](int fd) { RunFirstStart(home, clip, clips, clipCount, kill, fd); }, kill);
      // What the restart must bring back: the tasks the backup held at the kill, or every task left
      // unfinished at the quit (a finished task is not kept).
      const size_t tasks = size_t(kill ? first["tasks_in_backup_at_kill"] : first["tasks_unfinished_at_quit"]);
      const size_t admitted = size_t(first["clips_added"]);
      auto second = InChild([&](int fd) { RunRestart(home, clip, admitted, tasks, fd); });
      for (const auto& [key, value] : first) {
        if (!kill || key == "saved_after_batch_s" || key == "killed" || key == "tasks_added" ||
            key == "tasks_in_backup_at_kill")
          state.counters[key + (kill ? suffix : "")] = value;
      }
      for (const auto& [key, value] : second) {
        if (key != "killed") state.counters[key + suffix] = value;
      }
    }
  }
}

}  // namespace

BENCHMARK(BM_StoresAtScale)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
