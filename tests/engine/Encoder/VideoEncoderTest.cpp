#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "Decoder/FFmpegDecoder/Frame/FFmpegVideoFrame.h"
#include "Decoder/VideoFrame.h"
#include "Encoder/EncodeFilterPipeline.h"
#include "Encoder/Video/Filters/RGBAtoTarget.h"
#include "Encoder/Video/VideoEncoder.h"
#include "EncoderTestSupport.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLDevice/GLEnvironment.h"
#include "OpenGL/GlobalOpenGL.h"
#include "OpenGL/PlayerColorF.h"
#include "OpenGL/Texture2D.h"
#include "support/TempFolder.h"

namespace {

// The process-wide registry that the read-back filter's "Export Converter" device comes from,
// and a device of the test thread that renders the input frames.
class GLEncodeTest : public encodertest::EncoderTest {
 protected:
  void SetUp() override {
    EncoderTest::SetUp();
    GlobalOpenGL* registry = GlobalOpenGL::Create();
    ASSERT_TRUE(registry->Init(nullptr)) << "no GL 3.3 context on the surfaceless EGL platform";
    device_ = registry->CreateDevice("EncoderTest", true);
    ASSERT_NE(device_, nullptr);
    environment_ = std::make_unique<GLEnvironment>(device_);
  }
  void TearDown() override {
    environment_.reset();
    if (device_ != nullptr) GlobalOpenGL::Instance()->RecycleDevice(device_);
    EncoderTest::TearDown();
  }

  // A rendered frame of one colour in the canvas format (RGBA, or half float for HDR).
  std::shared_ptr<VideoFrame> Solid(int width, int height, PlayerColorF colour, bool hdr = false, double ms = 0.0) {
    auto frame = device_->CreateFrame(PairF(width, height), hdr ? PIXEL_FORMAT_RGBA_HALF : PIXEL_FORMAT_RGBA, "test");
    FrameBufferObject fbo;
    EXPECT_TRUE(fbo.AttachAndClearWith(frame->Texture(), colour));
    fbo.Unbind(true);
    glFinish();
    frame->SetTime(TimeKey(ms));
    return frame;
  }

  GLDevice* device_ = nullptr;
  std::unique_ptr<GLEnvironment> environment_;
};

// The read-back filter alone, in front of the sink.
class ReadBackPipeline : public EncodeFilterPipeline {
 public:
  ReadBackPipeline(int format, bool hdr) : format_(format), hdr_(hdr) {}
  ~ReadBackPipeline() { Stop(); }
  bool Build(std::shared_ptr<IEncoderConfig>, AVEncoder*, std::vector<EncodeFilter*>& filters) override {
    filter_.SetOptions(true, hdr_, format_);
    filters.push_back(&filter_);
    return true;
  }

 private:
  int format_;
  bool hdr_;
  RGBAtoTarget filter_;
};

int Sample(const AVFrame* frame, int plane, int index, bool wide) {
  if (wide) return reinterpret_cast<const uint16_t*>(frame->data[plane])[index];
  return frame->data[plane][index];
}

TEST_F(GLEncodeTest, ReadBackGivesTheCodesOfTheTargetFormat) {
  const PlayerColorF black(0, 0, 0, 1);
  const PlayerColorF white(1, 1, 1, 1);
  struct Case {
    const char* name;
    int format;
    bool hdr;
    PlayerColorF colour;
    int plane;
    int index;
    int expected;
  };
  const Case cases[] = {
      {"8-bit black Y", PIXEL_FORMAT_YUV420P, false, black, 0, 0, 16},
      {"8-bit black Cb", PIXEL_FORMAT_YUV420P, false, black, 1, 0, 128},
      {"8-bit white Y", PIXEL_FORMAT_YUV420P, false, white, 0, 0, 235},
      {"10-bit SDR black Y", PIXEL_FORMAT_YUV420P10, false, black, 0, 0, 64},
      {"10-bit SDR white Y", PIXEL_FORMAT_YUV420P10, false, white, 0, 0, 943},
      {"10-bit SDR chroma on the 8-bit scale", PIXEL_FORMAT_YUV420P10, false, white, 2, 0, 514},
      {"p010 white scaled before rounding", PIXEL_FORMAT_P010, false, white, 0, 0, 60337},
      {"HDR reference white in PQ", PIXEL_FORMAT_YUV420P10, true, white, 0, 0, 573},
      {"HDR black", PIXEL_FORMAT_YUV420P10, true, black, 0, 0, 64},
      {"HDR neutral chroma", PIXEL_FORMAT_YUV420P10, true, white, 1, 0, 512},
      {"ayuv64 alpha", PIXEL_FORMAT_AYUV64, false, black, 0, 0, 65535},
      {"ayuv64 black Y", PIXEL_FORMAT_AYUV64, false, black, 0, 1, 4112},
      {"10-bit opaque alpha", PIXEL_FORMAT_YUVA420P10, false, white, 3, 0, 1023},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadBackPipeline pipeline(c.format, c.hdr);
    ASSERT_TRUE(pipeline.Init(nullptr, nullptr));
    ASSERT_TRUE(pipeline.PushFrame(Solid(6, 4, c.colour, c.hdr, 40.0)));
    auto out = FFmpegVideoFrame::FromMediaFrame(pipeline.PopFrame());
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(out->HasAVFrame());
    const AVFrame* picture = out->GetAVFrame();
    EXPECT_EQ(picture->width, 6);
    EXPECT_EQ(picture->height, 4);
    EXPECT_EQ(out->GetTime(), TimeKey(40.0));
    const bool wide = c.format != PIXEL_FORMAT_YUV420P;
    EXPECT_NEAR(Sample(picture, c.plane, c.index, wide), c.expected, 1);
  }
}

TEST_F(GLEncodeTest, ReadBackOfAnOddSizeAndOfAFrameWithoutTexture) {
  ReadBackPipeline pipeline(PIXEL_FORMAT_YUV420P, false);
  ASSERT_TRUE(pipeline.Init(nullptr, nullptr));
  ASSERT_TRUE(pipeline.PushFrame(Solid(5, 3, PlayerColorF(0, 0, 1, 1))));
  auto out = FFmpegVideoFrame::FromMediaFrame(pipeline.PopFrame());
  ASSERT_NE(out, nullptr);
  const AVFrame* picture = out->GetAVFrame();
  ASSERT_EQ(picture->width, 5);
  ASSERT_EQ(picture->height, 3);
  // Blue: Cb near the top of the range in every sample of the 3 x 2 chroma plane.
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 3; ++column) EXPECT_NEAR(picture->data[1][row * picture->linesize[1] + column], 240, 1);
  }
  // A frame without a texture ends the stream.
  ASSERT_TRUE(pipeline.PushFrame(std::make_shared<VideoFrame>()));
  EXPECT_EQ(pipeline.PopFrame(), nullptr);
}

