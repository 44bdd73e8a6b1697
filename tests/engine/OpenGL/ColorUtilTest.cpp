/*
 * Builds colour matrices and stream codes with the helpers and checks them against known numbers,
 * either entry by entry or by applying a matrix to a sample colour. The YUV matrices and the gamut
 * mapping result are read in column order, the XYZ matrices in row order, so a comparison across
 * the two needs a transpose. The stream tests first try single code lookups and then
 * ColorSpaceInfoFromParameter as a whole, whose in-out arguments InfoOf gathers in an Info. Peaks
 * and averages there are multiples of an SDR white of 203.
 */
#include "OpenGL/color_util.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>

#include "TestColorParameter.h"

namespace {

std::array<float, 3> ApplyYuv(const float m[16], float y, float u, float v) {
  std::array<float, 3> rgb{};
  // The weights of y, u and v start at 0, 4 and 8 and the offset at 12, so m is stored by columns.
  // The fourth row is left out.
  for (int r = 0; r < 3; ++r) rgb[r] = m[r] * y + m[4 + r] * u + m[8 + r] * v + m[12 + r];
  return rgb;
}

// Row-major product of a column-major GL 3 x 3 matrix and a vector.
std::array<float, 3> ApplyColumnMajor(const float m[9], const std::array<float, 3>& v) {
  std::array<float, 3> out{};
  for (int r = 0; r < 3; ++r) out[r] = m[r] * v[0] + m[3 + r] * v[1] + m[6 + r] * v[2];
  return out;
}

TEST(ColorUtilTest, YuvMatricesMapBlackAndWhiteOfEachRangeAndSystem) {
  struct Case {
    int system, levels;
    float y, u, v, expected;
  };
  // The tolerance tells 8 bits from 10: 64 / 1023 is 0.06256 but 16 / 255 is 0.06275, so a system
  // 3 matrix built on 8-bit codes would miss black by about 0.0002 from luma alone, twice the 1e-4
  // allowed.
  const Case cases[] = {
      {2, 2, 16.0f / 255, 128.0f / 255, 128.0f / 255, 0.0f},
      {2, 2, 235.0f / 255, 128.0f / 255, 128.0f / 255, 1.0f},
      {2, 1, 1.0f, 128.0f / 255, 128.0f / 255, 1.0f},
      {2, 1, 0.0f, 128.0f / 255, 128.0f / 255, 0.0f},
      {1, 2, 235.0f / 255, 128.0f / 255, 128.0f / 255, 1.0f},
      {3, 2, 64.0f / 1023, 512.0f / 1023, 512.0f / 1023, 0.0f},
      {3, 2, 940.0f / 1023, 512.0f / 1023, 512.0f / 1023, 1.0f},
      {3, 1, 1.0f, 512.0f / 1023, 512.0f / 1023, 1.0f},
  };
  for (const Case& c : cases) {
    float m[16];
    YuvToRgbMatrix(m, c.system, c.levels);
    EXPECT_EQ(m[3], 0.0f);
    EXPECT_EQ(m[15], 1.0f);
    for (float channel : ApplyYuv(m, c.y, c.u, c.v)) {
      EXPECT_NEAR(channel, c.expected, 1e-4) << "system " << c.system << " levels " << c.levels;
    }
  }
  // Limited BT.709 pure red: Y 63, Cb 102, Cr 240.
  float m[16];
  YuvToRgbMatrix(m, 2, 2);
  // For the red channel, (63 - 16) / 219 = 0.2146 and (240 - 128) / 224 = 0.5, so 0.2146 + 1.5748
  // * 0.5 = 1.002. The codes are rounded to whole numbers, hence the wider tolerance.
  const auto red = ApplyYuv(m, 63.0f / 255, 102.0f / 255, 240.0f / 255);
  EXPECT_NEAR(red[0], 1.0f, 0.01);
  EXPECT_NEAR(red[1], 0.0f, 0.01);
  EXPECT_NEAR(red[2], 0.0f, 0.01);
}

TEST(ColorUtilTest, LumaRowsOfTheXyzMatricesAreTheStandardCoefficients) {
  float m[9];
  RgbToXyzMatrix(m, *pl_raw_primaries_get(3));
  // Entries 3 to 5 are the Y row. They add up to 1 for both sets of primaries, which gives white a
  // luminance of 1.
  EXPECT_NEAR(m[3], 0.2126, 1e-4);
  EXPECT_NEAR(m[4], 0.7152, 1e-4);
  EXPECT_NEAR(m[5], 0.0722, 1e-4);
  RgbToXyzMatrix(m, *pl_raw_primaries_get(6));
  EXPECT_NEAR(m[3], 0.2627, 1e-4);
  EXPECT_NEAR(m[4], 0.6780, 1e-4);
  EXPECT_NEAR(m[5], 0.0593, 1e-4);
  // XYZ and back is the identity.
  float back[9];
  XyzToRgbMatrix(back, *pl_raw_primaries_get(6));
  RgbToXyzMatrix(m, *pl_raw_primaries_get(6));
  Matrix3Multiply(back, m);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(back[i], i % 4 == 0 ? 1.0f : 0.0f, 1e-5);
}

// The source is code 6 and the destination code 3. Pure BT.2020 red becomes 1.6605, -0.1245,
// -0.0182 in BT.709, outside 0 to 1, which is why clipping is raised along with mapping.
TEST(ColorUtilTest, MappingBt2020ToBt709ClipsAndGivesTheKnownMatrix) {
  float out[9], srcLuma[3], dstLuma[3];
  bool mapping = false, clipping = false;
  ColorMappingMatrix(nullptr, out, srcLuma, dstLuma, mapping, clipping, 6, 3);
  EXPECT_TRUE(mapping);
  EXPECT_TRUE(clipping);
  const float expected[9] = {1.6605f, -0.5877f, -0.0728f, -0.1245f, 1.1329f, -0.0083f, -0.0182f, -0.1006f, 1.1188f};
  float rowMajor[9];
  // The result is stored by columns; compared as it is, entry 1 would be -0.1245 instead of
  // -0.5877.
  MatrixTranspose(3, rowMajor, out);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(rowMajor[i], expected[i], 1e-4) << i;
  EXPECT_NEAR(srcLuma[0], 0.2627, 1e-4);
  EXPECT_NEAR(dstLuma[0], 0.2126, 1e-4);
}

TEST(ColorUtilTest, SamePrimariesGiveTheIdentityAndKeepTheMappingFlag) {
  float out[9], srcLuma[3], dstLuma[3];
  // Code 0 is BT.709 itself, not a copy of it: against 3 it is no conversion either.
  const std::pair<int, int> sameCodes[] = {{3, 3}, {0, 3}, {3, 0}, {0, 0}, {6, 6}};
  for (const auto& [sourceCode, destinationCode] : sameCodes) {
    // Both starting values are needed: with one alone, a flag that is kept looks the same as one
    // that is set to that value. clipping starts true so that the false below has to be written.
    for (bool before : {false, true}) {
      SCOPED_TRACE(testing::Message() << sourceCode << " to " << destinationCode << ", mapping " << before);
      bool mapping = before, clipping = true;
      ColorMappingMatrix(nullptr, out, srcLuma, dstLuma, mapping, clipping, sourceCode, destinationCode);
      EXPECT_EQ(mapping, before);
      EXPECT_FALSE(clipping);
      for (int i = 0; i < 9; ++i) EXPECT_EQ(out[i], i % 4 == 0 ? 1.0f : 0.0f);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(srcLuma[i], dstLuma[i]);
    }
  }
  EXPECT_EQ(pl_raw_primaries_get(0), pl_raw_primaries_get(3));
  // Display P3 holds BT.709: a mapping without clipping.
  bool mapping = false, clipping = false;
  ColorMappingMatrix(nullptr, out, srcLuma, dstLuma, mapping, clipping, 3, 12);
  EXPECT_TRUE(mapping);
  EXPECT_FALSE(clipping);
}

TEST(ColorUtilTest, AdaptationBetweenWhitePointsKeepsWhiteWhite) {
  float out[9], srcLuma[3], dstLuma[3];
  bool mapping = false, clipping = false;
  ColorMappingMatrix(nullptr, out, srcLuma, dstLuma, mapping, clipping, 11, 12);
  // Equal parts of red, green and blue are white in either space, so each row of the matrix has to
  // sum to 1 although the white points differ.
  for (float channel : ApplyColumnMajor(out, {1.0f, 1.0f, 1.0f})) EXPECT_NEAR(channel, 1.0f, 1e-4);

  float m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
  const float copy[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
  ChromaticAdaptation(m, {0.3127f, 0.329f}, {0.3127f, 0.329f});
  for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], copy[i]);
}

