// The part effects inside a real text item, drawn on a raster canvas: the item makes them from
// its options, the characters land in their own colour over the background, gradients run
// across each line, a texture shows through the glyphs, and a disabled background paints
// nothing.
#include <epoxy/gl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Attribute/UniversalInfo.h"
#include "PluginManager/PluginItemRoot.h"
#include "PluginManager/PluginItemTab.h"
#include "PluginManager/PluginOptions.h"
#include "PluginManager/PluginTitleOptions.h"
#include "TextEffect/TextBaseInfoEffect.h"
#include "TextEffect/TextBkgrdEffect.h"
#include "TextEffect/TextBorderEffect.h"
#include "TextEffect/TextCharEffect.h"
#include "TextEffect/TextPartEffects.h"
#include "TextEffect/TextPreset.h"
#include "TextEffect/TextRenderEffect.h"
#include "TextEffect/TextResource.h"
#include "TextEffect/TextShadowEffect.h"
#include "canvas/Canvas2D.h"
#include "canvas/Image.h"
#include "engine/TitleEffect/TitleTestSupport.h"
#include "engine/VideoBlockBaseEffect/BlockEffectTestSupport.h"
#include "support/TempFolder.h"

namespace {

// The raster canvas, the size given to SyncWithSettings and the GL frame all use these, so box
// coordinates can be used directly as pixel positions.
const int W = 640, H = 360;

// The defaults give opaque blue glyphs on an opaque green box, two colours that share no channel,
// so a pixel test can tell them apart. A test overrides just the fields it is about.
struct ItemOptions {
  std::string markup = "@{\\fnDejaVu Sans\\fs60\\fc#FF0000FF}Hi";
  // The tests use 0 for the plain character colour, 1 for the gradient and 2 for the texture.
  int mainType = 0;
  // Each stop is a colour and a position from 0 to 1: red at the start, blue at the end.
  std::string mainGradient = "[#FFFF0000-0,#FF0000FF-1]";
  bool background = true;
  std::string backgroundColour = "#FF00FF00";
};

// Sets the type tag together with the class, since the item stores its options in one mixed list.
// The result is a raw pointer that goes into the item's option list.
template <typename O>
O* Option(int type) {
  auto* o = new O();
  o->mType = type;
  return o;
}

// Builds the item description, installs it as the global root and then makes the effect that
// refers to it by name. Each call installs a new root, and the tests with two items fetch the
// first one's children before they make the second.
std::shared_ptr<TextMainEffect> MakeItem(const ItemOptions& options) {
  // Fonts and part effects are registered first, because the item needs both later: the parts when
  // it makes its children, the fonts when it lays out the text.
  titletest::Fonts();
  RegisterTextPartEffects();
  auto* item = new TextResItem();
  item->mName = "title";
  item->mUuid = "title-uuid";
  auto* title = Option<PluginOptionsTitle>(kOptionTitle);
  title->mValue = options.markup;
  auto* attr = Option<PluginOptionsTitleAttr>(kOptionTitleAttr);
  auto* main = Option<PluginOptionsTitleColors>(kOptionTitleColors);
  main->mMain = true;
  main->mColorType = options.mainType;
  main->mGradient = options.mainGradient;
  auto* border = Option<PluginOptionsTitleBorder>(kOptionTitleBorder);
  auto* shadow = Option<PluginOptionsTitleShadow>(kOptionTitleShadow);
  // The tests reach the parts by child index, and border, shadow and background follow the order
  // of this list. A new option in the middle would shift indices 4, 5 and 6.
  item->mOptions = {title, attr, main, border, shadow};
  // Child 6 comes from this option, so the tests that turn the background off do not read that
  // child.
  if (options.background) {
    auto* background = Option<PluginOptionsTitleBkgrd>(kOptionTitleBkgrd);
    background->mColor = options.backgroundColour;
    item->mOptions.push_back(background);
  }
  auto* tab = new PluginItemTab();
  item->mTab = tab;
  tab->mItems = {item};
  auto root = std::make_unique<PluginItemRoot>();
  root->mTabs.push_back(tab);
  // The root takes over the tab and item built above. It has to be installed before the effect is
  // made, as the resource below carries only a name and an identifier.
  SetTextItemRoot(std::move(root));
  auto resource = std::make_shared<TextResource>();
  // Must equal the mName given to the item above, or the effect would not find its options.
  resource->SetItemName("title");
  resource->SetUUID("Text@title");
  return std::make_shared<TextMainEffect>(resource, nullptr, TimeKey(4000.0));
}

// Plain ints, so that sums and comparisons do not wrap and failures print numbers instead of
// characters. The field order is the byte order in memory.
struct Pixel {
  int b, g, r, a;
};

// Rows are stepped by the stride, which may be wider than 4 bytes times the width. Nothing checks
// the range, so callers keep x and y on the canvas.
Pixel At(canvas::Canvas2D& c, int x, int y) {
  const uint8_t* p = c.Pixels() + static_cast<size_t>(y) * c.Stride() + x * 4;
  return {p[0], p[1], p[2], p[3]};
}

// Does on a plain canvas what a render needs: make the children, bring them to time 0, then draw
// them. The tests read the text box from Holder() only after this, when the layout exists.
void Draw(const std::shared_ptr<TextMainEffect>& item, canvas::Canvas2D& canvas) {
  item->GetChildren();  // made before the first synchronisation, as Render does
  item->SyncWithSettings(TimeKey(0.0), UniversalInfo(nullptr, PairF(W, H)));
  item->DrawChildren(TimeKey(0.0), &canvas);
}

// The columns, left to right, where a pixel of the given colour family is opaque ink.
template <typename F>
std::vector<int> Columns(canvas::Canvas2D& c, F is) {
  std::vector<int> columns;
  // Columns are visited in ascending order and each is added at most once, so front() and back()
  // of the result are the outermost inked columns. The result is empty when nothing matches.
  for (int x = 0; x < W; ++x) {
    for (int y = 0; y < H; ++y) {
      if (is(At(c, x, y))) {
        columns.push_back(x);
        // One matching pixel is enough for a column; going on would add it again.
        break;
      }
    }
  }
  return columns;
}

}  // namespace

