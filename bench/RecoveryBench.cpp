// Saving and restoring a 1,000-task list (every task's block carries the three AI effects, on)
// through "Recovery.bak", beside RapidJSON writing the same document to one fsync'd file and
// parsing the same text. The save should stay within 2x of the plain write; the backup thread
// spaces its saves by what this costs.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Attribute/BlockAttribute/Block.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/MediaAttribute.h"
#include "Base/CJsonConfigurations.h"
#include "Base/CrashSafeFile.h"
#include "Base/Crc32.h"
#include "Base/ProgressBase.h"
#include "Base/ValueJson.h"
#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "Encoder/IEncoderConfig.h"
#include "EnhanceTask/AppPluginManager.h"
#include "EnhanceTask/CZentiqData.h"
#include "BenchCatalogue.h"
#include "EnhanceTask/EnhanceTask.h"
#include "EnhanceTask/EnhanceTaskManager.h"
#include "ResourceTree/LocalResourceManager.h"
#include "common/ImageAI/ImageAI.h"
#include "ResourceTree/PackResource.h"
#include "common/ImageAIEffects/FrameInterpolation/IVideoFrameInterpolation.h"
#include "common/ImageAIEffects/InverseTM/IInverseTM.h"
#include "common/ImageAIEffects/SuperResolution/IVideoEnhancerSREffect.h"
#include "plugin_base/EffectSetting.h"
#include "fs/BoundedJson.h"

namespace {

constexpr size_t kTasks = 1000;

// One model a family: the effects only ask the catalogue what exists.

void InstallCatalogue() {
  ImageAI& ai = ImageAI::Instance();
  ai.LoadInferenceLibraries({});
  std::map<std::string, std::map<ImageAIPlatform, ImageAIModelInfo>> infos;
  auto add = [&infos](const std::string& category, std::vector<std::string> options, std::vector<std::string> values) {
    // One value per option; the model's name is the values joined, as the model keys are.
    BenchCatalogue::Options listed;
    std::string name;
    for (size_t i = 0; i < options.size(); ++i) {
      listed.push_back({options[i], {values[i]}});
      name += (name.empty() ? "" : "_") + values[i];
    }
    infos[category][ONNXRuntime] = ImageAIModelInfo{
        category, ONNXRuntime, std::make_shared<BenchCatalogue>(std::move(listed), std::vector<std::string>{name})};
  };
  add("video_super_resolution", {"style", "scale"}, {"VIDEO-MoDetail", "x2"});
  add("video_frame_interpolation", {"style", "precision"}, {"flownet", "fp32"});
  add("InverseToneMapping", {"style"}, {"itm-default"});
  ai.InitModelInfo(infos);
}

struct Fixture {
  std::filesystem::path folder;
  std::shared_ptr<CZentiqData> data;
  std::string backup;
  std::string text;              // the backup's JSON, compact
  rapidjson::Document document;  // the same, parsed once

