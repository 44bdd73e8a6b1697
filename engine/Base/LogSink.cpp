/*
 * Formats log lines into one shared buffer and delivers them to a callback or to standard error.
 * The free functions forward to the single LogSink instance, whose mutex covers the settings, the
 * buffer and the delivery itself. Print stays silent until Init has allocated the buffer and again
 * after Release, while lock reports sent to a lock callback do not depend on the buffer.
 */
#include "Base/LogSink.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// The standard error path adds its own newline, so a message ending in one would print a blank
// line. Only one is cut: "a\n\n" keeps its first newline.
void CutOneTrailingNewline(char* text) {
  size_t length = std::strlen(text);
  if (length > 0 && text[length - 1] == '\n') text[length - 1] = '\0';
}

}  // namespace

LogSink& LogSink::Instance() {
  // Never destroyed: a worker still running while the process exits (a pool's last report)
  // logs into it after the static objects have gone.
  static LogSink& sink = *new LogSink();
  return sink;
}

LogSink::~LogSink() { std::free(buffer_); }

// May be called again: the same size keeps the buffer, another size replaces it. False means the
// allocation failed; the level and user data have changed even then.
bool LogSink::Init(int minLevel, size_t bufferSize, void* userData) {
  std::lock_guard<std::mutex> lock(mutex_);
  minLevel_ = minLevel;
  userData_ = userData;
  // The buffer needs room for at least the terminating zero.
  if (bufferSize == 0) bufferSize = 1;
  if (buffer_ != nullptr && bufferSize_ != bufferSize) {
    // Freed and cleared before the new allocation, so a failed malloc leaves a null buffer and
    // size 0, never a dangling pointer.
    std::free(buffer_);
    buffer_ = nullptr;
    bufferSize_ = 0;
  }
  if (buffer_ == nullptr) {
    buffer_ = static_cast<char*>(std::malloc(bufferSize));
    if (buffer_ == nullptr) return false;
  }
  bufferSize_ = bufferSize;
  return true;
}

// Callbacks, context and level survive, so a later Init resumes with them.
void LogSink::Release() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::free(buffer_);
  buffer_ = nullptr;
  bufferSize_ = 0;
}

void LogSink::Print(int level, const char* file, int line, const char* format, va_list args) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Tested under the mutex, so Release cannot free the buffer between this test and the
  // formatting.
  if (buffer_ == nullptr || level < minLevel_) return;
  // Longer text is cut to bufferSize_ - 1 characters: a size of 8 keeps the first 7 and the
  // terminating zero.
  std::vsnprintf(buffer_, bufferSize_, format, args);
  CutOneTrailingNewline(buffer_);
  if (callback_ != nullptr) {
    callback_(userData_, level, buffer_, file, line, context_);
  } else {
    std::fprintf(stderr, "%s\n", buffer_);
    std::fflush(stderr);
  }
}

void LogSink::Print(int level, const char* file, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Print(level, file, line, format, args);
  va_end(args);
}

// Ignores the minimum level. A lock callback receives the raw fields; otherwise a line such as
// "<cache> [StatusLock:1]" goes to standard error.
void LogSink::PrintLockStatus(const char* lockName, const char* kind, int locked, const char* file, int line) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (lockCallback_ != nullptr) {
    lockCallback_(userData_, lockName, kind, locked, file, line, context_);
    return;
  }
  if (buffer_ == nullptr) return;
  std::snprintf(buffer_, bufferSize_, "<%s> [%s:%d]", lockName, kind, locked);
  CutOneTrailingNewline(buffer_);
  std::fprintf(stderr, "%s\n", buffer_);
  std::fflush(stderr);
}

void LogSink::SetCallback(LogMessageCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  callback_ = callback;
}

void LogSink::SetLockCallback(LockLogCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  lockCallback_ = callback;
}

void LogSink::SetContext(void* context) {
  std::lock_guard<std::mutex> lock(mutex_);
  context_ = context;
}

void SetLogCallback(LogMessageCallback callback) { LogSink::Instance().SetCallback(callback); }
void SetLockLogCallback(LockLogCallback callback) { LogSink::Instance().SetLockCallback(callback); }
void SetLogContext(void* context) { LogSink::Instance().SetContext(context); }
bool InitLog(int minLevel, size_t bufferSize, void* userData) {
  return LogSink::Instance().Init(minLevel, bufferSize, userData);
}
void ReleaseLog() { LogSink::Instance().Release(); }

void LogPrint(int level, const char* file, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogSink::Instance().Print(level, file, line, format, args);
  va_end(args);
}

void LogV(int level, const char* file, int line, const char* format, va_list args) {
  LogSink::Instance().Print(level, file, line, format, args);
}

void LogLockStatus(const char* lockName, const char* kind, int locked, const char* file, int line) {
  LogSink::Instance().PrintLockStatus(lockName, kind, locked, file, line);
}

int64_t NowMilliseconds() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  // Integer division drops the fraction: 1999999 ns gives 1.
  return ns.count() / 1000000;
}

LocalDateTime GetLocalDateTime(std::string* text) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  LocalDateTime result{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                       local.tm_hour,        local.tm_min,     local.tm_sec};
  if (text != nullptr) {
    char formatted[64];
    std::strftime(formatted, sizeof formatted, "%Y-%m-%d %H:%M:%S", &local);
    *text = formatted;
  }
  return result;
}
