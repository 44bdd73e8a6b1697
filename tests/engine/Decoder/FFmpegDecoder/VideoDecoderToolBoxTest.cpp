/*
 * Compares the session-backed decoder with the software decoder on the same files. The software
 * run comes first and supplies the expected count, times or pictures; the session run then has to
 * deliver the same frames as GPU textures. Two further tests cover falling back to software: at
 * Init when no session can be made, and in the middle of a stream when the device is lost. Each
 * decoder is stopped before the demuxer it reads from is closed.
 */
#include "Decoder/FFmpegDecoder/Video/VideoDecoderToolBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Decoder/FFmpegDecoder/FFmpegDecoderSettings.h"
#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "Decoder/FFmpegDecoder/MediaDecoder.h"
#include "Decoder/FileHandle.h"
#include "Decoder/SourceFrameQueue.h"
#include "Decoder/VideoStream.h"
#include "DecoderRunSupport.h"
#include "OpenedResource.h"
#include "engine/OpenGL/GLTestSupport.h"
#include "support/MediaFixtures.h"
#include "videotoolbox/DecodeSession.h"

namespace {

using decodetest::OpenFile;
using decodetest::RunToEnd;

// The mapping thread binds the device itself: the test thread lets go of it while decoding.
class VideoDecoderToolBoxTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    // A GL context can be current on just one thread at a time, so it must be released here before
    // the mapping thread can bind it.
    environment_.reset();
  }
  void TearDown() override {
    // Makes the device current on this thread again before the base class cleans up.
    environment_ = std::make_unique<GLEnvironment>(device_);
    GLTest::TearDown();
  }
};

// Frames of B-frame streams come back from the session in decode order; the decoder reorders
// them, so the times and the count match the software decoder's.
TEST_F(VideoDecoderToolBoxTest, SessionPathGivesTexturesInPresentationOrder) {
  for (const char* fixture : {"h264-video.mp4", "hevc.mp4"}) {
    SCOPED_TRACE(fixture);
    std::string path = MediaFixture(fixture);
    auto softwareFile = OpenFile(path);
    ASSERT_TRUE(softwareFile);
    VideoDecoder software(nullptr);
    ASSERT_TRUE(software.Init(softwareFile->settings, softwareFile->handle, softwareFile->demuxer.get(), 1));
    auto expected = RunToEnd(software, *softwareFile, 0);
    software.Stop(true);
    softwareFile->demuxer->Close();

    auto file = OpenFile(path);
    ASSERT_TRUE(file);
    VideoDecoderToolBox decoder(device_);
    ASSERT_TRUE(decoder.Init(file->settings, file->handle, file->demuxer.get(), 1));
    ASSERT_TRUE(decoder.HasSession());
    EXPECT_TRUE(decoder.IsHwDecoding());
    EXPECT_EQ(decoder.OutputWidth(), 64);
    // The last argument keeps the frames themselves in run.kept, which is needed to look at their
    // textures.
    auto run = RunToEnd(decoder, *file, 0, true);
    EXPECT_EQ(run.lastResult, kDecodeEndOfStream);
    ASSERT_EQ(run.kept.size(), expected.frames.size());
    for (size_t i = 0; i < run.kept.size(); ++i) {
      auto video = std::dynamic_pointer_cast<VideoFrame>(run.kept[i]);
      ASSERT_TRUE(video && video->HasTexture()) << i;
      EXPECT_EQ(video->Texture()->PixelFormat(), PIXEL_FORMAT_YUV422P);
      EXPECT_EQ(video->Texture()->Width(), 64);
      EXPECT_EQ(video->Texture()->Height(), 48);
      // Comparing index by index checks the order as well: two swapped frames would each be a
      // frame duration or more off, far beyond 0.01.
      EXPECT_NEAR(run.frames[i].timeMs, expected.frames[i].timeMs, 0.01) << i;
    }
    // The kept frames hold textures, so they are let go before the decoder that delivered them is
    // stopped.
    run.kept.clear();
    decoder.Abort();
    decoder.Stop(true);
    file->demuxer->Close();
  }
}

