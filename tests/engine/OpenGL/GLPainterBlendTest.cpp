/*
 * These tests blend tiny solid textures through the painter, read pixels back and compare them
 * with results worked out by hand. They cover the numbered blend modes, opacity and transparency,
 * HDR layers, the mask and channel passes, and the two overlays. Each check needs a target set up
 * before the draw and a read before the next draw replaces the picture.
 */
#include <gtest/gtest.h>

#include <string>

#include "PainterTestSupport.h"

namespace {

using BlendTest = PainterTest;

// Adding 0.5 rounds to the nearest byte, since a plain cast would turn a product just under 153
// into 152. The input must lie between 0 and 1.
uint8_t Byte(float v) { return static_cast<uint8_t>(v * 255.0f + 0.5f); }

// Holds one fixed pair of layers, chosen so that their lumas fall on either side of 0.5. Blended
// takes the layers as arguments, which lets a test swap them or bring its own.
class BlendPixels : public PainterTest {
 protected:
  // Base (0.2, 0.4, 0.6), luma 0.37; blend layer (0.8, 0.6, 0.2), luma 0.61; both opaque.
  void SetUp() override {
    PainterTest::SetUp();
    base_ = Solid(2, 2, {Byte(0.2f), Byte(0.4f), Byte(0.6f), 255});
    layer_ = Solid(2, 2, {Byte(0.8f), Byte(0.6f), Byte(0.2f), 255});
  }

  RGBA Blended(Texture2D* base, Texture2D* layer, int mode, double opacity = 1.0) {
    Target(2, 2);
    painter_->Blend(base, layer, mode, opacity);
    return ReadPixel(1, 1);
  }