TEST(TextPartsDraw, ItemMakesItsPartsFromItsOptions) {
  auto item = MakeItem({});
  auto children = item->GetChildren();
  // An ASSERT, as the lines below index up to child 6.
  ASSERT_EQ(children.size(), 7u);
  // The first three children share one class and are told apart by their kind.
  auto chars = std::dynamic_pointer_cast<TextBaseInfoEffect>(children[0]);
  auto layout = std::dynamic_pointer_cast<TextBaseInfoEffect>(children[1]);
  auto position = std::dynamic_pointer_cast<TextBaseInfoEffect>(children[2]);
  ASSERT_TRUE(chars && layout && position);
  EXPECT_TRUE(chars->IsCharsKind());
  EXPECT_TRUE(layout->IsLayoutKind());
  EXPECT_TRUE(position->IsPositionKind());
  // The default position is the middle of the frame, given as a fraction of its width.
  EXPECT_NEAR(position->CenterAtTime(TimeKey(0.0)).x.Value(), 0.5, 1e-6);
  auto colour = std::dynamic_pointer_cast<TextCharEffect>(children[3]);
  ASSERT_NE(colour, nullptr);
  // The main colour part follows the base characters and so has no settings of its own; its colour
  // is set through child 0.
  EXPECT_TRUE(colour->followsBaseChars());
  EXPECT_TRUE(colour->GetSettings().empty());
  EXPECT_NE(std::dynamic_pointer_cast<TextBorderEffect>(children[4]), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<TextShadowEffect>(children[5]), nullptr);
  auto background = std::dynamic_pointer_cast<TextBkgrdEffect>(children[6]);
  ASSERT_NE(background, nullptr);
  EXPECT_TRUE(background->isEnabled());
}

