#include <gtest/gtest.h>

#include <epoxy/gl.h>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <webp/demux.h>

#include "Decoder/ColorParameterPresets.h"
#include "Decoder/FFmpegDecoder/Frame/FFmpegVideoFrame.h"
#include "Decoder/VideoFrame.h"
#include "Encoder/EncodeFilterPipeline.h"
#include "Encoder/Video/Filters/RGBAtoTarget.h"
#include "Encoder/Video/VideoEncoder.h"
#include "Encoder/Video/VideoEncoderTesting.h"
#include "Encoder/Video/VideoEncoderToolBox.h"
#include "Exporter/Exporter.h"
#include "EncoderTestSupport.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLDevice/GLEnvironment.h"
#include "OpenGL/GlobalOpenGL.h"
#include "OpenGL/PlayerColorF.h"
#include "OpenGL/Texture2D.h"
#include "support/TempFolder.h"
#include "support/ToolOutput.h"
#include "support/UnwaitableFence.h"

namespace {

class GLEncodeTest : public encodertest::GLEncoderTest {
 protected:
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

// A picture the HDR stage leaves in BT.2020/PQ is written with the matrix alone; a target that does
// not write PQ gets it in the screen's description first. Either way the codes are those of the
// same picture handed over in the screen's description.
TEST_F(GLEncodeTest, APictureInPqGivesTheCodesOfTheSamePictureInScreenColours) {
  ColorParameter* previous = GLPainter::SDROutputColorParameter();
  GLPainter::SetSDROutputColorParameter(ColorParameterBT709::Instance());
  struct Case {
    const char* name;
    int format;
    bool hdr;
  };
  const Case cases[] = {
      {"10-bit PQ target", PIXEL_FORMAT_YUV420P10, true},
      {"p010 PQ target", PIXEL_FORMAT_P010, true},
      {"10-bit SDR target", PIXEL_FORMAT_YUV420P10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Unequal channels: a matrix or transfer applied twice, or not at all, moves every plane.
    std::shared_ptr<VideoFrame> pq = Solid(6, 4, PlayerColorF(0.62f, 0.45f, 0.21f, 1.0f), true, 40.0);
    pq->SetPictureColors(ColorParameterBT2020::Instance());
    std::shared_ptr<VideoFrame> screen = VideoFrame::ToScreenColors(device_, pq);
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->PictureColors(), nullptr);
    glFinish();
    std::shared_ptr<FFmpegVideoFrame> written[2];
    for (int i = 0; i < 2; ++i) {
      ReadBackPipeline pipeline(c.format, c.hdr);
      ASSERT_TRUE(pipeline.Init(nullptr, nullptr));
      ASSERT_TRUE(pipeline.PushFrame(i == 0 ? pq : screen));
      written[i] = FFmpegVideoFrame::FromMediaFrame(pipeline.PopFrame());
      ASSERT_NE(written[i], nullptr);
      ASSERT_TRUE(written[i]->HasAVFrame());
    }
    const bool semiPlanar = c.format == PIXEL_FORMAT_P010;
    const int scale = semiPlanar ? 64 : 1;
    for (int plane = 0; plane < (semiPlanar ? 2 : 3); ++plane) {
      for (int index : {0, 1}) {
        SCOPED_TRACE("plane " + std::to_string(plane) + " sample " + std::to_string(index));
        EXPECT_NEAR(Sample(written[0]->GetAVFrame(), plane, index, true),
                    Sample(written[1]->GetAVFrame(), plane, index, true), scale);
      }
    }
    // Not a grey: the chroma planes are off their middle.
    EXPECT_GT(std::abs(Sample(written[0]->GetAVFrame(), semiPlanar ? 1 : 2, 0, true) - 512 * scale), 20 * scale);
  }
  GLPainter::SetSDROutputColorParameter(previous);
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
                          const std::function<std::shared_ptr<VideoFrame>(int)>& makeFrame, int count,
                          const char* muxer = nullptr) {
  EncodeResult result;
  AVFormatContext* output = nullptr;
  EXPECT_GE(avformat_alloc_output_context2(&output, nullptr, muxer, path.c_str()), 0);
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
      "color_primaries,codec_tag_string:stream_side_data=side_data_type,red_x,green_y,white_point_x,min_luminance,max_luminance,max_content,max_average:stream_tags=alpha_mode "
      "-of default=nw=1 '" +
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

// A configuration at 25 frames per second for the codec, 64 x 48 unless told.
std::shared_ptr<EncoderConfig> Config(VIDEO_CODEC codec, MEDIA_FORMAT format, bool hdr,
                                      const HwEncoderCapMap& caps = {}, int width = 64, int height = 48) {
  auto config = std::make_shared<EncoderConfig>();
  EXPECT_TRUE(config->InitFromSource(encodertest::MakeTarget(1000.0, 0.0, width, height), caps, "", false));
  config->SetFormat(format);
  config->video.codec = codec;
  config->bHDR = hdr;
  config->video.CropW = width;
  config->video.CropH = height;
  return config;
}

TEST_F(GLEncodeTest, GLFramesBecomeTaggedStreamsInRealContainers) {
  TempFolder folder;
  using Expected = std::map<std::string, std::string>;
  const Expected sdr = {{"color_range", "tv"}, {"color_space", "bt709"}, {"color_primaries", "bt709"},
                        {"color_transfer", "bt709"}};
  struct Case {
    const char* name;
    VIDEO_CODEC codec;
    MEDIA_FORMAT format;
    const char* extension;
    EXPORT_CHROMA_FORMAT chroma;
    bool alpha;
    bool hdr;
    const char* encoder;
    Expected expected;
  };
  const Case cases[] = {
      {"H.264 SDR", VIDEO_CODEC_H264, MEDIA_FORMAT_MP4, "mp4", EXPORT_CHROMA_420, false, false, "libx264",
       {{"codec_name", "h264"}, {"pix_fmt", "yuv420p"}}},
      {"H.265 HDR", VIDEO_CODEC_H265, MEDIA_FORMAT_MP4, "mp4", EXPORT_CHROMA_420, false, true, "libx265",
       {{"codec_name", "hevc"},
        {"codec_tag_string", "hvc1"},
        {"pix_fmt", "yuv420p10le"},
        {"color_range", "tv"},
        {"color_space", "bt2020nc"},
        {"color_primaries", "bt2020"},
        {"color_transfer", "smpte2084"},
        {"side_data_type", "Mastering display metadata;Content light level metadata"},
        // MP4 stores chromaticities in 1/50000: 0.68, 0.69 and 0.3127 of Display P3.
        {"red_x", "34000/50000"},
        {"green_y", "34500/50000"},
        {"white_point_x", "15635/50000"},
        {"min_luminance", "1/10000"},
        {"max_luminance", "10000000/10000"},
        // The encoder alone cannot know the light levels: "unknown" until the writer's mux.
        {"max_content", "0"},
        {"max_average", "0"}}},
      {"ProRes 4:2:2", VIDEO_CODEC_PRORES, MEDIA_FORMAT_MOV, "mov", EXPORT_CHROMA_422, false, false, "prores_ks",
       {{"codec_name", "prores"}, {"pix_fmt", "yuv422p10le"}}},
      {"ProRes 4:4:4 with alpha", VIDEO_CODEC_PRORES, MEDIA_FORMAT_MOV, "mov", EXPORT_CHROMA_444, true, false,
       "prores_ks", {{"codec_name", "prores"}, {"profile", "4444"}, {"pix_fmt", "yuva444p12le"}}},
      {"VP9", VIDEO_CODEC_VP9, MEDIA_FORMAT_WEBM, "webm", EXPORT_CHROMA_420, false, false, "libvpx-vp9",
       {{"codec_name", "vp9"}, {"pix_fmt", "yuv420p"}}},
      {"VP9 with alpha", VIDEO_CODEC_VP9, MEDIA_FORMAT_WEBM, "webm", EXPORT_CHROMA_420, true, false, "libvpx-vp9",
       {{"codec_name", "vp9"}, {"TAG:alpha_mode", "1"}}},
      // libsvtav1 takes 4:2:0 only: the next candidate encodes.
      {"AV1 4:4:4", VIDEO_CODEC_AV1, MEDIA_FORMAT_MKV, "mkv", EXPORT_CHROMA_444, false, false, "librav1e",
       {{"codec_name", "av1"}, {"pix_fmt", "yuv444p"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder / (std::string(c.name) + "." + c.extension);
    auto config = Config(c.codec, c.format, c.hdr);
    config->video.chromaformat = c.chroma;
    config->video.alpha = c.alpha;
    VideoEncoder encoder;
    const float alpha = c.alpha ? 0.5f : 1.0f;
    EncodeResult result = EncodeFrames(
        encoder, config, path,
        [&](int i) { return Solid(64, 48, PlayerColorF(0.2f * i, 0.5f, 0.3f, alpha), c.hdr, 40.0 * i); }, 5);
    EXPECT_EQ(encoder.EncoderName(), c.encoder);
    EXPECT_TRUE(result.natural);
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(result.streams, 1u);
    auto probe = Probe(path);
    EXPECT_EQ(probe["width"], "64");
    EXPECT_EQ(probe["height"], "48");
    EXPECT_EQ(probe["nb_read_frames"], "5");
    // FFmpeg's MOV muxer writes no colour atom for ProRes unless asked, so only the range shows.
    Expected expected = c.hdr ? Expected{} : c.codec == VIDEO_CODEC_PRORES ? Expected{{"color_range", "tv"}} : sdr;
    for (const auto& [key, value] : c.expected) expected[key] = value;
    for (const auto& [key, value] : expected) EXPECT_EQ(probe[key], value) << key;
  }
}

// The name (comm) of thread tid of this process; empty once it has ended.
std::string ThreadComm(const std::string& tid) {
  std::ifstream file("/proc/self/task/" + tid + "/comm");
  std::string name;
  std::getline(file, name);
  return name;
}

// The threads of this process that are real-time, but those named as the calling thread:
// an encoder library's own threads bear the name of the thread that started them, and they are
// the library's to schedule.
std::vector<std::string> OurRealTimeThreads() {
  const std::string own = ThreadComm(std::to_string(::gettid()));
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    const std::string tid = entry.path().filename().string();
    const std::string name = ThreadComm(tid);
    const int policy = sched_getscheduler(static_cast<pid_t>(std::stoi(tid)));
    if ((policy != SCHED_FIFO && policy != SCHED_RR) || name == own) continue;
    found.push_back(name + " (" + tid + "): policy " + std::to_string(policy));
  }
  return found;
}

// Whether this process may raise a thread to SCHED_FIFO (as root).
bool MayRaiseToFifo() {
  bool mayRaise = false;
  std::thread([&] {
    sched_param param{};
    param.sched_priority = 1;
    mayRaise = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
  }).join();
  return mayRaise;
}

// Puts the test's thread back to SCHED_OTHER, whatever happened: the tests after it run as they started.
struct SchedulingReset {
  ~SchedulingReset() {
    sched_param param{};
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &param);
  }
};

// Where the process may raise a thread to SCHED_FIFO (as root), SVT-AV1 raises the thread that
// opens it to SCHED_FIFO 99; that thread and every thread it started afterwards (the encoder's,
// the filters', the writer, a tool run for the export) would keep it and take whole cores.
TEST_F(GLEncodeTest, AnAV1EncodeLeavesOurThreadsTheirScheduling) {
  if (!MayRaiseToFifo()) GTEST_SKIP() << "this process may not raise a thread to SCHED_FIFO";
  ASSERT_EQ(sched_getscheduler(0), SCHED_OTHER);
  SchedulingReset reset;

  TempFolder folder;
  const std::string path = folder / "clip.mkv";
  auto config = Config(VIDEO_CODEC_AV1, MEDIA_FORMAT_MKV, false, {}, 96, 64);
  VideoEncoder encoder;
  std::vector<std::string> realTime;
  int opener = -1;
  int started = -1;
  // While the encoder runs: the thread that opened it, a thread it starts now, and ours.
  auto look = [&] {
    opener = sched_getscheduler(0);
    std::thread([&] { started = sched_getscheduler(0); }).join();
    for (const std::string& thread : OurRealTimeThreads()) realTime.push_back(thread);
  };
  EncodeResult result = EncodeFrames(
      encoder, config, path,
      [&](int i) {
        if (i == 3) look();
        return Solid(96, 64, PlayerColorF(0.1f * i, 0.5f, 0.3f, 1.0f), false, 40.0 * i);
      },
      6);
  ASSERT_EQ(encoder.EncoderName(), "libsvtav1");
  EXPECT_TRUE(result.natural);
  EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER) << "the thread that opened the encoder, after the export";
  EXPECT_EQ(opener, SCHED_OTHER) << "the thread that opened the encoder";
  EXPECT_EQ(started, SCHED_OTHER) << "a thread started after the open";
  std::string list;
  for (const std::string& thread : realTime) list += thread + "; ";
  EXPECT_TRUE(realTime.empty()) << list;
  EXPECT_EQ(Probe(path)["nb_read_frames"], "6");
}

// The ids of this process's threads named name.
std::vector<std::string> ThreadsNamed(const std::string& name) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    const std::string tid = entry.path().filename().string();
    if (ThreadComm(tid) == name) found.push_back(tid);
  }
  return found;
}

// The same past the first restart point, where the encoder's own thread opens SVT-AV1 again:
// that thread keeps its scheduling too, and so would every thread it starts later (the next
// restart's drain, say).
TEST_F(GLEncodeTest, AnAV1EncodePastItsFirstRestartPointLeavesTheEncoderThreadItsScheduling) {
  if (!MayRaiseToFifo()) GTEST_SKIP() << "this process may not raise a thread to SCHED_FIFO";
  SchedulingReset reset;

  TempFolder folder;
  const std::string path = folder / "clip.mkv";
  auto config = Config(VIDEO_CODEC_AV1, MEDIA_FORMAT_MKV, false, {}, 96, 64);
  // 25 frames a second: the first restart point is frame 125.
  constexpr int kFrames = 150;
  VideoEncoder encoder;
  std::string tid;       // the encoder's thread, the only one of its name before the restart
  int before = -1;       // its policy then
  int after = -1;        // and well past the restart
  EncodeResult result = EncodeFrames(
      encoder, config, path,
      [&](int i) {
        if (i == 10) {
          const std::vector<std::string> named = ThreadsNamed("VideoEncoder");
          if (named.size() == 1) {
            tid = named.front();
            before = sched_getscheduler(static_cast<pid_t>(std::stoi(tid)));
          }
        }
        if (i == kFrames - 1 && !tid.empty()) after = sched_getscheduler(static_cast<pid_t>(std::stoi(tid)));
        return Solid(96, 64, PlayerColorF(0.005f * i, 0.5f, 0.3f, 1.0f), false, 40.0 * i);
      },
      kFrames);
  ASSERT_EQ(encoder.EncoderName(), "libsvtav1");
  EXPECT_TRUE(result.natural);
  ASSERT_FALSE(tid.empty()) << "no single encoder thread before the restart point";
  EXPECT_EQ(before, SCHED_OTHER);
  EXPECT_EQ(after, SCHED_OTHER) << "the encoder's thread after it opened SVT-AV1 again";
  EXPECT_EQ(Probe(path)["nb_read_frames"], std::to_string(kFrames));
}

// What FFmpeg's decoder reports for the whole file: empty when every frame decodes cleanly.
std::string DecodeErrors(const std::string& path) {
  std::string command = "ffmpeg -nostdin -v error -xerror -i '" + path + "' -f null - 2>&1";
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  char line[512];
  while (fgets(line, sizeof(line), pipe) != nullptr) text += line;
  if (pclose(pipe) != 0 && text.empty()) text = "ffmpeg failed";
  return text;
}

// FFmpeg 5.1 cannot decode animated WebP, so libwebp's own animation decoder reads it.
struct WebPAnimation {
  bool decoded = false;
  int width = 0;
  int height = 0;
  int frames = 0;
  std::vector<int> timestampsMs;
  std::vector<uint8_t> firstPixel;  // RGBA of the top-left pixel of each frame, 4 bytes a frame
};

WebPAnimation DecodeWebPAnimation(const std::string& path) {
  WebPAnimation result;
  std::ifstream file(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  WebPData data{bytes.data(), bytes.size()};
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return result;
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (decoder == nullptr) return result;
  WebPAnimInfo info;
  if (WebPAnimDecoderGetInfo(decoder, &info)) {
    result.width = static_cast<int>(info.canvas_width);
    result.height = static_cast<int>(info.canvas_height);
    result.decoded = true;
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
      uint8_t* pixels = nullptr;
      int timestamp = 0;
      if (!WebPAnimDecoderGetNext(decoder, &pixels, &timestamp)) {
        result.decoded = false;
        break;
      }
      ++result.frames;
      result.timestampsMs.push_back(timestamp);
      result.firstPixel.insert(result.firstPixel.end(), pixels, pixels + 4);
    }
    result.decoded = result.decoded && result.frames == static_cast<int>(info.frame_count);
  }
  WebPAnimDecoderDelete(decoder);
  return result;
}

TEST_F(GLEncodeTest, GLFramesBecomeAnimatedImages) {
  TempFolder folder;
  using Expected = std::map<std::string, std::string>;
  struct Case {
    const char* name;
    MEDIA_FORMAT format;
    VIDEO_CODEC codec;
    bool alpha;
    const char* encoder;
    const char* muxer;  // ".png" alone would pick the image sequence muxer
    Expected expected;  // ffprobe's answers; empty for WebP, which libwebp checks
  };
  const Case cases[] = {
      {"WebP", MEDIA_FORMAT_WEBP, VIDEO_CODEC_WEBP, false, "libwebp_anim", nullptr, {}},
      {"WebP with alpha", MEDIA_FORMAT_WEBP, VIDEO_CODEC_WEBP, true, "libwebp_anim", nullptr, {}},
      {"APNG", MEDIA_FORMAT_APNG, VIDEO_CODEC_PNG, false, "apng", "apng", {{"codec_name", "apng"}, {"pix_fmt", "rgb24"}}},
      {"APNG with alpha", MEDIA_FORMAT_APNG, VIDEO_CODEC_PNG, true, "apng", "apng", {{"codec_name", "apng"}, {"pix_fmt", "rgba"}}},
      {"AVIF", MEDIA_FORMAT_AVIF, VIDEO_CODEC_AV1, false, "librav1e", nullptr, {{"codec_name", "av1"}, {"pix_fmt", "yuv420p10le"}}},
  };
  const int kFrames = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The container list offers no animated image format (those exports take another way in), so
    // the format is set as the stored settings would carry it.
    auto config = Config(c.codec, c.format, false);
    config->format = c.format;
    config->video.alpha = c.alpha;
    const std::string path = folder / (std::string(c.name) + MediaFormatExtension(c.format));
    VideoEncoder encoder;
    const float alpha = c.alpha ? 0.5f : 1.0f;
    EncodeResult result = EncodeFrames(
        encoder, config, path,
        [&](int i) { return Solid(64, 48, PlayerColorF(0.2f * i, 0.5f, 0.3f, alpha), false, 40.0 * i); }, kFrames,
        c.muxer);
    EXPECT_EQ(encoder.EncoderName(), c.encoder);
    EXPECT_TRUE(result.natural);
    EXPECT_EQ(result.error, 0);
    if (c.format == MEDIA_FORMAT_WEBP) {
      WebPAnimation animation = DecodeWebPAnimation(path);
      ASSERT_TRUE(animation.decoded);
      EXPECT_EQ(animation.width, 64);
      EXPECT_EQ(animation.height, 48);
      ASSERT_EQ(animation.frames, kFrames);
      // Each frame ends at its successor's time: 40 ms apart at 25 frames per second.
      EXPECT_EQ(animation.timestampsMs, (std::vector<int>{40, 80, 120, 160, 200}));
      // libwebp reads YUV as BT.601: a BT.709 read-back would bring green back ~15 codes high.
      for (int i = 0; i < kFrames; ++i) {
        SCOPED_TRACE(i);
        const double expected[4] = {255 * 0.2 * i, 255 * 0.5, 255 * 0.3, 255 * alpha};
        for (int channel = 0; channel < 4; ++channel) {
          EXPECT_NEAR(animation.firstPixel[4 * i + channel], expected[channel], 3) << "channel " << channel;
        }
      }
      continue;
    }
    auto probe = Probe(path);
    EXPECT_EQ(probe["width"], "64");
    EXPECT_EQ(probe["height"], "48");
    EXPECT_EQ(probe["nb_read_frames"], std::to_string(kFrames));
    for (const auto& [key, value] : c.expected) EXPECT_EQ(probe[key], value) << key;
    EXPECT_EQ(DecodeErrors(path), "");
  }
}

