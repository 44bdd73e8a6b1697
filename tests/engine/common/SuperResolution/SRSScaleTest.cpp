/*
 * Checks how a chosen output size, given as a preset resolution, a custom size or a factor, is
 * reconciled with the scales a style's models offer. SetInputSize does the work: it takes the
 * source size and settles the model's input size, the target size and the scale, which the getters
 * then report. The tests need the catalogue installed first, because the supported scales come
 * from it. Further cases cover switching between the three kinds of choice, refused values, and
 * the ordering of choices.
 */
#include "common/ImageAIEffects/SuperResolution/SRSScale.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/common/SuperResolution/SRTestSupport.h"

namespace {

class SRSScaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(srtest::SharedDevice(), nullptr);
    // The x4 case below asks for 4 * 2000 = 8000 pixels a side. A device with a smaller limit
    // could cut sizes in the table for a reason of its own.
    ASSERT_GE(SRSScale::MaxTextureSize(), 8192);
    srtest::InstallCatalogue();
  }
};

TEST_F(SRSScaleTest, SupportedScalesFollowTheStyleOrEveryStyle) {
  EXPECT_EQ(GetSupportedScales(ONNXRuntime, "TEST-scales"), (std::set<int32_t>{1, 2, 4}));
  EXPECT_EQ(GetSupportedScales(ONNXRuntime, "TEST-x4only"), (std::set<int32_t>{4}));
  EXPECT_EQ(GetSupportedScales(ONNXRuntime, ""), (std::set<int32_t>{1, 2, 4}));
  // An unknown style yields an empty set rather than an error; SetInputSize then has to deal with
  // having no scale at all.
  EXPECT_TRUE(GetSupportedScales(ONNXRuntime, "unknown").empty());
}

// A choice and source size with the expected outcome: input is what the model receives, target
// what the effect delivers. The choice is built by a function, so each pass starts from a fresh
// object.
struct SizeCase {
  const char* name;
  std::function<SRSScale()> make;
  PairF source;
  PairF input;
  PairF target;
  double modelScale;
};

TEST_F(SRSScaleTest, SetInputSizeReconcilesTheChoiceWithModelsAndLimits) {
  const std::string s = "TEST-scales";
  // For presets, the real factor picks the scale and the input is worked back from the target:
  // 1920 / 1280 = 1.5 goes up to 2, and 1920 / 2 = 960. From 1366 the factor is about 1.41, below
  // the middle of 1 and 2, so the scale is 1 and the source size is kept. The capped x4 case gives
  // 4096 / 4 = 1024.
  const SizeCase cases[] = {
      {"720p to 1080p: real 1.5 goes up to x2", [&] { return SRSScale(SRS_RES_1080P, s); }, {1280, 720}, {960, 540},
       {1920, 1080}, 2},
      {"720p to 2160p: real 3 ties up to x4", [&] { return SRSScale(SRS_RES_2160P, s); }, {1280, 720}, {960, 540},
       {3840, 2160}, 4},
      {"1080p to 720p falls back to the smallest scale", [&] { return SRSScale(SRS_RES_720P, s); }, {1920, 1080},
       {1920, 1080}, {1920, 1080}, 1},
      {"upright source turns the box", [&] { return SRSScale(SRS_RES_1080P, s); }, {720, 1280}, {540, 960},
       {1080, 1920}, 2},
      {"wider than 32:9 applies 720 to the long side", [&] { return SRSScale(SRS_RES_720P, s); }, {4000, 1000},
       {4000, 1000}, {4000, 1000}, 1},
      {"1366x768 to 1080p stays below the middle", [&] { return SRSScale(SRS_RES_1080P, s); }, {1366, 768},
       {1366, 768}, {1920, 1080}, 1},
      {"custom smaller than the source becomes the source", [&] { return SRSScale(PairF(1000, 1000), s); },
       {1920, 1080}, {1920, 1080}, {1920, 1080}, 1},
      {"x4 limited to 4096 a side", [&] { return SRSScale(4, s); }, {2000, 1000}, {1024, 512}, {4096, 2048}, 4},
      {"odd factor output stays odd", [&] { return SRSScale(3, s); }, {33, 17}, {33, 17}, {99, 51}, 3},
      {"factor below the smallest scale is raised", [&] { return SRSScale(1, "TEST-x4only"); }, {100, 50},
       {100, 50}, {400, 200}, 4},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    SRSScale scale = c.make();
    scale.SetInputSize(ONNXRuntime, c.source);
    ASSERT_TRUE(scale.IsValid());
    EXPECT_EQ(scale.InputSize(), c.input);
    EXPECT_EQ(scale.GetTargetSize(), c.target);
    EXPECT_EQ(scale.GetModelScale(), c.modelScale);
  }
}