TEST(ColorUtilTest, MasteringPrimariesOfAnImageReplaceTheTableRow) {
  float out[9], srcLuma[3], dstLuma[3];
  TestColorParameter image(2, 2, 1, 13, true);
  image.SetDisplayPrimaries(*pl_raw_primaries_get(6));
  bool mapping = false, clipping = false;
  // Both codes are 3, so the codes alone would give no clipping and a green weight of 0.7152. The
  // 0.6780 shows that the image's own primaries took the place of the source's row.
  ColorMappingMatrix(&image, out, srcLuma, dstLuma, mapping, clipping, 3, 3);
  EXPECT_TRUE(clipping);
  EXPECT_NEAR(srcLuma[1], 0.6780, 1e-3);
  // A video's mastering primaries do not.
  TestColorParameter video(2, 2, 1, 1, false);
  video.SetDisplayPrimaries(*pl_raw_primaries_get(6));
  clipping = true;
  ColorMappingMatrix(&video, out, srcLuma, dstLuma, mapping, clipping, 3, 3);
  EXPECT_FALSE(clipping);
}

TEST(ColorUtilTest, GamutTestsAcceptBordersAndRejectOutsidePoints) {
  const RawPrimaries& bt709 = *pl_raw_primaries_get(3);
  EXPECT_TRUE(PointInTriangle(bt709, {0.3127f, 0.329f}));
  EXPECT_TRUE(PointInTriangle(bt709, {0.64f, 0.33f}));  // a corner
  EXPECT_TRUE(PointInTriangle(bt709, {0.47f, 0.465f}));  // on the red-green edge
  EXPECT_FALSE(PointInTriangle(bt709, {0.17f, 0.797f}));
  EXPECT_TRUE(GamutContains(*pl_raw_primaries_get(6), bt709));
  EXPECT_FALSE(GamutContains(bt709, *pl_raw_primaries_get(6)));
  EXPECT_FLOAT_EQ(SignedArea2D({0, 0}, {1, 0}, {0, 1}), 1.0f);
}

