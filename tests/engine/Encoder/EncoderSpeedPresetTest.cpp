/*
 * Checks the speed preset and quantizer limits looked up for an encoder name together with the
 * configured codec, quality and best flag. The encoder name picks the family, the quality or the
 * best flag picks the row, and the codec picks the entry in it. When the family has no entry for
 * the codec, the result is empty instead of an error.
 */
#include "Encoder/EncoderSpeedPreset.h"

#include <gtest/gtest.h>

#include "EncoderTestSupport.h"

namespace {

using encodertest::EncoderTest;

class EncoderSpeedPresetTest : public EncoderTest {};

TEST_F(EncoderSpeedPresetTest, FamilyRowAndCodecPickTheEntry) {
  struct Case {
    const char* encoder;
    VIDEO_CODEC codec;
    int quality;
    // The flag overrides the quality number: libx264 with quality 3 and best on gives 12, while
    // quality 5 without it gives 14.
    bool best;
    const char* preset;
    // Where the three frame types differ, the overall value is their mean: 18, 20 and 22 for
    // hevc_qsv give 20.
    int overall, qpI, qpP, qpB, qmin, qmax;
  };
  const Case cases[] = {
      {"h264_nvenc", VIDEO_CODEC_H264, 3, false, "p4", 25, 25, 25, 25, 10, 38},
      {"hevc_nvenc", VIDEO_CODEC_H265, 5, false, "p7", 22, 22, 22, 22, 1, 23},
      {"hevc_qsv", VIDEO_CODEC_H265, 5, false, "slower", 20, 18, 20, 22, 1, 24},
      {"av1_qsv", VIDEO_CODEC_AV1, 1, true, "slower", 15, 15, 15, 15, 1, 15},
      {"av1_amf", VIDEO_CODEC_AV1, 2, false, "fast", 160, 152, 160, 168, 16, 44},
      {"h264_amf", VIDEO_CODEC_H264, 1, false, "veryfast", 34, 32, 34, 36, 20, 51},
      {"h264_amf", VIDEO_CODEC_H264, 4, false, "slow", 21, 19, 21, 23, 4, 29},
      {"libx264", VIDEO_CODEC_H264, 3, true, "slower", 12, 12, 12, 12, 1, 20},  // best row, not row 5
      {"libx264", VIDEO_CODEC_H264, 5, false, "slower", 14, 14, 14, 14, 1, 20},
      {"h264_videotoolbox", VIDEO_CODEC_H264, 2, false, "fast", 26, 26, 26, 26, 16, 44},
      {"libsvtav1", VIDEO_CODEC_AV1, 4, false, "6", 26, 26, 26, 26, 4, 28},
      {"libx265", VIDEO_CODEC_H265, 1, false, "faster", 36, 36, 36, 36, 20, 51},
      {"libvpx-vp9", VIDEO_CODEC_VP9, 0, true, "best", 18, 18, 18, 18, 1, 20},
      {"libvpx-vp9", VIDEO_CODEC_VP9, 9, false, "best", 20, 20, 20, 20, 1, 20},  // clamped to row 5
      {"libx264", VIDEO_CODEC_H264, -2, false, "slower", 12, 12, 12, 12, 1, 20},  // clamped to row 0
      // No entry for the codec in the family: the empty result.
      {"prores_ks", VIDEO_CODEC_PRORES, 3, false, "", 0, 0, 0, 0, 0, 0},
      {"prores_videotoolbox", VIDEO_CODEC_PRORES, 3, false, "", 0, 0, 0, 0, 0, 0},
      {"h264_nvenc", VIDEO_CODEC_VP9, 3, false, "", 0, 0, 0, 0, 0, 0},
      {"gif", VIDEO_CODEC_GIF, 3, false, "", 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.encoder) + " q" + std::to_string(c.quality) + (c.best ? " best" : ""));
    EncoderConfig config;
    config.video.codec = c.codec;
    config.video.quality = c.quality;
    config.video.best = c.best;
    // Name and codec both have to fit, which is why h264_nvenc with VP9 configured gets the empty
    // result.
    const EncoderSpeedPreset result = SpeedPresetTable(config, c.encoder);
    EXPECT_EQ(result.preset, c.preset);
    EXPECT_EQ(result.quality.quality, c.overall);
    EXPECT_EQ(result.quality.qpI, c.qpI);
    EXPECT_EQ(result.quality.qpP, c.qpP);
    EXPECT_EQ(result.quality.qpB, c.qpB);
    EXPECT_EQ(result.qmin, c.qmin);
    EXPECT_EQ(result.qmax, c.qmax);
  }
}

TEST(TierQualityTest, MeanOfThreeQuantizersTruncates) {
  // Integer division drops the fraction: 1 + 2 + 2 is 5, and 5 / 3 gives 1. With a single argument
  // the B-frame quantizer takes the same value.
  EXPECT_EQ(TierQuality(1, 2, 2).quality, 1);
  EXPECT_EQ(TierQuality(7).qpB, 7);
}

}  // namespace
