/*
 * Checks how the default output folder is derived from HOME and the user-dirs.dirs file in the XDG
 * configuration folder. Each test points both variables at controlled values through scoped
 * overrides, writes the file it needs and compares the returned path. The result is a path ending
 * in Zentiq, or an empty string when no absolute base can be found.
 */
#include "fs/ApplicationFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

namespace {

TEST(ApplicationFoldersTest, DefaultOutputFolderIsTheUsersVideosFolderWithAZentiqSubFolder) {
  TempFolder config;
  ScopedEnv home("HOME", "/home/ann");
  ScopedEnv xdg("XDG_CONFIG_HOME", config.Path());
  struct Case {
    const char* file;  // user-dirs.dirs, or null for none
    std::string expected;
  };
  // Without a usable entry the answer falls back to Videos under HOME. Trailing slashes and a
  // carriage return are dropped: "/data/clips/" followed by CRLF gives /data/clips/Zentiq.
  const Case cases[] = {
      {nullptr, "/home/ann/Videos/Zentiq"},
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_VIDEOS_DIR=\"$HOME/Filme\"\n", "/home/ann/Filme/Zentiq"},
      {"# comment\n  XDG_VIDEOS_DIR=\"/data/clips/\"\r\n", "/data/clips/Zentiq"},
      // The last line wins, as when the shell sources the file.
      {"XDG_VIDEOS_DIR=\"$HOME/a\"\nXDG_VIDEOS_DIR=\"$HOME/b\"\n", "/home/ann/b/Zentiq"},
      // Disabled (the home folder itself).
      {"XDG_VIDEOS_DIR=\"$HOME/\"\n", "/home/ann/Zentiq"},
      // Forms the file never has: relative, unquoted, another variable, a longer name.
      {"XDG_VIDEOS_DIR=\"Videos\"\n", "/home/ann/Videos/Zentiq"},
      {"XDG_VIDEOS_DIR=$HOME/x\n", "/home/ann/Videos/Zentiq"},
      {"XDG_VIDEOS_DIR=\"$HOMEDIR/x\"\n", "/home/ann/Videos/Zentiq"},
      {"XDG_VIDEOS_DIR_OLD=\"/x\"\n", "/home/ann/Videos/Zentiq"},
  };
  for (const Case& c : cases) {
    // Clears the previous case's file, so that the case with a null file really runs without one.
    std::filesystem::remove(config / "user-dirs.dirs");
    if (c.file) std::ofstream(config / "user-dirs.dirs") << c.file;
    EXPECT_EQ(ZTDefaultOutputFolder(), c.expected) << (c.file ? c.file : "(no file)");
  }
  EXPECT_FALSE(std::filesystem::exists("/home/ann/Videos/Zentiq")) << "only a path: nothing is created";
}

TEST(ApplicationFoldersTest, DefaultOutputFolderNeedsAnAbsoluteHomeUnlessTheFileNamesAFolder) {
  TempFolder config;
  ScopedEnv xdg("XDG_CONFIG_HOME", config.Path());
  ScopedEnv home("HOME", std::nullopt);
  EXPECT_EQ(ZTDefaultOutputFolder(), "");
  {
    // Overrides the unset HOME for this block only; a relative home counts as none.
    ScopedEnv relative("HOME", "ann");
    EXPECT_EQ(ZTDefaultOutputFolder(), "");
  }
  // The entry depends on HOME, which is unset again here, so it cannot be expanded.
  std::ofstream(config / "user-dirs.dirs") << "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n";
  EXPECT_EQ(ZTDefaultOutputFolder(), "");
  // An absolute entry needs no HOME, so this one is enough by itself.
  std::ofstream(config / "user-dirs.dirs") << "XDG_VIDEOS_DIR=\"/srv/videos\"\n";
  EXPECT_EQ(ZTDefaultOutputFolder(), "/srv/videos/Zentiq");
}

TEST(ApplicationFoldersTest, DefaultOutputFolderIgnoresASharedConfigFileWithoutAHome) {
  // The folder a home-less XDG fallback would name, writable by every local user.
  const std::filesystem::path shared = "/tmp/.config";
  // Checked before anything is created, because the cleanup below removes the whole folder.
  if (std::filesystem::exists(shared)) GTEST_SKIP() << shared << " exists and is not this test's to change";
  ScopedEnv home("HOME", std::nullopt);
  ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
  std::filesystem::create_directories(shared);
  std::ofstream(shared / "user-dirs.dirs") << "XDG_VIDEOS_DIR=\"/srv/videos\"\n";
  // A non-fatal check, so the folder is removed even if it fails.
  EXPECT_EQ(ZTDefaultOutputFolder(), "");
  // With an error code, a failing removal is ignored instead of throwing out of the test.
  std::error_code ignored;
  std::filesystem::remove_all(shared, ignored);
}

}  // namespace
