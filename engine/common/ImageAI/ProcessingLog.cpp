/*
 * Collects stage durations and model details in one record and passes it, or a message, to the
 * application's callbacks. StartTime and EndTime work on one stopwatch per span type, and EndTime
 * copies the elapsed time into the matching field. The record is not cleared between frames, so a
 * span that did not end during a frame shows its earlier value.
 */
#include "common/ImageAI/ProcessingLog.h"

#include <utility>

#include "Base/Stopwatch.h"
#include "common/ImageAI/ImageAIPlatform.h"
#include "common/ImageAI/ModelKey.h"

ProcessingLog& ProcessingLog::Instance() {
  static ProcessingLog instance;
  return instance;
}

ProcessingLog::ProcessingLog() = default;
ProcessingLog::~ProcessingLog() = default;

void ProcessingLog::StartTime(TimeType type) {
  // Tested before the lock, so a call already past this point still finishes after Disable.
  if (!enabled_.load()) return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::shared_ptr<Stopwatch>& timer = timers_[type];
  if (!timer) timer = std::make_shared<Stopwatch>();
  timer->Start();
}

void ProcessingLog::EndTime(TimeType type) {
  if (!enabled_.load()) return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto found = timers_.find(type);
  int elapsedMs = (found != timers_.end() && found->second) ? static_cast<int>(found->second->Elapsed()) : 0;
  switch (type) {
    case PreInference: info_.preInferenceMs = elapsedMs; break;
    case Inference: info_.inferenceMs = elapsedMs; break;
    case PostInferenceWait: info_.postWaitMs = elapsedMs; break;
    case PostInferenceHandle: info_.postHandleMs = elapsedMs; break;
    case FrameOutput: info_.frameOutputMs = elapsedMs; break;
    default: break;
  }
  // Runs after the switch, so the published record already holds this frame's own frameOutputMs.
  if (type == FrameOutput && infoCallback_) {
    // A copy, so that a callback replacing itself does not destroy the running function.
    std::function<void(Info)> callback = infoCallback_;
    callback(info_);
  }
}

void ProcessingLog::SetModelInfo(const ModelKey& key) {
  if (!enabled_.load()) return;
  std::string platformName = ImageAIPlatformName(key.Platform());
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  info_.platformName = std::move(platformName);
  info_.modelKey = key.String();
  info_.modelInWidth = key.ModelInWidth();
  info_.modelInHeight = key.ModelInHeight();
}

void ProcessingLog::SetFPS(const ValueKey& fps) {
  if (!enabled_.load()) return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  info_.fps = fps;
}

void ProcessingLog::SendMessage(const std::string& text, int level) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // No test of enabled_ here: messages must pass after Disable.
  if (!messageCallback_) return;
  std::function<void(Message)> callback = messageCallback_;  // see EndTime
  callback(Message{level, text});
}

ProcessingLog::Info ProcessingLog::GetInfo() {
  if (!enabled_.load()) return Info{};
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return info_;
}

void ProcessingLog::SetInfoCallback(std::function<void(Info)> callback) {
  // Callbacks run under the same mutex, so this waits for one running on another thread; once it
  // returns, the old function is no longer being called there.
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  infoCallback_ = std::move(callback);
}

void ProcessingLog::SetMessageCallback(std::function<void(Message)> callback) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  messageCallback_ = std::move(callback);
}

// Leaves the record in place, but GetInfo answers a default one from now on.
void ProcessingLog::Disable() { enabled_.store(false); }
