// The simple source and simple decoder over a real decode of a tiny 25 fps, 2 s testsrc2 clip.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Attribute/BlockAttribute/Block.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/BlockAttribute/IBlockDuration.h"
#include "Attribute/VideoAttribute.h"
#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "Decoder/VideoFrame.h"
#include "Decoder/VideoStream.h"
#include "Decoder/FrontEnd/SimpleDecoder.h"
#include "Decoder/FrontEnd/SimpleSource.h"
#include "Decoder/MediaFrame.h"
#include "Decoder/SourceFrameQueue.h"
#include "PlayerFixtures.h"

namespace {

// Frame times (ms) of serial until its end marker; acknowledges the serial at the first frame.
std::vector<double> DrainTimes(SimpleSource& source, uint64_t serial) {
  std::vector<double> times;
  for (;;) {
    std::shared_ptr<MediaFrame> frame = source.GetFrameQueue()->Pop(serial);
    if (!frame || frame->GetFlag()) break;
    if (times.empty()) source.Acknowledge(serial);
    times.push_back(frame->GetTime().Value());
  }
  return times;
}

// The pipeline starts at the key frame at or before the start (one every 480 ms in the clip),
// or decodes on from where it stands when the start lies ahead, and at least to the end.
void ExpectCovers(const std::vector<double>& times, double from, double to, bool fromKeyFrame = true) {
  ASSERT_FALSE(times.empty());
  EXPECT_LE(times.front(), from + 1.0);
  if (fromKeyFrame) {
    EXPECT_GT(times.front(), from - 481.0);
  }
  EXPECT_GE(times.back(), to - 1.0);
}

SimpleDecoder::Target TargetOf(std::shared_ptr<SimpleSource> source, uint64_t serial, double start, double end) {
  SimpleDecoder::Target target;
  target.source = std::move(source);
  target.serial = serial;
  target.start = TimeKey(start);
  target.end = TimeKey(end);
  return target;
}

}  // namespace

TEST(SimpleDecoderTest, RequestsAreClampedToTheBlockAndEndWithTheirMarker) {
  struct Case {
    const char* name;
    double start, end;
    double from, to;  // the range the request is clamped to, ms
  };
  const Case cases[] = {
      {"end 0 decodes to the end", 0, 0, 0, 1960},
      {"negative start becomes 0", -500, 400, 0, 400},
      {"end beyond the block is cut", 1500, 99999, 1500, 1960},
      {"start beyond the end becomes the end", 1800, 1000, 1000, 1000},
  };
  auto source = VideoSource();
  ASSERT_TRUE(source);
  SimpleDecoder decoder(0);
  uint64_t serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++serial;
    decoder.Seek(TargetOf(source, serial, c.start, c.end));
    decoder.Resume();
    ASSERT_TRUE(source->WaitRequest(serial));
    std::vector<double> times = DrainTimes(*source, serial);
    ExpectCovers(times, c.from, c.to);
    EXPECT_TRUE(Eventually([&] { return decoder.GetState() == 1; }));
  }
}

TEST(SimpleDecoderTest, OnlyTheNewestOfTheQueuedRequestsIsDecoded) {
  auto source = VideoSource();
  ASSERT_TRUE(source);
  SimpleDecoder decoder(0);
  decoder.Seek(TargetOf(source, 1, 0, 0));
  // The video decoder now waits for serial 1 to be acknowledged; the next seeks queue up.
  ASSERT_TRUE(Eventually([&] { return source->RequestedSerial() == 1; }));
  decoder.Seek(TargetOf(source, 2, 200, 0));
  decoder.Seek(TargetOf(source, 3, 400, 0));
  decoder.Seek(TargetOf(source, 4, 800, 1000));
  decoder.Resume();
  source->Acknowledge(1);

  // The superseded requests end without a frame; the consumer's wait for them returns at once.
  for (uint64_t stale : {2u, 3u}) {
    SCOPED_TRACE(stale);
    EXPECT_TRUE(source->GetFrameQueue()->Pop(stale)->GetFlag());
  }
  ASSERT_TRUE(source->WaitRequest(4));
  std::vector<double> times = DrainTimes(*source, 4);
  ExpectCovers(times, 800, 1000, false);
}

