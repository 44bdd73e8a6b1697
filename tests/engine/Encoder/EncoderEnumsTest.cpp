/*
 * Checks the name, extension and parse functions of the encoder enums against fixed values,
 * without a fixture or any shared state. Display names are tested from value to text, from text to
 * value, and as a round trip, so a name changed in one table has to be changed in its parser too.
 * A failed parse is expected to give -1, except for the bitrate mode, which falls back to 0.
 */
#include "Encoder/EncoderEnums.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(EncoderEnums, NamesAndExtensionsFallBackOutsideTheirTables) {
  EXPECT_STREQ(MediaFormatName(MEDIA_FORMAT_WEBM), "WebM");
  EXPECT_STREQ(MediaFormatName(MEDIA_FORMAT_OPUS), "Opus");
  // The values 4, 54 and 105 each lie one past a run of named formats, as the round trip below
  // uses 0 to 3, 50 to 53 and 100 to 104. A lookup that is off by one at the end of a run would
  // fail here.
  for (int gap : {4, 54, 105, -1}) {
    SCOPED_TRACE(gap);
    EXPECT_STREQ(MediaFormatName(static_cast<MEDIA_FORMAT>(gap)), "");
  }
  EXPECT_STREQ(MediaFormatExtension(MEDIA_FORMAT_APNG), ".png");
  EXPECT_STREQ(MediaFormatExtension(MEDIA_FORMAT_OPUS), ".opus");
  EXPECT_STREQ(MediaFormatExtension(MEDIA_FORMAT_MKV), ".mkv");
  EXPECT_STREQ(MediaFormatExtension(static_cast<MEDIA_FORMAT>(-1)), ".bin");
  EXPECT_STREQ(MediaFormatExtension(static_cast<MEDIA_FORMAT>(4)), ".bin");
  EXPECT_STREQ(VideoCodecName(static_cast<VIDEO_CODEC>(8)), "");
  EXPECT_STREQ(BitrateModeName(static_cast<BITRATE_MODE>(3)), "");
  EXPECT_STREQ(AudioCodecName(static_cast<AUDIO_CODEC>(-1)), "");
  EXPECT_STREQ(ChannelLayoutName(kChannelLayout5Point1Back), "5.1");
  EXPECT_STREQ(ChannelLayoutName(0x607), "");  // the side-speaker 5.0 has no name
}

// The expected value is a plain int so that enum values, channel masks and the failure value -1
// fit in one table.
struct ParseCase {
  const char* kind;
  const char* text;
  int expected;
};

int Parse(const std::string& kind, const std::string& text) {
  if (kind == "format") return MediaFormatFromName(text);
  if (kind == "video") return VideoCodecFromName(text);
  if (kind == "mode") return BitrateModeFromName(text);
  if (kind == "audio") return AudioCodecFromName(text);
  // A kind that matches none of the four above is parsed as a channel layout, so a mistyped kind
  // in a row raises no error of its own.
  return ChannelLayoutFromName(text);
}

TEST(EncoderEnums, ParsersIgnoreAsciiCaseAndNothingElse) {
  const ParseCase cases[] = {
      {"format", "WEBM", 3},       {"format", "WebM", 3},       {"format", "webm", 3},
      {"format", "Mp4", 0},        {"format", "", -1},          {"format", " mp4", -1},
      {"format", "mpeg4", -1},     {"format", ".mp4", -1},      {"format", "apng", 52},
      {"video", "h.265", 1},       {"video", "WebP", 6},        {"video", "webp", 6},
      {"video", "WebP Anim", 6},   {"video", "png anim", 7},    {"video", "PNG", 7},
      {"video", "HEVC", -1},       {"video", "H265", -1},       {"mode", "cbr", 1},
      {"mode", "", 0},             {"mode", "constant", 0},     {"mode", "Abr", 2},
      {"audio", "ac3", 6},         {"audio", "AC-3", -1},       {"audio", "PCM", -1},
      {"layout", "stereo", 3},     {"layout", "7.1", 1599},     {"layout", "6.1", -1},
      {"layout", "mono", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " \"" + c.text + "\"");
    EXPECT_EQ(Parse(c.kind, c.text), c.expected);
  }
}

TEST(EncoderEnums, EveryDisplayNameParsesBackToItsValue) {
  for (int v : {0, 1, 2, 3, 50, 51, 52, 53, 100, 101, 102, 103, 104})
    EXPECT_EQ(MediaFormatFromName(MediaFormatName(static_cast<MEDIA_FORMAT>(v))), v);
  for (int v = 0; v <= 7; ++v) EXPECT_EQ(VideoCodecFromName(VideoCodecName(static_cast<VIDEO_CODEC>(v))), v);
  for (int v = 0; v <= 2; ++v) EXPECT_EQ(BitrateModeFromName(BitrateModeName(static_cast<BITRATE_MODE>(v))), v);
  for (int v = 0; v <= 6; ++v) EXPECT_EQ(AudioCodecFromName(AudioCodecName(static_cast<AUDIO_CODEC>(v))), v);
  // Layouts are channel bit masks, not a running index: 0x63F is the 1599 that "7.1" parses to
  // above.
  for (int mask : {0x4, 0x3, 0xB, 0x7, 0x107, 0x10F, 0x37, 0x3F, 0x63F})
    EXPECT_EQ(ChannelLayoutFromName(ChannelLayoutName(mask)), mask);
}

TEST(EncoderEnums, HdrListsAreFixedCopies) {
  std::vector<MEDIA_FORMAT> formats = HdrMediaFormats();
  EXPECT_EQ(formats, (std::vector<MEDIA_FORMAT>{MEDIA_FORMAT_MP4, MEDIA_FORMAT_MKV, MEDIA_FORMAT_MOV,
                                                MEDIA_FORMAT_WEBM, MEDIA_FORMAT_AVIF}));
  // Emptying the returned vector must not reach the source list, so the next call still has to
  // give five entries.
  formats.clear();
  EXPECT_EQ(HdrMediaFormats().size(), 5u);
  EXPECT_EQ(HdrVideoCodecs(),
            (std::vector<VIDEO_CODEC>{VIDEO_CODEC_H265, VIDEO_CODEC_AV1, VIDEO_CODEC_PRORES, VIDEO_CODEC_VP9}));
}

TEST(EncoderEnums, GifAndAudioOnlyPredicatesFollowTheContainerRanges) {
  struct Case {
    // An int lets the rows hold values that name no format: 99 is one below the run that starts at
    // 100, and -1 is below them all.
    int format;
    bool gif;
    bool audioOnly;
  };
  const Case cases[] = {
      {MEDIA_FORMAT_MP4, false, false},  {MEDIA_FORMAT_WEBM, false, false}, {MEDIA_FORMAT_GIF, true, false},
      {MEDIA_FORMAT_WEBP, false, false}, {MEDIA_FORMAT_AVIF, false, false}, {99, false, false},
      {MEDIA_FORMAT_MP3, false, true},   {MEDIA_FORMAT_OPUS, false, true},  {-1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(IsGifFormat(static_cast<MEDIA_FORMAT>(c.format)), c.gif);
    EXPECT_EQ(IsAudioOnlyFormat(static_cast<MEDIA_FORMAT>(c.format)), c.audioOnly);
  }
}

}  // namespace