TEST_F(GLEncodeTest, EveryRunStampsFramesFromZeroAndAStopPushesNoEndMark) {
  TempFolder folder;
  auto config = Config(VIDEO_CODEC_H264, MEDIA_FORMAT_MP4, false);
  AVFormatContext* output = nullptr;
  ASSERT_GE(avformat_alloc_output_context2(&output, nullptr, nullptr, (folder / "runs.mp4").c_str()), 0);
  VideoEncoder encoder;
  EXPECT_FALSE(encoder.AddFrame(Solid(64, 48, PlayerColorF(0, 0, 0, 1))));  // not started

  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    encoder.Start(config, output);
    std::vector<int64_t> stamps;
    std::thread writer([&] {
      while (AVPacket* packet = encoder.PacketQueue()->Pop()) {
        stamps.push_back(packet->pts);
        FreeAVPacket(&packet);
      }
    });
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(encoder.AddFrame(Solid(64, 48, PlayerColorF(0.1f * i, 0, 0, 1))));
    encoder.AddFrame(VideoFrame::CreateEnd());
    writer.join();
    std::sort(stamps.begin(), stamps.end());
    EXPECT_EQ(stamps, (std::vector<int64_t>{0, 1, 2, 3}));
    EXPECT_TRUE(encoder.NaturalFinished());
    encoder.Stop();
  }
  EXPECT_EQ(output->nb_streams, 1u);

  // Stopped while frames are in flight: no end mark, no natural finish, no error.
  VideoEncoder stopped;
  stopped.Start(config, output);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(stopped.AddFrame(Solid(64, 48, PlayerColorF(0, 0, 0, 1))));
  stopped.Stop();
  EXPECT_FALSE(stopped.PacketQueue()->IsNaturalFinished());
  EXPECT_FALSE(stopped.NaturalFinished());
  EXPECT_EQ(stopped.ErrorCode(), 0);
  EXPECT_FALSE(stopped.AddFrame(Solid(64, 48, PlayerColorF(0, 0, 0, 1))));
  avformat_free_context(output);
}

