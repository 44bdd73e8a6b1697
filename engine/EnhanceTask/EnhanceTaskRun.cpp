// The run of an enhancement task: its stages as export passes, the exporter's callbacks, the
// tick thread, the partial result file and the final move.
#include <rapidjson/document.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "Attribute/BlockAttribute/Block.h"
#include "Attribute/Effect.h"
#include "Attribute/MediaAttribute.h"
#include "Base/BVException.h"
#include "Base/CJsonConfigurations.h"
#include "Base/FileNameValidation.h"
#include "Base/FileOperations.h"
#include "Base/LogSink.h"
#include "Base/ThreadName.h"
#include "Decoder/Resource.h"
#include "Decoder/VideoStream.h"
#include "Encoder/EncoderEnums.h"
#include "Encoder/EncoderSelection.h"
#include "Encoder/IEncoderConfig.h"
#include "EnhanceTask/CZentiqData.h"
#include "EnhanceTask/EncodeTarget.h"
#include "EnhanceTask/EnhanceTask.h"
#include "EnhanceTask/RemainingTimeEstimate.h"
#include "EnhanceTask/TaskEvents.h"
#include "ResourceTree/LoadResourceForTask.h"
#include "common/ImageAI/ModelKey.h"
#include "common/ImageAIEffects/FrameInterpolation/IVideoFrameInterpolation.h"
#include "common/ImageAIEffects/InverseTM/IInverseTM.h"
#include "common/ImageAIEffects/SuperResolution/IVideoEnhancerSREffect.h"
#include "plugin_base/EffectSetting.h"
#include "fs/FileSystem.h"

namespace {

constexpr const char* kNotAbsoluteOutput = "the output folder is not an absolute path";

bool IsAbsoluteFolder(const std::string& path) { return !path.empty() && path[0] == '/'; }

const char kEnhanceTaskRunSourceName[] = "enhancetask";
using Clock = std::chrono::steady_clock;
constexpr auto kProgressBackupInterval = std::chrono::seconds(2);
constexpr double kMostDrainMs = 60000;  // a drain figure past this is no drain's

int64_t MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The share of the whole job each stage's pass is, by stage id (0 "vsr", 1 "vfi", 2 "hdr", 4
// the plain pass); ids not listed weigh 0.
std::map<int, float> StageWeights(const EnhanceStages& stages) {
  const bool sr = stages.sr, fi = stages.fi, hdr = stages.hdr;
  if (!sr && !fi && !hdr) return {{0, 0.0f}, {1, 0.0f}, {2, 0.0f}, {4, 1.0f}};
  if (sr && fi && hdr) return {{0, 0.5f}, {1, 0.25f}, {2, 0.25f}, {4, 0.0f}};
  if (sr && fi) return {{0, 0.5f}, {1, 0.5f}, {2, 0.0f}, {4, 0.0f}};
  if (sr && hdr) return {{0, 0.5f}, {1, 0.0f}, {2, 0.5f}, {4, 0.0f}};
  if (sr) return {{0, 1.0f}, {1, 0.0f}, {2, 0.0f}, {4, 0.0f}};
  if (fi && hdr) return {{1, 0.5f}, {2, 0.5f}, {4, 0.0f}};
  if (fi) return {{1, 1.0f}, {4, 0.0f}};
  return {{2, 1.0f}, {4, 0.0f}};
}

// A model's failure said with the stage and the model it is, before the model's own words: the
// run's log and the task's row tell which of the stages' models failed.
std::string ModelFailureText(const std::string& stage, const std::shared_ptr<Effect>& effect,
                             const ExportModels& models, const std::string& words) {
  const char* title = stage == "vsr" ? "Super Resolution" : stage == "vfi" ? "Frame Interpolation"
                      : stage == "hdr" ? "HDR" : nullptr;
  if (!title) return words;
  std::string model;
  if (auto found = models.find(effect); found != models.end()) {
    for (const auto& operation : found->second) {
      if (!operation.key) continue;
      model = operation.key->Key();
      break;
    }
  }
  std::string text = std::string("The ") + title + " model" + (model.empty() ? "" : " \"" + model + "\"") + " failed";
  return words.empty() ? text : text + ": " + words;
}

}  // namespace

EnhanceStages EnabledStages(const Block& block) {
  EnhanceStages stages;
  auto sr = std::dynamic_pointer_cast<Effect>(block.GetEffect<IVideoEnhancerSREffect>());
  stages.sr = sr && sr->IsEnabled(TimeKey(0.0));
  auto fi = block.GetEffect<IVideoFrameInterpolation>();
  stages.fi = fi && fi->IsEnabled();
  auto hdr = block.GetEffect<IInverseTM>();
  std::shared_ptr<EffectSetting<bool>> hdrSetting = hdr ? hdr->GetEnableSetting() : nullptr;
  stages.hdr = hdrSetting && hdrSetting->GetValue(TimeKey(0.0));
  return stages;
}

// Defined in EnhanceTask.cpp.
namespace enhancetask_detail {
std::unique_ptr<IExporter> MakeExporter();
EnhanceTask::HardwareCapabilityCallback HardwareCallback();
EnhanceTask::ExportFileNameCallback ExportFileNameCallback();
EnhanceTask::ExportFolderCallback ExportFolderCallback();
int64_t TickMs();
int64_t RetryMs();
int64_t CrossDeviceMs();
bool TakePartialOwner(const std::string& uuid, bool onlyTest);
void ReleasePartialOwner();
}  // namespace enhancetask_detail

using namespace enhancetask_detail;

