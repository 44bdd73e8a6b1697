#pragma once
// Pipeline::FrameQueue: a bounded, blocking queue of frames ordered by frame index, with a done
// index: every index up to and including it is complete, so no further content frame for it is
// accepted and consumers asking for it get a marker once no queued frame at or below it remains.
// The done index moves forward when a marker (or null) is pushed for an index, and when a
// content frame with a higher index than the last one is appended (several frames may share an
// index, such as the tiles of one picture).
//
// Disabling empties the queue, forgets both indices, refuses every content push and ends every
// wait (null from the blocking PopFrame, markers from the indexed pops). Enabling a disabled
// queue, or Reset, opens it again empty and with no indices: markers that arrived while it was
// disabled belonged to the run that was stopped.
//
// Threads: any number of producers and consumers. A registered worker (RegisterExtraCV) is
// woken after every change, after this queue's mutex is released and through the worker's own
// mutex; the worker's mutex may be held while calling into this queue, never the reverse.
// Frames are dropped under this queue's mutex: a frame's destructor must not use this queue.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "SecureThread/PipelineFrame.h"

class SecureThread;

namespace Pipeline {

class FrameQueue {
 public:
  explicit FrameQueue(uint64_t capacity);
  ~FrameQueue();

  FrameQueue(const FrameQueue&) = delete;
  FrameQueue& operator=(const FrameQueue&) = delete;

  // The worker whose condition variable is woken with the queue's own; null detaches it.
  void RegisterExtraCV(SecureThread* worker);

  // A null or flagged frame completes index (and everything below); it never waits and is never
  // stored, even on a disabled queue. A content frame is stamped with index and waits for room;
  // false when it is refused (queue disabled, or index already done).
  bool Push(uint64_t index, std::shared_ptr<Frame> frame);
  void PushEnd(uint64_t index);

  // Waits for a frame; null when the queue is disabled.
  std::shared_ptr<Frame> PopFrame();
  // The next frame at or after index (older frames are dropped), or a marker once index is
  // done. Never null.
  std::shared_ptr<Frame> PopFrame(uint64_t index);
  // The front frame whatever its index, or a marker once index is done. Never null.
  std::shared_ptr<Frame> PopFrameTo(uint64_t index);

  // Typed pops: a marker, a null or a frame of another type becomes a new default T whose flag
  // is set. Never null.
  template <typename T>
  std::shared_ptr<T> Pop() {
    return AsType<T>(PopFrame());
  }
  template <typename T>
  std::shared_ptr<T> Pop(unsigned long long index) {
    return AsType<T>(PopFrame(index));
  }
  template <typename T>
  std::shared_ptr<T> PopTo(unsigned long long index) {
    return AsType<T>(PopFrameTo(index));
  }

  // Takes effect for the next push; frames already held stay.
  void SetCapacity(uint64_t capacity);
  void SetEnabled(bool enable);
  bool IsEnabled() const;
  // Drops every frame, forgets both indices and enables the queue.
  void Reset();

  bool Empty() const;
  bool Full() const;
  // Nothing more to wait for at or below index: the queue is disabled, or IsComplete(index).
  bool IsDone(uint64_t index) const;
  // A done index exists, index is at most the done index, and no queued frame is at or below
  // index.
  bool IsComplete(uint64_t index) const;
  // IsDone(index), or a queued frame has exactly this index.
  bool HasFrame(uint64_t index) const;
  // A frame with this index or a higher one has been appended.
  bool HasPushed(uint64_t index) const;

  // Wakes the queue's waiters and the registered worker's; takes no lock of this queue and must
  // not be called while holding it.
  void NotifyAll();

 private:
  template <typename T>
  static std::shared_ptr<T> AsType(const std::shared_ptr<Frame>& frame) {
    std::shared_ptr<T> typed = std::dynamic_pointer_cast<T>(frame);
    if (!typed) {
      typed = std::make_shared<T>();
      typed->SetFlag(true);
    }
    return typed;
  }

  bool IsDoneLocked(uint64_t index) const;
  bool IsCompleteLocked(uint64_t index) const;
  bool IsRefusedLocked(uint64_t index) const;
  void RaiseDoneLocked(uint64_t index);
  void DropAllLocked();
  // Called with mutex_ released (lock order: worker first, then queue).
  void WakeExtra();

  // Guards every field below but extraWorker_, which is also read without it.
  mutable std::mutex mutex_;
  std::condition_variable condition_;
  std::atomic<SecureThread*> extraWorker_{nullptr};  // not owned
  bool enabled_ = true;
  std::deque<std::shared_ptr<Frame>> frames_;  // in the order of their indices as pushed
  uint64_t capacity_;
  std::optional<uint64_t> lastIndex_;  // index of the most recently appended frame
  std::optional<uint64_t> doneIndex_;  // only grows until disabled or reset
};

}  // namespace Pipeline