// The encoder opens anew at every restart point, so one whose run starts at a point (a resumed
// export) codes the frames from there as one that ran up to it: the same packets, byte for byte.
TEST_F(GLEncodeTest, AnEncoderStartedAtARestartPointCodesAsOneThatRanUpToIt) {
  struct Packet {
    int64_t pts, dts;
    int flags;
    std::string data;
    bool operator==(const Packet&) const = default;
  };
  constexpr int kFrames = 25, kResume = 10;  // at 2 frames a second the points are 10 frames apart
  const std::pair<VIDEO_CODEC, const char*> codecs[] = {
      {VIDEO_CODEC_H264, "H.264"}, {VIDEO_CODEC_H265, "H.265"}, {VIDEO_CODEC_AV1, "AV1"}, {VIDEO_CODEC_VP9, "VP9"}};
  for (const auto& [codec, name] : codecs) {
    SCOPED_TRACE(name);
    TempFolder folder;
    auto config = Config(codec, MEDIA_FORMAT_MP4, false);
    config->Framerate = Rational(2, 1);
    AVFormatContext* output = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&output, nullptr, nullptr, (folder / "clip.mp4").c_str()), 0);
    // The packets of a run over frames [first, kFrames), stamped in the export's frames.
    auto run = [&](int first) {
      std::vector<Packet> packets;
      VideoEncoder encoder;
      encoder.Start(config, output);
      encoder.SetFirstFrame(first);
      std::thread writer([&] {
        while (AVPacket* packet = encoder.PacketQueue()->Pop()) {
          const std::string data(reinterpret_cast<const char*>(packet->data), static_cast<size_t>(packet->size));
          packets.push_back({packet->pts + first, packet->dts + first, packet->flags, data});
          FreeAVPacket(&packet);
        }
      });
      for (int i = first; i < kFrames; ++i)
        EXPECT_TRUE(encoder.AddFrame(Solid(64, 48, PlayerColorF(0.03f * i, 0.5f - 0.02f * i, (i % 4) * 0.25f, 1))));
      encoder.AddFrame(VideoFrame::CreateEnd());
      writer.join();
      EXPECT_TRUE(encoder.NaturalFinished());
      encoder.Stop();
      return packets;
    };
    const std::vector<Packet> whole = run(0), resumed = run(kResume);
    std::vector<Packet> fromTheSeam;
    for (const Packet& packet : whole)
      if (packet.pts >= kResume) fromTheSeam.push_back(packet);
    ASSERT_EQ(resumed.size(), static_cast<size_t>(kFrames - kResume));
    EXPECT_TRUE(resumed == fromTheSeam) << "the resumed run codes the frames after its start differently";
    for (size_t i = 1; i < whole.size(); ++i) EXPECT_GT(whole[i].dts, whole[i - 1].dts) << "packet " << i;
    avformat_free_context(output);
  }
}