TEST_F(SRSScaleTest, ModesExcludeEachOtherAndCustomSizesAreNormalised) {
  SRSScale scale(SRS_RES_1440P, "TEST-scales");
  EXPECT_TRUE(scale.IsPredefinedRes());
  scale.SetCustomSize(PairF(1001, 0));
  EXPECT_TRUE(scale.IsCustomSize());
  EXPECT_EQ(scale.CustomSize(), PairF(1002, 0));  // even, height left free
  EXPECT_EQ(scale.PredefinedRes(), 0);
  scale.SetCustomSize(PairF(10, 10));
  EXPECT_EQ(scale.CustomSize(), PairF(32, 32));

  imageai_test::LogLines logs;
  // An invalid preset must leave the earlier choice intact, so the custom 32x32 is still there
  // afterwards.
  scale.SetPredefinedRes(7);  // refused before the reset
  EXPECT_TRUE(logs.Contains("SRSScale Error: Invalid picture resolution, 7.", LOG_ERR));
  EXPECT_EQ(scale.CustomSize(), PairF(32, 32));

  // A source of 0 clears any choice.
  SRSScale preset(SRS_RES_1080P, "TEST-scales");
  // One zero side is enough: the preset falls back to factor 1 and the target stays empty.
  preset.SetInputSize(ONNXRuntime, PairF(0, 720));
  EXPECT_TRUE(preset.IsScaleFactor());
  EXPECT_EQ(preset.ScaleFactor(), 1);
  EXPECT_EQ(preset.GetTargetSize(), PairF());

  SRSScale noModels(2, "unknown");
  noModels.SetInputSize(ONNXRuntime, PairF(640, 360));
  EXPECT_TRUE(logs.Contains("VideoEnhancerSREffect Error: None supported scales", LOG_ERR));
  EXPECT_EQ(noModels.InputSize(), PairF());
}

TEST_F(SRSScaleTest, ComparisonLooksAtTheChoiceOnly) {
  SRSScale a(PairF(640, 480), "x");
  SRSScale b(PairF(640, 480), "y");
  b.SetInputSize(ONNXRuntime, PairF(320, 240));
  EXPECT_EQ(a, SRSScale(PairF(640, 480), "y"));
  EXPECT_NE(SRSScale(2, ""), SRSScale(4, ""));
  EXPECT_NE(SRSScale(SRS_RES_720P, ""), SRSScale(1, ""));
  // Custom sizes before presets before factors; within a mode by value.
  EXPECT_LT(SRSScale(PairF(640, 480), ""), SRSScale(PairF(640, 482), ""));
  // The kind of choice outranks the pixel count: 4000x4000 still sorts before the 720p preset.
  EXPECT_LT(SRSScale(PairF(4000, 4000), ""), SRSScale(SRS_RES_720P, ""));
  EXPECT_LT(SRSScale(SRS_RES_2160P, ""), SRSScale(1, ""));
  EXPECT_LT(SRSScale(2, ""), SRSScale(4, ""));
  EXPECT_FALSE(SRSScale(4, "") < SRSScale(2, ""));
}

}  // namespace
