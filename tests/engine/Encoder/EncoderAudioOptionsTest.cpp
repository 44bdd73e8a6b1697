/*
 * Checks the parts of EncoderConfig that work on numbers and option lists: the export range and
 * durations, audio codec fallbacks, the audio size estimate, the crop rectangle and the audio
 * switches. Most tests fill a config directly or through InitFromSource with a made-up target,
 * change one setting and read back what the setters derived from it. Times are in milliseconds.
 * Log lines are captured by the shared fixture, so warnings and errors are compared as text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "EncoderTestSupport.h"
#include "Encoder/EncoderConfig.h"
#include "Encoder/LevelParams.h"

namespace {

using encodertest::EncoderTest;
using encodertest::MakeTarget;

class EncoderAudioOptionsTest : public EncoderTest {};

TEST_F(EncoderAudioOptionsTest, ExportRangeAndDurations) {
  EncoderConfig config;
  config.VideoDuration = 5000.0;
  config.AudioDuration = 8000.0;
  config.StoryboardStart = 2000.0;
  config.StoryboardEnd = 7000.0;
  ValueKey slow(2.0);
  config.SetSlowMotionRatio(slow);
  TimeKey start;
  TimeKey end;
  // The length is the storyboard span times the slow motion ratio, (7000 - 2000) * 2 = 10000,
  // while start and end stay in unstretched time.
  EXPECT_EQ(config.GetExportRange(&start, &end), 10000.0);
  EXPECT_EQ(start, 2000.0);
  EXPECT_EQ(end, 7000.0);

  config.SetStoryBoard(false);
  ValueKey normal(1.0);
  config.SetSlowMotionRatio(normal);
  // Without the storyboard the range runs from 0 to the longer stream, here the 8000 of the audio.
  // The end pointer, or both pointers, may be left out.
  EXPECT_EQ(config.GetExportRange(&start, nullptr), 8000.0);
  EXPECT_EQ(start, 0.0);
  EXPECT_EQ(config.GetExportRange(), 8000.0);

  struct Case {
    double video;
    double text;
    int subtitleType;
    double expected;
  };
  // Type 0 lets the subtitle text stretch a 5000 video to 9000, while type 1 holds it at 5000.
  // Without video the text length counts for both types, and with neither the result is 0.
  for (const Case& c : {Case{5000, 9000, 0, 9000}, Case{5000, 9000, 1, 5000}, Case{0, 9000, 1, 9000},
                        Case{0, 9000, 0, 9000}, Case{0, 0, 1, 0}}) {
    SCOPED_TRACE(std::to_string(c.video) + " " + std::to_string(c.subtitleType));
    config.VideoDuration = c.video;
    config.STextDuration = c.text;
    config.video.SubtitleType = c.subtitleType;
    EXPECT_EQ(config.GetVideoDuration(), c.expected);
  }
}

TEST_F(EncoderAudioOptionsTest, SubtitleTypeNeedsVideoAndSubtitleText) {
  EncoderConfig config;
  config.VideoDuration = 0.0;
  config.STextDuration = 9000.0;
  // The request is dropped without an error, because there is no video to put the subtitles on;
  // the same call succeeds below once VideoDuration is set.
  config.SetSubtitleType(2);
  EXPECT_EQ(config.video.SubtitleType, 0);
  EXPECT_TRUE(config.HasVideo());  // a subtitle-only source still has video

  config.VideoDuration = 5000.0;
  config.SetSubtitleType(2);
  EXPECT_EQ(config.GetSubtitleType(), 2);
  EXPECT_EQ(config.GetVideoDuration(), 5000.0);
}

TEST_F(EncoderAudioOptionsTest, SegmentTimeLimitsTheRange) {
  struct Case {
    int minutes;
    double expected;
  };
  // The setting counts minutes: 2 gives 2 * 60000 = 120000. 0 means no limit, 5 equals the 300000
  // source and 10 exceeds it, so these three leave the range whole.
  for (const Case& c : {Case{2, 120000.0}, Case{0, 300000.0}, Case{10, 300000.0}, Case{5, 300000.0}}) {
    SCOPED_TRACE(c.minutes);
    store_->SetInt("EncodeSegmentTime", c.minutes);
    EncoderConfig config;
    ASSERT_TRUE(config.InitFromSource(MakeTarget(300000.0, 300000.0), {}, "", false));
    EXPECT_EQ(config.ClampExportRangeToSegmentTime(), c.expected);
  }
}

TEST_F(EncoderAudioOptionsTest, AudioCodecKeepsWhatItsListsHoldAndFallsBackOtherwise) {
  EncoderConfig config;
  ASSERT_TRUE(config.InitFromSource(MakeTarget(5000.0, 5000.0), {}, "", false));
  ASSERT_TRUE(config.SetAudioCodec(AUDIO_CODEC_MP3));
  EXPECT_EQ(config.GetAudioBitrateMode(), BITRATE_MODE_CBR);
  ASSERT_TRUE(config.SetSampleRate(44100));
  ASSERT_TRUE(config.SetAudioBitrate(320000));
  ASSERT_TRUE(config.SetChannelLayout(kChannelLayoutStereo));
  // Written straight into the fields, to see which of them a codec change keeps: the quality of 4
  // survives, the compression level of 3 does not.
  config.audio.quality = 4;
  config.audio.compressionLev = 3;

  EXPECT_TRUE(config.SetAudioCodec(AUDIO_CODEC_AAC));
  EXPECT_EQ(config.GetSampleRate(), 44100);
  EXPECT_EQ(config.GetChannelLayout(), kChannelLayoutStereo);
  EXPECT_EQ(config.GetAudioQuality(), 4);
  EXPECT_EQ(config.GetAudioBitrate(), 256000);  // AAC has no bitrate list
  EXPECT_EQ(config.GetCompressionLevel(), 8);
  EXPECT_EQ(config.GetAudioBitrateMode(), BITRATE_MODE_VBR);

  // A refused codec must leave the current one in place, not a half-made change.
  EXPECT_FALSE(config.SetAudioCodec(AUDIO_CODEC_FLAC));  // MP4 offers AAC and MP3
  EXPECT_EQ(config.GetAudioCodec(), AUDIO_CODEC_AAC);

  // MKV's AC3 with a layout it lacks falls back to stereo and a rate below its list to 48000.
  ASSERT_TRUE(config.SetFormat(MEDIA_FORMAT_MKV));
  // The setters accept these values under the codec in use; only the change to AC3 finds that its
  // lists lack them.
  ASSERT_TRUE(config.SetChannelLayout(kChannelLayout7Point1));
  ASSERT_TRUE(config.SetSampleRate(16000));
  EXPECT_TRUE(config.SetAudioCodec(AUDIO_CODEC_AC3));
  EXPECT_EQ(config.GetChannelLayout(), kChannelLayoutStereo);
  EXPECT_EQ(config.GetSampleRate(), 48000);
  EXPECT_EQ(config.GetAudioBitrate(), 256000);
  EXPECT_EQ(config.GetAudioBitrateMode(), BITRATE_MODE_CBR);
  // A bitrate between the list's steps is refused, not rounded to the nearest.
  EXPECT_FALSE(config.SetAudioBitrate(250000));
}

TEST_F(EncoderAudioOptionsTest, AudioSizeEstimate) {
  struct Case {
    const char* name;
    AUDIO_CODEC codec;
    int sampleRate;
    int layout;
    int bitrate;
    double seconds;
    int64_t expected;
  };
  // Lossy codecs count bitrate * seconds / 8 / 1024: 256000 * 60 / 8 / 1024 = 1875. WAV ignores
  // the bitrate and counts 16-bit samples: 48000 * 2 channels * 2 bytes * 10 / 1024 = 1875. FLAC
  // and ALAC take 0.6 of that: 1125 for stereo, and 5625 * 0.6 = 3375 for six channels. Fractions
  // are cut, so 15.625 gives 15.
  const Case cases[] = {
      {"AAC 256k 60 s", AUDIO_CODEC_AAC, 48000, kChannelLayoutStereo, 256000, 60, 1875},
      {"WAV 48 kHz stereo 10 s", AUDIO_CODEC_WAV, 48000, kChannelLayoutStereo, 256000, 10, 1875},
      {"FLAC 48 kHz stereo 10 s", AUDIO_CODEC_FLAC, 48000, kChannelLayoutStereo, 256000, 10, 1125},
      {"ALAC 5.1", AUDIO_CODEC_ALAC, 48000, kChannelLayout5Point1Back, 256000, 10, 3375},
      {"MP3 truncates", AUDIO_CODEC_MP3, 44100, kChannelLayoutMono, 128000, 1, 15},
      {"no codec", static_cast<AUDIO_CODEC>(-1), 48000, kChannelLayoutStereo, 256000, 60, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EncoderConfig config;
    config.audio.codec = c.codec;
    config.audio.sampleRate = c.sampleRate;
    config.audio.channelLayout = c.layout;
    config.audio.bitrate = c.bitrate;
    // The range starts at 1000 so that an estimate made from the end time instead of the length
    // would show.
    config.StoryboardStart = 1000.0;
    config.StoryboardEnd = 1000.0 + c.seconds * 1000.0;
    EXPECT_EQ(config.EstimateAudioSizeKB(), c.expected);
  }
}

TEST_F(EncoderAudioOptionsTest, CropSizeFitsTheAspect) {
  struct Case {
    Rational aspect;
    int width, height;
    int expectedWidth, expectedHeight;
    bool warns;
  };
  // The result is an even multiple of the aspect that fits the request: 1000 / 16 gives 62, so
  // 992x558; for 3:1, 333 would make odd sizes, so 332 gives 996x332. Sides are at least 200: 0x50
  // is replaced by 200x200, and 24 is the first even factor with 9 * 24 >= 200, hence 384x216.
  // Without an aspect the sides are treated apart, 301 becoming 300 and 99 becoming 200.
  const Case cases[] = {
      {Rational(16, 9), 1000, 1000, 992, 558, false}, {Rational(1, 1), 150, 150, 200, 200, false},
      {Rational(0, 0), 301, 99, 300, 200, false},     {Rational(16, 9), 0, 50, 384, 216, true},
      {Rational(4, 2), 1001, 1001, 1000, 500, false}, {Rational(3, 1), 1000, 1000, 996, 332, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    // The captured log is shared between cases, so it is emptied to count this case's lines alone.
    encodertest::CapturedLog().clear();
    EncoderConfig config;
    int width = c.width;
    int height = c.height;
    config.VideoCropSizeRecal(c.aspect, width, height);
    EXPECT_EQ(width, c.expectedWidth);
    EXPECT_EQ(height, c.expectedHeight);
    const std::string warning = "VideoCropSizeRecal got invalid size w(" + std::to_string(c.width) + "), h(" +
                                std::to_string(c.height) + "), use 200x200 instead.";
    EXPECT_EQ(CountLog(LOG_WARN, warning), c.warns ? 1 : 0);
  }
}

TEST_F(EncoderAudioOptionsTest, CropIsCheckedAgainstItsAspectAndTheFrame) {
  EncoderConfig config;
  ASSERT_TRUE(config.InitFromSource(MakeTarget(5000.0, 5000.0), {}, "", false));
  Rational aspect;
  int x = -1, y = -1, width = 0, height = 0;
  EXPECT_FALSE(config.GetVideoCrop(aspect, x, y, width, height));  // full frame
  EXPECT_EQ(width, 1920);

  ASSERT_TRUE(config.SetBitrateMode(BITRATE_MODE_CBR));
  // An odd bitrate that the crop below must replace, so a value left over from before would be
  // noticed.
  ASSERT_TRUE(config.SetBitrate(1234567));
  config.VideoCrop(Rational(16, 9), 0, 0, 1280, 720);
  EXPECT_TRUE(config.GetVideoCrop(aspect, x, y, width, height));
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(height, 720);
  uint64_t target = 50000000;
  LevelForCodec(config, nullptr, &target);
  EXPECT_EQ(config.video.bitrate, static_cast<int>(target));  // the smaller picture's bitrate

  struct Bad {
    const char* name;
    Rational aspect;
    int x, y, width, height;
    const char* log;
  };
  // In the first case 700 + 1280 = 1980 passes the right edge at 1920. The cases with Rational(-1,
  // 0) name no aspect, so it is the frame check that refuses them.
  const Bad bad[] = {
      {"across the right edge", Rational(16, 9), 700, 0, 1280, 720,
       "Encoder VideoCrop cross the border: x(700), y(0), w(1280), h(720), projW(1920), projH(1080)"},
      {"wrong aspect", Rational(16, 9), 0, 0, 1000, 1000,
       "Encoder VideoCrop with invalid params: w(1000), h(1000) can't fit the aspect ratio(16:9)"},
      {"negative origin", Rational(-1, 0), -2, 0, 200, 200,
       "Encoder VideoCrop cross the border: x(-2), y(0), w(200), h(200), projW(1920), projH(1080)"},
      {"empty rectangle", Rational(-1, 0), 10, 10, 0, 0,
       "Encoder VideoCrop cross the border: x(10), y(10), w(0), h(0), projW(1920), projH(1080)"},
  };
  for (const Bad& c : bad) {
    SCOPED_TRACE(c.name);
    encodertest::CapturedLog().clear();
    try {
      config.VideoCrop(c.aspect, c.x, c.y, c.width, c.height);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Encoder VideoCrop with invalid params.");
    }
    EXPECT_EQ(CountLog(LOG_ERR, c.log), 1);
    // The refused rectangle must not have replaced the 1280x720 crop set before the loop.
    EXPECT_EQ(config.video.CropW, 1280);
    EXPECT_EQ(config.video.CropH, 720);
  }

  // Without an aspect only the frame counts.
  config.VideoCrop(Rational(-1, 0), 0, 0, 1920, 1080);
  EXPECT_FALSE(config.GetVideoCrop(aspect, x, y, width, height));
}

TEST_F(EncoderAudioOptionsTest, AudioStreamSwitches) {
  EncoderConfig config;
  ASSERT_TRUE(config.InitFromSource(MakeTarget(5000.0, 5000.0), {}, "", false));
  EXPECT_TRUE(config.CanSetExportAudio());
  EXPECT_TRUE(config.SetExportAudio(false));
  EXPECT_FALSE(config.IsExportAudio());
  EXPECT_TRUE(config.SetExportAudio(true));
  EXPECT_TRUE(config.IsExportAudio());
  config.StoryboardStart = 6000.0;  // the range starts after the audio ends
  EXPECT_FALSE(config.IsExportAudio());
  config.SetStoryBoard(false);
  EXPECT_TRUE(config.IsExportAudio());

  // Copy mode is never available.
  config.audio.ExportCopyMode = true;
  // The flag set by hand is not enough to turn the mode on.
  EXPECT_FALSE(config.IsExportCopyMode());
  EXPECT_FALSE(config.SetExportCopyMode(true));

  EncoderConfig audioOnly;
  ASSERT_TRUE(audioOnly.InitFromSource(MakeTarget(0.0, 3000.0), {}, "", true));
  // With audio as the sole output the switch is locked on: a false flag is overruled when read,
  // and setting it is refused.
  audioOnly.audio.bExportAudio = false;
  EXPECT_FALSE(audioOnly.CanSetExportAudio());
  EXPECT_FALSE(audioOnly.SetExportAudio(true));
  EXPECT_TRUE(audioOnly.IsExportAudio());
}

}  // namespace
