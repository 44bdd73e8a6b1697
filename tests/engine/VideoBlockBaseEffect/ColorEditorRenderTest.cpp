/*
 * Renders small frames through a ColorEditor with OpenGL and compares the pixels read back with
 * formulas computed in double, or with another editor that runs the direct pass. Settings are
 * written at time 0, a frame is built from generated colours, Render gives the output frame and
 * ReadFrame brings it back as floats; Check ties these steps together for a table of cases. Later
 * tests turn to when a result may come from a baked lookup table instead of the pass, and whether
 * that table follows a change. Fixed curves and the table limit are shared between editors, so a
 * test that changes them puts them back.
 */
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Attribute/BlockAttribute/BlockDuration.h"
#include "Attribute/UniversalInfo.h"
#include "Base/BVException.h"
#include "Decoder/VideoFrame.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/BlendColor.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/CSplineCurve.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/ColorCurveFilter.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/ColorEditor.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/ColorEditorFixedCurves.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/ColorEditorResource.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/ColorWheel.h"
#include "engine/OpenGL/PainterTestSupport.h"
#include "engine/VideoBlockBaseEffect/BlendReference.h"
#include "engine/VideoBlockBaseEffect/ColorEditorReference.h"
#include "plugin_base/EffectSetting.h"

namespace {

namespace ref = color_reference;

// A block of constant length with no curve speed, so that nothing about timing varies between the
// editors. The tests write and read settings at time 0, well inside its 4000.
class TestBlockDuration : public BlockDuration {
 public:
  TestBlockDuration() : BlockDuration(TimeKey(4000.0), false, nullptr) {}
  bool HasCurveSpeed() override { return false; }
  TimeKey GetPlayDuration() override { return TimeKey(4000.0); }
};

// 256 pixels: four ramp rows of 16 and twelve rows of random colours, 192 in all. Pattern divides
// by kWidth - 1, so the width has to stay above 1.
constexpr int kWidth = 16;
constexpr int kHeight = 16;

// Rows 0 to 3: grey, red, green and blue ramps; the rest random colours (fixed seed), alpha
// varied. HDR frames scale to 0..3 (240 cd/m2).
std::vector<RGBA> Pattern(bool hdr) {
  std::mt19937 random(1234);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<RGBA> pixels;
  const float scale = hdr ? 3.0f : 1.0f;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Runs from 0 to the full scale inclusive. At x = 5 it is 5 / 15 = 0.333 on an SDR frame and
      // 1.0 on an HDR one; at x = 15 it is 1.0 and 3.0.
      const float ramp = static_cast<float>(x) / (kWidth - 1) * scale;
      // The four draws happen on the ramp rows too, where the result is overwritten, so the random
      // rows depend on the position in the sequence alone. Braces evaluate their parts left to
      // right, which keeps the colours the same from run to run. Alpha lies in 0.25 to 1, so it is
      // not zero in any pixel.
      RGBA p{unit(random) * scale, unit(random) * scale, unit(random) * scale, 0.25f + 0.75f * unit(random)};
      if (y == 0) p = {ramp, ramp, ramp, 1.0f};
      if (y == 1) p = {ramp, 0.0f, 0.0f, 1.0f};
      if (y == 2) p = {0.0f, ramp, 0.0f, 1.0f};
      if (y == 3) p = {0.0f, 0.0f, ramp, 1.0f};
      pixels.push_back(p);
    }
  }
  return pixels;
}

CSplineCurve Curve(std::vector<CurvePoint> points) {
  CSplineCurve curve;
  // An EXPECT, since an ASSERT returns without a value and cannot stand in a function that returns
  // a curve. Points that are refused mark the test as failed and the curve is still handed back.
  EXPECT_TRUE(curve.SetPoints(points));
  return curve;
}

// Builds a band that differs between callers in hue and offsets only. Saturation and luma have a
// range of 80 with a fall-off of 10 on both sides, 100 in total, so the hue arguments do most of
// the selecting.
HSLColor Entry(int hue, int hueRange, int left, int right, int hueOffset, int satOffset, int lumOffset,
               int alphaOffset) {
  HSLColor e;
  e.hue = hue;
  e.hueRange = hueRange;
  e.hueLeftGradientRange = left;
  e.hueRightGradientRange = right;
  e.sat = 50;
  e.satRange = 80;
  e.satLeftGradientRange = 10;
  e.satRightGradientRange = 10;
  e.lum = 50;
  e.lumRange = 80;
  e.lumLeftGradientRange = 10;
  e.lumRightGradientRange = 10;
  e.hueOffset = hueOffset;
  e.satOffset = satOffset;
  e.lumOffset = lumOffset;
  e.alphaOffset = alphaOffset;
  return e;
}

// One row of the render table: set puts the case's values into a fresh editor, filter gives what
// one pixel should become. The two must describe the same settings, since nothing else links them.
struct RenderCase {
  const char* name;
  // Widens the SDR tolerance from 1.5 to 2.5 steps of 255, and on HDR frames moves the comparison
  // from linear light to the PQ code.
  bool lookups;  // a table lookup follows a computed value
  std::function<void(ColorEditor&)> set;
  // The pass's filter on one pixel, in the programs' working space.
  std::function<ref::V4(const ref::V4&, const ref::Space&)> filter;
  // The HDR master curve runs on a colour converted to PQ twice and takes most of the pattern
  // past PQ 1.0, where the way back has no finite value: it is checked on SDR frames only.
  bool sdrOnly = false;
};

// Google Test makes a new fixture for each test, so the resource is fresh every time, while
// editors of one test come from the same resource. The helpers use EXPECT where they return a
// value; the tests add an ASSERT where a null would be dereferenced next.
class ColorEditorRenderTest : public PainterTest {
 protected:
  void SetUp() override {
    PainterTest::SetUp();
    resource_ = std::make_shared<ColorEditorResource>();
  }

  std::shared_ptr<ColorEditor> NewEditor() {
    auto effect = resource_->CreateEffect(std::make_shared<TestBlockDuration>());
    // The cast gives null if the resource makes some other kind of effect. The failure is recorded
    // here and the null goes on to the caller.
    auto editor = std::dynamic_pointer_cast<ColorEditor>(effect);
    EXPECT_NE(editor, nullptr);
    return editor;
  }