TEST(TextPartsDraw, GlyphsInTheirColourOverTheBackground) {
  auto item = MakeItem({});
  canvas::Canvas2D canvas(W, H);
  Draw(item, canvas);
  const canvas::RectF box = item->Holder().ItemRect();
  ASSERT_GT(box.Width(), 20);
  // The exact comparison accepts only fully covered pixels. Smoothed glyph edges mix blue and
  // green and match neither test.
  const auto blue = [](Pixel p) { return p.a == 255 && p.b == 255 && p.r == 0 && p.g == 0; };
  const auto green = [](Pixel p) { return p.a == 255 && p.g == 255 && p.r == 0 && p.b == 0; };
  std::vector<int> ink = Columns(canvas, blue);
  ASSERT_FALSE(ink.empty());
  // One pixel of slack on either side allows for the box having fractional edges.
  EXPECT_GE(ink.front(), static_cast<int>(box.left) - 1);
  EXPECT_LE(ink.back(), static_cast<int>(box.right) + 1);
  // The background fills the text box under the glyphs and nothing beyond it.
  // (The item's name, "Text@title", replaces the markup's text: its bottom-left corner is clear.)
  EXPECT_TRUE(green(At(canvas, static_cast<int>(box.left) + 1, static_cast<int>(box.bottom) - 2)));
  EXPECT_EQ(At(canvas, static_cast<int>(box.left) - 3, static_cast<int>(box.top) - 3).a, 0);
  EXPECT_EQ(At(canvas, 2, 2).a, 0);

  auto background = std::dynamic_pointer_cast<TextBkgrdEffect>(item->GetChildren()[6]);
  // The same item is drawn again on a fresh canvas, so the two pictures differ by the background
  // alone.
  background->setEnabled(false);
  canvas::Canvas2D bare(W, H);
  Draw(item, bare);
  EXPECT_EQ(At(bare, static_cast<int>(box.left) + 1, static_cast<int>(box.bottom) - 2).a, 0);
  // The ink must sit in exactly the same columns: switching the background off may not move the
  // text.
  EXPECT_EQ(Columns(bare, blue), ink);
}

TEST(TextPartsDraw, GradientRunsAcrossEachLine) {
  ItemOptions options;
  // The characters are white, so red and blue in the picture can only come from the gradient.
  options.markup = "@{\\fnDejaVu Sans\\fs60\\fc#FFFFFFFF}HHH";
  options.mainType = 1;
  // Without a background an opaque pixel is always glyph ink, which is what the ink test below
  // relies on.
  options.background = false;
  auto item = MakeItem(options);
  canvas::Canvas2D canvas(W, H);
  Draw(item, canvas);
  const auto ink = [](Pixel p) { return p.a == 255; };
  std::vector<int> columns = Columns(canvas, ink);
  ASSERT_GT(columns.size(), 20u);
  // Returns the topmost opaque pixel of a column. The columns passed in were found with the same
  // condition, so the empty pixel at the end is only a fallback.
  const auto inkAt = [&](int x) {
    for (int y = 0; y < H; ++y) {
      if (At(canvas, x, y).a == 255) return At(canvas, x, y);
    }
    return Pixel{};
  };
  // The line's gradient runs red to blue across the line's own box.
  const Pixel first = inkAt(columns.front()), last = inkAt(columns.back());
  // The outermost ink lies a little inside the line's box, so the ends are not pure red and blue.
  // A limit of 200 allows the ink to start up to about a fifth of the way in, as 55 / 255 is 0.22.
  EXPECT_GT(first.r, 200);
  EXPECT_LT(first.b, 55);
  EXPECT_GT(last.b, 200);
  EXPECT_LT(last.r, 55);
}

TEST(TextPartsDraw, TextureShowsThroughTheGlyphs) {
  TempFolder folder;
  const std::string png = (std::filesystem::path(folder.Path()) / "halves.png").string();
  // Left half red, right half blue (premultiplied BGRA).
  const uint8_t pixels[] = {0, 0, 255, 255, 255, 0, 0, 255};
  // The last argument is the stride: two pixels of 4 bytes make 8.
  ASSERT_TRUE(canvas::Image::FromPixels(2, 1, pixels, 8)->WritePng(png));
  ItemOptions options;
  options.markup = "@{\\fnDejaVu Sans\\fs60\\fc#FFFFFFFF}HHHH";
  options.mainType = 2;
  options.background = false;
  auto item = MakeItem(options);
  // The texture path belongs to the characters part, not to the colour part that draws with it. It
  // has to be set before Draw, which synchronises the parts.
  std::dynamic_pointer_cast<TextBaseInfoEffect>(item->GetChildren()[0])->SetTexturePathAtTime(png, TimeKey(0.0));
  canvas::Canvas2D canvas(W, H);
  Draw(item, canvas);
  // The limits are loose because scaling a picture two pixels wide may blend the colours around
  // the seam; blended columns then count for neither side.
  const auto reddish = [](Pixel p) { return p.a > 200 && p.r > 200 && p.b < 60; };
  const auto bluish = [](Pixel p) { return p.a > 200 && p.b > 200 && p.r < 60; };
  std::vector<int> red = Columns(canvas, reddish), blue = Columns(canvas, bluish);
  ASSERT_FALSE(red.empty());
  ASSERT_FALSE(blue.empty());
  const canvas::RectF box = item->Holder().ItemRect();
  const double middle = (box.left + box.right) / 2;
  // The picture is stretched over the text box, so its seam falls on the middle of the box, with 2
  // pixels of tolerance.
  EXPECT_LT(red.back(), middle + 2);
  EXPECT_GT(blue.front(), middle - 2);
  // Nothing of the picture outside the glyphs: between the first two letters stays clear.
  EXPECT_EQ(At(canvas, 2, 2).a, 0);
}

