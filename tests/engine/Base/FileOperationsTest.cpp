#include "Base/FileOperations.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "support/TempFolder.h"

using FileOperations::File;
using FileOperations::FileException;

namespace {

class FileTest : public ::testing::Test {
 protected:
  TempFolder tmp_;
};

TEST_F(FileTest, SizeKeepsThePositionOfAnOpenFileAndLeavesAClosedOneClosed) {
  File file(tmp_.Write("ten", "0123456789"), "rb");
  EXPECT_EQ(file.Size(), 10);
  EXPECT_FALSE(file.IsOpen());

  file.Open();
  ASSERT_TRUE(file.Seek(0, 4));
  EXPECT_EQ(file.Size(), 10);
  EXPECT_EQ(file.Tell(), 4);
}

TEST_F(FileTest, ReadAllAddsOneZeroByteAndGivesNullForAnEmptyFile) {
  File empty(tmp_.Write("empty", ""), "rb");
  EXPECT_EQ(empty.ReadAll(), nullptr);

  File ten(tmp_.Write("ten", "0123456789"), "rb");
  std::unique_ptr<char[]> data = ten.ReadAll();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::memcmp(data.get(), "0123456789", 10), 0);
  EXPECT_EQ(data[10], '\0');
  EXPECT_FALSE(ten.IsOpen());

  // From the current position of an open file: the rest is shorter than the size.
  ten.Open();
  ten.Seek(0, 3);
  try {
    ten.ReadAll();
    FAIL() << "expected a read failure";
  } catch (const FileException& e) {
    EXPECT_STREQ(e.what(), "Failed to read file");
    EXPECT_EQ(e.Function(), "ReadAll");
  }
}

TEST_F(FileTest, ReadOpensAClosedFileForTheCallOnlyAndCountsWholeElements) {
  File file(tmp_.Write("ten", "0123456789"), "rb");
  size_t count = 3;
  std::unique_ptr<char[]> data = file.Read(4, count);
  EXPECT_FALSE(file.IsOpen());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(count, 2u);  // 10 bytes hold two whole 4-byte elements
  EXPECT_STREQ(data.get(), "01234567");

  file.Open();
  count = 2;
  data = file.Read(1, count);
  EXPECT_TRUE(file.IsOpen());
  EXPECT_STREQ(data.get(), "01");
  char buffer[4] = {};
  count = 3;
  EXPECT_EQ(file.ReadInto(buffer, 1, count), 3u);
  EXPECT_STREQ(buffer, "234");

  count = 0;
  EXPECT_EQ(file.Read(1, count), nullptr);
  file.Seek(2, 0);
  count = 5;
  EXPECT_EQ(file.Read(1, count), nullptr);
  EXPECT_EQ(count, 0u);
}

TEST_F(FileTest, SeekRejectsUnknownModesOnlyOnAnOpenFile) {
  File file(tmp_.Write("ten", "0123456789"), "rb");
  EXPECT_FALSE(file.Seek(3, 0));
  EXPECT_EQ(file.Tell(), -1);
  file.Open();
  try {
    file.Seek(3, 0);
    FAIL() << "expected a seek failure";
  } catch (const FileException& e) {
    EXPECT_STREQ(e.what(), "seek mode exception");
    EXPECT_EQ(e.Function(), "Seek");
    EXPECT_EQ(e.GetPath(), file.GetPath());
  }
  EXPECT_TRUE(file.Seek(2, -2));
  EXPECT_EQ(file.Tell(), 8);
  EXPECT_TRUE(file.Seek(1, -1));
  EXPECT_EQ(file.Tell(), 7);
}

