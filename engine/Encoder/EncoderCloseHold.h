#pragma once
// A test's hold on the closes of one kind of encoder: a close waits while it is held, so that a
// stop's bounded wait for a stuck library shows. And that wait in a stuck encoder's words.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

class EncoderCloseHold {
 public:
  void Hold(bool hold);
  void WaitWhileHeld();

 private:
  std::mutex mutex_;
  std::condition_variable condition_;
  bool held_ = false;
};

// "20 s", "0.5 s".
std::string EncoderStopWaitText(int64_t ms);