  std::shared_ptr<VideoFrame> SourceFrame(const std::vector<RGBA>& pixels, bool hdr) {
    auto frame = device_->CreateFrame(PairF(kWidth, kHeight), hdr ? PIXEL_FORMAT_RGBA_HALF : PIXEL_FORMAT_RGBA, "src");
    Texture2D* texture = frame->Texture();
    if (hdr) {
      glBindTexture(GL_TEXTURE_2D, texture->TextureId(0));
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      // Passing the vector's data as GL_FLOAT needs RGBA to be four packed floats. Float input
      // keeps the values above 1 that an HDR frame is there to carry; the half-float texture
      // rounds them.
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_RGBA, GL_FLOAT, pixels.data());
      glBindTexture(GL_TEXTURE_2D, 0);
      // The upload went straight to OpenGL, past the texture object, so the object has to be told
      // that it now holds a picture.
      texture->SetHasContent(true);
    } else {
      std::vector<uint8_t> bytes;
      for (const RGBA& p : pixels) {
        // Clamping comes before the cast, which would otherwise be undefined for values out of
        // range. lround goes to the nearest code: 0.5 * 255 = 127.5 becomes 128, where a plain
        // cast would give 127.
        for (float v : p) bytes.push_back(static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)));
      }
      EXPECT_TRUE(texture->Create(bytes.data(), kWidth, kHeight, 1, PIXEL_FORMAT_RGBA));
    }
    return frame;
  }

  // An SDR frame from codes that are already 8-bit, without the rounding of SourceFrame. The bytes
  // are RGBA rows without padding, so the vector has to hold width * height * 4 of them.
  std::shared_ptr<VideoFrame> BytesFrame(int width, int height, const std::vector<uint8_t>& bytes) {
    auto frame = device_->CreateFrame(PairF(width, height), PIXEL_FORMAT_RGBA, "src");
    EXPECT_TRUE(frame->Texture()->Create(bytes.data(), width, height, 1, PIXEL_FORMAT_RGBA));
    return frame;
  }

  // Attaches the frame's texture to the painter's framebuffer, reads it at the texture's own size
  // and unbinds again, so that the next render does not start with this texture attached.
  std::vector<RGBA> ReadFrame(const std::shared_ptr<VideoFrame>& frame) {
    EXPECT_TRUE(painter_->FBO()->AttachTexture(frame->Texture(), 0, false));
    std::vector<RGBA> pixels = Read(frame->Texture()->Width(), frame->Texture()->Height());
    painter_->FBO()->Unbind(false);
    return pixels;
  }

  // Renders at the source's own size, so output pixel i belongs to input pixel i. The result may
  // be the source frame itself: that is how the editor answers when it has nothing to do or a
  // program does not build, and several tests compare the pointers.
  std::shared_ptr<VideoFrame> Render(ColorEditor& editor, const std::shared_ptr<VideoFrame>& source) {
    const PairF size(source->Texture()->Width(), source->Texture()->Height());
    auto info = std::make_shared<UniversalInfo>(device_, size);
    return editor.Render(info, {source});
  }

  // Renders the case on the pattern and compares every pixel with the reference.
  void Check(const RenderCase& c, bool hdr, ColorEditor::RenderPath path = ColorEditor::RenderPath::kDirect) {
    SCOPED_TRACE(std::string(c.name) + (hdr ? " HDR" : " SDR"));
    auto editor = NewEditor();
    ASSERT_NE(editor, nullptr);
    // The path is chosen before the case's settings and stays for the editor's life here, because
    // a new editor is made for each check.
    editor->SetRenderPath(path);
    c.set(*editor);
    auto source = SourceFrame(Pattern(hdr), hdr);
    // Taking the colours from the frame instead of from Pattern keeps storage rounding out of the
    // comparison. An alpha of 0.5 is stored as 128 / 255 = 0.50196, and that is the value the
    // reference has to start from.
    const std::vector<RGBA> input = ReadFrame(source);  // exactly what the program reads
    auto output = Render(*editor, source);
    ASSERT_NE(output, nullptr);
    // Without this a case whose settings had no effect could pass whenever the expected change is
    // within the tolerance.
    ASSERT_NE(output.get(), source.get()) << "the pass ran";
    // Asking for the baked path is not enough on an HDR frame: there the pass has to run, and the
    // flag has to say so.
    EXPECT_EQ(editor->LastRenderBaked(), path == ColorEditor::RenderPath::kBaked && !hdr);
    const std::vector<RGBA> result = ReadFrame(output);
    const ref::Space space{hdr};
    int reported = 0;
    for (size_t i = 0; i < input.size(); ++i) {
      ref::V4 in{input[i][0], input[i][1], input[i][2], input[i][3]};
      ref::V4 expected = in;
      if (hdr) {
        // On HDR frames the filters work on PQ-coded BT.2020, so the scRGB input is converted
        // first. Alpha is carried along unchanged. The filter's result is then in PQ as well,
        // which the comparison below takes into account.
        const ref::V3 pq = ref::ScRGBToBt2020({in[0], in[1], in[2]});
        expected = {pq[0], pq[1], pq[2], in[3]};
      }
      expected = c.filter(expected, space);
      ref::V4 actual{result[i][0], result[i][1], result[i][2], result[i][3]};
      double tolerance[4];
      for (int ch = 0; ch < 4; ++ch) {
        if (!hdr) {
          // The 8-bit target clamps and rounds (half a step).
          expected[ch] = ref::Clamp01(expected[ch]);
          // One step for arithmetic, or two where a table lookup is involved, plus the half step
          // of rounding: 1.5 / 255 = 0.0059 or 2.5 / 255 = 0.0098.
          tolerance[ch] = ((c.lookups ? 2.0 : 1.0) + 0.5) / 255.0;
        } else {
          // Holds for alpha in every HDR case and for the colour channels when lookups is set.
          // Without lookups the colour channels get a relative tolerance below.
          tolerance[ch] = 2.0 / 255.0;
        }
      }
      if (hdr && c.lookups) {
        // A lookup's step is a step of the PQ code: compare there.
        const ref::V3 pq = ref::ScRGBToBt2020({actual[0], actual[1], actual[2]});
        actual = {pq[0], pq[1], pq[2], actual[3]};
      } else if (hdr) {
        const ref::V3 linear = ref::Bt2020ToScRGB({expected[0], expected[1], expected[2]});
        // Relative to the colour's largest component (a small component of a saturated colour is a
        // difference of large ones in BT.709), with a floor at 40 cd/m2.
        const double size = std::max({std::fabs(linear[0]), std::fabs(linear[1]), std::fabs(linear[2]), 0.5});
        // With a largest component of 3.0 the channels may differ by 0.006; for dark colours the
        // floor of 0.5 leaves 0.001. Alpha keeps the tolerance set above.
        for (int ch = 0; ch < 3; ++ch) tolerance[ch] = 2e-3 * size;
        expected = {linear[0], linear[1], linear[2], expected[3]};
      }
      bool ok = true;
      for (int ch = 0; ch < 4; ++ch) {
        // Written as a negated "within tolerance" so that a NaN fails: every comparison with NaN
        // is false, and a plain "greater than" would let it through.
        if (!(std::fabs(actual[ch] - expected[ch]) <= tolerance[ch])) ok = false;
      }
      // reported counts failing pixels, as the increment runs only when ok is false. The first
      // five are printed, which is enough to fail the check without listing up to 256 pixels.
      if (!ok && reported++ < 5) {
        ADD_FAILURE() << "pixel " << i << " in (" << in[0] << ", " << in[1] << ", " << in[2] << ", " << in[3]
                      << ") got (" << actual[0] << ", " << actual[1] << ", " << actual[2] << ", " << actual[3]
                      << ") expected (" << expected[0] << ", " << expected[1] << ", " << expected[2] << ", "
                      << expected[3] << ")";
      }
    }
  }

  static ref::FixedTables Fixed() {
    // Loading comes before the first Table call. The tables are the ones the editors use, so the
    // reference and the programs read the same fixed curves and a difference points at the
    // formulas.
    ColorEditorFixedCurves::Shared().EnsureLoaded(ColorEditorFixedCurves::BundleFolder());
    ref::FixedTables tables{};
    for (int i = 0; i < 25; ++i) tables[static_cast<size_t>(i)] = ColorEditorFixedCurves::Shared().Table(i);
    return tables;
  }

  std::shared_ptr<ColorEditorResource> resource_;
};

