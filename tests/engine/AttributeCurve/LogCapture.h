#pragma once
// Collects the log lines written while it lives, for tests that check what was logged.

#include <string>
#include <vector>

#include "Base/LogSink.h"

class LogCapture {
 public:
  LogCapture() {
    Lines().clear();
    SetLogCallback(&Capture);
    InitLog(LOG_DEBUG, 4096, nullptr);
  }
  ~LogCapture() {
    SetLogCallback(nullptr);
    ReleaseLog();
  }
  bool Contains(const std::string& text) const {
    for (const std::string& line : Lines()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

 private:
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static void Capture(void*, int, const char* text, const char*, int, void*) { Lines().emplace_back(text); }
};
