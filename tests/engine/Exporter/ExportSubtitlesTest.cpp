/*
 * Checks subtitle export at two levels. The text functions get made-up cues directly, while
 * Exporter::CollectSubtitles runs on clips that the ffmpeg tool makes. Those clips last 2 s and
 * are exported from 1000 to 2000 ms, so their first cue falls outside the range and the second
 * must move back by 1 s. Results are compared as exact text, read from the file or through ffprobe
 * and ffmpeg.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "Encoder/EncoderConfig.h"
#include "EnhanceTask/EncodeTarget.h"
#include "Exporter/ExportSubtitles.h"
#include "Exporter/Exporter.h"
#include "engine/Encoder/EncoderTestSupport.h"
#include "support/TempFolder.h"
#include "support/ToolOutput.h"

using namespace export_subtitles;

namespace {
// A cue keeps its text as raw bytes, since they may be in any encoding until ConvertSubtitleText
// turns them into UTF-8.
Cue MakeCue(double start, double duration, const std::string& text) {
  return Cue{start, duration, std::vector<uint8_t>(text.begin(), text.end())};
}
}  // namespace

// Cue times lose the clip start, are cut to the clip, multiplied by the scale and cut again at the
// output's end. A cue at 500 to 1500 ms with the clip starting at 1000 becomes 0 to 500; one at
// 2000 to 3000 with scale 2 becomes 2000 to 4000.
TEST(ExportSubtitles, CuesAreCutToTheRangeScaledAndNumberedWithoutGaps) {
  struct Case {
    const char* name;
    std::vector<Cue> cues;
    double clipStart, clipDur, scale;
    // Length of the output in ms, a bound of its own: in the last case the cue would end at
    // 3661000 but stops at 3660500, written 01:01:00,500.
    long long outDur;
    // A blank line separates cues, and no line break follows the last one. No cues give an empty
    // string.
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
  // UTF-8 text is kept whole whatever set a plain-ASCII first line made the track name, and a
  // byte the set lacks does not cut off the rest.
  const std::string crossing = "Night \xC3\x9C" "bergang \xE2\x80\x94 \xE5\xA4\x9C";
  EXPECT_EQ(ConvertSubtitleText("ASCII", std::vector<uint8_t>(crossing.begin(), crossing.end())), crossing);
  // A lone 0xDC is neither ASCII nor valid UTF-8, so it becomes U+FFFD, the bytes EF BF BD, and
  // the b behind it survives.
  EXPECT_EQ(ConvertSubtitleText("ASCII", {'a', 0xDC, 'b'}), "a\xEF\xBF\xBD" "b");
  // Here the named set does have the byte: 0xDC is U+00DC, which UTF-8 writes as C3 9C.
  EXPECT_EQ(ConvertSubtitleText("ISO-8859-1", {'N', 0xDC}), "N\xC3\x9C");
}

TEST(ExportSubtitles, TemporaryFilesNeverReplaceAnExistingFile) {
  TempFolder folder;
  std::string mine = folder.Write("Subtitle 1.srt", "the user's own file");
  std::string first = WriteNewFile(folder.Path(), "Subtitle 1", ".srt", "cue text");
  ASSERT_FALSE(first.empty());
  // A taken name leads to another name, not to a failure, so callers must use the returned path
  // and not the one they asked for.
  EXPECT_NE(first, mine);
  EXPECT_EQ(TempFolder::Read(mine), "the user's own file");
  EXPECT_EQ(TempFolder::Read(first), "cue text");
  // A link in the way is not followed either.
  std::filesystem::create_symlink(folder / "elsewhere.txt", folder / "Subtitle 2.srt");
  // The link points to nothing, so an existence test that follows links would call the name free,
  // and a plain open for writing would create elsewhere.txt through it.
  std::string second = WriteNewFile(folder.Path(), "Subtitle 2", ".srt", "more");
  ASSERT_FALSE(second.empty());
  EXPECT_NE(second, folder / "Subtitle 2.srt");
  EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere.txt"));
  // A folder that does not exist is reported by an empty path.
  EXPECT_TRUE(WriteNewFile(folder / "missing-folder", "x", ".srt", "t").empty());
}

namespace {

// Adds nothing to EncoderTest; it only gives the tests below a suite name of their own.
class CollectSubtitlesTest : public encodertest::EncoderTest {};

}  // namespace

// The extension tells the two ways apart: a copied track lands in a file of the output's own
// container, a converted one in an .srt. MP4 and MOV take mov_text but not subrip, and WebM does
// not take subrip either.
TEST_F(CollectSubtitlesTest, TextTracksAreCopiedWhenTheContainerTakesTheirCodecElseConverted) {
  struct Case {
    const char* name;
    const char* sourceFile;
    const char* sourceCodec;
    MEDIA_FORMAT format;
    const char* file;   // the temporary file made
    const char* codec;  // its stream's codec; empty for an SRT file
  };
  const Case cases[] = {
      {"subrip into MKV is copied", "source.mkv", "srt", MEDIA_FORMAT_MKV, "Subtitle 1.mkv", "subrip"},
      {"mov_text into MOV is copied", "source.mp4", "mov_text", MEDIA_FORMAT_MOV, "Subtitle 1.mov", "mov_text"},
      {"mov_text into MP4 is copied", "source.mp4", "mov_text", MEDIA_FORMAT_MP4, "Subtitle 1.mp4", "mov_text"},
      {"subrip into MP4 is converted", "source.mkv", "srt", MEDIA_FORMAT_MP4, "Subtitle 1.srt", ""},
      {"subrip into WebM is converted", "source.mkv", "srt", MEDIA_FORMAT_WEBM, "Subtitle 1.srt", ""},
  };
  TempFolder sources;
  const std::string cues = sources.Write("cues.srt",
                                         "1\n00:00:00,200 --> 00:00:00,800\nfirst\n\n"
                                         "2\n00:00:01,200 --> 00:00:01,800\nsecond\n\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = sources / c.sourceFile;
    // The five cases share two clips, each made once. The name alone decides about reuse, so a row
    // naming an existing clip with another sourceCodec would get the clip made earlier.
    if (!std::filesystem::exists(source)) {
      ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48:rate=10:duration=2 -i '" + cues +
                             "' -c:v libx264 -preset ultrafast -c:s " + c.sourceCodec +
                             " -metadata:s:s:0 language=eng '" + source + "'")
                                .c_str()),
                0);
    }
    auto resource = std::make_shared<FFmpegResource>();
    ASSERT_TRUE(resource->Init(source));
    auto target = std::make_shared<VEEncodeTarget>();
    target->resource = resource;
    target->videoDuration = ValueKey(2000.0);
    target->frameRate = Rational(10, 1);
    target->outputSize = PairF(64, 48);
    target->rangeStart = ValueKey(1000.0);
    target->rangeEnd = ValueKey(2000.0);
    auto config = std::make_shared<EncoderConfig>();
    ASSERT_TRUE(config->InitFromSource(target, {}, "", false));
    // Set after InitFromSource, so the case's container holds whatever the source led to.
    config->format = c.format;
    // A fresh folder for each case keeps the name at "Subtitle 1"; a file left from the case
    // before could push it to another name.
    TempFolder out;
    config->dir = out.Path();
    config->name = "clip";  // the record of the files made goes beside the output, inside the folder

    ExportSubtitleFiles files;
    Exporter::CollectSubtitles(config, files, nullptr);
    ASSERT_EQ(files.size(), 1u);
    // The pair holds the track's language tag and the path of the file made for it.
    EXPECT_EQ(files[0].first, "eng");
    EXPECT_EQ(files[0].second, out / c.file);
    // Only the cue inside the range is kept, moved to the range's start.
    if (*c.codec == '\0') {
      // 1200 and 1800 ms less the range start of 1000 give 200 and 800. The text ends without a
      // line break, as BuildSrt leaves it.
      EXPECT_EQ(TempFolder::Read(files[0].second), "1\n00:00:00,200 --> 00:00:00,800\nsecond");
      continue;
    }
    EXPECT_EQ(ToolOutput("ffprobe -v error -show_entries stream=codec_name:stream_tags=language -of csv=p=0 '" +
                  files[0].second + "'"),
              std::string(c.codec) + ",eng\n");
    // The tool writes the SRT here, so a blank line ends it, unlike the converted file above.
    // Carriage returns are dropped so that only the text and times count, and -nostdin keeps
    // ffmpeg off the test's own input.
    EXPECT_EQ(ToolOutput("ffmpeg -nostdin -v error -i '" + files[0].second + "' -f srt - | tr -d '\\r'"),
              "1\n00:00:00,200 --> 00:00:00,800\nsecond\n\n");
  }
}

// A range holding only a UTF-8 cue of a track whose first cue is plain ASCII still gets it.
TEST_F(CollectSubtitlesTest, ARangeWithOnlyAUtf8CueKeepsItsTrack) {
  TempFolder sources;
  // The literal is split behind \x9C because a hex escape takes in all hex digits that follow, and
  // the b and e of the next word are such digits.
  const std::string crossing = "\xC3\x9C" "bergang \xE2\x80\x94 \xE5\xA4\x9C";  // "Übergang — 夜"
  const std::string cues = sources.Write("cues.srt", "1\n00:00:00,200 --> 00:00:00,600\nCity at night\n\n"
                                                     "2\n00:00:01,200 --> 00:00:01,800\n" + crossing + "\n\n");
  const std::string source = sources / "source.mkv";
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48:rate=10:duration=2 -i '" + cues +
                         "' -c:v libx264 -preset ultrafast -c:s srt '" + source + "'")
                            .c_str()),
            0);
  auto resource = std::make_shared<FFmpegResource>();
  ASSERT_TRUE(resource->Init(source));
  auto target = std::make_shared<VEEncodeTarget>();
  target->resource = resource;
  target->videoDuration = ValueKey(2000.0);
  target->frameRate = Rational(10, 1);
  target->outputSize = PairF(64, 48);
  // The range leaves out the ASCII cue at 200 to 600 ms, so only the UTF-8 cue can give the track
  // any content.
  target->rangeStart = ValueKey(1000.0);
  target->rangeEnd = ValueKey(2000.0);
  auto config = std::make_shared<EncoderConfig>();
  ASSERT_TRUE(config->InitFromSource(target, {}, "", false));
  // A subrip track is converted for MP4, not copied, so this goes through the text conversion and
  // yields an SRT file that can be read directly.
  config->format = MEDIA_FORMAT_MP4;
  TempFolder out;
  config->dir = out.Path();
  config->name = "clip";  // the record of the files made goes beside the output, inside the folder

  ExportSubtitleFiles files;
  Exporter::CollectSubtitles(config, files, nullptr);
  // A text lost in conversion would leave the range without cues; the track must still be there.
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(TempFolder::Read(files[0].second), "1\n00:00:00,200 --> 00:00:00,800\n" + crossing);
}
