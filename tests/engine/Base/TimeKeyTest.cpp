/*
 * Checks how TimeKey, a time in milliseconds, converts to whole units and to frame numbers.
 */
#include "Base/TimeKey.h"

#include <gtest/gtest.h>

namespace {

TEST(TimeKeyTest, ConversionsRoundHalfAwayFromZero) {
  EXPECT_EQ(TimeKey(2.5).ToMilliseconds(), 3);
  EXPECT_EQ(TimeKey(-2.5).ToMilliseconds(), -3);
  EXPECT_EQ(TimeKey(-0.0004).ToMilliseconds(), 0);
  EXPECT_EQ(TimeKey(1500.0).ToSeconds(), 2);
  EXPECT_EQ(TimeKey(-1499.0).ToSeconds(), -1);
  // 40.0005 ms is 40000.5 microseconds, a half that rounds up to 40001.
  EXPECT_EQ(TimeKey(40.0005).ToMicroseconds(), 40001);
  EXPECT_EQ(TimeKey(-40.0005).ToMicroseconds(), -40001);
  EXPECT_EQ(TimeKey(33.3333333).ToMicroseconds(), 33333);
}

TEST(TimeKeyTest, FrameConversionsFollowTheFrameGrid) {
  EXPECT_EQ(TimeKey::FromFrame(3, 25.0).Value(), 120.0);
  EXPECT_EQ(TimeKey::FromFrame(3, TimeKey(40.0)).Epsilon(), 0.0005);
  // Frames are cut, not rounded, apart from a small tolerance: 119.9 / 40 is 2.9975 and gives 2,
  // while 119.9999999999 counts as 3.
  EXPECT_EQ(TimeKey(119.9999999999).ToFrame(25.0), 3);
  EXPECT_EQ(TimeKey(119.9).ToFrame(25.0), 2);
  EXPECT_EQ(TimeKey(119.9).AlignToFrame(25.0).Value(), 80.0);
  EXPECT_EQ(TimeKey(1001.0).ToFrame(TimeKey(1000.0 / 30.0)), 30);
  // -39 / 40 is -0.975 and goes toward zero, not down to -1.
  EXPECT_EQ(TimeKey(-39.0).ToFrame(25.0), 0);
}

}  // namespace
