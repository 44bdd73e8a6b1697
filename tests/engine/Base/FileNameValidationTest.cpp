#include "Base/FileNameValidation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "Base/StringUtils.h"
#include "support/TempFolder.h"

namespace fo = FileOperations;

namespace {

// A folder that exists but where nobody, root included, can create a file.
const char* kUnwritableFolder = "/proc";

class FileNameTest : public ::testing::Test {
 protected:
  void Touch(const std::string& name) { tmp_.Write(name, ""); }
  TempFolder tmp_;
};

TEST_F(FileNameTest, WritableFolderProbeLeavesNothingBehindAndTouchesNothingThere) {
  Touch("0");
  tmp_.Write("1", "precious");
  std::filesystem::create_symlink(tmp_ / "outside-target", tmp_ / "2");  // dangling: Exists says no
  EXPECT_TRUE(fo::IsFolderWritable(tmp_.Path()));
  EXPECT_EQ(TempFolder::Read(tmp_ / "1"), "precious");
  EXPECT_TRUE(std::filesystem::is_symlink(tmp_ / "2"));
  EXPECT_FALSE(std::filesystem::exists(tmp_ / "outside-target"));  // the probe never wrote through the link
  EXPECT_FALSE(std::filesystem::exists(tmp_ / "3"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp_.Path()), {}), 3);

  EXPECT_FALSE(fo::IsFolderWritable(kUnwritableFolder));
  EXPECT_FALSE(fo::IsFolderWritable(tmp_ / "missing"));
}

