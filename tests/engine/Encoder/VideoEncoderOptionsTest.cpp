#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mastering_display_metadata.h>
}

#include "Encoder/Video/VideoEncoder.h"
#include "EncoderTestSupport.h"

namespace {

using Options = std::map<std::string, std::string>;

// Fills a codec context and the option map the way Init does for one candidate, without opening.
class ConfiguringEncoder : public VideoEncoder {
 public:
  ~ConfiguringEncoder() override {
    ReleaseCodec();
    avformat_free_context(output_);
  }

  Options Configure(std::shared_ptr<IEncoderConfig> config, const std::string& name, AVCodecID id, int level,
                    const char* container = "mp4", int width = 64, int height = 48) {
    ReleaseCodec();
    avformat_free_context(output_);
    stream_ = nullptr;
    avformat_alloc_output_context2(&output_, nullptr, container, nullptr);
    stream_ = avformat_new_stream(output_, nullptr);
    stream_->time_base = AVRational{1, 25};
    config_ = config;
    encoderName_ = name;
    const AVCodec* codec = avcodec_find_encoder(id);
    codecContext_ = avcodec_alloc_context3(nullptr);
    Options options;
    ConfigureCodec(codec, output_, name, width, height, level, options);
    return options;
  }
  AVCodecContext* Context() const { return codecContext_; }
  void StreamColour() { ApplyStreamColour(); }
  AVStream* Stream() const { return stream_; }

