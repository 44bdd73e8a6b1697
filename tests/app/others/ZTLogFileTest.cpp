#include "others/ZTLogFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <QByteArray>

#include "Base/LogSink.h"
#include "others/ZTZentiqDataWrapper.h"
#include "support/FreshProcess.h"
#include "support/TempFolder.h"

namespace {
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct NoDelegate : ZTZentiqAppDataLoadDelgate {
  void appWrapperStartLoadPlugin(ZTZentiqDataWrapper*) override {}
  void appWrapperLoadPluginProgress(ZTZentiqDataWrapper*, double, const QString&) override {}
  void appWrapperFinishedLoadPlugin(ZTZentiqDataWrapper*) override {}
};
}  // namespace

TEST(ZTLogFile, NameUsesTheTwentyFourHourClock) {
  // 13:05 and 01:05 must not share a file.
  EXPECT_EQ(ZTLogFileName(QDateTime(QDate(2024, 3, 2), QTime(13, 5, 9))), "2024-03-02-13-05-09.log");
  EXPECT_EQ(ZTLogFileName(QDateTime(QDate(2024, 3, 2), QTime(1, 5, 9))), "2024-03-02-01-05-09.log");
}

TEST(ZTLogFile, WritesStampedLinesFromInfoUpAndKeepsEarlierContent) {
  TempFolder folder;
  const std::string expectedPath = folder / ZTLogFileName(QDateTime::currentDateTime());
  {
    std::ofstream earlier(expectedPath);
    earlier << "an earlier run\n";
  }
  std::string path = ZTOpenLogFile(folder.Path());
  if (path != expectedPath) {
    // The second changed between the two names: nothing was there to keep.
    std::ofstream(path, std::ios::app).flush();
  }
  LogPrint(LOG_DEBUG, "/src/app/Player", 7, "hidden");
  LogPrint(LOG_INFO, "/src/app/Player", 7, "shown\n");
  LogPrint(LOG_ERR, nullptr, 1234, "no source");
  ZTCloseLogFile();
  InitLog(LOG_INFO, 1024, nullptr);

  const std::string text = ReadAll(path);
  if (path == expectedPath) {
    EXPECT_EQ(text.rfind("an earlier run\n", 0), 0u) << text;
  }
  EXPECT_EQ(text.find("hidden"), std::string::npos);
  const std::regex info(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} INFO Player\[  7\]: shown\n)");
  const std::regex err(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} ERR \[1234\]: no source\n)");
  EXPECT_TRUE(std::regex_search(text, info)) << text;
  EXPECT_TRUE(std::regex_search(text, err)) << text;
}

TEST(ZTLogFile, ASecondOpenAnswersTheFileTheLinesGoTo) {
  TempFolder first;
  TempFolder second;
  const std::string path = ZTOpenLogFile(first.Path());
  const std::string again = ZTOpenLogFile(second.Path());
  LogPrint(LOG_INFO, "/src/app/Player", 7, "after the second open");
  ZTCloseLogFile();
  InitLog(LOG_INFO, 1024, nullptr);

  EXPECT_EQ(again, path);
  EXPECT_NE(ReadAll(again).find("after the second open"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(second.Path()));
}

// The data wrapper opens the run's log in the log folder of its data; once the wrapper has gone,
// the next opening is a file in its own folder, not the wrapper's file in a folder that may be
// gone too. A fresh process: the wrapper makes the process's one application data.
TEST(ZTLogFile, TheDataWrappersLogClosesWithIt) {
  InFreshProcess([] {
    std::string wrapperLog;
    {
      TempFolder home;
      qputenv("XDG_DATA_HOME", QByteArray::fromStdString(home / "data"));
      qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(home / "cache"));
      NoDelegate delegate;
      ZTZentiqDataWrapper wrapper(&delegate);
      wrapper.Start();
      wrapperLog = wrapper.currentLogFile();
      ASSERT_EQ(wrapperLog.rfind(home.Path() + "/", 0), 0u) << wrapperLog;
    }
    TempFolder folder;
    const std::string path = ZTOpenLogFile(folder.Path());
    LogPrint(LOG_INFO, "/src/app/Player", 7, "after the wrapper");
    ZTCloseLogFile();
    InitLog(LOG_INFO, 1024, nullptr);
    EXPECT_EQ(path.rfind(folder.Path() + "/", 0), 0u) << path;
    EXPECT_NE(ReadAll(path).find("after the wrapper"), std::string::npos);
  });
}
