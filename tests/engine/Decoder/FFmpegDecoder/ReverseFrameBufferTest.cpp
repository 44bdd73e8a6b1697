/*
 * Checks a bounded frame queue that is open at both ends. Frames are pushed with rising time
 * stamps, so a stamp tells which frame was dropped or popped, and the last test shares one buffer
 * between two threads.
 */
#include "Decoder/FFmpegDecoder/ReverseFrameBuffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "Decoder/MediaFrame.h"

namespace {

std::shared_ptr<MediaFrame> ReverseFrameBufferFrameAt(int64_t pts) {
  auto frame = std::make_shared<MediaFrame>();
  frame->SetPts(Rational(1, 1000), pts);
  return frame;
}

TEST(ReverseFrameBufferTest, AFullBufferDropsTheOldestFrame) {
  ReverseFrameBuffer buffer(1000);
  // One push more than the capacity: stamp 0 is dropped, leaving 1 to 1000.
  for (int i = 0; i < 1001; ++i) buffer.Push(ReverseFrameBufferFrameAt(i));
  EXPECT_EQ(buffer.Size(), 1000u);
  EXPECT_EQ(buffer.Front()->GetPts(), 1);
  EXPECT_EQ(buffer.Back()->GetPts(), 1000);
}

TEST(ReverseFrameBufferTest, FramesLeaveFromEitherEndAndAnEmptyBufferAnswersNull) {
  ReverseFrameBuffer buffer(10);
  EXPECT_TRUE(buffer.IsEmpty());
  EXPECT_EQ(buffer.Front(), nullptr);
  EXPECT_EQ(buffer.Back(), nullptr);
  EXPECT_EQ(buffer.PopFront(), nullptr);
  EXPECT_EQ(buffer.PopBack(), nullptr);
  for (int i = 0; i < 4; ++i) buffer.Push(ReverseFrameBufferFrameAt(i));
  EXPECT_EQ(buffer.PopBack()->GetPts(), 3);
  EXPECT_EQ(buffer.PopFront()->GetPts(), 0);
  EXPECT_EQ(buffer.Size(), 2u);
  buffer.Clear();
  EXPECT_TRUE(buffer.IsEmpty());
}

TEST(ReverseFrameBufferTest, ClearingFromAnotherThreadWhileFillingIsSafe) {
  ReverseFrameBuffer buffer(100);
  std::thread filler([&] {
    for (int i = 0; i < 20000; ++i) {
      buffer.Push(ReverseFrameBufferFrameAt(i));
      // The result is ignored: a Clear may have come in since the push.
      buffer.PopBack();
      buffer.Push(ReverseFrameBufferFrameAt(i));
    }
  });
  for (int i = 0; i < 2000; ++i) buffer.Clear();
  filler.join();
  // What is left depends on how the threads interleaved, so just the upper bound holds.
  EXPECT_LE(buffer.Size(), 100u);
}

}  // namespace
