/*
 * Runs the file and path helpers against real files, folders, links and pipes, and compares the
 * results with exact values. Tests that touch the disk build their input in a TempFolder, call a
 * helper, then read the tree back, because a refused operation must also leave both sides as they
 * were. The path helpers are checked as pure text functions through tables of cases. The last test
 * drives the autorelease pool in child processes, since breaking its begin/end pairing ends the
 * process.
 */
#include "fs/FileSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TempFolder.h"

namespace {

// Takes the vector by value, so the caller's list keeps its order. Listings are sorted before
// comparison because a directory yields its entries in no fixed order.
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(FileSystemTest, ExistenceFollowsLinksAndTellsFoldersApart) {
  TempFolder tmp;
  std::string file = tmp.Write("f.txt", "x");
  // The link itself exists but its target does not. The check below expects false, so existence is
  // that of the target; a test of the link alone would answer true.
  std::filesystem::create_symlink(tmp / "missing", tmp / "dangling");
  EXPECT_TRUE(FileExistsCocoa(file));
  EXPECT_FALSE(IsDirectoryCocoa(file));
  EXPECT_TRUE(FileExistsCocoa(tmp.Path()));
  EXPECT_TRUE(IsDirectoryCocoa(tmp.Path()));
  EXPECT_FALSE(FileExistsCocoa(tmp / "missing"));
  EXPECT_FALSE(FileExistsCocoa(tmp / "dangling"));
  EXPECT_FALSE(FileExistsCocoa(""));
}

TEST(FileSystemTest, WhatIsNotARegularFileIsNamedInPlainWords) {
  TempFolder tmp;
  const std::string pipe = tmp / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // The device is reached through a link, so its reason shows that links are followed before the
  // kind is judged, just as a link to a regular file gives no reason.
  std::filesystem::create_symlink("/dev/zero", tmp / "device");
  std::filesystem::create_symlink(tmp.Write("f.txt", "x"), tmp / "link");
  // A missing path also gives an empty reason, so an empty answer does not prove that the file
  // exists.
  const std::pair<std::string, const char*> cases[] = {
      {tmp / "f.txt", ""}, {tmp / "link", ""}, {tmp / "missing", ""},
      {tmp.Path(), "it is a folder, not a file"}, {pipe, "it is a pipe, not a file"},
      {tmp / "device", "it is a device, not a file"},
  };
  for (const auto& [path, reason] : cases) EXPECT_EQ(NotRegularFileReason(path), reason) << path;
}

TEST(FileSystemTest, CreateFolderMakesAllLevelsAndRefusesAFileInTheWay) {
  TempFolder tmp;
  std::string deep = tmp / "a/b/c";
  EXPECT_TRUE(CreateFolderCocoa(deep));
  EXPECT_TRUE(IsDirectoryCocoa(deep));
  // Gives the folder some content, so that a second create which emptied or replaced it would be
  // noticed.
  tmp.Write("a/b/c/keep.txt", "k");
  EXPECT_TRUE(CreateFolderCocoa(deep));  // existing: untouched
  EXPECT_EQ(TempFolder::Read(tmp / "a/b/c/keep.txt"), "k");
  std::string file = tmp.Write("plain", "x");
  EXPECT_FALSE(CreateFolderCocoa(file));
  // Here the file stands in the middle of the path, where a folder would be needed, rather than at
  // its end.
  EXPECT_FALSE(CreateFolderCocoa(file + "/below"));
}

TEST(FileSystemTest, CopyNeverOverwritesAndSucceedsQuietlyWhenAskedNotToCopy) {
  TempFolder tmp;
  std::string source = tmp.Write("src.txt", "new");
  std::string destination = tmp.Write("dst.txt", "old");
  // With false as the last argument the call reports success and touches nothing, even though the
  // destination exists. The same pair with true is refused.
  EXPECT_TRUE(CopyItemCocoa(source, destination, false));
  EXPECT_EQ(TempFolder::Read(destination), "old");
  EXPECT_FALSE(CopyItemCocoa(source, destination, true));
  EXPECT_FALSE(CopyItemToCocoa(source, destination));
  EXPECT_EQ(TempFolder::Read(destination), "old");

  EXPECT_TRUE(CopyItemToCocoa(source, tmp / "copy.txt"));
  EXPECT_EQ(TempFolder::Read(tmp / "copy.txt"), "new");
  EXPECT_EQ(TempFolder::Read(source), "new");
  EXPECT_FALSE(CopyItemToCocoa(tmp / "missing", tmp / "other.txt"));
  // A failed copy must not leave an empty destination behind.
  EXPECT_FALSE(FileExistsCocoa(tmp / "other.txt"));
}

TEST(FileSystemTest, CopyTakesAWholeFolderButNotIntoItselfNorOntoAnExistingFolder) {
  TempFolder tmp;
  tmp.Write("tree/a.txt", "a");
  tmp.Write("tree/sub/b.txt", "b");
  ASSERT_TRUE(CopyItemToCocoa(tmp / "tree", tmp / "copy"));
  EXPECT_EQ(TempFolder::Read(tmp / "copy/a.txt"), "a");
  EXPECT_EQ(TempFolder::Read(tmp / "copy/sub/b.txt"), "b");

  // The destination lies inside the source, so a plain recursive copy would keep meeting its own
  // output. The refusal has to come before anything is created there.
  EXPECT_FALSE(CopyItemToCocoa(tmp / "tree", tmp / "tree/sub/inner"));
  EXPECT_FALSE(FileExistsCocoa(tmp / "tree/sub/inner"));

  CreateFolderCocoa(tmp / "existing");
  // An existing folder is not merged into: the copy is refused as a whole, and a.txt must not turn
  // up inside it.
  EXPECT_FALSE(CopyItemToCocoa(tmp / "tree", tmp / "existing"));
  EXPECT_FALSE(FileExistsCocoa(tmp / "existing/a.txt"));
}

TEST(FileSystemTest, MoveRefusesAnExistingDestinationOfAnyKind) {
  TempFolder tmp;
  std::string source = tmp.Write("src.txt", "new");
  std::string destination = tmp.Write("dst.txt", "old");
  EXPECT_FALSE(MoveItemCocoa(source, destination));
  EXPECT_EQ(TempFolder::Read(destination), "old");
  EXPECT_EQ(TempFolder::Read(source), "new");

  // rename(2) would silently replace an empty folder with a folder.
  tmp.Write("dir/inside.txt", "i");
  CreateFolderCocoa(tmp / "empty");
  EXPECT_FALSE(MoveItemCocoa(tmp / "dir", tmp / "empty"));
  // After the refusal both sides must still stand: the source with its content and the empty
  // folder at the destination.
  EXPECT_TRUE(FileExistsCocoa(tmp / "dir/inside.txt"));
  EXPECT_TRUE(IsDirectoryCocoa(tmp / "empty"));

  // The source is still in place because the first move was refused, so it serves again for a move
  // to a free name.
  EXPECT_TRUE(MoveItemCocoa(source, tmp / "moved.txt"));
  EXPECT_FALSE(FileExistsCocoa(source));
  EXPECT_EQ(TempFolder::Read(tmp / "moved.txt"), "new");
  EXPECT_TRUE(MoveItemCocoa(tmp / "dir", tmp / "dir2"));
  EXPECT_EQ(TempFolder::Read(tmp / "dir2/inside.txt"), "i");
  EXPECT_FALSE(MoveItemCocoa(tmp / "missing", tmp / "x"));
}

TEST(FileSystemTest, MoveAcrossFileSystemsCopiesThenRemovesTheSource) {
  struct stat tmpStat, shmStat;
  TempFolder tmp;
  // Different st_dev values mean different file systems, where rename(2) fails with EXDEV. On a
  // single device a plain rename would do, and the copy-and-remove path would go untested.
  if (::stat(tmp.Path().c_str(), &tmpStat) != 0 || ::stat("/dev/shm", &shmStat) != 0 ||
      tmpStat.st_dev == shmStat.st_dev || ::access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no second writable file system at /dev/shm";
  }
  tmp.Write("tree/sub/b.txt", "b");
  // The target lies outside the TempFolder, so the test removes it itself at the end. The process
  // id keeps test runs going on at the same time from sharing a name.
  std::string target = "/dev/shm/zentiq-move-" + std::to_string(::getpid());
  ASSERT_TRUE(MoveItemCocoa(tmp / "tree", target));
  EXPECT_EQ(TempFolder::Read(target + "/sub/b.txt"), "b");
  EXPECT_FALSE(FileExistsCocoa(tmp / "tree"));
  std::string file = tmp.Write("f.txt", "f");
  // The target still holds the tree moved above. A refusal must leave the source file alone, since
  // this kind of move ends by deleting it.
  EXPECT_FALSE(MoveItemCocoa(file, target));  // a folder is there
  EXPECT_TRUE(FileExistsCocoa(file));
  RemoveItemCocoa(target);
  EXPECT_FALSE(FileExistsCocoa(target));
}

TEST(FileSystemTest, RemoveTakesFoldersWithTheirContents) {
  TempFolder tmp;
  tmp.Write("tree/sub/b.txt", "b");
  RemoveItemCocoa(tmp / "tree");
  EXPECT_FALSE(FileExistsCocoa(tmp / "tree"));
  RemoveItemCocoa(tmp / "missing");  // no report, no harm
}

TEST(FileSystemTest, ListFolderSkipsHiddenTopLevelItemsButNotDeeperOnes) {
  TempFolder tmp;
  const std::string root = tmp / "root";
  tmp.Write("root/visible.txt", "");
  tmp.Write("root/.hidden.txt", "");
  tmp.Write("root/.cache/inside.txt", "");
  tmp.Write("root/sub/.deep.txt", "");
  tmp.Write("root/sub/file.txt", "");

  std::vector<std::string> folders, files;
  // With false, names that start with a dot directly under root are dropped, and .cache takes
  // inside.txt with it. The dot file in sub stays, so three files remain.
  ListFolder(root, &folders, &files, false);
  EXPECT_EQ(Sorted(folders), std::vector<std::string>{root + "/sub"});
  EXPECT_EQ(Sorted(files), (std::vector<std::string>{root + "/sub/.deep.txt", root + "/sub/file.txt",
                                                      root + "/visible.txt"}));

  // The list starts with an entry to show that results are appended and earlier content is kept.
  std::vector<std::string> allFolders, allFiles{"kept"};
  // The trailing slash on the root must not show up as a double slash in the listed paths.
  ListFolder(root + "/", &allFolders, &allFiles, true);
  EXPECT_EQ(Sorted(allFolders), (std::vector<std::string>{root + "/.cache", root + "/sub"}));
  EXPECT_EQ(Sorted(allFiles),
            (std::vector<std::string>{root + "/.cache/inside.txt", root + "/.hidden.txt", root + "/sub/.deep.txt",
                                      root + "/sub/file.txt", root + "/visible.txt", "kept"}));

  std::vector<std::string> onlyFiles;
  // A null folder list is allowed when only the files are wanted; the count matches the three
  // files of the first listing.
  ListFolder(root, nullptr, &onlyFiles, false);
  EXPECT_EQ(onlyFiles.size(), 3u);
  std::vector<std::string> untouched{"x"};
  ListFolder(tmp / "missing", &untouched, &untouched, true);
  EXPECT_EQ(untouched, std::vector<std::string>{"x"});
}

// One path with the answer of four functions. The two parent columns differ on purpose, as the two
// functions follow different rules.
struct PathCase {
  const char* path;
  const char* parent;    // ParentFolderCocoa
  const char* name;      // FileNameCocoa
  const char* base;      // BaseNameCocoa
  const char* parentOf;  // ParentFolderOf
};

TEST(FileSystemTest, PathTextsFollowTheFileManagersRules) {
  // ParentFolderCocoa ignores a trailing slash, while ParentFolderOf cuts at the last one:
  // "/tmp/lock/" gives "/tmp" and "/tmp/lock", and "a//b.tar.gz" gives "a" and "a/". With no
  // separator the first returns an empty text and the second ".". Only ParentFolderOf treats a
  // backslash as a separator, and it returns forward slashes. The base name loses just its last
  // extension, so "b.tar.gz" becomes "b.tar", and the leading dot of ".config" does not start an
  // extension.
  const PathCase cases[] = {
      {"/tmp/scratch.tiff", "/tmp", "scratch.tiff", "scratch", "/tmp"},
      {"/tmp/lock/", "/tmp", "lock", "lock", "/tmp/lock"},
      {"/tmp", "/", "tmp", "tmp", ""},
      {"/", "/", "/", "/", ""},
      {"scratch.tiff", "", "scratch.tiff", "scratch", "."},
      {"a//b.tar.gz", "a", "b.tar.gz", "b.tar", "a/"},
      {"/x/.config", "/x", ".config", ".config", "/x"},
      {"C:\\dir\\f.txt", "", "C:\\dir\\f.txt", "C:\\dir\\f", "C:/dir"},
      {"", "", "", "", "."},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ParentFolderCocoa(c.path), c.parent);
    EXPECT_EQ(FileNameCocoa(c.path), c.name);
    EXPECT_EQ(BaseNameCocoa(c.path), c.base);
    EXPECT_EQ(ParentFolderOf(c.path), c.parentOf);
  }
  EXPECT_EQ(RootPrefix("/a/b"), "/");
  EXPECT_EQ(RootPrefix("a/b"), "");
  EXPECT_EQ(RootPrefix(""), "");
}

