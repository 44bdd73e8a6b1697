#pragma once
// SimpleDecoder: the worker ("Video Simple Decoder" or "Audio Simple Decoder") that starts the
// decode pipeline for the newest seek request of one stream, with the frames going into the
// request's SimpleSource, and publishes the state the pipeline queries: held after a Seek,
// running after a Resume. Superseded requests and requests that cannot start leave the end
// marker of their serial in their source's queue, so a consumer never waits for them.
//
// The video decoder takes no newer request until the consumer has acknowledged the current one
// (or the source is disabled); the audio decoder does not wait.
//
// Threads: Seek, Resume and Stop from the owner's thread; Run on the worker; the state query's
// functions on the pipeline's threads. Shutdown: Stop (or the destructor) wakes a worker waiting
// for an acknowledgement, joins it, drops the requests and stops the pipeline.
// Lock order: the thread mutex, then a source's mutex; stateMutex_ is never held while taking
// either, nor while waking the pipeline's workers.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>

#include "Base/TimeKey.h"
#include "Decoder/DecoderStateQuery.h"
#include "SecureThread/SecureThread.h"

class FileHandle;
class IDecoder;
class SimpleSource;

// 1 running; any other value held.
using DecoderState = int32_t;

class SimpleDecoder : public SecureThread {
 public:
  struct Target {
    std::shared_ptr<SimpleSource> source;  // empty: no request
    uint64_t serial = 0;
    TimeKey start{0.0};  // ms of block time
    TimeKey end{0.0};    // 0 or less: to the end of the block
  };

  struct Task : Target {
    DecoderState state = 0;
    bool pending = true;  // a decode must be started for it
  };

  // type: 0 video, anything else audio. An export's decoder keeps large pictures within a memory
  // budget (DecodeOptions::memoryBudget).
  explicit SimpleDecoder(int type, bool forExport = false);
  ~SimpleDecoder() override;

  void Seek(const Target& target);
  void Resume();
  void Stop();
  DecoderStateQuery MakeStateQuery();

  DecoderState GetState();

 protected:
  void Run() override;
  bool HasWork() override;
  bool CanContinue() override;

 private:
  void StartDecoding();
  void PublishState();
  bool IsStateRunning();
  void RegisterStateListener(SecureThread* worker, bool add);

  const int type_;
  const bool forExport_;
  // Set while the worker waits for an acknowledgement; Stop sets it before waking that wait.
  std::atomic<bool> abortWait_{false};

  // Guarded by the thread mutex (currentTask_ written under it, read by the worker without).
  std::deque<std::shared_ptr<Task>> tasks_;
  std::shared_ptr<Task> lastTask_;
  std::shared_ptr<Task> currentTask_;

  // Worker only, and Stop's callback once the worker has ended.
  std::shared_ptr<IDecoder> decoder_;
  std::shared_ptr<FileHandle> fileHandle_;

  // Guards waitingOn_: the source whose acknowledgement the worker waits for.
  std::mutex waitMutex_;
  std::shared_ptr<SimpleSource> waitingOn_;

  // Guards decoderState_ and stateListeners_.
  std::mutex stateMutex_;
  DecoderState decoderState_ = 0;
  std::set<SecureThread*> stateListeners_;
};
