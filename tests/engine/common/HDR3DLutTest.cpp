#include "common/ImageAIEffects/InverseTM/HDR3DLut.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <opencv2/core.hpp>
#include <stdexcept>
#include <vector>

#include "Decoder/ColorParameterPresets.h"
#include "Decoder/VideoFrame.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GLTexture3D.h"
#include "OpenGL/ImagePixelFormat.h"
#include "OpenGL/Texture2D.h"
#include "engine/OpenGL/GLTestSupport.h"

namespace {

float CellWeight(const SplatAccum& accum, int r, int g, int b) {
  return accum.weight[static_cast<size_t>(lutIndex(accum.lutSize, r, g, b))];
}

float TotalWeight(const SplatAccum& accum) {
  float total = 0;
  for (float w : accum.weight) total += w;
  return total;
}

cv::Mat Pixels(int width, int height, cv::Vec3f value) { return cv::Mat(height, width, CV_32FC3, cv::Scalar(value[0], value[1], value[2])); }

// The table read at colour v, trilinear between the 8 nearest cells.
cv::Vec3f Trilinear(const std::vector<float>& lut, int n, const float v[3]) {
  int k0[3], k1[3];
  float f[3];
  for (int c = 0; c < 3; ++c) {
    const float p = std::min(1.0f, std::max(0.0f, v[c])) * (n - 1);
    k0[c] = std::min(static_cast<int>(p), n - 1);
    k1[c] = std::min(k0[c] + 1, n - 1);
    f[c] = p - k0[c];
  }
  cv::Vec3f out(0, 0, 0);
  for (int corner = 0; corner < 8; ++corner) {
    const bool hr = corner & 1, hg = corner & 2, hb = corner & 4;
    const float w = (hr ? f[0] : 1 - f[0]) * (hg ? f[1] : 1 - f[1]) * (hb ? f[2] : 1 - f[2]);
    const size_t cell = static_cast<size_t>(lutIndex(n, hr ? k1[0] : k0[0], hg ? k1[1] : k0[1], hb ? k1[2] : k0[2]));
    for (int c = 0; c < 3; ++c) out[c] += w * lut[cell * 3 + c];
  }
  return out;
}

// The table coordinate (0..1 on each axis) of a BT.2020/PQ colour, as documented: the luma through
// the shaper (linear between its samples), Cb and Cr within the table's reach.
std::array<float, 3> Cell(const float rgb[3], const std::vector<float>& shaper) {
  const double luma = 0.2627 * rgb[0] + 0.6780 * rgb[1] + 0.0593 * rgb[2];
  const double along = std::clamp(luma / kLutLumaTop, 0.0, 1.0) * (shaper.size() - 1);
  const size_t k = std::min(static_cast<size_t>(along), shaper.size() - 2);
  const double f = along - static_cast<double>(k);
  const double span = 2.0 * kLutChromaReach;
  return {static_cast<float>(shaper[k] + (shaper[k + 1] - shaper[k]) * f),
          static_cast<float>(std::clamp((rgb[2] - luma) / 1.8814 / span + 0.5, 0.0, 1.0)),
          static_cast<float>(std::clamp((rgb[0] - luma) / 1.4746 / span + 0.5, 0.0, 1.0))};
}

// A shaper that bends: more steps low down.
std::vector<float> CurvedShaper() {
  std::vector<float> shaper(kShaperSize);
  for (int i = 0; i < kShaperSize; ++i) shaper[static_cast<size_t>(i)] = std::sqrt(i / float(kShaperSize - 1));
  return shaper;
}

// BT.2020/PQ of the light the neutral models give a BT.709 signal (BT.1886 with its sign, SDR
// white at 203 cd/m2), worked out here from the published figures.
std::array<float, 3> NeutralPq(const float signal[3]) {
  const double m[3][3] = {{0.6274039, 0.3292830, 0.0433131}, {0.0690973, 0.9195404, 0.0113623},
                          {0.0163914, 0.0880133, 0.8955953}};
  std::array<float, 3> out{};
  for (int r = 0; r < 3; ++r) {
    double light = 0;
    for (int c = 0; c < 3; ++c) light += m[r][c] * std::copysign(std::pow(std::fabs(signal[c]), 2.4), signal[c]);
    const double p = std::pow(std::fabs(light) * 203.0 / 10000.0, 2610.0 / 16384.0);
    const double pq = std::pow((0.8359375 + 18.8515625 * p) / (1 + 18.6875 * p), 78.84375);
    out[static_cast<size_t>(r)] = static_cast<float>(std::copysign(pq, light));
  }
  return out;
}

}  // namespace

