/*
 * Pins down which containers, codecs, chroma formats and audio settings the encoder offers, and
 * which defaults it picks. Most tests write the configuration's fields directly and then read the
 * lists, which depend on the source durations, the container or the codec. The last test goes
 * through SetFormat instead, to see that a chosen container brings its codecs along. Order within
 * a list is part of each expectation, since whole vectors are compared.
 */
#include "Encoder/EncoderOptionTables.h"

#include <gtest/gtest.h>

#include <vector>

#include "Encoder/EncoderConfig.h"
#include "EncoderTestSupport.h"

namespace {

using encodertest::EncoderTest;
using encodertest::RecordingConfig;
using Ints = std::vector<int>;

class EncoderOptionTables : public EncoderTest {};

TEST_F(EncoderOptionTables, ContainerListFollowsTheSource) {
  EncoderConfig config;
  config.VideoDuration = 1000.0;
  config.AudioDuration = 1000.0;
  const std::vector<MEDIA_FORMAT> video{MEDIA_FORMAT_MP4, MEDIA_FORMAT_MKV, MEDIA_FORMAT_MOV};
  EXPECT_EQ(config.GetFormatList(), video);
  // HDR leaves the list unchanged, because MP4, MKV and MOV are all members of HdrMediaFormats as
  // well.
  config.bHDR = true;
  EXPECT_EQ(config.GetFormatList(), video);

  config.VideoDuration = 0.0;  // audio only; bHDR no longer counts
  EXPECT_EQ(config.GetFormatList(), (std::vector<MEDIA_FORMAT>{MEDIA_FORMAT_MP3, MEDIA_FORMAT_M4A, MEDIA_FORMAT_WAV,
                                                               MEDIA_FORMAT_FLAC, MEDIA_FORMAT_OPUS}));
  EXPECT_EQ(CountLog(LOG_ERR, "Error timeline for export."), 0);

  // With neither duration set there is nothing to export: the list is empty and the error is
  // logged. The count was still 0 for the audio-only source, so the single line comes from this
  // call.
  config.AudioDuration = 0.0;
  EXPECT_TRUE(config.GetFormatList().empty());
  EXPECT_EQ(CountLog(LOG_ERR, "Error timeline for export."), 1);
  // An empty list refuses every container, even the usual MP4. This runs after the log count, so
  // whatever it logs cannot change that number.
  EXPECT_FALSE(config.SetFormat(MEDIA_FORMAT_MP4));
}

TEST_F(EncoderOptionTables, CodecListsAndDefaultsPerContainer) {
  struct Case {
    MEDIA_FORMAT format;
    std::vector<VIDEO_CODEC> videoCodecs;
    // A default need not be in the list beside it. MP3 has no video codecs, yet its default is
    // still H.264, or H.265 with HDR, so a caller has to check the list before using the default.
    VIDEO_CODEC videoDefault, videoDefaultHdr;
    std::vector<AUDIO_CODEC> audioCodecs;
    // This is an int because -1 stands for no audio codec, as for GIF, whose audio list is empty.
    int audioDefault;
  };
  const Case cases[] = {
      {MEDIA_FORMAT_MP4, {VIDEO_CODEC_H264, VIDEO_CODEC_H265, VIDEO_CODEC_AV1}, VIDEO_CODEC_H264, VIDEO_CODEC_H265,
       {AUDIO_CODEC_AAC, AUDIO_CODEC_MP3}, AUDIO_CODEC_AAC},
      {MEDIA_FORMAT_MKV, {VIDEO_CODEC_H264, VIDEO_CODEC_H265, VIDEO_CODEC_AV1}, VIDEO_CODEC_H265, VIDEO_CODEC_H265,
       {AUDIO_CODEC_AAC, AUDIO_CODEC_AC3, AUDIO_CODEC_MP3}, AUDIO_CODEC_AAC},
      {MEDIA_FORMAT_MOV, {VIDEO_CODEC_PRORES, VIDEO_CODEC_H264, VIDEO_CODEC_H265}, VIDEO_CODEC_PRORES,
       VIDEO_CODEC_PRORES, {AUDIO_CODEC_AAC, AUDIO_CODEC_MP3}, AUDIO_CODEC_AAC},
      {MEDIA_FORMAT_WEBM, {VIDEO_CODEC_VP9, VIDEO_CODEC_AV1}, VIDEO_CODEC_VP9, VIDEO_CODEC_VP9, {AUDIO_CODEC_OPUS},
       AUDIO_CODEC_OPUS},
      {MEDIA_FORMAT_GIF, {VIDEO_CODEC_GIF}, VIDEO_CODEC_GIF, VIDEO_CODEC_GIF, {}, -1},
      {MEDIA_FORMAT_WEBP, {VIDEO_CODEC_WEBP}, VIDEO_CODEC_WEBP, VIDEO_CODEC_WEBP, {}, -1},
      {MEDIA_FORMAT_APNG, {VIDEO_CODEC_PNG}, VIDEO_CODEC_PNG, VIDEO_CODEC_PNG, {}, -1},
      {MEDIA_FORMAT_AVIF, {VIDEO_CODEC_AV1}, VIDEO_CODEC_AV1, VIDEO_CODEC_AV1, {}, -1},
      {MEDIA_FORMAT_MP3, {}, VIDEO_CODEC_H264, VIDEO_CODEC_H265, {AUDIO_CODEC_MP3}, AUDIO_CODEC_MP3},
      {MEDIA_FORMAT_M4A, {}, VIDEO_CODEC_H264, VIDEO_CODEC_H265, {AUDIO_CODEC_AAC}, AUDIO_CODEC_AAC},
      {MEDIA_FORMAT_WAV, {}, VIDEO_CODEC_H264, VIDEO_CODEC_H265, {AUDIO_CODEC_WAV}, AUDIO_CODEC_WAV},
      {MEDIA_FORMAT_FLAC, {}, VIDEO_CODEC_H264, VIDEO_CODEC_H265, {AUDIO_CODEC_FLAC}, AUDIO_CODEC_FLAC},
      {MEDIA_FORMAT_OPUS, {}, VIDEO_CODEC_H264, VIDEO_CODEC_H265, {AUDIO_CODEC_OPUS}, AUDIO_CODEC_OPUS},
      {static_cast<MEDIA_FORMAT>(7), {}, VIDEO_CODEC_H264, VIDEO_CODEC_H265, {}, -1},
  };
  EncoderConfig config;
  config.VideoDuration = 1000.0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    // The field is written directly because SetFormat accepts only containers offered for the
    // source, and it would refuse rows such as WebM.
    config.format = c.format;
    EXPECT_EQ(config.GetVideoCodecList(), c.videoCodecs);
    EXPECT_EQ(config.GetAudioCodecList(), c.audioCodecs);
    // Each row is read twice, as only some containers react to HDR: MP4 moves from H.264 to H.265,
    // while MKV stays on H.265 and MOV on ProRes. The flag is set back here because the row before
    // left it on.
    config.bHDR = false;
    EXPECT_EQ(DefaultVideoCodecForFormat(config, c.format), c.videoDefault);
    config.bHDR = true;
    EXPECT_EQ(DefaultVideoCodecForFormat(config, c.format), c.videoDefaultHdr);
    EXPECT_EQ(DefaultAudioCodecForFormat(c.format), c.audioDefault);
  }
  // ALAC has sample rates and compression levels of its own in the audio test below, but that does
  // not make it a codec MKV offers.
  EXPECT_FALSE(ListContains(AudioCodecListForFormat(MEDIA_FORMAT_MKV), AUDIO_CODEC_ALAC));
}

