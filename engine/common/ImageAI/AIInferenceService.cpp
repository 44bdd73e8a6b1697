/*
 * Runs AI inference on queued render targets in one worker thread and reports finished targets to
 * listeners from a second thread. PushTarget queues a target; the worker loads its model, infers
 * its units in turn, stores a result code in the target and passes it to SignalSender, which calls
 * the listeners. The codes are 0 for success, 1 for dropped or unusable, 2 for a failed model load
 * and 3 for a failed inference. Each thread class guards its queue and current target with its own
 * mutex. The worker uses the sender, so it has to end first.
 */
#include "common/ImageAI/AIInferenceService.h"

#include <exception>
#include <string>
#include <utility>

#include "Base/LogSink.h"
#include "common/ImageAI/ImageAI.h"
#include "common/ImageAI/ImageAIInferenceData.h"
#include "common/ImageAI/ModelSource.h"
#include "common/RenderTarget.h"

// ---------------------------------------------------------------------------------------------
// SignalSender

SignalSender::SignalSender() { Start("InferenceSignalSender"); }

// Run uses the queue and the listeners, so the thread must have ended before these members are
// destroyed.
SignalSender::~SignalSender() {
  Stop(false);
  queue_.Enabled(false);
  Join();
}

// Blocks the caller while the queue is full. If the wait ends because ShouldWake holds, the target
// is not queued and gets code 1, and no listener hears of it.
void SignalSender::Push(std::shared_ptr<RenderTarget> target) {
  if (!target) return;
  Lock();
  WaitLocked([this] { return ShouldWake() || !queue_.Full(); });
  if (ShouldWake()) {
    target->SetInferFinished(1, "");
  } else {
    queue_.Push(std::move(target));  // room was checked under the mutex every push takes
  }
  UnlockAndNotify();
}

void SignalSender::AddListener(const void* owner, Listener listener) {
  std::lock_guard<std::mutex> lock(listenerMutex_);
  listeners_.emplace(owner, std::move(listener));
}

// Run calls listeners with this mutex held, so once this returns the owner's listener is no longer
// running and will not be called again. Calling it from inside a listener would lock the mutex
// twice.
void SignalSender::RemoveListener(const void* owner) {
  std::lock_guard<std::mutex> lock(listenerMutex_);
  listeners_.erase(owner);
}

// The thread is ended first; what is left in the queue then gets code 1 without a call to the
// listeners.
void SignalSender::CancelPending() {
  Exit(true);
  Lock();
  while (!queue_.Empty()) {
    if (std::shared_ptr<RenderTarget> target = queue_.Pop()) target->SetInferFinished(1, "");
  }
  UnlockAndNotify();
}

bool SignalSender::HasWork() { return !queue_.Empty(); }

// Moves the next target into currentTarget_, where Run picks it up.
bool SignalSender::CanContinue() {
  if (queue_.Empty()) return false;
  currentTarget_ = queue_.Pop();
  return true;
}

