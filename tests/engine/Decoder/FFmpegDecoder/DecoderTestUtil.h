#pragma once
// Helpers shared by the FFmpeg decoder tests.

#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "Base/LogSink.h"

namespace ffmpegtest {

// Collects the texts logged at or above a level while it lives.
class LogCapture {
 public:
  explicit LogCapture(int minLevel = LOG_WARN) {
    lines().clear();
    level() = minLevel;
    InitLog(LOG_DEBUG, 4096, nullptr);
    SetLogCallback([](void*, int messageLevel, const char* text, const char*, int, void*) {
      if (messageLevel >= level()) lines().emplace_back(text);
    });
  }
  ~LogCapture() { SetLogCallback(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  static std::vector<std::string>& lines() {
    static std::vector<std::string> captured;
    return captured;
  }
  // The first captured line that contains the text; empty when none does.
  static std::string Find(const std::string& text) {
    for (const auto& line : lines()) {
      if (line.find(text) != std::string::npos) return line;
    }
    return {};
  }

 private:
  static int& level() {
    static int minimum = LOG_WARN;
    return minimum;
  }
};

// An input opened by FFmpeg, closed with its owner.
struct InputCloser {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using InputContext = std::unique_ptr<AVFormatContext, InputCloser>;

}  // namespace ffmpegtest
