#pragma once
// AIInferenceService: the one worker that runs neural inference for every AI effect, and
// SignalSender, its companion that announces finished render targets to listeners.
//
// An effect's filter prepares a RenderTarget (RenderTarget::SetAIFrame) and hands it over with
// PushTarget, which blocks while 5 targets wait. The worker takes them in order, loads the
// target's model through ImageAI (kept loaded between targets), infers every unit and stores
// a result code on the target: 0 inferred, 1 dropped (stopping, replaced by a newer target of
// a latest-only tag, or invalid), 2 the model failed to load, 3 an inference failed (codes 2
// and 3 carry ImageAI's last error). Every target it accepts, cancels or drops gets a code, so
// a renderer waiting on one never hangs. A pushed target that awaits no inference makes the
// worker release the loaded model.
//
// A target whose outcome is already set when the worker comes to it, or between two of its
// units, was cancelled by its waiter (RenderTarget::SetInferFinished, as a stopped export does):
// its remaining units are dropped and the outcome stays as the waiter set it.
//
// Latest-only tags keep a real-time producer from building a backlog: a newer target of such a
// tag replaces its queued predecessors, and a target being inferred is abandoned between units
// once any latest-only target waits. A target's tag is its channel (RenderTarget::SetChannel):
// the preview asks on kPreviewChannel, which the player's environment set-up registers as
// latest-only; everything else, exports above all, asks on kExportChannel, which nothing
// replaces.
//
// Threads: producers call PushTarget from any thread; the worker "AIInferenceService" and the
// sender "InferenceSignalSender" run their own loops; one owner calls CancelPending then Stop
// at exit. Listeners run on the sender thread with the listener mutex held: they must not add
// or remove listeners.
// Lock order: the service's thread mutex, then the sender's thread mutex, then queue mutexes.
// All pushes into either queue happen under its thread's mutex, so a room check cannot be
// outraced and re-queueing during a rotation never waits.
// Shutdown order: CancelPending (sender ends, the running inference is aborted, the worker
// drops the rest of its target and ends, it and the queued targets get code 1), then Stop
// (drops the sender).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "SecureThread/SecureQueue.h"
#include "SecureThread/SecureThread.h"

class ImageAI;
class RenderTarget;

class SignalSender : public SecureThread {
 public:
  using Listener = std::function<void(std::shared_ptr<RenderTarget>)>;

  static constexpr uint64_t kCapacity = 10;

  // Starts the "InferenceSignalSender" thread.
  SignalSender();
  // Stops without waiting, drops the queue, joins.
  ~SignalSender() override;

  // Queues a finished target; blocks while 10 wait. Once the sender is stopping, the target is
  // marked 1 (over any earlier code) and dropped. Null is ignored.
  void Push(std::shared_ptr<RenderTarget> target);
  // One callback per owner key; a key already present keeps its callback.
  void AddListener(const void* owner, Listener listener);
  void RemoveListener(const void* owner);
  // Ends the thread (for good) and marks every still-queued target 1.
  void CancelPending();

 protected:
  void Run() override;
  bool HasWork() override;
  bool CanContinue() override;

 private:
  SecureQueue<RenderTarget> queue_{kCapacity};
  std::shared_ptr<RenderTarget> currentTarget_;  // written under the thread mutex

  // Guards listeners_; held while they are called.
  std::mutex listenerMutex_;
  std::map<const void*, Listener> listeners_;
};

class AIInferenceService : public SecureThread {
 public:
  static constexpr uint64_t kCapacity = 5;
  static constexpr uint64_t kExportChannel = 0;
  static constexpr uint64_t kPreviewChannel = 1;

  // The process-wide service over ImageAI::Instance(), started on first use.
  static AIInferenceService& Instance();

  // Starts the sender, then the "AIInferenceService" worker. Tests pass their own ImageAI,
  // which must outlive the service.
  explicit AIInferenceService(ImageAI& imageAI);
  // Ends the worker (after its current target), marks the queued targets 1, drops the sender.
  ~AIInferenceService() override;

  // Queues a prepared target; see the class comment. Null is ignored; once the service is
  // stopping the target is marked 1 and not queued.
  void PushTarget(std::shared_ptr<RenderTarget> target);
  // There is no removal.
  void AddLatestOnlyTag(uint64_t tag);
  bool IsLatestOnlyTag(uint64_t tag);
  // Null after Stop; callers test it.
  SignalSender* GetSignalSender();
  // Ends both threads for good, aborting the running inference, and marks the current and every
  // queued target 1.
  void CancelPending();
  // Final release after CancelPending: marks anything still queued, drops the sender.
  void Stop();

 protected:
  void Run() override;
  bool HasWork() override;
  bool CanContinue() override;

 private:
  void InferTarget(const std::shared_ptr<RenderTarget>& target);
  // Between units: true when the current target is of a latest-only tag and a latest-only
  // target waits. detailedLog is set for targets of latest-only tags.
  bool IsSuperseded(bool& detailedLog);
  // Hands a finished target to the sender, if there is one.
  void Announce(const std::shared_ptr<RenderTarget>& target);
  // Marks every queued target 1 and empties the queue. Thread mutex held.
  void DropQueuedLocked(bool announce);

  ImageAI& imageAI_;  // outlives the service

  // Guarded by the thread mutex (SecureThread::Lock), as are the queue's contents.
  SecureQueue<RenderTarget> queue_{kCapacity};
  std::shared_ptr<RenderTarget> currentTarget_;
  std::set<uint64_t> latestOnlyTags_;
  std::unique_ptr<SignalSender> signalSender_;
};