struct EnhanceTask::RunContext {
  bool plainPass = false;
  bool srEnabled = false;
  bool fiEnabled = false;
  bool hdrEnabled = false;
  std::shared_ptr<Block> block;
  std::shared_ptr<IVideoEnhancerSREffect> sr;
  std::shared_ptr<IVideoFrameInterpolation> fi;
  std::shared_ptr<IInverseTM> hdr;
  std::shared_ptr<CJsonConfigurations> configurations;
  HwEncoderCapMap capabilities;
  std::string extension;
  std::map<int, float> weights;
  int remaining = 0;  // enabled stages still to come during a pass
  ValueKey sourceFps{0.0};
  ValueKey outputFps{0.0};
  TimeKey end{0.0};  // the trimmed end, or the source's duration when the attribute says -1
  double clipStartMs = 0;
  PairF croppedSize;
  PairF enhancedSize;  // of the frames the passes after super-resolution read, once known
  double laterMs = 0;  // the wall time guessed for the passes after the one under way
  Clock::time_point startTime = Clock::now();
  bool passIsFirst = false;  // of the pass under way, read by the progress callback
  // Reports come from several threads unordered: this guards the highest progress reported, the
  // estimate and the progress payload while it is filled and sent.
  std::mutex progressMutex;
  float lastProgress = 0;
  Clock::time_point lastBackup = Clock::now();  // guarded by progressMutex
  RemainingTimeEstimate estimate;                // guarded by progressMutex

  // Before each pass: the guess of the passes after it, from the pixels each will process.
  void BeginPass() {
    const double width = enhancedSize.x.Value() > 0 ? enhancedSize.x.Value() : croppedSize.x.Value();
    const double height = enhancedSize.y.Value() > 0 ? enhancedSize.y.Value() : croppedSize.y.Value();
    std::vector<PassWork> passes;
    if (srEnabled) passes.push_back({0, croppedSize.x.Value() * croppedSize.y.Value(), sourceFps.Value()});
    if (fiEnabled) passes.push_back({1, width * height, outputFps.Value()});
    if (hdrEnabled) passes.push_back({2, width * height, outputFps.Value()});
    const size_t current = passes.size() > size_t(remaining) ? passes.size() - 1 - size_t(remaining) : 0;
    const double guessed = LaterPassesMs(passes, current, end.Value() - clipStartMs);
    std::lock_guard<std::mutex> guard(progressMutex);
    laterMs = guessed;
    estimate.NewPass();
  }

  float Weight(int stage) const {
    auto it = weights.find(stage);
    return it == weights.end() ? 0.0f : it->second;
  }
};

// ---- tick thread --------------------------------------------------------------------------

void EnhanceTask::TickThreadBody(EnhanceTask* task) {
  SetCurrentThreadName("HardWareInfo test thread");
  auto keepRunning = [task] {
    return !task->tickEnded_ && !task->stopRequest_ && !task->finished_ && !task->runFailed_;
  };
  while (keepRunning()) {
    std::unique_lock<std::mutex> lock(task->tickMutex_);
    const auto deadline = Clock::now() + std::chrono::milliseconds(TickMs());
    bool ended = task->tickCondition_.wait_until(lock, deadline, [&] { return !keepRunning(); });
    if (!ended && keepRunning() && task->changeCallback_) task->changeCallback_();
  }
}

// ---- partial result file ------------------------------------------------------------------

bool EnhanceTask::CanCreateTmpVideoFile() {
  if (!passConfig_ || partialRunning_) return false;
  if (!TakePartialOwner(uuid_, true)) return false;
  std::unique_ptr<IExporter> probe = MakeExporter();
  return probe && probe->CanCreatePartialFile(passConfig_);
}

void EnhanceTask::CreateTmpVideoFile(EnhanceTaskState after) {
  if (partialRunning_ || !passConfig_) return;
  if (partialThread_.joinable()) partialThread_.join();
  partialThread_ = std::thread([this, after] { PartialWorker(after); });
  partialThread_.join();
}

void EnhanceTask::PartialWorker(EnhanceTaskState after) {
  TakePartialOwner(uuid_, false);
  SetCurrentThreadName("FileGeneratingForTask" + uuid_);
  partialRunning_ = true;
  auto params = std::make_shared<TaskProgressParams>(TaskHandle(), 3);
  SetState(TASK_CREATING_PARTIAL);
  const Clock::time_point start = Clock::now();
  // Cleared before the exporter starts, so its result cannot be lost to a late clear.
  partialStopRequest_ = false;
  std::unique_ptr<IExporter> made = MakeExporter();
  if (made) {
    partialExporter_ = made.release();
    IExporter* exporter = partialExporter_.load();
    exporter->SetCallbacks(
        [] {},
        [this, params, start](EncodeProgress p) {
          params->progress = progress_;
          float ratio = static_cast<float>(p.fraction.Value());
          params->partialProgress = ratio < 0.01f ? 0.0f : ratio * 100.0f;
          params->total = 100;
          params->fps = p.fps.Value() < 1e-7 ? 0.0f : static_cast<float>(p.fps.Value());
          params->time = p.time.Value();
          params->elapsed = static_cast<double>(MillisecondsSince(start));
          Send(params);
        },
        [this](EncoderResult result) {
          if (result.video.state == AVEncoderRet::kPartialSuccess && result.audio.state == AVEncoderRet::kPartialSuccess) {
            partialUpdated_ = true;
          }
          LogPrint(LOG_INFO, kEnhanceTaskRunSourceName, __LINE__, "Create Partial File finished callback");
          {
            std::lock_guard<std::mutex> guard(partialMutex_);
            partialStopRequest_ = true;
          }
          partialCondition_.notify_all();
        });
    if (!exporter->CreatePartialFile(passConfig_)) {
      std::lock_guard<std::mutex> guard(partialMutex_);
      partialStopRequest_ = true;
    }
    {
      std::unique_lock<std::mutex> lock(partialMutex_);
      partialCondition_.wait(lock, [this] { return partialStopRequest_.load(); });
    }
    if (IExporter* owned = partialExporter_.exchange(nullptr)) {
      owned->Stop();
      delete owned;
    }
  } else {
    LogPrint(LOG_ERR, kEnhanceTaskRunSourceName, __LINE__, "No exporter for the partial file");
  }
  if (queuedDuringPartial_) {
    SetState(TASK_QUEUED);
    queuedDuringPartial_ = false;
  } else {
    SetState(after);
  }
  ReleasePartialOwner();
  partialRunning_ = false;
}