// Each cell's colour, as the neutral curve gives it back, is looked up at that very cell: the
// lattice the model is asked for is where the lookup reads, under any shaper. And the shaper the
// greys make rises from 0 to 1 however the answer runs.
TEST(HDR3DLutTest, TheLatticesColoursLandOnTheirOwnCells) {
  constexpr int kN = 9;
  for (const std::vector<float>& shaper : {CurvedShaper(), ShaperFromGreys(ShaperRampSignal(kShaperSize), kShaperSize)}) {
    const std::vector<float> signal = LatticeSignal(shaper, kN);
    ASSERT_EQ(signal.size(), 3u * kN * kN * kN);
    float worst = 0;
    for (int k = 0; k < kN; ++k)
      for (int j = 0; j < kN; ++j)
        for (int i = 0; i < kN; ++i) {
          const std::array<float, 3> pq = NeutralPq(&signal[3 * static_cast<size_t>(lutIndex(kN, i, j, k))]);
          // Beyond PQ's range (the far corners of the chroma reach at high luma) cells hold its edge.
          if (std::max({std::fabs(pq[0]), std::fabs(pq[1]), std::fabs(pq[2])}) > 0.99f) continue;
          const std::array<float, 3> at = Cell(pq.data(), shaper);
          const float want[3] = {i / float(kN - 1), j / float(kN - 1), k / float(kN - 1)};
          for (int c = 0; c < 3; ++c) worst = std::max(worst, std::fabs(at[static_cast<size_t>(c)] - want[c]) * (kN - 1));
        }
    // PQ's steep foot turns the signal's float rounding into some hundredths of a cell where a
    // channel's light is near 0 and another's is not.
    EXPECT_LT(worst, 0.025f) << "cells from their own colours";
  }
  // A falling, flat or broken answer still gives a rising shaper from 0 to 1.
  std::vector<float> odd(3 * kShaperSize, 0.5f);
  for (int i = 0; i < kShaperSize; ++i) odd[3 * i] = i % 7 == 0 ? NAN : 1.0f - i / float(kShaperSize);
  const std::vector<float> shaper = ShaperFromGreys(odd, kShaperSize);
  ASSERT_EQ(shaper.size(), static_cast<size_t>(kShaperSize));
  EXPECT_FLOAT_EQ(shaper.front(), 0.0f);
  EXPECT_FLOAT_EQ(shaper.back(), 1.0f);
  for (size_t i = 1; i < shaper.size(); ++i) ASSERT_GT(shaper[i], shaper[i - 1]) << i;
}

