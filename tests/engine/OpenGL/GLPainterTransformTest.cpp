/*
 * Draws small textures scaled, turned, flipped, cropped or mapped by a matrix, and checks where
 * their colours land. Each test uploads bytes with Packed or Solid, selects the output with
 * Target, runs one painter pass and reads the pixels back with row 0 at the bottom. Where a kernel
 * or a turn softens edges, GreenMoments compares total amount and centroid instead of single
 * pixels. After a crop the target is attached again before reading.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "OpenGL/GLPainter/CanvasInfo.h"
#include "PainterTestSupport.h"

namespace {

using TransformTest = PainterTest;

// 16 x 16, black, with a green 4 x 4 square whose centre lies at (10, 10) texels.
std::vector<uint8_t> SquarePicture() {
  std::vector<uint8_t> bytes;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // Texels 8 to 11 on both axes put the centre at 10 / 16 = 0.625 of the picture and the area
      // at 16 / 256 = 0.0625, the values the kernel test expects at every size.
      const bool green = x >= 8 && x < 12 && y >= 8 && y < 12;
      bytes.insert(bytes.end(), {0, static_cast<uint8_t>(green ? 255 : 0), 0, 255});
    }
  }
  return bytes;
}

// The amount of green and its centre of gravity, which a change of sampling kernel should leave
// almost unchanged.
struct Moments {
  double mass, x, y;
};

// Total green (as a share of the target) and its centroid in target pixels.
Moments GreenMoments(const std::vector<RGBA>& pixels, int width, int height) {
  Moments m{0, 0, 0};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double g = pixels[static_cast<size_t>(y * width + x)][1];
      m.mass += g;
      // Pixels count at their centres, so columns 8 to 11 average to 10 and not 9.5.
      m.x += g * (x + 0.5);
      m.y += g * (y + 0.5);
    }
  }
  // The centroid is divided by the plain sum, so this must happen before mass becomes a share of
  // the target. With no green at all the result is not a number, and the comparisons fail.
  m.x /= m.mass;
  m.y /= m.mass;
  m.mass /= width * height;
  return m;
}

TEST(ScaleFilterTest, TheKernelFollowsTheDisplayRatio) {
  // The flag changes the choice at ratio 1, 0 instead of 3, but not at 0.25, where the result is 2
  // either way.
  EXPECT_EQ(ChooseScaleFilter(true, 1.0f), 0);
  EXPECT_EQ(ChooseScaleFilter(false, 1.0f), 3);
  EXPECT_EQ(ChooseScaleFilter(true, 0.25f), 2);
  EXPECT_EQ(ChooseScaleFilter(false, 1.0f / 3.0f), 2);
  EXPECT_EQ(ChooseScaleFilter(false, 0.5f), 4);
  // 1.99 and 2.0 enclose the switch from kernel 3 to kernel 6, which takes effect at exactly 2.
  EXPECT_EQ(ChooseScaleFilter(false, 1.99f), 3);
  EXPECT_EQ(ChooseScaleFilter(false, 2.0f), 6);
}

TEST_F(TransformTest, EveryScalingKernelKeepsThePicturesPlaceAndSize) {
  Texture2D* picture = Packed(PIXEL_FORMAT_RGBA, 16, 16, SquarePicture());
  for (int index = 0; index < 8; ++index) {
    // Covers doubling, halving and quartering the 16 x 16 picture.
    for (int size : {32, 8, 4}) {
      Target(size, size);
      const GLuint program = painter_->ScaleProgram(index);
      ASSERT_NE(program, 0u) << index;
      // The program must be in use before the uniforms are set, because glUniform writes to the
      // current program.
      glUseProgram(program);
      glUniform1i(glGetUniformLocation(program, "TexSrc"), 0);
      glUniform2f(glGetUniformLocation(program, "iTexRes"), 16.0f, 16.0f);
      glUniform1f(glGetUniformLocation(program, "iRatio"), size / 16.0f);
      glActiveTexture(GL_TEXTURE0);
      picture->BindTarget(0, GL_TEXTURE_2D);
      // Kernel 2, the choice for strong reductions, is given linearly filtered samples; the others
      // read plain texels and do their own weighting.
      if (index == 2) {
        SetLinearSampling(GL_TEXTURE_2D);
      } else {
        SetNearestSampling(GL_TEXTURE_2D);
      }
      glBindVertexArray(painter_->VAO());
      glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
      glBindVertexArray(0);
      picture->UnbindSampler(false);
      glUseProgram(0);
      const Moments m = GreenMoments(Read(size, size), size, size);
      const std::string what = "kernel " + std::to_string(index) + " at " + std::to_string(size);
      // A share of the target, so it does not depend on the size: a kernel whose weights do not
      // add up to 1 would change it.
      EXPECT_NEAR(m.mass, 0.0625, 0.006) << what;
      const double tolerance = 0.25;
      // The expected centre is 20 at size 32, 5 at size 8 and 2.5 at size 4; the tolerance is a
      // quarter of a target pixel.
      EXPECT_NEAR(m.x, 0.625 * size, tolerance) << what;
      EXPECT_NEAR(m.y, 0.625 * size, tolerance) << what;
    }
  }
}

TEST_F(TransformTest, BlocksArePlacedOnTheCanvasWithTheKernelOfTheirRatio) {
  std::vector<uint8_t> bytes;
  // Every texel gets its own red and green value, with red at most 63 * 4 = 252, so a copy shifted
  // by even one texel is noticed.
  for (int i = 0; i < 64; ++i) bytes.insert(bytes.end(), {static_cast<uint8_t>(i * 4), static_cast<uint8_t>(255 - i), 7, 255});
  Texture2D* picture = Packed(PIXEL_FORMAT_RGBA, 8, 8, bytes);

  // Full size, unturned: the nearest kernel copies every texel.
  Target(8, 8, PIXEL_FORMAT_RGBA);
  ASSERT_TRUE(painter_->RenderTextureMatrix(picture, PairF(0.5, 0.5), PairF(1, 1), 0.0, CanvasInfo(8, 8, 1.0), 1.0,
                                            true));
  const std::vector<RGBA> copy = Read(8, 8);
  for (int i = 0; i < 64; ++i) {
    EXPECT_NEAR(copy[static_cast<size_t>(i)][0], i * 4 / 255.0f, 0.002f) << i;
    EXPECT_NEAR(copy[static_cast<size_t>(i)][1], (255 - i) / 255.0f, 0.002f) << i;
  }

  // Half size in the top-left quadrant of a 16 x 16 canvas, at half opacity.
  Texture2D* red = Solid(8, 8, {255, 0, 0, 255});
  Target(16, 16);
  // Centre (0.25, 0.75) and size 0.5 on 16 pixels give columns 0 to 7 and rows 8 to 15, counted
  // from the bottom.
  ASSERT_TRUE(painter_->RenderTextureMatrix(red, PairF(0.25, 0.75), PairF(0.5, 0.5), 0.0, CanvasInfo(16, 16, 1.0),
                                            0.5, true));
  // The opacity goes into alpha only; red stays at 1.
  ExpectColor(ReadPixel(1, 14), {1, 0, 0, 0.5f}, 0.01f, "inside");
  ExpectColor(ReadPixel(6, 9), {1, 0, 0, 0.5f}, 0.01f, "inside corner");
  ExpectColor(ReadPixel(9, 9), {0, 0, 0, 0}, 0.0f, "right of it");
  ExpectColor(ReadPixel(6, 6), {0, 0, 0, 0}, 0.0f, "below it");

  // Centred at full opacity: exactly its 8 x 8 pixels, none beside them on any side.
  Target(16, 16);
  ASSERT_TRUE(painter_->RenderTextureMatrix(red, PairF(0.5, 0.5), PairF(0.5, 0.5), 0.0, CanvasInfo(16, 16, 1.0),
                                            1.0, true));
  const std::vector<RGBA> centred = Read(16, 16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // An 8-pixel block centred on 8 covers 4 to 11 on both axes.
      const bool inside = x >= 4 && x < 12 && y >= 4 && y < 12;
      EXPECT_EQ(centred[static_cast<size_t>(y * 16 + x)][3], inside ? 1.0f : 0.0f) << x << "," << y;
    }
  }

  // Turned by 30 degrees: soft edges, transparent corners.
  Target(16, 16);
  ASSERT_TRUE(painter_->RenderTextureMatrix(red, PairF(0.5, 0.5), PairF(0.75, 0.75), 30.0, CanvasInfo(16, 16, 1.0),
                                            1.0, true));
  EXPECT_NEAR(ReadPixel(8, 8)[3], 1.0f, 0.01f);
  // The block is 12 pixels wide, so its corners reach 8.5 pixels from the centre, while this pixel
  // is 10.6 away and stays empty at any angle.
  EXPECT_EQ(ReadPixel(0, 0)[3], 0.0f);
  int soft = 0;
  for (const RGBA& pixel : Read(16, 16)) soft += (pixel[3] > 0.05f && pixel[3] < 0.95f) ? 1 : 0;
  EXPECT_GT(soft, 8);

  // A block of zero width is refused.
  EXPECT_FALSE(painter_->RenderTextureMatrix(red, PairF(0.5, 0.5), PairF(0, 1), 0.0, CanvasInfo(16, 16, 1.0), 1.0,
                                             true));
}

TEST_F(TransformTest, QuarterTurnsAndFlipsFillTheTurnedTarget) {
  // 4 x 2: the left half red, the right half green.
  std::vector<uint8_t> row = {255, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
  // Both rows are alike, so only the horizontal order of the colours matters.
  std::vector<uint8_t> bytes = row;
  bytes.insert(bytes.end(), row.begin(), row.end());
  Texture2D* picture = Packed(PIXEL_FORMAT_RGBA, 4, 2, bytes);

  // A quarter turn swaps width and height, so the 4 x 2 picture needs a 2 x 4 target.
  Target(2, 4, PIXEL_FORMAT_RGBA);
  ASSERT_TRUE(painter_->RenderTransform(picture, false, false, 90));
  // The left half ends on top, so 90 turns clockwise here, opposite to RenderTextureMatrix in the
  // last test.
  ExpectColor(ReadPixel(0, 3), {1, 0, 0, 1}, 0.01f, "top after a quarter turn");
  ExpectColor(ReadPixel(1, 0), {0, 1, 0, 1}, 0.01f, "bottom after a quarter turn");
  // The result equals swapping left and right before the turn. No clear is needed in between, as
  // the picture covers the whole target.
  ASSERT_TRUE(painter_->RenderTransform(picture, true, false, 90));
  ExpectColor(ReadPixel(0, 3), {0, 1, 0, 1}, 0.01f, "top mirrored");
  ExpectColor(ReadPixel(1, 0), {1, 0, 0, 1}, 0.01f, "bottom mirrored");

  Target(4, 2, PIXEL_FORMAT_RGBA);
  ASSERT_TRUE(painter_->RenderTransform(picture, false, false, 180));
  ExpectColor(ReadPixel(0, 0), {0, 1, 0, 1}, 0.01f, "left after a half turn");
  ExpectColor(ReadPixel(3, 1), {1, 0, 0, 1}, 0.01f, "right after a half turn");

  LogCapture log;
  EXPECT_FALSE(painter_->RenderTransform(picture, false, false, 45));
  EXPECT_TRUE(log.Contains("RenderTransform2: invalid params", LOG_ERR));
  // The refused angle leaves the result of the half turn in place.
  ExpectColor(ReadPixel(0, 0), {0, 1, 0, 1}, 0.01f, "nothing drawn");
}

TEST_F(TransformTest, CropsStretchTheirRectangleOverTheTarget) {
  std::vector<uint8_t> row = {255, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255};
  std::vector<uint8_t> bytes = row;
  bytes.insert(bytes.end(), row.begin(), row.end());
  Texture2D* picture = Packed(PIXEL_FORMAT_RGBA, 4, 2, bytes);

  Texture2D* target = Target(4, 2, PIXEL_FORMAT_RGBA);
  ASSERT_TRUE(painter_->RenderCropper(picture, 0, 0, 4, 2, false));
  // The crop's result is read through the painter's framebuffer, so the target is attached again,
  // without a clear that would erase it.
  ASSERT_TRUE(painter_->FBO()->AttachTexture(target, 0, false));
  ExpectColor(ReadPixel(0, 0), {1, 0, 0, 1}, 0.01f);
  ExpectColor(ReadPixel(2, 1), {0, 1, 0, 1}, 0.01f);
  ExpectColor(ReadPixel(3, 0), {0, 0, 1, 1}, 0.01f);

  Texture2D* half = Target(2, 2, PIXEL_FORMAT_RGBA);
  // Texel columns 2 and 3, green and blue, fill the two columns of the target.
  ASSERT_TRUE(painter_->RenderCropper(picture, 2, 0, 2, 2, false));
  ASSERT_TRUE(painter_->FBO()->AttachTexture(half, 0, false));
  ExpectColor(ReadPixel(0, 0), {0, 1, 0, 1}, 0.01f);
  ExpectColor(ReadPixel(1, 1), {0, 0, 1, 1}, 0.01f);
}

TEST_F(TransformTest, AffineMapsWithTheIdentityReproduceTheTexture) {
  float matrix[9];
  AffineTextureMatrix(PairF(0.5, 0.5), PairF(1, 1), PairF(2, 1), 0.0f, matrix);
  // Indices 0, 4 and 8 are the diagonal of the 3 x 3 matrix.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(matrix[i], i % 4 == 0 ? 1.0f : 0.0f, 1e-6) << i;
  // A quarter turn maps the centre onto itself and (1, 0.5) onto (0.5, 1).
  AffineTextureMatrix(PairF(0.5, 0.5), PairF(1, 1), PairF(1, 1), static_cast<float>(M_PI / 2), matrix);
  // The matrix is stored row by row, so elements 0 to 2 give the new x and 3 to 5 the new y.
  EXPECT_NEAR(matrix[0] * 1.0f + matrix[1] * 0.5f + matrix[2], 0.5f, 1e-6);
  EXPECT_NEAR(matrix[3] * 1.0f + matrix[4] * 0.5f + matrix[5], 1.0f, 1e-6);

  std::vector<uint8_t> bytes;
  for (int i = 0; i < 16; ++i) bytes.insert(bytes.end(), {static_cast<uint8_t>(i * 16), 0, 0, 255});
  Texture2D* picture = Packed(PIXEL_FORMAT_RGBA, 4, 4, bytes);
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // Under the identity every sampling type, -1 included, has to give the same picture.
  for (int type : {-1, 0, 1, 2, 3}) {
    Target(4, 4, PIXEL_FORMAT_RGBA);
    ASSERT_TRUE(painter_->RenderAffineTransform(picture, identity, type));
    const std::vector<RGBA> pixels = Read(4, 4);
    // The middle texels (away from the soft edge) come back.
    EXPECT_NEAR(pixels[5][0], 5 * 16 / 255.0f, 0.01f) << type;
    // Element 10 is texel (2, 2), with red 160 / 255 = 0.627.
    EXPECT_NEAR(pixels[10][0], 10 * 16 / 255.0f, 0.01f) << type;
  }
}

TEST_F(TransformTest, PositiveAnglesTurnBlocksCounterClockwiseAndCropsTheOtherWay) {
  // The green square's centre lies at (+2, +2) texels from the picture centre.
  Texture2D* picture = Packed(PIXEL_FORMAT_RGBA, 16, 16, SquarePicture());

  // Drawn turned by 90 degrees, the square moves to (-2, +2) from the centre (y up).
  Target(16, 16);
  ASSERT_TRUE(painter_->RenderTextureMatrix(picture, PairF(0.5, 0.5), PairF(1, 1), 90.0, CanvasInfo(16, 16, 1.0), 1.0,
                                            false));
  Moments m = GreenMoments(Read(16, 16), 16, 16);
  // A counter-clockwise quarter turn takes (x, y) to (-y, x): the offset (2, 2) becomes (-2, 2),
  // which is (6, 10) around the centre (8, 8).
  EXPECT_NEAR(m.x, 6.0, 0.05);
  EXPECT_NEAR(m.y, 10.0, 0.05);

  // A crop rectangle turned by 90 degrees views the picture from the turned frame: (+2, -2).
  Texture2D* cropped = Target(16, 16);
  // The same angle now turns the frame and not the picture, so the content moves by the inverse
  // turn, (x, y) to (y, -x), and ends at (10, 6).
  ASSERT_TRUE(painter_->RenderCropperRect(picture, PairF(0.5, 0.5), PairF(1, 1), 90.0, false));
  ASSERT_TRUE(painter_->FBO()->AttachTexture(cropped, 0, false));
  m = GreenMoments(Read(16, 16), 16, 16);
  EXPECT_NEAR(m.x, 10.0, 0.05);
  EXPECT_NEAR(m.y, 6.0, 0.05);
}

}  // namespace