void EnhanceTask::StopCreateTmpVideoFile() {
  if (!partialRunning_) return;
  LogPrint(LOG_INFO, kEnhanceTaskRunSourceName, __LINE__, "User call StopCreateTmpVideoFile");
  {
    std::lock_guard<std::mutex> guard(partialMutex_);
    partialStopRequest_ = true;
  }
  partialCondition_.notify_all();
}

// ---- the run ------------------------------------------------------------------------------

void EnhanceTask::StopExporter() {
  IExporter* exporter = exporter_.load();
  if (!exporter) return;
  LogPrint(LOG_INFO, kEnhanceTaskRunSourceName, __LINE__, "Call Exporter Stop begin");
  const Clock::time_point begin = Clock::now();
  exporter->Stop();
  LogPrint(LOG_INFO, kEnhanceTaskRunSourceName, __LINE__, "Call Exporter Stop end, %lldms",
           static_cast<long long>(MillisecondsSince(begin)));
  // Before the stopped state is shown: the row reads it then.
  if (std::string leftRunning = exporter->TakeEncodersLeftRunning(); !leftRunning.empty()) {
    std::lock_guard<std::mutex> guard(noticeMutex_);
    stopNotice_ = std::move(leftRunning);
  }
}

ExportModels EnhanceTask::LaterStagesModels(RunContext& run, const std::string& firstStage) {
  ExportModels models;
  // The sizes the later passes read: the block's enhanced output, as they are given it.
  const PairF size = run.block ? run.block->EnhancedOutputSize() : run.croppedSize;
  // Keyed as the pass keys its effect; asked through the effect's model side.
  auto add = [&](const std::shared_ptr<Effect>& effect, const std::shared_ptr<VideoAIEffect>& ai, const char* name) {
    if (!effect || !ai) return;
    try {
      std::vector<VideoAIEffect::Operation> operations = ai->CurrentOperations(25, nullptr, size);
      if (!operations.empty()) models[effect] = std::move(operations);
    } catch (const std::exception& e) {
      LogPrint(LOG_WARN, kEnhanceTaskRunSourceName, __LINE__, "The %s models cannot be named before its pass: %s", name,
               e.what());
    }
  };
  auto done = [this](const char* stage) {
    auto found = processState_.find(stage);
    return found != processState_.end() && found->second;
  };
  if (run.fiEnabled && firstStage != "vfi" && !done("vfi") && run.fi) {
    PairF fiSize = size;
    if (run.fi->Init(fiSize))
      add(std::dynamic_pointer_cast<Effect>(run.fi), std::static_pointer_cast<VideoAIEffect>(run.fi), "frame interpolation");
  }
  if (run.hdrEnabled && firstStage != "hdr" && !done("hdr") && run.hdr)
    add(std::dynamic_pointer_cast<Effect>(run.hdr), std::dynamic_pointer_cast<VideoAIEffect>(run.hdr), "HDR");
  return models;
}

bool EnhanceTask::AfterPassStops() {
  if (!stopRequest_ && !runFailed_) {
    ChangeSaved([&] { lastTempFileName_.clear(); });
    return false;
  }
  if (stopRequest_ && exporter_.load()) {
    StopExporter();
    KeepResumePoint();
    if (partialOnStop_ && CanCreateTmpVideoFile()) {
      CreateTmpVideoFile(TASK_STOPPED);
    } else {
      SetState(TASK_STOPPED);
    }
  }
  DropExporter();
  EndTick();
  return true;
}