 private:
  AVFormatContext* output_ = nullptr;
};

std::shared_ptr<EncoderConfig> Config(MEDIA_FORMAT format, VIDEO_CODEC codec) {
  auto config = std::make_shared<EncoderConfig>();
  EXPECT_TRUE(config->InitFromSource(encodertest::MakeTarget(1000.0, 0.0, 64, 48), {}, "", false));
  // The animated formats are offered only for short sources: set the field itself.
  config->format = format;
  config->video.codec = codec;
  config->video.CropW = 64;
  config->video.CropH = 48;
  return config;
}

bool Has(const Options& options, const char* key) { return options.count(key) != 0; }

using VideoEncoderOptionsTest = encodertest::EncoderTest;

TEST_F(VideoEncoderOptionsTest, NvencCompatLevelsDropAqThenBFramesThenPreset) {
  auto config = Config(MEDIA_FORMAT_MP4, VIDEO_CODEC_H264);
  ConfiguringEncoder encoder;
  struct Case {
    int level;
    bool aq;
    int bFrames;
    bool preset;
  };
  for (const Case& c : {Case{0, true, 3, true}, Case{1, false, 3, true}, Case{2, false, 0, true}, Case{3, false, 0, false}}) {
    SCOPED_TRACE(c.level);
    Options options = encoder.Configure(config, "h264_nvenc", AV_CODEC_ID_H264, c.level);
    EXPECT_EQ(options["rc"], "vbr");
    EXPECT_TRUE(Has(options, "cq"));
    EXPECT_EQ(Has(options, "b_ref_mode"), c.aq);
    EXPECT_EQ(encoder.Context()->max_b_frames, c.bFrames);
    EXPECT_EQ(Has(options, "preset"), c.preset);
    EXPECT_EQ(encoder.Context()->bit_rate, 0);
  }
}

TEST_F(VideoEncoderOptionsTest, FamiliesGetTheirOwnOptions) {
  ConfiguringEncoder encoder;

  // H.265: "hvc1" everywhere; NVENC lifts the smallest levels to 3.0.
  auto hevc = Config(MEDIA_FORMAT_MP4, VIDEO_CODEC_H265);
  Options x265 = encoder.Configure(hevc, "libx265", AV_CODEC_ID_HEVC, 0);
  EXPECT_EQ(x265["tag"], "hvc1");
  EXPECT_EQ(encoder.Context()->codec_tag, MKTAG('h', 'v', 'c', '1'));
  EXPECT_EQ(encoder.Stream()->codecpar->codec_tag, MKTAG('h', 'v', 'c', '1'));
  EXPECT_TRUE(Has(x265, "crf"));
  ASSERT_TRUE(Has(x265, "level"));
  Options nvenc = encoder.Configure(hevc, "hevc_nvenc", AV_CODEC_ID_HEVC, 0);
  if (x265["level"] == "1.0" || x265["level"] == "2.0" || x265["level"] == "2.1") {
    EXPECT_EQ(nvenc["level"], "3.0");
  } else {
    EXPECT_EQ(nvenc["level"], x265["level"]);
  }
  EXPECT_EQ(nvenc["tag"], "hvc1");

  // VP9: no level, no preset, quality-driven with bit rate 0.
  Options vp9 = encoder.Configure(Config(MEDIA_FORMAT_WEBM, VIDEO_CODEC_VP9), "libvpx-vp9", AV_CODEC_ID_VP9, 0, "webm");
  EXPECT_FALSE(Has(vp9, "level"));
  EXPECT_FALSE(Has(vp9, "preset"));
  EXPECT_EQ(vp9["deadline"], "good");
  EXPECT_EQ(vp9["cpu-used"], "2");
  EXPECT_EQ(vp9["lag-in-frames"], "0");
  EXPECT_EQ(encoder.Context()->bit_rate, 0);

  // SVT-AV1 gets its prediction structure; ProRes gets no options but six frame threads.
  Options svt = encoder.Configure(Config(MEDIA_FORMAT_MP4, VIDEO_CODEC_AV1), "libsvtav1", AV_CODEC_ID_AV1, 0);
  EXPECT_EQ(svt["svtav1-params"], "pred-struct=1");
  Options prores = encoder.Configure(Config(MEDIA_FORMAT_MOV, VIDEO_CODEC_PRORES), "prores_ks", AV_CODEC_ID_PRORES, 0, "mov");
  EXPECT_TRUE(prores.empty());
  EXPECT_EQ(encoder.Context()->thread_count, 6);
}

TEST_F(VideoEncoderOptionsTest, RateControlByModeAndVideoToolboxNeverInVbr) {
  ConfiguringEncoder encoder;
  auto config = Config(MEDIA_FORMAT_MP4, VIDEO_CODEC_H264);
  config->video.bitrate = 4000000;

  const int64_t bitrate = config->GetBitrate();  // limited by the level of a 64 x 48 picture
  Options toolbox = encoder.Configure(config, "h264_videotoolbox", AV_CODEC_ID_H264, 0);
  EXPECT_EQ(encoder.Context()->bit_rate, bitrate);
  EXPECT_EQ(encoder.Context()->rc_min_rate, bitrate / 2);
  EXPECT_EQ(encoder.Context()->rc_max_rate, 2 * bitrate);
  EXPECT_EQ(encoder.Context()->rc_buffer_size, 2 * bitrate);
  EXPECT_EQ(toolbox["allow_sw"], "true");
  EXPECT_FALSE(Has(toolbox, "crf"));

  config->video.btmode = BITRATE_MODE_CBR;
  Options cbr = encoder.Configure(config, "libx264", AV_CODEC_ID_H264, 0);
  EXPECT_EQ(cbr["rc"], "cbr");
  EXPECT_EQ(encoder.Context()->rc_min_rate, bitrate);
  EXPECT_EQ(encoder.Context()->rc_max_rate, bitrate);
  EXPECT_FALSE(Has(cbr, "crf"));
}

// x264 keeps every lookahead picture and each frame thread its own pictures in flight: large
// frames get a shorter lookahead than their preset's and threads in slices of one picture,
// 1080p keeps the preset's depth and frame threads.
TEST_F(VideoEncoderOptionsTest, X264HeldToAPictureBudgetAtLargeSizes) {
  ConfiguringEncoder encoder;
  auto config = Config(MEDIA_FORMAT_MP4, VIDEO_CODEC_H264);
  const std::string preset = encoder.Configure(config, "libx264", AV_CODEC_ID_H264, 0)["preset"];
  ASSERT_EQ(preset, "medium");
  struct Case {
    int width, height;
    const char* lookahead;  // null: the preset's
    int threadType;
  } cases[] = {{1920, 1080, nullptr, FF_THREAD_FRAME},
               {2560, 1440, "24", FF_THREAD_FRAME},
               {3840, 2160, "8", FF_THREAD_SLICE},
               {7680, 4320, "8", FF_THREAD_SLICE}};
  for (const Case& c : cases) {
    Options options = encoder.Configure(config, "libx264", AV_CODEC_ID_H264, 0, "mp4", c.width, c.height);
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    if (c.lookahead) {
      EXPECT_EQ(options["rc-lookahead"], c.lookahead);
    } else {
      EXPECT_FALSE(Has(options, "rc-lookahead"));
    }
    EXPECT_EQ(encoder.Context()->thread_count, 6);
    EXPECT_EQ(encoder.Context()->thread_type, c.threadType);
    EXPECT_EQ(options["x264-params"].find("lookahead"), std::string::npos);  // slices buffer no pictures ahead
  }
  // Other encoders are left alone.
  EXPECT_FALSE(Has(encoder.Configure(config, "libx265", AV_CODEC_ID_HEVC, 0, "mp4", 3840, 2160), "rc-lookahead"));
  auto av1 = Config(MEDIA_FORMAT_MP4, VIDEO_CODEC_AV1);
  encoder.Configure(av1, "libsvtav1", AV_CODEC_ID_AV1, 0, "mp4", 3840, 2160);
  EXPECT_EQ(encoder.Context()->thread_count, 6);
}

// x265's lookahead pictures are held in its own sample size: a 10-bit (HDR) 1080p picture, or a
// larger 8-bit one, gets a shorter lookahead than the preset's 20; an 8-bit 1080p one keeps it.
TEST_F(VideoEncoderOptionsTest, X265LookaheadHeldToAPictureBudget) {
  ConfiguringEncoder encoder;
  struct Case {
    int width, height;
    bool hdr;
    const char* lookahead;  // null: the preset's
  } cases[] = {{1920, 1080, false, nullptr}, {1920, 1080, true, "13"}, {3840, 2160, false, "10"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.height) + (c.hdr ? "p HDR" : "p"));
    auto config = Config(MEDIA_FORMAT_MP4, VIDEO_CODEC_H265);
    config->bHDR = c.hdr;
    Options options = encoder.Configure(config, "libx265", AV_CODEC_ID_HEVC, 0, "mp4", c.width, c.height);
    ASSERT_EQ(options["preset"], "medium");
    const std::string& params = options["x265-params"];
    if (c.lookahead) {
      EXPECT_TRUE(params.ends_with(std::string(":rc-lookahead=") + c.lookahead)) << params;
    } else {
      EXPECT_EQ(params.find("rc-lookahead"), std::string::npos) << params;
    }
  }
}

