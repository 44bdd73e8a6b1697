#pragma once
// AudioTimer: calls a function at a fixed interval on a worker thread of its own. The audio
// output writer uses it to keep pulling audio at real-time pace when no device can be opened.
//
// The callback returns true to count the tick and go on, false to end the timer. It is called
// after every wake-up, whether the interval elapsed or stop woke the worker; the stop flag is
// looked at only before the next wait, so a stop costs at most one more callback.
//
// Threads: start, startWith, stop and destruction belong to one controlling thread at a time.
// The callback runs on the worker with mutex_ held and must not call stop (stop joins the
// worker). tickCount may be read from any thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class AudioTimer {
 public:
  using Callback = std::function<bool()>;

  explicit AudioTimer(const std::string& name = std::string());
  ~AudioTimer();
  AudioTimer(const AudioTimer&) = delete;
  AudioTimer& operator=(const AudioTimer&) = delete;

  // Stores the interval and callback; starts nothing. True.
  bool setCallback(int32_t intervalMs, Callback callback);
  // startWith the stored interval and callback, repeating. True.
  bool start();
  // Stops a running worker, then ticks every intervalMs on a new one (once when repeat is false).
  // The worker keeps its own copy of the callback. True.
  bool startWith(int32_t intervalMs, Callback callback, bool repeat);
  // Sets the stop flag; wakes, joins and deletes the worker when there is one.
  void stop();

  // Callbacks that returned true since the last start.
  int32_t tickCount() const { return tickCount_.load(); }
  int32_t interval() const { return intervalMs_; }

 private:
  void run(int32_t intervalMs, Callback callback);

  // Controlling thread only.
  Callback callback_;
  int32_t intervalMs_ = 0;
  std::string name_;
  std::unique_ptr<std::thread> worker_;

  std::atomic<int32_t> tickCount_{0};
  std::atomic<bool> stop_{true};
  std::atomic<bool> repeat_{false};

  // Held by the worker except while it waits; stop notifies without it.
  std::mutex mutex_;
  std::condition_variable wake_;
};
