/*
 * Checks what a frame reports about its time, size and flags, and who holds its texture. Time
 * comes from the presentation stamp unless an explicit time is set; size comes from the texture,
 * then from the attached stream, and is -1 without either. Replacing a texture or destroying the
 * frame that holds it hands it back to the pool, which resets it, while taking or swapping moves
 * it on untouched. Tests with textures run on the GL fixture.
 */
#include "Decoder/MediaFrame.h"

#include <gtest/gtest.h>

#include <any>
#include <memory>

#include "Decoder/AudioFrame.h"
#include "Decoder/VideoFrame.h"
#include "Decoder/VideoStream.h"
#include "engine/OpenGL/GLTestSupport.h"

namespace {

TEST(MediaFrameTest, TimeComesFromThePtsUnlessAnExplicitTimeIsHeld) {
  auto frame = std::make_shared<MediaFrame>();
  // 90 ticks of 1/30 s are 3 s, reported as 3000 ms.
  frame->SetPts(Rational(1, 30), 90);
  EXPECT_EQ(frame->GetPts(), 90);
  EXPECT_DOUBLE_EQ(frame->GetTime().Value(), 3000.0);

  frame->SetTime(TimeKey(500.0));
  EXPECT_DOUBLE_EQ(frame->GetTime().Value(), 500.0);
  // Passing true skips the held time and computes from the stamp again.
  EXPECT_DOUBLE_EQ(frame->GetTime(true).Value(), 3000.0);
}

TEST(MediaFrameTest, EndMarkersAreFlaggedFramesOfTheirOwnKind) {
  std::shared_ptr<MediaFrame> plain = MediaFrame::CreateEnd();
  std::shared_ptr<MediaFrame> video = VideoFrame::CreateEnd();
  std::shared_ptr<MediaFrame> audio = AudioFrame::CreateEnd();
  EXPECT_TRUE(plain->GetFlag());
  EXPECT_TRUE(video->GetFlag());
  EXPECT_TRUE(audio->GetFlag());
  EXPECT_NE(std::dynamic_pointer_cast<VideoFrame>(video), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<AudioFrame>(audio), nullptr);
  EXPECT_EQ(std::dynamic_pointer_cast<VideoFrame>(plain), nullptr);

  auto content = std::make_shared<VideoFrame>();
  EXPECT_FALSE(content->GetFlag());
  content->SetFlag();
  EXPECT_TRUE(content->GetFlag());
}

TEST(VideoFrameTest, FrameWithoutTextureOrStreamHasNoSizeOrOrientation) {
  auto frame = std::make_shared<VideoFrame>();
  EXPECT_EQ(frame->Width(), -1);
  EXPECT_EQ(frame->Height(), -1);
  EXPECT_EQ(frame->Rotation(), 0);
  EXPECT_FALSE(frame->IsVflip());
  EXPECT_EQ(frame->ColorParams(), nullptr);
  EXPECT_FALSE(frame->IsTexture());
  // With no texture there is no fence to wait for, so the frame counts as ready.
  EXPECT_TRUE(frame->IsTextureReady());
}

class MediaFrameTestVideoStream : public VideoStream {
 public:
  // Sets the inherited fields directly, so a test gets a stream of known geometry without opening
  // media.
  MediaFrameTestVideoStream(int width, int height, int rotation, bool vflip) {
    width_ = width;
    height_ = height;
    rotation_ = rotation;
    vflip_ = vflip;
  }
  bool IsAVStream() const override { return true; }
};

// Frames holding real textures of a lent device's pool.
class VideoFrameTextureTest : public GLTest {
 protected:
  Texture2D* Texture(int width, int height, ImagePixelFormat format) {
    Texture2D* texture = NewTexture();
    // EXPECT rather than ASSERT, because a fatal googletest assertion needs a function that
    // returns void.
    EXPECT_TRUE(texture->Create(width, height, format));
    return texture;
  }
};

TEST_F(VideoFrameTextureTest, FrameWithoutTextureTakesTheStreamsDisplaySize) {
  auto frame = std::make_shared<VideoFrame>();
  // A rotation of 90 swaps the stored 1920x1080, so the frame reports 1080 wide and 1920 high.
  frame->SetVideoStream(std::make_shared<MediaFrameTestVideoStream>(1920, 1080, 90, true));
  EXPECT_EQ(frame->Width(), 1080);
  EXPECT_EQ(frame->Height(), 1920);
  EXPECT_EQ(frame->Rotation(), 90);
  EXPECT_TRUE(frame->IsVflip());
  EXPECT_EQ(frame->ColorParams(), nullptr);

  // A texture's size wins over the stream's.
  frame->SetTexture(Texture(32, 16, PIXEL_FORMAT_RGBA));
  EXPECT_EQ(frame->Size(), PairF(32.0, 16.0));
}

TEST(VideoFrameTest, NamedFlagsKeepTheirTypeAndDefault) {
  auto frame = std::make_shared<VideoFrame>();
  EXPECT_FALSE(frame->Flag<bool>("LastValidFrame", false));
  frame->SetFlag<bool>("LastValidFrame", true);
  EXPECT_TRUE(frame->Flag<bool>("LastValidFrame", false));
  frame->SetFlag<bool>("LastValidFrame", false);
  // The stored false wins over the default true: the default counts when the name is absent, not
  // when the value is false.
  EXPECT_FALSE(frame->Flag<bool>("LastValidFrame", true));
  // Values are held as std::any, so reading with another type than the one stored throws instead
  // of converting or using the default.
  EXPECT_THROW(frame->Flag<int>("LastValidFrame", 0), std::bad_any_cast);
  // The named flags leave the end-marker flag alone.
  EXPECT_FALSE(frame->GetFlag());
}

TEST_F(VideoFrameTextureTest, CopyPropertiesCopiesTimesAndFlagsButNotTheMarkerOrTexture) {
  // The true makes the source an end marker, so the copy's clear flag proves that the marker is
  // left out.
  auto source = std::make_shared<VideoFrame>(true);
  source->SetPts(Rational(1, 1000), 40);
  source->SetKeyFrame(true);
  source->SetContinuous(true);
  source->SetTime(TimeKey(123.0));
  source->SetFlag<bool>("LastValidFrame", true);
  source->SetTexture(Texture(4, 2, PIXEL_FORMAT_RGBA));

  auto copy = std::make_shared<VideoFrame>();
  copy->CopyProperties(*source);
  EXPECT_EQ(copy->GetPts(), 40);
  EXPECT_TRUE(copy->IsKeyFrame());
  EXPECT_TRUE(copy->IsContinuous());
  EXPECT_DOUBLE_EQ(copy->GetTime().Value(), 123.0);
  // Both times travel: the held 123 ms and the stamp, 40 ticks of 1/1000 s, which gives 40 ms.
  EXPECT_DOUBLE_EQ(copy->GetTime(true).Value(), 40.0);
  EXPECT_TRUE(copy->Flag<bool>("LastValidFrame", false));
  EXPECT_FALSE(copy->GetFlag());
  EXPECT_FALSE(copy->HasTexture());

  // The time key is a copy: a later change of the source does not reach the copy.
  source->SetTime(TimeKey(7.0));
  EXPECT_DOUBLE_EQ(copy->GetTime().Value(), 123.0);
}

TEST_F(VideoFrameTextureTest, TextureSizeIsTheFrameSize) {
  Texture2D* texture = Texture(64, 48, PIXEL_FORMAT_RGBA);
  auto frame = std::make_shared<VideoFrame>();
  frame->SetTexture(texture);
  EXPECT_TRUE(frame->HasTexture());
  EXPECT_TRUE(frame->IsTexture());
  EXPECT_EQ(frame->Width(), 64);
  EXPECT_EQ(frame->Height(), 48);
  EXPECT_EQ(frame->Size(), PairF(64.0, 48.0));
  EXPECT_TRUE(frame->IsTextureReady());
  EXPECT_EQ(frame->TakeTexture(), texture);
  EXPECT_FALSE(frame->HasTexture());
  // Taken, not given back.
  EXPECT_EQ(texture->Width(), 64);
  // After TakeTexture no frame will hand the texture back, so the test resets it itself.
  texture->Reset();
}

TEST_F(VideoFrameTextureTest, ReplacingOrDroppingATextureGivesTheOldOneBack) {
  Texture2D* first = Texture(8, 8, PIXEL_FORMAT_RGBA);
  Texture2D* second = Texture(16, 16, PIXEL_FORMAT_RGB24);
  {
    // The inner scope ends the frame's life, so the hand-back of second on destruction can be
    // checked after it.
    auto frame = std::make_shared<VideoFrame>();
    frame->SetTexture(first);
    frame->SetTexture(second);
    EXPECT_EQ(first->Width(), 0);  // reset by the pool hand-back
    EXPECT_EQ(frame->Texture(), second);
  }
  EXPECT_EQ(second->Width(), 0);
  // second was made as RGB24; RGBA here shows that the reset also restores the format.
  EXPECT_EQ(second->PixelFormat(), PIXEL_FORMAT_RGBA);
}

TEST_F(VideoFrameTextureTest, SwapTexturesExchangesWithoutGivingBack) {
  Texture2D* texture = Texture(8, 4, PIXEL_FORMAT_RGBA);
  auto holder = std::make_shared<VideoFrame>();
  auto empty = std::make_shared<VideoFrame>();
  holder->SetTexture(texture);
  holder->SwapTextures(empty);
  EXPECT_FALSE(holder->HasTexture());
  EXPECT_EQ(empty->Texture(), texture);
  EXPECT_EQ(texture->Width(), 8);
}

TEST_F(VideoFrameTextureTest, TextureTagIsSetOnlyOnVideoFramesWithATexture) {
  Texture2D* texture = Texture(2, 2, PIXEL_FORMAT_RGBA);
  auto frame = std::make_shared<VideoFrame>();
  // Static, because the texture keeps the pointer and not a copy of the text: the last check
  // compares addresses.
  static const char kTag[] = "decoder";
  VideoFrame::SetTextureTag(frame, kTag);
  frame->SetTexture(texture);
  VideoFrame::SetTextureTag(std::make_shared<MediaFrame>(), kTag);
  EXPECT_STREQ(texture->Tag(), "test");
  VideoFrame::SetTextureTag(frame, kTag);
  EXPECT_EQ(texture->Tag(), kTag);
}

TEST_F(VideoFrameTextureTest, FencingWaitsForTheGPUAndLeavesTheTextureReady) {
  auto frame = std::make_shared<VideoFrame>();
  frame->SetTexture(Texture(4, 4, PIXEL_FORMAT_RGBA));
  EXPECT_TRUE(frame->FenceTexture());
  EXPECT_TRUE(frame->Texture()->HasFence());
  // WaitTexture also removes the fence, so it must come after the check for one.
  EXPECT_TRUE(frame->WaitTexture());
  EXPECT_FALSE(frame->Texture()->HasFence());
  EXPECT_TRUE(frame->IsTextureReady());
}

}  // namespace