void EnhanceTask::Start() {
  std::lock_guard<std::mutex> running(runMutex_);
  // The run's payloads carry the task's handle: kept past the run (after its exporter and tick
  // have stopped) they would keep the task alive through itself once its list lets go of it.
  struct DropPayloads {
    EnhanceTask* task;
    ~DropPayloads() {
      task->errorParams_.reset();
      task->progressParams_.reset();
    }
  } dropPayloads{this};
  try {
    if (finished_) {
      LogPrint(LOG_ERR, kEnhanceTaskRunSourceName, __LINE__, "Task already finished, can't start again");
      return;
    }
    if (partialRunning_) {
      StopCreateTmpVideoFile();
      if (partialThread_.joinable()) partialThread_.join();
    }
    errorCode_ = 0;
    runFailed_ = false;
    {
      std::lock_guard<std::mutex> guard(noticeMutex_);
      notice_.clear();
      stopNotice_.clear();
      failureText_.clear();
    }
    errorParams_ = std::make_shared<TaskErrorParams>(TaskHandle());
    progressParams_ = std::make_shared<TaskProgressParams>(TaskHandle(), 0);
    // Cleared before the run is announced: a stop sent as soon as the task shows as processing
    // must not be wiped out by this start.
    stopRequest_ = false;
    SetState(TASK_PROCESSING);
    if (EventTarget()) Send(errorParams_);
    encoderFinished_ = false;
    passOutputs_.clear();

    RunContext run;
    run.block = std::make_shared<Block>(attribute_.resource, attribute_.blockAttribute);
    run.fi = run.block->GetEffect<IVideoFrameInterpolation>();
    run.sr = run.block->GetEffect<IVideoEnhancerSREffect>();
    run.hdr = run.block->GetEffect<IInverseTM>();
    run.configurations = CZentiqData::GetGlobalConfigurations();

    std::shared_ptr<BlockAttribute> blockAttribute = run.block->GetBlockAttribute();
    std::shared_ptr<MediaAttribute> video = blockAttribute ? blockAttribute->GetAttribute("VideoAttribute") : nullptr;
    std::shared_ptr<VideoStream> stream =
        video ? std::dynamic_pointer_cast<VideoStream>(video->GetStream()) : nullptr;
    if (!stream) {
      SetError("None video stream finded in block attribute", 28, true, false);
      return;
    }
    const EnhanceStages stages = EnabledStages(*run.block);
    run.srEnabled = stages.sr;
    run.fiEnabled = stages.fi;
    run.hdrEnabled = stages.hdr;
    run.plainPass = !run.srEnabled && !run.fiEnabled && !run.hdrEnabled;
    run.sourceFps = stream->Framerate().ToValueKey();
    run.outputFps = run.fiEnabled ? run.fi->GetTargetFps().ToValueKey() : run.sourceFps;
    run.remaining = run.plainPass ? 1 : int(run.srEnabled) + int(run.fiEnabled) + int(run.hdrEnabled);
    // An open end (-1) means the source's end; the estimate of the time left needs the real one.
    run.end = attribute_.end.Value() > 0 ? attribute_.end : stream->Duration();
    if (run.end.Value() <= 0 && resource_) run.end = resource_->GetDefaultDuration();
    run.clipStartMs = attribute_.start.Value();
    run.weights = StageWeights(stages);
    if (run.plainPass) progressParams_->stage = 4;

    std::unique_ptr<IExporter> made = MakeExporter();
    if (!made) {
      SetError("Create exporter obj failed", 1, true, false);
      return;
    }
    delete exporter_.exchange(made.release());
    run.startTime = Clock::now();
    exporter_.load()->SetCallbacks([] {}, [this, &run](EncodeProgress p) { OnProgress(run, p); },
                                   [this, &run](EncoderResult r) { OnResult(run, r); });

    HardwareCapabilityCallback hardware = HardwareCallback();
    if (!hardware) {
      SetError("HwEncoder cap callback is null pointer", 21, true, false);
      return;
    }
    run.capabilities = hardware();
    run.croppedSize = run.block->CroppedSize();

    const std::string common = GetCommonExportPath();
    if (!IsAbsoluteFolder(common)) {
      // A relative or empty base would put the folder under "/" or the working directory.
      SetError(StringFormat("Create temp dir failed, %s",
                            "the common export path is not an absolute path"),
               31, true, false);
      return;
    }
    ExportFolderCallback folder = enhancetask_detail::ExportFolderCallback();
    if (folder && !IsUsableExportFolder(attribute_.exportPath)) {
      const std::string now = folder(attribute_);
      if (!now.empty() && now != attribute_.exportPath) {
        LogPrint(LOG_INFO, kEnhanceTaskRunSourceName, __LINE__, "Task %s exports to <%s> instead of <%s>",
                 uuid_.c_str(), now.c_str(), attribute_.exportPath.c_str());
        ChangeSaved([&] { attribute_.exportPath = now; });
        NoteExportFolderReplaced(now);
      }
    }
    if (!IsAbsoluteFolder(attribute_.exportPath)) {
      // Refused before any pass: the result would land under "/" or the working directory, and
      // only after the whole job.
      SetError(StringFormat("Create output filepath failed, %s", kNotAbsoluteOutput), 23, true, false);
      return;
    }
    ChangeSaved([&] { tempDir_ = TempDirFor(uuid_); });
    try {
      if (!FileExistsCocoa(tempDir_) && !CreateFolderCocoa(tempDir_)) {
        throw std::runtime_error("cannot create " + tempDir_);
      }
    } catch (const std::exception& e) {
      SetError(StringFormat("Create temp dir failed, %s", e.what()), 31, true, false);
      return;
    }
    if (outputAwaitingMove_ && !exportFilePath_.empty() && FileOperations::Exists(exportFilePath_)) {
      // Encoded in full last time; only the move failed. Moved now, to today's folder.
      LogPrint(LOG_INFO, kEnhanceTaskRunSourceName, __LINE__, "Moving the finished file <%s> without encoding again",
               exportFilePath_.c_str());
      const size_t dot = exportFilePath_.rfind('.');
      run.extension = dot == std::string::npos ? std::string() : exportFilePath_.substr(dot);
      FinishRun(run);
      return;
    }
    std::shared_ptr<IEncoderConfig> config = attribute_.encoderConfig;
    run.extension = config ? MediaFormatExtension(config->GetFormat()) : ".mp4";

    if (tickThread_.joinable()) tickThread_.join();
    {
      std::lock_guard<std::mutex> guard(tickMutex_);
      tickEnded_ = false;
    }
    tickThread_ = std::thread(&EnhanceTask::TickThreadBody, this);
    RunStages(run);
  } catch (const std::exception& e) {
    // The task list's worker catches nothing: a surprise from a neighbour ends the run here.
    SetError(StringFormat("Enhance task run failed, %s", e.what()), 11, true, false);
  } catch (...) {
    SetError("Enhance task run failed, Unknown error", 11, true, false);
  }
  DropExporter();
  EndTick();
}

