/*
 * Draws fills, gradients, lines, shapes and texture passes into small targets and checks coverage,
 * colour and alpha by reading single pixels back. Target chooses what the next painter_ call draws
 * into, so it comes before each draw whose result must not mix with an earlier one. Positions are
 * passed as fractions of the target size, lengths in pixels. The first test is plain arithmetic on
 * RotatedCoverScale and uses no fixture.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "OpenGL/PlayerColorF.h"
#include "PainterTestSupport.h"

namespace {

using PrimitivesTest = PainterTest;

TEST(RotatedCoverScaleTest, TurnedRectanglesCoverTheTarget) {
  PairF s = RotatedCoverScale(PairF(1920, 1080), PairF(1920, 1080), 0.0f);
  EXPECT_DOUBLE_EQ(s.x.Value(), 1.0);
  EXPECT_DOUBLE_EQ(s.y.Value(), 1.0);
  s = RotatedCoverScale(PairF(1920, 1080), PairF(1920, 1080), 90.0f);
  // Turned by 90 degrees the rectangle is only 1080 wide, so it must grow by 1920 / 1080 to span
  // 1920; both axes grow alike.
  EXPECT_NEAR(s.x.Value(), 1920.0 / 1080.0, 1e-9);
  EXPECT_NEAR(s.y.Value(), 1920.0 / 1080.0, 1e-9);
  for (float angle : {45.0f, 10.0f, 135.0f}) {
    s = RotatedCoverScale(PairF(1920, 1080), PairF(1920, 1080), angle);
    EXPECT_GT(s.x.Value(), 1.0);
    // Every target corner lies inside the turned, scaled rectangle.
    const double radians = -angle * M_PI / 180.0;
    for (int sx : {-1, 1}) {
      for (int sy : {-1, 1}) {
        // The corners are turned back into the rectangle's own frame, where covering means staying
        // within its half sizes. At 45 degrees the corner (960, -540) gives |ry| = 1060.7, so the
        // height scale must reach about 1.96.
        const double x = sx * 960.0, y = sy * 540.0;
        const double rx = x * std::cos(radians) - y * std::sin(radians);
        const double ry = x * std::sin(radians) + y * std::cos(radians);
        EXPECT_LE(std::fabs(rx), s.x.Value() * 960.0 + 1e-6) << angle;
        EXPECT_LE(std::fabs(ry), s.y.Value() * 540.0 + 1e-6) << angle;
      }
    }
  }
}

TEST_F(PrimitivesTest, FillsAndGradientsCoverTheTarget) {
  Target(64, 32);
  painter_->DrawPureColor(PlayerColorF(0.25f, 0.5f, 0.75f, 1.0f));
  ExpectColor(ReadPixel(0, 0), {0.25f, 0.5f, 0.75f, 1.0f}, 0.002f);
  ExpectColor(ReadPixel(63, 31), {0.25f, 0.5f, 0.75f, 1.0f}, 0.002f);

  painter_->DrawGradiantColor(0, PlayerColorF(0, 0, 0, 1), PlayerColorF(1, 1, 1, 1));
  // Colours are taken at pixel centres, hence 0.5 / 64 and 63.5 / 64 instead of 0 and 1.
  EXPECT_NEAR(ReadPixel(0, 16)[0], 0.5f / 64, 0.01f);
  EXPECT_NEAR(ReadPixel(63, 16)[0], 63.5f / 64, 0.01f);
  painter_->DrawGradiantColor(90, PlayerColorF(0, 0, 0, 1), PlayerColorF(1, 1, 1, 1));
  // Turned counter-clockwise: the gradient now runs upwards.
  EXPECT_LT(ReadPixel(32, 1)[0], ReadPixel(32, 30)[0]);
  EXPECT_NEAR(ReadPixel(0, 16)[0], ReadPixel(63, 16)[0], 0.01f);
}

TEST_F(PrimitivesTest, AxisAlignedAndDiagonalLinesGetTheirThicknessAndBlending) {
  Target(64, 32);
  painter_->DrawLine(PairF(0.25, 0.5), PairF(0.75, 0.5), 2.0, 1.0, PairF(64, 32), PlayerColorF(1, 0, 0, 1));
  GLint source = 0;
  // The blend function stays set after the draw although blending itself is off again, so it still
  // tells which one the line used.
  glGetIntegerv(GL_BLEND_SRC_RGB, &source);
  EXPECT_EQ(source, GL_ONE);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  int rows = 0;
  for (int y = 0; y < 32; ++y) rows += ReadPixel(32, y)[3] > 0.0f ? 1 : 0;
  // The line's centre is y = 16: rows 15 and 16 are full, rows 14 and 17 hold the one-pixel soft
  // edge.
  EXPECT_EQ(rows, 4);
  EXPECT_NEAR(ReadPixel(32, 16)[3], 1.0f, 0.01f);
  EXPECT_NEAR(ReadPixel(32, 17)[3], 0.5f, 0.01f);
  EXPECT_EQ(ReadPixel(10, 16)[3], 0.0f);  // before the start point

  painter_->DrawLine(PairF(0.25, 0.25), PairF(0.75, 0.75), 2.0, 1.0, PairF(64, 32), PlayerColorF(1, 0, 0, 1));
  glGetIntegerv(GL_BLEND_SRC_RGB, &source);
  EXPECT_EQ(source, GL_SRC_ALPHA);
}

TEST_F(PrimitivesTest, DashedLinesRepeatDashAndGapFromTheStart) {
  // With 33 rows the line at 0.5 runs through y = 16.5, the centre of row 16.
  Target(64, 33);
  painter_->DrawDotLine(PairF(0.0, 0.5), PairF(1.0, 0.5), 4.0, 4.0, PairF(64, 33), PlayerColorF(1, 0, 0, 1),
                        PlayerColorF(0, 0, 1, 1));
  for (int x = 0; x < 24; ++x) {
    const RGBA pixel = ReadPixel(x, 16);
    const bool dash = (x % 8) < 4;
    EXPECT_NEAR(pixel[0], dash ? 1.0f : 0.0f, 0.01f) << x;
    EXPECT_NEAR(pixel[2], dash ? 0.0f : 1.0f, 0.01f) << x;
  }
  EXPECT_EQ(ReadPixel(5, 14)[3], 0.0f);
}

TEST_F(PrimitivesTest, ShapesArePlacedAtTheirCentreWithSoftEdges) {
  Target(64, 32);
  painter_->DrawRect(PairF(0.5, 0.5), 10.0f, 6.0f, 0.0, 1.0, PairF(64, 32), PlayerColorF(0, 1, 0, 1));
  int opaque = 0;
  for (int x = 0; x < 64; ++x) opaque += ReadPixel(x, 16)[3] > 0.99f ? 1 : 0;
  // Centred on x = 32 with width 10, the full columns are 27 to 36.
  EXPECT_EQ(opaque, 10);
  // The soft pixel beside the edge has alpha 0.5, stored as 0.5 x 0.5 under alpha blending.
  EXPECT_NEAR(ReadPixel(26, 16)[3], 0.25f, 0.01f);

  // A new target, since the rectangle covered (32, 16), which must read 0 for both the point and
  // the ring.
  Target(64, 32);
  painter_->DrawPoint(PairF(0.25, 0.5), 5.0, PairF(64, 32), 1.0f, 1.0f, 0.0f);
  EXPECT_NEAR(ReadPixel(16, 16)[3], 1.0f, 0.01f);
  EXPECT_EQ(ReadPixel(16, 23)[3], 0.0f);
  EXPECT_EQ(ReadPixel(32, 16)[3], 0.0f);

  Target(64, 32);
  painter_->DrawRing(PairF(0.5, 0.5), 8.0, 4.0, 1.0, PairF(64, 32), PlayerColorF(1, 1, 1, 1));
  EXPECT_EQ(ReadPixel(32, 16)[3], 0.0f);          // the hole
  EXPECT_GT(ReadPixel(32 + 8, 16)[3], 0.9f);      // on the ring
  EXPECT_EQ(ReadPixel(32 + 12, 16)[3], 0.0f);     // outside
}

TEST_F(PrimitivesTest, TexturePassesScaleAlphaAndTurnGreyIntoAlpha) {
  Texture2D* grey = Solid(2, 2, {255, 255, 255, 255});
  Target(2, 2);
  painter_->RenderTransparent(grey->TextureId(0), 0.5f);
  // Only alpha is scaled; the colour stays 1, so the result is not premultiplied.
  ExpectColor(ReadPixel(0, 0), {1, 1, 1, 0.5f}, 0.002f);
  Texture2D* red = Solid(2, 2, {255, 0, 0, 255});
  painter_->RenderGrayToAlpha(red->TextureId(0));
  // Pure red counts for 0.2126 of the grey value, which becomes the alpha of a black pixel.
  ExpectColor(ReadPixel(1, 1), {0, 0, 0, 0.2126f}, 0.002f);
}

}  // namespace