TEST_F(EncoderOptionTables, VideoListsPerCodec) {
  EncoderConfig config;
  for (int codec = 0; codec <= 7; ++codec) {
    SCOPED_TRACE(codec);
    config.video.codec = static_cast<VIDEO_CODEC>(codec);
    // ProRes is the one codec without 4:2:0. Its list therefore starts with 4:2:2, which matters
    // to code that takes the front entry as the default.
    const std::vector<EXPORT_CHROMA_FORMAT> expected =
        codec == VIDEO_CODEC_PRORES
            ? std::vector<EXPORT_CHROMA_FORMAT>{EXPORT_CHROMA_422, EXPORT_CHROMA_444}
            : std::vector<EXPORT_CHROMA_FORMAT>{EXPORT_CHROMA_420, EXPORT_CHROMA_422, EXPORT_CHROMA_444};
    EXPECT_EQ(config.GetChromaFormatList(), expected);
  }
  // The loop has left codec 7 selected, so these lists are read in that state and not for each
  // codec.
  EXPECT_EQ(config.GetQualityList(), (Ints{1, 2, 3, 4, 5}));
  EXPECT_EQ(config.GetPngCompressionList().size(), 5u);
  EXPECT_EQ(config.GetPngCompressionList().back(), PNG_COMPRESSION_LEVEL_4);
}

