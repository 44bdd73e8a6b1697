/*
 * Passes the platform watch's notifications on to a replaceable callback: the watch calls
 * OnDefaultDeviceChanged(), which reads callback_ under the mutex that SetCallback() also takes.
 */
#include "Audio/RtAudioWrap/DefaultOutputDeviceListener.h"

#include <cstdio>

#include "coreaudio/DefaultOutputDeviceWatch.h"

DefaultOutputDeviceListener::DefaultOutputDeviceListener()
    : watch_(std::make_unique<DefaultOutputDeviceWatch>([this] { OnDefaultDeviceChanged(); })) {}

DefaultOutputDeviceListener::~DefaultOutputDeviceListener() { watch_.reset(); }

void DefaultOutputDeviceListener::SetCallback(std::function<void()> callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  callback_ = std::move(callback);
}

bool DefaultOutputDeviceListener::IsRegistered() const { return watch_->IsWatching(); }

void DefaultOutputDeviceListener::OnDefaultDeviceChanged() {
  // Running a copy after the lock is released lets the callback itself call SetCallback() without
  // deadlocking on mutex_.
  std::function<void()> callback;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    callback = callback_;
  }
  if (callback) callback();
  std::fputs("audio device changed.\n", stdout);
  std::fflush(stdout);
}