// For filters that work on colour alone: alpha comes from the input pixel, so Check also proves
// that the program leaves it untouched.
ref::V4 WithRGB(const ref::V4& c, const ref::V3& rgb) { return {rgb[0], rgb[1], rgb[2], c[3]}; }

// Writes the value at time 0. Calling it again for the same setting replaces what the earlier call
// wrote, which the tests with changing settings rely on.
void SetValue(const std::shared_ptr<EffectSetting<ValueKey>>& setting, double value) {
  setting->SetValue(TimeKey(0.0), ValueKey(value));
}

// Each case switches on one group of adjustments and leaves the others at their defaults, so a
// failure names the group. The lambdas hold references to the curves and entry lists below, which
// live until the loop at the end is done.
TEST_F(ColorEditorRenderTest, EveryProgramMatchesTheReferenceFormulas) {
  const ref::FixedTables fixed = Fixed();
  const CSplineCurve master = Curve({{0.0, 0.0}, {0.5, 0.6}, {1.0, 1.0}});
  const CSplineCurve red = Curve({{0.0, 0.1}, {0.5, 0.45}, {1.0, 0.95}});
  const CSplineCurve gentle = Curve({{0.0, 0.5}, {0.5, 0.56}, {1.0, 0.5}});
  // Its ends differ, 0.5 against 0.54, so used over hue it has a small step where hue wraps round.
  // The others made here for the hue-driven curves end where they start.
  const CSplineCurve shift = Curve({{0.0, 0.5}, {1.0, 0.54}});
  std::vector<HSLColor> entries = {Entry(0, 60, 20, 20, 20, -30, 20, 0), Entry(120, 60, 30, 10, -15, 40, -25, 30),
                                   Entry(240, 90, 0, 0, 0, 0, 0, 0), Entry(355, 20, 10, 10, 10, 20, 10, 0)};
  // Entries past the tenth apply too; one without offsets is not uploaded.
  while (entries.size() < 12) entries.push_back(Entry(60, 10, 0, 0, 0, 0, 0, 0));
  entries.push_back(Entry(200, 100, 20, 20, 40, -50, 30, 60));
  std::vector<HSLColor> uploaded;
  for (const HSLColor& e : entries) {
    // Mirrors the editor's choice. The list ends up with 13 entries, four at the start, eight
    // fillers and the last one; the entry at hue 240 and the fillers have no offsets, which leaves
    // four for the reference.
    if (e.HasOffset()) uploaded.push_back(e);
  }
  // Has no offsets, yet Check demands that the pass runs: the test view is active because of the
  // qualifier itself.
  HSLColor qualifier = Entry(120, 120, 30, 30, 0, 0, 0, 0);
  // Bands that reach past a full turn, or span one with a fall-off on one side only: a hue can
  // match both as itself and shifted by 360 degrees.
  const std::vector<HSLColor> wide = {Entry(355, 340, 35, 35, 30, 20, -10, 0), Entry(90, 350, 10, 0, -20, 30, 15, 20)};

  const RenderCase cases[] = {
      {"cooler and greener", true,
       [](ColorEditor& e) {
         // Temperature and tint belong to the basic adjustments, which stay without effect until
         // this switch is on.
         e.GetBaseEnabledSetting()->SetValue(TimeKey(0.0), true);
         SetValue(e.GetTemperatureSetting(), -80.0);
         SetValue(e.GetTintSetting(), -60.0);
       },
       [&](const ref::V4& c, const ref::Space&) {
         // The settings reach the formula scaled by 0.3: -80 becomes -24 and -60 becomes -18. In
         // the next case 100 becomes 30 for both.
         return WithRGB(c, ref::Temperature({c[0], c[1], c[2]}, -24.0, -18.0, fixed));
       }},
      {"warmer and magenta", true,
       [](ColorEditor& e) {
         e.GetBaseEnabledSetting()->SetValue(TimeKey(0.0), true);
         SetValue(e.GetTemperatureSetting(), 100.0);
         SetValue(e.GetTintSetting(), 100.0);
       },
       [&](const ref::V4& c, const ref::Space&) {
         return WithRGB(c, ref::Temperature({c[0], c[1], c[2]}, 30.0, 30.0, fixed));
       }},
      {"tone ranges", true,
       [](ColorEditor& e) {
         e.GetBaseEnabledSetting()->SetValue(TimeKey(0.0), true);
         SetValue(e.GetExposureSetting(), 40.0);
         SetValue(e.GetHighlightsSetting(), -60.0);
         SetValue(e.GetShadowsSetting(), 50.0);
         SetValue(e.GetWhitesSetting(), 30.0);
         SetValue(e.GetBlacksSetting(), -40.0);
       },
       [&](const ref::V4& c, const ref::Space& s) {
         // Fields that are not set keep their defaults, just as the editor's other settings do.
         // The numbers go in unscaled, unlike temperature and tint.
         ref::Lights v;
         v.exposure = 40.0;
         v.highlights = -60.0;
         v.shadows = 50.0;
         v.whites = 30.0;
         v.blacks = -40.0;
         return WithRGB(c, ref::LightsFilter({c[0], c[1], c[2]}, v, fixed, s));
       }},
      {"contrast and saturation", false,
       [](ColorEditor& e) {
         e.GetBaseEnabledSetting()->SetValue(TimeKey(0.0), true);
         SetValue(e.GetContrastSetting(), 50.0);
         SetValue(e.GetSaturationSetting(), -40.0);
       },
       [&](const ref::V4& c, const ref::Space& s) {
         ref::Lights v;
         v.contrast = 50.0;
         v.saturation = -40.0;
         return WithRGB(c, ref::LightsFilter({c[0], c[1], c[2]}, v, fixed, s));
       }},
      {"master and red curves", true,
       [&](ColorEditor& e) {
         // Curve 3 is the master, 0 to 2 are red, green and blue, and 4 to 8 are the curves driven
         // by hue, luma or saturation. The reference tables use the same numbering.
         e.GetCurveSetting(3)->SetValue(TimeKey(0.0), master);
         e.GetCurveSetting(0)->SetValue(TimeKey(0.0), red);
       },
       [&](const ref::V4& c, const ref::Space& s) {
         // The braces set all entries to null, which stands for a curve left at its default. The
         // pointers refer to tables inside the curves of this test, so those curves must not be
         // temporaries.
         ref::CurveTables t{};
         t[0] = &red.Table();
         t[3] = &master.Table();
         return WithRGB(c, ref::RGBCurves({c[0], c[1], c[2]}, t, s));
       },
       true},
      {"channel curves", true,
       [&](ColorEditor& e) {
         e.GetCurveSetting(0)->SetValue(TimeKey(0.0), red);
         e.GetCurveSetting(2)->SetValue(TimeKey(0.0), master);
       },
       [&](const ref::V4& c, const ref::Space& s) {
         ref::CurveTables t{};
         t[0] = &red.Table();
         t[2] = &master.Table();
         return WithRGB(c, ref::RGBCurves({c[0], c[1], c[2]}, t, s));
       }},
      {"hue, saturation and luma curves", true,
       [&](ColorEditor& e) {
         // Fills all five remaining curves at once. Curve 5 gets the slanted curve and the others
         // the small bump that peaks at 0.56.
         for (int i = 4; i < 9; ++i) e.GetCurveSetting(i)->SetValue(TimeKey(0.0), i == 5 ? shift : gentle);
       },
       [&](const ref::V4& c, const ref::Space& s) {
         ref::CurveTables t{};
         for (int i = 4; i < 9; ++i) t[static_cast<size_t>(i)] = i == 5 ? &shift.Table() : &gentle.Table();
         return WithRGB(c, ref::HSYCurves({c[0], c[1], c[2]}, t, s));
       }},
      {"colour wheels", true,
       [](ColorEditor& e) {
         ColorWheel wheel;
         // The reference is given just the last three numbers of each range, so the first three
         // are expected not to influence the pixels. Shadows, halftone, highlights and shift are
         // its entries 0 to 3.
         wheel.Shadows() = {10, 20, 50, 0.6f, -0.3f, 0.2f};
         wheel.Halftone() = {0, 0, 40, -0.2f, 0.3f, 0.1f};
         wheel.Highlights() = {5, 5, 50, 0.1f, 0.1f, -0.4f};
         wheel.Shift() = {0, 0, 50, 0.05f, -0.05f, 0.1f};
         e.GetColorWheelSetting()->SetValue(TimeKey(0.0), wheel);
       },
       [&](const ref::V4& c, const ref::Space& s) {
         ref::Wheels w{};
         w[0] = {true, 0.6, -0.3, 0.2};
         w[1] = {true, -0.2, 0.3, 0.1};
         w[2] = {true, 0.1, 0.1, -0.4};
         w[3] = {true, 0.05, -0.05, 0.1};
         return WithRGB(c, ref::ColorWheels({c[0], c[1], c[2]}, w, fixed, s));
       }},
      {"HSL entries", false,
       [&](ColorEditor& e) {
         HSLColors hsl;
         // The editor gets all 13 entries while the reference gets the filtered list, so an entry
         // that is dropped or applied by mistake shows up as a difference. The filter's result is
         // used whole, because an entry can move alpha too.
         hsl.colors = entries;
         e.GetHSLSetting()->SetValue(TimeKey(0.0), hsl);
       },
       [&](const ref::V4& c, const ref::Space&) { return ref::HSLFilter(c, uploaded, std::nullopt); }},
      {"HSL bands of a full turn", false,
       [&](ColorEditor& e) {
         HSLColors hsl;
         hsl.colors = wide;
         e.GetHSLSetting()->SetValue(TimeKey(0.0), hsl);
       },
       [&](const ref::V4& c, const ref::Space&) { return ref::HSLFilter(c, wide, std::nullopt); }},
      {"HSL test view", false, [&](ColorEditor& e) { e.SetHSLTestQualifier(qualifier); },
       [&](const ref::V4& c, const ref::Space&) { return ref::HSLFilter(c, {}, qualifier); }},
  };
  for (const RenderCase& c : cases) {
    // A failed ASSERT inside Check leaves that one check, not this loop, so the remaining cases
    // still run and report under their own names.
    Check(c, false);
    if (!c.sdrOnly) Check(c, true);
  }
}