TEST_F(EncoderOptionTables, AudioListsPerCodec) {
  // These are the channel masks in decimal: 263 is 0x107, 55 is 0x37 and 1599 is 0x63F. Mono, 4,
  // comes before stereo, 3, so the order is not numeric.
  const Ints all{4, 3, 7, 263, 55, 63, 1599};
  const Ints monoStereo{4, 3};
  const Ints zeroToTen{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  struct Case {
    // An int is used so that the last row can hold -1, a value outside the codecs.
    int codec;
    Ints rates, bitrates, layouts, levels, qualities;
    BITRATE_MODE mode;
  };
  const Case cases[] = {
      {AUDIO_CODEC_MP3, {16000, 32000, 44100, 48000}, {96000, 128000, 160000, 192000, 256000, 320000}, monoStereo,
       {}, {}, BITRATE_MODE_CBR},
      {AUDIO_CODEC_AAC, {16000, 32000, 44100, 48000}, {}, all, {}, zeroToTen, BITRATE_MODE_VBR},
      {AUDIO_CODEC_WAV, {8000, 16000, 32000, 44100, 48000}, {}, all, {}, {}, BITRATE_MODE_CBR},
      {AUDIO_CODEC_FLAC, {8000, 16000, 32000, 44100, 48000}, {}, all, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {},
       BITRATE_MODE_VBR},
      {AUDIO_CODEC_OPUS, {16000, 24000, 48000}, {}, all, {}, zeroToTen, BITRATE_MODE_VBR},
      {AUDIO_CODEC_ALAC, {8000, 16000, 32000, 44100, 48000}, {}, all, {0, 1, 2}, {}, BITRATE_MODE_VBR},
      {AUDIO_CODEC_AC3, {32000, 44100, 48000}, {96000, 128000, 192000, 256000, 320000, 384000, 448000, 640000},
       {4, 3, 7, 63}, {}, {}, BITRATE_MODE_CBR},
      {-1, {}, {}, monoStereo, {}, {}, BITRATE_MODE_ABR},  // no codec: the mode stays
  };
  EncoderConfig config;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codec);
    config.audio.codec = static_cast<AUDIO_CODEC>(c.codec);
    EXPECT_EQ(config.GetSampleRateList(), c.rates);
    EXPECT_EQ(config.GetAudioBitrateList(), c.bitrates);
    EXPECT_EQ(config.GetChannelLayoutList(), c.layouts);
    EXPECT_EQ(config.GetCompressionLevelList(), c.levels);
    EXPECT_EQ(config.GetAudioQualityList(), c.qualities);
    // ABR goes in as the previous mode because no real codec in the table results in it. A codec
    // that wrongly kept the old mode would show up at once.
    EXPECT_EQ(AudioBitrateModeForCodec(config.audio.codec, BITRATE_MODE_ABR), c.mode);
  }
}

TEST_F(EncoderOptionTables, ListReferencesKeepTheirKeysList) {
  EncoderConfig config;
  config.audio.codec = AUDIO_CODEC_OPUS;
  // The reference is held across a codec change on purpose. If the lists were rebuilt in one
  // shared buffer, it would show the AC3 rates after the next read instead of 16000, 24000 and
  // 48000.
  const std::vector<int>& opusRates = config.GetSampleRateList();
  config.audio.codec = AUDIO_CODEC_AC3;
  EXPECT_EQ(config.GetSampleRateList(), (Ints{32000, 44100, 48000}));
  EXPECT_EQ(opusRates, (Ints{16000, 24000, 48000}));
}

TEST_F(EncoderOptionTables, ChoosingAContainerAppliesItsCodecs) {
  RecordingConfig config;
  config.VideoDuration = 1000.0;
  config.AudioDuration = 1000.0;
  // ProRes brings 4:2:2 with it, as the SetVideoCodec override in RecordingConfig takes the first
  // chroma format of the new codec.
  ASSERT_TRUE(config.SetFormat(MEDIA_FORMAT_MOV));
  EXPECT_EQ(config.GetVideoCodec(), VIDEO_CODEC_PRORES);
  EXPECT_EQ(config.video.chromaformat, EXPORT_CHROMA_422);
  EXPECT_EQ(config.GetAudioCodec(), AUDIO_CODEC_AAC);

  // MP4 can carry MP3 too, but choosing the container goes back to its default, AAC, and does not
  // keep a codec that would still fit.
  config.audio.codec = AUDIO_CODEC_MP3;
  ASSERT_TRUE(config.SetFormat(MEDIA_FORMAT_MP4));
  EXPECT_EQ(config.GetVideoCodec(), VIDEO_CODEC_H264);
  EXPECT_EQ(config.GetAudioCodec(), AUDIO_CODEC_AAC);
  // Setting the flag alone changes no codec. Choosing the same container again applies the
  // defaults anew, and H.264 gives way to H.265.
  config.bHDR = true;
  ASSERT_TRUE(config.SetFormat(MEDIA_FORMAT_MP4));
  EXPECT_EQ(config.GetVideoCodec(), VIDEO_CODEC_H265);

  // MKV lands on a codec it carries, whatever the previous container left.
  config.audio.codec = AUDIO_CODEC_OPUS;
  ASSERT_TRUE(config.SetFormat(MEDIA_FORMAT_MKV));
  EXPECT_TRUE(ListContains(config.GetAudioCodecList(), config.GetAudioCodec()));
  EXPECT_FALSE(config.SetFormat(MEDIA_FORMAT_WEBM));  // offered to no source
}

}  // namespace