  Texture2D* base_ = nullptr;
  Texture2D* layer_ = nullptr;
};

TEST_F(BlendPixels, ModesGiveTheirFormulaOnKnownPixels) {
  struct Case {
    int mode;
    RGBA expected;
  };
  // Modes 9 and 11 pick their branch once per pixel by luma, not per channel. Mode 9 looks at the
  // base (0.37) and multiplies throughout, so blue is 2 * 0.6 * 0.2 = 0.24 although base blue is
  // above 0.5. Mode 11 looks at the layer (0.61) and screens throughout, so blue is 1 - 2 * 0.4 *
  // 0.8 = 0.36. Modes 8 and 18 clamp, and the unknown mode 99 behaves like mode 0.
  const Case cases[] = {
      {0, {0.8f, 0.6f, 0.2f, 1}},     {1, {0.2f, 0.4f, 0.2f, 1}},    {2, {0.16f, 0.24f, 0.12f, 1}},
      {5, {0.8f, 0.6f, 0.6f, 1}},     {6, {0.84f, 0.76f, 0.68f, 1}}, {8, {1.0f, 1.0f, 0.8f, 1}},
      {9, {0.32f, 0.48f, 0.24f, 1}},  {11, {0.68f, 0.52f, 0.36f, 1}}, {16, {0.6f, 0.2f, 0.4f, 1}},
      {17, {0.68f, 0.52f, 0.56f, 1}}, {18, {0, 0, 0.4f, 1}},          {23, {0.25f, 0.5f, 0.75f, 1}},
      {24, {0.5f, 0.5f, 0.4f, 1}},    {99, {0.8f, 0.6f, 0.2f, 1}},
  };
  for (const Case& c : cases) {
    ExpectColor(Blended(base_, layer_, c.mode), c.expected, 0.004f, ("mode " + std::to_string(c.mode)).c_str());
  }
  // Opacity mixes the result with the base; mode 24 ignores it.
  ExpectColor(Blended(base_, layer_, 2, 0.5), {0.18f, 0.32f, 0.36f, 1}, 0.004f, "half multiply");
  // If the opacity were applied, red would be 0.9 * 0.2 + 0.1 * 0.5 = 0.23 instead of 0.5.
  ExpectColor(Blended(base_, layer_, 24, 0.1), {0.5f, 0.5f, 0.4f, 1}, 0.004f, "add at 0.1");
}

TEST_F(BlendPixels, HardLightIsOverlayWithTheLayersSwapped) {
  const RGBA hardLight = Blended(base_, layer_, 11);
  const RGBA overlay = Blended(base_, layer_, 9);
  // Red is 0.68 against 0.32. Without this gap the swapped comparisons would also pass if both
  // modes gave the same picture.
  EXPECT_GT(std::abs(hardLight[0] - overlay[0]), 0.3f);
  ExpectColor(hardLight, Blended(layer_, base_, 9), 0.004f, "hard light against swapped overlay");
  ExpectColor(overlay, Blended(layer_, base_, 11), 0.004f, "overlay against swapped hard light");
}

TEST_F(BlendPixels, TransparentLayersLeaveTheBaseAndTransparentBasesTakeTheLayer) {
  // The colour under the zero alpha is far from black, so any leak of it into the result would
  // show.
  Texture2D* clear = Solid(2, 2, {200, 10, 10, 0});
  for (int mode : {0, 2, 11, 19, 24}) {
    ExpectColor(Blended(base_, clear, mode), {0.2f, 0.4f, 0.6f, 1}, 0.004f, ("mode " + std::to_string(mode)).c_str());
  }
  Texture2D* emptyBase = Solid(2, 2, {0, 0, 0, 0});
  Texture2D* translucent = Solid(2, 2, {Byte(0.8f), Byte(0.6f), Byte(0.2f), Byte(0.8f)});
  // Alpha is 0.8 * 0.5 = 0.4, while the colour stays that of the layer: the output is not
  // premultiplied.
  ExpectColor(Blended(emptyBase, translucent, 0, 0.5), {0.8f, 0.6f, 0.2f, 0.4f}, 0.004f);
}

TEST_F(BlendTest, HdrLayersBlendInPqAndKeepValuesAboveSdrWhite) {
  // Half-float textures are needed because an 8-bit one cannot hold 2.0.
  Texture2D* a = SolidHalf(2, 2, {2.0f, 0.5f, 1.0f, 1.0f});
  Texture2D* b = SolidHalf(2, 2, {2.0f, 0.5f, 1.0f, 1.0f});
  Texture2D* dim = SolidHalf(2, 2, {0.25f, 0.25f, 0.25f, 1.0f});
  Target(2, 2);
  painter_->Blend(a, b, 0, 1.0);
  ExpectColor(ReadPixel(0, 0), {2.0f, 0.5f, 1.0f, 1.0f}, 0.01f, "normal");
  // Lighten in the PQ domain keeps the brighter layer.
  painter_->Blend(dim, a, 5, 1.0);
  ExpectColor(ReadPixel(0, 0), {2.0f, 0.5f, 1.0f, 1.0f}, 0.01f, "lighten");
}

TEST_F(BlendTest, MasksAndChannelPassesCombineTheirInputs) {
  Texture2D* base = Solid(2, 2, {255, 0, 0, 255});
  Texture2D* layer = Solid(2, 2, {0, 0, 255, 255});
  Texture2D* mask = Solid(2, 2, {0, 0, 0, 128});
  const float half = 128.0f / 255.0f;

  Target(2, 2);
  // The weight is the mask's alpha, 128 / 255; its colour channels are 0.
  painter_->BlendMask1(base->TextureId(0), layer->TextureId(0), mask->TextureId(0));
  ExpectColor(ReadPixel(0, 0), {1 - half, 0, half, 1}, 0.004f, "mask 1");
  painter_->BlendMask2(base->TextureId(0), mask->TextureId(0), false);
  ExpectColor(ReadPixel(0, 0), {1, 0, 0, half}, 0.004f, "mask 2");
  painter_->BlendMask2(base->TextureId(0), mask->TextureId(0), true);
  ExpectColor(ReadPixel(0, 0), {1, 0, 0, 1 - half}, 0.004f, "mask 2 reversed");
  const float highlight[4] = {0.0f, 0.5f, 0.0f, 1.0f};
  // The highlight's green appears beside the base's red, and alpha is the mask's as in the second
  // pass.
  painter_->BlendMask3(base->TextureId(0), mask->TextureId(0), false, highlight);
  ExpectColor(ReadPixel(0, 0), {1, 0.5f, 0, half}, 0.004f, "mask 3");

  Texture2D* grey = Solid(2, 2, {64, 0, 0, 255});
  // The new alpha comes from the red channel of the second texture (64), not from its alpha of
  // 255.
  painter_->MergeRGBA(layer, grey);
  ExpectColor(ReadPixel(0, 0), {0, 0, 1, 64 / 255.0f}, 0.004f, "merge");
  painter_->SplitToAlpha(mask, false);
  ExpectColor(ReadPixel(0, 0), {half, half, half, half}, 0.004f, "split");
}

TEST_F(BlendTest, OverlaysShowTheGridUnderTransparencyAndLightenPixelBorders) {
  const float black[4] = {0, 0, 0, 1};
  const float white[4] = {1, 1, 1, 1};
  Target(32, 32);
  painter_->DrawPureColor(PlayerColorF(1, 0, 0, 0.5f));
  // The grid is weighted by one minus the alpha already there. On a light square green is 0.5 * 1
  // + 0.5 * 0 = 0.5, and alpha is 0.5 * 1 + 0.5 * 0.5 = 0.75.
  painter_->DrawAlphaGrid(8, black, white);
  // The pass needs blending but must switch it off again, or later draws would mix with what is in
  // the target.
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  // Half of the grid shows through the half-transparent red.
  ExpectColor(ReadPixel(2, 2), {0.5f, 0, 0, 0.75f}, 0.01f, "dark square");
  ExpectColor(ReadPixel(10, 2), {1.0f, 0.5f, 0.5f, 0.75f}, 0.01f, "light square");
  painter_->DrawPureColor(PlayerColorF(1, 0, 0, 1));
  painter_->DrawAlphaGrid(8, black, white);
  ExpectColor(ReadPixel(10, 2), {1, 0, 0, 1}, 0.01f, "opaque");

  Texture2D* picture = Solid(4, 4, {0, 0, 0, 255});
  Target(32, 32);
  // Four picture pixels across 32 target pixels make cells of 8, so grid lines fall on column 8
  // and row 16, while (3, 3) lies inside a cell.
  painter_->DrawPixelLine(picture, PairF(0.5, 0.5), PairF(1, 1), 8.0);
  EXPECT_NEAR(ReadPixel(8, 3)[0], 0.2f, 0.01f);   // a grid column
  EXPECT_NEAR(ReadPixel(3, 16)[0], 0.2f, 0.01f);  // a grid row
  EXPECT_NEAR(ReadPixel(3, 3)[0], 0.0f, 0.01f);
  EXPECT_EQ(ReadPixel(0, 5)[3], 0.0f);  // the one-pixel border is left transparent
}

}  // namespace
