/*
 * Tests the software video decoder from three sides. Time stamp repair is driven directly through
 * a subclass, with a made-up stream and no real file. Whole files are decoded to the end and
 * compared frame by frame with what the ffmpeg tool produces, then once more from a seek position
 * with the same decoder. Finally, opening with hardware device types that cannot work must fail
 * and leave no codec context.
 */
#include "Decoder/FFmpegDecoder/Video/VideoDecoder.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/avutil.h>
}

#include <filesystem>

#include "Decoder/FFmpegDecoder/FFmpegVideoStream.h"
#include "DecoderRunSupport.h"
#include "DecoderTestUtil.h"
#include "support/MediaFixtures.h"
#include "support/TempFolder.h"

namespace {

using decodetest::FrameFacts;
using decodetest::OpenFile;
using decodetest::Rounded;
using decodetest::RunToEnd;

// Files the shared fixtures lack, made once per process.
class ExtraMedia {
 public:
  // Encodes the file with the ffmpeg tool on first request and finds it on disk afterwards. The
  // name picks the encoder arguments, so a new file needs a branch of its own here.
  static std::string Get(const std::string& name) {
    // Static, so the temporary folder outlasts the tests that hold paths into it.
    static ExtraMedia media;
    std::string path = (std::filesystem::path(media.folder_.Path()) / name).string();
    if (!std::filesystem::exists(path)) {
      std::string args;
      if (name == "av1.mp4") {
        args = "-f lavfi -i testsrc2=size=64x48:rate=25:duration=1 -c:v libaom-av1 -cpu-used 8 -g 12";
      } else if (name == "vp9-pq10.webm") {
        args = "-f lavfi -i testsrc2=size=64x48:rate=25:duration=1 -c:v libvpx-vp9 -deadline realtime -cpu-used 8 "
               "-g 12 -pix_fmt yuv420p10le -color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc";
      }
      FFmpegOutput(args + " -y \"" + path + "\"");
    }
    return path;
  }

