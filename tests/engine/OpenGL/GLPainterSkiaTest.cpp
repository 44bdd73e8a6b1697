// The painter's 2D drawing: where each shape lands on the target (2D points are top-left
// pixels, the read-back is bottom-up), colours, dashes, anti-aliasing, and the GL state each
// operation hands back.

#include <epoxy/gl.h>

#include <functional>
#include <memory>

#include "OpenGL/PlayerColorF.h"
#include "PainterTestSupport.h"
#include "canvas/Canvas2D.h"

namespace {

constexpr int kGLPainterSkiaW = 64;
// The height also turns 2D rows into read-back rows: 2D row 10 is row 48 - 1 - 10 = 37.
constexpr int kGLPainterSkiaH = 48;
// Passed as the second colour it means there is none, so a line stays solid. A main colour with
// alpha -1 counts as invalid whatever its other components are.
const PlayerColorF kNone(-1, -1, -1, -1);
const PlayerColorF kRed(1, 0, 0, 1);
const PlayerColorF kGreen(0, 1, 0, 1);
const PlayerColorF kBlue(0, 0, 1, 1);
const RGBA kClear{0, 0, 0, 0};

// Every test starts with a 64 x 48 target and a 2D surface made over it. A test that attaches
// another target has to call InitSkia again before it draws.
class GLPainterSkiaTest : public PainterTest {
 protected:
  void SetUp() override {
    PainterTest::SetUp();
    // The target has to be attached first, because InitSkia makes its surface for the target that
    // is bound at that moment.
    Target(kGLPainterSkiaW, kGLPainterSkiaH, PIXEL_FORMAT_RGBA);
    ASSERT_TRUE(painter_->InitSkia());
  }
  // Anti-aliased 1-pixel strokes sit on half-pixel coordinates so that they cover whole pixels.
  // A pixel in the 2D coordinates the operations take.
  RGBA At(int x, int y) { return ReadPixel(x, kGLPainterSkiaH - 1 - y); }
};

TEST_F(GLPainterSkiaTest, EachShapeLandsWhereItsGeometryPutsIt) {
  // One drawing call with the pixels that prove its geometry: some inside the shape, and some just
  // outside or in a hole that must stay clear.
  struct Case {
    const char* name;
    std::function<bool(GLPainter*)> draw;
    std::vector<std::pair<std::pair<int, int>, RGBA>> expected;  // 2D pixel -> colour
  };
  const RGBA red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1}, white{1, 1, 1, 1};
  const std::vector<Case> cases = {
      {"line",
       [](GLPainter* p) { return p->SkiaDrawLine(PairF(10, 10), PairF(50, 10), 3, kRed, kNone); },
       {{{30, 10}, red}, {{30, 15}, kClear}, {{5, 10}, kClear}}},
      {"invalid main colour draws white",
       [](GLPainter* p) {
         // The valid grey components must not show through: the negative alpha alone turns the
         // line white.
         return p->SkiaDrawLine(PairF(10, 10), PairF(50, 10), 3, PlayerColorF(0.2f, 0.2f, 0.2f, -1), kNone);
       },
       {{{30, 10}, white}}},
      {"filled rectangle",
       [](GLPainter* p) { return p->SkiaFillRect(10, 10, 20, 10, 0, kGreen, kNone); },
       {{{15, 15}, green}, {{29, 19}, green}, {{31, 15}, kClear}, {{15, 21}, kClear}}},
      {"rectangle outline spans width - 1 by height - 1",
       [](GLPainter* p) {
         // A named variable, because SkiaDrawRect takes x by reference and may change it.
         ValueKey x = 10;
         // The edges run from 10 to 10 + 19 = 29 across and from 10 to 10 + 9 = 19 down. A stroke
         // 2 wide reaches one pixel to each side, so column 29 is covered and column 30 is not.
         return p->SkiaDrawRect(x, 10, 20, 10, 0, kRed, kNone, 2, 10, 5);
       },
       {{{9, 15}, red}, {{29, 15}, red}, {{30, 15}, kClear}, {{20, 15}, kClear}, {{20, 19}, red}, {{20, 20}, kClear}}},
      {"disc",
       [](GLPainter* p) { return p->SkiaDrawDisc(PairF(32, 24), 5, kBlue, kNone); },
       {{{32, 24}, blue}, {{32, 20}, blue}, {{40, 24}, kClear}}},
      {"circle is an outline",
       [](GLPainter* p) { return p->SkiaDrawCircle(PairF(32.5, 24.5), 10, kBlue, kNone); },
       {{{32, 24}, kClear}, {{32, 14}, RGBA{0, 0, 1, 1}}}},
      {"oval",
       [](GLPainter* p) { return p->SkiaDrawOval(10, 10, 30, 10, kGreen, kNone); },
       {{{25, 15}, green}, {{11, 11}, kClear}}},
      {"filled triangle",
       [](GLPainter* p) {
         // A named vector, because SkiaDrawPolyline appends the closing point to it. The closing
         // edge is the diagonal x = y: (16, 4) lies on the filled side, (4, 16) on the other.
         std::vector<PairF> points{PairF(0, 0), PairF(20, 0), PairF(20, 20)};
         return p->SkiaDrawPolyline(points, kRed, kNone);
       },
       {{{16, 4}, red}, {{4, 16}, kClear}}},
      {"two-colour dashes: main at phase 0, second at phase 7.5",
       [](GLPainter* p) { return p->SkiaDrawLine(PairF(0, 20), PairF(60, 20), 2, kRed, kGreen); },
       {{{5, 20}, red}, {{12, 20}, green}, {{20, 20}, red}, {{27, 20}, green}}},
      {"bezier segments each start a subpath",
       [](GLPainter* p) {
         // Two points make a straight segment, three a curve with a control point; here the
         // control point is on the line, so the curve stays in row 30. Pixel (5, 17) lies between
         // the two starting points and shows that nothing joins them.
         return p->SkiaRenderBezier({{PairF(5, 5.5), PairF(25, 5.5)}, {PairF(5, 30.5), PairF(30, 30.5), PairF(55, 30.5)}}, kRed,
                                    kNone);
       },
       {{{15, 5}, red}, {{30, 30}, red}, {{5, 17}, kClear}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Attaches the same texture again with a transparent clear, so that a pixel expected to be
    // clear cannot hold the shape of an earlier case.
    ASSERT_TRUE(painter_->FBO()->AttachTexture(painter_->FBO()->BoundTexture(), 0, true, PlayerColorF(0, 0, 0, 0)));
    EXPECT_TRUE(c.draw(painter_));
    for (const auto& [at, colour] : c.expected) {
      SCOPED_TRACE(testing::Message() << "pixel " << at.first << "," << at.second);
      ExpectColor(At(at.first, at.second), colour, 0.05f);
    }
  }
}

TEST_F(GLPainterSkiaTest, RectangleAtXZeroMovesToOneInTheCallersValue) {
  ValueKey x = 0;
  EXPECT_TRUE(painter_->SkiaDrawRect(x, 10, 20, 10, 0, kRed, kNone, 2, 10, 5));
  EXPECT_DOUBLE_EQ(x.Value(), 1.0);
  // The stroke of width 2 around x = 1 covers columns 0 and 1; column 3 is already inside the
  // outline.
  ExpectColor(At(0, 15), RGBA{1, 0, 0, 1}, 0.02f);
  ExpectColor(At(3, 15), kClear, 0.02f);
}

TEST_F(GLPainterSkiaTest, OnlySlantedLinesAreAntiAliased) {
  // Looks for alpha strictly between empty and full anywhere on the target, which only smoothed
  // edges produce here.
  auto hasPartialPixels = [&]() {
    for (const RGBA& p : Read(kGLPainterSkiaW, kGLPainterSkiaH)) {
      if (p[3] > 0.05f && p[3] < 0.95f) return true;
    }
    return false;
  };
  // A 1-pixel stroke centred on the whole number 10 overlaps rows 9 and 10 by half each. With
  // anti-aliasing both rows would come out half transparent, so the absence of partial pixels
  // proves it was off.
  painter_->SkiaDrawLine(PairF(10, 10), PairF(50, 10), 1, kRed, kNone);
  painter_->SkiaDrawLine(PairF(20, 5), PairF(20, 40), 1, kRed, kNone);
  // Checked before the slanted line is drawn, since all three lines gather on the same target.
  EXPECT_FALSE(hasPartialPixels());
  painter_->SkiaDrawLine(PairF(10, 10), PairF(50, 40), 1, kRed, kNone);
  EXPECT_TRUE(hasPartialPixels());
}

TEST_F(GLPainterSkiaTest, DrawingBlendsPremultipliedOverWhatGLDrewBefore) {
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_TRUE(painter_->SkiaDrawDisc(PairF(32, 24), 8, PlayerColorF(0, 0, 1, 0.5f), kNone));
  // Premultiplied, the disc is (0, 0, 0.5, 0.5). Over opaque red it leaves half of the red and
  // adds its own blue, and alpha becomes 0.5 + 0.5 = 1.
  ExpectColor(At(32, 24), RGBA{0.5f, 0, 0.5f, 1}, 0.02f);
  ExpectColor(At(2, 2), RGBA{1, 0, 0, 1}, 0.0f);
  // The next operation starts from an empty surface: the disc is not blended twice.
  EXPECT_TRUE(painter_->SkiaDrawLine(PairF(0, 2), PairF(60, 2), 1, kGreen, kNone));
  // A second blend of the disc would leave red 0.25 and blue 0.75 here.
  ExpectColor(At(32, 24), RGBA{0.5f, 0, 0.5f, 1}, 0.02f);
}

TEST_F(GLPainterSkiaTest, EveryOperationHandsBackBlendOffAndNoSamplers) {
  GLuint sampler = 0;
  glGenSamplers(1, &sampler);
  // A bound sampler and enabled blending are set up on purpose, so that the checks below can tell
  // a reset from a state that was never touched.
  glBindSampler(3, sampler);
  glEnable(GL_BLEND);
  EXPECT_TRUE(painter_->SkiaFillRect(5, 5, 10, 10, 0.3, kGreen, kRed));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  for (GLuint unit = 0; unit < 16; ++unit) {
    // The sampler query answers for the active texture unit, so each unit is made active in turn;
    // afterwards unit 0 is selected again.
    glActiveTexture(GL_TEXTURE0 + unit);
    GLint bound = -1;
    glGetIntegerv(GL_SAMPLER_BINDING, &bound);
    EXPECT_EQ(bound, 0) << "unit " << unit;
  }
  glActiveTexture(GL_TEXTURE0);
  glDeleteSamplers(1, &sampler);
}

TEST_F(GLPainterSkiaTest, SurfaceIsKeptWhileItsTargetStaysAndDroppedOnRelease) {
  canvas::Canvas2D* surface = painter_->SkiaCanvas();
  SkiaDirectContext* context = painter_->SkiaContext();
  ASSERT_NE(surface, nullptr);
  ASSERT_NE(context, nullptr);
  // With the target unchanged, a repeated InitSkia succeeds and keeps the existing canvas.
  EXPECT_TRUE(painter_->InitSkia());
  EXPECT_EQ(painter_->SkiaCanvas(), surface);

  // Releasing drops the canvas only. The context survives and serves the next surface.
  painter_->ReleaseSurface();
  EXPECT_EQ(painter_->SkiaCanvas(), nullptr);
  EXPECT_EQ(painter_->SkiaContext(), context);
  std::vector<PairF> two{PairF(0, 0), PairF(1, 1)};
  std::vector<PairF> three{PairF(0, 0), PairF(10, 0), PairF(10, 10)};
  ValueKey x = 5;
  EXPECT_FALSE(painter_->SkiaDrawLine(PairF(0, 0), PairF(9, 9), 1, kRed, kNone));
  EXPECT_FALSE(painter_->SkiaDrawRect(x, 5, 5, 5, 0, kRed, kNone, 1, 10, 5));
  EXPECT_FALSE(painter_->SkiaDrawDisc(PairF(5, 5), 3, kRed, kNone));
  // Two points make no polygon: the call fails and leaves the vector as it was.
  EXPECT_FALSE(painter_->SkiaDrawPolyline(two, kRed, kNone));
  EXPECT_EQ(two.size(), 2u);
  // Closed even without a surface.
  EXPECT_FALSE(painter_->SkiaDrawPolyline(three, kRed, kNone));
  // The first point was appended, giving (0, 0), (10, 0), (10, 10), (0, 0). The assertion stops
  // the test before back() could read an empty vector.
  ASSERT_EQ(three.size(), 4u);
  EXPECT_TRUE(three.back() == PairF(0, 0));

  EXPECT_TRUE(painter_->InitSkia());
  EXPECT_NE(painter_->SkiaCanvas(), nullptr);
  EXPECT_EQ(painter_->SkiaContext(), context);
}

// A screen makes a surface per drawn frame over a new picture of the view's size: the canvas
// memory is reused, and nothing drawn over the earlier target shows on the next.
TEST_F(GLPainterSkiaTest, ASurfaceOfTheSameSizeReusesTheCanvasAndStartsClear) {
  // Both pointers are kept for comparing addresses only, as the surface is released and made again
  // below.
  const canvas::Canvas2D* first = painter_->SkiaCanvas();
  const uint8_t* memory = painter_->SkiaCanvas()->Pixels();
  EXPECT_TRUE(painter_->SkiaDrawDisc(PairF(10, 10), 6, kRed, kNone));
  ExpectColor(At(10, 10), RGBA{1, 0, 0, 1}, 0.02f);

  for (bool released : {true, false}) {
    SCOPED_TRACE(released ? "after a release" : "on another target");
    // Canvases of the same size made meanwhile would take the memory of a freed one.
    std::unique_ptr<canvas::Canvas2D> others[2];
    if (released) {
      painter_->ReleaseSurface();
      // If the release had freed the canvas, these two would probably occupy its memory, and the
      // next InitSkia would return another address.
      for (auto& other : others) other = std::make_unique<canvas::Canvas2D>(kGLPainterSkiaW, kGLPainterSkiaH);
    }
    Target(kGLPainterSkiaW, kGLPainterSkiaH, PIXEL_FORMAT_RGBA);
    ASSERT_TRUE(painter_->InitSkia());
    EXPECT_EQ(painter_->SkiaCanvas(), first);
    EXPECT_EQ(painter_->SkiaCanvas()->Pixels(), memory);
    EXPECT_TRUE(painter_->SkiaDrawDisc(PairF(40, 30), 6, kGreen, kNone));
    ExpectColor(At(40, 30), RGBA{0, 1, 0, 1}, 0.02f);
    ExpectColor(At(10, 10), kClear, 0.02f);
  }

  // Another size gets a canvas of its own size.
  Target(2 * kGLPainterSkiaW, kGLPainterSkiaH, PIXEL_FORMAT_RGBA);
  ASSERT_TRUE(painter_->InitSkia());
  EXPECT_EQ(painter_->SkiaCanvas()->Width(), 2 * kGLPainterSkiaW);
  // The disc's centre is at x = 118, beyond the 64 columns of the former canvas.
  EXPECT_TRUE(painter_->SkiaDrawDisc(PairF(2 * kGLPainterSkiaW - 10, 10), 6, kBlue, kNone));
  ExpectColor(ReadPixel(2 * kGLPainterSkiaW - 10, kGLPainterSkiaH - 1 - 10), RGBA{0, 0, 1, 1}, 0.02f);
}

TEST_F(GLPainterSkiaTest, WrongBezierSegmentIsLoggedAndSkipped) {
  LogCapture log;
  // The first segment has a single point, which fits no curve. It is left out, the second one is
  // still drawn, and the call reports success.
  EXPECT_TRUE(painter_->SkiaRenderBezier({{PairF(5, 5)}, {PairF(5, 30.5), PairF(55, 30.5)}}, kRed, kNone));
  EXPECT_TRUE(log.Contains("SkiaRenderBezier: Wrong bezier points count.", LOG_ERR));
  ExpectColor(At(30, 30), RGBA{1, 0, 0, 1}, 0.02f);
}

}  // namespace
