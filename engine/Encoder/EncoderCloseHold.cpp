/*
 * Blocks closes on a flag under a condition variable, and words a wait time.
 */
#include "Encoder/EncoderCloseHold.h"

#include <cstdio>

void EncoderCloseHold::Hold(bool hold) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = hold;
  }
  // Several closes may be waiting at once.
  condition_.notify_all();
}

void EncoderCloseHold::WaitWhileHeld() {
  std::unique_lock<std::mutex> lock(mutex_);
  condition_.wait(lock, [this] { return !held_; });
}

std::string EncoderStopWaitText(int64_t ms) {
  char text[32];
  // 20000 divides evenly and gives "20 s"; 1500 gives "1.5 s".
  if (ms % 1000 == 0) {
    std::snprintf(text, sizeof(text), "%lld s", static_cast<long long>(ms / 1000));
  } else {
    std::snprintf(text, sizeof(text), "%.1f s", static_cast<double>(ms) / 1000.0);
  }
  return text;
}