TEST(TextPartsDraw, StylePresetRoundTrip) {
  auto source = MakeItem({});
  auto children = source->GetChildren();
  auto border = std::dynamic_pointer_cast<TextBorderEffect>(children[4]);
  auto shadow = std::dynamic_pointer_cast<TextShadowEffect>(children[5]);
  auto background = std::dynamic_pointer_cast<TextBkgrdEffect>(children[6]);
  // Values chosen for this test, so that finding them in the target shows they came through the
  // preset.
  border->SetPresetValues(0xFF102030u, 17);
  shadow->SetPresetValues(0x80FFFFFFu, 6, 12, 30, 4);
  background->SetRadiusAtTime(ValueKey(9.0), TimeKey(0.0));
  // Only the characters part is passed in, yet the preset also carries the border, shadow and
  // background of the same item.
  std::unique_ptr<TextPresetItem> preset = TextPresets::CreateTextPresetFromEffect(children[0].get(), TimeKey(0.0));
  ASSERT_NE(preset, nullptr);

  auto target = MakeItem({});
  // Here the item itself is the target, not one of its parts; the preset's sections are handed on
  // to the children.
  TextPresets::ApplyTextPreset(target.get(), preset.get(), TimeKey(0.0));
  auto applied = target->GetChildren();
  EXPECT_EQ(std::dynamic_pointer_cast<TextBorderEffect>(applied[4])->SizeAtTime(TimeKey(0.0)), 17);
  EXPECT_EQ(std::dynamic_pointer_cast<TextBorderEffect>(applied[4])->ColorAtTime(TimeKey(0.0)), 0xFF102030u);
  EXPECT_EQ(std::dynamic_pointer_cast<TextShadowEffect>(applied[5])->BlurAtTime(TimeKey(0.0)), 6);
  EXPECT_EQ(std::dynamic_pointer_cast<TextShadowEffect>(applied[5])->OffsetAtTime(TimeKey(0.0)).angle, 30.0f);
  EXPECT_EQ(std::dynamic_pointer_cast<TextBkgrdEffect>(applied[6])->RadiusAtTime(TimeKey(0.0)), 9.0f);
  EXPECT_TRUE(std::dynamic_pointer_cast<TextBkgrdEffect>(applied[6])->isEnabled());
}

