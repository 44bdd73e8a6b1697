/*
 * Pins what the display queries answer when there is no screen to ask, and how a display's colour
 * description is filled once from raw primaries and a brightness factor.
 */
#include "OpenGL/GLDevice/DisplayHDR.h"

#include <gtest/gtest.h>

#include "OpenGL/GLDevice/MacOSColorParameter.h"
#include "GLTestSupport.h"

TEST(DisplayHDR, NoScreenReportsExtendedRangeSoHDRPreviewIsNeverOffered) {
  LogCapture log;
  const DisplayEDRInfo& info = QueryDisplayEDR();
  EXPECT_DOUBLE_EQ(info.edr, 1.0625);
  EXPECT_DOUBLE_EQ(info.ref, -1);
  EXPECT_DOUBLE_EQ(info.pot, -1);
  // The same address comes back, so callers share one record instead of getting a copy each.
  EXPECT_EQ(&QueryDisplayEDR(), &info);

  EXPECT_FALSE(IsDisplayHDRSupported());
  EXPECT_TRUE(log.Contains("Display support hdr mode:0", LOG_INFO));

  float potential = 0;
  float reference = 0;
  GetDisplayEDRRange(&potential, &reference);
  EXPECT_FLOAT_EQ(potential, -1.0f);
  // The record's reference is -1, yet the range reports 1, while the potential value passes
  // through as -1.
  EXPECT_FLOAT_EQ(reference, 1.0f);
  // The screen renderer's headroom stays that of SDR white.
  EXPECT_FLOAT_EQ(DisplayLuminanceRange().first, 1.0f);
}

TEST(DisplayHDR, DisplayColourDescriptionIsAbsentAndFillsOnlyOnce) {
  EXPECT_EQ(MacOSColorParameter::Instance(), nullptr);

  MacOSColorParameter parameter;
  EXPECT_FALSE(parameter.isGet());
  MacOS::ColorPrimaries primaries;
  primaries.entries[0] = {true, 0.64f, 0.33f, 0.03f};
  primaries.entries[3] = {true, 0.9642f, 1.0f, 0.8249f};
  parameter.init(primaries, 2.0);
  EXPECT_TRUE(parameter.isGet());
  EXPECT_TRUE(parameter.HasMaxLuminance());
  // The factor counts in units of 203: 2.0 * 203 = 406. The second init below would give 4.0 * 203
  // = 812, so finding 406 again shows that it changed nothing.
  EXPECT_NEAR(parameter.MaxLuminance().ToValueKey().Value(), 406.0, 1e-6);
  EXPECT_NEAR(parameter.MinLuminance().ToValueKey().Value(), 0.0, 1e-9);
  EXPECT_NEAR(parameter.PrimaryRedX().ToValueKey().Value(), 0.64, 1e-4);
  EXPECT_NEAR(parameter.WhitePointX().ToValueKey().Value(), 0.9642, 1e-4);
  // Unread entries keep the record's starting 1.0.
  EXPECT_NEAR(parameter.PrimaryBlueY().ToValueKey().Value(), 1.0, 1e-6);

  parameter.init(primaries, 4.0);
  EXPECT_NEAR(parameter.MaxLuminance().ToValueKey().Value(), 406.0, 1e-6);
}