// Steps through the switches in the order in which they take effect. IsValid and Render have to
// agree: when IsValid is false, Render hands back the very frame it was given, not a copy.
TEST_F(ColorEditorRenderTest, OnlyTheActiveGroupsRender) {
  auto editor = NewEditor();
  ASSERT_NE(editor, nullptr);
  auto source = SourceFrame(Pattern(false), false);
  auto info = std::make_shared<UniversalInfo>(device_, PairF(kWidth, kHeight));
  EXPECT_FALSE(editor->IsValid(info));
  EXPECT_EQ(Render(*editor, source).get(), source.get()) << "nothing to do: the input itself";

  // The basic adjustments wait for their switch.
  SetValue(editor->GetTemperatureSetting(), 50.0);
  EXPECT_FALSE(editor->IsValid(info));
  editor->GetBaseEnabledSetting()->SetValue(TimeKey(0.0), true);
  EXPECT_TRUE(editor->IsValid(info));
  // The switch of the whole effect wins over the basic adjustments, which are still on with a
  // temperature of 50.
  editor->GetEnabledSetting()->SetValue(TimeKey(0.0), false);
  EXPECT_FALSE(editor->IsValid(info));
  EXPECT_EQ(Render(*editor, source).get(), source.get());

  // HSL entries without offsets change nothing.
  auto other = NewEditor();
  HSLColors hsl;
  hsl.colors = {Entry(0, 60, 0, 0, 0, 0, 0, 0)};
  other->GetHSLSetting()->SetValue(TimeKey(0.0), hsl);
  EXPECT_FALSE(other->IsValid(info));
}

