// Shapes: settings from the shape item, full and animated paths, point access, and on EGL the
// stroke widths at twice the reference, the shadow moved up with a half-alpha blurred edge,
// and point placement.
#include "TextEffect/TextShapeEffect.h"

#include <gtest/gtest.h>

#include "Decoder/ColorParameterPresets.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/Texture2D.h"

#include "PluginManager/PluginItemRoot.h"
#include "PluginManager/PluginItemTab.h"
#include "PluginManager/PluginOptions.h"
#include "TextEffect/TextResource.h"
#include "engine/VideoBlockBaseEffect/BlockEffectTestSupport.h"

namespace {

// A root with the shape item "shape" of the given points and, when given, an auto-close option.
void InstallShape(const std::vector<PluginPos>& points, const char* closeName = nullptr, bool close = true) {
  auto root = std::make_unique<PluginItemRoot>();
  auto* tab = new PluginItemTab();
  auto* item = new TextResItem();
  item->mName = "shape";
  item->mKind = 2;
  item->mTab = tab;
  // With a null name the item carries no such option, which lets a test see the default: the shape
  // then counts as closed.
  if (closeName) {
    auto* flag = new PluginOptionsBool();
    flag->mType = kOptionBool;
    flag->mTitle = closeName;
    flag->mDefault = close;
    item->mOptions.push_back(flag);
  }
  // Positions follow the optional switch, so with a switch present a point's number is one less
  // than its place in mOptions.
  for (const PluginPos& p : points) {
    auto* pos = new PluginOptionsPos();
    pos->mType = kOptionPos;
    pos->mDefault = p;
    item->mOptions.push_back(pos);
  }
  tab->mItems.push_back(item);
  root->mTabs.push_back(tab);
  // The root is shared state outside the test, and an effect made later sees the one installed
  // last. Call this before MakeShape; installing again gives the next effect the new item.
  SetTextItemRoot(std::move(root));
}

// Refers to its item by the name "shape" and kind 2, so it depends on the root that InstallShape
// has put in place. The tests pass times from 0 up to read or write its settings.
std::shared_ptr<TextShapeEffect> MakeShape() {
  auto resource = std::make_shared<TextResource>();
  resource->SetItemName("shape");
  resource->SetKind(2);
  resource->SetUUID("Shape@shape");
  return std::make_shared<TextShapeEffect>(resource, nullptr, TimeKey(4000.0));
}

// Adds up the straight segments by following the pen from op to op. A move relocates the pen
// without adding length, and a close op adds nothing, so the way back to the start counts only
// when it was drawn as a line.
double PathLength(const canvas::Path& path) {
  double length = 0, x = 0, y = 0;
  for (const auto& op : path.Ops()) {
    // The distance is taken before the next line moves the pen; in the other order it would come
    // out as zero.
    if (op.kind == canvas::Path::kLine) length += std::hypot(op.v[0] - x, op.v[1] - y);
    if (op.kind == canvas::Path::kMove || op.kind == canvas::Path::kLine) x = op.v[0], y = op.v[1];
  }
  return length;
}

// The emptiness check has to come first, since back() on an empty list is undefined.
bool IsClosed(const canvas::Path& path) {
  return !path.Ops().empty() && path.Ops().back().kind == canvas::Path::kClose;
}

TEST(TextShapeEffectTest, SettingsComeFromTheShapeItem) {
  InstallShape({{0.1f, 0.1f}, {0.5f, 0.9f}, {0.9f, 0.1f}});
  auto shape = MakeShape();
  auto settings = shape->GetSettings();
  // Fifteen fixed settings are followed by one per point, 15 + 3 = 18, so point n sits at index 15
  // + n. Other tests address settings by these indices, and a setting inserted among the fixed
  // ones would shift them.
  ASSERT_EQ(settings.size(), 18u);
  EXPECT_EQ(settings[0]->GetId(), "shape-line-color");
  EXPECT_EQ(settings[13]->GetId(), "shape-shadow-angle");
  for (int n = 0; n < 3; ++n) EXPECT_EQ(settings[15 + n]->GetId(), "shape-point-idx-" + std::to_string(n));
  double size = 0;
  bool closed = false;
  shape->LineSizeAndClosedAt(size, closed, TimeKey(0.0));
  EXPECT_EQ(size, 5.0);
  EXPECT_TRUE(closed);
  EXPECT_EQ(shape->getSettingValueAtTime<int>(TimeKey(0.0), 4), 240);
  EXPECT_EQ(shape->PointSettingList().size(), 3u);
  EXPECT_EQ(ShapeTweenTypes().size(), 31u);

  // The title is in capitals here and in lower case in the drawing tests. The earlier call left
  // closed at true, so it takes a real read of the option to turn it false.
  InstallShape({{0.1f, 0.1f}}, "AUTO_CLOSE", false);
  MakeShape()->LineSizeAndClosedAt(size, closed, TimeKey(0.0));
  EXPECT_FALSE(closed);
}

TEST(TextShapeEffectTest, PointsReadAndWriteOnlyWhatTheyHave) {
  InstallShape({{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}});
  auto shape = MakeShape();
  std::vector<glm::vec2> points;
  // This overload scales by the given size: (0.3, 0.4) times (100, 10) gives (30, 4).
  shape->PointsAt(points, {100, 10}, TimeKey(0.0));
  ASSERT_EQ(points.size(), 3u);
  EXPECT_FLOAT_EQ(points[1].x, 30);
  EXPECT_FLOAT_EQ(points[1].y, 4);  // not flipped
  // One value for three points changes the first and leaves the second at 0.3.
  shape->SetPointsAt({{0.9f, 0.9f}}, TimeKey(0.0));
  shape->PointsAt(points, TimeKey(0.0));
  EXPECT_FLOAT_EQ(points[0].x, 0.9f);
  EXPECT_FLOAT_EQ(points[1].x, 0.3f);
  // Four values for three points: the first three are taken and the fourth is dropped, so a write
  // cannot add points to the shape.
  shape->SetPointsAt({{0, 0}, {0, 0}, {0, 0}, {0.7f, 0.7f}}, TimeKey(0.0));
  shape->PointsAt(points, TimeKey(0.0));
  EXPECT_EQ(points.size(), 3u);
  EXPECT_FLOAT_EQ(points[2].x, 0.0f);
}

TEST(TextShapeEffectTest, FullAndAnimatedPaths) {
  ShapeRenderState s;
  // On a 100 by 100 target an edge of length 1 measures 100, which makes the path lengths below
  // easy to follow.
  s.targetSize = {100, 100};
  s.points = {{0, 0}, {1, 0}};
  s.closed = true;
  TextShapeEffect::BuildPath(s);
  EXPECT_FALSE(IsClosed(s.path));  // two points never close
  // At time 1000 of 1000 the whole path is revealed. Although two points get no close op, the
  // closed flag still makes the animated path return to its start: 100 out and 100 back.
  s.tweenTime = 1000;
  TextShapeEffect::BuildAnimatedPath(s, 1000);
  EXPECT_NEAR(PathLength(s.path), 200, 1e-6);  // there and back to the first point
  // Three points are enough for a close op, with the same closed flag as before.
  s.points = {{0, 0}, {1, 0}, {1, 1}};
  TextShapeEffect::BuildPath(s);
  EXPECT_TRUE(IsClosed(s.path));
  s.closed = false;
  s.tweenType = 240;
  // The open corner is 100 + 100 = 200 long. At 500 of 1000 half of it shows, 100, which ends
  // exactly at the corner; at 250 a quarter shows, 50, so this tween type runs linearly.
  TextShapeEffect::BuildAnimatedPath(s, 500);
  EXPECT_NEAR(PathLength(s.path), 100, 1e-6);  // half of 200
  TextShapeEffect::BuildAnimatedPath(s, 250);
  EXPECT_NEAR(PathLength(s.path), 50, 1e-6);
  // A polyline without length reveals nothing.
  s.points = {{0.5f, 0.5f}, {0.5f, 0.5f}};
  // The state still holds the previous path at this point, so an empty result also shows that it
  // was cleared.
  TextShapeEffect::BuildAnimatedPath(s, 500);
  EXPECT_TRUE(s.path.Empty());
}

TEST(TextShapeEffectTest, AThinLineStillHasItsBorderAndShadow) {
  ShapeRenderState s;
  // Equal target and reference sizes give a scale of 1, so line and border sizes are plain pixels.
  s.targetSize = s.referenceSize = {100, 100};
  s.points = {{0.1f, 0.5f}, {0.9f, 0.5f}};
  s.lineSize = 0.005f;
  s.lineColor = 0xFFFF0000u;
  s.borderEnabled = true;
  s.borderSize = 3;
  s.borderColor = 0xFF00FF00u;
  canvas::Canvas2D c(100, 100);
  // Points, sizes and colours come from the state passed to DrawShape, so the item behind the
  // effect can stay without points.
  InstallShape({});
  MakeShape()->DrawShape(s, c, 0);
  // Addresses pixel (50, 50), in the middle of the horizontal line, with four bytes a pixel. Index
  // 1 is green and index 2 is red, as an ARGB word lies in memory with its low byte first.
  const uint8_t* px = c.Pixels() + 50 * c.Stride() + 50 * 4;
  EXPECT_EQ(px[1], 255);  // green border, no red line over it
  EXPECT_EQ(px[2], 0);
}

// Draws a shape for real and returns a picture that can be indexed from the top, so the expected
// rows can be worked out by hand. What comes back is the shape on a transparent ground, not
// blended over the black frame.
class TextShapeGLTest : public BlockEffectGLTest {
 protected:
  // Renders at 2x the reference; picture rows top first.
  Picture Render(const std::shared_ptr<TextShapeEffect>& shape, int width = 400, int height = 200) {
    // The first view is set to half of this frame, which makes the stroke scale 2.
    const Picture frame = MakePicture(width, height, false, [](int, int) { return Rgba{0, 0, 0, 1}; });
    auto info = Info(frame);
    info->firstViewWidth = width / 2;
    info->firstViewHeight = height / 2;
    auto out = shape->Render(info, {});
    EXPECT_TRUE(out);
    // Starts as a copy so that the size is right, then takes its rows in reverse: of 200 rows, row
    // 0 comes from row 199.
    Picture gl = Download(out, false), flipped = gl;
    for (int y = 0; y < gl.height; ++y)
      for (int x = 0; x < gl.width; ++x) flipped.At(x, y) = gl.At(x, gl.height - 1 - y);
    return flipped;
  }
};

// Rows of column x whose pixel matches the predicate.
int CountRows(const Picture& p, int x, const std::function<bool(const Rgba&)>& match) {
  // Counts matching rows wherever they lie, so the result equals a stroke's width as long as the
  // column crosses one horizontal stroke.
  int n = 0;
  for (int y = 0; y < p.height; ++y) n += match(p.At(x, y)) ? 1 : 0;
  return n;
}

TEST_F(TextShapeGLTest, StrokesScaleWithTheTargetAndTheShadowGoesUp) {
  // The line runs from x 40 to 360 at row 100 of the 400 by 200 picture, so column 200 crosses it
  // far from its ends.
  InstallShape({{0.1f, 0.5f}, {0.9f, 0.5f}}, "auto_close", false);
  auto shape = MakeShape();
  shape->setSettingValueAtTime<ColorValue>(ColorValue(255, 0, 0, 255), TimeKey(0.0), 0);
  // Setting 6 switches the border on and setting 7 holds its colour; setting 0 is the line's own
  // colour.
  shape->GetSetting<bool>(6)->SetValue(TimeKey(0.0), true);
  shape->setSettingValueAtTime<ColorValue>(ColorValue(0, 255, 0, 255), TimeKey(0.0), 7);
  const Picture lines = Render(shape);
  // Line 5 and border 3 at twice the reference: 10 red rows inside 16 coloured rows.
  const int red = CountRows(lines, 200, [](const Rgba& c) { return c[0] > 0.5 && c[1] < 0.5; });
  // Alpha takes in both colours, so this is the full border stroke, (5 + 3) x 2 = 16. The border's
  // 3 widens the stroke as a whole and is not added on both sides.
  const int any = CountRows(lines, 200, [](const Rgba& c) { return c[3] > 0.5; });
  EXPECT_NEAR(red, 10, 1);
  EXPECT_NEAR(any, 16, 1);

  // Shadow at angle 0, distance 10: 20 pixels up at 2x; its blurred edges at half alpha.
  shape->GetSetting<bool>(6)->SetValue(TimeKey(0.0), false);
  // The border is off by now, so beside the line only the shadow can leave alpha. Setting 9
  // switches the shadow on, 12 is its distance and 11 the 3 that widens its stroke.
  shape->GetSetting<bool>(9)->SetValue(TimeKey(0.0), true);
  shape->setSettingValueAtTime<ValueKey>(ValueKey(10.0), TimeKey(0.0), 12);
  shape->setSettingValueAtTime<ValueKey>(ValueKey(3.0), TimeKey(0.0), 11);
  const Picture shadowed = Render(shape);
  // The shadow stroke is (5 + 3) x 2 = 16 wide centred 20 above the line's centre (y 100).
  const double top = 100 - 20 - 8, bottom = 100 - 20 + 8;
  // Alpha at a height between pixel centres, mixed from the two nearest rows. The upper edge, y =
  // 72, gives 71.5 after the half-pixel shift, so rows 71 and 72 count half each. Reading a single
  // row would put the sample half a pixel off an edge whose alpha changes quickly.
  auto alpha = [&](double y) {
    const int y0 = static_cast<int>(std::floor(y - 0.5));
    const double f = y - 0.5 - y0;
    return shadowed.At(200, y0)[3] * (1 - f) + shadowed.At(200, y0 + 1)[3] * f;
  };
  EXPECT_NEAR(alpha(top), 0.5, 0.1);
  EXPECT_NEAR(alpha(bottom), 0.5, 0.1);
  // Row 80 is the middle of the shadow stroke, 8 pixels from both edges, where the blur must leave
  // it nearly opaque.
  EXPECT_GT(alpha(80), 0.9);
  EXPECT_NEAR(shadowed.At(200, 130)[3], 0.0, 0.02);  // nothing below the line
}

TEST_F(TextShapeGLTest, PointsPlaceWithYUp) {
  // The stroke runs from x 100 to 104, and y 0.75 counted from below lands on row (1 - 0.75) x 200
  // = 50. Column 102 is its middle, and row 150 is where it would lie if y were not turned over.
  InstallShape({{0.25f, 0.75f}, {0.26f, 0.75f}}, "auto_close", false);
  auto shape = MakeShape();
  const Picture p = Render(shape, 400, 200);
  EXPECT_GT(p.At(102, 50)[3], 0.9);   // a quarter across, a quarter from the top
  EXPECT_LT(p.At(102, 150)[3], 0.1);
}

}  // namespace