// What x264 codes must not follow what the heap held before it (on a processor with AVX-512 its
// code read memory it had not written): two runs over the same moving pictures, each after freed
// and new memory was filled with another byte, give the same packets, so that a resumed export
// can match the uninterrupted one.
TEST_F(GLEncodeTest, AnH264RunCodesTheSameWhateverTheHeapHeldBefore) {
  constexpr int kWidth = 320, kHeight = 240, kFrames = 60;
  const std::string pixels = ToolBytes(
      "ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=320x240:rate=30 -vf scroll=horizontal=0.002 -frames:v 60 "
      "-f rawvideo -pix_fmt rgba -");
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth) * kHeight * 4 * kFrames);
  auto config = Config(VIDEO_CODEC_H264, MEDIA_FORMAT_MP4, false, {}, kWidth, kHeight);
  TempFolder folder;
  AVFormatContext* output = nullptr;
  ASSERT_GE(avformat_alloc_output_context2(&output, nullptr, nullptr, (folder / "clip.mp4").c_str()), 0);
  auto run = [&](int heapByte) {
    mallopt(M_PERTURB, heapByte);
    std::string packets;
    VideoEncoder encoder;
    encoder.Start(config, output);
    std::thread writer([&] {
      while (AVPacket* packet = encoder.PacketQueue()->Pop()) {
        packets.append(reinterpret_cast<const char*>(packet->data), static_cast<size_t>(packet->size));
        FreeAVPacket(&packet);
      }
    });
    for (int i = 0; i < kFrames; ++i) {
      auto frame = device_->CreateFrame(PairF(kWidth, kHeight), PIXEL_FORMAT_RGBA, "test");
      EXPECT_TRUE(frame->Texture()->Create(pixels.data() + static_cast<size_t>(i) * kWidth * kHeight * 4, kWidth,
                                           kHeight, 4, PIXEL_FORMAT_RGBA));
      glFinish();
      frame->SetTime(TimeKey(i * 40.0));
      EXPECT_TRUE(encoder.AddFrame(frame));
    }
    encoder.AddFrame(VideoFrame::CreateEnd());
    writer.join();
    EXPECT_TRUE(encoder.NaturalFinished());
    encoder.Stop();
    mallopt(M_PERTURB, 0);
    return packets;
  };
  const std::string first = run(0x11), second = run(0xee);
  EXPECT_FALSE(first.empty());
  EXPECT_TRUE(first == second) << "the packets differ with what the heap held";
  avformat_free_context(output);
}

