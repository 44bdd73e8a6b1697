#include "others/ZTLogFile.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include <QtGlobal>

#include "Base/LogSink.h"

namespace {
// Guards g_logFile between opening, closing and the writer. The sink holds its own lock around
// the writer; this one is only ever taken inside it or with it not held, never the reverse.
std::mutex g_logFileMutex;
FILE* g_logFile = nullptr;
std::string g_logFilePath;  // of g_logFile; empty while the lines go to standard output

const char* LevelName(int level) {
  static const char* const kNames[] = {"DBG", "INFO", "WARN", "ERR", "FATL"};
  return level >= 0 && level <= 4 ? kNames[level] : nullptr;
}
}  // namespace

std::string ZTLogFileName(const QDateTime& time) {
  return time.toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss")).toStdString() + ".log";
}

std::string ZTOpenLogFile(const std::string& folder) {
  std::string path;
  {
    std::lock_guard<std::mutex> guard(g_logFileMutex);
    if (!g_logFile) {
      g_logFilePath = folder + "/" + ZTLogFileName(QDateTime::currentDateTime());
      g_logFile = std::fopen(g_logFilePath.c_str(), "a");
      if (!g_logFile) {
        g_logFile = stdout;
        g_logFilePath.clear();
      }
    }
    // The file the lines really go to: a second call keeps the first one.
    path = g_logFilePath;
  }
  SetLogCallback(&ZTLogFileWriter);
  // Debug lines (a run's time-left inputs among them) only when asked for: they are many.
  InitLog(qEnvironmentVariableIsSet("ZENTIQ_DEBUG_LOG") ? LOG_DEBUG : LOG_INFO, 1024, nullptr);
  return path;
}

void ZTLogFileWriter(void*, int level, const char* text, const char* file, int line, void*) {
  std::lock_guard<std::mutex> guard(g_logFileMutex);
  if (!g_logFile) return;
  if (const char* name = LevelName(level)) {
    const char* source = "";
    if (file) {
      const char* slash = std::strrchr(file, '/');
      source = slash ? slash + 1 : file;
    }
    const std::string stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toStdString();
    std::fprintf(g_logFile, "%s %s %s[%3d]: %s\n", stamp.c_str(), name, source, line, text ? text : "");
  }
  std::fflush(g_logFile);
}

void ZTCloseLogFile() {
  SetLogCallback(nullptr);
  std::lock_guard<std::mutex> guard(g_logFileMutex);
  if (g_logFile && g_logFile != stdout) std::fclose(g_logFile);
  g_logFile = nullptr;
  g_logFilePath.clear();
}
