/*
 * Checks how a configuration is turned into what FFmpeg needs: an ordered list of video encoder
 * names, an input pixel format, and an audio encoder with its sample format. Each table row fills
 * a fresh EncoderConfig, so no setting carries over from one row to the next. One test takes the
 * hardware device from the configuration store, while the others set the fields by hand.
 */
#include "Encoder/EncoderSelection.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
}

#include <string>
#include <vector>

#include "EncoderTestSupport.h"

namespace {

using encodertest::EncoderTest;
using encodertest::MakeTarget;
using Names = std::vector<std::string>;

class EncoderSelectionTest : public EncoderTest {};

// Every flag is set, so a row that uses this and still gets software encoders only was not held
// back by its capabilities.
HwEncoderCap AllCodecs() { return HwEncoderCap{true, true, true, true, true}; }

// The lists are in order of preference, and the software encoders stay behind the hardware one as
// fallbacks. NVENC with AV1 gives av1_nvenc first, then libsvtav1, librav1e and libaom-av1.
TEST_F(EncoderSelectionTest, CandidatesPutTheDevicesEncoderFirstOnlyWhileItIsUsed) {
  struct Case {
    const char* name;
    VIDEO_CODEC codec;
    HW_ENCODE_DEVICE device;
    HwEncoderCap cap;
    bool useGPU;
    Names expected;
  };
  // Only the H.264 flag is on. The next two rows then take away one condition each, first the flag
  // and then UseGPU, and both must fall back to libx264 alone.
  const HwEncoderCap h264Only{true, false, false, false, false};
  const Case cases[] = {
      {"VideoToolbox H.264", VIDEO_CODEC_H264, HW_DEVICE_VIDEOTOOLBOX, h264Only, true, {"h264_videotoolbox", "libx264"}},
      {"flag cleared", VIDEO_CODEC_H264, HW_DEVICE_VIDEOTOOLBOX, HwEncoderCap{}, true, {"libx264"}},
      {"UseGPU off", VIDEO_CODEC_H264, HW_DEVICE_VIDEOTOOLBOX, h264Only, false, {"libx264"}},
      {"QSV H.265", VIDEO_CODEC_H265, HW_DEVICE_QSV, AllCodecs(), true, {"hevc_qsv", "libx265"}},
      {"AMF H.265", VIDEO_CODEC_H265, HW_DEVICE_AMF, AllCodecs(), true, {"hevc_amf", "libx265"}},
      {"NVENC AV1", VIDEO_CODEC_AV1, HW_DEVICE_NVENC, AllCodecs(), true,
       {"av1_nvenc", "libsvtav1", "librav1e", "libaom-av1"}},
      {"AV1 software", VIDEO_CODEC_AV1, HW_DEVICE_NONE, AllCodecs(), true, {"libsvtav1", "librav1e", "libaom-av1"}},
      {"ProRes has no NVENC encoder", VIDEO_CODEC_PRORES, HW_DEVICE_NVENC, AllCodecs(), true, {"prores_ks", "prores"}},
      {"ProRes on VideoToolbox", VIDEO_CODEC_PRORES, HW_DEVICE_VIDEOTOOLBOX, AllCodecs(), true,
       {"prores_videotoolbox", "prores_ks", "prores"}},
      {"VP9", VIDEO_CODEC_VP9, HW_DEVICE_NVENC, AllCodecs(), true, {"libvpx-vp9"}},
      {"GIF", VIDEO_CODEC_GIF, HW_DEVICE_QSV, AllCodecs(), true, {"gif"}},
      {"WebP", VIDEO_CODEC_WEBP, HW_DEVICE_AMF, AllCodecs(), true, {"libwebp_anim"}},
      {"PNG", VIDEO_CODEC_PNG, HW_DEVICE_VIDEOTOOLBOX, AllCodecs(), true, {"apng"}},
      {"device out of range", VIDEO_CODEC_H264, static_cast<HW_ENCODE_DEVICE>(7), AllCodecs(), true, {"libx264"}},
      {"unknown codec", static_cast<VIDEO_CODEC>(9), HW_DEVICE_NVENC, AllCodecs(), true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EncoderConfig config;
    config.video.codec = c.codec;
    config.gpuEncodeDevice = c.device;
    // The map is keyed by the row's own device, so even the out-of-range device 7 has an entry
    // with every flag set. Its missing hardware encoder is thus due to the device number, not to a
    // missing entry.
    config.hwEncoderCaps = {{c.device, c.cap}};
    config.video.UseGPU = c.useGPU;
    EXPECT_EQ(EncoderNameForCodec(config), c.expected);
  }
}

TEST_F(EncoderSelectionTest, DeviceFromTheStoreAndCapabilityMapForceAHardwareCandidate) {
  // The device has to be in the store before InitFromSource, which picks it up from there; nothing
  // in this test sets gpuEncodeDevice itself.
  store_->SetInt("GPUEncodeDevice", HW_DEVICE_NVENC);
  EncoderConfig config;
  ASSERT_TRUE(config.InitFromSource(MakeTarget(5000.0, 5000.0), {{HW_DEVICE_NVENC, HwEncoderCap{true}}}, "", false));
  EXPECT_EQ(EncoderNameForCodec(config), (Names{"h264_nvenc", "libx264"}));
  EXPECT_EQ(config.GetGPUEncodeDevice(), HW_DEVICE_NVENC);

  // A device missing from the map offers no hardware encoder.
  EncoderConfig other;
  // The store still names NVENC while the map knows only QSV. The flags of another device must not
  // count, so libx264 is left alone in the list.
  ASSERT_TRUE(other.InitFromSource(MakeTarget(5000.0, 5000.0), {{HW_DEVICE_QSV, AllCodecs()}}, "", false));
  EXPECT_EQ(EncoderNameForCodec(other), (Names{"libx264"}));
}

// Hardware matters for 4:2:0 only: HDR gives p010le instead of yuv420p10le and SDR gives nv12
// instead of yuv420p, while the 4:2:2 row stays yuv422p with hardware on. Alpha can override the
// rest, as VP9 with 4:4:4, HDR and alpha ends up as 8-bit yuva420p.
TEST_F(EncoderSelectionTest, InputPixelFormatByCodecChromaAlphaDepthAndHardware) {
  struct Case {
    const char* name;
    VIDEO_CODEC codec;
    EXPORT_CHROMA_FORMAT chroma;
    bool alpha;
    bool hdr;
    MEDIA_FORMAT format;
    bool hardware;
    const char* expected;  // FFmpeg's name of the pixel format
  };
  const Case cases[] = {
      {"4:2:0 HDR hardware", VIDEO_CODEC_H265, EXPORT_CHROMA_420, false, true, MEDIA_FORMAT_MP4, true, "p010le"},
      {"4:2:0 HDR software", VIDEO_CODEC_H265, EXPORT_CHROMA_420, false, true, MEDIA_FORMAT_MP4, false, "yuv420p10le"},
      {"4:2:0 SDR hardware", VIDEO_CODEC_H264, EXPORT_CHROMA_420, false, false, MEDIA_FORMAT_MP4, true, "nv12"},
      {"4:2:0 SDR software", VIDEO_CODEC_H264, EXPORT_CHROMA_420, false, false, MEDIA_FORMAT_MP4, false, "yuv420p"},
      {"4:2:2", VIDEO_CODEC_H264, EXPORT_CHROMA_422, false, false, MEDIA_FORMAT_MP4, true, "yuv422p"},
      {"4:4:4 HDR", VIDEO_CODEC_H265, EXPORT_CHROMA_444, false, true, MEDIA_FORMAT_MKV, false, "yuv444p10le"},
      {"AVIF is 10-bit without HDR", VIDEO_CODEC_AV1, EXPORT_CHROMA_420, false, false, MEDIA_FORMAT_AVIF, false,
       "yuv420p10le"},
      {"AV1 alpha is dropped", VIDEO_CODEC_AV1, EXPORT_CHROMA_444, true, false, MEDIA_FORMAT_MP4, false, "yuv444p"},
      {"ProRes 4:2:2", VIDEO_CODEC_PRORES, EXPORT_CHROMA_422, false, false, MEDIA_FORMAT_MOV, false, "yuv422p10le"},
      {"ProRes 4:4:4 alpha", VIDEO_CODEC_PRORES, EXPORT_CHROMA_444, true, false, MEDIA_FORMAT_MOV, false,
       "yuva444p10le"},
      {"ProRes 4:2:2 ignores alpha", VIDEO_CODEC_PRORES, EXPORT_CHROMA_422, true, false, MEDIA_FORMAT_MOV, false,
       "yuv422p10le"},
      {"VP9 alpha", VIDEO_CODEC_VP9, EXPORT_CHROMA_444, true, true, MEDIA_FORMAT_WEBM, false, "yuva420p"},
      {"VP9 4:2:2", VIDEO_CODEC_VP9, EXPORT_CHROMA_422, false, false, MEDIA_FORMAT_WEBM, false, "yuv422p"},
      {"PNG", VIDEO_CODEC_PNG, EXPORT_CHROMA_420, false, false, MEDIA_FORMAT_APNG, false, "rgb24"},
      {"PNG alpha", VIDEO_CODEC_PNG, EXPORT_CHROMA_444, true, false, MEDIA_FORMAT_APNG, false, "rgba"},
      {"WebP alpha stays 8-bit", VIDEO_CODEC_WEBP, EXPORT_CHROMA_444, true, true, MEDIA_FORMAT_WEBP, false,
       "yuva420p"},
      {"WebP", VIDEO_CODEC_WEBP, EXPORT_CHROMA_444, false, false, MEDIA_FORMAT_WEBP, false, "yuv420p"},
      {"GIF follows the chroma", VIDEO_CODEC_GIF, EXPORT_CHROMA_422, true, false, MEDIA_FORMAT_GIF, false,
       "yuva422p"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EncoderConfig config;
    // The HDR rows describe a source with video, so a video length is set before bHDR.
    config.VideoDuration = 1000.0;
    config.video.codec = c.codec;
    config.video.chromaformat = c.chroma;
    config.video.alpha = c.alpha;
    config.bHDR = c.hdr;
    config.format = c.format;
    const int format = EncoderPixelFormat(config, c.hardware);
    // FFmpeg returns null for a value that is no pixel format. EXPECT_STREQ accepts null and
    // reports a mismatch, so a bad value fails the row without a crash.
    const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(format));
    EXPECT_STREQ(name, c.expected);
  }
}

// The expected rows depend on the encoders built into the linked FFmpeg. A build with other audio
// encoders, such as libfdk_aac, can need other names and sample formats here.
TEST_F(EncoderSelectionTest, AudioEncoderAndSampleFormatFromThisFFmpeg) {
  struct Case {
    AUDIO_CODEC codec;
    const char* encoder;
    AVSampleFormat sampleFormat;
  };
  // Without libfdk_aac the native encoder; the preference order picks among the encoder's formats.
  const Case cases[] = {
      {AUDIO_CODEC_AAC, "aac", AV_SAMPLE_FMT_FLTP},       {AUDIO_CODEC_MP3, "libmp3lame", AV_SAMPLE_FMT_FLTP},
      {AUDIO_CODEC_WAV, "pcm_s16le", AV_SAMPLE_FMT_S16},  {AUDIO_CODEC_FLAC, "flac", AV_SAMPLE_FMT_S32},
      {AUDIO_CODEC_OPUS, "libopus", AV_SAMPLE_FMT_FLT},   {AUDIO_CODEC_ALAC, "alac", AV_SAMPLE_FMT_S32P},
      {AUDIO_CODEC_AC3, "ac3", AV_SAMPLE_FMT_FLTP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoder);
    EncoderConfig config;
    config.audio.codec = c.codec;
    // The start value -7 is no sample format, nor is it FFmpeg's "none", which is -1. An output
    // that was never written is therefore told apart from one that was set to either.
    int sampleFormat = -7;
    EXPECT_EQ(AudioEncoderNameForCodec(config, &sampleFormat), c.encoder);
    EXPECT_EQ(sampleFormat, c.sampleFormat);
  }

  EncoderConfig unknown;
  // The value 7 is one past the last named audio codec, 6. The lookup must return an empty name,
  // leave the output parameter alone and log one error.
  unknown.audio.codec = static_cast<AUDIO_CODEC>(7);
  int untouched = -7;
  EXPECT_EQ(AudioEncoderNameForCodec(unknown, &untouched), "");
  EXPECT_EQ(untouched, -7);
  // The log covers the whole test, so a count of exactly one also shows that the seven valid
  // codecs above did not log this error.
  EXPECT_EQ(CountLog(LOG_ERR, "AudioCodec: Invalid codec mapping for current configuration."), 1);
  // In FFmpeg 0 is AV_CODEC_ID_NONE, so an unknown codec maps to "no codec" and not to a negative
  // error.
  EXPECT_EQ(AudioCodecId(static_cast<AUDIO_CODEC>(-1)), 0);
}

}  // namespace