// A preset asked of the characters part through the effect interface is the item's text style
// preset, named by the part's resource; handed to another item's characters part through the same
// interface it gives that item the first one's settings.
TEST(TextPartsDraw, PresetMadeThroughTheEffectAppliesTheSameSettings) {
  const TimeKey t0(0.0);
  auto source = MakeItem({});
  auto from = source->GetChildren();
  auto chars = std::dynamic_pointer_cast<TextBaseInfoEffect>(from[0]);
  // Read, change, write back: the whole record is fetched first, so the fields not touched here
  // keep their values.
  TitleData look = chars->CharsAtTime(t0);
  look.ctype = 1;
  look.angle = 45;
  chars->SetCharsAtTime(look, t0);
  auto layout = std::dynamic_pointer_cast<TextBaseInfoEffect>(from[1]);
  layout->SetAlignmentAtTime(2, t0);
  layout->SetDirectionAtTime(TitleDirection(1), t0);
  std::dynamic_pointer_cast<TextBorderEffect>(from[4])->SetPresetValues(0xFF102030u, 17);
  std::dynamic_pointer_cast<TextShadowEffect>(from[5])->SetPresetValues(0x80FFFFFFu, 6, 12, 30, 4);
  std::dynamic_pointer_cast<TextBkgrdEffect>(from[6])->SetRadiusAtTime(ValueKey(9.0), t0);

  // The layout part has the same class as the characters part but makes no preset; only the
  // characters part stands for the whole style. The casts call through the base interface, as code
  // that knows nothing of text parts would.
  EXPECT_EQ(static_cast<Effect&>(*layout).CreatePreset(PresetInfo{}), nullptr);
  std::unique_ptr<AttributePreset> preset = static_cast<Effect&>(*chars).CreatePreset(PresetInfo{});
  ASSERT_NE(dynamic_cast<TextPresetItem*>(preset.get()), nullptr);
  EXPECT_EQ(preset->mName, chars->GetResourceName());

  auto target = MakeItem({});
  auto to = target->GetChildren();
  // The preset is given to child 0 alone, and the loop below checks that it reached the other
  // parts too.
  EXPECT_TRUE(static_cast<Effect&>(*to[0]).ApplyPreset(preset.get(), t0, t0, nullptr));
  // Every part a style carries: characters, layout, border, shadow and background.
  for (size_t i : {0u, 1u, 4u, 5u, 6u}) {
    rapidjson::Document a, b;
    // Comparing the serialised text covers each stored setting at once, without naming them one by
    // one.
    EXPECT_EQ(titletest::Text(from[i]->Serialize(a)), titletest::Text(to[i]->Serialize(b))) << "child " << i;
  }
}

TEST(TextPartsDraw, UserPresetSavedIntoTheUserFolder) {
  auto item = MakeItem({});
  auto chars = std::dynamic_pointer_cast<TextBaseInfoEffect>(item->GetChildren()[0]);
  // The root is fetched before saving, and the search below uses the same pointer, so it also
  // shows that saving updates the loaded tree and not only the folder.
  PluginItemRoot* root = chars->GetPresetRoot("en", titletest::PresetBase(false), titletest::PresetBase(true));
  ASSERT_NE(root, nullptr);
  // A folder name that leads out of the user folder is refused, and the call reports false.
  EXPECT_FALSE(chars->SaveAsPreset("Mine", "", PresetInfo(), "../out", ""));
  ASSERT_TRUE(chars->SaveAsPreset("Mine", "", PresetInfo(), "", ""));
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(root->mUserFolder) / "configure.json"));
  // Both the tab's own items and those in its groups are searched, so the test does not depend on
  // where the preset is filed.
  PluginItem* saved = nullptr;
  for (PluginItemTab* tab : root->mTabs) {
    for (PluginItem* i : tab->mItems) {
      if (i->mTitle == "Mine") saved = i;
    }
    for (auto* g : tab->mGroups) {
      for (PluginItem* i : g->mItems) {
        if (i->mTitle == "Mine") saved = i;
      }
    }
  }
  ASSERT_NE(saved, nullptr);
  EXPECT_NE(dynamic_cast<TextPresetItem*>(saved), nullptr);
}

namespace {

// The item rendered by its own Render over an opaque frame on the EGL context; the picture comes
// back with row 0 at the top.
class TextPartsGLTest : public BlockEffectGLTest {
 protected:
  // The uploaded frame is released while the base fixture's GL set-up still exists, hence before
  // the base class is torn down.
  void TearDown() override {
    input_.reset();
    BlockEffectGLTest::TearDown();
  }
  // Uploads the frame, lets the item render over it and turns the result upright, so that the text
  // box can be used as pixel coordinates just as on the raster canvas.
  Picture Render(const std::shared_ptr<TextMainEffect>& item) {
    // A dark blue frame: at 0.25 it cannot be mistaken for the text's full blue, nor for the green
    // background.
    const Picture frame = MakePicture(W, H, false, [](int, int) { return Rgba{0.0, 0.0, 0.25, 1.0}; });
    input_ = Upload(frame);
    // Messages written while rendering are captured and dropped, so they do not clutter the test
    // output.
    testing::internal::CaptureStderr();
    auto out = item->Render(Info(frame), {input_});
    testing::internal::GetCapturedStderr();
    const Picture gl = Download(out, false);
    Picture flipped = gl;
    // The download has its first row at the bottom. With a height of 360, row 0 of the result is
    // row 359 of the download.
    for (int y = 0; y < gl.height; ++y)
      for (int x = 0; x < gl.width; ++x) flipped.At(x, y) = gl.At(x, gl.height - 1 - y);
    return flipped;
  }
  std::shared_ptr<VideoFrame> input_;
};

// Channels run from 0 to 1, and two steps of 255 are allowed for rounding. A value of 0.25 stored
// in 8 bits becomes 64 / 255, a quarter of a step off.
bool Near255(double got, double want) { return std::abs(got - want) * 255.0 <= 2.0; }

}  // namespace

