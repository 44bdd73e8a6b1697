/*
 * Checks how a video's size, frame rate, codec, chroma, HDR and quality select an encoder level,
 * and which bitrates, profile and tier follow from it. Shape writes these inputs straight into an
 * EncoderConfig, and the tests then call LevelForCodec or EncoderProfileLevelTier and compare what
 * comes back through the pointers. Single table entries and the clamping of large bitrates to int
 * have tests of their own.
 */
#include "Encoder/LevelParams.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "EncoderTestSupport.h"

namespace {

using encodertest::EncoderTest;

class LevelParamsTest : public EncoderTest {};

// The case tables fill this by position, so reordering the members would change what the rows
// mean.
struct VideoShape {
  VIDEO_CODEC codec;
  int width;
  int height;
  Rational rate;
  EXPORT_CHROMA_FORMAT chroma;
  bool hdr;
  int quality;
  bool best;
};

// The fields the level logic reads, set directly so each case states exactly what it measures.
void Shape(EncoderConfig& config, const VideoShape& shape) {
  config.VideoDuration = 1000.0;  // HDR counts only with video
  config.video.codec = shape.codec;
  config.video.CropW = shape.width;
  config.video.CropH = shape.height;
  config.Framerate = shape.rate;
  config.video.chromaformat = shape.chroma;
  config.bHDR = shape.hdr;
  config.video.quality = shape.quality;
  config.video.best = shape.best;
}

// Levels and tiers may be null, and a std::string must not be built from a null pointer.
// Converting also makes the checks compare text and not addresses.
std::string LevelName(const char* name) { return name ? name : "(null)"; }

TEST_F(LevelParamsTest, LevelMaximumAndTargetFollowTheTables) {
  struct Case {
    const char* name;
    VideoShape shape;
    const char* level;
    uint64_t maximum;
    uint64_t target;
  };
  // The chroma and HDR factors replace the quality factor and do not multiply with it. H.264 at
  // level 4.0 starts from 19,000,000: quality 3 gives 1.25 times that, 23,750,000, HDR gives 3
  // times, 57,000,000, and ProRes 4:2:2 gives 4 times, 76,000,000. ProRes reports no level name
  // but still gets both bitrates.
  const Case cases[] = {
      {"H.264 1080p29.97 q3", {VIDEO_CODEC_H264, 1920, 1080, {30000, 1001}, EXPORT_CHROMA_420, false, 3, false},
       "4.0", 23750000, 16250000},
      {"H.265 high tier without a lower high tier",
       {VIDEO_CODEC_H265, 1920, 1080, {30000, 1001}, EXPORT_CHROMA_420, false, 3, false}, "4.0", 28000000, 11200000},
      {"H.265 main tier q2", {VIDEO_CODEC_H265, 1920, 1080, {30000, 1001}, EXPORT_CHROMA_420, false, 2, false}, "4.0",
       11000000, 4200000},
      {"H.264 2160p60 q4", {VIDEO_CODEC_H264, 3840, 2160, {60, 1}, EXPORT_CHROMA_420, false, 4, false}, "5.2",
       285000000, 222500000},
      {"AV1 2160p30 best", {VIDEO_CODEC_AV1, 3840, 2160, {30, 1}, EXPORT_CHROMA_420, false, 3, true}, "5.0", 100000000,
       100000000},
      {"H.264 skips the zero-bitrate levels", {VIDEO_CODEC_H264, 320, 240, {15, 1}, EXPORT_CHROMA_420, false, 1, false},
       "2.0", 1000000, 166666},
      {"H.264 4320p120 only fits the top level",
       {VIDEO_CODEC_H264, 7680, 4320, {120, 1}, EXPORT_CHROMA_420, false, 3, false}, "6.2", 952500000, 571250000},
      {"H.264 beyond every level takes the last",
       {VIDEO_CODEC_H264, 16384, 16384, {240, 1}, EXPORT_CHROMA_420, false, 1, false}, "6.2", 762000000, 152333333},
      {"ProRes is measured on the H.264 table",
       {VIDEO_CODEC_PRORES, 1920, 1080, {30, 1}, EXPORT_CHROMA_422, false, 3, false}, nullptr, 76000000, 52000000},
      {"H.264 10-bit triples", {VIDEO_CODEC_H264, 1920, 1080, {25, 1}, EXPORT_CHROMA_420, true, 3, false}, "4.0",
       57000000, 39000000},
      {"H.265 4:4:4 doubles", {VIDEO_CODEC_H265, 1920, 1080, {25, 1}, EXPORT_CHROMA_444, false, 3, false}, "4.0",
       56000000, 22400000},
      {"VP9 has its own rates", {VIDEO_CODEC_VP9, 1920, 1080, {30, 1}, EXPORT_CHROMA_420, false, 3, false}, "4.1",
       18000000, 9000000},
      {"AV1 width limit", {VIDEO_CODEC_AV1, 4400, 240, {24, 1}, EXPORT_CHROMA_420, false, 2, false}, "3.1", 10000000,
       2400000},
      {"quality above 5 keeps the caller's target",
       {VIDEO_CODEC_H264, 1920, 1080, {30, 1}, EXPORT_CHROMA_420, false, 9, false}, "4.0", 23750000, 50000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EncoderConfig config;
    Shape(config, c.shape);
    uint64_t maximum = 50000000;
    // The seed shows whether the target was written: with quality 9 it comes back as 50,000,000,
    // while the maximum is still replaced.
    uint64_t target = 50000000;
    EXPECT_EQ(LevelName(LevelForCodec(config, &maximum, &target)), LevelName(c.level));
    EXPECT_EQ(maximum, c.maximum);
    EXPECT_EQ(target, c.target);
    // Either pointer may be left out.
    uint64_t alone = 0;
    LevelForCodec(config, &alone, nullptr);
    EXPECT_EQ(alone, c.maximum);
    EXPECT_EQ(LevelName(LevelForCodec(config, nullptr, nullptr)), LevelName(c.level));
  }
}

TEST_F(LevelParamsTest, TierAndSizeRulesOfSingleLevels) {
  const LevelParams& h264First = *H264LevelTable().front();
  EXPECT_FALSE(h264First.Supports(16, 16, 1, false));  // no bitrate in either tier
  // The name check below ties index 4 to level 3.1, so an entry inserted before it shows up there.
  const LevelParams& h265Level31 = *H265LevelTable()[4];
  EXPECT_STREQ(h265Level31.Name(), "3.1");
  EXPECT_TRUE(h265Level31.Supports(1280, 720, 30, false));
  // The same picture that passes in the main tier fails here, because the last argument asks for
  // the high tier.
  EXPECT_FALSE(h265Level31.Supports(1280, 720, 30, true));  // no high tier below 4.0
  const LevelParams& av1Level20 = *AV1LevelTable().front();
  EXPECT_FALSE(av1Level20.Supports(2049, 16, 1, false));  // wider than the level allows
  EXPECT_EQ(av1Level20.MaxBitrate(false, false, false, false), 1500000u);
  EXPECT_EQ(VP9LevelTable().front()->MaxBitrate(true, true, true, true), 200000u);
  EXPECT_EQ(H264LevelTable().size(), 19u);
  EXPECT_EQ(H265LevelTable().size(), 13u);
  EXPECT_EQ(AV1LevelTable().size(), 14u);
  EXPECT_EQ(VP9LevelTable().size(), 14u);
}

TEST_F(LevelParamsTest, ConfigurationClampsLevelBitratesToInt) {
  // H.264 4:4:4 at the top level allows 3,048,000,000 bit/s, beyond an int.
  EncoderConfig config;
  // The 4:4:4 factor of 4 turns the top level's 762,000,000 into 3,048,000,000, above INT_MAX,
  // which is 2,147,483,647.
  Shape(config, {VIDEO_CODEC_H264, 7680, 4320, {120, 1}, EXPORT_CHROMA_444, false, 4, false});
  EXPECT_EQ(config.GetMaxBitrate(), INT_MAX);
  EXPECT_TRUE(config.SetQuality(5));
  EXPECT_EQ(config.video.bitrate, INT_MAX);
  EXPECT_EQ(config.GetBitrate(), INT_MAX);
  EXPECT_TRUE(config.SetBitrateMode(BITRATE_MODE_ABR));
  // ABR halves the level's value before it is clamped: 3,048,000,000 / 2 = 1,524,000,000, which
  // fits. Clamping first would give only 1,073,741,823.
  EXPECT_EQ(config.GetMaxBitrate(), 1524000000);
}

TEST_F(LevelParamsTest, ProfileLevelAndTierPerCodec) {
  struct Case {
    const char* name;
    VideoShape shape;
    bool alpha;
    int profile;
    const char* level;
    const char* tier;
  };
  // Not a profile that any row expects, so a profile left unwritten cannot pass for a result.
  constexpr int kUnchanged = -99;
  const Rational r30(30, 1);
  // The rows also fix which input wins. HDR outranks quality for H.264, so quality 1 still gets
  // 110; best selects the H.265 high tier even at quality 1; and alpha outranks both HDR and 4:4:4
  // for VP9, giving 0 where the row before gives 3. Tiers are spelled main and high for H.265 but
  // 0 and 1 for AV1.
  const Case cases[] = {
      {"H.264 main", {VIDEO_CODEC_H264, 1920, 1080, r30, EXPORT_CHROMA_420, false, 2, false}, false, 77, "4.0", nullptr},
      {"H.264 high", {VIDEO_CODEC_H264, 1920, 1080, r30, EXPORT_CHROMA_420, false, 3, false}, false, 100, "4.0",
       nullptr},
      {"H.264 HDR", {VIDEO_CODEC_H264, 1920, 1080, r30, EXPORT_CHROMA_420, true, 1, false}, false, 110, "4.0", nullptr},
      {"H.264 4:2:2", {VIDEO_CODEC_H264, 1920, 1080, r30, EXPORT_CHROMA_422, false, 3, false}, false, 122, "4.0",
       nullptr},
      {"H.264 4:4:4", {VIDEO_CODEC_H264, 1920, 1080, r30, EXPORT_CHROMA_444, false, 3, false}, false, 144, "4.0",
       nullptr},
      {"H.265 HDR q2", {VIDEO_CODEC_H265, 1920, 1080, r30, EXPORT_CHROMA_420, true, 2, false}, false, 2, "4.0", "main"},
      {"H.265 best is high tier", {VIDEO_CODEC_H265, 1920, 1080, r30, EXPORT_CHROMA_420, false, 1, true}, false, 1,
       "4.0", "high"},
      {"H.265 4:2:2", {VIDEO_CODEC_H265, 1920, 1080, r30, EXPORT_CHROMA_422, false, 3, false}, false, 4, "4.0", "high"},
      {"AV1 4:2:0", {VIDEO_CODEC_AV1, 1920, 1080, r30, EXPORT_CHROMA_420, false, 3, false}, false, 0, "4.0", "1"},
      {"AV1 4:2:2", {VIDEO_CODEC_AV1, 1920, 1080, r30, EXPORT_CHROMA_422, false, 2, false}, false, 2, "4.0", "0"},
      {"AV1 4:4:4", {VIDEO_CODEC_AV1, 1920, 1080, r30, EXPORT_CHROMA_444, false, 3, false}, false, 1, "4.0", "1"},
      {"ProRes 4:2:2 q2", {VIDEO_CODEC_PRORES, 1920, 1080, r30, EXPORT_CHROMA_422, false, 2, false}, false, 2, nullptr,
       nullptr},
      {"ProRes 4:2:2 q3", {VIDEO_CODEC_PRORES, 1920, 1080, r30, EXPORT_CHROMA_422, false, 3, false}, false, 3, nullptr,
       nullptr},
      {"ProRes 4:4:4 q3", {VIDEO_CODEC_PRORES, 1920, 1080, r30, EXPORT_CHROMA_444, false, 3, false}, false, 4, nullptr,
       nullptr},
      {"ProRes 4:4:4 q4", {VIDEO_CODEC_PRORES, 1920, 1080, r30, EXPORT_CHROMA_444, false, 4, false}, false, 5, nullptr,
       nullptr},
      {"VP9 SDR", {VIDEO_CODEC_VP9, 1920, 1080, r30, EXPORT_CHROMA_420, false, 3, false}, false, 0, "4.1", nullptr},
      {"VP9 HDR", {VIDEO_CODEC_VP9, 1920, 1080, r30, EXPORT_CHROMA_420, true, 3, false}, false, 2, "4.1", nullptr},
      {"VP9 4:4:4", {VIDEO_CODEC_VP9, 1920, 1080, r30, EXPORT_CHROMA_444, false, 3, false}, false, 1, "4.1", nullptr},
      {"VP9 4:4:4 HDR", {VIDEO_CODEC_VP9, 1920, 1080, r30, EXPORT_CHROMA_444, true, 3, false}, false, 3, "4.1",
       nullptr},
      {"VP9 alpha is 8-bit 4:2:0", {VIDEO_CODEC_VP9, 1920, 1080, r30, EXPORT_CHROMA_444, true, 3, false}, true, 0,
       "4.1", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EncoderConfig config;
    Shape(config, c.shape);
    config.video.alpha = c.alpha;
    int profile = kUnchanged;
    // Starting from a text and not from null makes a null result meaningful: a row that expects
    // nullptr passes only if the function wrote it.
    const char* level = "unset";
    const char* tier = "unset";
    EncoderProfileLevelTier(config, &profile, &level, &tier);
    EXPECT_EQ(profile, c.profile);
    EXPECT_EQ(LevelName(level), LevelName(c.level));
    EXPECT_EQ(LevelName(tier), LevelName(c.tier));
  }

  // The image codecs get nothing written.
  for (VIDEO_CODEC codec : {VIDEO_CODEC_GIF, VIDEO_CODEC_WEBP, VIDEO_CODEC_PNG}) {
    EncoderConfig config;
    Shape(config, {codec, 640, 480, r30, EXPORT_CHROMA_420, false, 3, false});
    // All three outputs keep their starting values here, unlike ProRes above, where level and tier
    // are set to null.
    int profile = kUnchanged;
    const char* level = "unset";
    const char* tier = "unset";
    EncoderProfileLevelTier(config, &profile, &level, &tier);
    EXPECT_EQ(profile, kUnchanged);
    EXPECT_STREQ(level, "unset");
    EXPECT_STREQ(tier, "unset");
  }
}

}  // namespace
