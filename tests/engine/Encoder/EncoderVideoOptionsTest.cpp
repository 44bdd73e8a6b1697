/*
 * Checks how changing one setting of an EncoderConfig pulls others along: container, codec,
 * chroma, HDR, quality, bitrate, alpha, GOP, hardware device and frame rate. All tests but the
 * frame rate one fill a configuration through Init, then call setters and compare getters with raw
 * fields. The raw fields matter because several getters correct a stored value on reading and
 * leave the field as it was. Expected bitrates come from Recommended, which asks the level table
 * about the current state, so it has to be called after the change being tested.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "EncoderTestSupport.h"
#include "Encoder/EncoderConfig.h"
#include "Encoder/EncoderOptionTables.h"
#include "Encoder/LevelParams.h"

namespace {

using encodertest::EncoderTest;
using encodertest::MakeTarget;

class EncoderVideoOptionsTest : public EncoderTest {
 protected:
  // A 1920x1080, 25 fps source with video and audio, as an export of the exporter starts.
  void Init(EncoderConfig& config, double videoMs = 5000.0, double audioMs = 3000.0) {
    // A failed ASSERT returns from this helper only; the calling test records the failure and
    // still runs on.
    ASSERT_TRUE(config.InitFromSource(MakeTarget(videoMs, audioMs), {}, "", false));
  }
};

// What the level table recommends for the configuration as it stands.
int Recommended(EncoderConfig& config) {
  // Both values are seeded because LevelForCodec leaves the target as the caller set it for a
  // quality such as 9.
  uint64_t maximum = 50000000;
  uint64_t target = 50000000;
  LevelForCodec(config, &maximum, &target);
  return static_cast<int>(target);
}

TEST_F(EncoderVideoOptionsTest, ContainerBringsItsCodecsAndRefusesWhatItsListLacks) {
  EncoderConfig config;
  Init(config);
  EXPECT_TRUE(config.SetFormat(MEDIA_FORMAT_MOV));
  EXPECT_EQ(config.GetVideoCodec(), VIDEO_CODEC_PRORES);
  EXPECT_EQ(config.video.chromaformat, EXPORT_CHROMA_422);
  EXPECT_EQ(config.GetAudioCodec(), AUDIO_CODEC_AAC);
  // A refused container has to leave the previous one in place, which the next line checks.
  EXPECT_FALSE(config.SetFormat(MEDIA_FORMAT_WEBM));  // offered to no source
  EXPECT_EQ(config.GetFormat(), MEDIA_FORMAT_MOV);

  // MP3 is chosen in MP4 so that the move to MKV starts from a non-default audio codec. The check
  // after it accepts whatever codec results, as long as the new container lists it.
  EXPECT_TRUE(config.SetFormat(MEDIA_FORMAT_MP4));
  EXPECT_TRUE(config.SetAudioCodec(AUDIO_CODEC_MP3));
  EXPECT_TRUE(config.SetFormat(MEDIA_FORMAT_MKV));
  EXPECT_EQ(config.GetVideoCodec(), VIDEO_CODEC_H265);
  EXPECT_TRUE(ListContains(config.GetAudioCodecList(), config.GetAudioCodec()));

  EncoderConfig audioOnly;
  // Without video the configuration accepts audio containers and refuses MP4. Its video codec
  // field stays H.264 even after FLAC is chosen, and ResetFormat returns to MP3.
  ASSERT_TRUE(audioOnly.InitFromSource(MakeTarget(0.0, 3000.0), {}, "", true));
  EXPECT_TRUE(audioOnly.SetFormat(MEDIA_FORMAT_FLAC));
  EXPECT_EQ(audioOnly.GetAudioCodec(), AUDIO_CODEC_FLAC);
  EXPECT_EQ(audioOnly.GetVideoCodec(), VIDEO_CODEC_H264);
  EXPECT_FALSE(audioOnly.SetFormat(MEDIA_FORMAT_MP4));
  EXPECT_TRUE(audioOnly.ResetFormat());
  EXPECT_EQ(audioOnly.GetFormat(), MEDIA_FORMAT_MP3);
}

TEST_F(EncoderVideoOptionsTest, HdrMovesToAnHdrCodecAndRecomputesTheBitrate) {
  EncoderConfig config;
  Init(config);
  // Switched off first, so that the check below proves SetHDR turns video export back on by
  // itself.
  config.video.bExportVideo = false;
  ASSERT_EQ(config.GetVideoCodec(), VIDEO_CODEC_H264);
  EXPECT_TRUE(config.SetHDR(true));
  EXPECT_TRUE(config.IsHDR());
  EXPECT_TRUE(config.video.bExportVideo);
  EXPECT_EQ(config.GetFormat(), MEDIA_FORMAT_MP4);
  EXPECT_EQ(config.GetVideoCodec(), VIDEO_CODEC_H265);
  // The bitrate must match the table for the final state, H.265 with HDR on. A value computed
  // before the codec or the HDR flag changed would differ from it.
  EXPECT_EQ(config.video.bitrate, Recommended(config));

  // Off again: container and codec stay.
  EXPECT_TRUE(config.SetHDR(false));
  EXPECT_FALSE(config.IsHDR());
  EXPECT_EQ(config.GetVideoCodec(), VIDEO_CODEC_H265);

  // An HDR container with an HDR codec keeps both.
  EXPECT_TRUE(config.SetFormat(MEDIA_FORMAT_MOV));
  EXPECT_TRUE(config.SetHDR(true));
  EXPECT_EQ(config.GetVideoCodec(), VIDEO_CODEC_PRORES);
  EXPECT_EQ(config.GetFormat(), MEDIA_FORMAT_MOV);

  EncoderConfig audioOnly;
  ASSERT_TRUE(audioOnly.InitFromSource(MakeTarget(0.0, 3000.0), {}, "", true));
  // With no video in the source the request is refused and the raw flag stays false, not just the
  // getter's answer.
  EXPECT_FALSE(audioOnly.SetHDR(true));
  EXPECT_FALSE(audioOnly.bHDR);
}

TEST_F(EncoderVideoOptionsTest, AcceptedCodecResetsChromaAndReplacesTheUsersBitrate) {
  const VIDEO_CODEC mp4Codecs[] = {VIDEO_CODEC_H264, VIDEO_CODEC_H265, VIDEO_CODEC_AV1};
  // Runs the six ordered pairs of different codecs, each on a fresh configuration so that no pair
  // inherits settings from the one before.
  for (VIDEO_CODEC from : mp4Codecs) {
    for (VIDEO_CODEC to : mp4Codecs) {
      if (from == to) continue;
      SCOPED_TRACE(std::string(VideoCodecName(from)) + " -> " + VideoCodecName(to));
      EncoderConfig config;
      Init(config);
      // The order of these steps matters. An accepted codec resets chroma to 4:2:0, so 4:4:4 has
      // to come after it, and SetBitrate is refused in VBR, so CBR has to come before the bitrate.
      ASSERT_TRUE(config.SetVideoCodec(from));
      ASSERT_TRUE(config.SetChromaFormat(EXPORT_CHROMA_444));
      ASSERT_TRUE(config.SetBitrateMode(BITRATE_MODE_CBR));
      ASSERT_TRUE(config.SetBitrate(1234567));
      EXPECT_TRUE(config.SetVideoCodec(to));
      EXPECT_EQ(config.video.chromaformat, EXPORT_CHROMA_420);
      EXPECT_EQ(config.video.bitrate, Recommended(config));
      // Guards the check above: if the table happened to recommend 1234567, a bitrate that was
      // never replaced would pass unnoticed.
      EXPECT_NE(config.video.bitrate, 1234567);
    }
  }

  // A codec outside the container's list changes nothing.
  EncoderConfig config;
  Init(config);
  ASSERT_TRUE(config.SetChromaFormat(EXPORT_CHROMA_422));
  ASSERT_TRUE(config.SetBitrateMode(BITRATE_MODE_CBR));
  ASSERT_TRUE(config.SetBitrate(777777));
  EXPECT_FALSE(config.SetVideoCodec(VIDEO_CODEC_VP9));
  EXPECT_EQ(config.GetVideoCodec(), VIDEO_CODEC_H264);
  EXPECT_EQ(config.video.chromaformat, EXPORT_CHROMA_422);
  EXPECT_EQ(config.video.bitrate, 777777);
  // Refused values, here chroma 3 and quality 6, must not trigger the recomputation either, so the
  // user's 777777 survives. The accepted quality 1 then replaces it.
  EXPECT_FALSE(config.SetChromaFormat(static_cast<EXPORT_CHROMA_FORMAT>(3)));
  EXPECT_FALSE(config.SetQuality(6));
  EXPECT_EQ(config.video.bitrate, 777777);
  EXPECT_TRUE(config.SetQuality(1));
  EXPECT_EQ(config.video.bitrate, Recommended(config));
}

TEST_F(EncoderVideoOptionsTest, RateControlAndBitrateLimits) {
  EncoderConfig config;
  Init(config);  // H.264 1080p25, quality 3: level 4.0, at most 23,750,000 bit/s
  ASSERT_EQ(config.video.quality, 3);

  EXPECT_FALSE(config.IsBitrateEditable());  // VBR
  EXPECT_FALSE(config.SetBitrate(4000000));
  EXPECT_FALSE(config.SetBitrateMode(static_cast<BITRATE_MODE>(3)));
  EXPECT_TRUE(config.SetBitrateMode(BITRATE_MODE_CBR));
  EXPECT_TRUE(config.IsBitrateEditable());

  struct Case {
    int stored;
    int expected;
  };
  // SetBitrate accepts each of these values, and the limits apply when GetBitrate reads them:
  // 5,000 is raised to 10,000, 4,000,000 passes through, and 900,000,000 is cut to the level's
  // 23,750,000.
  for (const Case& c : {Case{5000, 10000}, Case{4000000, 4000000}, Case{900000000, 23750000}}) {
    SCOPED_TRACE(c.stored);
    EXPECT_TRUE(config.SetBitrate(c.stored));
    EXPECT_EQ(config.GetBitrate(), c.expected);
  }
  EXPECT_EQ(config.GetMaxBitrate(), 23750000);
  EXPECT_TRUE(config.SetBitrateMode(BITRATE_MODE_ABR));
  // ABR allows half of the level's maximum: 23,750,000 / 2 = 11,875,000. The same stored
  // 900,000,000 therefore reads lower than in CBR.
  EXPECT_EQ(config.GetMaxBitrate(), 11875000);
  EXPECT_TRUE(config.SetBitrate(900000000));
  EXPECT_EQ(config.GetBitrate(), 11875000);

  // Best: VBR, not editable, the level's maximum whatever is stored.
  config.SetBest(true);
  // The field still holds the unclamped request; only the getters answer differently while best is
  // on. Clearing best later brings the stored mode back into use.
  EXPECT_EQ(config.video.bitrate, 900000000);
  EXPECT_EQ(config.GetQuality(), 5);
  EXPECT_EQ(config.GetBitrateMode(), BITRATE_MODE_VBR);
  EXPECT_FALSE(config.IsBitrateEditable());
  EXPECT_FALSE(config.SetBitrate(1000000));
  EXPECT_EQ(config.GetBitrate(), 23750000);

  // ProRes is always VBR.
  config.SetBest(false);
  ASSERT_TRUE(config.SetFormat(MEDIA_FORMAT_MOV));
  // The stored ABR survives the move to ProRes, and the getter overrides it on reading.
  EXPECT_EQ(config.video.btmode, BITRATE_MODE_ABR);
  EXPECT_EQ(config.GetBitrateMode(), BITRATE_MODE_VBR);
}

TEST_F(EncoderVideoOptionsTest, ChromaAlphaGopAndHardwareRules) {
  EncoderConfig config;
  Init(config);

  // A codec read from a document without a valid chroma reports its list's first entry.
  config.video.codec = VIDEO_CODEC_PRORES;
  config.video.chromaformat = EXPORT_CHROMA_420;
  EXPECT_EQ(config.GetChromaFormat(), EXPORT_CHROMA_422);

  // The fields are written directly to build a state SetAlpha would not leave behind: the flag is
  // set, but 4:2:2 makes IsAlpha answer false. SetAlpha(true) then repairs it by raising chroma to
  // 4:4:4.
  config.video.chromaformat = EXPORT_CHROMA_422;
  config.video.alpha = true;
  EXPECT_FALSE(config.IsAlpha());  // ProRes alpha needs 4:4:4
  config.SetAlpha(true);
  EXPECT_EQ(config.video.chromaformat, EXPORT_CHROMA_444);
  EXPECT_TRUE(config.IsAlpha());
  config.video.codec = VIDEO_CODEC_H264;
  config.video.chromaformat = EXPORT_CHROMA_420;
  config.video.alpha = false;
  // H.264 carries no alpha here, so the request is dropped without touching the flag or the
  // chroma.
  config.SetAlpha(true);
  EXPECT_FALSE(config.video.alpha);
  EXPECT_EQ(config.video.chromaformat, EXPORT_CHROMA_420);

  struct GopCase {
    int gop;
    Rational rate;
    int expected;
  };
  // A GOP of -1 is derived from the frame rate: 59.94 gives 60, while 23.976 gives 30 and not 24.
  // An explicit 120 is returned as it is.
  for (const GopCase& c : {GopCase{-1, Rational(23.976), 30}, GopCase{-1, Rational(60, 1), 60},
                           GopCase{-1, Rational(59.94), 60}, GopCase{120, Rational(60, 1), 120}}) {
    SCOPED_TRACE(c.gop);
    config.SetGop(c.gop);
    config.Framerate = c.rate;
    EXPECT_EQ(config.GetGop(), c.expected);
  }

  config.gpuEncodeDevice = HW_DEVICE_NVENC;
  // Every capability flag is true, so the refusals in the loop below come from the codec and not
  // from a missing flag.
  config.hwEncoderCaps = {{HW_DEVICE_NVENC, HwEncoderCap{true, true, true, true, true}}};
  EXPECT_TRUE(config.IsGPUEncodeSupported());
  for (VIDEO_CODEC codec : {VIDEO_CODEC_VP9, VIDEO_CODEC_GIF, VIDEO_CODEC_WEBP, VIDEO_CODEC_PNG}) {
    config.video.codec = codec;
    EXPECT_FALSE(config.IsGPUEncodeSupported()) << VideoCodecName(codec);
  }
  config.video.codec = VIDEO_CODEC_H264;
  config.gpuEncodeDevice = HW_DEVICE_QSV;  // not in the map
  EXPECT_FALSE(config.IsGPUEncodeSupported());
  // The getter falls back to no device when the chosen one cannot be used, though the field still
  // holds QSV.
  EXPECT_EQ(config.GetGPUEncodeDevice(), HW_DEVICE_NONE);
}

TEST_F(EncoderVideoOptionsTest, VideoStreamSwitchAndSlowMotion) {
  EncoderConfig config;
  Init(config);
  config.video.bExportVideo = false;
  EXPECT_FALSE(config.IsExportVideo());
  config.bHDR = true;
  EXPECT_TRUE(config.IsExportVideo());  // HDR output always writes video
  EXPECT_TRUE(config.CanSetExportVideo(true));
  EXPECT_FALSE(config.CanSetExportVideo(false));

  EncoderConfig silent;
  // With no audio in the source, video is the only stream left to write, so the switch being off
  // has no effect.
  ASSERT_TRUE(silent.InitFromSource(MakeTarget(5000.0, 0.0), {}, "", false));
  silent.video.bExportVideo = false;
  EXPECT_TRUE(silent.IsExportVideo());

  // SetSlowMotionRatio takes its argument by reference and writes the accepted value back: 0.5 is
  // raised to 1.0, which does not count as slow motion.
  ValueKey ratio(0.5);
  config.SetSlowMotionRatio(ratio);
  EXPECT_EQ(ratio, 1.0);
  EXPECT_FALSE(config.IsSlowMotion());
  ValueKey twice(2.0);
  config.SetSlowMotionRatio(twice);
  EXPECT_TRUE(config.IsSlowMotion());
}

TEST_F(EncoderVideoOptionsTest, FrameRateSnapsToTheNearestStandardRate) {
  // Numerator and denominator are compared as well as the value, because the exact fraction is the
  // point: 29.97 has to become 30000/1001, about 29.97003. Rates without a standard neighbour,
  // such as 31, and zero or invalid ones come back unchanged.
  struct Case {
    const char* name;
    Rational rate;
    int numerator;
    int denominator;
    double value;
  };
  const Case cases[] = {
      {"29.97", Rational(29.97), 30000, 1001, 30000.0 / 1001},
      {"30.0", Rational(30.0), 30, 1, 30.0},
      {"23.976", Rational(23.976), 24000, 1001, 24000.0 / 1001},
      {"59.94", Rational(59.94), 60000, 1001, 60000.0 / 1001},
      {"7.5", Rational(15, 2), 15, 2, 7.5},
      {"119.88", Rational(119.88), 120000, 1001, 120000.0 / 1001},
      {"31 has no standard rate", Rational(31.0), 31, 1, 31.0},
      {"0 is kept", Rational(0, 1), 0, 1, 0.0},
      {"invalid is kept", Rational(0, 0), 0, 0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EncoderConfig config;
    config.Framerate = c.rate;
    const Rational snapped = config.GetFramerate();
    EXPECT_EQ(snapped.Numerator(), c.numerator);
    EXPECT_EQ(snapped.Denominator(), c.denominator);
    EXPECT_EQ(snapped.ToValueKey(), c.value);
  }
}

}  // namespace
