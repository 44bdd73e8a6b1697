#pragma once
// Helpers shared by the audio tests: a capture of the engine's log lines.

#include <mutex>
#include <string>
#include <vector>

#include "Base/LogSink.h"

// Keeps the text of every line logged at minLevel or above while it lives (any thread).
class AudioLogCapture {
 public:
  explicit AudioLogCapture(int minLevel = LOG_WARN) {
    {
      std::lock_guard<std::mutex> lock(mutex());
      lines().clear();
      level() = minLevel;
    }
    // Outside the capture's lock: the sink calls the callback, which takes it, under its own.
    InitLog(LOG_DEBUG, 4096, nullptr);
    SetLogCallback([](void*, int messageLevel, const char* text, const char*, int, void*) {
      std::lock_guard<std::mutex> guard(mutex());
      if (messageLevel >= level()) lines().emplace_back(text);
    });
  }
  ~AudioLogCapture() { SetLogCallback(nullptr); }
  AudioLogCapture(const AudioLogCapture&) = delete;
  AudioLogCapture& operator=(const AudioLogCapture&) = delete;

  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> lock(mutex());
    return lines();
  }
  int Count(const std::string& text) const {
    int count = 0;
    for (const auto& line : Lines()) count += line == text ? 1 : 0;
    return count;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex());
    lines().clear();
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& lines() {
    static std::vector<std::string> captured;
    return captured;
  }
  static int& level() {
    static int minimum = LOG_WARN;
    return minimum;
  }
};
