#pragma once
// SecureQueue0<T, Release>: a bounded, blocking first-in-first-out queue of raw pointers that it
// owns while they are queued. Every item it drops or refuses is handed to Release (a free
// function taking T**, accepting null). Used for packets: SecureQueue0<AVPacket, &FreeAVPacket>.
//
// It knows the same conditions as SecureQueue<T> (enabled, push finished) and differs in that
// the end-of-input marker (null) also waits for room, a refused item is released only when
// asked, disabling can move the items into a store instead of releasing them, and no worker is
// registered with it.
//
// Threads: any number of producers and consumers. Push and Pop wake waiters only when they change
// what a waiter waits for (empty to not empty, full to not full, the end of input); every other
// change wakes all. With a wake batch above 1 (one producer, one consumer), a consumer waiting on
// the empty queue is woken only once that many items have gathered, and a producer waiting on
// the full queue only once that much room has: each side then runs through a batch per wake-up
// instead of waking the other per item. The first capacity items after the queue is enabled still
// wake a waiting consumer one by one, so a consumer that starts a new run (a decoder after a seek,
// which needs a few packets before its first frame) is not kept waiting for batches. Release runs
// with this queue's mutex held (for packets: lock order queue, then packet register) and must not
// use this queue.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <queue>

template <typename T, void (*Release)(T**)>
class SecureQueue0 {
 public:
  using Store = std::queue<T*, std::deque<T*>>;

  // wakeBatch is clamped to 1..capacity.
  explicit SecureQueue0(int capacity, int wakeBatch = 1)
      : capacity_(static_cast<uint32_t>(capacity)),
        wakeBatch_(static_cast<uint32_t>(std::clamp<int64_t>(wakeBatch, 1, std::max<int64_t>(capacity_, 1)))) {}
  // Releases every queued item and wakes every waiter.
  ~SecureQueue0() { Enabled(false, nullptr); }

  SecureQueue0(const SecureQueue0&) = delete;
  SecureQueue0& operator=(const SecureQueue0&) = delete;

  // Waits for room (also for null, the end-of-input marker) or a disable. Appends a non-null
  // item, or marks the end of input for null. False when the queue is disabled or finished; the
  // item is then released when releaseWhenRefused, else it stays the caller's.
  bool Push(T* item, bool releaseWhenRefused) {
    std::unique_lock<std::mutex> lock(mutex_);
    condition_.wait(lock, [&] { return !enabled_ || items_.size() < capacity_; });
    if (!enabled_ || pushFinished_) {
      if (releaseWhenRefused) Release(&item);
      lock.unlock();
      condition_.notify_all();
      return false;
    }
    // Only a consumer waiting on an empty queue can be waiting for this, and it waits for the
    // count to reach the batch: waking nobody otherwise keeps a fast producer from paying a
    // wake-up per item.
    bool wake = item == nullptr;
    if (item != nullptr) {
      items_.push(item);
      wake = items_.size() == (unbatched_ > 0 ? 1 : wakeBatch_);
      if (unbatched_ > 0) --unbatched_;
    } else {
      pushFinished_ = true;
    }
    lock.unlock();
    if (wake) condition_.notify_all();
    return true;
  }

  // Waits for an item, the end of input or a disable. Null when the queue is disabled, or
  // finished and drained. The popped item belongs to the caller.
  T* Pop() {
    std::unique_lock<std::mutex> lock(mutex_);
    condition_.wait(lock, [&] { return !enabled_ || pushFinished_ || !items_.empty(); });
    return TakeLocked(lock);
  }

  // As Pop, but waits at most wait: null with *timedOut set when nothing came in that time.
  T* PopFor(std::chrono::milliseconds wait, bool* timedOut) {
    std::unique_lock<std::mutex> lock(mutex_);
    const bool woken = condition_.wait_for(lock, wait, [&] { return !enabled_ || pushFinished_ || !items_.empty(); });
    if (timedOut != nullptr) *timedOut = !woken;
    if (!woken) return nullptr;
    return TakeLocked(lock);
  }

 private:
  // Pop's taking, once woken; unlocks lock.
  T* TakeLocked(std::unique_lock<std::mutex>& lock) {
    T* item = nullptr;
    bool wake = false;
    if (enabled_ && !items_.empty()) {
      item = items_.front();
      items_.pop();
      // Only a producer waiting on a full queue can be waiting for the room this makes; it is
      // woken when the room reaches the batch. Signed: a store may have overfilled the queue.
      const int64_t room = static_cast<int64_t>(capacity_) - static_cast<int64_t>(items_.size());
      wake = room == static_cast<int64_t>(wakeBatch_);
    }
    lock.unlock();
    if (wake) condition_.notify_all();
    return item;
  }

 public:
  // As Pop, but the item stays queued (and owned by the queue) and nobody is woken.
  T* Get() {
    std::unique_lock<std::mutex> lock(mutex_);
    condition_.wait(lock, [&] { return !enabled_ || pushFinished_ || !items_.empty(); });
    if (!enabled_ || items_.empty()) return nullptr;
    return items_.front();
  }

  bool Empty() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_.empty();
  }
  bool Full() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_.size() >= capacity_;
  }

  // Releases every item; enabled and push finished stay as they are.
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    ReleaseAllLocked();
    condition_.notify_all();
  }

  // Enabling opens the queue (push finished cleared); with a store, the queue's items become a
  // copy of the store's (the caller then empties the store without releasing). Disabling marks
  // push finished; with a store the items move into it unreleased (the caller passes it empty),
  // without one they are released. Wakes every waiter.
  void Enabled(bool enable, Store* store = nullptr) {
    std::lock_guard<std::mutex> lock(mutex_);
    enabled_ = enable;
    pushFinished_ = !enable;
    unbatched_ = enable ? capacity_ : 0;
    if (enable) {
      if (store != nullptr) {
        // Items still queued would be lost by the replacement: release them.
        ReleaseAllLocked();
        items_ = *store;
      }
    } else if (store != nullptr) {
      *store = items_;
      items_ = Store();
    } else {
      ReleaseAllLocked();
    }
    condition_.notify_all();
  }
  bool Enabled() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return enabled_;
  }

  // Wakes the queue's waiters; takes no lock.
  void NotifyAll() { condition_.notify_all(); }

  bool IsPushFinished() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pushFinished_;
  }
  bool IsPopFinished() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pushFinished_ && items_.empty();
  }
  // The input ended normally and was drained, as opposed to a disabled queue.
  bool IsNaturalFinished() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return enabled_ && pushFinished_ && items_.empty();
  }

 private:
  void ReleaseAllLocked() {
    while (!items_.empty()) {
      T* item = items_.front();
      items_.pop();
      Release(&item);
    }
  }

  // Guards every field below.
  mutable std::mutex mutex_;
  std::condition_variable condition_;
  bool enabled_ = true;
  bool pushFinished_ = false;
  Store items_;  // oldest first
  const uint32_t capacity_;   // full at this many items
  const uint32_t wakeBatch_;  // items, or room, that wake a waiting consumer, or producer
  uint32_t unbatched_ = capacity_;  // items still to push in this run before batches start
};