TEST_F(VideoEncoderOptionsTest, AnimatedImagesAndStreamColour) {
  ConfiguringEncoder encoder;
  Options gif = encoder.Configure(Config(MEDIA_FORMAT_GIF, VIDEO_CODEC_GIF), "gif", AV_CODEC_ID_GIF, 0, "gif");
  EXPECT_EQ(gif, (Options{{"loop", "0"}}));
  EXPECT_EQ(encoder.Stream()->time_base.den, 100);
  EXPECT_EQ(encoder.Context()->time_base.den, 25);

  auto webpConfig = Config(MEDIA_FORMAT_WEBP, VIDEO_CODEC_WEBP);
  webpConfig->video.best = true;
  Options webp = encoder.Configure(webpConfig, "libwebp_anim", AV_CODEC_ID_WEBP, 0, "webp");
  // Only the names libwebp_anim knows: anything else would be dropped without a word.
  EXPECT_EQ(webp, (Options{{"quality", "100"}, {"compression_level", "5"}}));
}

TEST_F(VideoEncoderOptionsTest, HDRStreamsCarryTheDisplayP3MasterWhileNoDisplayReportsAPeak) {
  ConfiguringEncoder encoder;
  auto config = Config(MEDIA_FORMAT_MP4, VIDEO_CODEC_H265);
  config->bHDR = true;
  encoder.Configure(config, "libx265", AV_CODEC_ID_HEVC, 0);
  encoder.StreamColour();
  EXPECT_EQ(encoder.Stream()->codecpar->color_trc, AVCOL_TRC_SMPTE2084);
  size_t size = 0;
  const auto* mastering = reinterpret_cast<const AVMasteringDisplayMetadata*>(
      av_stream_get_side_data(encoder.Stream(), AV_PKT_DATA_MASTERING_DISPLAY_METADATA, &size));
  ASSERT_NE(mastering, nullptr);
  // Display P3's red and D65 white, and a positive peak: never the -203 cd/m² of a display that
  // reports none.
  EXPECT_NEAR(av_q2d(mastering->display_primaries[0][0]), 0.68, 1e-3);
  EXPECT_NEAR(av_q2d(mastering->white_point[0]), 0.3127, 1e-3);
  EXPECT_NEAR(av_q2d(mastering->max_luminance), 1000.0, 1e-6);
}

}  // namespace
