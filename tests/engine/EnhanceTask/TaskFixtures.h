#pragma once
// What the task tests share: test AI effects for the three stages over a small fake media file,
// a process-wide application data instance whose library holds the test media, an event
// recorder that answers model requests from a thread of its own, and a scripted exporter.
//
// The test exporter copies a small file to the pass's output and reports the progress and result
// its stage's script asks for, from its own thread, as the real session does.

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Base/EventManager.h"
#include "Decoder/Resource.h"
#include "Encoder/EncoderEnums.h"
#include "Encoder/IEncoderConfig.h"
#include "EnhanceTask/AppPluginManager.h"
#include "EnhanceTask/CZentiqData.h"
#include "EnhanceTask/EncodeTarget.h"
#include "EnhanceTask/EnhanceTask.h"
#include "EnhanceTask/EnhanceTaskManager.h"
#include "EnhanceTask/TaskEvents.h"
#include "Exporter/IExporter.h"
#include "ResourceTree/LocalResourceManager.h"
#include "ResourceTree/PackResource.h"
#include "common/ImageAIEffects/InverseTM/IInverseTM.h"
#include "engine/BlockAttribute/BlockFixtures.h"

namespace taskfixture {

using namespace blockfixture;

// Polls condition every 10 ms for up to ms; whether it came to hold.
template <typename F>
bool Eventually(F condition, int ms = 5000) {
  for (int i = 0; i < ms / 10; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

class TestHdr : public VideoEffect, public IInverseTM {
 public:
  explicit TestHdr(std::shared_ptr<EffectResource> resource)
      : VideoEffect(std::move(resource), static_cast<MediaAttribute*>(nullptr)) {}
  std::shared_ptr<Effect> Clone(MediaAttribute*) override { return nullptr; }
  std::shared_ptr<EffectSetting<bool>> GetEnableSetting() override {
    return std::dynamic_pointer_cast<EffectSetting<bool>>(FindSetting("enabled"));
  }
  std::shared_ptr<EffectSetting<std::string>> GetStyleSetting() override { return nullptr; }
  std::shared_ptr<EffectSetting<ValueKey>> GetStrengthSetting() override { return nullptr; }
};

// The process-wide application data of the test process (another test may have registered it
// first), with a library for the media and the FFmpeg decoder.
inline std::shared_ptr<CZentiqData> AppData() {
  if (!CZentiqData::GetInstance()) CZentiqData::SetInstance(CZentiqData::Create());
  std::shared_ptr<CZentiqData> data = CZentiqData::GetInstance();
  if (!data->GetResourceManager()) data->SetResourceManager(std::make_shared<LocalResourceManager>(nullptr, nullptr));
  if (!data->GetAppPluginManager()) {
    auto plugins = std::make_shared<AppPluginManager>();
    plugins->InitStaticPlugin();
    data->SetPluginManager(plugins);
  }
  return data;
}

// A 64x48 video "file" at path (nothing on disk), registered in the library so saved tasks find it.
inline std::shared_ptr<MediaResource> Media(const std::string& path) {
  auto resource = VideoFile(64, 48, 0, true, MakeFileId(path.c_str()));
  resource->SetRelativePath(path);
  auto pack = std::make_shared<PackResource>(resource);
  std::shared_ptr<LocalResourceFolder> folder;
  AppData()->GetResourceManager()->AddResource(pack, folder, false, "");
  return resource;
}

struct Stages {
  bool sr = false;
  bool fi = false;
  bool hdr = false;
};

// An attribute over resource whose block carries the three stage effects, each enabled as asked.
inline TaskAttribute MakeAttribute(const std::shared_ptr<MediaResource>& resource, Stages stages,
                                   const std::string& exportPath) {
  auto sr = MakeEffect<TestSuperResolution>("sr", stages.sr);
  auto fi = MakeEffect<TestInterpolation>("fi", stages.fi);
  fi->SetEnabled(stages.fi);
  fi->SetTargetFps(Rational(50, 1));
  auto hdr = MakeEffect<TestHdr>("hdr", stages.hdr);
  TaskAttribute attribute(resource);
  attribute.blockAttribute = blockfixture::MakeAttribute(resource, {}, {sr, fi, hdr});
  attribute.encoderConfig = CreateEncoderConfig(false);
  attribute.exportPath = exportPath;
  return attribute;
}

// A task holding attribute as it is (the test effects do not clone).
inline std::shared_ptr<EnhanceTask> MakeTask(const TaskAttribute& attribute) {
  auto task = std::make_shared<EnhanceTask>(attribute.resource);
  task->GetAttribute() = attribute;
  return task;
}

// What one pass of the test exporter does.
struct PassScript {
  std::vector<double> fractions{0.5};
  double fps = 0;
  std::vector<double> rates;  // the fps of each report in turn, fps when empty
  int videoState = 0;
  int audioState = 0;
  std::string message;
  std::string audioMessage;  // the audio side's words; message's when empty
  bool waitForStop = false;  // reports nothing until stopped
  bool startFails = false;
  bool noConfig = false;
  double sourceEndMs = -1;  // where the pass's source ran out, as the result reports it
};

// Shared by the test and every exporter the run's factory makes.
struct ExporterLog {
  std::mutex mutex;
  std::map<std::string, PassScript> scripts;  // by stage name taken from the storage path
  std::vector<std::string> passes;            // stage names, in start order
  std::vector<std::string> outputs;           // output files, in start order
  std::vector<std::shared_ptr<VEEncodeTarget>> targets;
  std::vector<std::pair<double, double>> ranges;
  std::vector<HwEncoderCapMap> capabilities;  // what each config was made with
  std::vector<bool> copyModes;
  std::vector<bool> best;
  std::vector<int> bitrates;  // the video bitrate each pass's configuration carries
  std::atomic<int> partialFiles{0};
  std::atomic<bool> canPartial{true};
  std::atomic<int> exportersMade{0};
  int vsrAtHdr = -1;  // whether vsr.mp4 was still there when the "hdr" pass started
  std::string sourceFile;  // copied to each output

  // The run thread appends while a test polls: the count is read under the lock.
  size_t PassCount() {
    std::lock_guard<std::mutex> guard(mutex);
    return passes.size();
  }
  void SetWaitForStop(const std::string& stage, bool wait) {
    std::lock_guard<std::mutex> guard(mutex);
    scripts[stage].waitForStop = wait;
  }

  PassScript ScriptFor(const std::string& stage) {
    std::lock_guard<std::mutex> guard(mutex);
    auto it = scripts.find(stage);
    return it == scripts.end() ? PassScript() : it->second;
  }
};

class TestExporter : public IExporter {
 public:
  explicit TestExporter(std::shared_ptr<ExporterLog> log) : log_(std::move(log)) { ++log_->exportersMade; }
  ~TestExporter() override { Stop(); }

  void SetCallbacks(std::function<void()> started, std::function<void(EncodeProgress)> progress,
                    std::function<void(EncoderResult)> result) override {
    started_ = std::move(started);
    progress_ = std::move(progress);
    result_ = std::move(result);
  }

  std::shared_ptr<IEncoderConfig> CreateConfig(const HwEncoderCapMap& capabilities,
                                               std::shared_ptr<VEEncodeTarget> target,
                                               std::string storagePath, ValueKey start, ValueKey end) override {
    stage_ = std::filesystem::path(storagePath).stem().string();
    if (log_->ScriptFor(stage_).noConfig) return nullptr;
    std::lock_guard<std::mutex> guard(log_->mutex);
    log_->capabilities.push_back(capabilities);
    log_->targets.push_back(target);
    log_->ranges.emplace_back(start.Value(), end.Value());
    return CreateEncoderConfig(false);
  }

  ExportModels SetOperations(std::shared_ptr<IEncoderConfig>) override {
    ExportModels models;
    std::shared_ptr<Effect> effect;
    {
      std::lock_guard<std::mutex> guard(log_->mutex);
      effect = log_->targets.back()->aiEffect;
    }
    if (effect) models[effect] = {VideoAIEffect::Operation{"test", nullptr, nullptr}};
    return models;
  }

  bool Start(std::shared_ptr<IEncoderConfig> config, const ExportModels&) override {
    PassScript script = log_->ScriptFor(stage_);
    if (script.startFails) return false;
    const std::string output =
        config->GetOutputDir() + "/" + config->GetOutputName() + MediaFormatExtension(config->GetFormat());
    {
      std::lock_guard<std::mutex> guard(log_->mutex);
      log_->passes.push_back(stage_);
      log_->outputs.push_back(output);
      log_->copyModes.push_back(config->IsExportCopyMode());
      log_->best.push_back(config->IsBest());
      log_->bitrates.push_back(config->GetBitrate());
      if (stage_ == "hdr") log_->vsrAtHdr = std::filesystem::exists(config->GetOutputDir() + "/vsr.mp4");
    }
    Join();
    stopped_ = false;
    thread_ = std::thread([this, script, output] {
      std::filesystem::copy_file(log_->sourceFile, output, std::filesystem::copy_options::overwrite_existing);
      for (size_t i = 0; i < script.fractions.size(); ++i) {
        const double fraction = script.fractions[i];
        EncodeProgress p;
        p.fraction = fraction;
        p.fps = i < script.rates.size() ? script.rates[i] : script.fps;
        p.time = 1000.0 * fraction;
        if (progress_) progress_(p);
      }
      if (script.waitForStop) {
        std::unique_lock<std::mutex> lock(stopMutex_);
        stopCondition_.wait(lock, [this] { return stopped_; });
        return;
      }
      EncoderResult result;
      result.video = AVEncoderRet(script.videoState, script.message);
      result.audio = AVEncoderRet(script.audioState, script.audioMessage.empty() ? script.message : script.audioMessage);
      result.sourceEndMs = script.sourceEndMs;
      if (result_) result_(result);
    });
    return true;
  }

  void Stop() override {
    {
      std::lock_guard<std::mutex> guard(stopMutex_);
      stopped_ = true;
    }
    stopCondition_.notify_all();
    Join();
  }

  bool CanCreatePartialFile(std::shared_ptr<IEncoderConfig>) override { return log_->canPartial; }

  bool CreatePartialFile(std::shared_ptr<IEncoderConfig>) override {
    ++log_->partialFiles;
    Join();
    thread_ = std::thread([this] {
      EncoderResult result;
      result.video = AVEncoderRet(7, "");
      result.audio = AVEncoderRet(7, "");
      if (result_) result_(result);
    });
    return true;
  }

 private:
  void Join() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  }

  std::shared_ptr<ExporterLog> log_;
  std::string stage_;
  std::function<void()> started_;
  std::function<void(EncodeProgress)> progress_;
  std::function<void(EncoderResult)> result_;
  std::thread thread_;
  std::mutex stopMutex_;
  std::condition_variable stopCondition_;
  bool stopped_ = false;
};

// A fresh log; the exports of task runs from here on are TestExporters copying sourceFile.
inline std::shared_ptr<ExporterLog> UseTestExporter(const std::string& sourceFile) {
  auto log = std::make_shared<ExporterLog>();
  log->sourceFile = sourceFile;
  EnhanceTask::SetExporterFactory([log] { return std::make_unique<TestExporter>(log); });
  return log;
}

// Task runs for a test: the common export folder inside folder, short pauses between passes,
// test exporters copying sourceFile (their log returned). EndTestRuns puts the defaults back.
inline std::shared_ptr<ExporterLog> StartTestRuns(const std::string& folder, const std::string& sourceFile) {
  AppData();
  EnhanceTask::ResetCommonExportPath();
  EnhanceTask::SetCommonExportPath(folder + "/common");
  EnhanceTask::SetRunPauses(120000, 1, 1);
  return UseTestExporter(sourceFile);
}

inline void EndTestRuns() {
  EnhanceTask::SetExporterFactory({});
  EnhanceTask::SetCallbacks({}, {}, {});
  EnhanceTask::SetExportFolderCallback({});
  EnhanceTask::ResetCommonExportPath();
  EnhanceTask::SetRunPauses(120000, 200, 1000);
}

// Records a task's events and answers its model requests from a thread of its own (a listener
// must not call back into the sender). answerModels false leaves requests unanswered.
class EventRecorder {
 public:
  explicit EventRecorder(bool answerModels = true) : answer_(answerModels) {
    sender_ = CreateEventManager<EventManagerSender>();
    sender_->Add(&EventRecorder::Listen, this, "test");
    answerer_ = std::thread([this] { AnswerLoop(); });
  }
  ~EventRecorder() {
    // A wired task keeps a handle to itself until its list lets go of it; here the recorder is
    // the list.
    for (const auto& attached : attached_) {
      if (auto task = attached.lock()) task->ClearEventTargets();
    }
    {
      std::lock_guard<std::mutex> guard(mutex_);
      exit_ = true;
    }
    condition_.notify_all();
    answerer_.join();
  }

  std::shared_ptr<EventManagerSender> Sender() const { return sender_; }
  // Called on the answering thread with each request's operations before they go back (the
  // model manager's part: the real stages need their model sources).
  void SetModelFiller(std::function<void(ExportModels&)> filler) {
    std::lock_guard<std::mutex> guard(mutex_);
    filler_ = std::move(filler);
  }
  // Listens to a task list's events instead (its own sender stays unused).
  template <typename Manager>
  void ListenTo(Manager& manager) {
    manager.AddTaskChangeListener(this, &EventRecorder::Listen);
  }
  // (kind, task count) of every list change, in order.
  std::vector<std::pair<int, size_t>> Changes() {
    std::lock_guard<std::mutex> guard(mutex_);
    return changes_;
  }
  std::vector<std::shared_ptr<EventParams>> ChangeEvents() {
    std::lock_guard<std::mutex> guard(mutex_);
    return changeEvents_;
  }
  int ManagerStates() {
    std::lock_guard<std::mutex> guard(mutex_);
    return managerStates_;
  }
  // (noTaskPicked, hasUnfinishedTasks) of each manager cycle, in order.
  std::vector<std::pair<bool, bool>> ManagerFlags() {
    std::lock_guard<std::mutex> guard(mutex_);
    return managerFlags_;
  }
  void Attach(const std::shared_ptr<EnhanceTask>& task, std::function<void()> change = {}) {
    task->SetEventTargets(sender_, task, std::move(change));
    attached_.push_back(task);
  }

  std::vector<int> States() {
    std::lock_guard<std::mutex> guard(mutex_);
    return states_;
  }
  std::vector<std::pair<int, std::string>> Errors() {
    std::lock_guard<std::mutex> guard(mutex_);
    return errors_;
  }
  std::vector<float> Progress() {
    std::lock_guard<std::mutex> guard(mutex_);
    return progress_;
  }
  std::vector<double> Remaining() {
    std::lock_guard<std::mutex> guard(mutex_);
    return remaining_;
  }
  std::vector<float> Fps() {
    std::lock_guard<std::mutex> guard(mutex_);
    return fps_;
  }
  // The thumbnails delivered so far.
  std::vector<std::shared_ptr<TaskShotcutParams>> Shots() {
    std::lock_guard<std::mutex> guard(mutex_);
    return shots_;
  }
  // Waits until count thumbnails arrived (up to seconds).
  bool WaitForShots(size_t count, int seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    return condition_.wait_for(lock, std::chrono::seconds(seconds), [&] { return shots_.size() >= count; });
  }
  int ModelRequests() {
    std::lock_guard<std::mutex> guard(mutex_);
    return modelRequests_;
  }
  // Each request's effects, sorted: "pass" for the effect of the pass that asks, "later" for a
  // later pass's, "any" when the request names no pass.
  std::vector<std::vector<std::string>> RequestedEffects() {
    std::lock_guard<std::mutex> guard(mutex_);
    return requested_;
  }
  // Waits until the task has sent a model request (up to 5 s).
  bool WaitForModelRequest() {
    std::unique_lock<std::mutex> lock(mutex_);
    return condition_.wait_for(lock, std::chrono::seconds(5), [this] { return modelRequests_ > 0; });
  }

 private:
  static void Listen(void* self, std::shared_ptr<EventParams> params) {
    auto* recorder = static_cast<EventRecorder*>(self);
    std::lock_guard<std::mutex> guard(recorder->mutex_);
    if (auto state = std::dynamic_pointer_cast<TaskStateParams>(params)) recorder->states_.push_back(state->state);
    if (auto error = std::dynamic_pointer_cast<TaskErrorParams>(params)) {
      if (error->code != 0) recorder->errors_.emplace_back(error->code, error->message);
    }
    if (auto progress = std::dynamic_pointer_cast<TaskProgressParams>(params)) {
      if (progress->stage != 3) {
        recorder->progress_.push_back(progress->progress);
        recorder->remaining_.push_back(progress->remaining.Value());
        recorder->fps_.push_back(progress->fps);
      }
    }
    if (auto change = std::dynamic_pointer_cast<TaskChangeEvent>(params)) {
      recorder->changes_.emplace_back(change->kind, change->tasks.size());
      recorder->changeEvents_.push_back(params);
    }
    if (auto manager = std::dynamic_pointer_cast<TaskManagerStateEvent>(params)) {
      ++recorder->managerStates_;
      recorder->managerFlags_.emplace_back(manager->noTaskPicked, manager->hasUnfinishedTasks);
    }
    if (auto shot = std::dynamic_pointer_cast<TaskShotcutParams>(params)) {
      recorder->shots_.push_back(shot);
      recorder->condition_.notify_all();
    }
    if (auto request = std::dynamic_pointer_cast<TaskRequestModelParams>(params)) {
      ++recorder->modelRequests_;
      std::vector<std::string> effects;
      for (const auto& [effect, operations] : request->operations)
        effects.push_back(effect == request->pass ? "pass" : !request->pass ? "any" : "later");
      std::sort(effects.begin(), effects.end());
      recorder->requested_.push_back(effects);
      if (recorder->answer_) recorder->pending_.emplace_back(request->task, request->operations);
      recorder->condition_.notify_all();
    }
  }

  void AnswerLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      condition_.wait(lock, [this] { return exit_ || !pending_.empty(); });
      if (exit_) return;
      auto [task, operations] = pending_.front();
      pending_.erase(pending_.begin());
      std::function<void(ExportModels&)> filler = filler_;
      lock.unlock();
      if (filler) filler(operations);
      task->SetModelDownloadFinished(true, "", operations, 0);
      lock.lock();
    }
  }

  bool answer_;
  std::shared_ptr<EventManagerSender> sender_;
  std::vector<std::weak_ptr<EnhanceTask>> attached_;
  std::mutex mutex_;
  std::condition_variable condition_;
  bool exit_ = false;
  std::vector<int> states_;
  std::vector<std::pair<int, std::string>> errors_;
  std::vector<float> progress_;
  std::vector<double> remaining_;
  std::vector<float> fps_;
  int modelRequests_ = 0;
  std::vector<std::vector<std::string>> requested_;
  std::vector<std::shared_ptr<TaskShotcutParams>> shots_;
  std::function<void(ExportModels&)> filler_;
  std::vector<std::pair<int, size_t>> changes_;
  std::vector<std::shared_ptr<EventParams>> changeEvents_;
  int managerStates_ = 0;
  std::vector<std::pair<bool, bool>> managerFlags_;
  std::vector<std::pair<std::shared_ptr<EnhanceTask>, ExportModels>> pending_;
  std::thread answerer_;
};

}  // namespace taskfixture