void EnhanceTask::RunStages(RunContext& run) {
  if (run.plainPass) {
    run.remaining = 0;
    RunExportPass(run, nullptr, resource_, "null", false);
    if (AfterPassStops()) return;
    ChangeSaved([&] { lastTempFileName_.clear(); });
    FinishRun(run);
    return;
  }

  progressParams_->stage = 0;
  ChangeSaved([&] { processState_.emplace("vsr", false); });
  if (run.srEnabled) {
    --run.remaining;
    if (!processState_["vsr"]) {
      if (!run.sr) {
        SetError("Create EnhancerSREffect failed", 4, true, false);
        return;
      }
      PairF size = run.croppedSize;
      if (!run.sr->Init(size)) {
        SetError("EnhancerSREffect init error", 5, true, false);
        return;
      }
      run.enhancedSize = run.block->EnhancedOutputSize();
      run.BeginPass();
      RunExportPass(run, std::dynamic_pointer_cast<Effect>(run.sr), resource_, "vsr", run.fiEnabled || run.hdrEnabled);
      if (AfterPassStops()) return;
    }
  }
  ChangeSaved([&] { processState_["vsr"] = true; });

  ChangeSaved([&] { processState_.emplace("vfi", false); });
  if (run.fiEnabled) {
    --run.remaining;
    if (!processState_["vfi"]) {
      std::shared_ptr<Resource> input = run.srEnabled ? LoadResourceForTask(processedFiles_["vsr"]) : resource_;
      if (!input) {
        SetError("Create resource for frame interpolation failed", 27, true, false);
        return;
      }
      if (!run.fi) {
        SetError("Video frame interpolation effect create failed", 25, true, false);
        return;
      }
      PairF size;
      if (run.srEnabled) {
        std::shared_ptr<VideoStream> stream = input->GetVideoStream();
        if (stream) size = stream->DisplaySize();
      } else {
        size = run.block->EnhancedOutputSize();
      }
      if (!run.fi->Init(size)) {
        SetError("Video frame interpolation effect init failed", 26, true, false);
        return;
      }
      run.enhancedSize = size;
      progressParams_->stage = 1;
      run.BeginPass();
      RunExportPass(run, std::dynamic_pointer_cast<Effect>(run.fi), input, "vfi", run.hdrEnabled);
      if (AfterPassStops()) return;
    }
  }
  ChangeSaved([&] { processState_["vfi"] = true; });

  ChangeSaved([&] { processState_.emplace("hdr", false); });
  if (run.hdrEnabled) {
    --run.remaining;
    if (!processState_["hdr"]) {
      if (run.srEnabled && run.fiEnabled) {
        try {
          const std::string vsrFile = processedFiles_["vsr"];
          if (FileOperations::Exists(vsrFile)) FileOperations::Remove(vsrFile);
        } catch (...) {
          LogPrint(LOG_ERR, kEnhanceTaskRunSourceName, __LINE__, "Delete vsr file exception, when prepare to start process hdr");
        }
      }
      std::shared_ptr<Resource> input = run.fiEnabled   ? LoadResourceForTask(processedFiles_["vfi"])
                                        : run.srEnabled ? LoadResourceForTask(processedFiles_["vsr"])
                                                        : resource_;
      if (!input) {
        SetError("Create resource for frame interpolation failed", 27, true, false);
        return;
      }
      progressParams_->stage = 2;
      run.BeginPass();
      RunExportPass(run, std::dynamic_pointer_cast<Effect>(run.hdr), input, "hdr", false);
      if (AfterPassStops()) return;
    }
  }
  ChangeSaved([&] {
    processState_["hdr"] = true;
    lastTempFileName_.clear();
  });
  FinishRun(run);
}

void EnhanceTask::RunExportPass(RunContext& run, std::shared_ptr<Effect> effect, std::shared_ptr<Resource> input,
                                const std::string& stage, bool moreStagesFollow) {
  bool first = false;
  bool last = false;
  if (run.plainPass) {
    first = last = true;
  } else {
    const std::string firstStage = run.srEnabled ? "vsr" : run.fiEnabled ? "vfi" : "hdr";
    const std::string lastStage = run.hdrEnabled ? "hdr" : run.fiEnabled ? "vfi" : "vsr";
    first = stage == firstStage;
    last = stage == lastStage;
  }
  run.passIsFirst = first;
  auto target = std::make_shared<VEEncodeTarget>();
  target->resource = input;
  target->blockAttribute = std::dynamic_pointer_cast<BlockAttribute>(attribute_.blockAttribute);
  target->aiEffect = effect;
  target->firstStage = first;
  target->lastStage = last;
  const std::string storage = tempDir_ + stage + ".data";
  const ValueKey start = first ? ValueKey(attribute_.start.Value()) : ValueKey(0.0);
  const ValueKey end = first ? ValueKey(attribute_.end.Value()) : ValueKey(-1.0);

  IExporter* exporter = exporter_.load();
  std::shared_ptr<IEncoderConfig> config =
      exporter ? exporter->CreateConfig(run.capabilities, target, storage, start, end) : nullptr;
  if (!config) {
    SetError("Create encoderconfig obj failed", 2, true, false);
    return;
  }
  const bool slowMotion = run.fi && run.fi->IsEnabled() && run.fi->IsSlowMotion();
  config->SetExportCopyMode(audioEncoded_ && !slowMotion);
  if (std::shared_ptr<IEncoderConfig> from = attribute_.encoderConfig) CopyTaskEncoderSettings(*from, *config);
  config->SetBest(moreStagesFollow);
  config->SetUseGPU(run.configurations && run.configurations->GetInt("GPUEncodeDevice", 0) != 0);

  if (lastTempFileName_.empty() || !FileOperations::Exists(tempDir_ + lastTempFileName_)) {
    ChangeSaved([&] { lastTempFileName_ = stage + (last ? run.extension : std::string(".mp4")); });
  }
  const std::string output = tempDir_ + lastTempFileName_;
  config->SetOutputDir(FileOperations::GetParentFolder(output));
  config->SetOutputName(FileOperations::GetBaseName(FileOperations::GetFileName(output)));
  ChangeSaved([&] { exportFilePath_ = output; });
  passOutputs_.insert(output);
  ChangeSaved([&] { processedFiles_[stage] = output; });

  ExportModels models = exporter->SetOperations(config);
  if (models.empty() && !run.plainPass) {
    SetError("Ask for models is empty", 6, true, false);
    return;
  }
  if (!run.plainPass) {
    for (const auto& [key, operations] : models) {
      if (!operations.empty() && operations.front().key) gpuIndex_ = operations.front().key->GpuIndex();
    }
    // The first pass asks for the later passes' models too: one a later stage lacks fails the
    // task now, not after the passes before it have run.
    if (first && models.size() == 1) {
      const std::shared_ptr<Effect> own = models.begin()->first;
      for (auto& [later, operations] : LaterStagesModels(run, stage))
        if (later != own) models[later] = std::move(operations);
      RequestModels(models, own);
    } else {
      RequestModels(models);
    }
    WaitForModels();
    // The pass loads its own models only.
    if (modelOperations_.size() > 1) {
      auto own = modelOperations_.find(effect);
      ExportModels loaded;
      if (own != modelOperations_.end()) loaded.insert(*own);
      modelOperations_ = std::move(loaded);
    }
  }
  if (stopRequest_ || runFailed_) {
    if (stopRequest_ && exporter_.load()) {
      StopExporter();
      KeepResumePoint();
      SetState(TASK_STOPPED);
    }
    DropExporter();
    EndTick();
    return;
  }
  SetState(TASK_PROCESSING);
  {
    std::lock_guard<std::mutex> guard(passFailureMutex_);
    passFailureCode_ = 0;
    passFailureText_.clear();
  }
  if (!exporter->Start(config, run.plainPass ? ExportModels() : modelOperations_)) {
    SetError("Export process start failed", 11, true, false);
    return;
  }
  passConfig_ = config;
  LogPrint(LOG_INFO, kEnhanceTaskRunSourceName, __LINE__, "Waiting for encoder finished or stop begin");
  WaitForEncoder();
  LogPrint(LOG_INFO, kEnhanceTaskRunSourceName, __LINE__, "Waiting for encoder finished or stop end");

  std::string failureText;
  int32_t failureCode = 0;
  {
    std::lock_guard<std::mutex> guard(passFailureMutex_);
    failureCode = passFailureCode_;
    failureText = passFailureText_;
  }
  if (failureCode != 0 && !stopRequest_) {
    if (failureCode == 12 || failureCode == 13) failureText = ModelFailureText(stage, effect, modelOperations_, failureText);
    // On this thread, after the pass: the partial file needs the exporter's threads to be done.
    SetError(failureText, failureCode, false, true);
  } else if (!stopRequest_ && encoderFinished_) {
    // Only a completed pass has encoded the audio; a stopped or failed one must be redone.
    audioEncoded_ = true;
  }
  {
    std::lock_guard<std::mutex> guard(encoderMutex_);
    encoderFinished_ = false;
  }
  if (changeCallback_) changeCallback_();
}

