#pragma once
// This run's log file: every line of the engine's log sink, time-stamped.
//
// The file is named for the local time the run started, with the 24-hour clock, and opened for
// appending: a run never wipes the log of another (with a 12-hour name a run at 13:05 would
// empty the file of one at 01:05).
// Threads: ZTOpenLogFile and ZTCloseLogFile on the main thread; the writer runs on whichever
// thread logs, under the sink's lock.

#include <QDateTime>

#include <string>

// "yyyy-MM-dd-HH-mm-ss.log" for the time.
std::string ZTLogFileName(const QDateTime& time);
// Opens (once per process) the file named for now in folder, installs the writer as the sink's
// callback at INFO with a 1024-byte line buffer, and answers the full path of the file the lines
// go to. When the file cannot be opened the lines go to standard output and the answer is empty.
// A second call keeps the first file open and answers its path.
std::string ZTOpenLogFile(const std::string& folder);
// The sink's message callback: "<yyyy-MM-dd HH:mm:ss.zzz> <level> <source name>[<line>]: <text>".
void ZTLogFileWriter(void* userData, int level, const char* text, const char* file, int line, void* context);
// Detaches the writer and closes the file; the next ZTOpenLogFile opens a new one.
void ZTCloseLogFile();