// The encoder's flush after the last frame (x265's look-ahead and frame threads: a second or more
// at 720p) is part of the time a pass takes. A restart drains the closed encoder the same way, so
// its length stands for the final flush, which then counts it down.
TEST_F(GLEncodeTest, ARestartsDrainTellsHowLongTheFinalFlushTakes) {
  constexpr int kFrames = 25;  // at 2 frames a second, restarts before frames 10 and 20
  TempFolder folder;
  auto config = Config(VIDEO_CODEC_H265, MEDIA_FORMAT_MP4, false);
  config->Framerate = Rational(2, 1);
  AVFormatContext* output = nullptr;
  ASSERT_GE(avformat_alloc_output_context2(&output, nullptr, nullptr, (folder / "drain.mp4").c_str()), 0);
  VideoEncoder encoder;
  encoder.Start(config, output);
  EXPECT_EQ(encoder.PendingDrainMs(), 0) << "nothing drained yet";
  double drained = 0;  // the most seen as packets were written
  std::thread writer([&] {
    while (AVPacket* packet = encoder.PacketQueue()->Pop()) {
      drained = std::max(drained, encoder.PendingDrainMs());
      FreeAVPacket(&packet);
    }
  });
  for (int i = 0; i < kFrames; ++i)
    EXPECT_TRUE(encoder.AddFrame(Solid(64, 48, PlayerColorF(0.03f * i, 0.5f - 0.02f * i, (i % 4) * 0.25f, 1))));
  encoder.AddFrame(VideoFrame::CreateEnd());
  writer.join();
  ASSERT_TRUE(encoder.NaturalFinished());
  EXPECT_GT(drained, 0) << "the restarts' drains were measured";
  EXPECT_LT(drained, 10000);
  // The final flush counts the last drain down to nothing.
  std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(drained) + 5));
  EXPECT_EQ(encoder.PendingDrainMs(), 0);
  encoder.Stop();
  avformat_free_context(output);
}