TEST_F(TextPartsGLTest, BackgroundLandsUnderTheTextOverTheFrame) {
  auto item = MakeItem({});
  const Picture got = Render(item);
  const canvas::RectF box = item->Holder().ItemRect();
  ASSERT_GT(box.Width(), 20);
  // Background (opaque green) in a clear corner of the text box, the frame outside it.
  const Rgba& under = got.At(static_cast<int>(box.left) + 1, static_cast<int>(box.bottom) - 2);
  EXPECT_TRUE(Near255(under[1], 1.0) && Near255(under[0], 0.0) && Near255(under[2], 0.0));
  const Rgba& outside = got.At(2, 2);
  EXPECT_TRUE(Near255(outside[2], 0.25) && Near255(outside[1], 0.0));
  // Blue ink lies over the background, inside the box.
  int blue = 0;
  // Counts fully blue pixels only. The frame's blue of 0.25 and smoothed edges are far outside the
  // tolerance, so the count is glyph ink.
  for (int y = static_cast<int>(box.top); y < static_cast<int>(box.bottom); ++y) {
    for (int x = static_cast<int>(box.left); x < static_cast<int>(box.right); ++x) {
      const Rgba& p = got.At(x, y);
      if (Near255(p[2], 1.0) && Near255(p[1], 0.0) && Near255(p[0], 0.0)) ++blue;
    }
  }
  EXPECT_GT(blue, 50);
}

TEST_F(TextPartsGLTest, GradientAlongTheLine) {
  ItemOptions options;
  options.mainType = 1;
  options.background = false;
  auto item = MakeItem(options);
  const Picture got = Render(item);
  const canvas::RectF box = item->Holder().ItemRect();
  const auto& lines = item->Holder().LineInfos();
  ASSERT_EQ(lines.size(), 1u);
  // The line's rectangle is relative to the text box, so the box's left edge is added to get a
  // canvas position.
  const double left = box.left + lines[0].rect.left(), width = lines[0].rect.size.width;
  // Red at 0 %, blue at 100 %, half of each at 50 % of the line (opaque ink only).
  struct Case {
    double at, red, blue;
  } cases[] = {{0.0, 1.0, 0.0}, {0.5, 0.5, 0.5}, {1.0, 0.0, 1.0}};
  for (const Case& c : cases) {
    // The wanted spot may fall between two glyphs, so the search goes outwards from it, up to 39
    // pixels to either side.
    const double x0 = left + c.at * width;
    bool found = false;
    for (int dx = 0; dx < 40 && !found; ++dx) {
      for (int sign : {1, -1}) {
        const int x = static_cast<int>(x0) + sign * dx;
        if (x < 0 || x >= W) continue;
        for (int y = static_cast<int>(box.top); y < static_cast<int>(box.bottom) && !found; ++y) {
          const Rgba& p = got.At(x, y);
          // Red and blue of the gradient add up to 1 everywhere. A half covered pixel over the
          // frame has only 0.5 + 0.5 * 0.25 = 0.625 and is skipped.
          if (p[0] + p[2] < 0.98) continue;  // not fully inked
          // The expected colour is taken from the pixel actually found, not from the wanted spot.
          // With a width of 200 and ink at 110 it is 0.55, so red should be 0.45 and blue 0.55.
          const double expected = (x - left) / width;
          EXPECT_NEAR(p[0], 1.0 - expected, 0.06) << c.at;
          EXPECT_NEAR(p[2], expected, 0.06) << c.at;
          found = true;
        }
        // The loop over the two sides has no condition of its own, so it is left here; the outer
        // loops stop on found.
        if (found) break;
      }
    }
    // Without this check a search that met no ink would pass silently.
    EXPECT_TRUE(found) << c.at;
  }
}