// The output writer's part: header, packets rescaled into the stream, trailer.
struct EncodeResult {
  bool natural = false;
  int error = -1;
  size_t streams = 0;
};

EncodeResult EncodeFrames(VideoEncoder& encoder, std::shared_ptr<IEncoderConfig> config, const std::string& path,
                          const std::function<std::shared_ptr<VideoFrame>(int)>& makeFrame, int count) {
  EncodeResult result;
  AVFormatContext* output = nullptr;
  EXPECT_GE(avformat_alloc_output_context2(&output, nullptr, nullptr, path.c_str()), 0);
  if (output == nullptr) return result;
  encoder.Start(config, output);
  EXPECT_GE(avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
  EXPECT_GE(avformat_write_header(output, nullptr), 0);
  encoder.UpdateStreamInfo();
  std::thread writer([&] {
    EncodePacketQueue* queue = encoder.PacketQueue();
    while (AVPacket* packet = queue->Pop()) {
      av_packet_rescale_ts(packet, *encoder.CodecTimeBase(), *encoder.StreamTimeBase());
      packet->stream_index = encoder.StreamIndex();
      av_interleaved_write_frame(output, packet);
      FreeAVPacket(&packet);
    }
  });
  for (int i = 0; i < count; ++i) EXPECT_TRUE(encoder.AddFrame(makeFrame(i)));
  encoder.AddFrame(VideoFrame::CreateEnd());
  writer.join();
  EXPECT_TRUE(encoder.PacketQueue()->IsNaturalFinished());
  av_write_trailer(output);
  result.natural = encoder.NaturalFinished();
  result.error = encoder.ErrorCode();
  result.streams = output->nb_streams;
  encoder.Stop();
  avio_closep(&output->pb);
  avformat_free_context(output);
  return result;
}

std::map<std::string, std::string> Probe(const std::string& path) {
  std::string command =
      "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
      "stream=codec_name,profile,pix_fmt,width,height,nb_read_frames,color_range,color_space,color_transfer,"
      "color_primaries,codec_tag_string:stream_side_data=side_data_type -of default=nw=1 '" +
      path + "'";
  std::map<std::string, std::string> values;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return values;
  char line[512];
  while (fgets(line, sizeof(line), pipe) != nullptr) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    auto equals = text.find('=');
    if (equals == std::string::npos) continue;
    std::string key = text.substr(0, equals);
    values[key] += (values[key].empty() ? "" : ";") + text.substr(equals + 1);
  }
  pclose(pipe);
  return values;
}

// A 64 x 48 configuration at 25 frames per second for the codec.
std::shared_ptr<EncoderConfig> Config(VIDEO_CODEC codec, MEDIA_FORMAT format, bool hdr, const HwEncoderCapMap& caps = {}) {
  auto config = std::make_shared<EncoderConfig>();
  EXPECT_TRUE(config->InitFromSource(encodertest::MakeTarget(1000.0, 0.0, 64, 48), caps, "", false));
  config->SetFormat(format);
  config->video.codec = codec;
  config->bHDR = hdr;
  config->video.CropW = 64;
  config->video.CropH = 48;
  return config;
}