// The writer copies the open encoder's parameters (its stream template) while the encoder's thread
// restarts it; the closed encoder drains and is freed on a thread of its own, which must never get
// a context the writer can still reach. The race detector's tree sees the drain's free against the
// copies made before the restart; here every copy is the open encoder's.
TEST_F(GLEncodeTest, TheWriterCopiesTheOpenEncodersParametersAcrossRestarts) {
  constexpr int kFrames = 25;  // at 2 frames a second, restarts before frames 10 and 20
  // x264's notes, as the new encoder opens and the closed one ends, would pass FFmpeg's log lock
  // from the encoder's thread to the drain's, and order the copies before the free by chance.
  const int logLevel = av_log_get_level();
  av_log_set_level(AV_LOG_ERROR);
  TempFolder folder;
  auto config = Config(VIDEO_CODEC_H264, MEDIA_FORMAT_MP4, false);
  config->Framerate = Rational(2, 1);
  AVFormatContext* output = nullptr;
  ASSERT_GE(avformat_alloc_output_context2(&output, nullptr, nullptr, (folder / "restart.mp4").c_str()), 0);
  VideoEncoder encoder;
  encoder.Start(config, output);
  std::atomic<bool> ended{false};
  std::atomic<int> copies{0};
  int wrong = 0;
  std::thread copier([&] {
    AVCodecParameters* parameters = avcodec_parameters_alloc();
    while (parameters != nullptr && !ended.load()) {
      if (encoder.CopyCodecParameters(parameters)) {
        ++copies;
        if (parameters->codec_id != AV_CODEC_ID_H264 || parameters->width != 64 || parameters->height != 48) ++wrong;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    avcodec_parameters_free(&parameters);
  });
  // The first encoder is copied before its frames come.
  for (int i = 0; i < 5000 && copies.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  int packets = 0;
  std::thread writer([&] {
    while (AVPacket* packet = encoder.PacketQueue()->Pop()) {
      ++packets;
      FreeAVPacket(&packet);
    }
  });
  for (int i = 0; i < kFrames; ++i)
    EXPECT_TRUE(encoder.AddFrame(Solid(64, 48, PlayerColorF(0.03f * i, 0.5f - 0.02f * i, (i % 4) * 0.25f, 1))));
  encoder.AddFrame(VideoFrame::CreateEnd());
  writer.join();
  ended = true;
  copier.join();
  EXPECT_TRUE(encoder.NaturalFinished());
  EXPECT_EQ(packets, kFrames);
  EXPECT_GT(copies.load(), 0);
  EXPECT_EQ(wrong, 0) << "a copy was not the open H.264 encoder's 64x48";
  encoder.Stop();
  avformat_free_context(output);
  av_log_set_level(logLevel);
}

// The encoder closed at a restart point frees its pictures, look-ahead and threads' blocks into
// the heap's arenas, where their pages stayed resident and the next frame-sized buffers were cut
// from them instead of being mapped apart: a 1080p H.265 export's resident size climbed with its
// restarts. Once a restart is over, a trim finds next to nothing left to give back. Run in a
// fresh process with the heap set as the application sets it (the arena cap holds only if set
// before the first threads).
TEST_F(GLEncodeTest, ARestartGivesTheClosedEncodersMemoryBack) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's allocator stands in for glibc's";
#endif
  if (std::getenv("ZENTIQ_FRESH_HEAP_CHILD") == nullptr) {
    const std::string command = "ZENTIQ_FRESH_HEAP_CHILD=1 /proc/" + std::to_string(getpid()) +
                                "/exe --gtest_filter=GLEncodeTest.ARestartGivesTheClosedEncodersMemoryBack";
    EXPECT_EQ(std::system(command.c_str()), 0) << "the closed encoders' memory stayed in the fresh process's heap";
    return;
  }
  Exporter::HoldLargeBuffersApart();
  constexpr int kWidth = 1920, kHeight = 1080, kFrames = 32;  // at 2 frames a second, restarts before 10, 20, 30
  auto residentKb = [] {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0L;
  };
  TempFolder folder;
  auto config = Config(VIDEO_CODEC_H265, MEDIA_FORMAT_MP4, false, {}, kWidth, kHeight);
  config->Framerate = Rational(2, 1);
  AVFormatContext* output = nullptr;
  ASSERT_GE(avformat_alloc_output_context2(&output, nullptr, nullptr, (folder / "restart.mp4").c_str()), 0);
  VideoEncoder encoder;
  encoder.Start(config, output);
  std::thread writer([&] {
    while (AVPacket* packet = encoder.PacketQueue()->Pop()) FreeAVPacket(&packet);
  });
  for (int i = 0; i < kFrames; ++i) {
    EXPECT_TRUE(encoder.AddFrame(Solid(kWidth, kHeight, PlayerColorF(0.03f * i, 0.5f - 0.02f * i, (i % 4) * 0.25f, 1))));
    if (i % 10 == 0 && i > 0) {
      const long before = residentKb();
      malloc_trim(0);
      EXPECT_LT(before - residentKb(), 4 * 1024) << "KiB the encoder closed before frame " << i << " left resident";
    }
  }
  encoder.AddFrame(VideoFrame::CreateEnd());
  writer.join();
  EXPECT_TRUE(encoder.NaturalFinished());
  encoder.Stop();
  avformat_free_context(output);
}

// The read-back filter meets a frame whose fence cannot be waited on: the stream it ends there
// is the encoder's failure, in words, not an input that ended early.
TEST_F(GLEncodeTest, AFrameWhoseFenceCannotBeWaitedOnFailsTheEncoderInsteadOfEndingTheStream) {
  auto config = Config(VIDEO_CODEC_H264, MEDIA_FORMAT_MP4, false);
  AVFormatContext* output = nullptr;
  ASSERT_GE(avformat_alloc_output_context2(&output, nullptr, "mp4", nullptr), 0);
  std::shared_ptr<VideoFrame> unfinished = Solid(64, 48, PlayerColorF(1, 0, 0, 1));
  UnwaitableFence fence(unfinished->Texture());
  ASSERT_TRUE(fence.Made());
  VideoEncoder encoder;
  encoder.Start(config, output);
  std::thread writer([&] {
    while (AVPacket* packet = encoder.PacketQueue()->Pop()) FreeAVPacket(&packet);
  });
  ASSERT_TRUE(encoder.AddFrame(Solid(64, 48, PlayerColorF(0, 0, 0, 1))));
  encoder.AddFrame(unfinished);
  for (int i = 0; i < 3; ++i) encoder.AddFrame(Solid(64, 48, PlayerColorF(0, 0, 1, 1)));  // refused once it ended
  encoder.AddFrame(VideoFrame::CreateEnd());
  writer.join();
  EXPECT_TRUE(encoder.PacketQueue()->IsNaturalFinished());
  EXPECT_FALSE(encoder.NaturalFinished());
  EXPECT_NE(encoder.ErrorCode(), 0);
  EXPECT_EQ(encoder.ErrorMessage(), Texture2D::FenceFailureText());
  encoder.Stop();
  avformat_free_context(output);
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

bool HasRenderNode() {
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/dev/dri", ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return false;
}

// The VideoToolbox names open VAAPI encoders only through a render node; without one they are not
// found and the software encoder of the codec takes over.
TEST_F(GLEncodeTest, TheVideoToolboxVariantFallsBackToSoftwareWithoutARenderNode) {
  if (HasRenderNode()) GTEST_SKIP() << "a render node exists: h264_vaapi or hevc_vaapi may open";
  struct Case {
    VIDEO_CODEC codec;
    const char* hardware;
    const char* next;      // the candidate after it
    const char* software;  // the one that opens
    const char* reason;    // logged when the name is looked up
  };
  const Case cases[] = {
      {VIDEO_CODEC_H264, "h264_videotoolbox", "libx264", "libx264", "no render node in /dev/dri"},
      {VIDEO_CODEC_H265, "hevc_videotoolbox", "libx265", "libx265", "no render node in /dev/dri"},
      {VIDEO_CODEC_PRORES, "prores_videotoolbox", "prores_ks", "prores_ks", "prores_videotoolbox has no VAAPI encoder"},
      // libsvtav1 refuses a 64 x 48 frame: the candidate after it opens.
      {VIDEO_CODEC_AV1, "av1_videotoolbox", "libsvtav1", "librav1e", "av1_videotoolbox has no VAAPI encoder"},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hardware);
    encodertest::CapturedLog().clear();
    auto config = Config(c.codec, c.codec == VIDEO_CODEC_PRORES ? MEDIA_FORMAT_MOV : MEDIA_FORMAT_MP4, false,
                         {{HW_DEVICE_VIDEOTOOLBOX, HwEncoderCap{true, true, true, true}}});
    config->gpuEncodeDevice = HW_DEVICE_VIDEOTOOLBOX;
    config->video.UseGPU = true;
    AVFormatContext* output = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&output, nullptr, nullptr,
                                             (folder / (std::string(c.hardware) + ".mov")).c_str()),
              0);
    VideoEncoderToolBox encoder;
    EXPECT_EQ(encoder.EncoderKind(), 4);
    ASSERT_NE(encoder.CreateStream(config, output), nullptr);
    EXPECT_EQ(encoder.EncoderName(), c.software);
    EXPECT_EQ(CountLog(LOG_INFO, std::string(c.hardware) + " not available: " + c.reason), 1);
    EXPECT_EQ(CountLog(LOG_WARN, std::string("VideoEncoder Init Error [") + c.hardware +
                                     "]: could not find encoder: " + c.hardware + "; fallback to " + c.next),
              1);
    if (c.codec == VIDEO_CODEC_H265) {
      EXPECT_EQ(output->streams[0]->codecpar->codec_tag, MKTAG('h', 'v', 'c', '1'));
    }
    avformat_free_context(output);
  }
}

