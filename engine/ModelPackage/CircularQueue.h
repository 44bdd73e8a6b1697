#pragma once
// A bounded ring of elements between one producer and one consumer thread. Finished() ends it
// from either side: the producer has no more data, or the consumer gave up; a producer then
// drops what it offers and a consumer drains what is held, then gets 0.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "Base/LogSink.h"

template <typename T>
class CircularQueue {
 public:
  CircularQueue(uint64_t capacity, const std::string& name)
      : buffer_(std::make_unique<T[]>(capacity)), capacity_(capacity), name_(name) {}

  // Waits for room for all n elements (n <= capacity) or the end of the queue.
  void Enqueue(const T* data, uint64_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    spaceReady_.wait(lock, [&] { return capacity_ >= count_ + n || finished_; });
    if (finished_) {
      dataReady_.notify_one();
      return;
    }
    uint64_t first = std::min(n, capacity_ - tail_);
    std::memcpy(buffer_.get() + tail_, data, first * sizeof(T));
    std::memcpy(buffer_.get(), data + first, (n - first) * sizeof(T));
    tail_ = (tail_ + n) % capacity_;
    count_ += n;
    dataReady_.notify_one();
  }

  // Takes up to n elements; n becomes the number taken, 0 only at the end of the data.
  void Dequeue(T* destination, uint64_t& n) {
    std::unique_lock<std::mutex> lock(mutex_);
    dataReady_.wait(lock, [&] { return count_ > 0 || finished_; });
    if (count_ == 0) {
      lock.unlock();
      LogPrint(LOG_INFO, "./lzmahelper", __LINE__, "dequeue finished!!!!!!!!!!!");
      n = 0;
      spaceReady_.notify_one();
      return;
    }
    n = std::min(n, count_);
    uint64_t first = std::min(n, capacity_ - head_);
    std::memcpy(destination, buffer_.get() + head_, first * sizeof(T));
    std::memcpy(destination + first, buffer_.get(), (n - first) * sizeof(T));
    head_ = (head_ + n) % capacity_;
    count_ -= n;
    spaceReady_.notify_one();
  }

  void Finished() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_ = true;
    }
    dataReady_.notify_all();
    spaceReady_.notify_all();
    LogPrint(LOG_DEBUG, "./lzmahelper", __LINE__, "=== %s finished ===", name_.c_str());
  }

 private:
  // Guards everything below; nothing else is taken while holding it.
  std::mutex mutex_;
  std::unique_ptr<T[]> buffer_;
  uint64_t capacity_;
  uint64_t head_ = 0;
  uint64_t tail_ = 0;
  uint64_t count_ = 0;
  bool finished_ = false;
  std::string name_;
  std::condition_variable dataReady_;
  std::condition_variable spaceReady_;
};
