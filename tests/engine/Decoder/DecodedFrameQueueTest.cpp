// The queue of decoded frames answers whether a time stamp lies within what it holds.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

#include "Decoder/MediaFrame.h"
#include "SecureThread/SecureQueue.h"

namespace {

void Fill(SecureQueue<MediaFrame>& queue, std::initializer_list<int64_t> stamps) {
  for (int64_t pts : stamps) {
    auto frame = std::make_shared<MediaFrame>();
    frame->SetPts(Rational(1, 1000), pts);
    queue.Push(frame);
  }
}

TEST(DecodedFrameQueueTest, EmptyQueueHoldsNoTime) {
  SecureQueue<MediaFrame> queue;
  EXPECT_FALSE(queue.IsPtsWithin(0));
}

TEST(DecodedFrameQueueTest, QueuedTimesAreFoundInRisingAndFallingOrder) {
  struct Case {
    int64_t pts;
    bool within;
  } cases[] = {{5, false}, {10, true}, {25, true}, {33, true}, {40, true}, {41, false}};

  SecureQueue<MediaFrame> rising;  // as the decoder fills it
  Fill(rising, {10, 25, 40});
  SecureQueue<MediaFrame> falling;  // as reverse playback fills it
  Fill(falling, {40, 25, 10});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pts);
    EXPECT_EQ(rising.IsPtsWithin(c.pts), c.within);
    EXPECT_EQ(falling.IsPtsWithin(c.pts), c.within);
  }

  SecureQueue<MediaFrame> single;
  Fill(single, {7});
  EXPECT_TRUE(single.IsPtsWithin(7));
  EXPECT_FALSE(single.IsPtsWithin(8));
}

}  // namespace
