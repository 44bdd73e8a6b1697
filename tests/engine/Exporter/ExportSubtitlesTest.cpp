#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Exporter/ExportSubtitles.h"
#include "support/TempFolder.h"

using namespace export_subtitles;

namespace {
Cue MakeCue(double start, double duration, const std::string& text) {
  return Cue{start, duration, std::vector<uint8_t>(text.begin(), text.end())};
}
}  // namespace

TEST(ExportSubtitles, CuesAreCutToTheRangeScaledAndNumberedWithoutGaps) {
  struct Case {
    const char* name;
    std::vector<Cue> cues;
    double clipStart, clipDur, scale;
    long long outDur;
    std::string expected;
  };
  const Case cases[] = {
      {"a cue across the clip start starts at zero",
       {MakeCue(500, 1000, "a")}, 1000, 5000, 1, 5000, "1\n00:00:00,000 --> 00:00:00,500\na"},
      {"a cue at the clip end gives nothing", {MakeCue(6000, 1000, "a")}, 1000, 5000, 1, 5000, ""},
      {"slow motion 2 doubles the times",
       {MakeCue(2000, 1000, "b")}, 1000, 5000, 2, 10000, "1\n00:00:02,000 --> 00:00:04,000\nb"},
      {"empty texts leave no gap in the numbers",
       {MakeCue(1000, 500, "x"), MakeCue(2000, 500, ""), MakeCue(3000, 500, "y")}, 0, 3661000, 1, 3661000,
       "1\n00:00:01,000 --> 00:00:01,500\nx\n\n2\n00:00:03,000 --> 00:00:03,500\ny"},
      {"hours and the output end", {MakeCue(3600000, 61001, "h")}, 0, 3661000, 1, 3660500,
       "1\n01:00:00,000 --> 01:01:00,500\nh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BuildSrt(c.cues, "", c.clipStart, c.clipDur, c.scale, c.outDur), c.expected);
  }
  // A known legacy encoding is converted; an unknown one passes the bytes through.
  EXPECT_EQ(ConvertSubtitleText("CP1251", {0xCF, 0xF0, 0xE8}), "\xD0\x9F\xD1\x80\xD0\xB8");
  EXPECT_EQ(ConvertSubtitleText("no-such-charset", {'o', 'k'}), "ok");
}

TEST(ExportSubtitles, TemporaryFilesNeverReplaceAnExistingFile) {
  TempFolder folder;
  std::string mine = folder.Write("Subtitle 1.srt", "the user's own file");
  std::string first = WriteNewFile(folder.Path(), "Subtitle 1", ".srt", "cue text");
  ASSERT_FALSE(first.empty());
  EXPECT_NE(first, mine);
  EXPECT_EQ(TempFolder::Read(mine), "the user's own file");
  EXPECT_EQ(TempFolder::Read(first), "cue text");
  // A link in the way is not followed either.
  std::filesystem::create_symlink(folder / "elsewhere.txt", folder / "Subtitle 2.srt");
  std::string second = WriteNewFile(folder.Path(), "Subtitle 2", ".srt", "more");
  ASSERT_FALSE(second.empty());
  EXPECT_NE(second, folder / "Subtitle 2.srt");
  EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere.txt"));
  EXPECT_TRUE(WriteNewFile(folder / "missing-folder", "x", ".srt", "t").empty());
}