// Matroska files cut short keep no index, and their video starts 23 ms after their sound: a request
// at 0 (what selecting the file asks) gets the first picture, not an empty frame after seeking
// back in vain.
TEST(SimpleDecoderTest, ACutFileDeliversItsFirstPictureAtZero) {
  for (const char* fixture : {"one-key-cut.mkv", "video-7600ms-cut.mkv"}) {
    SCOPED_TRACE(fixture);
    auto source = VideoSource(fixture);
    ASSERT_TRUE(source);
    SimpleDecoder decoder(0);
    decoder.Seek(TargetOf(source, 1, 0, 200));
    decoder.Resume();
    ASSERT_TRUE(source->WaitRequest(1));
    std::shared_ptr<MediaFrame> first = source->GetFrameQueue()->Pop(1);
    ASSERT_TRUE(first);
    ASSERT_FALSE(first->GetFlag()) << "no frame";
    source->Acknowledge(1);
    auto picture = std::dynamic_pointer_cast<VideoFrame>(first);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Width(), 64);
    EXPECT_NEAR(picture->GetTime().Value(), 0.0, 1.0);
    std::vector<double> rest = DrainTimes(*source, 1);
    ASSERT_FALSE(rest.empty());
    EXPECT_GE(rest.back(), 199.0);
  }
}

TEST(SimpleDecoderTest, ARequestThatCannotStartEndsAtOnce) {
  auto source = std::make_shared<SimpleSource>(nullptr);  // no attribute, no stream
  auto real = VideoSource();
  ASSERT_TRUE(real);
  source->SetAttributes(nullptr, real->GetBlockDuration());
  SimpleDecoder decoder(1);
  decoder.Seek(TargetOf(source, 7, 0, 0));
  EXPECT_TRUE(source->GetFrameQueue()->Pop(7)->GetFlag());
  // The consumer finds the serial done.
  EXPECT_FALSE(source->WaitRequest(7));

  // Neither a seek without a source nor a resume before any seek starts anything.
  SimpleDecoder idle(0);
  idle.Seek(SimpleDecoder::Target{});
  idle.Resume();
  EXPECT_FALSE(idle.IsRunning());
}

TEST(SimpleSourceTest, WaitRequestCountsEverySerialBelowTheAskedOneAsTaken) {
  SimpleSource source(nullptr);
  source.RaiseRequest(1);
  EXPECT_TRUE(source.WaitRequest(1));
  EXPECT_EQ(source.RequestedSerial(), 1u);
  source.RaiseRequest(2);
  auto waiter = std::async(std::launch::async, [&] { return source.WaitRequest(5); });
  ASSERT_TRUE(Eventually([&] { return source.RequestedSerial() == 4; }));
  source.RaiseRequest(5);
  EXPECT_TRUE(waiter.get());
  source.Reset();
  EXPECT_EQ(source.RequestedSerial(), 0u);
}

TEST(SimpleSourceTest, DisableWakesTheDecoderAndTheConsumer) {
  auto source = VideoSource();
  ASSERT_TRUE(source);
  SimpleDecoder decoder(0);
  decoder.Seek(TargetOf(source, 1, 0, 0));
  ASSERT_TRUE(Eventually([&] { return source->RequestedSerial() == 1; }));
  decoder.Seek(TargetOf(source, 2, 500, 0));
  auto consumer = std::async(std::launch::async, [&] { return source->WaitRequest(3); });
  source->Disable();
  EXPECT_FALSE(consumer.get());
  // The decoder, no longer held by serial 1, took serial 2 (which the disabled queue ends).
  EXPECT_TRUE(Eventually([&] { return source->RequestedSerial() >= 2; }));
  decoder.Stop();
}

TEST(SimpleDecoderTest, StopAndDestructionDoNotWaitForAnAcknowledgementThatNeverComes) {
  auto source = VideoSource();
  ASSERT_TRUE(source);
  {
    SimpleDecoder decoder(0);
    decoder.Seek(TargetOf(source, 1, 0, 0));
    ASSERT_TRUE(Eventually([&] { return source->RequestedSerial() == 1; }));
    decoder.Stop();
    EXPECT_FALSE(decoder.IsRunning());
    // A later seek runs again.
    decoder.Seek(TargetOf(source, 2, 0, 0));
    ASSERT_TRUE(Eventually([&] { return source->RequestedSerial() == 2; }));
  }  // destroyed while waiting for serial 2's acknowledgement
  SUCCEED();
}