void EnhanceTask::OnProgress(RunContext& run, const EncodeProgress& p) {
  if (stopRequest_) return;
  bool backup = false;
  float shownFps = 0;
  {
    // The frame sender and the writer report at once, and both fill the one payload the
    // listeners copy while it is sent: all of it under one lock.
    std::lock_guard<std::mutex> guard(run.progressMutex);
    TaskProgressParams& params = *progressParams_;
    float ratio = static_cast<float>(p.fraction.Value());
    if (ratio < 1e-7f) ratio = 0;
    float progress = ratio * 100.0f;
    switch (params.stage) {
      case 0: progress = progress * run.Weight(0); break;
      case 1: progress = progress * run.Weight(1) + 100 * run.Weight(0); break;
      case 2: progress = progress * run.Weight(2) + 100 * run.Weight(0) + 100 * run.Weight(1); break;
      case 4: progress = progress * run.Weight(4); break;
      default: break;
    }
    progress = std::max(progress, run.lastProgress);
    run.lastProgress = progress;
    if (Clock::now() - run.lastBackup >= kProgressBackupInterval) {
      run.lastBackup = Clock::now();
      backup = true;
    }
    params.progress = progress;
    params.total = 100;
    const double fps = p.fps.Value();
    // A report without a measured speed (a pass or its mux that has just begun) keeps the run's
    // last one: the row would show a speed of 0 in the middle of the work.
    if (fps >= 1e-7) params.fps = static_cast<float>(fps);
    shownFps = params.fps;
    double time = p.time.Value();
    if (!run.passIsFirst) time += attribute_.start.Value();
    params.time = time;
    progress_ = progress;
    partialUpdated_ = false;
    params.elapsed = static_cast<double>(MillisecondsSince(run.startTime));
    const double end = run.end.Value();
    // The passes still to come go apart, as wall time: they run at speeds of their own.
    const double left = end - time;
    // fps counts the frames the pass writes: at the source's rate in stage 0, the output's after it.
    const double rate = params.stage == 0 ? run.sourceFps.Value() : run.outputFps.Value();
    const double frameMs = rate > 0 ? 1000 / rate : 0;
    // What the encoder holds is written at each restart point and after the pass's last frame, a
    // second or more with x265: the estimate counts those drains itself.
    const double drain = std::clamp(p.drainMs, 0.0, kMostDrainMs);
    const double later = run.laterMs + drain;
    const double shown = run.estimate.Next(params.elapsed.Value(), left, run.laterMs, drain);
    params.remaining = shown;
    // The estimate's inputs, so that a run whose time left misbehaves can be replayed ("later" with
    // the drain in, as the recordings have it).
    LogPrint(LOG_DEBUG, kEnhanceTaskRunSourceName, __LINE__,
             "Time left: at %.0f left %.0f fps %.5g frame %.3f stage %d later %.0f shown %.0f drain %.0f",
             params.elapsed.Value(), left, fps, frameMs, params.stage, later, shown, p.drainMs);
    Send(progressParams_);
  }
  // The saved task list follows the progress, so a run that is killed comes back showing about
  // how far it got rather than where the last state change left it. The backup thread decides
  // how often that is worth writing the whole list.
  if (backup && changeCallback_) CZentiqData::RequestProgressBackup();
  SendMessage(StringFormat("fps:%.2f", static_cast<double>(shownFps)));
}

