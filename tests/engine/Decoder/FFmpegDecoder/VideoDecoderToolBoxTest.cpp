#include "Decoder/FFmpegDecoder/Video/VideoDecoderToolBox.h"

#include <gtest/gtest.h>

#include "DecoderRunSupport.h"
#include "engine/OpenGL/GLTestSupport.h"
#include "support/MediaFixtures.h"

namespace {

using decodetest::OpenFile;
using decodetest::RunToEnd;

// The mapping thread binds the device itself: the test thread lets go of it while decoding.
class VideoDecoderToolBoxTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    environment_.reset();
  }
  void TearDown() override {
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
    auto run = RunToEnd(decoder, *file, 0, true);
    EXPECT_EQ(run.lastResult, kDecodeEndOfStream);
    ASSERT_EQ(run.kept.size(), expected.frames.size());
    for (size_t i = 0; i < run.kept.size(); ++i) {
      auto video = std::dynamic_pointer_cast<VideoFrame>(run.kept[i]);
      ASSERT_TRUE(video && video->HasTexture()) << i;
      EXPECT_EQ(video->Texture()->PixelFormat(), PIXEL_FORMAT_YUV422P);
      EXPECT_EQ(video->Texture()->Width(), 64);
      EXPECT_EQ(video->Texture()->Height(), 48);
      EXPECT_NEAR(run.frames[i].timeMs, expected.frames[i].timeMs, 0.01) << i;
    }
    run.kept.clear();
    decoder.Abort();
    decoder.Stop(true);
    file->demuxer->Close();
  }
}

// MPEG-4 Part 2 has no session codec type and no VAAPI device opens here: software decoding.
TEST_F(VideoDecoderToolBoxTest, WithoutASessionFallsBackToSoftware) {
  auto file = OpenFile(MediaFixture("mpeg4.mp4"));
  ASSERT_TRUE(file);
  VideoDecoderToolBox decoder(device_);
  ASSERT_TRUE(decoder.Init(file->settings, file->handle, file->demuxer.get(), 1));
  EXPECT_FALSE(decoder.HasSession());
  EXPECT_FALSE(file->settings->graphicsMMP);
  EXPECT_FALSE(decoder.IsGPUFrameOutput());
  auto run = RunToEnd(decoder, *file, 0);
  EXPECT_EQ(run.lastResult, kDecodeEndOfStream);
  EXPECT_EQ(run.frames.size(), 25u);
  for (const auto& f : run.frames) EXPECT_FALSE(f.md5.empty());
  decoder.Stop(true);
  file->demuxer->Close();
}

}  // namespace