TEST(HDR3DLutTest, CellIndicesAndWhereASampleLands) {
  EXPECT_EQ(lutIndex(65, 1, 2, 3), 12806);
  EXPECT_EQ(lutIndex(65, 64, 64, 64), 65 * 65 * 65 - 1);

  LutFitParams params;
  SplatAccum white, black, outside;
  white.init(65);
  black.init(65);
  outside.init(65);
  SplatBlock(Pixels(1, 1, {1, 1, 1}), Pixels(1, 1, {1, 1, 1}), white, 0, 0, 1, 1, 0, 0, 1, 1, params);
  EXPECT_FLOAT_EQ(CellWeight(white, 64, 64, 64), 6.0f);
  EXPECT_FLOAT_EQ(TotalWeight(white), 6.0f);
  SplatBlock(Pixels(1, 1, {0, 0, 0}), Pixels(1, 1, {0.5f, 0.5f, 0.5f}), black, 0, 0, 1, 1, 0, 0, 1, 1, params);
  EXPECT_FLOAT_EQ(CellWeight(black, 0, 0, 0), 30.0f);  // five times a red-1 sample
  // Colours outside [0, 1] are clamped before they are used.
  SplatBlock(Pixels(1, 1, {1.7f, -0.2f, 2.0f}), Pixels(1, 1, {-1, 3, 0.5f}), outside, 0, 0, 1, 1, 0, 0, 1, 1, params);
  EXPECT_FLOAT_EQ(CellWeight(outside, 64, 0, 64), 6.0f);
  const size_t cell = static_cast<size_t>(lutIndex(65, 64, 0, 64));
  EXPECT_FLOAT_EQ(outside.sumR[cell], 0.0f);
  EXPECT_FLOAT_EQ(outside.sumG[cell], 6.0f);

  SplatAccum none;
  EXPECT_THROW(SplatBlock(Pixels(1, 1, {0, 0, 0}), Pixels(1, 1, {0, 0, 0}), none, 0, 0, 1, 1, 0, 0, 1, 1, params),
               std::runtime_error);
  EXPECT_THROW(SplatBlock(Pixels(1, 1, {0, 0, 0}), Pixels(2, 1, {0, 0, 0}), white, 0, 0, 1, 1, 0, 0, 1, 1, params),
               std::runtime_error);
  EXPECT_THROW(SplatBlock(cv::Mat(1, 1, CV_8UC3), cv::Mat(1, 1, CV_8UC3), white, 0, 0, 1, 1, 0, 0, 1, 1, params),
               std::runtime_error);
}

// A 1261-wide frame in two 640-wide tiles, the second at x = 621: each keeps its half of the 19
// overlapping columns, so the first splats columns 0 to 630 and the second 630 to 1260.
TEST(HDR3DLutTest, NeighbouringTilesShareTheirOverlapAtItsMiddle) {
  LutFitParams params;
  // Marked columns land on cells of their own (blue = 0, red = the mark); the rest on white.
  const int marks[] = {0, 620, 629, 630, 631, 640, 1260};
  cv::Mat frame(2, 1261, CV_32FC3, cv::Scalar(1, 1, 1));
  for (int m = 0; m < 7; ++m)
    for (int y = 0; y < 2; ++y) frame.at<cv::Vec3f>(y, marks[m]) = cv::Vec3f(m / 8.0f, 0, 0);
  const int origins[2] = {0, 621};
  const bool expected[2][7] = {{true, true, true, true, false, false, false}, {false, false, false, true, true, true, true}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    SplatAccum accum;
    accum.init(9);
    const cv::Mat tile = frame(cv::Rect(origins[i], 0, 640, 2));
    SplatBlock(tile, tile, accum, i, 0, 2, 1, 19, 0, 1261, 2, params);
    for (int m = 0; m < 7; ++m) EXPECT_EQ(CellWeight(accum, m, 0, 0) > 0, expected[i][m]) << marks[m];
  }
}

// Pairs that keep their colour fit the identity, and cells no sample reached (a hole in the
// middle of the cube) are filled in from their neighbours towards the identity, not towards
// black.
TEST(HDR3DLutTest, IdentityPairsFitAnIdentityTableIncludingUntouchedCells) {
  LutFitParams params;
  params.lutSize = 17;
  SplatAccum accum;
  accum.init(params.lutSize);
  auto inHole = [](int v) { return v >= 6 && v <= 10; };
  std::vector<cv::Vec3f> samples;
  for (int b = 0; b < 17; ++b)
    for (int g = 0; g < 17; ++g)
      for (int r = 0; r < 17; ++r)
        if (!(inHole(r) && inHole(g) && inHole(b))) samples.emplace_back(r / 16.0f, g / 16.0f, b / 16.0f);
  cv::Mat colours(1, static_cast<int>(samples.size()), CV_32FC3, samples.data());
  SplatBlock(colours, colours, accum, 0, 0, 1, 1, 0, 0, colours.cols, 1, params);
  EXPECT_EQ(CellWeight(accum, 8, 8, 8), 0.0f);
  std::vector<float> lut;
  SolveLut(accum, lut, params);
  ASSERT_EQ(lut.size(), 3u * 17 * 17 * 17);
  float worst = 0;
  for (int b = 0; b < 17; ++b)
    for (int g = 0; g < 17; ++g)
      for (int r = 0; r < 17; ++r) {
        const size_t cell = static_cast<size_t>(lutIndex(17, r, g, b));
        const float id[3] = {r / 16.0f, g / 16.0f, b / 16.0f};
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::fabs(lut[cell * 3 + c] - id[c]));
      }
  EXPECT_LT(worst, 1e-4f);
}