TEST(TextPartsDraw, UnderlinesInTheirColour) {
  ItemOptions options;
  options.markup = "@{\\fnDejaVu Sans\\fs60\\fc#FF0000FF\\u1}Hi";
  options.background = false;
  auto item = MakeItem(options);
  canvas::Canvas2D canvas(W, H);
  Draw(item, canvas);
  // The underline runs come from the layout, so they are read after Draw.
  const auto& runs = item->Holder().Underlines();
  ASSERT_FALSE(runs.empty());
  ASSERT_FALSE(runs[0].segments.empty());
  EXPECT_GT(runs[0].thickness, 0.0f);
  const TextULSegment& first = runs[0].segments.front();
  const int y = static_cast<int>(std::floor(first.from.y));
  int inked = 0, span = 0;
  // One pixel is left out at either end, where the line may cover a pixel only in part. The span
  // counts the columns looked at.
  for (int x = static_cast<int>(first.from.x) + 1; x < static_cast<int>(first.to.x) - 1; ++x, ++span) {
    const Pixel p = At(canvas, x, y);
    if (p.a > 200 && p.b > 200 && p.r < 40) ++inked;
  }
  // Guards the ratio below: with hardly any columns, nine tenths would mean nothing.
  ASSERT_GT(span, 10);
  // Up to a tenth of the columns may miss; of 100 columns at least 91 must be inked.
  EXPECT_GT(inked, span * 9 / 10);
}

TEST(TextPartsDraw, PictureBackgroundKeepsItsAspectAndItsCache) {
  TempFolder folder;
  const std::string png = (std::filesystem::path(folder.Path()) / "green.png").string();
  std::vector<uint8_t> pixels(4 * 2 * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) pixels[i] = 0, pixels[i + 1] = 255, pixels[i + 2] = 0, pixels[i + 3] = 255;
  ASSERT_TRUE(canvas::Image::FromPixels(4, 2, pixels.data(), 16)->WritePng(png));
  ItemOptions options;
  options.markup = "@{\\fnDejaVu Sans\\fs60\\fc#FF0000FF}Hi";
  auto item = MakeItem(options);
  auto background = std::dynamic_pointer_cast<TextBkgrdEffect>(item->GetChildren()[6]);
  background->SetImagePathAtTime(png, TimeKey(0.0));
  background->SetUsingImageAtTime(true, TimeKey(0.0));
  // With no rounding the corners stay square; the samples below are taken right beside the bottom
  // corners.
  background->SetRadiusAtTime(ValueKey(0.0), TimeKey(0.0));
  canvas::Canvas2D canvas(W, H);
  Draw(item, canvas);
  const canvas::RectF box = item->Holder().ItemRect();
  ASSERT_GT(box.Width(), 2 * box.Height());  // the 2:1 picture fits the full height, centred
  // A box of 300 by 80 from x = 0 would hold a picture 160 wide from 70 to 230. The inside sample
  // would be at 72 and the outside one at 1.
  const double pictureWidth = 2 * box.Height();
  const int cy = static_cast<int>(box.bottom) - 2;
  const int inside = static_cast<int>((box.left + box.right) / 2 - pictureWidth / 2) + 2;
  const int outside = static_cast<int>(box.left) + 1;
  const Pixel p = At(canvas, inside, cy);
  EXPECT_TRUE(p.a == 255 && p.g > 240 && p.r < 15) << inside;
  // The background colour is green as well, so a clear pixel here shows that the colour is not
  // painted beside the picture.
  EXPECT_EQ(At(canvas, outside, cy).a, 0);
  // Drawing has filled the cache, which remembers the path its image was loaded from.
  EXPECT_EQ(background->ImageCache().path, png);
  ASSERT_NE(background->ImageCache().image, nullptr);

  auto clone = std::dynamic_pointer_cast<TextBkgrdEffect>(background->Clone(nullptr));
  ASSERT_NE(clone, nullptr);
  // The same pointer, not an equal picture: the clone shares the loaded image.
  EXPECT_EQ(clone->ImageCache().image, background->ImageCache().image);
  EXPECT_TRUE(clone->UsingImageAtTime(TimeKey(0.0)));
}