void SignalSender::Run() {
  while (!IsStopRequested() && WaitForWork()) {
    Lock();
    // Moved out, not copied, so the sender keeps no finished target alive while it waits for the
    // next one.
    std::shared_ptr<RenderTarget> target = std::move(currentTarget_);
    UnlockAndNotify();
    // A target still pending was never meant to be announced.
    if (!target || target->GetInferState(nullptr) < 0) continue;
    std::lock_guard<std::mutex> lock(listenerMutex_);
    for (auto& [owner, listener] : listeners_) {
      if (listener) listener(target);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// AIInferenceService

AIInferenceService& AIInferenceService::Instance() {
  static AIInferenceService instance(ImageAI::Instance());
  return instance;
}

// The sender is created in the initialiser list, before Start, so the worker finds it from its
// first target on.
AIInferenceService::AIInferenceService(ImageAI& imageAI)
    : imageAI_(imageAI), signalSender_(std::make_unique<SignalSender>()) {
  Start("AIInferenceService");
}

AIInferenceService::~AIInferenceService() {
  Exit(false);
  // Waiters on queued targets would wait for ever: they get code 1 before the queue closes.
  Lock();
  DropQueuedLocked(false);
  UnlockAndNotify();
  queue_.Enabled(false);
  Join();
  // Only after the join, because the worker announces its targets through the sender.
  signalSender_.reset();
}

// Blocks the caller while the queue is full. On a latest-only channel a new target replaces the
// waiting ones of that channel: with A1, B1, C1 queued, pushing A2 gives A1 code 1 and leaves B1,
// C1, A2.
void AIInferenceService::PushTarget(std::shared_ptr<RenderTarget> target) {
  if (!target) return;
  Lock();
  WaitLocked([this] { return ShouldWake() || !queue_.Full(); });
  if (ShouldWake()) {
    UnlockAndNotify();
    target->SetInferFinished(1, "");
    return;
  }
  if (latestOnlyTags_.count(target->GetChannel()) != 0) {
    // The queue is only ever pushed under this mutex: re-queueing never waits.
    for (uint64_t n = queue_.Size(); n > 0; --n) {
      std::shared_ptr<RenderTarget> queued = queue_.Pop();
      if (queued->GetChannel() == target->GetChannel()) {
        queued->SetInferFinished(1, "");
        if (signalSender_) signalSender_->Push(queued);
      } else {
        queue_.Push(std::move(queued));
      }
    }
  }
  queue_.Push(std::move(target));
  UnlockAndNotify();
}

// Targets already queued are not touched here; they are dropped by the next push on that channel.
void AIInferenceService::AddLatestOnlyTag(uint64_t tag) {
  Lock();
  latestOnlyTags_.insert(tag);
  UnlockAndNotify();
}

bool AIInferenceService::IsLatestOnlyTag(uint64_t tag) {
  Lock();
  bool found = latestOnlyTags_.count(tag) != 0;
  UnlockAndNotify();
  return found;
}

// The pointer is borrowed: the service owns the sender, and Stop or the destructor ends its life.
// Null after Stop.
SignalSender* AIInferenceService::GetSignalSender() {
  Lock();
  SignalSender* sender = signalSender_.get();
  UnlockAndNotify();
  return sender;
}

void AIInferenceService::CancelPending() {
  // The sender is ended first, so the targets dropped below are not announced, only marked with
  // code 1 for whoever waits on them.
  if (SignalSender* sender = GetSignalSender()) sender->CancelPending();
  // A quit must not wait for the running inference (a super-resolution frame on the processor
  // takes minutes): the worker is told to end, then the running call is ended, then joined.
  Exit(false);
  imageAI_.AbortInference();
  Exit(true);
  Lock();
  DropQueuedLocked(false);
  UnlockAndNotify();
}

void AIInferenceService::Stop() {
  // The worker reads the sender without owning it: it must have ended before the sender goes.
  Exit(true);
  Lock();
  DropQueuedLocked(true);
  queue_.Clear();
  currentTarget_.reset();
  // Taken out under the mutex, so Announce and GetSignalSender find either a whole sender or null.
  // Its destructor joins a thread and runs after the mutex is released.
  std::unique_ptr<SignalSender> sender = std::move(signalSender_);
  UnlockAndNotify();
  sender.reset();
}

// The caller holds the service mutex. Every queued target gets code 1, which releases its waiter;
// announce decides whether the listeners are told too.
void AIInferenceService::DropQueuedLocked(bool announce) {
  while (!queue_.Empty()) {
    std::shared_ptr<RenderTarget> target = queue_.Pop();
    if (!target) continue;
    target->SetInferFinished(1, "");
    if (announce && signalSender_) signalSender_->Push(target);
  }
}

bool AIInferenceService::HasWork() { return !queue_.Empty(); }

bool AIInferenceService::CanContinue() {
  if (queue_.Empty()) return false;
  currentTarget_ = queue_.Pop();
  return true;
}

void AIInferenceService::Run() {
  while (!IsStopRequested() && WaitForWork()) {
    Lock();
    // Copied, not moved: IsSuperseded reads currentTarget_ between units to learn the running
    // target's channel.
    std::shared_ptr<RenderTarget> target = currentTarget_;
    UnlockAndNotify();
    if (!target) continue;
    try {
      InferTarget(target);
    } catch (const std::exception& e) {
      // The worker serves every later target: one failure must not end it or leave a waiter.
      LogPrint(LOG_ERR, __FILE__, __LINE__, "Inference failed:%s", e.what());
      target->SetInferFinished(3, e.what());
      Announce(target);
    }
  }
}

// The result must be set before this call, as SignalSender::Run skips a target whose state is
// still negative. Does nothing once Stop has taken the sender.
void AIInferenceService::Announce(const std::shared_ptr<RenderTarget>& target) {
  Lock();
  if (signalSender_) signalSender_->Push(target);
  UnlockAndNotify();
}

bool AIInferenceService::IsSuperseded(bool& detailedLog) {
  detailedLog = false;
  Lock();
  bool superseded = false;
  if (currentTarget_ && latestOnlyTags_.count(currentTarget_->GetChannel()) != 0) {
    // Set for a latest-only target whether or not it is superseded, so the caller logs timings for
    // such targets alone.
    detailedLog = true;
    // Rotated in place: the order of the queue stays as it was.
    for (uint64_t n = queue_.Size(); n > 0; --n) {
      std::shared_ptr<RenderTarget> queued = queue_.Pop();
      if (latestOnlyTags_.count(queued->GetChannel()) != 0) superseded = true;
      queue_.Push(std::move(queued));
    }
  }
  UnlockAndNotify();
  return superseded;
}

// Loads the model once per target, then infers its units in order, writing the outputs into the
// target's own data. Between units it checks whether to give up, so a drop normally takes effect
// at the next unit, not in the middle of one.
void AIInferenceService::InferTarget(const std::shared_ptr<RenderTarget>& target) {
  std::shared_ptr<ModelSource> source;
  std::shared_ptr<ImageAIInferenceDataVec> data;
  target->GetOutputs(source, data);
  if (!source || !data || !IsValidInferenceData(*data)) {
    imageAI_.ReleaseModel();
    target->SetInferFinished(1, "");
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Invalid frame for ai infer service");
    return;
  }

  const std::string keyText = source->Key().Describe();
  // Cancelled by its waiter (a stopped export) while queued: nothing to infer.
  if (target->IsInferFinished()) {
    // Announced without setting a code, so the result its waiter stored is kept.
    Announce(target);
    return;
  }
  if (!imageAI_.LoadModel(source)) {
    std::string error = imageAI_.GetLastError();
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Load Model Error: %s \\n%s", error.c_str(), keyText.c_str());
    target->SetInferFinished(2, error);
    Announce(target);
    return;
  }

  const int count = static_cast<int>(data->items.size());
  for (int i = 0; i < count; ++i) {
    ImageAIInferenceData& unit = *data->items[static_cast<size_t>(i)];
    bool detailedLog = false;
    if (IsSuperseded(detailedLog)) {
      target->SetInferFinished(1, "");
      Announce(target);
      return;
    }
    // The service is ending: the rest of the frame is dropped.
    if (IsStopRequested()) {
      target->SetInferFinished(1, "");
      Announce(target);
      return;
    }
    // Its waiter gave up on it (a stop): the frame's remaining tiles are dropped.
    if (target->IsInferFinished()) {
      LogPrint(LOG_INFO, __FILE__, __LINE__, "[Local Service]Cancelled target dropped at unit %d/%d", i + 1, count);
      Announce(target);
      return;
    }
    if (detailedLog) LogPrint(LOG_INFO, __FILE__, __LINE__, "[Local Service]Start inference: %s", keyText.c_str());
    int64_t startMs = NowMilliseconds();
    bool ok = imageAI_.DoInference(&unit.inputs, &unit.outputs);
    if (detailedLog) {
      LogPrint(LOG_INFO, __FILE__, __LINE__, "[Local Service]Inference(RGB) %s, Duration: %lldms, %d/%d",
               ok ? "succeeded" : "failed", static_cast<long long>(NowMilliseconds() - startMs), i + 1, count);
    }
    if (!ok && IsStopRequested()) {
      // Ended by CancelPending, not by the model.
      target->SetInferFinished(1, "");
      Announce(target);
      return;
    }
    if (!ok) {
      std::string error = imageAI_.GetLastError();
      LogPrint(LOG_ERR, __FILE__, __LINE__, "Inference failed:%s \n%s", error.c_str(), keyText.c_str());
      target->SetInferFinished(3, error);
      Announce(target);
      return;
    }
    // The second pass is optional and runs only when the unit has both second inputs and second
    // outputs.
    if (!unit.secondInputs.empty() && !unit.secondOutputs.empty() &&
        !imageAI_.DoInference(&unit.secondInputs, &unit.secondOutputs)) {
      std::string error = imageAI_.GetLastError();
      LogPrint(LOG_ERR, __FILE__, __LINE__, "Inference failed: %s \n%s", error.c_str(), keyText.c_str());
      target->SetInferFinished(3, error);
      Announce(target);
      return;
    }
  }
  // Reached only when every unit succeeded, so code 0 means the whole frame is done.
  target->SetInferFinished(0, "");
  Announce(target);
}
