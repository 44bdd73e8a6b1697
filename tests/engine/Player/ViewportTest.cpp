// The preview viewport: default scales, scale limits, offset clamping, fitting, zoom toggles,
// view resizes, crops and the view-picture mappings.

#include "Player/VideoPlayer/Viewport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <limits>
#include <memory>
#include <mutex>

#include "OpenGL/GLController/GLViewportCtrl.h"
#include "PlayerTestConfig.h"

class Block;

namespace {

using playertest::ScopedTestConfig;

std::shared_ptr<Block> ViewportNewKey() {
  // Only the address matters to the viewport; the aliasing constructor never looks at a Block
  // (a Block's weak self-pointer would be read past a one-byte block).
  auto owner = std::make_shared<char>();
  return std::shared_ptr<Block>(owner, reinterpret_cast<Block*>(owner.get()));
}

void ExpectPair(const PairF& actual, double x, double y, double tolerance = 1e-4) {
  EXPECT_NEAR(actual.x.Value(), x, tolerance);
  EXPECT_NEAR(actual.y.Value(), y, tolerance);
}

struct State {
  ValueKey scale;
  PairF offset;
};

State Read(Viewport& viewport) {
  State s;
  viewport.GetScale(s.scale, s.offset);
  return s;
}

TEST(ViewportTest, NewSourceStartsAtTheDefaultScaleCentred) {
  enum Config { kNone, kKeep, kFit };
  struct Case {
    const char* name;
    Config config;
    PairF frame;
    double scale;
    double offsetX, offsetY;
  };
  const Case cases[] = {
      {"no store: scale 1", kNone, PairF(640, 360), 1.0, 160, 90},
      {"keep scale", kKeep, PairF(640, 360), 1.0, 160, 90},
      {"fit: a large picture shrinks", kFit, PairF(640, 360), 0.5, 0, 0},
      {"fit: a small picture stops at the maximum 4", kFit, PairF(32, 18), 4.0, -96, -54},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ScopedTestConfig> config;
    if (c.config != kNone) {
      config = std::make_unique<ScopedTestConfig>();
      (*config)->SetBool("DEFAULT_PREVIEW_KEEP_SCALE", c.config == kKeep);
    }
    Viewport viewport(2);
    viewport.SetViewSize(PairF(320, 180));
    int changes = 0;
    viewport.SetChangedCallback([&] { ++changes; });
    viewport.SetSource(ViewportNewKey(), false, c.frame, false);
    const State s = Read(viewport);
    EXPECT_NEAR(s.scale.Value(), c.scale, 1e-9);
    ExpectPair(s.offset, c.offsetX, c.offsetY);
    EXPECT_EQ(changes, 1);
  }
}

TEST(ViewportTest, SameSourceWithoutSizeChangesNothing) {
  Viewport viewport(2);
  viewport.SetViewSize(PairF(320, 180));
  auto key = ViewportNewKey();
  viewport.SetSource(key, false, PairF(640, 360), false);
  viewport.SetOffset(PairF(10, 20));
  int changes = 0;
  viewport.SetChangedCallback([&] { ++changes; });
  viewport.SetSource(key, false, PairF(0, 0), false);
  viewport.SetSource(key, false, PairF(640, 360), false);
  EXPECT_EQ(changes, 0);
  ExpectPair(Read(viewport).offset, 10, 20);
  // Entering crop editing fits and centres the picture.
  viewport.SetSource(key, true, PairF(640, 360), false);
  EXPECT_EQ(changes, 1);
  EXPECT_NEAR(Read(viewport).scale.Value(), 0.5, 1e-9);
  ExpectPair(Read(viewport).offset, 0, 0);
}

TEST(ViewportTest, FrameSizeWithAZeroSideIsIgnored) {
  const PairF sizes[] = {PairF(64, 0), PairF(0, 48), PairF(-1, 48)};
  for (const PairF& bad : sizes) {
    SCOPED_TRACE(bad.x.Value() * 1000 + bad.y.Value());
    ScopedTestConfig config;
    config->SetBool("DEFAULT_PREVIEW_KEEP_SCALE", false);
    Viewport viewport(2);
    viewport.SetViewSize(PairF(320, 240));
    auto key = ViewportNewKey();
    viewport.SetSource(key, false, PairF(640, 480), false);
    viewport.SetSource(ViewportNewKey(), false, bad, false);
    viewport.SetFrameSize(bad, true);
    viewport.SetSource(key, true, bad, true);
    EXPECT_TRUE(viewport.GetFrameSize() == PairF(640, 480));
    const State s = Read(viewport);
    EXPECT_TRUE(s.scale.IsFinite());
    EXPECT_NEAR(s.scale.Value(), 0.5, 1e-9);
    EXPECT_TRUE(s.offset.IsFinite());
    EXPECT_TRUE(viewport.ViewToPicture(PairF(0.5, 0.5)).IsFinite());
  }
  // Before any usable size the limits stay finite too.
  Viewport fresh(2);
  fresh.SetViewSize(PairF(320, 240));
  fresh.SetSource(ViewportNewKey(), true, PairF(0, 48), false);
  EXPECT_TRUE(fresh.MinScale().IsFinite());
  EXPECT_TRUE(Read(fresh).scale.IsFinite());
}

TEST(ViewportTest, ScaleIsLimitedByMinimumAndMaximum) {
  struct Case {
    const char* name;
    bool pixelZoom;
    double requested;
    double expected;
  };
  // Frame 200 x 100 in a 100 x 100 view: fit scale 0.5, minimum 0.25.
  const Case cases[] = {
      {"above 4 without pixel zoom", false, 12.0, 4.0},
      {"30 with pixel zoom", true, 50.0, 30.0},
      {"12 allowed with pixel zoom", true, 12.0, 12.0},
      {"half the fit scale at least", false, 0.01, 0.25},
      {"in range", false, 2.0, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GLViewportCtrl control;
    control.SetPixelZoom(c.pixelZoom);
    Viewport viewport(2);
    viewport.SetViewportControl(&control);
    viewport.SetViewSize(PairF(100, 100));
    viewport.SetSource(ViewportNewKey(), false, PairF(200, 100), false);
    viewport.SetScale(c.requested, PairF(-1, -1));
    EXPECT_NEAR(Read(viewport).scale.Value(), c.expected, 1e-9);
  }
  // The minimum never exceeds 50%, the zoom control's smallest preset, however small the
  // picture: a 320 x 180 clip in a 596 x 449 view is shown at 50% when asked, not at 93%.
  Viewport small(2);
  small.SetViewSize(PairF(1000, 1000));
  small.SetSource(ViewportNewKey(), false, PairF(10, 10), false);
  EXPECT_NEAR(small.MinScale().Value(), 0.5, 1e-9);
  Viewport clip(2);
  clip.SetViewSize(PairF(596, 449));
  clip.SetSource(ViewportNewKey(), false, PairF(320, 180), false);
  clip.SetScale(0.5, PairF(-1, -1));
  EXPECT_NEAR(Read(clip).scale.Value(), 0.5, 1e-9);
}

// A click maps its point through the viewport while the controller holds its own lock, so the
// viewport, under its lock, must never wait on the controller's: a click during a source change
// froze the preview for good.
TEST(ViewportTest, ASourceChangeNeverWaitsOnTheControllersLock) {
  struct HeldControl : GLViewportCtrl {
    std::recursive_mutex& Lock() { return mutex_; }
  } control;
  control.SetPixelZoom(true);
  Viewport viewport(2);
  viewport.SetViewportControl(&control);
  viewport.SetViewSize(PairF(100, 100));
  std::unique_lock<std::recursive_mutex> held(control.Lock());
  auto change = std::async(std::launch::async, [&] {
    viewport.SetSource(ViewportNewKey(), false, PairF(200, 100), false);
    return viewport.MaxScale();
  });
  const bool done = change.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  held.unlock();
  EXPECT_TRUE(done) << "the viewport waited on the controller's lock";
  EXPECT_NEAR(change.get().Value(), 30.0, 1e-9) << "pixel zoom still raises the limit";
}

TEST(ViewportTest, SetScaleKeepsThePictureUnderTheAnchor) {
  Viewport viewport(0);
  viewport.SetViewSize(PairF(100, 100));
  viewport.SetSource(ViewportNewKey(), false, PairF(100, 100), false);
  // About the view's centre (negative anchor).
  viewport.SetScale(2.0, PairF(-1, -1));
  ExpectPair(Read(viewport).offset, 50, 50);
  ExpectPair(viewport.ViewToPicture(PairF(0.5, 0.5)), 0.5, 0.5);
  ExpectPair(viewport.ViewToPicture(PairF(0, 0)), 0.25, 0.25);
  // About a corner: the picture point under it stays.
  const PairF before = viewport.ViewToPicture(PairF(0.2, 0.3));
  viewport.SetScale(4.0, PairF(20, 30));
  ExpectPair(viewport.ViewToPicture(PairF(0.2, 0.3)), before.x.Value(), before.y.Value());
  // 0 fits the picture.
  viewport.SetScale(0.0, PairF(10, 10));
  EXPECT_NEAR(Read(viewport).scale.Value(), 1.0, 1e-9);
  ExpectPair(Read(viewport).offset, 0, 0);
  // Steps add to the scale.
  viewport.ZoomBy(0.5, PairF(-1, -1));
  EXPECT_NEAR(Read(viewport).scale.Value(), 1.5, 1e-9);
}

TEST(ViewportTest, MappingsAreInverseAndFollowThePan) {
  Viewport viewport(0);
  viewport.SetViewSize(PairF(160, 90));
  viewport.SetSource(ViewportNewKey(), false, PairF(64, 48), false);
  viewport.SetScale(1.7, PairF(-1, -1));
  viewport.MoveBy(PairF(13, -7));
  for (const PairF& p : {PairF(0, 0), PairF(0.3, 0.8), PairF(1, 1)}) {
    const PairF back = viewport.PictureToView(viewport.ViewToPicture(p));
    ExpectPair(back, p.x.Value(), p.y.Value());
  }
  // Panning right by 10 view pixels at scale 1 moves the view 10 picture pixels into the picture.
  Viewport plain(0);
  plain.SetViewSize(PairF(100, 100));
  plain.SetSource(ViewportNewKey(), false, PairF(100, 100), false);
  ExpectPair(plain.ViewToPicture(PairF(0.5, 0.5)), 0.5, 0.5);
  plain.SetOffset(PairF(10, 0));
  ExpectPair(plain.ViewToPicture(PairF(0.5, 0.5)), 0.6, 0.5);
  ExpectPair(plain.PictureToView(PairF(0.6, 0.5)), 0.5, 0.5);
}

TEST(ViewportTest, OffsetIsClampedByMode) {
  struct Case {
    const char* name;
    int mode;
    PairF frame;  // in a 100 x 100 view at scale 1
    PairF requested;
    double x, y;
  };
  const Case cases[] = {
      {"0: free", 0, PairF(200, 50), PairF(900, -900), 900, -900},
      {"1: covers the view, centred where smaller", 1, PairF(200, 50), PairF(900, -900), 100, -25},
      {"1: low end", 1, PairF(200, 50), PairF(-900, 900), 0, -25},
      {"2: centre stays in the view (smaller)", 2, PairF(200, 50), PairF(900, -900), 150, -75},
      {"2: covers the view's centre (larger)", 2, PairF(200, 50), PairF(-900, 900), -50, 25},
      {"3: five pixels stay visible", 3, PairF(200, 50), PairF(900, -900), 195, -95},
      {"unknown: free", 9, PairF(200, 50), PairF(900, -900), 900, -900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Viewport viewport(c.mode);
    viewport.SetViewSize(PairF(100, 100));
    viewport.SetSource(ViewportNewKey(), false, c.frame, false);
    viewport.SetOffset(c.requested);
    ExpectPair(Read(viewport).offset, c.x, c.y);
  }
}

TEST(ViewportTest, ZoomToPointTogglesBetweenFitAndActualPixels) {
  Viewport viewport(2);
  viewport.SetViewSize(PairF(100, 100));
  viewport.SetSource(ViewportNewKey(), false, PairF(400, 200), false);  // starts at scale 1, fit 0.25
  viewport.ZoomToPoint(PairF(10, 10));
  EXPECT_NEAR(Read(viewport).scale.Value(), 0.25, 1e-9);
  ExpectPair(Read(viewport).offset, 0, -25);
  const PairF under = viewport.ViewToPicture(PairF(0.1, 0.4));
  viewport.ZoomToPoint(PairF(10, 40));
  EXPECT_NEAR(Read(viewport).scale.Value(), 1.0, 1e-9);
  ExpectPair(viewport.ViewToPicture(PairF(0.1, 0.4)), under.x.Value(), under.y.Value());
  // A point whose x is not finite carries a scale and centres.
  viewport.ZoomToPoint(PairF(ValueKey(std::numeric_limits<double>::infinity()), ValueKey(2.0)));
  EXPECT_NEAR(Read(viewport).scale.Value(), 2.0, 1e-9);
  ExpectPair(Read(viewport).offset, 350, 150);
  ValueKey fraction(0.1);
  viewport.FitToView(fraction);
  EXPECT_NEAR(fraction.Value(), 0.5, 1e-12);
  EXPECT_NEAR(Read(viewport).scale.Value(), 0.125, 1e-9);
}

TEST(ViewportTest, ViewResizeKeepsTheCentrePoint) {
  Viewport viewport(0);
  int changes = 0;
  viewport.SetChangedCallback([&] { ++changes; });
  viewport.SetViewSize(PairF(100, 100));  // first size: stored only
  EXPECT_EQ(changes, 0);
  viewport.SetSource(ViewportNewKey(), false, PairF(300, 300), false);
  viewport.SetOffset(PairF(120, 40));
  const PairF centre = viewport.ViewToPicture(PairF(0.5, 0.5));
  viewport.SetViewSize(PairF(200, 50));
  EXPECT_EQ(changes, 2);
  ExpectPair(viewport.ViewToPicture(PairF(0.5, 0.5)), centre.x.Value(), centre.y.Value());
}

// Crop editing fitted the whole picture; the accepted crop's picture is centred at the scale a new
// picture starts with, wherever the crop lay and however the view was panned.
TEST(ViewportTest, AnAcceptedCropStartsCentredAtTheDefaultScale) {
  Viewport viewport(0);
  int changes = 0;
  viewport.SetChangedCallback([&] { ++changes; });
  viewport.SetViewSize(PairF(100, 100));
  viewport.SetSource(ViewportNewKey(), true, PairF(200, 100), false);
  viewport.SetScale(2.0, PairF(10, 10));
  viewport.MoveBy(PairF(37, -12));
  changes = 0;
  viewport.ApplyCrop(PairF(100, 50));
  EXPECT_TRUE(viewport.GetFrameSize() == PairF(100, 50));
  EXPECT_FALSE(viewport.IsCropEditing());
  PairF centre, size;
  EXPECT_DOUBLE_EQ(viewport.GetPlacement(centre, size).Value(), 1.0);
  ExpectPair(centre, 0.5, 0.5);
  ExpectPair(size, 1.0, 0.5);
  EXPECT_EQ(changes, 1) << "the scale shown beside the preview follows";
}

TEST(ViewportTest, VisibleRectIsThePartOfThePictureInView) {
  Viewport viewport(0);
  viewport.SetViewSize(PairF(100, 100));
  viewport.SetSource(ViewportNewKey(), false, PairF(400, 400), false);
  int x = -1, y = -1, w = -1, h = -1;
  ValueKey scale;
  PairF offset;
  viewport.GetVisibleRect(x, y, w, h, scale, offset);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 100);
  EXPECT_EQ(x, 150);
  EXPECT_EQ(y, 150);
  viewport.SetScale(0.0, PairF(-1, -1));
  viewport.GetVisibleRect(x, y, w, h, scale, offset);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(w, 400);
}

}  // namespace
