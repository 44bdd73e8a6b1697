/*
 * Exercises a bounded cache of frames ordered by timestamp that can be replayed. Push fills it and
 * discards the lowest timestamps when it is full; Seek or Rewind places a cursor, and Next then
 * hands out frames from there until it returns null. A new Push ends a running replay.
 */
#include "Decoder/FFmpegDecoder/FrameCache.h"

#include <gtest/gtest.h>

#include <memory>

#include "Decoder/MediaFrame.h"

namespace {

std::shared_ptr<MediaFrame> FrameAt(int64_t pts) {
  auto frame = std::make_shared<MediaFrame>();
  frame->SetPts(Rational(1, 1000), pts);
  return frame;
}

// Null maps to -100, which no pushed frame uses and which also differs from the -1 of an empty
// cache.
int64_t PtsOf(const std::shared_ptr<MediaFrame>& frame) { return frame ? frame->GetPts() : -100; }

TEST(FrameCacheTest, AFullCacheDropsTheLowestPtsFirst) {
  FrameCache cache(16);
  EXPECT_EQ(cache.FirstPts(), -1);
  EXPECT_EQ(cache.LastPts(), -1);
  // Twenty frames from 0 to 760 go into 16 places, so 0, 40, 80 and 120 are dropped and 160
  // becomes the first.
  for (int i = 0; i < 20; ++i) cache.Push(FrameAt(i * 40));
  EXPECT_EQ(cache.Size(), 16u);
  EXPECT_EQ(cache.FirstPts(), 4 * 40);
  EXPECT_EQ(cache.LastPts(), 19 * 40);
}

TEST(FrameCacheTest, ADuplicatePtsKeepsTheEarlierFrame) {
  FrameCache cache(4);
  auto first = FrameAt(40);
  cache.Push(first);
  cache.Push(FrameAt(40));
  cache.Push(nullptr);
  EXPECT_EQ(cache.Size(), 1u);
  ASSERT_TRUE(cache.Seek(40));
  EXPECT_EQ(cache.Next(), first);
}

TEST(FrameCacheTest, SeekPlacesTheCursorForReplay) {
  struct Case {
    const char* name;
    int64_t target;
    bool found;
    std::vector<int64_t> replay;  // what Next gives until null
  };
  // Seeking past the end returns false yet still moves the cursor to the last frame, so the result
  // alone does not tell whether Next has something to give.
  const Case cases[] = {
      {"exact frame", 80, true, {80, 120}},
      {"between two frames takes the earlier", 100, true, {80, 120}},
      {"first frame", 0, true, {0, 40, 80, 120}},
      {"beyond the last frame stays on the last", 500, false, {120}},
      {"before the first frame moves nothing", -1, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameCache cache(16);
    for (int64_t pts : {0, 40, 80, 120}) cache.Push(FrameAt(pts));
    EXPECT_EQ(cache.Seek(c.target), c.found);
    std::vector<int64_t> replay;
    while (auto frame = cache.Next()) replay.push_back(frame->GetPts());
    EXPECT_EQ(replay, c.replay);
  }
}

TEST(FrameCacheTest, PushEndsAReplayUntilTheNextSeek) {
  FrameCache cache(16);
  for (int64_t pts : {0, 40, 80}) cache.Push(FrameAt(pts));
  ASSERT_TRUE(cache.Seek(0));
  EXPECT_EQ(PtsOf(cache.Next()), 0);
  cache.Push(FrameAt(120));
  EXPECT_EQ(cache.Next(), nullptr);
  cache.Rewind();
  EXPECT_EQ(PtsOf(cache.Next()), 0);
}

TEST(FrameCacheTest, DisablingDropsTheFramesAndRefusesNewOnes) {
  FrameCache cache(16);
  cache.Push(FrameAt(0));
  cache.SetEnabled(false);
  EXPECT_TRUE(cache.IsEmpty());
  cache.Push(FrameAt(40));
  EXPECT_TRUE(cache.IsEmpty());
  EXPECT_FALSE(cache.Seek(40));
  cache.SetEnabled(true);
  cache.Push(FrameAt(40));
  EXPECT_TRUE(cache.Seek(40));
  EXPECT_EQ(PtsOf(cache.Next()), 40);
}

TEST(FrameCacheTest, ClearEmptiesTheCacheAndASmallerCapacityTrimsAtTheNextPush) {
  FrameCache cache(8);
  for (int i = 0; i < 8; ++i) cache.Push(FrameAt(i));
  // The new limit takes effect with the following Push: of the timestamps 0 to 8 only 6, 7 and 8
  // remain.
  cache.SetCapacity(3);
  cache.Push(FrameAt(8));
  EXPECT_EQ(cache.Size(), 3u);
  EXPECT_EQ(cache.FirstPts(), 6);
  cache.Clear();
  EXPECT_TRUE(cache.IsEmpty());
  EXPECT_EQ(cache.Next(), nullptr);
}

}  // namespace