TEST_F(FileTest, WriteStringEndsEveryTextWithExactlyOneNewline) {
  struct Case {
    const char* text;
    const char* written;
  };
  const Case cases[] = {{"abc", "abc\n"}, {"abc\n", "abc\n"}, {"", "\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string path = tmp_ / "line";
    {
      File file(path, "wb");
      file.Open();
      EXPECT_TRUE(file.WriteString(c.text, true));
    }
    EXPECT_EQ(TempFolder::Read(path), c.written);
  }
  File closed(tmp_ / "closed", "wb");
  EXPECT_FALSE(closed.WriteString("x", false));
}

TEST_F(FileTest, ReadLineSplitsLongLinesIntoPiecesOf1023Bytes) {
  std::string longLine(1500, 'x');
  File file(tmp_.Write("lines", longLine + "\nshort\n"), "rb");
  std::string line;
  EXPECT_FALSE(file.ReadLine(line));  // closed
  file.Open();
  ASSERT_TRUE(file.ReadLine(line));
  EXPECT_EQ(line, std::string(1023, 'x'));
  ASSERT_TRUE(file.ReadLine(line));
  EXPECT_EQ(line, std::string(477, 'x') + "\n");
  ASSERT_TRUE(file.ReadLine(line));
  EXPECT_EQ(line, "short\n");
  EXPECT_FALSE(file.ReadLine(line));
}

TEST_F(FileTest, WritingNeedsAnOpenFileUnlessTheCallOpensIt) {
  std::string path = tmp_ / "out";
  File file(path, "wb");
  try {
    file.Write("abc", 1, 3);
    FAIL() << "expected a write failure";
  } catch (const FileException& e) {
    EXPECT_STREQ(e.what(), "no file open");
    EXPECT_EQ(e.Function(), "Write");
  }
  file.OpenAndWrite("abc", 1, 3);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(TempFolder::Read(path), "abc");

  File appender(path, "r+b");
  appender.Append("de", 1, 2);
  EXPECT_FALSE(appender.IsOpen());
  EXPECT_EQ(TempFolder::Read(path), "abcde");

  File reader(path, "rb");
  reader.Open();
  EXPECT_THROW(reader.Write("x", 1, 1), FileException);  // a read-only stream writes nothing
}

TEST_F(FileTest, TruncateAndSyncWorkOnAnOpenFileOnly) {
  std::string path = tmp_.Write("data", "0123456789");
  File file(path, "r+b");
  EXPECT_FALSE(file.Sync());
  EXPECT_THROW(file.Truncate(2), FileException);
  file.Open();
  file.Truncate(4);
  EXPECT_TRUE(file.Sync());
  file.Close();
  EXPECT_EQ(TempFolder::Read(path), "0123");
  file.Open();
  EXPECT_THROW(file.Truncate(-1), FileException);
}

TEST_F(FileTest, AFailedOpenLeavesTheFileClosedWithTheNewPathAndTheSystemReason) {
  File file(tmp_.Write("a", "a"), "rb");
  file.Open();
  std::string missing = tmp_ / "missing/file";
  try {
    file.Open(missing, "rb");
    FAIL() << "expected an open failure";
  } catch (const FileException& e) {
    EXPECT_EQ(e.Code(), ENOENT);
    EXPECT_EQ(e.Function(), "Open");
    EXPECT_EQ(e.GetPath(), missing);
    EXPECT_EQ(std::string(e.what()), std::strerror(ENOENT));
  }
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.GetPath(), missing);
  EXPECT_EQ(file.GetMode(), "rb");
}

TEST_F(FileTest, ACopyNeverSharesTheOpenStream) {
  File original(tmp_.Write("ten", "0123456789"), "rb");
  original.Open();
  File copy(original);
  EXPECT_FALSE(copy.IsOpen());
  EXPECT_EQ(copy.GetPath(), original.GetPath());
  File assigned;
  assigned = original;
  EXPECT_FALSE(assigned.IsOpen());
  EXPECT_EQ(assigned.GetMode(), "rb");
  EXPECT_TRUE(original.IsOpen());
  EXPECT_EQ(original.Size(), 10);

  File moved(std::move(original));
  EXPECT_TRUE(moved.IsOpen());
  EXPECT_FALSE(original.IsOpen());
}

