#pragma once
// Watches the system's default output device and runs the owner's reaction on a worker of its
// own ("AudioDeivceMonitor") each time it changes. Changes that arrive while the reaction runs
// are folded into one further call.
//
// Threads: start and stop from the owner's thread; start once. The platform's notification
// thread only flags a change under mutex_. The callback runs on the worker outside the lock;
// stop waits for a running call to finish, so the owner may tear down what the callback uses
// right after stop returns. Shutdown order: stop (joins the worker), then the listener goes.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class DefaultOutputDeviceListener;

class AudioDeivceMonitor {
 public:
  using callback = std::function<void()>;

  AudioDeivceMonitor();
  ~AudioDeivceMonitor();

  AudioDeivceMonitor(const AudioDeivceMonitor&) = delete;
  AudioDeivceMonitor& operator=(const AudioDeivceMonitor&) = delete;

  void start(callback onChange);
  void stop();

  // True when the platform delivers notifications (a sound server was reached).
  bool isListening() const;

 private:
  void run();
  void notifyChange();

  std::unique_ptr<DefaultOutputDeviceListener> listener_;
  std::thread worker_;

  // Guards the two flags and callback_. Nothing else is held while taking it.
  std::mutex mutex_;
  std::condition_variable condition_;
  bool stop_ = false;
  bool changed_ = false;
  callback callback_ = [] {};
};