 private:
  TempFolder folder_;
};

// Opens the decoders' protected repair for a made-up stream: a time base of 1/12800, 10 s long.
class RepairStream : public FFmpegVideoStream {
 public:
  explicit RepairStream(int fps) {
    // At 25 fps a frame lasts 12800 / 25 = 512 units, the step seen in the repair cases. The 10 s
    // duration is 128000 units, far below the 999999999 used as an impossible stamp.
    framerate_ = Rational(fps, 1);
    timeBase_ = Rational(1, 12800);
    duration_ = TimeKey(10000.0);
    width_ = 64;
    height_ = 48;
  }
};

class RepairDecoder : public VideoDecoder {
 public:
  explicit RepairDecoder(int fps = 25) : VideoDecoder(nullptr) {
    // The path need not exist: the repair cases never open a codec and use just the stream's frame
    // rate, time base and duration.
    handle = std::make_shared<FFmpegFileHandle>();
    handle->Init("/nonexistent", std::make_shared<RepairStream>(fps));
  }
  int64_t Fix(int64_t pts) {
    FixPts(&pts);
    return pts;
  }
  void Reset() { Flush(); }
};

TEST(VideoDecoderTest, TimeStampsAreRepairedFromTheLastAnchor) {
  constexpr int64_t kMissing = AV_NOPTS_VALUE;
  struct Case {
    const char* name;
    int fps;
    std::vector<int64_t> in;
    std::vector<int64_t> out;
  };
  // In the first case the missing stamp becomes 512 + 512 = 1024. The real 1024 that follows is
  // kept although it equals the repaired one, since it lies after the last valid stamp, 512. Then
  // 900 lies behind 1024 and becomes 1024 + 512 = 1536.
  const Case cases[] = {
      {"missing, repeated and backward stamps", 25, {0, 512, kMissing, 1024, 900}, {0, 512, 1024, 1024, 1536}},
      {"missing before the first valid stays missing", 25, {kMissing, kMissing, 1024, kMissing},
       {kMissing, kMissing, 1024, 1536}},
      {"beyond the duration counts on from the anchor", 25, {0, 512, 999999999}, {0, 512, 1024}},
      // Half a unit a frame: the repair truncates onto the last stamp.
      {"a repair landing on the last stamp moves one on", 25600, {0, kMissing, kMissing}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RepairDecoder decoder(c.fps);
    std::vector<int64_t> got;
    // One decoder takes the whole sequence in order, because each repair depends on the stamps
    // before it.
    for (int64_t pts : c.in) got.push_back(decoder.Fix(pts));
    EXPECT_EQ(got, c.out);
  }
  // After a flush the first frame anchors afresh.
  RepairDecoder decoder;
  // Without the flush, 512 would count as a step backward from 5120 and be replaced. After it, 512
  // is accepted as it is and the missing stamp becomes 512 + 512 = 1024.
  EXPECT_EQ(decoder.Fix(5120), 5120);
  decoder.Reset();
  EXPECT_EQ(decoder.Fix(512), 512);
  EXPECT_EQ(decoder.Fix(kMissing), 1024);
}

TEST(VideoDecoderTest, DecodesEachFileInOrderThroughTheMappingThread) {
  struct Case {
    std::string path;
    const char* decoderName;
    const char* referenceDecoder;  // the ffmpeg tool's decoder when it must be named
    double seekMs;
  };
  const Case cases[] = {
      {MediaFixture("h264-video.mp4"), "h264", "", 1000},
      {MediaFixture("hevc.mp4"), "hevc", "", 500},
      {MediaFixture("vp9.webm"), "libvpx-vp9", "-c:v libvpx-vp9", 500},
      {ExtraMedia::Get("vp9-pq10.webm"), "vp9", "", 500},
      {ExtraMedia::Get("av1.mp4"), "libdav1d", "-c:v libdav1d", 500},
      {MediaFixture("still.jpg"), "mjpeg", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<FrameFacts> reference = Rounded(decodetest::ReferenceFrames(c.path, c.referenceDecoder), false);
    ASSERT_FALSE(reference.empty());
    auto file = OpenFile(c.path);
    ASSERT_TRUE(file);
    VideoDecoder decoder(nullptr);
    ASSERT_TRUE(decoder.Init(file->settings, file->handle, file->demuxer.get(), 3));
    EXPECT_STREQ(decoder.CodecContext()->codec->name, c.decoderName);
    EXPECT_FALSE(decoder.IsHwDecoding());
    EXPECT_FALSE(decoder.IsGPUFrameOutput());

    auto run = RunToEnd(decoder, *file, 0);
    EXPECT_EQ(run.lastResult, kDecodeEndOfStream);
    ASSERT_EQ(run.frames.size(), reference.size());
    for (size_t i = 0; i < run.frames.size(); ++i) {
      EXPECT_EQ(run.frames[i].md5, reference[i].md5) << "frame " << i;
      EXPECT_EQ(run.frames[i].width, reference[i].width);
      EXPECT_EQ(run.frames[i].height, reference[i].height);
      EXPECT_EQ(run.frames[i].format, decoder.CodecContext()->pix_fmt);
      // Times are taken relative to each side's first frame, so a constant start offset between
      // the tool and the decoder does not matter.
      EXPECT_DOUBLE_EQ(run.frames[i].timeMs - run.frames[0].timeMs, reference[i].timeMs - reference[0].timeMs);
    }
    if (c.seekMs > 0) {
      decoder.Abort();
      auto seeked = RunToEnd(decoder, *file, c.seekMs);
      ASSERT_FALSE(seeked.frames.empty());
      // Decoding has to begin at or before the requested time, and a first frame later than 0
      // shows that the seek did not simply start over.
      EXPECT_LE(seeked.frames.front().timeMs, c.seekMs);
      EXPECT_GT(seeked.frames.front().timeMs, 0);
      // Both runs go to the end of the file, so their tails line up: if 13 of 25 frames come after
      // the seek, they are compared with frames 12 to 24.
      size_t offset = run.frames.size() - seeked.frames.size();
      for (size_t i = 0; i < seeked.frames.size(); ++i) EXPECT_EQ(seeked.frames[i], run.frames[offset + i]) << i;
    }
    decoder.Abort();
    decoder.Stop(true);
    file->demuxer->Close();
  }
}

TEST(VideoDecoderTest, AHardwareDeviceThatCannotBeMadeFailsTheOpen) {
  // Gives the test access to openCodec, so that a device type can be forced after a normal Init.
  struct HardwareDecoder : VideoDecoder {
    HardwareDecoder() : VideoDecoder(nullptr) {}
    AVCodecContext* OpenWith(int type) { return openCodec(type); }
  };
  auto file = OpenFile(MediaFixture("h264-video.mp4"));
  ASSERT_TRUE(file);
  HardwareDecoder decoder;
  ASSERT_TRUE(decoder.Init(file->settings, file->handle, file->demuxer.get(), 1));
  ffmpegtest::LogCapture log;
  // No CUDA here: the device cannot be made. VDPAU: H.264 has no such configuration.
  EXPECT_EQ(decoder.OpenWith(AV_HWDEVICE_TYPE_CUDA), nullptr);
  // The failed open also leaves nothing of the context that Init had opened.
  EXPECT_EQ(decoder.CodecContext(), nullptr);
  EXPECT_NE(ffmpegtest::LogCapture::Find("failed to create specified hw device(cuda)"), "");
  // This one fails for the other reason: the log must name the unsupported device type and the
  // missing pixel format.
  EXPECT_EQ(decoder.OpenWith(AV_HWDEVICE_TYPE_DRM), nullptr);
  EXPECT_NE(ffmpegtest::LogCapture::Find("does not support device type drm"), "");
  EXPECT_NE(ffmpegtest::LogCapture::Find("hw decoder found none pixel format"), "");
  decoder.Stop(true);
}

}  // namespace