// The session's YUV422P textures hold the software decoder's pictures: luma at most one level
// apart, and the 4:2:2 chroma matching the software 4:2:0 chroma upsampled to every row.
TEST_F(VideoDecoderToolBoxTest, SessionPicturesMatchTheSoftwareDecodersPictures) {
  constexpr int kWidth = 64, kHeight = 48, kChromaWidth = kWidth / 2, kChromaHeight = kHeight / 2;
  const std::string path = MediaFixture("h264.mp4");
  struct Picture {
    std::vector<uint8_t> planes[3];  // tightly packed
  };

  std::vector<Picture> expected;
  std::vector<double> expectedTimes;
  {
    auto file = OpenFile(path);
    ASSERT_TRUE(file);
    VideoDecoder software(nullptr);
    ASSERT_TRUE(software.Init(file->settings, file->handle, file->demuxer.get(), 1));
    auto run = RunToEnd(software, *file, 0, true);
    EXPECT_EQ(run.lastResult, kDecodeEndOfStream);
    for (const auto& frame : run.kept) {
      const AVFrame* av = FFmpegFrame::FrameAVFrame(frame);
      ASSERT_TRUE(av);
      ASSERT_EQ(av->format, AV_PIX_FMT_YUV420P);
      ASSERT_EQ(av->width, kWidth);
      ASSERT_EQ(av->height, kHeight);
      Picture picture;
      for (int p = 0; p < 3; ++p) {
        // Plane 0 is luma at 64x48; planes 1 and 2 are chroma at half size both ways, 32x24.
        const int w = p ? kChromaWidth : kWidth, h = p ? kChromaHeight : kHeight;
        for (int row = 0; row < h; ++row) {
          // Rows are linesize bytes apart, which can be more than the visible width, so each row
          // is copied on its own and the padding is left out.
          const uint8_t* line = av->data[p] + static_cast<ptrdiff_t>(row) * av->linesize[p];
          picture.planes[p].insert(picture.planes[p].end(), line, line + w);
        }
      }
      expected.push_back(std::move(picture));
      expectedTimes.push_back(frame->GetTime().Value());
    }
    run.kept.clear();
    software.Stop(true);
    file->demuxer->Close();
  }
  // A fixed count keeps the comparison from passing on a file that decoded to few frames or none.
  ASSERT_EQ(expected.size(), 50u);

  auto file = OpenFile(path);
  ASSERT_TRUE(file);
  VideoDecoderToolBox decoder(device_);
  ASSERT_TRUE(decoder.Init(file->settings, file->handle, file->demuxer.get(), 1));
  ASSERT_TRUE(decoder.HasSession());
  auto run = RunToEnd(decoder, *file, 0, true);
  EXPECT_EQ(run.lastResult, kDecodeEndOfStream);
  ASSERT_EQ(run.kept.size(), expected.size());
  {
    GLEnvironment environment(device_);  // decoding is over: the test thread reads back
    int worstLuma = 0, worstChroma = 0;
    double chromaDifferenceSum = 0, chromaSamples = 0;
    for (size_t i = 0; i < run.kept.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "frame " << i);
      EXPECT_NEAR(run.frames[i].timeMs, expectedTimes[i], 0.01);
      auto video = std::dynamic_pointer_cast<VideoFrame>(run.kept[i]);
      ASSERT_TRUE(video && video->HasTexture());
      Texture2D* texture = video->Texture();
      ASSERT_EQ(texture->PixelFormat(), PIXEL_FORMAT_YUV422P);
      int w = 0, h = 0;
      // 4:2:2 halves the chroma width and keeps its full height, so the plane is 32x48 where the
      // software decoder has 32x24.
      texture->PlaneSize(1, w, h);
      ASSERT_EQ(w, kChromaWidth);
      ASSERT_EQ(h, kHeight);
      const std::vector<uint8_t> luma = ReadPlane(texture, 0, static_cast<size_t>(kWidth * kHeight));
      for (size_t k = 0; k < luma.size(); ++k) {
        worstLuma = std::max(worstLuma, std::abs(luma[k] - expected[i].planes[0][k]));
      }
      for (int p = 1; p < 3; ++p) {
        const std::vector<uint8_t> chroma = ReadPlane(texture, p, static_cast<size_t>(kChromaWidth * kHeight));
        const std::vector<uint8_t>& source = expected[i].planes[p];
        // Rows outside the plane repeat the edge row. Luma row 0 needs this, as it reads chroma
        // rows -2 to 1.
        auto at = [&](int row, int x) {
          return static_cast<double>(source[std::clamp(row, 0, kChromaHeight - 1) * kChromaWidth + x]);
        };
        for (int row = 0; row < kHeight; ++row) {
          // 4:2:0 chroma sits midway between two luma rows: luma row r is at chroma row
          // r / 2 - 1/4. Catmull-Rom cubic through the four nearest chroma rows.
          const double position = row / 2.0 - 0.25;
          // Must be floor, not a plain cast: row 0 has position -0.25, which gives base -1 and t
          // 0.75, while a cast would give base 0 and a negative t. Row 1 gives base 0 and t 0.25,
          // row 2 base 0 and t 0.75, so t alternates between these two values.
          const int base = static_cast<int>(std::floor(position));
          const double t = position - base;
          // The weights add up to 1, so flat areas keep their level. For t = 0.25 they are about
          // -0.070, 0.867, 0.227 and -0.023.
          const double weights[4] = {(-t + 2 * t * t - t * t * t) / 2, (2 - 5 * t * t + 3 * t * t * t) / 2,
                                     (t + 4 * t * t - 3 * t * t * t) / 2, (-t * t + t * t * t) / 2};
          for (int x = 0; x < kChromaWidth; ++x) {
            double value = 0;
            for (int k = 0; k < 4; ++k) value += weights[k] * at(base - 1 + k, x);
            // The outer weights are negative, so a hard edge can overshoot 0 to 255; the value is
            // clamped as it would be when stored in an 8-bit texture.
            const int upsampled = static_cast<int>(std::lround(std::clamp(value, 0.0, 255.0)));
            const int difference = std::abs(chroma[row * kChromaWidth + x] - upsampled);
            worstChroma = std::max(worstChroma, difference);
            chromaDifferenceSum += difference;
            ++chromaSamples;
          }
        }
      }
    }
    // Bicubic kernels differ in sharpness on the pattern's hard colour edges by up to 3 levels;
    // a wrong chroma siting (a quarter row off) gives about 40 and linear filtering 12.
    EXPECT_LE(worstLuma, 1);
    EXPECT_LE(worstChroma, 3);
    // The mean catches what the maximum lets through, such as a shift of one or two levels over
    // the whole picture.
    EXPECT_LT(chromaDifferenceSum / chromaSamples, 0.5);
    // The textures are released while the device is still current on this thread.
    run.kept.clear();
  }
  decoder.Abort();
  decoder.Stop(true);
  file->demuxer->Close();
}

