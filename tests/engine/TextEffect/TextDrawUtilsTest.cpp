// Gradient lines at the axis angles and between them, stop comparison, centred fitting, index
// suffixes, picture loading; and the canvas drawing that the parts build on: a clamped
// gradient at 0, 50 and 100 % of its line, destination-over and the blur's half-alpha edge.
#include "TextEffect/TextDrawUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "canvas/Canvas2D.h"
#include "support/TempFolder.h"

namespace {

struct Fill {
  float angle = 0;
  brevanto::Point gradientStart{-1, -1};
  brevanto::Point gradientEnd{-1, -1};
  std::vector<uint32_t> gradientColors;
  std::vector<float> gradientPositions;
};

const std::vector<GradientPoint> kTwo = {{0xFF000000u, 0.0f}, {0xFFFFFFFFu, 1.0f}};

TEST(TextDrawUtilsTest, GradientLinesFollowTheAngle) {
  struct Case {
    float angle;
    canvas::RectF rect;
    float sx, sy, ex, ey;
  };
  const Case cases[] = {
      {0, {0, 0, 100, 50}, 0, 25, 100, 25},
      {180, {0, 0, 100, 50}, 100, 25, 0, 25},
      {90, {0, 0, 100, 50}, 50, 0, 50, 50},
      {-90, {0, 0, 100, 50}, 50, 50, 50, 0},
      {30, {0, 0, 200, 100}, 13.397f, 0, 186.603f, 100},
      {10, {0, 0, 200, 100}, 0, 32.367f, 200, 67.633f},
  };
  for (const Case& c : cases) {
    Fill fill;
    fill.angle = c.angle;
    ComputeLinearGradient(kTwo, fill, c.rect);
    EXPECT_NEAR(fill.gradientStart.x, c.sx, 1e-3) << c.angle;
    EXPECT_NEAR(fill.gradientStart.y, c.sy, 1e-3) << c.angle;
    EXPECT_NEAR(fill.gradientEnd.x, c.ex, 1e-3) << c.angle;
    EXPECT_NEAR(fill.gradientEnd.y, c.ey, 1e-3) << c.angle;
    EXPECT_EQ(fill.gradientColors.size(), 2u);
  }
  // Stop positions move the axis-aligned lines only.
  Fill inner;
  ComputeLinearGradient({{0xFF000000u, 0.25f}, {0xFFFFFFFFu, 0.75f}}, inner, {0, 0, 100, 50});
  EXPECT_FLOAT_EQ(inner.gradientStart.x, 25);
  EXPECT_FLOAT_EQ(inner.gradientEnd.x, 75);
  // One stop or no area: lists emptied, points kept.
  Fill kept;
  kept.gradientColors = {1, 2};
  ComputeLinearGradient({{0xFF000000u, 0.0f}}, kept, {0, 0, 100, 50});
  EXPECT_TRUE(kept.gradientColors.empty());
  EXPECT_FLOAT_EQ(kept.gradientStart.x, -1);
  ComputeLinearGradient(kTwo, kept, {0, 0, 0, 50});
  EXPECT_TRUE(kept.gradientColors.empty());
}

TEST(TextDrawUtilsTest, SmallHelpers) {
  auto recoloured = kTwo;
  recoloured[1].colour = 0xFFFF0000u;
  EXPECT_FALSE(GradientPointsEqual(kTwo, recoloured));
  EXPECT_TRUE(GradientPointsEqual({}, {}));
  auto nan = kTwo;
  nan[0].position = std::nanf("");
  EXPECT_FALSE(GradientPointsEqual(nan, nan));

  EXPECT_EQ(FitRectCentered({1920, 1080}, {1000, 1000}), canvas::RectF::XYWH(420, 0, 1080, 1080));
  EXPECT_EQ(FitRectCentered({100, 100}, {200, 100}), canvas::RectF::XYWH(0, 25, 100, 50));
  EXPECT_EQ(FitRectCentered({100, 100}, {0, 100}), canvas::RectF());
  EXPECT_EQ(FitRectCentered({100, 50}, {200, 100}), canvas::RectF::XYWH(0, 0, 100, 50));

  EXPECT_EQ(IndexSuffix(3), "-idx3");
  EXPECT_EQ(IndexSuffix(12), "-idx12");
  EXPECT_EQ(IndexSuffix(-1), "-idx-1");
  EXPECT_TRUE(AnglesNearlyEqual(90.0001f, 90.0f));
  EXPECT_NEAR(AbsTanDegrees(-45), 1.0f, 1e-6);
}

TEST(TextDrawUtilsTest, PicturesLoadFromFilesAndRefuseTheRest) {
  TempFolder folder;
  const std::string png = folder.Path() + "/p.png";
  {
    canvas::Canvas2D c(3, 2);
    c.Clear(0xFF102030u);
    ASSERT_TRUE(c.Snapshot()->WritePng(png));
  }
  auto image = LoadImageFile(png);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->Width(), 3);
  EXPECT_EQ(image->Height(), 2);
  EXPECT_EQ(image->Pixels()[2], 0x10);  // red, BGRA
  std::ofstream(folder.Path() + "/bad.png") << "not a picture";
  std::ofstream(folder.Path() + "/empty.png");
  EXPECT_EQ(LoadImageFile(folder.Path() + "/bad.png"), nullptr);
  EXPECT_EQ(LoadImageFile(folder.Path() + "/empty.png"), nullptr);
  EXPECT_EQ(LoadImageFile(folder.Path() + "/missing.png"), nullptr);
}

// Premultiplied BGRA at (x, y) as 0..255 ARGB-ordered values.
std::array<int, 4> At(canvas::Canvas2D& c, int x, int y) {
  const uint8_t* p = c.Pixels() + y * c.Stride() + x * 4;
  return {p[3], p[2], p[1], p[0]};
}

