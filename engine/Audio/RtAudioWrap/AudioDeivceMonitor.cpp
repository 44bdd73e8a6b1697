/*
 * Turns device notifications into callback runs on a worker thread. The listener enters
 * notifyChange(), which sets changed_ and wakes run(); run() then calls a copy of callback_ with
 * the mutex released.
 */
#include "Audio/RtAudioWrap/AudioDeivceMonitor.h"

#include "Audio/RtAudioWrap/DefaultOutputDeviceListener.h"
#include "Base/ThreadName.h"

AudioDeivceMonitor::AudioDeivceMonitor() : listener_(std::make_unique<DefaultOutputDeviceListener>()) {}

AudioDeivceMonitor::~AudioDeivceMonitor() {
  stop();
  listener_.reset();
}

void AudioDeivceMonitor::start(callback onChange) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    callback_ = std::move(onChange);
  }
  listener_->SetCallback([this] { notifyChange(); });
  worker_ = std::thread([this] { run(); });
  SetCurrentThreadName("AudioDeivceMonitor", &worker_);
}

void AudioDeivceMonitor::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    callback_ = [] {};
    stop_ = true;
    condition_.notify_all();
  }
  if (worker_.joinable()) worker_.join();
}

bool AudioDeivceMonitor::isListening() const { return listener_->IsRegistered(); }

void AudioDeivceMonitor::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    condition_.wait(lock, [this] { return changed_ || stop_; });
    // Cleared before the callback runs, so a change arriving meanwhile sets it again and the next
    // wait returns at once; three such changes give one further call.
    changed_ = false;
    if (stop_) return;
    callback onChange = callback_;
    lock.unlock();
    onChange();
    lock.lock();
  }
}

void AudioDeivceMonitor::notifyChange() {
  std::lock_guard<std::mutex> lock(mutex_);
  changed_ = true;
  condition_.notify_all();
}