// MPEG-4 Part 2 has no session codec type and no VAAPI device opens here: software decoding.
TEST_F(VideoDecoderToolBoxTest, WithoutASessionFallsBackToSoftware) {
  auto file = OpenFile(MediaFixture("mpeg4.mp4"));
  ASSERT_TRUE(file);
  VideoDecoderToolBox decoder(device_);
  ASSERT_TRUE(decoder.Init(file->settings, file->handle, file->demuxer.get(), 1));
  EXPECT_FALSE(decoder.HasSession());
  // The fallback shows in the settings object as well as in the decoder, so code that reads the
  // settings later sees it too.
  EXPECT_FALSE(file->settings->graphicsMMP);
  EXPECT_FALSE(decoder.IsGPUFrameOutput());
  auto run = RunToEnd(decoder, *file, 0);
  EXPECT_EQ(run.lastResult, kDecodeEndOfStream);
  EXPECT_EQ(run.frames.size(), 25u);
  for (const auto& f : run.frames) EXPECT_FALSE(f.md5.empty());
  decoder.Stop(true);
  file->demuxer->Close();
}

// A session whose device is lost mid-stream reports a hardware failure; the media decoder
// then decodes the rest of the request in software from where the session stopped, every frame
// once and in order, and the handle remembers the failure for later requests.
TEST_F(VideoDecoderToolBoxTest, ALostDeviceFallsBackToSoftwareWithoutLosingFrames) {
  const std::string path = MediaFixture("h264.mp4");
  auto softwareFile = OpenFile(path);
  ASSERT_TRUE(softwareFile);
  VideoDecoder software(nullptr);
  ASSERT_TRUE(software.Init(softwareFile->settings, softwareFile->handle, softwareFile->demuxer.get(), 1));
  const auto expected = RunToEnd(software, *softwareFile, 0);
  software.Stop(true);
  softwareFile->demuxer->Close();
  // Enough frames that a loss after 5 falls in the middle of the stream and leaves a rest to
  // decode.
  ASSERT_GT(expected.frames.size(), 10u);

  // The setting belongs to the process, not to one session. It stays on for both halves of the
  // test, the bare decoder and then the media decoder, until it is set to -1 below.
  DecodeSession::SimulateDeviceLossAfter(5);
  {
    auto file = OpenFile(path);
    ASSERT_TRUE(file);
    VideoDecoderToolBox decoder(device_);
    ASSERT_TRUE(decoder.Init(file->settings, file->handle, file->demuxer.get(), 1));
    ASSERT_TRUE(decoder.HasSession());
    auto run = RunToEnd(decoder, *file, 0);
    // The decoder alone does not switch to software: it reports the failure and has delivered just
    // part of the frames. Carrying on is up to the media decoder, tested next.
    EXPECT_EQ(run.lastResult, kDecodeHardwareFailed);
    EXPECT_LT(run.frames.size(), expected.frames.size());
    decoder.Abort();
    decoder.Stop(true);
    file->demuxer->Close();
  }

  std::shared_ptr<FFmpegResource> resource = Opened("h264.mp4");
  ASSERT_TRUE(resource);
  auto settings = std::make_shared<FFmpegDecoderSettings>();
  settings->hwDec = DECODER_HARDWARE_VIDEOTOOLBOX;
  settings->graphicsMMP = true;
  std::shared_ptr<FileHandle> handle = resource->CreateFileHandle(resource->VideoStreams().at(0)->Index());
  // Checked before decoding, so that the opposite answer at the end can come from nothing but the
  // loss during this request.
  ASSERT_TRUE(handle->IsHardwareUsable(DECODER_HARDWARE_VIDEOTOOLBOX));
  auto output = std::make_shared<SourceFrameQueue>(4);
  std::vector<double> times;
  {
    MediaDecoder decoder;
    DecodeRanges ranges{{TimeKey(0), TimeKey(3000)}};
    ASSERT_TRUE(decoder.Start(1, resource, handle, settings, output, &ranges, DecodeOptions{}));
    // A frame with its flag set ends the loop and is not recorded, so times holds just the frames
    // popped before it.
    for (std::shared_ptr<MediaFrame> frame = output->Pop(1ULL); !frame->GetFlag(); frame = output->Pop(1ULL))
      times.push_back(frame->GetTime().Value());
  }
  DecodeSession::SimulateDeviceLossAfter(-1);
  // A frame lost or delivered twice at the switch to software would change the count; the times
  // that follow show that the order survived too.
  ASSERT_EQ(times.size(), expected.frames.size());
  for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], expected.frames[i].timeMs, 0.01) << i;
  // The mark stays on the handle after the media decoder is gone, which is how a later request
  // with the same handle can know of it.
  EXPECT_FALSE(handle->IsHardwareUsable(DECODER_HARDWARE_VIDEOTOOLBOX));
}

}  // namespace
