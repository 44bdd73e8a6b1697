/*
 * Checks that a queue of indexed frames hands them out by index or in turn and answers with an end
 * marker, not null, once an index is done or the queue is disabled. Pop has one form for an index
 * and one for a pointer that receives it.
 */
#include "Decoder/SourceFrameQueue.h"

#include <gtest/gtest.h>

#include <memory>

#include "Decoder/VideoFrame.h"

namespace {

TEST(SourceFrameQueueTest, FramesComeBackByIndex) {
  SourceFrameQueue queue(4);
  auto a = std::make_shared<VideoFrame>();
  auto b = std::make_shared<VideoFrame>();
  EXPECT_TRUE(queue.Push(7, a));
  EXPECT_TRUE(queue.Push(8, b));
  // Asking for 8 drops the frame of 7, which nobody wants any more.
  EXPECT_EQ(queue.Pop(8ull), b);
  EXPECT_TRUE(queue.Empty());
}

TEST(SourceFrameQueueTest, BlockingPopReportsTheFrameIndex) {
  SourceFrameQueue queue(4);
  auto frame = std::make_shared<VideoFrame>();
  queue.Push(3, frame);
  unsigned long long index = 99;
  EXPECT_EQ(queue.Pop(&index), frame);
  EXPECT_EQ(index, 3u);
}

TEST(SourceFrameQueueTest, CompletedIndicesAndDisabledQueuesGiveEndMarkersNeverNull) {
  SourceFrameQueue queue(4);
  // PushEnd(5) marks index 5 as done and also the ones before it, so a late frame for 4 is
  // refused.
  queue.PushEnd(5);
  std::shared_ptr<MediaFrame> end = queue.Pop(5ull);
  ASSERT_NE(end, nullptr);
  EXPECT_TRUE(end->GetFlag());
  EXPECT_FALSE(queue.Push(4, std::make_shared<VideoFrame>()));  // index already done

  queue.SetEnabled(false);
  // A disabled queue reports index 0, and starting from 99 shows that it was written.
  unsigned long long index = 99;
  std::shared_ptr<MediaFrame> disabled = queue.Pop(&index);
  ASSERT_NE(disabled, nullptr);
  EXPECT_TRUE(disabled->GetFlag());
  EXPECT_EQ(index, 0u);
  EXPECT_TRUE(queue.Pop(nullptr)->GetFlag());
}

TEST(SourceFrameQueueTest, SourceFramesCarryTheirIndexAndFrame) {
  auto frame = std::make_shared<MediaFrame>();
  SourceFrameQueue::SourceFrame source(11, frame);
  EXPECT_EQ(source.GetIndex(), 11u);
  EXPECT_EQ(source.frame, frame);
  EXPECT_FALSE(source.GetFlag());
  SourceFrameQueue::SourceFrame empty;
  EXPECT_EQ(empty.frame, nullptr);
  EXPECT_FALSE(empty.GetFlag());
}

}  // namespace