TEST_F(ColorEditorRenderTest, AProgramThatDoesNotBuildPassesTheFrameThrough) {
  // The painter keeps a failed build under the program's name.
  auto breakProgram = [&](const std::string& name) {
    // Zero is the answer for a program that does not build. This has to run before the editors ask
    // for these names, so that they meet the failed entry instead of building the real program.
    EXPECT_EQ(painter_->GetProgram(name, "vsrc_tex", GLPainter::kVertexTexSource, "fsrc_not_glsl", "not glsl"), 0u);
  };
  breakProgram("ColorEditorProgram_2_0");            // the temperature alone, SDR
  breakProgram("ColorEditorLookupProgram_0_0_0_0");  // the blend colour alone, normal mode, under the picture
  auto source = SourceFrame(Pattern(false), false);
  // Both ways of rendering need the program, so both have to fall back to the input instead of
  // giving an empty frame.
  for (ColorEditor::RenderPath path : {ColorEditor::RenderPath::kDirect, ColorEditor::RenderPath::kBaked}) {
    auto editor = NewEditor();
    editor->SetRenderPath(path);
    editor->GetBaseEnabledSetting()->SetValue(TimeKey(0.0), true);
    SetValue(editor->GetTemperatureSetting(), 30.0);
    EXPECT_EQ(Render(*editor, source).get(), source.get());
  }
  auto blend = NewEditor();
  BlendColor colour;
  colour.r = 200;
  colour.a = 255;
  colour.enabled = true;
  // The mode and the side decide which program is asked for. Changing them here without changing
  // the name broken above would select one that still builds.
  colour.mode = 0;
  colour.upper = false;
  blend->GetBlendColorSetting()->SetValue(TimeKey(0.0), colour);
  EXPECT_EQ(Render(*blend, source).get(), source.get());
}

TEST_F(ColorEditorRenderTest, CreateEffectMakesAnEditorThatRendersAFrame) {
  auto effect = resource_->CreateEffect(std::make_shared<TestBlockDuration>());
  ASSERT_NE(effect, nullptr);
  auto editor = std::dynamic_pointer_cast<IColorEditor>(effect);
  ASSERT_NE(editor, nullptr);
  const char* const ids[] = {"color_enabled", "color_base_enabled", "temperature", "tint", "exposure", "contrast",
                             "saturation", "highlights", "shadows", "whites", "blacks", "RCurve", "GCurve", "BCurve",
                             "WCurve", "Hue2SatCurve", "Hue2HueCurve", "Hue2LumCurve", "Lum2SatCurve",
                             "Sat2SatCurve", "colorwheel", "hsl", "BlendColor", "BlendColorOpacity", "BlendMode",
                             "BlendOpacity"};
  const auto settings = effect->GetSettings();
  // An ASSERT, because the loop below indexes ids with the number of settings. Besides the names
  // it checks their order, so a new setting has to be added at the same place in both lists.
  ASSERT_EQ(settings.size(), std::size(ids));
  for (size_t i = 0; i < settings.size(); ++i) EXPECT_EQ(settings[i]->GetId(), ids[i]) << i;
  // These compare the pointers: the general effect interface and the editor's own getters have to
  // lead to the same setting objects, or a change made through one would be lost to the other.
  EXPECT_EQ(effect->GetEnableSetting(), editor->GetEnabledSetting());
  EXPECT_EQ(editor->GetColorBaseEnabled(), editor->GetBaseEnabledSetting());
  EXPECT_FALSE(editor->GetColorBaseEnabled()->GetValue(TimeKey(0.0)));
  EXPECT_DOUBLE_EQ(editor->GetBlendOpacitySetting()->GetValue(TimeKey(0.0)).Value(), 1.0);

  // Every group on, and the blend colour over the picture at half opacity.
  editor->GetBaseEnabledSetting()->SetValue(TimeKey(0.0), true);
  SetValue(editor->GetTemperatureSetting(), 30.0);
  SetValue(editor->GetExposureSetting(), 20.0);
  editor->GetCurveSetting(0)->SetValue(TimeKey(0.0), Curve({{0.0, 0.2}, {1.0, 1.0}}));
  BlendColor blue;
  blue.b = 255;
  blue.a = 255;
  blue.enabled = true;
  blue.upper = true;
  editor->GetBlendColorSetting()->SetValue(TimeKey(0.0), blue);

  auto source = SourceFrame(Pattern(false), false);
  auto output = std::dynamic_pointer_cast<ColorEditor>(effect)->Render(
      std::make_shared<UniversalInfo>(device_, PairF(kWidth, kHeight)), {source});
  ASSERT_NE(output, nullptr);
  const std::vector<RGBA> pixels = ReadFrame(output);
  // Black (the grey ramp's first pixel) is lifted by the red curve and tinted by the blue layer.
  EXPECT_GT(pixels[0][0], 0.05f);
  EXPECT_GT(pixels[0][2], 0.3f);

  // The clone is made after the settings were changed, so finding the blue colour in it shows that
  // values are carried over, not just the defaults.
  auto clone = std::dynamic_pointer_cast<ColorEditor>(effect->Clone(nullptr));
  ASSERT_NE(clone, nullptr);
  EXPECT_TRUE(clone->GetBlendColorSetting()->GetValue(TimeKey(0.0)) == blue);
}

TEST_F(ColorEditorRenderTest, CurveBindingFailsLoudlyWithoutATable) {
  auto editor = NewEditor();
  ASSERT_NE(editor, nullptr);
  editor->GetCurveSetting(0)->SetValue(TimeKey(0.0), Curve({{0.0, 0.2}, {1.0, 1.0}}));
  // A minimal program that builds but declares no samplers, enough to have a valid program name to
  // pass on.
  const char* const fragment = "#version 330\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
  const unsigned int program = painter_->GetProgram("ColorCurveFilterTest", "vsrc_tex", GLPainter::kVertexTexSource,
                                                    "fsrc_color_curve_filter_test", fragment);
  ASSERT_NE(program, 0u);
  try {
    // The null argument takes the place of the curve's table. Creating the object has to throw;
    // reaching the line after it is the failure.
    ColorCurveFilter(editor.get(), true, device_, program, nullptr, "TexR", "RCurveTex1D", 1, true);
    ADD_FAILURE() << "no exception";
  } catch (const BVException& e) {
    EXPECT_NE(std::string(e.what()).find("ColorCurveFilter Got Empty Curve"), std::string::npos) << e.what();
  }
  // Puts the active texture unit back to 0, whatever the constructor had selected before it threw.
  glActiveTexture(GL_TEXTURE0);
}