class HDR3DLutGLTest : public GLTest {};

// The program reads the frame through the shaper and both tables and mixes them; alpha is the
// frame's.
TEST_F(HDR3DLutGLTest, TheProgramMatchesTheTrilinearFormula) {
  constexpr int kN = 5, kSide = 8;
  std::vector<float> luts[2];
  cv::RNG rng(11);
  for (auto& lut : luts) {
    lut.resize(3 * kN * kN * kN);
    for (float& v : lut) v = rng.uniform(0.0f, 1.0f);
  }
  std::vector<float> source(kSide * kSide * 4);
  for (float& v : source) v = rng.uniform(0.0f, 1.0f);

  GLPainter* painter = device_->Painter();
  const GLuint program = HDR3DLutProgram(*painter);
  ASSERT_NE(program, 0u);

  const std::vector<float> shaper = CurvedShaper();
  GLuint textures[5] = {};
  glGenTextures(5, textures);
  UploadShaper(shaper, textures[4]);
  glBindTexture(GL_TEXTURE_2D, textures[0]);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kSide, kSide, 0, GL_RGBA, GL_FLOAT, source.data());
  glBindTexture(GL_TEXTURE_2D, textures[3]);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kSide, kSide, 0, GL_RGBA, GL_FLOAT, nullptr);
  UploadLut3D(luts[0], textures[1], kN);
  UploadLut3D(luts[1], textures[2], kN);
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[3], 0);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  glViewport(0, 0, kSide, kSide);

  glUseProgram(program);
  for (int unit = 0; unit < 3; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(unit == 0 ? GL_TEXTURE_2D : GL_TEXTURE_3D, textures[unit]);
  }
  glActiveTexture(GL_TEXTURE3);
  glBindTexture(GL_TEXTURE_1D, textures[4]);
  glUniform1i(glGetUniformLocation(program, "TexSrc"), 0);
  glUniform1i(glGetUniformLocation(program, "TexLut0"), 1);
  glUniform1i(glGetUniformLocation(program, "TexLut1"), 2);
  glUniform1i(glGetUniformLocation(program, "TexShaper"), 3);
  glUniform1f(glGetUniformLocation(program, "lut3dsize"), static_cast<float>(kN));
  glUniform1f(glGetUniformLocation(program, "shaper_size"), static_cast<float>(kShaperSize));
  for (float progress : {0.0f, 0.5f, 1.0f}) {
    SCOPED_TRACE(progress);
    glUniform1f(glGetUniformLocation(program, "lut_progress"), progress);
    glBindVertexArray(painter->VAO());
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    std::vector<float> result(kSide * kSide * 4);
    glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_FLOAT, result.data());
    float worst = 0;
    for (int p = 0; p < kSide * kSide; ++p) {
      const std::array<float, 3> at = Cell(&source[p * 4], shaper);
      const cv::Vec3f a = Trilinear(luts[0], kN, at.data()), b = Trilinear(luts[1], kN, at.data());
      for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::fabs(result[p * 4 + c] - (a[c] + (b[c] - a[c]) * progress)));
      EXPECT_FLOAT_EQ(result[p * 4 + 3], source[p * 4 + 3]);
    }
    EXPECT_LT(worst, 2e-3f);
  }
  glBindVertexArray(0);
  glUseProgram(0);
  glActiveTexture(GL_TEXTURE3);
  glBindTexture(GL_TEXTURE_1D, 0);
  for (int unit = 2; unit >= 0; --unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(unit == 0 ? GL_TEXTURE_2D : GL_TEXTURE_3D, 0);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(5, textures);
}