// A render node VAAPI cannot open is no node at all: the software encoder takes over and encodes.
TEST_F(GLEncodeTest, TheVideoToolboxVariantEncodesInSoftwareWhenTheNodeDoesNotOpen) {
  TempFolder nodes;
  nodes.Write("renderD128", "not a device");
  auto config = Config(VIDEO_CODEC_H264, MEDIA_FORMAT_MP4, false, {{HW_DEVICE_VIDEOTOOLBOX, HwEncoderCap{true}}});
  config->gpuEncodeDevice = HW_DEVICE_VIDEOTOOLBOX;
  config->video.UseGPU = true;
  VideoEncoderToolBox encoder;
  encoder.SetRenderNodeFolder(nodes.Path());
  EncodeResult result = EncodeFrames(
      encoder, config, nodes / "out.mp4", [&](int i) { return Solid(64, 48, PlayerColorF(0.2f * i, 0.5f, 0.3f, 1), false, 40.0 * i); },
      3);
  EXPECT_EQ(encoder.EncoderName(), "libx264");
  EXPECT_TRUE(result.natural);
  EXPECT_EQ(result.error, 0);
  bool reasonLogged = false;
  for (const auto& line : encodertest::CapturedLog()) {
    reasonLogged |= line.level == LOG_INFO &&
                    line.text.rfind("h264_videotoolbox not available: VAAPI could not open a render node (", 0) == 0;
  }
  EXPECT_TRUE(reasonLogged);
  auto probe = Probe(nodes / "out.mp4");
  EXPECT_EQ(probe["codec_name"], "h264");
  EXPECT_EQ(probe["nb_read_frames"], "3");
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

namespace {

// An encoder started on a fresh output context, owned as its writer owns it.
struct OpenEncoder {
  AVFormatContext* output = nullptr;
  std::unique_ptr<AVEncoder> encoder;
  ~OpenEncoder() {
    DropStoppedEncoder(encoder);
    avformat_free_context(output);
  }
  VideoEncoder& Video() { return static_cast<VideoEncoder&>(*encoder); }
};

void Open(OpenEncoder& open, const std::shared_ptr<EncoderConfig>& config, const std::string& path) {
  ASSERT_GE(avformat_alloc_output_context2(&open.output, nullptr, nullptr, path.c_str()), 0);
  open.encoder = std::make_unique<VideoEncoder>();
  open.encoder->Start(config, open.output);
}

// What the stop waits of the tests below leave behind them.
struct StopWait {
  explicit StopWait(int64_t ms) { VideoEncoder::SetStopWaitMs(ms); }
  ~StopWait() { VideoEncoder::SetStopWaitMs(20000); }
};

double SecondsSince(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

// SVT-AV1 never lets go of an encoder that took no picture: its deinit, and the end of stream
// before it, wait for a packet that never comes. Stopped before its first frame, or given only
// the end (a pass whose video has nothing left to write), the AV1 encoder still ends at once;
// the end is a natural one, with nothing written.
TEST_F(GLEncodeTest, AnAV1EncoderThatTookNoPictureEndsAtOnce) {
  if (avcodec_find_encoder_by_name("libsvtav1") == nullptr) GTEST_SKIP() << "this FFmpeg build has no libsvtav1";
  StopWait wait(10000);
  for (const bool endOnly : {false, true}) {
    SCOPED_TRACE(endOnly ? "given only the end" : "stopped before its first frame");
    TempFolder folder;
    OpenEncoder open;
    ASSERT_NO_FATAL_FAILURE(Open(open, Config(VIDEO_CODEC_AV1, MEDIA_FORMAT_MKV, false, {}, 96, 64), folder / "clip.mkv"));
    ASSERT_EQ(open.Video().EncoderName(), "libsvtav1");
    const auto began = std::chrono::steady_clock::now();
    if (endOnly) {
      ASSERT_TRUE(open.encoder->AddFrame(VideoFrame::CreateEnd()));
      auto popped = std::async(std::launch::async, [&] { return open.encoder->PacketQueue()->Pop(); });
      if (popped.wait_for(std::chrono::seconds(5)) != std::future_status::ready) open.encoder->Stop();
      AVPacket* packet = popped.get();
      EXPECT_EQ(packet, nullptr) << "a packet of a stream without pictures";
      FreeAVPacket(&packet);
      EXPECT_TRUE(open.encoder->PacketQueue()->IsNaturalFinished()) << "no end within 5 s";
      EXPECT_TRUE(open.encoder->NaturalFinished());
      EXPECT_EQ(open.encoder->ErrorCode(), 0) << open.encoder->ErrorMessage();
    }
    open.encoder->Stop();
    EXPECT_LT(SecondsSince(began), 5.0);
    EXPECT_FALSE(open.encoder->IsStuck()) << open.encoder->StuckMessage();
  }
}

// An encoder whose library never returns from its close holds its stop for the stop wait only:
// then it is stuck, says so naming itself, and its owner keeps it, undestroyed, while its thread
// stays inside; once the library returns, that thread ends.
TEST_F(GLEncodeTest, AnEncoderThatNeverClosesHoldsItsStopForTheStopWaitOnly) {
  StopWait wait(400);
  TempFolder folder;
  OpenEncoder open;
  ASSERT_NO_FATAL_FAILURE(Open(open, Config(VIDEO_CODEC_H264, MEDIA_FORMAT_MP4, false), folder / "clip.mp4"));
  ASSERT_TRUE(open.encoder->AddFrame(Solid(64, 48, PlayerColorF(0.2f, 0.5f, 0.3f, 1.0f))));
  VideoEncoderTesting::HoldCloses(true);
  struct Release {
    ~Release() { VideoEncoderTesting::HoldCloses(false); }
  } release;
  const auto began = std::chrono::steady_clock::now();
  auto stop = std::async(std::launch::async, [&] { open.encoder->Stop(); });
  const bool returned = stop.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!returned) VideoEncoderTesting::HoldCloses(false);
  stop.get();
  ASSERT_TRUE(returned) << "the stop waited for the close";
  const double stopped = SecondsSince(began);
  EXPECT_GE(stopped, 0.4);
  EXPECT_LT(stopped, 3.0);
  ASSERT_TRUE(open.encoder->IsStuck());
  EXPECT_EQ(open.encoder->StuckMessage(),
            "The video encoder libx264 did not stop within 0.4 s and is left running until the application quits.");
  // A second stop of the session does not wait again.
  const auto again = std::chrono::steady_clock::now();
  open.encoder->Stop();
  EXPECT_LT(SecondsSince(again), 0.2);

  AVEncoder* kept = open.encoder.get();
  EXPECT_EQ(DropStoppedEncoder(open.encoder), kept->StuckMessage());
  EXPECT_EQ(open.encoder, nullptr);
  VideoEncoderTesting::HoldCloses(false);
  // Kept for good, the encoder's thread ends once its close returns.
  auto* thread = static_cast<VideoEncoder*>(kept);
  const auto ending = std::chrono::steady_clock::now();
  while (!thread->IsFinished() && SecondsSince(ending) < 10) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(thread->IsFinished());
}