// Every colour group on, with what an interpolated table could not follow: an HSL band with
// hard edges and, with jumpAtRed, a hue-driven curve whose ends differ (a jump at hue 0; the
// red ramp lies on it, so the reference, in double, may land on the other side of it).
struct EveryGroup {
  // Hue 0 and hue 1 are the same colour, so a curve with equal ends (0.45 and 0.45) is continuous
  // there, while 0.3 against 0.7 jumps. The continuous form can be compared with the reference;
  // the jumping one is for comparing two renders with each other.
  explicit EveryGroup(bool jumpAtRed)
      : hueToSat(jumpAtRed ? Curve({{0.0, 0.3}, {1.0, 0.7}}) : Curve({{0.0, 0.45}, {0.5, 0.6}, {1.0, 0.45}})) {}
  CSplineCurve master = Curve({{0.0, 0.0}, {0.5, 0.6}, {1.0, 1.0}});
  CSplineCurve red = Curve({{0.0, 0.1}, {0.5, 0.45}, {1.0, 0.95}});
  CSplineCurve hueToSat;
  CSplineCurve gentle = Curve({{0.0, 0.5}, {0.5, 0.56}, {1.0, 0.5}});
  // Equal ends, unlike the curve of the same name in the first test, so that the hue-to-saturation
  // curve is the one place where a jump can occur.
  CSplineCurve shift = Curve({{0.0, 0.5}, {0.5, 0.54}, {1.0, 0.5}});
  // The last argument, the alpha offset, has to stay 0 in all of these: an entry that moves alpha
  // rules out the table, and the tests that expect baking with these settings would fail.
  std::vector<HSLColor> hsl = {Entry(0, 60, 0, 0, 20, -30, 20, 0), Entry(120, 60, 30, 10, -15, 40, -25, 0),
                               Entry(240, 90, 20, 20, 10, 20, 10, 0)};

  // Curve i, or null for the green and blue curves (left at default).
  const CSplineCurve* CurveAt(int i) const {
    const CSplineCurve* const curves[ColorEditor::kCurveCount] = {&red,  nullptr, nullptr, &master, &hueToSat,
                                                                  &shift, &gentle, &gentle, &gentle};
    return curves[i];
  }

  // The numbers here and those in Reference describe the same look and have to be changed
  // together. Halftone and shift stay at their defaults, and Reference leaves wheels 1 and 3 empty
  // to match.
  void Set(ColorEditor& e) const {
    const TimeKey t(0.0);
    e.GetBaseEnabledSetting()->SetValue(t, true);
    SetValue(e.GetTemperatureSetting(), -80.0);
    SetValue(e.GetTintSetting(), 60.0);
    SetValue(e.GetExposureSetting(), 30.0);
    SetValue(e.GetContrastSetting(), 20.0);
    SetValue(e.GetSaturationSetting(), 15.0);
    SetValue(e.GetHighlightsSetting(), -40.0);
    SetValue(e.GetShadowsSetting(), 30.0);
    SetValue(e.GetWhitesSetting(), 10.0);
    SetValue(e.GetBlacksSetting(), -20.0);
    for (int i = 0; i < ColorEditor::kCurveCount; ++i) {
      if (CurveAt(i)) e.GetCurveSetting(i)->SetValue(t, *CurveAt(i));
    }
    ColorWheel wheel;
    wheel.Shadows() = {10, 20, 50, 0.6f, -0.3f, 0.2f};
    wheel.Highlights() = {5, 5, 50, 0.1f, 0.1f, -0.4f};
    e.GetColorWheelSetting()->SetValue(t, wheel);
    HSLColors colors;
    colors.colors = hsl;
    e.GetHSLSetting()->SetValue(t, colors);
  }

  // The groups one after the other, in range between them (an SDR frame).
  ref::V4 Reference(const ref::V4& c, const ref::FixedTables& fixed, const ref::Space& s) const {
    // Temperature -80 and tint 60 after the factor of 0.3.
    ref::V3 rgb = ref::Temperature({c[0], c[1], c[2]}, -24.0, 18.0, fixed);
    ref::Lights v;
    v.exposure = 30.0;
    v.contrast = 20.0;
    v.saturation = 15.0;
    v.highlights = -40.0;
    v.shadows = 30.0;
    v.whites = 10.0;
    v.blacks = -20.0;
    rgb = ref::Saturate(ref::LightsFilter(rgb, v, fixed, s));
    // One array serves both curve steps. Green and blue stay null because CurveAt gives null for
    // them.
    ref::CurveTables tables{};
    for (int i = 0; i < ColorEditor::kCurveCount; ++i) {
      if (CurveAt(i)) tables[static_cast<size_t>(i)] = &CurveAt(i)->Table();
    }
    rgb = ref::Saturate(ref::RGBCurves(rgb, tables, s));
    rgb = ref::Saturate(ref::HSYCurves(rgb, tables, s));
    ref::Wheels w{};
    w[0] = {true, 0.6, -0.3, 0.2};
    w[2] = {true, 0.1, 0.1, -0.4};
    rgb = ref::ColorWheels(rgb, w, fixed, s);
    return ref::HSLFilter(WithRGB(c, rgb), hsl, std::nullopt);
  }
};

// Ramps and random colours (fixed seed), opaque.
std::vector<uint8_t> ManyColours(int width, int height) {
  std::mt19937 random(99);
  std::vector<uint8_t> bytes;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Integer arithmetic from 0 to 255: with a width of 128, x = 1 gives 255 / 127 = 2 and x =
      // 127 gives 255. The width must be at least 2, or this divides by zero.
      const uint8_t ramp = static_cast<uint8_t>(x * 255 / (width - 1));
      std::array<uint8_t, 4> p{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                               static_cast<uint8_t>(random()), 255};
      // Row 0 sets all three channels and makes greys; rows 1, 2 and 3 set red, green and blue
      // alone. The rows after them keep the random bytes, the low eight bits of each draw.
      if (y < 4) p = {y == 0 || y == 1 ? ramp : uint8_t{0}, y == 0 || y == 2 ? ramp : uint8_t{0},
                      y == 0 || y == 3 ? ramp : uint8_t{0}, 255};
      bytes.insert(bytes.end(), p.begin(), p.end());
    }
  }
  return bytes;
}