TEST(FileSystemTest, HiddenNamesNeedADotAndOneMoreCharacter) {
  EXPECT_TRUE(IsHiddenName("/a/.profile"));
  EXPECT_FALSE(IsHiddenName("/a/."));
  EXPECT_FALSE(IsHiddenName("/a/b.txt"));
  // A trailing slash is ignored, so the name judged is ".cache" and not the empty text after the
  // slash.
  EXPECT_TRUE(IsHiddenName("/a/.cache/"));

  TempFolder tmp;
  CreateFolderCocoa(tmp / ".git");
  tmp.Write(".hiddenfile", "");
  EXPECT_TRUE(IsHiddenFolder(tmp / ".git"));
  EXPECT_FALSE(IsHiddenFolder(tmp / ".hiddenfile"));  // not a folder
  EXPECT_FALSE(IsHiddenFolder(tmp.Path()));
}

// The base is cut off as text and the slashes around the rest are trimmed. "/a/bc/d" against
// "/a/b" therefore gives "c/d", although "/a/b" is no parent folder of it. A path that does not
// start with the base, or an empty base, comes back unchanged with its leading slash.
TEST(FileSystemTest, RelativePathIsATextPrefixTest) {
  struct Case {
    const char* path;
    const char* base;
    const char* expected;
  };
  const Case cases[] = {
      {"/a/b/c/d.txt", "/a/b", "c/d.txt"},
      {"/a/b/c/d.txt", "/a/b/", "c/d.txt"},
      {"/a/bc/d", "/a/b", "c/d"},
      {"/other/c/d", "/a/b", "/other/c/d"},
      {"/a/b/c", "", "/a/b/c"},
      {"/a/b", "/a/b", ""},
      {"/a/b//c/", "/a/b", "c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " against " + c.base);
    EXPECT_EQ(RelativePath(c.path, c.base), c.expected);
  }
}

TEST(FileSystemTest, BundlePathCanBeOverriddenFromTheEnvironment) {
  ::setenv("ZENTIQ_RESOURCES_DIR", "/opt/zentiq-res", 1);
  EXPECT_EQ(BundlePath(), "/opt/zentiq-res");
  ::setenv("ZENTIQ_RESOURCES_DIR", "", 1);
  // An empty variable counts as unset: the result must equal the one after unsetenv.
  std::string fallback = BundlePath();
  ::unsetenv("ZENTIQ_RESOURCES_DIR");
  EXPECT_EQ(BundlePath(), fallback);
  // The fallback may end in either of two folders. The size is checked first because size() - 13
  // is unsigned: for a shorter text it would wrap, and compare would throw std::out_of_range.
  bool installed = fallback.size() >= 13 && fallback.compare(fallback.size() - 13, 13, "/share/zentiq") == 0;
  bool source = fallback.size() >= 10 && fallback.compare(fallback.size() - 10, 10, "/resources") == 0;
  EXPECT_TRUE(installed || source) << fallback;
}

TEST(FileSystemTest, FreeDiskSpaceReportsTheVolumeOrZerosWithAReason) {
  TempFolder tmp;
  uint64_t freeBytes = 1, totalBytes = 1;
  std::string error;
  FreeDiskSpace(tmp.Path(), freeBytes, totalBytes, &error);
  EXPECT_GT(totalBytes, 0u);
  EXPECT_LE(freeBytes, totalBytes);
  EXPECT_TRUE(error.empty());

  // Both numbers still hold the first call's results, with a total above zero, so the zeros below
  // show that a failing call overwrites them.
  FreeDiskSpace(tmp / "missing/deeper", freeBytes, totalBytes, &error);
  EXPECT_EQ(freeBytes, 0u);
  EXPECT_EQ(totalBytes, 0u);
  EXPECT_EQ(error, "Error getting file system attributes: No such file or directory");
}

// Steps on one pool, which is then destroyed: b begins, e ends, s opens and closes a scoped pool.
void RunPoolSteps(const char* steps) {
  // Destroyed when the function returns, so a sequence that leaves it open, such as "beb", fails
  // only after its last step.
  MacAutoreleasePool pool;
  for (const char* step = steps; *step; ++step) {
    if (*step == 'b') {
      pool.begin();
    } else if (*step == 'e') {
      pool.end();
    } else {
      // Lives just to the end of this branch, so one step both opens and closes it.
      ScopedMacAutoreleasePool scoped;
    }
  }
}

// Each sequence runs in a process of its own: one that pairs up must leave it running to the
// end, one that breaks the pairing must stop it with the rule it broke.
TEST(MacAutoreleasePoolDeathTest, PairedUseGoesOnAndMisuseStopsTheProcess) {
  // The threadsafe style starts the test executable afresh for each death check instead of going
  // on from a fork, which matters if other threads are running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* steps;
    const char* death;  // null: the process goes on
  };
  // In "bee" the first e closes the pool and the second finds none open, whereas "bb" already
  // fails at its second b.
  const Case cases[] = {
      {"bebes", nullptr},  // a pool is usable again once paired
      {"bb", "priv->autorelease==nil"},
      {"e", "priv->autorelease!=nil"},
      {"bee", "priv->autorelease!=nil"},
      {"beb", "priv->autorelease==nil"},  // destroyed while open
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    if (c.death) {
      // The text is matched as a regular expression against the child's error output, so dying for
      // another reason does not pass.
      EXPECT_DEATH(RunPoolSteps(c.steps), c.death);
    } else {
      // A statement that merely returns counts as a failure here, so the child exits with 0 itself
      // once the steps, and the pool's destruction, are done.
      EXPECT_EXIT({ RunPoolSteps(c.steps); std::exit(0); }, ::testing::ExitedWithCode(0), "");
    }
  }
}

}  // namespace