void EnhanceTask::OnResult(RunContext& run, const EncoderResult& result) {
  LogPrint(LOG_INFO, kEnhanceTaskRunSourceName, __LINE__, "Exporter result callback.");
  if (stopRequest_) return;
  if (result.IsSuccessful()) {
    SendMessage("Export succeed");
    // The first pass reads the source itself; later ones read a file that ends where it did.
    if (run.passIsFirst) sourceEndMs_ = result.sourceEndMs >= 0 ? result.sourceEndMs : -1.0;
    // Said once, by the pass that read the cut source; later stages read a complete file.
    if (result.sourceEndMs >= 0) {
      const std::string notice = SourceEndedEarlyText(result.sourceEndMs);
      {
        std::lock_guard<std::mutex> guard(noticeMutex_);
        notice_ = notice;
      }
      SendMessage(notice);
    }
    TaskProgressParams& params = *progressParams_;
    float share = 0;
    switch (params.stage) {
      case 0: share = run.Weight(0); break;
      case 1: share = run.Weight(0) + run.Weight(1); break;
      case 2: share = run.Weight(0) + run.Weight(1) + run.Weight(2); break;
      case 4: share = run.Weight(4); break;
      default: break;
    }
    std::lock_guard<std::mutex> guard(run.progressMutex);
    params.progress = params.total * share;
    Send(progressParams_);
  } else {
    int32_t code = 0;
    std::string text;
    auto videoCode = [](int state) { return state == 2 ? 12 : state == 3 ? 13 : state == 6 ? 15 : 14; };
    auto audioCode = [](int state) { return state == 2 ? 16 : state == 3 ? 17 : state == 6 ? 19 : 18; };
    // Only a side that failed by itself names the failure: the exporter cancels the other side
    // when one fails, and a clip without sound has its audio side cancelled too.
    auto failed = [](int state) { return state >= AVEncoderRet::kModelLoadingFailed && state <= AVEncoderRet::kWritingFailed; };
    if (failed(result.video.state)) {
      code = videoCode(result.video.state);
      text = result.video.message;
    }
    if (failed(result.audio.state)) {
      code = audioCode(result.audio.state);
      text = result.audio.message;
    }
    // A cut-short result without a stop request is no success either: a side that was cancelled
    // or only partly written fails the pass as an encoding error of that side.
    if (code == 0) {
      if (result.video.state != AVEncoderRet::kSuccess) {
        code = videoCode(result.video.state);
        text = result.video.message;
      }
      if (result.audio.state != AVEncoderRet::kSuccess) {
        code = audioCode(result.audio.state);
        text = result.audio.message;
      }
    }
    if (code != 0) {
      std::lock_guard<std::mutex> guard(passFailureMutex_);
      passFailureCode_ = code;
      passFailureText_ = text;
    }
  }
  {
    std::lock_guard<std::mutex> guard(encoderMutex_);
    encoderFinished_ = true;
  }
  encoderCondition_.notify_all();
}

// ---- final move ---------------------------------------------------------------------------

namespace {

bool SameFileSystem(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev;
}

// rename(2) that never replaces: across file systems it fails with EXDEV and the caller copies.
// On failure cause says why, in the system's words.
bool RenameNoReplace(const std::string& from, const std::string& to, std::string& cause) {
  if (FileOperations::Exists(to)) {
    cause = "a file of that name is there already";
    return false;
  }
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  cause = std::strerror(errno);
  return false;
}

// Copies under a temporary name in the destination's folder and renames it into place, so a
// failed copy never leaves a half-written output file.
bool CopyIntoPlace(const std::string& from, const std::string& to, std::string& cause) {
  const std::string temporary = FileOperations::GetParentFolder(to) + "/." + FileOperations::GetFileName(to) + ".part";
  RemoveItemCocoa(temporary);
  bool copied = false;
  errno = 0;
  try {
    copied = FileOperations::Copy(from, temporary);
  } catch (...) {
    copied = false;
  }
  // The copy's own errno, the one that says "No space left on device".
  if (!copied) cause = errno != 0 ? std::strerror(errno) : "the copy failed";
  if (copied && RenameNoReplace(temporary, to, cause)) return true;
  RemoveItemCocoa(temporary);
  return false;
}

}  // namespace

