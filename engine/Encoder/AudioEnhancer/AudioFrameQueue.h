#pragma once
// AudioFrameQueue<T>: the bounded blocking FIFO between the audio exporter and an audio encoder.
// Disabling it wakes every waiter; a disabled queue refuses pushes and pops nothing.
//
// Threads: any; every operation takes lock_.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <queue>

template <typename T>
class AudioFrameQueue {
 public:
  AudioFrameQueue() = default;
  ~AudioFrameQueue() { setEnable(false); }
  AudioFrameQueue(const AudioFrameQueue&) = delete;
  AudioFrameQueue& operator=(const AudioFrameQueue&) = delete;

  // Waits for room; false (item dropped) when the queue is or becomes disabled.
  bool wait_and_push(std::shared_ptr<T> item) {
    std::unique_lock<std::mutex> lock(lock_);
    notFull_.wait(lock, [&] { return !enabled_ || items_.size() < capacity_; });
    if (!enabled_) return false;
    items_.push(std::move(item));
    notEmpty_.notify_one();
    return true;
  }

  // The oldest item; empty when the queue is or becomes disabled, even with items left.
  std::shared_ptr<T> wait_and_pop() {
    std::unique_lock<std::mutex> lock(lock_);
    notEmpty_.wait(lock, [&] { return !enabled_ || !items_.empty(); });
    if (!enabled_) return nullptr;
    std::shared_ptr<T> item = std::move(items_.front());
    items_.pop();
    notFull_.notify_one();
    return item;
  }

  void setEnable(bool enable) {
    std::lock_guard<std::mutex> lock(lock_);
    enabled_ = enable;
    if (!enable) {
      notEmpty_.notify_all();
      notFull_.notify_all();
    }
  }

  void clear() {
    std::lock_guard<std::mutex> lock(lock_);
    items_ = {};
    notFull_.notify_all();
  }

 private:
  // Guards everything below; nothing else is taken while holding it.
  std::mutex lock_;
  std::queue<std::shared_ptr<T>, std::deque<std::shared_ptr<T>>> items_;
  std::condition_variable notEmpty_;
  std::condition_variable notFull_;
  size_t capacity_ = 50;
  bool enabled_ = true;
};