TEST(ColorUtilTest, SingularMatricesInvertToTheIdentity) {
  // The second row is twice the first, so the determinant is 0 and no inverse exists; the identity
  // stands in for it.
  float m[9] = {1, 2, 3, 2, 4, 6, 1, 1, 1};
  Matrix3Invert(m);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], i % 4 == 0 ? 1.0f : 0.0f);
  float a[9] = {2, 0, 0, 0, 4, 0, 1, 0, 1};
  Matrix3Invert(a);
  EXPECT_FLOAT_EQ(a[0], 0.5f);
  EXPECT_FLOAT_EQ(a[4], 0.25f);
  EXPECT_FLOAT_EQ(a[6], -0.5f);
}

TEST(ColorUtilTest, CodesFollowTheStreamDescription) {
  EXPECT_EQ(MatrixSystemFromColorspace(5), 1);
  EXPECT_EQ(MatrixSystemFromColorspace(9), 3);
  EXPECT_EQ(MatrixSystemFromColorspace(14), 3);
  EXPECT_EQ(MatrixSystemFromColorspace(15), 2);
  EXPECT_EQ(MatrixSystemFromColorspace(0), 2);
  EXPECT_EQ(PrimariesCodeFrom(22, 2, false), 5);
  EXPECT_EQ(PrimariesCodeFrom(8, 2, false), 15);
  // A first argument of 2 is the unspecified code. The second argument then decides (1 gives 2, 3
  // gives 6), and where that is 0 the flag chooses between 3 and 2.
  EXPECT_EQ(PrimariesCodeFrom(2, 1, false), 2);
  EXPECT_EQ(PrimariesCodeFrom(2, 3, false), 6);
  EXPECT_EQ(PrimariesCodeFrom(2, 0, true), 3);
  EXPECT_EQ(PrimariesCodeFrom(2, 0, false), 2);
  EXPECT_EQ(TransferCodeFrom(16, 3, 6, false), 8);
  EXPECT_EQ(TransferCodeFrom(18, 3, 6, false), 9);
  EXPECT_EQ(TransferCodeFrom(13, 2, 3, false), 2);
  EXPECT_EQ(TransferCodeFrom(8, 2, 3, false), 3);
  // With the transfer unspecified, this call and the next differ in the primaries alone: 6 leads
  // to 5, 3 leads to 2.
  EXPECT_EQ(TransferCodeFrom(2, 2, 6, true), 5);
  EXPECT_EQ(TransferCodeFrom(2, 2, 3, true), 2);
  EXPECT_EQ(TransferCodeFrom(2, 3, 6, false), 5);
  EXPECT_FLOAT_EQ(NominalPeak(10, 200.0f), 10.0f);
  EXPECT_FLOAT_EQ(NominalPeak(7, 203.0f), 1.0f);
}

