#pragma once
// Registration for changes of the system's default output device. Each change calls the
// callback, when one is set, and then prints "audio device changed." on standard output.
//
// Threads: the callback runs on the platform's notification thread; SetCallback may be called
// from any thread. After destruction no callback runs.

#include <functional>
#include <memory>
#include <mutex>

class DefaultOutputDeviceWatch;

class DefaultOutputDeviceListener {
 public:
  DefaultOutputDeviceListener();
  ~DefaultOutputDeviceListener();

  DefaultOutputDeviceListener(const DefaultOutputDeviceListener&) = delete;
  DefaultOutputDeviceListener& operator=(const DefaultOutputDeviceListener&) = delete;

  void SetCallback(std::function<void()> callback);
  // True when the platform delivers notifications (a sound server was reached).
  bool IsRegistered() const;

 private:
  void OnDefaultDeviceChanged();

  // Guards callback_; never held while the callback runs.
  std::mutex mutex_;
  std::function<void()> callback_;

  // Last: destroyed first, so no notification reaches the fields above after they are gone.
  std::unique_ptr<DefaultOutputDeviceWatch> watch_;
};
