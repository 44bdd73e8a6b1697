#pragma once
// The DeepFilterNet library's logging facade. Records go to one process-wide sink, installed at
// most once and kept for the life of the process; without a sink every record is dropped.
// The verbosity is checked before a record is formatted.
//
// Threads: any thread may log; installation is safe against concurrent first calls.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

enum class DenoiserLogLevel : uint8_t { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// "OFF", "ERROR", "WARN", "INFO", "DEBUG", "TRACE".
const char* DenoiserLogLevelName(DenoiserLogLevel level);

struct DenoiserLogRecord {
  DenoiserLogLevel level = DenoiserLogLevel::Info;
  std::string_view target;
  std::optional<std::string_view> modulePath;
  std::optional<uint32_t> line;
  std::string message;
};

class DenoiserLogSink {
 public:
  virtual ~DenoiserLogSink() = default;
  virtual bool Enabled(DenoiserLogLevel level, std::string_view target) const = 0;
  virtual void Log(const DenoiserLogRecord& record) = 0;
  virtual void Flush() {}
};

namespace DenoiserLog {
// Target and module path of the runtime's own records.
inline constexpr std::string_view kRuntimeTarget = "deep_filter::runtime";

// Installs the sink unless one is installed already (then false, and the sink is dropped).
bool InstallSink(std::unique_ptr<DenoiserLogSink> sink);
void SetMaxLevel(DenoiserLogLevel level);
DenoiserLogLevel MaxLevel();
// True when a record of this level passes the verbosity (a sink may still drop it).
inline bool Enabled(DenoiserLogLevel level) { return level != DenoiserLogLevel::Off && level <= MaxLevel(); }
void Write(DenoiserLogRecord record);
// A record of the runtime, from its own module.
void WriteRuntime(DenoiserLogLevel level, std::string message, uint32_t line);
}  // namespace DenoiserLog

// Formats only when the verbosity admits the level.
#define DENOISER_LOG(level, message)                                                  \
  do {                                                                                \
    if (DenoiserLog::Enabled(level)) DenoiserLog::WriteRuntime(level, (message), __LINE__); \
  } while (0)
