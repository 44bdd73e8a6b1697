#pragma once
// The one process-wide log sink. Every component logs through LogPrint; the sink drops
// messages below its minimum level, formats into one preallocated buffer and hands each
// line to the application's callback (standard error without one).
//
// Threads: any thread may log. All operations serialise on one non-recursive mutex that is
// held while a callback runs, so a callback must never log.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

enum LogLevel : int {
  LOG_DEBUG = 0,
  LOG_INFO = 1,
  LOG_WARN = 2,
  LOG_ERR = 3,
  LOG_FATAL = 4,
};

using LogMessageCallback = void (*)(void* userData, int level, const char* text, const char* file, int line,
                                    void* context);
using LockLogCallback = void (*)(void* userData, const char* lockName, const char* kind, int locked,
                                 const char* file, int line, void* context);

struct LocalDateTime {
  int32_t year;
  int32_t month;
  int32_t day;
  int32_t hour;
  int32_t minute;
  int32_t second;
};

class LogSink {
 public:
  static LogSink& Instance();

  bool Init(int minLevel, size_t bufferSize, void* userData);
  void Release();
  void Print(int level, const char* file, int line, const char* format, va_list args);
  void Print(int level, const char* file, int line, const char* format, ...)
      __attribute__((format(printf, 5, 6)));
  void PrintLockStatus(const char* lockName, const char* kind, int locked, const char* file, int line);

  void SetCallback(LogMessageCallback callback);
  void SetLockCallback(LockLogCallback callback);
  void SetContext(void* context);

  LogSink(const LogSink&) = delete;
  LogSink& operator=(const LogSink&) = delete;

 private:
  LogSink() = default;
  ~LogSink();

  // Guards every field below; held while a callback runs.
  std::mutex mutex_;
  LogMessageCallback callback_ = nullptr;
  LockLogCallback lockCallback_ = nullptr;
  void* context_ = nullptr;
  char* buffer_ = nullptr;  // malloc'd; null while the sink is silent
  uint64_t bufferSize_ = 0;
  int32_t minLevel_ = 0;
  void* userData_ = nullptr;
};

void SetLogCallback(LogMessageCallback callback);
void SetLockLogCallback(LockLogCallback callback);
void SetLogContext(void* context);
bool InitLog(int minLevel, size_t bufferSize, void* userData);
void ReleaseLog();
void LogPrint(int level, const char* file, int line, const char* format, ...) __attribute__((format(printf, 4, 5)));
void LogV(int level, const char* file, int line, const char* format, va_list args);
void LogLockStatus(const char* lockName, const char* kind, int locked, const char* file, int line);

// Monotonic milliseconds with an arbitrary epoch: only differences mean anything.
int64_t NowMilliseconds();
// Local wall-clock time; also formats it as "%Y-%m-%d %H:%M:%S" into text when given.
LocalDateTime GetLocalDateTime(std::string* text);
