#include "Decoder/FFmpegDecoder/FitEvenSize.h"

#include <gtest/gtest.h>

namespace {

TEST(FitEvenSizeTest, FitsIntoTheLimitsAndEvensTheSides) {
  struct Case {
    int maxWidth, maxHeight, width, height;
    bool changed;
    int expectedWidth, expectedHeight;
  };
  const Case cases[] = {
      {1920, 1080, 3840, 2160, true, 1920, 1080},
      {1920, 1080, 1280, 720, false, 1280, 720},   // fits
      {1920, 1080, 1920, 1080, false, 1920, 1080},  // equals the limits
      {0, 720, 1920, 1080, true, 1280, 720},        // only the height limited
      {1280, -1, 1920, 1080, true, 1280, 720},      // only the width limited
      {1280, -1, 640, 1080, false, 640, 1080},      // the free side may be any size
      {1280, 720, 1000, 1001, true, 720, 720},      // 719 wide, then evened
      {-1, -1, 1921, 1081, false, 1921, 1081},      // no limits: odd sizes stay
      {64, 48, 101, 75, true, 64, 48},              // 64 x 47 evened to 48
      {1920, 1080, 0, 1080, false, 0, 1080},
      {1920, 1080, 3840, -2, false, 3840, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " into " << c.maxWidth << "x" << c.maxHeight);
    int width = c.width, height = c.height;
    EXPECT_EQ(FitEvenSize(c.maxWidth, c.maxHeight, width, height), c.changed);
    EXPECT_EQ(width, c.expectedWidth);
    EXPECT_EQ(height, c.expectedHeight);
  }
}

}  // namespace