void EnhanceTask::FinishRun(RunContext& run) {
  DropExporter();
  outputAwaitingMove_ = true;
  ExportFileNameCallback nameCallback = enhancetask_detail::ExportFileNameCallback();
  if (!nameCallback) {
    SetError("Export file name callback is a null pointer", 29, true, false);
    return;
  }
  PairF written(0.0, 0.0);
  if (run.block && attribute_.encoderConfig) {
    try {
      written = EncodedPictureSize(*attribute_.encoderConfig, run.block->EnhancedOutputSize());
    } catch (...) {
    }
  }
  SetExportFile(nameCallback(run.block, written));
  if (!IsAbsoluteFolder(attribute_.exportPath)) {
    SetError(StringFormat("Create output filepath failed, %s", kNotAbsoluteOutput), 23, true, false);
    return;
  }
  std::string output = attribute_.exportPath + "/" + attribute_.exportFile + run.extension;
  const std::string outputFolder = FileOperations::GetParentFolder(output);
  try {
    if (!FileExistsCocoa(outputFolder)) CreateFolderCocoa(outputFolder);
    if (!FileOperations::MakeValidFilePath(output, true)) {
      SetError("Create output filepath failed", 23, true, false);
      return;
    }
  } catch (const std::exception& e) {
    SetError(StringFormat("Create output filepath failed, %s", e.what()), 23, true, false);
    return;
  } catch (...) {
    SetError("Create output filepath failed, unknown error", 23, true, false);
    return;
  }
  const bool crossDevice = !SameFileSystem(FileOperations::GetParentFolder(exportFilePath_),
                                           FileOperations::GetParentFolder(output));
  if (crossDevice) SetState(TASK_MOVING_OUTPUT);

  bool done = false;
  std::string cause;
  for (int attempt = 0; attempt < 5 && !done; ++attempt) {
    done = RenameNoReplace(exportFilePath_, output, cause);
    if (!done) {
      LogPrint(LOG_WARN, kEnhanceTaskRunSourceName, __LINE__, "Move output file <%s> to output path <%s> failed: %s",
               exportFilePath_.c_str(), output.c_str(), cause.c_str());
      std::this_thread::sleep_for(std::chrono::milliseconds(RetryMs()));
    }
  }
  for (int attempt = 0; attempt < 5 && !done; ++attempt) {
    done = CopyIntoPlace(exportFilePath_, output, cause);
    if (!done) {
      LogPrint(LOG_WARN, kEnhanceTaskRunSourceName, __LINE__, "Copy output file <%s> to output path <%s> failed: %s",
               exportFilePath_.c_str(), output.c_str(), cause.c_str());
      std::this_thread::sleep_for(std::chrono::milliseconds(RetryMs()));
    }
  }
  if (!done) {
    // Shown in the task's row: the folder, the cause and what to do; the file stays for a retry.
    SetError(StringFormat("The finished video could not be moved to \"%s\": %s. It is kept: free some space or "
                          "choose another output folder, then start the task again.",
                          outputFolder.c_str(), cause.c_str()),
             24, true, false);
    return;
  }
  outputAwaitingMove_ = false;
  ChangeSaved([&] { exportFilePath_ = output; });
  passOutputs_ = {output};
  if (crossDevice) std::this_thread::sleep_for(std::chrono::milliseconds(CrossDeviceMs()));
  finished_ = true;
  passConfig_.reset();
  SetState(TASK_FINISHED);
  EndTick();
  try {
    if (FileExistsCocoa(tempDir_)) RemoveItemCocoa(tempDir_);
  } catch (const std::exception& e) {
    LogPrint(LOG_ERR, kEnhanceTaskRunSourceName, __LINE__, "Remove temp directory failed, %s", e.what());
  }
}

// ---- resume point -------------------------------------------------------------------------

void EnhanceTask::KeepResumePoint() {
  const EnhanceResumePoint point = ComputeResumePoint();
  std::lock_guard<std::mutex> guard(resumeMutex_);
  resumePoint_ = point;
  resumeKnown_ = true;
}

void EnhanceTask::ForgetResumePoint() {
  std::lock_guard<std::mutex> guard(resumeMutex_);
  resumeKnown_ = false;
}

bool EnhanceTask::GetResumePoint(EnhanceResumePoint& point) {
  {
    std::lock_guard<std::mutex> guard(resumeMutex_);
    if (resumeKnown_) {
      point = resumePoint_;
      return true;
    }
  }
  // Not read since the task last changed: read here, while no run can start. A run under way
  // keeps its own point for when it ends.
  std::unique_lock<std::mutex> running(runMutex_, std::try_to_lock);
  if (!running.owns_lock()) return false;
  point = ComputeResumePoint();
  std::lock_guard<std::mutex> guard(resumeMutex_);
  resumePoint_ = point;
  resumeKnown_ = true;
  return true;
}

EnhanceResumePoint EnhanceTask::ComputeResumePoint() {
  EnhanceResumePoint point;
  const double start = attribute_.start.Value();
  point.sourceMs = start;
  if (outputAwaitingMove_) {
    point.keptFraction = 1;
    return point;
  }
  if (!attribute_.resource) return point;
  try {
    Block block(attribute_.resource, attribute_.blockAttribute);
    const EnhanceStages stages = EnabledStages(block);
    const std::map<int, float> weights = StageWeights(stages);
    auto weight = [&weights](int id) {
      auto it = weights.find(id);
      return it == weights.end() ? 0.0 : static_cast<double>(it->second);
    };
    double end = attribute_.end.Value();
    if (end <= 0 && resource_) end = resource_->GetDefaultDuration().Value();
    // A slow-motion pass writes a longer timeline than the source's, and so does the pass after it.
    std::shared_ptr<IVideoFrameInterpolation> fi = block.GetEffect<IVideoFrameInterpolation>();
    const double slow = stages.fi && fi && fi->IsSlowMotion() && fi->GetSlowMotionRatio() > 0 ? fi->GetSlowMotionRatio() : 1;
    struct Stage {
      const char* name;
      int id;
      bool enabled;
      double ratio;
    };
    const bool plain = !stages.sr && !stages.fi && !stages.hdr;
    const Stage order[] = {{"null", 4, plain, 1}, {"vsr", 0, stages.sr, 1}, {"vfi", 1, stages.fi, slow},
                           {"hdr", 2, stages.hdr, slow}};
    for (const Stage& stage : order) {
      if (!stage.enabled) continue;
      auto done = processState_.find(stage.name);
      if (!plain && done != processState_.end() && done->second) {
        point.keptFraction += weight(stage.id);
        ++point.stagesDone;
        continue;
      }
      point.stage = stage.name;
      auto file = processedFiles_.find(stage.name);
      const int64_t kept = file == processedFiles_.end() ? -1 : ExportKeptVideoMs(file->second);
      if (kept > 0 && end > start) {
        point.sourceMs = std::min(end, start + static_cast<double>(kept) / stage.ratio);
        point.keptFraction += weight(stage.id) * (point.sourceMs - start) / (end - start);
      }
      return point;
    }
  } catch (const std::exception& e) {
    LogPrint(LOG_WARN, kEnhanceTaskRunSourceName, __LINE__, "Reading what task %s kept failed: %s", uuid_.c_str(),
             e.what());
  }
  return point;
}
