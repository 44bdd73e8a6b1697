/*
 * Checks that drawing a cached coverage mask matches filling the same path directly, and that the
 * mask cache builds, keeps and drops entries as expected. The first test draws one shape both ways
 * on separate canvases and compares dirty boxes and pixels; the second drives the cache through
 * hits, an empty path and overflow.
 */
#include "canvas/AlphaMask.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "canvas/Canvas2D.h"

namespace {

canvas::Path Shape(double dx, double dy) {
  canvas::Path path;
  path.MoveTo(dx + 3.3, dy + 2.1);
  path.LineTo(dx + 30.7, dy + 8.4);
  path.QuadTo(dx + 20.0, dy + 30.0, dx + 5.5, dy + 25.25);
  path.Close();
  path.AddCircle(dx + 24.0, dy + 24.0, 6.5);  // overlaps: non-zero winding fills it once
  return path;
}

TEST(AlphaMaskTest, AMaskDrawsWhatFillingThePathDraws) {
  const canvas::Colour colour{0.2, 0.6, 1.0, 0.8};
  for (int x : {0, 17}) {
    for (int y : {0, 5}) {
      canvas::Canvas2D filled(64, 48), masked(64, 48);
      filled.FillPath(Shape(x, y), colour, true);
      // The mask is built from the shape at the origin and moved only by FillMask, so one mask has
      // to serve every offset.
      std::shared_ptr<canvas::AlphaMask> mask = canvas::AlphaMask::FromPath(Shape(0, 0));
      ASSERT_TRUE(mask);
      masked.FillMask(mask, x, y, colour);
      const canvas::Box a = filled.Dirty(), b = masked.Dirty();
      EXPECT_LE(b.x, a.x);
      EXPECT_LE(b.y, a.y);
      EXPECT_GE(b.x + b.width, a.x + a.width);
      EXPECT_GE(b.y + b.height, a.y + a.height);
      int worst = 0;
      for (int row = 0; row < 48; ++row) {
        for (int i = 0; i < 64 * 4; ++i) {
          // Compares raw channel bytes; a difference of 1 is allowed for rounding.
          worst = std::max(worst, std::abs(filled.Pixels()[row * filled.Stride() + i] -
                                           masked.Pixels()[row * masked.Stride() + i]));
        }
      }
      EXPECT_LE(worst, 1) << x << "," << y;
    }
  }
}

TEST(AlphaMaskTest, TheCacheMakesEachKeyOnce) {
  canvas::AlphaMaskCache cache(2);
  int made = 0;
  auto make = [&made] {
    ++made;
    return Shape(0, 0);
  };
  auto first = cache.Get(7, make);
  EXPECT_EQ(cache.Get(7, make), first);
  EXPECT_EQ(made, 1);
  // Path point (24, 24) is the circle's centre; subtracting Left and Top turns it into mask
  // coordinates.
  EXPECT_EQ(first->CoverageAt(-first->Left() + 24, -first->Top() + 24), 255);  // inside the circle
  EXPECT_EQ(first->CoverageAt(-1, 0), 0);

  EXPECT_EQ(cache.Get(8, [] { return canvas::Path(); }), nullptr);  // covers nothing
  // The null result for key 8 takes a slot too, next to key 7.
  EXPECT_EQ(cache.Size(), 2u);
  cache.Get(9, make);  // past capacity: starts again
  EXPECT_EQ(cache.Size(), 1u);
  EXPECT_EQ(made, 2);
}

}  // namespace
