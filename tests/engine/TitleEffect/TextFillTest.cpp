// Typed setting access by index, and the fill record: gradient lines laid out into it and the
// paints made from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/LogSink.h"
#include "TextEffect/TextChildSettingAccess.h"
#include "TextEffect/TextFillInfo.h"
#include "plugin_base/LinearDynamicSetting.h"
#include "plugin_base/TitleSettings.h"

namespace {

// The smallest concrete effect, there to hold settings. Clone may return null because these tests
// never clone it.
class Part : public Effect {
 public:
  Part() : Effect(nullptr, static_cast<MediaAttribute*>(nullptr)) {}
  std::shared_ptr<Effect> Clone(MediaAttribute*) override { return nullptr; }
};

// The log callback below captures nothing, so the lines it collects need a place that can be
// reached without an object.
std::vector<std::string>& InfoLines() {
  static std::vector<std::string> lines;
  return lines;
}

struct InfoCapture {
  // Lines left by an earlier capture are dropped first, so a match can only come from the current
  // test.
  InfoCapture() {
    InfoLines().clear();
    InitLog(LOG_DEBUG, 4096, nullptr);
    SetLogCallback([](void*, int level, const char* text, const char*, int, void*) {
      if (level == LOG_INFO) InfoLines().emplace_back(text);
    });
  }
  // Removes the callback, so that logging after this scope no longer adds to the list.
  ~InfoCapture() { SetLogCallback(nullptr); }
};

// Searches for a part of a line, so whatever the logger puts around the message does not matter.
bool Logged(const std::string& piece) {
  for (const std::string& line : InfoLines()) {
    if (line.find(piece) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

TEST(TextChildSettingAccess, ReadsWritesAndAnswersNeutrallyOutOfRange) {
  InfoCapture capture;
  auto part = std::make_shared<Part>();
  // Index 0 holds a constant int and index 1 a linearly interpolated value. The count of two is
  // what the range messages below report.
  part->AddSetting(std::make_shared<EffectSetting<int>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(1000.0), 3, nullptr,
                                                        nullptr, nullptr, part.get()));
  part->AddSetting(std::make_shared<LinearDynamicSetting<ValueKey>>(
      REFERENCE_SOURCE_BLOCK_TIME, TimeKey(1000.0), ValueKey(0.0), nullptr, nullptr, nullptr, part.get()));
  auto keyed = part->GetSetting<ValueKey>(1);
  // Keys at 0 and 1000 with values 0 and 10: at 250 the line between them gives 10 * 250 / 1000 =
  // 2.5.
  keyed->SetKeyTime(TimeKey(0.0));
  keyed->SetKeyTime(TimeKey(1000.0));
  keyed->SetValue(TimeKey(1000.0), ValueKey(10.0));

  EXPECT_EQ(getSettingValueAtTime<int>(*part, TimeKey(0.0), 0), 3);
  EXPECT_EQ(getSettingValueAtTime<int>(*part, TimeKey(900.0), 0), 3);
  EXPECT_NEAR(getSettingValueAtTime<ValueKey>(*part, TimeKey(250.0), 1).Value(), 2.5, 1e-9);
  setSettingValueAtTime<int>(*part, 9, TimeKey(0.0), 0);
  EXPECT_EQ(getSettingValueAtTime<int>(*part, TimeKey(0.0), 0), 9);

  // An index below zero gives the neutral value, and the message carries the index and the count.
  // Index 2 equals the count and is the first one past the end.
  EXPECT_EQ(getSettingValueAtTime<int>(*part, TimeKey(0.0), -1), 0);
  EXPECT_TRUE(Logged("text:[-1,2]get_value out of range."));
  EXPECT_EQ(getSettingValueAtTime<int>(*part, TimeKey(0.0), 2), 0);
  EXPECT_TRUE(Logged("text:[2,2]get_value out of range."));
  // Neutral means a default-constructed value and not all zeros: lbl is true here, and a colour
  // has alpha 255.
  TitleData none = getSettingValueAtTime<TitleData>(*part, TimeKey(0.0), 7);
  EXPECT_TRUE(none.chars.empty());
  EXPECT_TRUE(none.lbl);
  EXPECT_EQ(getSettingValueAtTime<ColorValue>(*part, TimeKey(0.0), 5).a, 255);

  // A setting of another value type is read and written like a missing one, never through null.
  EXPECT_EQ(getSettingValueAtTime<bool>(*part, TimeKey(0.0), 0), false);
  // The setting at index 0 holds an int, so this write of a pair is dropped; the 9 written earlier
  // is read back below.
  setSettingValueAtTime<PairF>(*part, PairF(1, 1), TimeKey(0.0), 0);
  setSettingValueAtTime<int>(*part, 5, TimeKey(0.0), 2);
  // The captured lines add up over the test, so each expected piece differs in its index or its
  // operation, and an earlier message cannot satisfy a later check.
  EXPECT_TRUE(Logged("text:[2,2]set_value out of range."));
  EXPECT_EQ(getSettingValueAtTime<int>(*part, TimeKey(0.0), 0), 9);
  EXPECT_EQ(getSettingObject<bool>(*part, 0), nullptr);
  EXPECT_EQ(getSettingObject<int>(*part, 3), nullptr);
  EXPECT_TRUE(Logged("text:[3,2]get_object out of range."));
  EXPECT_NE(getSettingObject<int>(*part, 0), nullptr);
}

TEST(TextFill, GradientLineAcrossARectangle) {
  const std::vector<GradientPoint> stops{{0xFF000000u, 0.25f}, {0xFFFFFFFFu, 0.75f}};
  const canvas::RectF rect = canvas::RectF::XYWH(10, 20, 100, 40);
  struct Case {
    float angle;
    float sx, sy, ex, ey;
  } cases[] = {
      {0, 35, 40, 85, 40},       {180, 85, 40, 35, 40},    {90, 60, 30, 60, 50},   {270, 60, 50, 60, 30},
      {-360, 35, 40, 85, 40},    {45, 40, 20, 80, 60},     {135, 80, 20, 40, 60},  {315, 40, 60, 80, 20},
      {10, 10, 31.1839f, 110, 48.8161f},
  };
  for (const Case& c : cases) {
    TextFillInfo info;
    info.angle = c.angle;
    ComputeLinearGradient(stops, info, rect);
    ASSERT_EQ(info.gradientColors.size(), 2u);
    // The stop positions are passed on as given, whatever the angle.
    EXPECT_EQ(info.gradientPositions, (std::vector<float>{0.25f, 0.75f}));
    EXPECT_NEAR(info.gradientStart.x, c.sx, 1e-3) << c.angle;
    EXPECT_NEAR(info.gradientStart.y, c.sy, 1e-3) << c.angle;
    EXPECT_NEAR(info.gradientEnd.x, c.ex, 1e-3) << c.angle;
    EXPECT_NEAR(info.gradientEnd.y, c.ey, 1e-3) << c.angle;
  }
  TextFillInfo info;
  // Filled with old colours on purpose: a single stop must clear them, or a paint would still show
  // the earlier gradient.
  info.gradientColors = {1, 2};
  ComputeLinearGradient({stops[0]}, info, rect);
  EXPECT_TRUE(info.gradientColors.empty());
  // A rectangle without width has no room for a gradient and leaves the colours empty too.
  ComputeLinearGradient(stops, info, canvas::RectF::XYWH(0, 0, 0, 10));
  EXPECT_TRUE(info.gradientColors.empty());
}

TEST(TextFill, PaintsFittingAndSuffixes) {
  TextFillInfo info;
  // A negative width is raised to 0 and gives a plain fill. Without stops the colour is opaque
  // black.
  info.strokeWidth = -3;
  // The flag picks the corners: true gives round joins and caps, false, as used below, miter joins
  // and square caps.
  canvas::Paint black = MakeFillPaint(info, true);
  EXPECT_EQ(black.colour, 0xFF000000u);
  EXPECT_EQ(black.strokeWidth, 0.0);
  EXPECT_EQ(black.style, canvas::PaintStyle::kFill);
  EXPECT_EQ(black.join, canvas::Join::kRound);
  EXPECT_EQ(black.cap, canvas::Cap::kRound);
  EXPECT_EQ(black.gradient, nullptr);

  info.strokeWidth = 4;
  info.stops = {{0xFF112233u, 0}, {0xFF445566u, 1}};
  // The line must be laid out before the paint is made, since MakeFillPaint takes the gradient
  // from the record. Over a width of 10 with stops at 0 and 1 it ends at x = 10.
  ComputeLinearGradient(info.stops, info, canvas::RectF::XYWH(0, 0, 10, 10));
  canvas::Paint shaded = MakeFillPaint(info, false);
  EXPECT_EQ(shaded.style, canvas::PaintStyle::kStrokeAndFill);
  EXPECT_EQ(shaded.strokeWidth, 4.0);
  EXPECT_EQ(shaded.join, canvas::Join::kMiter);
  EXPECT_EQ(shaded.cap, canvas::Cap::kSquare);
  ASSERT_NE(shaded.gradient, nullptr);
  EXPECT_EQ(shaded.gradient->colours, (std::vector<uint32_t>{0xFF112233u, 0xFF445566u}));
  EXPECT_EQ(shaded.gradient->x1, 10.0);
  // One stop laid out earlier: its first colour, no gradient.
  info.stops.resize(1);
  // The record still holds the two colours laid out above, yet the number of stops decides, so the
  // paint falls back to a single colour.
  EXPECT_EQ(MakeFillPaint(info, true).colour, 0xFF112233u);
  EXPECT_EQ(MakeFillPaint(info, true).gradient, nullptr);

}