TEST(TextDrawUtilsTest, CanvasGradientsBlendModesAndBlur) {
  canvas::Canvas2D c(101, 20);
  canvas::Paint paint;
  paint.gradient = std::make_shared<canvas::LinearGradient>();
  paint.gradient->x0 = 0.5, paint.gradient->x1 = 100.5;
  paint.gradient->colours = {0xFFFF0000u, 0xFF0000FFu};
  canvas::Path band;
  band.AddRect(-10, 0, 111, 10);  // past both ends: clamped
  c.DrawPath(band, paint);
  for (auto [x, red] : std::vector<std::pair<int, int>>{{0, 255}, {50, 128}, {100, 0}}) {
    EXPECT_NEAR(At(c, x, 5)[1], red, 2) << x;
    EXPECT_NEAR(At(c, x, 5)[3], 255 - red, 2) << x;
  }

  // Destination-over lands under what is there.
  canvas::Paint under;
  under.colour = 0xFF00FF00u;
  under.blend = canvas::BlendMode::kDstOver;
  canvas::Path all;
  all.AddRect(0, 0, 101, 20);
  c.DrawPath(all, under);
  EXPECT_NEAR(At(c, 50, 5)[2], 0, 1);       // the gradient stays on top
  EXPECT_EQ(At(c, 50, 15), (std::array<int, 4>{255, 0, 255, 0}));

  // A blurred edge is at half coverage on the shape's edge, sigma counted in device pixels.
  canvas::Canvas2D b(100, 100);
  canvas::Paint blur;
  blur.colour = 0xFFFFFFFFu;
  blur.blurSigma = 4;
  canvas::Path half;
  half.AddRect(0, 0, 25, 100);
  b.SetMatrix(canvas::Matrix::Scale(2, 1));
  b.DrawPath(half, blur);
  EXPECT_NEAR(At(b, 50, 50)[0], 128, 0.1 * 255);
  EXPECT_NEAR(At(b, 38, 50)[0], 255, 3);   // 3 sigma inside
  EXPECT_NEAR(At(b, 62, 50)[0], 0, 3);     // 3 sigma outside
}

}  // namespace

namespace {

TEST(CanvasDeferredTest, RecordedPassesHashTheirDrawingAndDrawOnRequest) {
  canvas::Canvas2D c(20, 20);
  auto pass = [&c](uint32_t colour, bool withImage) {
    c.BeginDeferred();
    c.Save();
    c.Concat(canvas::Matrix::Translate(2, 3));
    EXPECT_EQ(c.GetMatrix(), canvas::Matrix::Translate(2, 3));  // answered from the recording
    canvas::Path square;
    square.AddRect(0, 0, 5, 5);
    canvas::Paint paint;
    paint.colour = colour;
    c.DrawPath(square, paint);
    if (withImage) {
      canvas::Canvas2D src(2, 2);
      src.Clear(0xFFFFFFFFu);
      c.DrawImageRect(*src.Snapshot(), canvas::RectF{10, 10, 12, 12}, true);
    }
    c.Restore();
    return c.DeferredHash();
  };
  const uint64_t first = pass(0xFFFF0000u, false);
  EXPECT_TRUE(c.Cacheable());
  c.EndDeferred(false);
  EXPECT_EQ(c.Pixels()[(4 * c.Stride()) + 3 * 4 + 3], 0);  // dropped: nothing drawn
  EXPECT_EQ(pass(0xFFFF0000u, false), first);
  c.EndDeferred(true);
  EXPECT_EQ(c.Pixels()[(4 * c.Stride()) + 3 * 4 + 2], 255);  // red at (3, 4)
  EXPECT_NE(pass(0xFF00FF00u, false), first);
  c.EndDeferred(false);
  pass(0xFFFF0000u, true);
  EXPECT_FALSE(c.Cacheable());
  c.EndDeferred(true);
  EXPECT_EQ(c.Pixels()[(13 * c.Stride()) + 12 * 4 + 3], 255);  // the image's copy, moved by (2, 3)
}

}  // namespace

namespace {

// Glyph-sized shapes go through cached coverage masks: the result matches a direct fill within
// the quarter-pixel phase, and a shape moved by whole pixels gives the same pixels moved.
TEST(CanvasMaskTest, MaskedShapesMatchDirectFills) {
  canvas::Path shape;
  shape.MoveTo(0.3, 0.3);
  shape.CubicTo(10.3, -2, 20.3, 12, 14.3, 18.3);
  shape.LineTo(2.3, 15.3);
  shape.Close();
  canvas::Canvas2D masked(40, 60), direct(40, 60);
  canvas::Paint paint;
  paint.colour = 0xFFFFFFFFu;
  masked.SetMatrix(canvas::Matrix::Translate(5, 5));
  masked.DrawPath(shape, paint);
  masked.SetMatrix(canvas::Matrix::Translate(5, 35));  // the same mask again, 30 rows down
  masked.DrawPath(shape, paint);
  direct.Save();
  direct.SetMatrix(canvas::Matrix::Translate(5, 5));
  direct.FillPath(shape, canvas::Colour{1, 1, 1, 1}, true);
  direct.Restore();
  int worst = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) {
      const int a = masked.Pixels()[y * masked.Stride() + x * 4 + 3];
      const int b = direct.Pixels()[y * direct.Stride() + x * 4 + 3];
      worst = std::max(worst, std::abs(a - b));
      EXPECT_EQ(masked.Pixels()[(y + 30) * masked.Stride() + x * 4 + 3], a) << x << "," << y;
    }
  }
  EXPECT_LE(worst, 16);
}

}  // namespace