// Largest channel difference in 8-bit steps, and where.
std::pair<double, size_t> MaxDifference(const std::vector<RGBA>& a, const std::vector<RGBA>& b) {
  std::pair<double, size_t> worst{0.0, 0};
  // Stops at the shorter list. Two empty lists, or equal ones, give a difference of 0 at index 0.
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    for (int ch = 0; ch < 4; ++ch) {
      const double d = std::fabs(a[i][ch] - b[i][ch]) * 255.0;
      // The strict comparison keeps the first pixel that has the largest difference. One 8-bit
      // code apart counts as 1.0.
      if (d > worst.first) worst = {d, i};
    }
  }
  return worst;
}

TEST_F(ColorEditorRenderTest, EveryGroupThroughTheBakedTableMatchesTheReference) {
  const ref::FixedTables fixed = Fixed();
  const EveryGroup smooth(false);
  const RenderCase c{"every group", true, [&](ColorEditor& e) { smooth.Set(e); },
                     [&](const ref::V4& in, const ref::Space& s) { return smooth.Reference(in, fixed, s); }};
  // Both paths are held to the same reference and tolerance. Check also asserts which of them was
  // taken, so the second call cannot quietly repeat the first.
  Check(c, false, ColorEditor::RenderPath::kDirect);
  Check(c, false, ColorEditor::RenderPath::kBaked);

  // Colour for colour what the pass gives, over many more colours, across the jump too.
  const EveryGroup every(true);
  auto direct = NewEditor();
  auto baked = NewEditor();
  direct->SetRenderPath(ColorEditor::RenderPath::kDirect);
  baked->SetRenderPath(ColorEditor::RenderPath::kBaked);
  every.Set(*direct);
  every.Set(*baked);
  // 124 of the 128 rows are random, 15872 pixels, far more than the 256 of the pattern.
  auto source = BytesFrame(128, 128, ManyColours(128, 128));
  const std::vector<RGBA> expected = ReadFrame(Render(*direct, source));
  const std::vector<RGBA> actual = ReadFrame(Render(*baked, source));
  // If the editor had fallen back to the pass, the comparison below would hold for the wrong
  // reason.
  ASSERT_TRUE(baked->LastRenderBaked());
  const auto [worst, at] = MaxDifference(actual, expected);
  // Zero, not a tolerance: the table has to give the same 8-bit code as the pass for each pixel,
  // on both sides of the jump.
  EXPECT_EQ(worst, 0.0) << "pixel " << at;
}

TEST_F(ColorEditorRenderTest, WhatATableCannotHoldRunsThePass) {
  const EveryGroup every(true);
  // Half-float frames hold colours between and beyond the 8-bit codes.
  auto editor = NewEditor();
  editor->SetRenderPath(ColorEditor::RenderPath::kBaked);
  every.Set(*editor);
  ASSERT_NE(Render(*editor, SourceFrame(Pattern(true), true)), nullptr);
  // The same settings do bake for an SDR frame in the test before, so the frame's format alone
  // makes the difference here.
  EXPECT_FALSE(editor->LastRenderBaked());
  // An entry that moves alpha makes the result depend on more than the colour.
  HSLColors hsl;
  // Replaces the earlier entries with one whose single offset is 40 for alpha. The other groups
  // stay as they were.
  hsl.colors = {Entry(0, 60, 20, 20, 0, 0, 0, 40)};
  editor->GetHSLSetting()->SetValue(TimeKey(0.0), hsl);
  ASSERT_NE(Render(*editor, SourceFrame(Pattern(false), false)), nullptr);
  EXPECT_FALSE(editor->LastRenderBaked());
}

// The editor is left on its default path, where it decides for itself when to bake. The direct
// editor is the measure and has to be given the same settings before each comparison.
TEST_F(ColorEditorRenderTest, AutomaticPathBakesSettingsThatHoldStillAndNeverShowsAStaleTable) {
  auto editor = NewEditor();
  auto direct = NewEditor();
  direct->SetRenderPath(ColorEditor::RenderPath::kDirect);
  auto source = SourceFrame(Pattern(false), false);
  // Two groups: a pass that costs more than a lookup.
  const auto set = [](ColorEditor& e, double temperature) {
    e.GetBaseEnabledSetting()->SetValue(TimeKey(0.0), true);
    SetValue(e.GetTemperatureSetting(), temperature);
    e.GetCurveSetting(0)->SetValue(TimeKey(0.0), Curve({{0.0, 0.1}, {1.0, 0.9}}));
  };
  const auto expectLikeThePass = [&](const std::shared_ptr<VideoFrame>& output, const char* when) {
    const auto [worst, at] = MaxDifference(ReadFrame(output), ReadFrame(Render(*direct, source)));
    EXPECT_EQ(worst, 0.0) << when << ", pixel " << at;
  };

  // Settings that change on every render never bake, nor does one group alone.
  auto single = NewEditor();
  single->GetBaseEnabledSetting()->SetValue(TimeKey(0.0), true);
  SetValue(single->GetTemperatureSetting(), -80.0);
  for (int i = 0; i < 80; ++i) {
    set(*editor, i % 2 ? 40.0 : -40.0);
    Render(*editor, source);
    EXPECT_FALSE(editor->LastRenderBaked()) << i;
    Render(*single, source);
    EXPECT_FALSE(single->LastRenderBaked()) << i;
  }

  set(*editor, -80.0);
  set(*direct, -80.0);
  int renders = 0;
  std::shared_ptr<VideoFrame> output;
  // The limit of 300 turns an editor that does not get round to baking into a failed assertion
  // instead of an endless loop. Renders before the table is complete have to look right as well;
  // the one that first uses it is compared after the loop.
  while (renders < 300 && !editor->LastRenderBaked()) {
    output = Render(*editor, source);
    ++renders;
    if (!editor->LastRenderBaked()) expectLikeThePass(output, "while baking");
  }
  ASSERT_TRUE(editor->LastRenderBaked());
  EXPECT_GT(renders, 2) << "a small frame bakes a few layers a render";
  expectLikeThePass(output, "baked");

  // A change shows at once, through the pass, and bakes again once it holds.
  set(*editor, 60.0);
  set(*direct, 60.0);
  output = Render(*editor, source);
  // The old table is still for temperature -80. Using it for this render would show the former
  // colours.
  EXPECT_FALSE(editor->LastRenderBaked());
  expectLikeThePass(output, "after the change");
  for (renders = 0; renders < 300 && !editor->LastRenderBaked(); ++renders) output = Render(*editor, source);
  ASSERT_TRUE(editor->LastRenderBaked());
  expectLikeThePass(output, "baked again");
}