TEST(FileNameRulesTest, SanitizeRemovesColonsAndLeadingDots) {
  struct Case {
    const char* name;
    const char* result;
    bool usable;
  };
  const Case cases[] = {
      {"..::.", "", false}, {".a:b.c:d", "ab.cd", true}, {"clip.mp4", "clip.mp4", true}, {"", "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = c.name;
    EXPECT_EQ(fo::SanitizeFileName(name), c.usable);
    EXPECT_EQ(name, c.result);
  }
}

TEST(FileNameRulesTest, ShortenKeepsRoomForTheExtensionAndTheKeptTail) {
  std::string base, extension;
  int available = 0;
  ASSERT_TRUE(fo::ShortenFileName(std::string(300, 'x') + ".mp4", 0, base, available, &extension));
  EXPECT_EQ(available, 248);
  EXPECT_EQ(base, std::string(248, 'x'));
  EXPECT_EQ(extension, ".mp4");

  ASSERT_TRUE(fo::ShortenFileName(std::string(300, 'x') + "TAIL.mp4", 4, base, available, &extension));
  EXPECT_EQ(base, std::string(244, 'x') + "TAIL");

  // Code points, not bytes.
  std::string accented;
  for (int i = 0; i < 300; ++i) accented += "\xC3\xA9";
  ASSERT_TRUE(fo::ShortenFileName(accented, 0, base, available));
  EXPECT_EQ(available, 252);
  EXPECT_EQ(Utf8ToWide(base).size(), 252u);

  // Thirteen characters after the dot are not an extension.
  ASSERT_TRUE(fo::ShortenFileName("a.abcdefghijklm", 0, base, available, &extension));
  EXPECT_EQ(base, "a.abcdefghijklm");
  EXPECT_EQ(extension, "");
  EXPECT_FALSE(fo::ShortenFileName(".mp4", 0, base, available, &extension));  // nothing before the dot
}

TEST(FileNameRulesTest, MakeUniqueNameCountsOnFromTheNumberABaseCarries) {
  std::set<std::string> takenNames;
  auto taken = [&takenNames](const std::string& path) { return takenNames.count(path) != 0; };
  struct Case {
    const char* base;
    std::set<std::string> taken;
    const char* result;
  };
  const Case cases[] = {
      {"photo", {"d/photo.jpg"}, "photo_2"},
      {"photo_5", {"d/photo_5.jpg"}, "photo_6"},
      {"photo_5", {"d/photo_5.jpg", "d/photo_6.jpg"}, "photo_7"},
      {"photo_", {"d/photo_.jpg"}, "photo_1"},
      {"free", {}, "free"},
      {"a_1234567890", {"d/a_1234567890.jpg"}, "a_1234567890_2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    takenNames = c.taken;
    std::string base = c.base;
    EXPECT_TRUE(fo::MakeUniqueName("d", base, 255, ".jpg", taken));
    EXPECT_EQ(base, c.result);
  }

  // Too long: fall back once to the first character (a whole UTF-8 sequence), then give up.
  takenNames = {"d/\xC3\xA9tude.jpg"};
  std::string base = "\xC3\xA9tude";
  EXPECT_TRUE(fo::MakeUniqueName("d", base, 3, ".jpg", taken));
  EXPECT_EQ(base, "\xC3\xA9_1");
  base = "\xC3\xA9tude";
  EXPECT_FALSE(fo::MakeUniqueName("d", base, 2, ".jpg", taken));
}

TEST_F(FileNameTest, FileCreatableAnswersWithAStatusAndAFreePath) {
  Touch("clip.mp4");
  Touch("clip_2.mp4");
  struct Case {
    std::string path;
    bool makeUnique;
    int status;
    std::string result;
  };
  const Case cases[] = {
      {"", true, 1, ""},
      {"clip.mp4", true, 1, "clip.mp4"},  // no folder given
      {tmp_ / "missing/clip.mp4", true, 1, tmp_ / "missing/clip.mp4"},
      {tmp_.Path() + "/", true, 1, tmp_.Path() + "/"},
      {std::string(kUnwritableFolder) + "/clip.mp4", true, 2, std::string(kUnwritableFolder) + "/clip.mp4"},
      {tmp_ / ".::", true, 5, tmp_ / ".::"},
      {tmp_ / "free.mp4", true, 0, tmp_ / "free.mp4"},
      {tmp_ / "clip.mp4", false, 0, tmp_ / "clip.mp4"},
      {tmp_ / "clip.mp4", true, 0, tmp_ / "clip_3.mp4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string path = c.path;
    EXPECT_EQ(fo::FileCreatable(path, c.makeUnique, 0), c.status);
    EXPECT_EQ(path, c.result);
  }
}

TEST_F(FileNameTest, CheckFilePathNeverChangesThePath) {
  Touch("clip.mp4");
  EXPECT_EQ(fo::CheckFilePath(tmp_ / "free.mp4"), 0);
  EXPECT_EQ(fo::CheckFilePath(tmp_ / "clip.mp4"), 3);
  EXPECT_EQ(fo::CheckFilePath(tmp_ / "a:b.mp4"), 5);
  EXPECT_EQ(fo::CheckFilePath(tmp_ / ".hidden"), 5);
  EXPECT_EQ(fo::CheckFilePath(tmp_ / (std::string(300, 'x') + ".mp4")), 4);
  EXPECT_EQ(fo::CheckFilePath(tmp_ / "missing/a.mp4"), 1);
  EXPECT_EQ(fo::CheckFilePath(std::string(kUnwritableFolder) + "/a.mp4"), 2);
}

TEST_F(FileNameTest, FileNameCreatableKeepsTheLastPartAndNumbersTheWholeName) {
  Touch("report.txt");
  std::string name = "sub/report.txt";
  EXPECT_EQ(fo::FileNameCreatable(tmp_.Path(), name, true), 0);
  EXPECT_EQ(name, "report.txt");  // sub/ does not exist, so the name is free there
  name = "report.txt";
  EXPECT_EQ(fo::FileNameCreatable(tmp_.Path(), name, true), 0);
  EXPECT_EQ(name, "report.txt_2");
  name = "a:b";
  EXPECT_EQ(fo::FileNameCreatable(tmp_.Path(), name, false), 0);
  EXPECT_EQ(name, "ab");
  name = "::";
  EXPECT_EQ(fo::FileNameCreatable(tmp_.Path(), name, false), 5);
  name = "";
  EXPECT_EQ(fo::FileNameCreatable(tmp_.Path(), name, false), 1);
  name = "x";
  EXPECT_EQ(fo::FileNameCreatable(kUnwritableFolder, name, false), 2);
}

TEST(FileNameRulesTest, ReplaceInvalidCharsKeepsEveryScriptAndFallsBackToBytes) {
  EXPECT_EQ(fo::ReplaceInvalidChars("a\tb/c\n"), "a_b_c_");
  const std::string family = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // woman, ZWJ, girl
  const std::string scripts = "\xD0\x96 \xE6\xBC\xA2 \xD8\xB9 \xC3\xA9";
  EXPECT_EQ(fo::ReplaceInvalidChars(family + scripts), family + scripts);
  // Not UTF-8: byte by byte, every byte but a control one and "/" kept.
  EXPECT_EQ(fo::ReplaceInvalidChars("a\xFF\xC3\xA9/b\t\xE9t\xE9"), "a\xFF\xC3\xA9_b_\xE9t\xE9");
}

TEST(FileNameRulesTest, TruncateUtf8NeverCutsACharacter) {
  struct Case {
    const char* text;
    size_t limit;
    bool keepExtension;
    const char* result;
  };
  const Case cases[] = {
      {"a\xC3\xA9", 2, false, "a"},
      {"a\xC3\xA9", 3, false, "a\xC3\xA9"},
      {"\xF0\x9F\x98\x80x", 3, false, ""},
      {"abcdef.mp4", 6, true, "ab.mp4"},
      {"abc.longext", 4, true, ".longext"},
      {".bashrc", 3, true, ".ba"},
      {"name.", 3, true, "nam"},
      {"ab", 10, true, "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(fo::TruncateUtf8(c.text, c.limit, c.keepExtension), c.result);
  }
}

TEST_F(FileNameTest, NextFreeNameNumbersOnUpTo999) {
  struct Case {
    std::set<std::string> present;
    const char* name;
    bool splitExtension;
    bool found;
    const char* result;
  };
  const Case cases[] = {
      {{}, "clip.mp4", true, true, "clip.mp4"},
      {{"clip.mp4"}, "clip.mp4", true, true, "clip_1.mp4"},
      {{"clip.mp4", "clip_1.mp4"}, "clip.mp4", true, true, "clip_2.mp4"},
      {{"clip_7.mp4"}, "clip_7.mp4", true, true, "clip_8.mp4"},
      {{"clip_999.mp4"}, "clip_999.mp4", true, false, "clip_999.mp4"},
      {{"clip_1234.mp4"}, "clip_1234.mp4", true, true, "clip_1234_1.mp4"},
      {{"clip.mp4"}, "clip.mp4", false, true, "clip.mp4_1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    for (const std::string& p : c.present) folder.Write(p, "");
    std::string name = c.name;
    EXPECT_EQ(fo::NextFreeName(name, folder.Path(), c.splitExtension), c.found);
    EXPECT_EQ(name, c.result);
  }
}

TEST_F(FileNameTest, MakeValidFilePathRepairsTheNameAndFindsAFreeOne) {
  Touch("a_b.mp4");
  std::string path = tmp_.Path() + "/a\tb.mp4";
  EXPECT_TRUE(fo::MakeValidFilePath(path, false));
  EXPECT_EQ(path, tmp_ / "a_b.mp4");
  path = tmp_.Path() + "/a\tb.mp4";
  EXPECT_TRUE(fo::MakeValidFilePath(path, true));
  EXPECT_EQ(path, tmp_ / "a_b_1.mp4");

  std::string bare = "clip.mp4";
  EXPECT_FALSE(fo::MakeValidFilePath(bare, true));
  std::string missing = tmp_ / "missing/clip.mp4";
  EXPECT_FALSE(fo::MakeValidFilePath(missing, true));

  std::string name = "x/y\n";
  EXPECT_TRUE(fo::MakeValidFileName(tmp_.Path(), name, true));
  EXPECT_EQ(name, "x_y_");
  EXPECT_FALSE(fo::MakeValidFileName(tmp_ / "missing", name, true));
}

TEST_F(FileNameTest, ARepairedLongNameCanReallyBeCreated) {
  // A name is one path component: a repaired one must fit the file system's 255-byte limit.
  std::string path = tmp_.Path() + "/" + std::string(5000, 'n') + ".mp4";
  ASSERT_TRUE(fo::MakeValidFilePath(path, true));
  std::string name = path.substr(path.rfind('/') + 1);
  EXPECT_LE(name.size(), 255u);
  EXPECT_EQ(name.substr(name.size() - 4), ".mp4");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fclose(f);
  // Taken now: the numbered variant must fit as well.
  std::string again = tmp_.Path() + "/" + std::string(5000, 'n') + ".mp4";
  ASSERT_TRUE(fo::MakeValidFilePath(again, true));
  EXPECT_NE(again, path);
  f = std::fopen(again.c_str(), "wb");
  ASSERT_NE(f, nullptr) << again;
  std::fclose(f);

  std::string longName(400, 'z');
  ASSERT_TRUE(fo::MakeValidFileName(tmp_.Path(), longName, true));
  EXPECT_LE(longName.size(), 255u);
}

}  // namespace