TEST_F(FileTest, AGuardOpensOnlyWhatWasClosed) {
  File file(tmp_.Write("a", "a"), "rb");
  {
    FileOperations::FileHandle guard;
    guard.OpenFile(&file);
    EXPECT_TRUE(file.IsOpen());
  }
  EXPECT_FALSE(file.IsOpen());
  file.Open();
  {
    FileOperations::FileHandle guard;
    guard.OpenFile(&file);
  }
  EXPECT_TRUE(file.IsOpen());
}

TEST(FilePathTest, PathPartsFollowTheirTextRules) {
  struct Case {
    const char* path;
    const char* parent;
    const char* name;
    const char* base;
    const char* extension;
  };
  const Case cases[] = {
      {"clip.mp4", ".", "clip.mp4", "clip", "mp4"},
      {"/clip.mp4", "", "clip.mp4", "clip", "mp4"},
      {"/a/b/", "/a/b", "", "", ""},
      {"C:\\dir\\x.tar.gz", "C:/dir", "x.tar.gz", "x.tar", "gz"},
      {"/a.d/name", "/a.d", "name", "name", "d/name"},
      {"/a/.profile", "/a", ".profile", "", "profile"},
      {"", ".", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FileOperations::GetParentFolder(c.path), c.parent);
    EXPECT_EQ(FileOperations::GetFileName(c.path), c.name);
    EXPECT_EQ(FileOperations::GetBaseName(c.path), c.base);
    EXPECT_EQ(FileOperations::GetExtension(c.path), c.extension);
  }
  EXPECT_EQ(FileOperations::GetBaseName(std::wstring(L"/a/\u00e9t\u00e9.mov")), L"\u00e9t\u00e9");
  EXPECT_EQ(FileOperations::GetExtension(std::wstring(L"/a/\u00e9t\u00e9.mov")), L"mov");
}

TEST(FileSystemFunctionsTest, ExistsSizeHiddenAndRemove) {
  TempFolder tmp;
  std::string file = tmp.Write(".hidden", "12345");
  EXPECT_TRUE(FileOperations::Exists(file));
  EXPECT_TRUE(FileOperations::Exists(tmp.Path()));
  EXPECT_EQ(FileOperations::GetFileSize(file), 5);
  EXPECT_EQ(FileOperations::GetFileSize(tmp / "missing"), -1);
  EXPECT_TRUE(FileOperations::IsHidden(file));
  EXPECT_LT(FileOperations::Compare("a", "b"), 0);
  EXPECT_TRUE(FileOperations::Remove(file));
  EXPECT_FALSE(FileOperations::Exists(file));
  EXPECT_FALSE(FileOperations::Remove(file));
}

TEST(FileSystemFunctionsTest, CopyKeepsAnExistingDestinationAndMoveRefusesIt) {
  TempFolder tmp;
  std::string source = tmp.Write("src", "new");
  std::string destination = tmp.Write("dst", "old");
  EXPECT_TRUE(FileOperations::Copy(source, destination));
  EXPECT_EQ(TempFolder::Read(destination), "old");
  try {
    FileOperations::Move(source, destination);
    FAIL() << "expected a move failure";
  } catch (const LastErrorException& e) {
    EXPECT_EQ(e.Function(), "Move");
    EXPECT_EQ(e.Code(), EEXIST);
  }
  EXPECT_EQ(TempFolder::Read(destination), "old");
  EXPECT_THROW(FileOperations::Copy(tmp / "missing", tmp / "x"), LastErrorException);

  EXPECT_TRUE(FileOperations::Copy(source, tmp / "copy"));
  EXPECT_EQ(TempFolder::Read(tmp / "copy"), "new");
  EXPECT_TRUE(FileOperations::Move(source, tmp / "moved"));
  EXPECT_FALSE(FileOperations::Exists(source));
}

}  // namespace
