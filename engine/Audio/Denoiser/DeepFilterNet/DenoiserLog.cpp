/*
 * Filters log records by a global level and passes them to one installed sink. Logging is off
 * until SetMaxLevel raises the level.
 */
#include "DenoiserLog.h"

#include <atomic>
#include <mutex>

namespace {
std::atomic<DenoiserLogLevel> gMaxLevel{DenoiserLogLevel::Off};
// Set once under gInstallMutex and never reset, so Write reads it without the lock.
std::atomic<DenoiserLogSink*> gSink{nullptr};
std::mutex gInstallMutex;
}  // namespace

const char* DenoiserLogLevelName(DenoiserLogLevel level) {
  static const char* const kNames[] = {"OFF", "ERROR", "WARN", "INFO", "DEBUG", "TRACE"};
  const auto index = static_cast<size_t>(level);
  // A value outside the enum also gives "OFF" instead of reading past the table.
  return index < 6 ? kNames[index] : "OFF";
}

namespace DenoiserLog {

bool InstallSink(std::unique_ptr<DenoiserLogSink> sink) {
  std::lock_guard<std::mutex> lock(gInstallMutex);
  // The lock makes this check and the store one step, so two concurrent calls cannot both install.
  if (gSink.load() != nullptr) return false;
  gSink.store(sink.release());  // lives for the rest of the process
  return true;
}

// Relaxed order is enough, as no other data depends on the level.
void SetMaxLevel(DenoiserLogLevel level) { gMaxLevel.store(level, std::memory_order_relaxed); }
DenoiserLogLevel MaxLevel() { return gMaxLevel.load(std::memory_order_relaxed); }

void Write(DenoiserLogRecord record) {
  if (!Enabled(record.level)) return;
  DenoiserLogSink* sink = gSink.load();
  // The sink can still refuse a record by its target.
  if (sink == nullptr || !sink->Enabled(record.level, record.target)) return;
  sink->Log(record);
}

void WriteRuntime(DenoiserLogLevel level, std::string message, uint32_t line) {
  Write(DenoiserLogRecord{level, kRuntimeTarget, kRuntimeTarget, line, std::move(message)});
}

}  // namespace DenoiserLog
