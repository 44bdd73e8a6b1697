/*
 * These tests convert pictures of known sample values through the painter's colour passes and
 * compare the pixels read back with values derived from the video standards. They cover YUV and
 * packed input into SDR and HDR canvases, PQ encoding, frame orientation, chroma sampling and the
 * planes written for export. On an HDR canvas 1.0 means SDR white at 203 nits, so brighter light
 * lies above 1 and colours outside BT.709 have negative components. An SDR canvas holds values
 * from 0 to 1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "Decoder/FrameOrientation.h"
#include "PainterTestSupport.h"
#include "TestColorParameter.h"

namespace {

// SMPTE ST 2084 inverse EOTF of an absolute luminance.
float PQ(float nits) {
  const float m1 = 2610.0f / 16384.0f, m2 = 2523.0f / 4096.0f * 128.0f;
  const float c1 = 3424.0f / 4096.0f, c2 = 2413.0f / 4096.0f * 32.0f, c3 = 2392.0f / 4096.0f * 32.0f;
  // The input is an absolute luminance from 0 to 10000 nits and the result a signal from 0 to 1:
  // 203 nits give about 0.58 and 1000 nits about 0.75.
  const float p = std::pow(nits / 10000.0f, m1);
  return std::pow((c1 + c2 * p) / (1.0f + c3 * p), m2);
}

// Signal 0 to 1 maps to codes 64 to 940, and chroma, which runs from -0.5 to 0.5, to 64 to 960
// around 512. Rounding keeps the error within half a code.
unsigned Limited10(float value) { return static_cast<unsigned>(std::lround(64.0f + 876.0f * value)); }
unsigned Chroma10(float value) { return static_cast<unsigned>(std::lround(512.0f + 896.0f * value)); }

// SDR display light relative to SDR white: BT.1886 with black at 0.
float Bt1886ToLinear(float v) { return std::pow(v, 2.4f); }

using ColorConversionTest = PainterTest;

TEST_F(ColorConversionTest, KnownPicturesLandOnTheCanvasWithTheExpectedValues) {
  TestColorParameter bt709Limited(1, 1, 1, 1);
  TestColorParameter bt709Full(1, 2, 1, 1);
  TestColorParameter pq(9, 1, 9, 16);
  TestColorParameter pq1000(9, 1, 9, 16);
  // Same colours as pq, but with light levels set, for the case that expects a 1000 nit peak to
  // land exactly on SDR white.
  pq1000.SetLightLevels(1000, 400);
  TestColorParameter hlg(9, 1, 9, 18);

  const float white203 = PQ(203.0f);
  const float midSignal = (126.0f - 16.0f) / 219.0f;
  // BT.2020 pure red at SDR white: R' = PQ(203), G' = B' = 0.
  const float redY = 0.2627f * white203;
  // With B' = 0 the blue difference is just -Y / 1.8814. In numbers Y is about 0.153, Cb about
  // -0.081 and Cr about 0.290.
  const float redCb = -redY / 1.8814f;
  const float redCr = (white203 - redY) / 1.4746f;

  struct Case {
    const char* name;
    // A function and not a texture, so that each source is created in the loop right before its
    // own conversion.
    std::function<Texture2D*()> make;
    ColorParameter* input;
    bool hdr;
    RGBA expected;
    float tolerance;
  };
  // The codes follow from the range. Limited red is Y = (63 - 16) / 219 = 0.215 and Cr = (240 -
  // 128) / 224 = 0.5, so R = 0.215 + 1.5748 * 0.5, about 1. P010 keeps its 10 bits at the top of a
  // 16-bit word, hence the shift by 6. Planes of zeros must show mid grey, not the green that the
  // plain formula gives. PQ at 1000 nits is 1000 / 203 = 4.93 on the HDR canvas, and mid grey 126
  // becomes 0.502 to the power 2.4, about 0.19.
  const Case cases[] = {
      {"limited BT.709 white", [&] { return YUV(PIXEL_FORMAT_YUV420P, 4, 4, 235, 128, 128); }, &bt709Limited, false,
       {1, 1, 1, 1}, 0.01f},
      {"limited BT.709 black", [&] { return YUV(PIXEL_FORMAT_YUV420P, 4, 4, 16, 128, 128); }, &bt709Limited, false,
       {0, 0, 0, 1}, 0.01f},
      {"limited BT.709 red", [&] { return YUV(PIXEL_FORMAT_YUV420P, 4, 4, 63, 102, 240); }, &bt709Limited, false,
       {1, 0, 0, 1}, 0.02f},
      {"full-range BT.709 white", [&] { return YUV(PIXEL_FORMAT_YUV444P, 4, 4, 255, 128, 128); }, &bt709Full, false,
       {1, 1, 1, 1}, 0.01f},
      {"10-bit planar white", [&] { return YUV(PIXEL_FORMAT_YUV420P10, 4, 4, 940, 512, 512); }, &bt709Limited, false,
       {1, 1, 1, 1}, 0.01f},
      {"P010 white", [&] { return YUV(PIXEL_FORMAT_P010, 4, 4, 940 << 6, 512 << 6, 512 << 6); }, &bt709Limited,
       false, {1, 1, 1, 1}, 0.01f},
      {"unwritten planes", [&] { return YUV(PIXEL_FORMAT_YUV420P, 4, 4, 0, 0, 0); }, &bt709Limited, false,
       {0.5f, 0.5f, 0.5f, 1}, 0.01f},
      {"alpha plane", [&] { return YUV(PIXEL_FORMAT_YUVA444P, 4, 4, 235, 128, 128, 51); }, &bt709Limited, false,
       {1, 1, 1, 0.2f}, 0.01f},
      {"PQ at SDR white into HDR", [&] { return YUV(PIXEL_FORMAT_YUV420P10, 4, 4, Limited10(white203), 512, 512); },
       &pq, true, {1, 1, 1, 1}, 0.02f},
      {"PQ 1000 nits into HDR", [&] { return YUV(PIXEL_FORMAT_YUV420P10, 4, 4, Limited10(PQ(1000)), 512, 512); },
       &pq, true, {1000.0f / 203.0f, 1000.0f / 203.0f, 1000.0f / 203.0f, 1}, 0.08f},
      {"PQ peak tone-mapped to SDR white",
       [&] { return YUV(PIXEL_FORMAT_YUV420P10, 4, 4, Limited10(PQ(1000)), 512, 512); }, &pq1000, false, {1, 1, 1, 1},
       0.01f},
      {"BT.2020 red keeps its wide gamut on the HDR canvas",
       [&] { return YUV(PIXEL_FORMAT_YUV444P10, 4, 4, Limited10(redY), Chroma10(redCb), Chroma10(redCr)); }, &pq,
       true, {1.6605f, -0.1245f, -0.0182f, 1}, 0.04f},
      {"HLG reference white into HDR", [&] { return YUV(PIXEL_FORMAT_YUV420P10, 4, 4, Limited10(0.75f), 512, 512); },
       &hlg, true, {1, 1, 1, 1}, 0.03f},
      {"SDR mid grey on the HDR canvas is its display light",
       [&] { return YUV(PIXEL_FORMAT_YUV420P, 4, 4, 126, 128, 128); }, &bt709Limited, true,
       {Bt1886ToLinear(midSignal), Bt1886ToLinear(midSignal), Bt1886ToLinear(midSignal), 1}, 0.005f},
      {"SDR dark grey on the HDR canvas is its display light",
       [&] { return YUV(PIXEL_FORMAT_YUV420P, 4, 4, 38, 128, 128); }, &bt709Limited, true,
       {Bt1886ToLinear(22.0f / 219), Bt1886ToLinear(22.0f / 219), Bt1886ToLinear(22.0f / 219), 1}, 0.002f},
  };
  for (const Case& c : cases) {
    Texture2D* source = c.make();
    Target(4, 4);
    painter_->ConvertColor(source, nullptr, c.input, c.hdr);
    // A solid source must give a solid picture, so all 16 pixels are checked, edges included.
    for (const RGBA& pixel : Read(4, 4)) ExpectColor(pixel, c.expected, c.tolerance, c.name);
    painter_->FBO()->Unbind(true);
  }
}

TEST_F(ColorConversionTest, WideGamutRedIsClippedIntoTheSdrCanvas) {
  TestColorParameter pq(9, 1, 9, 16);
  const float white = PQ(203.0f);
  const float y = 0.2627f * white;
  Texture2D* source = YUV(PIXEL_FORMAT_YUV444P10, 4, 4, Limited10(y), Chroma10(-y / 1.8814f),
                          Chroma10((white - y) / 1.4746f));
  Target(4, 4);
  // This is the red that has negative green and blue on the HDR canvas, so here the conversion has
  // to bring it into range.
  painter_->ConvertToSDR(source, nullptr, &pq);
  const RGBA pixel = ReadPixel(1, 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_GE(pixel[static_cast<size_t>(i)], 0.0f);
    EXPECT_LE(pixel[static_cast<size_t>(i)], 1.0f);
  }
  // The exact shade is left open; the checks only ask that the result is still clearly red after
  // clipping.
  EXPECT_GT(pixel[0], 0.5f);
  EXPECT_GT(pixel[0], pixel[1] + 0.3f);
  EXPECT_GT(pixel[0], pixel[2] + 0.3f);
}

TEST_F(ColorConversionTest, PackedChannelOrdersBecomeRgba) {
  struct Case {
    int format;
    std::vector<uint8_t> bytes;  // one pixel
    RGBA expected;
  };
  // The bytes in the table are in memory order, so each format lists the same colour in its own
  // sequence. Formats without alpha must come out opaque.
  const RGBA colour{200 / 255.0f, 100 / 255.0f, 50 / 255.0f, 150 / 255.0f};
  const RGBA opaque{colour[0], colour[1], colour[2], 1.0f};
  const Case cases[] = {
      {PIXEL_FORMAT_RGBA, {200, 100, 50, 150}, colour}, {PIXEL_FORMAT_ARGB, {150, 200, 100, 50}, colour},
      {PIXEL_FORMAT_BGRA, {50, 100, 200, 150}, colour}, {PIXEL_FORMAT_ABGR, {150, 50, 100, 200}, colour},
      {PIXEL_FORMAT_RGB24, {200, 100, 50}, opaque},     {PIXEL_FORMAT_BGR24, {50, 100, 200}, opaque},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes;
    // The rows are packed tightly: in the three-byte formats a row of two pixels is 6 bytes, which
    // is not a multiple of OpenGL's default row alignment of 4.
    for (int i = 0; i < 4; ++i) bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
    Texture2D* source = Packed(c.format, 2, 2, bytes);
    Target(2, 2, PIXEL_FORMAT_RGBA);
    painter_->ConvertToSDR(source, nullptr, nullptr);
    // The tolerance is below one 8-bit step (1 / 255 is about 0.0039), so a channel that is off by
    // one fails.
    ExpectColor(ReadPixel(0, 0), c.expected, 0.003f, std::to_string(c.format).c_str());
    painter_->FBO()->Unbind(true);
  }
}

TEST_F(ColorConversionTest, HdrCanvasEncodesToPqWithSdrWhiteAt203Nits) {
  Texture2D* canvas = SolidHalf(2, 2, {1.0f, 1.0f, 1.0f, 1.0f});
  Target(2, 2);
  painter_->NormalizeToRGBA(canvas, nullptr, ColorParameterBT2020::Instance(), nullptr);
  const float expected = PQ(203.0f);
  ExpectColor(ReadPixel(1, 1), {expected, expected, expected, 1.0f}, 0.003f);

  // SDR white on the HDR canvas is 1.0, also through ConvertToCanvas.
  SetDefaultCanvasPixelFormat(PIXEL_FORMAT_RGBA_HALF);
  Texture2D* sdr = Solid(2, 2, {255, 255, 255, 255});
  Target(2, 2);
  painter_->ConvertToCanvas(sdr, nullptr, nullptr);
  // The default canvas format outlives the call that sets it, so it is put back before anything
  // else creates a canvas.
  SetDefaultCanvasPixelFormat(PIXEL_FORMAT_RGBA);
  ExpectColor(ReadPixel(0, 0), {1, 1, 1, 1}, 0.003f);
}

TEST_F(ColorConversionTest, OrientationTurnsTheFrameClockwiseAndFlipsIt) {
  // 4 x 2: the left half red, the right half green.
  std::vector<uint8_t> row = {255, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
  std::vector<uint8_t> bytes = row;
  bytes.insert(bytes.end(), row.begin(), row.end());
  Texture2D* source = Packed(PIXEL_FORMAT_RGBA, 4, 2, bytes);
  // The record carries the size before the turn, 4 x 2, while the target has the sides swapped.
  const FrameOrientation turned(4, 2, 90, false);
  Target(2, 4, PIXEL_FORMAT_RGBA);
  painter_->ConvertToSDR(source, &turned, nullptr);
  EXPECT_EQ(turned.width, 4);  // the caller's record is left as it was
  for (int x = 0; x < 2; ++x) {
    ExpectColor(ReadPixel(x, 3), {1, 0, 0, 1}, 0.01f, "top");
    ExpectColor(ReadPixel(x, 0), {0, 1, 0, 1}, 0.01f, "bottom");
  }
  const FrameOrientation other(4, 2, 270, false);
  // The same 2 x 4 target is drawn again; at 270 degrees the right half, green, ends up on top.
  painter_->ConvertToSDR(source, &other, nullptr);
  ExpectColor(ReadPixel(0, 3), {0, 1, 0, 1}, 0.01f, "top at 270");
  ExpectColor(ReadPixel(1, 0), {1, 0, 0, 1}, 0.01f, "bottom at 270");

  // 2 x 2: the bottom row red, the top row green.
  Texture2D* rows = Packed(PIXEL_FORMAT_RGBA, 2, 2, {255, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255});
  // Row 0 of the data is the bottom row when read back, so an upright conversion would show red at
  // y = 0 and the flip must show green.
  const FrameOrientation flipped(2, 2, 0, true);
  Target(2, 2, PIXEL_FORMAT_RGBA);
  painter_->ConvertToSDR(rows, &flipped, nullptr);
  ExpectColor(ReadPixel(0, 0), {0, 1, 0, 1}, 0.01f, "flipped bottom");
  ExpectColor(ReadPixel(1, 1), {1, 0, 0, 1}, 0.01f, "flipped top");
}

// A pooled texture keeps the filter of its last use: a conversion at the frame's own size after
// a scaled one still repeats each chroma sample over its two pixels instead of blending them.
TEST_F(ColorConversionTest, OwnSizeConversionAfterAScaledOneKeepsChromaUnblended) {
  TestColorParameter bt709Limited(1, 1, 1, 1);
  // 4 x 2, 4:2:0: one grey luma, the left chroma sample neutral, the right one red.
  const std::vector<uint8_t> luma(8, 126), cb = {128, 128}, cr = {128, 240};
  // YUV420P has no alpha, so the fourth plane is null with a line size of 0.
  const uint8_t* planes[4] = {luma.data(), cb.data(), cr.data(), nullptr};
  const int lines[4] = {4, 2, 2, 0};
  Texture2D* source = Planar(PIXEL_FORMAT_YUV420P, 4, 2, planes, lines);

  // Drawing 4 x 2 at 8 x 4 is the scaled use that comes first; swapping the two conversions would
  // make the test miss what it is for.
  const FrameOrientation enlarged(8, 4, 0, false);
  Target(8, 4);
  painter_->ConvertColor(source, &enlarged, &bt709Limited, false);
  painter_->FBO()->Unbind(true);

  Target(4, 2);
  painter_->ConvertColor(source, nullptr, &bt709Limited, false);
  const RGBA left = ReadPixel(0, 0), right = ReadPixel(3, 0);
  // Makes sure the two chroma samples really differ on screen, otherwise the two comparisons below
  // would prove nothing.
  EXPECT_GT(right[0] - left[0], 0.3f);
  // With linear filtering the second pixel would take a quarter of the right chroma sample, which
  // raises red by roughly 0.2, far beyond the tolerance.
  ExpectColor(ReadPixel(1, 0), left, 0.002f, "second pixel");
  ExpectColor(ReadPixel(2, 0), right, 0.002f, "third pixel");
}

TEST_F(ColorConversionTest, ExportPlanesCarryTheirComponents) {
  // Identity matrices pass R, G, B and A straight through, so each plane shows which component it
  // picks and how it is packed.
  const float identity4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float identity3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  Texture2D* source = Solid(2, 2, {51, 102, 153, 204});
  const unsigned int name = source->TextureId(0);
  struct Case {
    int plane;
    int bitsMinus8;
    RGBA expected;
  };
  // Plane 5 holds two components side by side, plane 6 puts alpha first, and the unknown plane 7
  // writes zeros. With two extra bits a value is a 10-bit code in a 16-bit word: 0.2 * 1023 /
  // 65535 is about 0.003 for plane 0, and plane 4 moves it up by 6 bits (times 64) to about 0.2.
  const Case cases[] = {
      {0, 0, {0.2f, 0, 0, 0}},
      {1, 0, {0.4f, 0, 0, 0}},
      {2, 0, {0.6f, 0, 0, 0}},
      {3, 0, {0.8f, 0, 0, 0}},
      {4, 0, {0.2f, 0, 0, 0}},  // no correction at 8 bits
      {5, 0, {0.4f, 0.6f, 0, 0}},
      {6, 0, {0.8f, 0.2f, 0.4f, 0.6f}},
      {7, 0, {0, 0, 0, 0}},
      {0, 2, {0.2f * 1023 / 65535, 0, 0, 0}},
      {4, 2, {0.2f * 1023 * 64 / 65535, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Target(2, 2);
    painter_->ToYUVA(name, false, c.bitsMinus8, identity4, identity3, c.plane);
    ExpectColor(ReadPixel(0, 0), c.expected, 0.003f, ("plane " + std::to_string(c.plane)).c_str());
  }

  // HDR canvas white becomes PQ at 203 nits.
  Texture2D* hdr = SolidHalf(2, 2, {1, 1, 1, 1});
  Target(2, 2);
  // The HDR flag adds the PQ encoding, and with identity matrices the first component is still the
  // encoded value.
  painter_->ToYPlane(hdr->TextureId(0), true, 0, identity4, identity3);
  EXPECT_NEAR(ReadPixel(0, 0)[0], PQ(203.0f), 0.003f);
}

TEST_F(ColorConversionTest, ChannelReversalDrawsAbgrAndSkipsAMissingTexture) {
  Texture2D* source = Solid(2, 2, {10, 20, 30, 40});
  Target(2, 2, PIXEL_FORMAT_RGBA);
  painter_->ToARGB(0);
  // Texture name 0 must draw nothing at all, so the target is compared with a tolerance of zero.
  ExpectColor(ReadPixel(0, 0), {0, 0, 0, 0}, 0.0f);
  painter_->ToARGB(source->TextureId(0));
  // The channels come out in reverse order: red shows the source alpha, 40, and alpha shows the
  // source red, 10.
  ExpectColor(ReadPixel(0, 0), {40 / 255.0f, 30 / 255.0f, 20 / 255.0f, 10 / 255.0f}, 0.002f);
}

}  // namespace