namespace {

// Sets the output colours and the canvas format, which are shared by the whole process, draws one
// shape and puts them back before checking the result.
TEST_F(TextShapeGLTest, AnHdrCanvasGetsAHalfFloatFrame) {
  InstallShape({{0.25f, 0.75f}, {0.75f, 0.75f}}, "auto_close", false);
  auto shape = MakeShape();
  // Both colour parameters are kept so that later tests get what was set before this one.
  ColorParameter* sdr = GLPainter::SDROutputColorParameter();
  ColorParameter* hdr = GLPainter::HDROutputColorParameter();
  GLPainter::SetSDROutputColorParameter(ColorParameterBT709::Instance());
  GLPainter::SetHDROutputColorParameter(ColorParameterSCRGB::Instance());
  SetDefaultCanvasPixelFormat(PIXEL_FORMAT_RGBA_HALF);
  const Picture frame = MakePicture(200, 100, true, [](int, int) { return Rgba{0, 0, 0, 1}; });
  auto info = Info(frame);
  info->firstViewWidth = 200;
  info->firstViewHeight = 100;
  auto out = shape->Render(info, {});
  // Restoring comes ahead of ASSERT_TRUE because a failed assertion returns from the test at once
  // and would leave the half-float canvas in place for the tests after it.
  SetDefaultCanvasPixelFormat(PIXEL_FORMAT_RGBA);
  GLPainter::SetSDROutputColorParameter(sdr);
  GLPainter::SetHDROutputColorParameter(hdr);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->Texture()->PixelFormat(), PIXEL_FORMAT_RGBA_HALF);
  const Picture got = Download(out, true);
  // This picture is not turned over as in Render, so a row counted from the top is mirrored by
  // hand: 25 from the top of 100 rows is row 74.
  EXPECT_GT(got.At(100, got.height - 1 - 25)[0], 0.3);  // the white line a quarter from the top
  EXPECT_LT(got.At(100, got.height - 1 - 75)[3], 0.05);
}

}  // namespace
