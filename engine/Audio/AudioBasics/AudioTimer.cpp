#include "Audio/AudioBasics/AudioTimer.h"

#include <chrono>

#include "Base/ThreadName.h"

AudioTimer::AudioTimer(const std::string& name) : name_(name) {}

AudioTimer::~AudioTimer() { stop(); }

bool AudioTimer::setCallback(int32_t intervalMs, Callback callback) {
  intervalMs_ = intervalMs;
  callback_ = std::move(callback);
  return true;
}

bool AudioTimer::start() { return startWith(intervalMs_, callback_, true); }

bool AudioTimer::startWith(int32_t intervalMs, Callback callback, bool repeat) {
  stop();
  stop_ = false;
  repeat_ = repeat;
  tickCount_ = 0;
  worker_ = std::make_unique<std::thread>(&AudioTimer::run, this, intervalMs, std::move(callback));
  return true;
}

void AudioTimer::stop() {
  stop_ = true;
  if (!worker_) return;
  wake_.notify_all();
  if (worker_->joinable()) worker_->join();
  worker_.reset();
}

void AudioTimer::run(int32_t intervalMs, Callback callback) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!name_.empty()) SetCurrentThreadName(name_);
  // A stop cuts the wait short but the callback still runs once, also when the stop came before
  // this thread got going.
  for (;;) {
    // The predicate catches a stop that came before the wait began, whose notify was lost.
    wake_.wait_for(lock, std::chrono::milliseconds(intervalMs), [this] { return stop_.load(); });
    if (!callback || !callback()) break;
    ++tickCount_;
    if (!repeat_ || stop_) break;
  }
}