  Fixture() {
    folder = std::filesystem::temp_directory_path() / ("zentiq-bench-recovery-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string clip = (folder / "clip.mp4").string();
    const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48:rate=25:duration=1 -f lavfi -i "
                                "sine=frequency=440:duration=1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p "
                                "-c:a aac -shortest '" + clip + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("ffmpeg failed");
    std::ofstream(folder / "config.json") << "{}";

    InstallCatalogue();
    data = CZentiqData::Create();
    CZentiqData::SetInstance(data);
    data->SetResourceManager(std::make_shared<LocalResourceManager>(nullptr, nullptr));
    auto plugins = std::make_shared<AppPluginManager>();
    plugins->InitStaticPlugin();
    data->SetPluginManager(plugins);
    // The restore question stays open: the list's own change requests save nothing meanwhile.
    data->Init(folder.string());
    EnhanceTaskManager::SetRemovalPauseMs(0);
    backup = (folder / "Recovery.bak").string();

    auto resource = std::make_shared<FFmpegResource>();
    if (!resource->Init(clip)) throw std::runtime_error("cannot open the clip");
    auto pack = std::make_shared<PackResource>(resource);
    std::shared_ptr<LocalResourceFolder> none;
    data->GetResourceManager()->AddResource(pack, none, false, "");

    auto block = std::make_shared<Block>(resource);
    std::shared_ptr<BlockAttribute> attribute = block->GetBlockAttribute();
    std::shared_ptr<MediaAttribute> video = attribute->GetAttribute("VideoAttribute");
    int enabled = 0;
    for (const auto& effect : video->GetEffectsByType(kAttributeEffectAdded)) {
      if (std::dynamic_pointer_cast<IVideoEnhancerSREffect>(effect)) {
        effect->SetEnabled(true, TimeKey(0.0));
        ++enabled;
      } else if (auto fi = std::dynamic_pointer_cast<IVideoFrameInterpolation>(effect)) {
        fi->SetEnabled(true);
        ++enabled;
      } else if (auto hdr = std::dynamic_pointer_cast<IInverseTM>(effect)) {
        hdr->GetEnableSetting()->SetValue(TimeKey(0.0), true);
        ++enabled;
      }
    }
    if (enabled != 3) throw std::runtime_error("the block lacks an AI effect");

    TaskAttribute task(resource);
    task.blockAttribute = attribute;
    task.encoderConfig = CreateEncoderConfig(false);
    task.exportPath = (folder / "out").string();
    std::vector<std::shared_ptr<EnhanceTask>> tasks;
    for (size_t i = 0; i < kTasks; ++i) tasks.push_back(EnhanceTask::Create(task, nullptr));
    data->GetTaskManager()->AddTasks(tasks, false, true);
    if (data->GetTaskManager()->GetTasks().size() != kTasks) throw std::runtime_error("the list is not full");

    rapidjson::Document scratch;
    rapidjson::Value value = data->Serialize(scratch);
    text = CompactJsonText(value);
    document.Parse(text.c_str(), text.size());
  }

  ~Fixture() {
    data->Uninit();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  // Restores the saved list into an empty one, through the restore thread; false unless every
  // task came back.
  bool Restore() {
    std::mutex mutex;
    std::condition_variable condition;
    bool done = false;
    struct Waiter {
      std::mutex* mutex;
      std::condition_variable* condition;
      bool* done;
    } waiter{&mutex, &condition, &done};
    data->LoadBackupTasks(
        64, 48,
        [](const ProgressBase* report, void* user) {
          auto* w = static_cast<Waiter*>(user);
          auto* backupReport = dynamic_cast<const BackupLoadingProgress*>(report);
          if (backupReport && backupReport->GetKind() == -1 && report->GetProgress() == 3) {
            std::lock_guard<std::mutex> guard(*w->mutex);
            *w->done = true;
            w->condition->notify_all();
          }
          return true;
        },
        &waiter);
    std::unique_lock<std::mutex> lock(mutex);
    condition.wait(lock, [&] { return done; });
    return data->GetTaskManager()->GetTasks().size() == kTasks;
  }

  void EmptyList() {
    data->GetTaskManager()->RemoveAllTasks();
    while (!data->GetTaskManager()->GetTasks().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void BM_SaveRecoveryBackup(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) f.data->SaveBackupNow();
  if (!CrashSafeFile::Exists(f.backup)) state.SkipWithError("no Recovery.bak");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.text.size()));
}
BENCHMARK(BM_SaveRecoveryBackup)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RestoreRecoveryBackup(benchmark::State& state) {
  Fixture& f = Shared();
  // Once a restore has run, the list's changes ask for backups: emptying it between rounds
  // must not replace the snapshot.
  CZentiqData::SuspendBackup(true);
  f.data->SaveBackupNow();
  for (auto _ : state) {
    state.PauseTiming();
    f.EmptyList();
    state.ResumeTiming();
    if (!f.Restore()) {
      state.SkipWithError("the restore lost tasks");
      break;
    }
  }
  CZentiqData::SuspendBackup(false);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.text.size()));
}
BENCHMARK(BM_RestoreRecoveryBackup)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same document written by RapidJSON's writer into one file, fsync'd.
void BM_RapidJsonWriteFsync(benchmark::State& state) {
  Fixture& f = Shared();
  const std::string path = (f.folder / "plain.json").string();
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    f.document.Accept(writer);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
      state.SkipWithError("cannot open the file");
      break;
    }
    const char* bytes = buffer.GetString();
    size_t left = buffer.GetSize();
    while (left > 0) {
      const ssize_t written = ::write(fd, bytes, left);
      if (written <= 0) break;
      bytes += written;
      left -= static_cast<size_t>(written);
    }
    ::fsync(fd);
    ::close(fd);
    if (left != 0) state.SkipWithError("short write");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.text.size()));
}
BENCHMARK(BM_RapidJsonWriteFsync)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RapidJsonParse(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    rapidjson::Document parsed;
    parsed.Parse(f.text.c_str(), f.text.size());
    benchmark::DoNotOptimize(parsed.IsObject());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.text.size()));
}
BENCHMARK(BM_RapidJsonParse)->Unit(benchmark::kMillisecond)->UseRealTime();

