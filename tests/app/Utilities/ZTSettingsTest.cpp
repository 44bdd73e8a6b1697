// The Qt settings file as the application opens it: what no writer of ours leaves there (a link,
// a pipe, a folder, a file larger than memory, bytes that are no settings) is moved aside before
// QSettings touches it, named in the notice as what it is, and the run goes on with fresh
// settings; a link's target is never written.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "Utilities/ZTSettings.h"
#include "support/HostileStores.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

namespace {

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace

TEST(ZTSettings, WhatNoWriterOfOursLeavesIsKeptAsideAndTheRunStartsAfresh) {
  using Kind = StoreNotice::Entry::Kind;
  struct Case {
    const char* name;
    std::function<void(const std::string& path, const std::string& target)> make;
    const char* reason;
    Kind kind;
  } cases[] = {
      {"a link to another file of the user's",
       [](const std::string& path, const std::string& target) { ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0); },
       "it is a link, not a file", Kind::Link},
      {"a pipe", [](const std::string& path, const std::string&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
       "it is a pipe, not a file", Kind::File},
      {"a folder",
       [](const std::string& path, const std::string&) { std::filesystem::create_directories(path + "/inside"); },
       "it is a folder, not a file", Kind::Folder},
      {"a sparse file of 64 GiB",
       [](const std::string& path, const std::string&) {
         WriteText(path, "[General]\n");
         std::filesystem::resize_file(path, 64ull << 30);
       },
       "the file is larger than any settings file Zentiq writes", Kind::File},
      {"a sparse file just above the bound",
       [](const std::string& path, const std::string&) {
         WriteText(path, "[General]\n");
         std::filesystem::resize_file(path, kZTMaxSettingsFileBytes + 1);
       },
       "the file is larger than any settings file Zentiq writes", Kind::File},
      {"random bytes",
       [](const std::string& path, const std::string&) {
         std::mt19937 random(7);
         std::string bytes(4096, '\0');
         for (char& byte : bytes) byte = static_cast<char>(random());
         WriteText(path, bytes);
       },
       "the file is damaged or incomplete", Kind::File},
      {"a file cut inside a key",
       [](const std::string& path, const std::string&) { WriteText(path, "[General]\nInstallVer=1.0\nInstallDa"); },
       "the file is damaged or incomplete", Kind::File},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    ScopedEnv config("XDG_CONFIG_HOME", folder.Path());
    const std::string path = folder / "ZentiqTest/ZentiqTest.conf";
    std::filesystem::create_directories(folder / "ZentiqTest");
    const std::string target = folder.Write("passwd", "root:x:0:0:root:/root:/bin/sh\n");
    c.make(path, target);

    bool hadInstallVer = true;
    ASSERT_TRUE(FinishesWithin(std::chrono::seconds(5), folder.Path(), [&] {
      ZTSettings settings;
      hadInstallVer = settings.contains("InstallVer");
      settings.setValue("InstallVer", "fresh");
      settings.sync();
      EXPECT_EQ(settings.status(), QSettings::NoError);
    }));
    EXPECT_FALSE(hadInstallVer) << "fresh settings, nothing of the kept file";

    std::vector<StoreNotice> notices = ZTTakeSettingsNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].what, "Your preferences");
    EXPECT_NE(notices[0].reason.find(c.reason), std::string::npos) << notices[0].reason;
    ASSERT_EQ(notices[0].keptPath.rfind(path + ".unreadable-", 0), 0u) << notices[0].keptPath;
    ASSERT_EQ(notices[0].onDisk.size(), 1u);
    EXPECT_EQ(notices[0].onDisk[0].path, notices[0].keptPath);
    EXPECT_EQ(notices[0].onDisk[0].kind, c.kind);
    struct stat kept;
    EXPECT_EQ(::lstat(notices[0].keptPath.c_str(), &kept), 0) << "kept where the notice says";

    // A fresh file of its own in its place; the link's target as it was.
    struct stat fresh;
    ASSERT_EQ(::lstat(path.c_str(), &fresh), 0);
    EXPECT_TRUE(S_ISREG(fresh.st_mode));
    EXPECT_NE(TempFolder::Read(path).find("InstallVer=fresh"), std::string::npos);
    EXPECT_EQ(TempFolder::Read(target), "root:x:0:0:root:/root:/bin/sh\n");
    EXPECT_EQ(QString::fromStdString(path), ZTSettingsFilePath());
    EXPECT_TRUE(ZTTakeSettingsNotices().empty()) << "checked once";
  }
}

TEST(ZTSettings, ASoundFileIsReadAsItIs) {
  TempFolder folder;
  ScopedEnv config("XDG_CONFIG_HOME", folder.Path());
  const std::string path = folder.Write("ZentiqTest/ZentiqTest.conf", "[General]\nInstallVer=1.0\nLastPicturesSelectedFolder=file:///home\n");
  EXPECT_EQ(ZTSettings().value("InstallVer").toString(), "1.0");
  EXPECT_TRUE(ZTTakeSettingsNotices().empty());
  EXPECT_FALSE(std::filesystem::exists(path + ".unreadable-"));
  for (const auto& entry : std::filesystem::directory_iterator(folder / "ZentiqTest"))
    EXPECT_EQ(entry.path().filename(), "ZentiqTest.conf");
}