// Holds the in-out arguments of ColorSpaceInfoFromParameter. transfer starts at 5, which no test
// using an Info expects, so a transfer that was left unwritten shows up.
struct Info {
  int levels = 2, system = 2, transfer = 5, primaries = 3;
  float peak = 1.0f, average = 0.25f;
};

Info InfoOf(ColorParameter* parameter, float average = 0.25f) {
  Info info;
  info.average = average;
  ColorSpaceInfoFromParameter(parameter, info.levels, info.system, info.transfer, info.primaries, info.peak, 203.0f,
                              info.average);
  return info;
}

TEST(ColorUtilTest, PqPeakComesFromLightLevelsMasteringOrTheNominalPeak) {
  TestColorParameter pq(9, 1, 9, 16);
  pq.SetLightLevels(1000, 0);
  Info info = InfoOf(&pq);
  EXPECT_EQ(info.transfer, 8);
  EXPECT_EQ(info.primaries, 6);
  EXPECT_EQ(info.system, 3);
  EXPECT_EQ(info.levels, 2);
  EXPECT_FLOAT_EQ(info.peak, 1000.0f / 203.0f);

  pq.SetLightLevels(0, 0);
  EXPECT_FLOAT_EQ(InfoOf(&pq).peak, 1000.0f / 203.0f);
  pq.SetMaxLuminance(4000);
  EXPECT_FLOAT_EQ(InfoOf(&pq).peak, 4000.0f / 203.0f);
  // The fallback is the nominal 1000, not the mastering value of 4000, which is still set at this
  // point.
  pq.SetLightLevels(40000, 0);  // 197 times SDR white: out of range
  EXPECT_FLOAT_EQ(InfoOf(&pq).peak, 1000.0f / 203.0f);

  TestColorParameter hlg(9, 2, 9, 18);
  hlg.SetLightLevels(600, 100);
  info = InfoOf(&hlg);
  EXPECT_EQ(info.transfer, 9);
  EXPECT_EQ(info.levels, 1);
  EXPECT_FLOAT_EQ(info.peak, 600.0f / 203.0f);
  EXPECT_FLOAT_EQ(info.average, 100.0f / 203.0f);
  hlg.SetLightLevels(600, 400);  // average above white: the default
  EXPECT_FLOAT_EQ(InfoOf(&hlg).average, 0.25f);
}

TEST(ColorUtilTest, UnspecifiedVideoIsLimitedBt709) {
  TestColorParameter video(2, 0, 2, 2);
  Info info = InfoOf(&video, 0.5f);
  EXPECT_EQ(info.levels, 2);
  EXPECT_EQ(info.system, 2);
  EXPECT_EQ(info.primaries, 3);
  EXPECT_EQ(info.transfer, 1);
  EXPECT_FLOAT_EQ(info.peak, 1.0f);
  EXPECT_FLOAT_EQ(info.average, 0.5f);
  TestColorParameter image(2, 0, 2, 2, true);
  EXPECT_EQ(InfoOf(&image).transfer, 2);
  // The numbers cross over: a stream range of 2 is full and gives levels 1, a range of 1 is
  // limited and gives levels 2.
  TestColorParameter full(2, 2, 2, 2);
  EXPECT_EQ(InfoOf(&full).levels, 1);
  TestColorParameter limited(2, 1, 2, 2);
  EXPECT_EQ(InfoOf(&limited).levels, 2);

  Info untouched;
  untouched.transfer = 42;
  ColorSpaceInfoFromParameter(nullptr, untouched.levels, untouched.system, untouched.transfer, untouched.primaries,
                              untouched.peak, 203.0f, untouched.average);
  EXPECT_EQ(untouched.transfer, 42);
}

}  // namespace