// A damaged or crafted store of two sparse slots whose headers each declare the largest payload a
// slot may hold, CrashSafeFile::kMaxPayloadBytes (a few kilobytes on disk): what loading it costs,
// in time and in peak memory (counter peak_MiB, measured in a forked child). Argument 0: the CRCs are wrong and nothing loads; 1: they match
// the zeros, so the newer slot loads as a valid (if useless) payload, which the JSON reader then
// refuses.
void BM_RefuseTwoSparseSlots(benchmark::State& state) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("zentiq-bench-sparse-" + std::to_string(::getpid()));
  const std::string name = (folder / "store").string();
  std::filesystem::create_directories(name + ".d");
  constexpr uint64_t kPayload = CrashSafeFile::kMaxPayloadBytes;
  uint32_t zerosCrc = 0;
  if (state.range(0) == 1) {
    const std::vector<uint8_t> zeros(1u << 20, 0);
    for (uint64_t done = 0; done < kPayload; done += zeros.size()) zerosCrc = Crc32(zeros.data(), zeros.size(), zerosCrc);
  }
  for (const char* slot : {"a", "b"}) {
    CrashSafeFile::SlotHeader header;
    CrashSafeFile::MakeHeader(header, slot[0] == 'a' ? 1 : 2, 0, nullptr);
    header.payloadLength = kPayload;
    header.payloadCrc = state.range(0) == 1 ? zerosCrc : 0x12345678;
    header.headerCrc = Crc32(&header, 28);  // little-endian host
    const std::string path = name + ".d/" + slot;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(&header), sizeof header);
    std::filesystem::resize_file(path, sizeof header + kPayload);
  }
  long peakMiB = -1;
  for (auto _ : state) {
    int fds[2];
    if (::pipe(fds) != 0) break;
    const pid_t pid = ::fork();
    if (pid == 0) {
      size_t length = 0;
      const bool loaded = CrashSafeFile().Load(name, &length) != nullptr;
      rusage usage{};
      getrusage(RUSAGE_SELF, &usage);
      const long peak = loaded == (state.range(0) == 1) ? usage.ru_maxrss / 1024 : -1;
      (void)!::write(fds[1], &peak, sizeof peak);
      ::_exit(0);
    }
    ::close(fds[1]);
    if (::read(fds[0], &peakMiB, sizeof peakMiB) != static_cast<ssize_t>(sizeof peakMiB)) peakMiB = -1;
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
  }
  state.counters["peak_MiB"] = double(peakMiB);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_RefuseTwoSparseSlots)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The worst an own store can cost at the bounds (CrashSafeFile::kMaxPayloadBytes of text,
// json::kMaxJsonValues values), as a plain file read by the settings store (which parses it and
// copies the document) and by a reader that only parses it: the peak memory (peak_MiB, in a forked
// child) and the time. Argument: 0, small numbers up to the value bound ("[0,0,...]"); 1, members
// up to it ({"k":0,...}); 2, one string as long as the size bound allows.
void BM_OwnStoreWorstCaseAtTheBounds(benchmark::State& state) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("zentiq-bench-bound-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "config.json").string();
  {
    std::string text;
    if (state.range(0) == 0) {
      text.reserve(2 * json::kMaxJsonValues);
      text = "[";
      for (size_t i = 0; i + 2 < json::kMaxJsonValues; ++i) text += "0,";
      text += "0]";
    } else if (state.range(0) == 1) {
      text.reserve(3 * json::kMaxJsonValues);
      text = "{";
      for (size_t i = 0; i + 2 < json::kMaxJsonValues / 2; ++i) text += "\"k\":0,";
      text += "\"k\":0}";
    } else {
      text = "{\"s\":\"" + std::string(CrashSafeFile::kMaxPayloadBytes - 10, 'x') + "\"}";
    }
    if (json::ScanJsonText(text.data(), text.size()).tooManyValues || text.size() > CrashSafeFile::kMaxPayloadBytes) {
      state.SkipWithError("the text is not within the bounds");
      return;
    }
    std::ofstream(path, std::ios::binary) << text;
  }
  struct Parsed : SerializationBase {
    rapidjson::Value Serialize(rapidjson::Document&) override { return rapidjson::Value(); }
    void Unserialize(const rapidjson::Value& value) override { read = !value.IsNull(); }
    bool read = false;
  };
  // Runs load in a forked child: its peak growth in MiB, -1 when it failed.
  auto peakMiB = [](const std::function<bool()>& load) {
    int fds[2];
    if (::pipe(fds) != 0) return -1L;
    const pid_t pid = ::fork();
    if (pid == 0) {
      rusage before{};
      getrusage(RUSAGE_SELF, &before);
      const bool loaded = load();
      rusage after{};
      getrusage(RUSAGE_SELF, &after);
      const long peak = loaded ? (after.ru_maxrss - before.ru_maxrss) / 1024 : -1;
      (void)!::write(fds[1], &peak, sizeof peak);
      ::_exit(0);
    }
    ::close(fds[1]);
    long peak = -1;
    if (::read(fds[0], &peak, sizeof peak) != static_cast<ssize_t>(sizeof peak)) peak = -1;
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return peak;
  };
  const double textMiB = double(std::filesystem::file_size(path)) / (1 << 20);
  long settings = -1, parsed = -1;
  for (auto _ : state) {
    parsed = peakMiB([&] {
      Parsed reader;
      reader.Load(path, SerializationBase::FileOrigin::OwnStore);
      return reader.read;
    });
    // Last: a document that is not an object goes aside.
    settings = peakMiB([&] {
      std::unique_ptr<CJsonConfigurations> store(CJsonConfigurations::Create());
      store->Load(path);
      StoreNotice notice;
      return state.range(0) == 0 ? store->TakeUnreadNotice(notice) : store->HasKey(state.range(0) == 1 ? "k" : "s");
    });
  }
  state.counters["text_MiB"] = textMiB;
  state.counters["settings_peak_MiB"] = double(settings);
  state.counters["parse_peak_MiB"] = double(parsed);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_OwnStoreWorstCaseAtTheBounds)->DenseRange(0, 2)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