TEST_F(ColorEditorRenderTest, TableIsRebakedWhenWhatThePassReadsChangesOrItWasDropped) {
  auto editor = NewEditor();
  auto direct = NewEditor();
  editor->SetRenderPath(ColorEditor::RenderPath::kBaked);
  direct->SetRenderPath(ColorEditor::RenderPath::kDirect);
  for (ColorEditor* e : {editor.get(), direct.get()}) {
    e->GetBaseEnabledSetting()->SetValue(TimeKey(0.0), true);
    SetValue(e->GetTemperatureSetting(), -80.0);
  }
  auto source = SourceFrame(Pattern(false), false);
  const auto expectLikeThePass = [&](const char* when) {
    const std::vector<RGBA> actual = ReadFrame(Render(*editor, source));
    // With the path forced to baked, the very next render after a change has to come from a table
    // again, so a right picture made by the pass does not count.
    EXPECT_TRUE(editor->LastRenderBaked()) << when;
    const auto [worst, at] = MaxDifference(actual, ReadFrame(Render(*direct, source)));
    EXPECT_EQ(worst, 0.0) << when << ", pixel " << at;
  };
  expectLikeThePass("first table");

  // The red table of the cooler set (read for a negative temperature) replaced by a flat curve.
  const SmoothBezierCurve saved = editor->GetFixedCurve(0);
  SmoothBezierCurve flat;
  ASSERT_TRUE(flat.SetPoints({{0.0, 0.9}, {1.0, 0.9}}));
  // Set through one editor only, yet the direct editor has to show it too, since fixed curves are
  // shared. Restoring the saved copy afterwards is therefore more than a check: later tests in the
  // same process read these curves.
  editor->SetFixedCurve(0, flat);
  expectLikeThePass("replaced fixed curve");
  editor->SetFixedCurve(0, saved);
  expectLikeThePass("restored fixed curve");

  const HSLColor qualifier = Entry(120, 120, 30, 30, 0, 0, 0, 0);
  editor->SetHSLTestQualifier(qualifier);
  // The qualifier belongs to an editor, unlike the fixed curve above, so both need it.
  direct->SetHSLTestQualifier(qualifier);
  expectLikeThePass("test view");

  // With room for one table, another editor's table takes the place of this one's.
  ColorEditor::SetTableLimit(1);
  auto other = NewEditor();
  other->SetRenderPath(ColorEditor::RenderPath::kBaked);
  other->GetBaseEnabledSetting()->SetValue(TimeKey(0.0), true);
  SetValue(other->GetTemperatureSetting(), 70.0);
  Render(*other, source);
  EXPECT_TRUE(other->LastRenderBaked());
  // The first editor's settings have not changed since its last render, so it has to notice by
  // itself that its table is gone and bake it anew.
  expectLikeThePass("after another table took the place");
  ColorEditor::SetTableLimit(ColorEditor::kDefaultTableLimit);
}

// Six pairs of mode and side, each on SDR with and without a colour group and on HDR without one:
// 18 renders, compared with a CPU version of the painter's blend.
TEST_F(ColorEditorRenderTest, BlendColourMatchesThePaintersBlendAloneAndAfterTheTable) {
  struct BlendCase {
    int mode;
    bool upper;
  };
  const BlendCase cases[] = {{0, true}, {0, false}, {2, true}, {9, false}, {20, true}, {24, false}};
  BlendColor colour;
  colour.r = 200;
  colour.g = 60;
  colour.b = 30;
  colour.a = 180;
  colour.enabled = true;
  const Rgba layerColour{200 / 255.0, 60 / 255.0, 30 / 255.0, 180 / 255.0};
  for (const BlendCase& c : cases) {
    for (bool hdr : {false, true}) {
      for (bool withTable : {false, true}) {
        // HDR frames do not use a table, so this pair has nothing to test.
        if (hdr && withTable) continue;
        SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.upper ? " upper" : " lower") + (hdr ? " HDR" : " SDR") +
                     (withTable ? " after the table" : ""));
        auto editor = NewEditor();
        editor->SetRenderPath(ColorEditor::RenderPath::kBaked);
        auto source = SourceFrame(Pattern(hdr), hdr);
        // The picture the colour blends with: the source, or the colour groups' result.
        std::vector<RGBA> picture = ReadFrame(source);
        if (withTable) {
          auto plain = NewEditor();
          // A second editor with the same curve but no blend colour gives the picture as it stands
          // just before the blend, by way of the direct pass.
          plain->SetRenderPath(ColorEditor::RenderPath::kDirect);
          for (ColorEditor* e : {editor.get(), plain.get()}) {
            e->GetCurveSetting(0)->SetValue(TimeKey(0.0), Curve({{0.0, 0.2}, {1.0, 0.9}}));
          }
          picture = ReadFrame(Render(*plain, source));
        }
        BlendColor b = colour;
        b.mode = c.mode;
        b.upper = c.upper;
        editor->GetBlendColorSetting()->SetValue(TimeKey(0.0), b);
        SetValue(editor->GetBlendColorOpacitySetting(), 0.7);
        const std::vector<RGBA> result = ReadFrame(Render(*editor, source));
        // The baked path is requested in all cases, but a blend colour without a colour group
        // leaves nothing to bake.
        EXPECT_EQ(editor->LastRenderBaked(), withTable);
        int reported = 0;
        for (size_t i = 0; i < result.size(); ++i) {
          const Rgba p{picture[i][0], picture[i][1], picture[i][2], picture[i][3]};
          // The first colour lies below, the second on top. Swapping them is what upper means:
          // when it is false, the picture is laid over the colour.
          Rgba expected = c.upper ? ReferenceBlend(p, layerColour, c.mode, 0.7, hdr)
                                  : ReferenceBlend(layerColour, p, c.mode, 0.7, hdr);
          bool ok = true;
          for (int ch = 0; ch < 4; ++ch) {
            if (!hdr) expected[ch] = std::clamp(expected[ch], 0.0, 1.0);
            // Relative to the channel itself, not to the largest component as in Check: an
            // expected 3.0 allows 0.006, and 0.5 or less allows 0.001. SDR allows one step and the
            // half step of rounding.
            const double tolerance = hdr ? 2e-3 * std::max(std::fabs(expected[ch]), 0.5) : 1.5 / 255.0;
            if (!(std::fabs(result[i][ch] - expected[ch]) <= tolerance)) ok = false;
          }
          if (!ok && reported++ < 3) {
            ADD_FAILURE() << "pixel " << i << " got (" << result[i][0] << ", " << result[i][1] << ", " << result[i][2]
                          << ", " << result[i][3] << ") expected (" << expected[0] << ", " << expected[1] << ", "
                          << expected[2] << ", " << expected[3] << ")";
          }
        }
      }
    }
  }
}

}  // namespace