// Drawn in the frame's conversion to BT.2020/PQ, the lookup gives what the lookup gives on the
// converted frame stored first: through both tables, through one when they are the same table or
// the transition is done, and laid over the frame by the strength.
TEST_F(HDR3DLutGLTest, TheLookupInTheConversionsPassMatchesItOnTheConvertedFrame) {
  constexpr int kN = 5, kSide = 8;
  ColorParameter* previous = GLPainter::SDROutputColorParameter();
  GLPainter::SetSDROutputColorParameter(ColorParameterBT709::Instance());
  ColorParameter* bt2020 = ColorParameterBT2020::Instance();
  std::vector<float> luts[2];
  cv::RNG rng(7);
  for (auto& lut : luts) {
    lut.resize(3 * kN * kN * kN);
    for (float& v : lut) v = rng.uniform(0.0f, 1.0f);
  }
  std::vector<uint8_t> pixels(kSide * kSide * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(rng.uniform(0, 256));
  auto sdr = device_->CreateFrame(PairF(kSide, kSide), PIXEL_FORMAT_RGBA, "test");
  ASSERT_TRUE(sdr->Texture()->Create(pixels.data(), kSide, kSide, 1, PIXEL_FORMAT_RGBA));
  sdr->Texture()->SetHasContent(true);
  GLTexture3D tables[2], shaperTexture;
  UploadLut3D(luts[0], tables[0], kN);
  UploadLut3D(luts[1], tables[1], kN);
  const std::vector<float> shaper = CurvedShaper();
  UploadShaper(shaper, shaperTexture);
  GLPainter* painter = device_->Painter();
  auto draw = [&](const GLPainter::NormalizeStage* stage) {
    auto frame = device_->CreateFrame(PairF(kSide, kSide), PIXEL_FORMAT_RGBA_HALF, "test");
    FrameBufferObject fbo;
    EXPECT_TRUE(fbo.Bind(frame));
    EXPECT_TRUE(painter->NormalizeToRGBA(sdr->Texture(), nullptr, bt2020, nullptr, stage));
    std::vector<float> result(kSide * kSide * 4);
    glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_FLOAT, result.data());
    fbo.Unbind(true);
    return result;
  };
  const std::vector<float> converted = draw(nullptr);

  struct Case {
    const char* name;
    int older, newer;
    float progress;
    float strength;  // below 0: none
    float weightOfNewer;
  };
  const Case cases[] = {
      {"two tables", 0, 1, 0.3f, -1.0f, 0.3f},
      {"two tables and the strength", 0, 1, 0.3f, 0.4f, 0.3f},
      {"the transition done", 0, 1, 1.0f, 0.4f, 1.0f},
      {"the same table on both units", 1, 1, 0.3f, -1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GLPainter::NormalizeStage stage = HDR3DLutStage(tables[c.older], tables[c.newer], shaperTexture, kN,
                                                          c.progress, c.strength < 0 ? nullptr : &c.strength);
    const std::vector<float> result = draw(&stage);
    float worst = 0;
    for (int p = 0; p < kSide * kSide; ++p) {
      const float* src = &converted[p * 4];
      const std::array<float, 3> at = Cell(src, shaper);
      const cv::Vec3f a = Trilinear(luts[c.older], kN, at.data()), b = Trilinear(luts[c.newer], kN, at.data());
      for (int ch = 0; ch < 3; ++ch) {
        float expected = a[ch] + (b[ch] - a[ch]) * c.weightOfNewer;
        // An opaque frame: the normal blend is the mix by the strength.
        if (c.strength >= 0) expected = src[ch] + (expected - src[ch]) * c.strength;
        worst = std::max(worst, std::fabs(result[p * 4 + ch] - expected));
      }
      EXPECT_FLOAT_EQ(result[p * 4 + 3], 1.0f);
    }
    // The stored conversion is half float; the pass's own is not.
    EXPECT_LT(worst, 5e-3f);
  }
  GLPainter::SetSDROutputColorParameter(previous);
}
