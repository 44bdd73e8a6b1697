#pragma once
// DecoderStateQuery: how a decoder asks its consumer whether it is consuming. The decoder
// registers its worker through Register; the consumer calls SecureThread::WakeWaiters on every
// registered worker when it starts running again, so a paused decoder moves on to the next
// range of a request.
//
// Threads: the callbacks are called on the decoder's threads (IsRunning with the decoder's
// thread mutex held: it must not call back into the decoder) and must be safe there.

#include <functional>

class SecureThread;

class DecoderStateQuery {
 public:
  // Not used by the media decoder; carried for consumers that report more state.
  std::function<void(int*)> getState;
  std::function<bool()> isRunning;
  // (worker, true) adds the worker to the consumer's wake-up set; (worker, false) removes it.
  std::function<void(SecureThread*, bool)> registerWorker;

  void Register(SecureThread* worker, bool add) const {
    if (registerWorker) registerWorker(worker, add);
  }
  // True when no callback is set.
  bool IsRunning() const { return isRunning ? isRunning() : true; }
};
