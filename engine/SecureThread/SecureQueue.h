#pragma once
// SecureQueue<T>: a bounded, blocking first-in-first-out queue of shared pointers that worker
// threads hand work through.
//
// Besides its items it knows whether it is enabled (a disabled queue drops its items, refuses
// pushes, answers pops at once with null and wakes every waiter: this is how an owner unblocks
// a producer and a consumer before stopping them) and whether the producer has ended its input
// (push finished, set by pushing null; the consumer still drains the remaining items and then
// gets null). Null is never stored.
//
// A worker (SecureThread) can be registered so that every change also wakes the waiters of its
// condition variable: its WaitForWork and WaitUntilIdle notice the queue. The worker is woken
// after this queue's mutex is released and through the worker's own mutex (unless the calling
// thread holds it already), so a worker that has just found the queue empty under its mutex
// cannot miss the wake-up.
//
// Threads: any number of producers and consumers. Lock order: a registered worker's mutex may
// be held while calling any operation here; this queue's mutex is never held while the worker's
// is taken. Items are dropped under this queue's mutex: their destructors must not use it.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <queue>
#include <utility>

#include "SecureThread/SecureThread.h"

template <typename T>
class SecureQueue {
 public:
  explicit SecureQueue(uint64_t capacity = std::numeric_limits<uint64_t>::max()) : capacity_(capacity) {}
  // Drops the items without waking anybody.
  ~SecureQueue() = default;

  SecureQueue(const SecureQueue&) = delete;
  SecureQueue& operator=(const SecureQueue&) = delete;

  // The worker whose condition variable is woken with the queue's own; null detaches it. Detach
  // before the worker is destroyed, and only while no other thread uses the queue.
  void RegisterExtraCV(SecureThread* worker) {
    std::lock_guard<std::mutex> lock(mutex_);
    extraWorker_.store(worker);
  }

  void SetCapacity(uint64_t capacity) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      capacity_ = capacity;
      condition_.notify_all();
    }
    WakeExtra();
  }

  // Waits for room (a null item never waits). Appends a non-null item, or marks the end of input
  // for null. False, without waking anybody, when the queue is disabled or already finished.
  bool Push(std::shared_ptr<T> item) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      condition_.wait(lock, [&] { return !enabled_ || pushFinished_ || !item || items_.size() < capacity_; });
      if (!enabled_ || pushFinished_) return false;
      if (item) {
        items_.push(std::move(item));
      } else {
        pushFinished_ = true;
      }
      condition_.notify_all();
    }
    WakeExtra();
    return true;
  }

  // Waits for an item, the end of input or a disable. Null when the queue is disabled, or
  // finished and drained.
  std::shared_ptr<T> Pop() {
    std::shared_ptr<T> item;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      condition_.wait(lock, [&] { return !enabled_ || pushFinished_ || !items_.empty(); });
      if (enabled_ && !items_.empty()) {
        item = std::move(items_.front());
        items_.pop();
      }
      condition_.notify_all();
    }
    WakeExtra();
    return item;
  }

  // As Pop, but the item stays queued and nobody is woken.
  std::shared_ptr<T> Get() {
    std::unique_lock<std::mutex> lock(mutex_);
    condition_.wait(lock, [&] { return !enabled_ || pushFinished_ || !items_.empty(); });
    if (!enabled_ || items_.empty()) return nullptr;
    return items_.front();
  }

  uint64_t Size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_.size();
  }
  bool Empty() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_.empty();
  }
  bool Full() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_.size() >= capacity_;
  }

  // Drops every item; enabled and push finished stay as they are.
  void Clear() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      while (!items_.empty()) items_.pop();
      condition_.notify_all();
    }
    WakeExtra();
  }

  // Enabling opens the queue again (push finished cleared); disabling drops every item, marks
  // push finished and wakes every waiter.
  void Enabled(bool enable) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      enabled_ = enable;
      pushFinished_ = !enable;
      if (!enable) {
        while (!items_.empty()) items_.pop();
      }
      condition_.notify_all();
    }
    WakeExtra();
  }

  // Wakes the queue's own waiters and the registered worker's; takes no lock of this queue.
  // Must not be called while holding this queue's mutex.
  void NotifyAll() {
    condition_.notify_all();
    WakeExtra();
  }

  bool IsPushFinished() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pushFinished_;
  }
  bool IsPopFinished() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pushFinished_ && items_.empty();
  }

  // Queues of decoded media frames only: whether pts lies between the time stamps of the front
  // and the back frame, both included, in whichever order the frames were queued (the decoder
  // queues them in rising order). False for an empty queue. The decoder asks it before seeking.
  // The constraint names a parameter of its own so that it is checked where the call is, with
  // the frame type complete (clang checks a plain member's constraint when the queue's class is
  // made, which may be where the frame type is only declared).
  template <typename Frame = T>
  bool IsPtsWithin(int64_t pts) const
    requires requires(const Frame& frame) { frame.GetPts(); }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (items_.empty()) return false;
    int64_t front = items_.front()->GetPts();
    int64_t back = items_.back()->GetPts();
    return std::min(front, back) <= pts && pts <= std::max(front, back);
  }

 private:
  // Called with this queue's mutex released (lock order: worker first, then queue).
  void WakeExtra() {
    if (SecureThread* worker = extraWorker_.load()) worker->WakeWaiters();
  }

  // Guards every field below but extraWorker_, which is also read without it.
  mutable std::mutex mutex_;
  std::condition_variable condition_;  // pushers waiting for room, poppers waiting for items
  std::atomic<SecureThread*> extraWorker_{nullptr};  // not owned
  bool enabled_ = true;
  bool pushFinished_ = false;
  std::queue<std::shared_ptr<T>, std::deque<std::shared_ptr<T>>> items_;  // oldest first
  uint64_t capacity_;  // full at this many items
};