TEST_F(GLEncodeTest, GLFramesBecomeTaggedStreamsInRealContainers) {
  TempFolder folder;
  struct Case {
    const char* name;
    VIDEO_CODEC codec;
    MEDIA_FORMAT format;
    bool hdr;
    std::map<std::string, std::string> expected;
  };
  const Case cases[] = {
      {"H.264 SDR",
       VIDEO_CODEC_H264,
       MEDIA_FORMAT_MP4,
       false,
       {{"codec_name", "h264"},
        {"pix_fmt", "yuv420p"},
        {"color_range", "tv"},
        {"color_space", "bt709"},
        {"color_primaries", "bt709"},
        {"color_transfer", "bt709"}}},
      {"H.265 HDR",
       VIDEO_CODEC_H265,
       MEDIA_FORMAT_MP4,
       true,
       {{"codec_name", "hevc"},
        {"codec_tag_string", "hvc1"},
        {"pix_fmt", "yuv420p10le"},
        {"color_range", "tv"},
        {"color_space", "bt2020nc"},
        {"color_primaries", "bt2020"},
        {"color_transfer", "smpte2084"},
        {"side_data_type", "Mastering display metadata;Content light level metadata"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder / (std::string("out") + std::to_string(c.codec) + ".mp4");
    auto config = Config(c.codec, c.format, c.hdr);
    VideoEncoder encoder;
    EncodeResult result = EncodeFrames(
        encoder, config, path, [&](int i) { return Solid(64, 48, PlayerColorF(0.2f * i, 0.5f, 0.3f, 1), c.hdr, 40.0 * i); },
        5);
    EXPECT_TRUE(result.natural);
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(result.streams, 1u);
    auto probe = Probe(path);
    EXPECT_EQ(probe["width"], "64");
    EXPECT_EQ(probe["height"], "48");
    EXPECT_EQ(probe["nb_read_frames"], "5");
    for (const auto& [key, value] : c.expected) EXPECT_EQ(probe[key], value) << key;
  }
}

TEST_F(GLEncodeTest, NvencWithoutADriverFailsEveryCompatLevelThenFallsBackToSoftware) {
  auto config = Config(VIDEO_CODEC_H264, MEDIA_FORMAT_MP4, false, {{HW_DEVICE_NVENC, HwEncoderCap{true}}});
  config->gpuEncodeDevice = HW_DEVICE_NVENC;
  config->video.UseGPU = true;
  TempFolder folder;
  AVFormatContext* output = nullptr;
  ASSERT_GE(avformat_alloc_output_context2(&output, nullptr, nullptr, (folder / "nvenc.mp4").c_str()), 0);
  VideoEncoder encoder;
  ASSERT_NE(encoder.CreateStream(config, output), nullptr);
  EXPECT_EQ(encoder.EncoderName(), "libx264");
  EXPECT_EQ(encoder.CodecContext(), nullptr);  // CreateStream leaves no encoder open
  int failedLevels = 0;
  bool fellBack = false;
  for (const auto& line : encodertest::CapturedLog()) {
    failedLevels += line.level == LOG_WARN && line.text.rfind("Open encoder h264_nvenc failed (compat level ", 0) == 0;
    fellBack |= line.level == LOG_WARN && line.text.rfind("VideoEncoder Init Error [h264_nvenc]: Open encoder failed:", 0) == 0 &&
                line.text.find("; fallback to libx264") != std::string::npos;
  }
  EXPECT_EQ(failedLevels, 4);
  EXPECT_TRUE(fellBack);
  // Starting after CreateStream reuses the stream.
  encoder.Start(config, output);
  EXPECT_EQ(output->nb_streams, 1u);
  encoder.Stop();
  avformat_free_context(output);
}

TEST_F(GLEncodeTest, ATargetSizeBelowOneFailsLikeAnyCandidate) {
  auto config = Config(VIDEO_CODEC_H264, MEDIA_FORMAT_MP4, false);
  config->video.CropW = 0;
  TempFolder folder;
  AVFormatContext* output = nullptr;
  ASSERT_GE(avformat_alloc_output_context2(&output, nullptr, nullptr, (folder / "zero.mp4").c_str()), 0);
  VideoEncoder encoder;
  try {
    encoder.Start(config, output);
    ADD_FAILURE() << "Start opened an encoder for a 0 x 48 target";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "VideoEncoder Start Failed: None valid encoder.");
  }
  EXPECT_EQ(CountLog(LOG_ERR, "Encoder get wrong target size."), 1);
  EXPECT_FALSE(encoder.IsRunning());
  EXPECT_FALSE(encoder.AddFrame(Solid(64, 48, PlayerColorF(0, 0, 0, 1))));
  EXPECT_TRUE(encoder.EncoderName().empty());
  avformat_free_context(output);
}

}  // namespace
