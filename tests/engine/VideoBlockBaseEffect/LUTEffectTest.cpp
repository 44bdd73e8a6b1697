/*
 * Renders small frames through the LUT effect and compares them with a trilinear lookup done on
 * the CPU. The 8-bit tests keep their picture in pixels_, which is both uploaded as the source and
 * read as the input of the reference, so a test may change it before rendering. Half-float frames
 * get a separate reference that converts to PQ and back around the lookup. The remaining tests
 * cover opacity, the cases in which the source frame itself comes back, and which LUT choices an
 * effect accepts and keeps.
 */
#include "VideoBlockBaseEffect/effects/LUT/VideoLUT.h"

#include <gtest/gtest.h>

#include <epoxy/gl.h>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Attribute/UniversalInfo.h"
#include "Decoder/VideoFrame.h"
#include "OpenGL/ImagePixelFormat.h"
#include "VideoBlockBaseEffect/effects/LUT/LUTResource.h"
#include "VideoBlockBaseEffect/effects/LUT/LUTSetting.h"
#include "engine/OpenGL/GLTestSupport.h"
#include "engine/VideoBlockBaseEffect/LUTTestSupport.h"
#include "plugin_base/LinearDynamicSetting.h"
#include "support/TempFolder.h"

namespace {

constexpr int kLUTEffectWidth = 64;
constexpr int kLUTEffectHeight = 48;

using Transfer = std::function<void(double, double, double, double*)>;

void Identity(double r, double g, double b, double* out) {
  out[0] = r;
  out[1] = g;
  out[2] = b;
}

// Crosses red and green, so swapped axes show up. Blue reaches 1.2 at r = 1, b = 0, which makes it
// matter whether a table clamps its entries.
void Warp(double r, double g, double b, double* out) {
  out[0] = 0.1 + 0.8 * g * g;
  out[1] = std::sqrt(r) * 0.9;
  out[2] = 1.0 - 0.7 * b + 0.2 * r;
}

class LUTEffectTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    // A fixed seed gives the same picture in every run.
    std::mt19937 random(7);
    pixels_.resize(size_t(kLUTEffectWidth) * kLUTEffectHeight * 4);
    // Alpha runs from 100 to 106, so an alpha that is dropped or replaced by a constant is
    // noticed.
    for (size_t i = 0; i < pixels_.size(); ++i) pixels_[i] = i % 4 == 3 ? uint8_t(100 + i % 7) : uint8_t(random());
    // Grey ramps along the first row: the ends of every axis.
    for (int x = 0; x < kLUTEffectWidth; ++x) {
      for (int c = 0; c < 3; ++c) pixels_[x * 4 + c] = uint8_t(std::lround(255.0 * x / (kLUTEffectWidth - 1)));
    }
  }

  std::shared_ptr<VideoFrame> Source() {
    // A new frame for every call, filled from pixels_ as it is now. The checks are EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    auto frame = device_->CreateFrame(PairF(kLUTEffectWidth, kLUTEffectHeight), PIXEL_FORMAT_RGBA, "test");
    EXPECT_TRUE(frame->Texture()->Create(pixels_.data(), kLUTEffectWidth, kLUTEffectHeight, 1, PIXEL_FORMAT_RGBA));
    frame->Texture()->SetHasContent(true);
    return frame;
  }

  std::shared_ptr<VideoLUT> Effect(const std::string& path, int kind = ResourceType::BLOCK_LUT) {
    auto resource = std::make_shared<LUTResource>(kind, "LUT-" + path, "lut", path, "");
    // The effect is active from 0 to 5000; the tests set their values at time 0.
    return std::make_shared<VideoLUT>(BlockEffectTimes{TimeKey(0.0), TimeKey(5000.0)}, resource, nullptr);
  }

  // The effect's output pixels, or empty when the source came back unchanged.
  std::vector<uint8_t> Render(VideoLUT& effect, bool* passedThrough = nullptr) {
    auto source = Source();
    auto info = std::make_shared<UniversalInfo>(device_, PairF(kLUTEffectWidth, kLUTEffectHeight));
    std::shared_ptr<VideoFrame> out = effect.Render(info, {source});
    EXPECT_NE(out, nullptr);
    // Decided by pointer: an equal copy does not count as passed through.
    if (passedThrough) *passedThrough = out == source;
    if (!out || out == source) return {};
    return ReadPlane(out->Texture(), 0, size_t(kLUTEffectWidth) * kLUTEffectHeight * 4);
  }

  // Largest difference in 8-bit levels from expected(input) over every pixel; alpha must pass.
  int WorstError(const std::vector<uint8_t>& out, const Transfer& expected) {
    int worst = 0;
    for (size_t p = 0; p < out.size() / 4; ++p) {
      double e[3];
      expected(pixels_[p * 4] / 255.0, pixels_[p * 4 + 1] / 255.0, pixels_[p * 4 + 2] / 255.0, e);
      // The expected value is clamped before rounding, as an 8-bit target would do: 1.2 is
      // compared as 255.
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(out[p * 4 + c]) - int(std::lround(std::clamp(e[c], 0.0, 1.0) * 255))));
      EXPECT_EQ(out[p * 4 + 3], pixels_[p * 4 + 3]);
    }
    return worst;
  }

  // Trilinear interpolation of f sampled on an n-point grid, as a GPU 3-D texture does.
  static Transfer Trilinear(int n, Transfer f, bool clampCorners = true) {
    // Needs n of at least 2, since positions are divided by n - 1. clampCorners says whether the
    // table limits its entries to 0..1 before they are mixed. With Warp on 2 points, halfway along
    // blue at r = 1, output blue is 0.75 from corners 1 and 0.5, but 0.85 from 1.2 and 0.5.
    return [n, f, clampCorners](double r, double g, double b, double* out) {
      const double in[3] = {r * (n - 1), g * (n - 1), b * (n - 1)};
      int i0[3];
      double t[3];
      for (int c = 0; c < 3; ++c) {
        // Capped at n - 2 so that an input of 1 uses the far end of the last cell and does not
        // read past the grid: with n = 5 it gives cell 3 and t = 1.
        i0[c] = std::min(int(in[c]), n - 2);
        t[c] = in[c] - i0[c];
      }
      out[0] = out[1] = out[2] = 0.0;
      // The bits of corner pick the lower or upper grid point for red, green and blue in that
      // order; corner 5 is upper red, lower green, upper blue. The eight weights add up to 1.
      for (int corner = 0; corner < 8; ++corner) {
        double w = 1.0, v[3];
        int idx[3];
        for (int c = 0; c < 3; ++c) {
          const int bit = (corner >> c) & 1;
          idx[c] = i0[c] + bit;
          w *= bit ? t[c] : 1.0 - t[c];
        }
        f(idx[0] / double(n - 1), idx[1] / double(n - 1), idx[2] / double(n - 1), v);
        for (int c = 0; c < 3; ++c) out[c] += w * (clampCorners ? std::clamp(v[c], 0.0, 1.0) : v[c]);
      }
    };
  }

  TempFolder folder_;
  // RGBA bytes in row order, upload and reference input in one.
  std::vector<uint8_t> pixels_;
};

}  // namespace

TEST_F(LUTEffectTest, CubeLUTsMatchTheirTrilinearReference) {
  struct Case {
    const char* name;
    int edge;
    Transfer f;
  };
  // Warp on 5 points differs clearly from Warp itself: at r = 0.125 interpolation gives 0.225 for
  // output green, the function 0.318. Only a reference that interpolates as well can be held to
  // one level.
  const Case cases[] = {{"identity 2", 2, Identity}, {"identity 17", 17, Identity}, {"warp 5", 5, Warp}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder_ / (std::string(c.name) + ".cube");
    luttest::WriteText(path, luttest::CubeText(c.edge, c.f));
    auto effect = Effect(path);
    const std::vector<uint8_t> out = Render(*effect);
    // A pass-through yields no pixels, and WorstError finds no difference in an empty vector, so
    // this has to be checked first.
    ASSERT_FALSE(out.empty());
    EXPECT_LE(WorstError(out, Trilinear(c.edge, c.f)), 1);
  }
}

namespace {

// The HDR path's conversions, in double: linear scRGB (1.0 = 80 cd/m2) to BT.2020 PQ code
// values and back, with the same primaries matrices and constants as the shaders.
constexpr double kPQm1 = 2610.0 / 4096.0 * 0.25;
constexpr double kPQm2 = 2523.0 / 4096.0 * 128.0;
// c1 + c2 equals 1 + c3 (both 19.6875), so the peak of 10000 cd/m2 encodes to exactly 1.
constexpr double kPQc1 = 3424.0 / 4096.0;
constexpr double kPQc2 = 2413.0 / 4096.0 * 32.0;
constexpr double kPQc3 = 2392.0 / 4096.0 * 32.0;
// Each row adds up to about 1, so greys stay grey. With four decimals the two matrices are only
// approximate inverses, and changing digits here alone would move the reference away from the
// shaders.
constexpr double k709To2020[3][3] = {{0.6274, 0.3292, 0.0433}, {0.0690, 0.9195, 0.0113}, {0.0163, 0.0880, 0.8955}};
constexpr double k2020To709[3][3] = {{1.6605, -0.5876, -0.0728}, {-0.1245, 1.1329, -0.0083}, {-0.0181, -0.1005, 1.1187}};

void Multiply(const double (&m)[3][3], const double* in, double* out) {
  // in and out must be different arrays: out is written while later rows still read in.
  for (int r = 0; r < 3; ++r) out[r] = m[r][0] * in[0] + m[r][1] * in[1] + m[r][2] * in[2];
}

double ToPQ(double linear) {
  // Scales 1.0 to 80 / 10000 = 0.008 of the PQ peak; 12.5 becomes 0.1, or 1000 cd/m2. Negative
  // input is cut to 0 because a fractional power of it would be NaN.
  const double y = std::pow(std::max(linear * (80.0 / 10000.0), 0.0), kPQm1);
  return std::pow((kPQc1 + kPQc2 * y) / (1.0 + kPQc3 * y), kPQm2);
}

double FromPQ(double code) {
  const double e = std::pow(std::max(code, 0.0), 1.0 / kPQm2);
  // The inverse maps code 1 to 10000 / 80 = 125. Codes whose root lies below c1 become 0 for the
  // same reason as above.
  return std::pow(std::max(e - kPQc1, 0.0) / (kPQc2 - kPQc3 * e), 1.0 / kPQm1) * (10000.0 / 80.0);
}

}  // namespace

// A half-float frame is looked up in PQ code values and comes back as linear scRGB.
TEST_F(LUTEffectTest, HalfFloatFramesAreLookedUpInPQAndComeBackLinear) {
  // Set before anything renders, so that the effect's output is half-float too.
  SetDefaultCanvasPixelFormat(PIXEL_FORMAT_RGBA_HALF);
  // Restores the 8-bit format however the test ends, including the early return of a failed
  // ASSERT, so later tests are not affected.
  struct CanvasGuard {
    ~CanvasGuard() { SetDefaultCanvasPixelFormat(PIXEL_FORMAT_RGBA); }
  } guard;

  // Dark to bright (up to 1000 cd/m2) random colours, a grey ramp in the first row.
  std::mt19937 random(11);
  std::uniform_real_distribution<float> level(0.0f, 1.0f);
  std::vector<float> input(size_t(kLUTEffectWidth) * kLUTEffectHeight * 4);
  for (size_t p = 0; p < input.size() / 4; ++p) {
    // Squaring favours dark values: a level of 0.5 becomes 3.125, which is 250 cd/m2, not 500.
    for (int c = 0; c < 3; ++c) input[p * 4 + c] = 12.5f * std::pow(level(random), 2.0f);
    input[p * 4 + 3] = 1.0f;
  }
  for (int x = 0; x < kLUTEffectWidth; ++x) {
    for (int c = 0; c < 3; ++c) input[size_t(x) * 4 + c] = 12.5f * x / (kLUTEffectWidth - 1);
  }
  auto source = device_->CreateFrame(PairF(kLUTEffectWidth, kLUTEffectHeight), PIXEL_FORMAT_RGBA_HALF, "test");
  Texture2D* texture = source->Texture();
  ASSERT_TRUE(texture->Create(kLUTEffectWidth, kLUTEffectHeight, PIXEL_FORMAT_RGBA_HALF));
  glBindTexture(GL_TEXTURE_2D, texture->TextureId(0));
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // OpenGL converts the floats to half precision during the upload, so the texture holds slightly
  // rounded values.
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kLUTEffectWidth, kLUTEffectHeight, GL_RGBA, GL_FLOAT, input.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  texture->SetHasContent(true);
  auto readFloats = [](Texture2D* t) {
    std::vector<float> pixels(size_t(kLUTEffectWidth) * kLUTEffectHeight * 4);
    FrameBufferObject fbo;
    EXPECT_TRUE(fbo.AttachTexture(t, 0, false));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, kLUTEffectWidth, kLUTEffectHeight, GL_RGBA, GL_FLOAT, pixels.data());
    fbo.Unbind(false);
    return pixels;
  };
  // The reference starts from the values the half-float texture holds.
  const std::vector<float> stored = readFloats(texture);

  const std::string path = folder_ / "warp17.cube";
  luttest::WriteText(path, luttest::CubeText(17, Warp));
  auto effect = Effect(path);
  auto info = std::make_shared<UniversalInfo>(device_, PairF(kLUTEffectWidth, kLUTEffectHeight));
  std::shared_ptr<VideoFrame> out = effect->Render(info, {source});
  ASSERT_NE(out, nullptr);
  ASSERT_NE(out, source);
  // An output reduced to 8 bits would lose the values above 1.0.
  ASSERT_TRUE(out->Texture()->IsHDR());
  const std::vector<float> result = readFloats(out->Texture());

  const Transfer lut = Trilinear(17, Warp);
  double worst = 0.0;
  for (size_t p = 0; p < stored.size() / 4; ++p) {
    const double in[3] = {stored[p * 4], stored[p * 4 + 1], stored[p * 4 + 2]};
    double wide[3], code[3], looked[3], linear[3], expected[3];
    // The matrices hold for linear light only, so the primaries are converted before PQ encoding
    // on the way in and after PQ decoding on the way out.
    Multiply(k709To2020, in, wide);
    for (int c = 0; c < 3; ++c) code[c] = ToPQ(wide[c]);
    lut(code[0], code[1], code[2], looked);
    for (int c = 0; c < 3; ++c) linear[c] = FromPQ(looked[c]);
    Multiply(k2020To709, linear, expected);
    for (int c = 0; c < 3; ++c) {
      // Relative, with a floor where a value is near black and any difference looks large.
      const double error = std::fabs(result[p * 4 + c] - expected[c]) / std::max(std::fabs(expected[c]), 0.05);
      worst = std::max(worst, error);
    }
    EXPECT_EQ(result[p * 4 + 3], stored[p * 4 + 3]);
  }
  // Storing the result in half floats alone can cost about 0.0005 relative error, so the limit
  // cannot be much tighter.
  EXPECT_LE(worst, 2e-3);
}

TEST_F(LUTEffectTest, ImageAndOpenColorIOLUTsRecolourTheFrame) {
  // Identity image LUT, N = 16: 4 x 4 tiles of 16 x 16; tile = blue, x = red, y = green.
  cv::Mat image(64, 64, CV_8UC3);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      // Tiles are numbered row by row. The pixel x = 35, y = 20 lies in tile 6, at column 3 and
      // row 4 of it.
      const int tile = (y / 16) * 4 + x / 16;
      // 17 stretches 0..15 to 0..255, and OpenCV wants blue first. The pixel above gets blue 102,
      // green 68 and red 51, its own position in the cube.
      image.at<cv::Vec3b>(y, x) = cv::Vec3b(uint8_t(tile * 17), uint8_t((y % 16) * 17), uint8_t((x % 16) * 17));
    }
  }
  luttest::InstallServices();
  ASSERT_TRUE(cv::imwrite(folder_ / "identity.png", image));
  auto imageEffect = Effect(folder_ / "identity.png");
  EXPECT_LE(WorstError(Render(*imageEffect), Identity), 1);

  std::string spi = "SPILUT 1.0\n3 3\n2 2 2\n";
  for (int b = 0; b < 2; ++b)
    for (int g = 0; g < 2; ++g)
      for (int r = 0; r < 2; ++r) {
        double o[3];
        Warp(r, g, b, o);
        // Rows state their own indices. The 1.2 that Warp gives for blue is written unclamped,
        // hence the false in the reference below.
        spi += std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) + " " + std::to_string(o[0]) +
               " " + std::to_string(o[1]) + " " + std::to_string(o[2]) + "\n";
      }
  luttest::WriteText(folder_ / "warp.spi3d", spi);
  auto ocioEffect = Effect(folder_ / "warp.spi3d");
  // The 32^3 table resamples the 2^3 one (OpenColorIO does not clamp its corners): a lookup
  // after a computed value.
  EXPECT_LE(WorstError(Render(*ocioEffect), Trilinear(2, Warp, false)), 2);
}

TEST_F(LUTEffectTest, OpacitySwitchAndBadFilesDecideWhatComesBack) {
  const std::string path = folder_ / "warp.cube";
  luttest::WriteText(path, luttest::CubeText(5, Warp));
  const Transfer lut = Trilinear(5, Warp);

  // Half opacity: half the LUT over the source (opaque, so the blend is a plain mix).
  for (size_t i = 3; i < pixels_.size(); i += 4) pixels_[i] = 255;
  auto effect = Effect(path);
  effect->GetOpacitySetting()->SetValue(TimeKey(0.0), ValueKey(50.0));
  EXPECT_LE(WorstError(Render(*effect),
                       [&](double r, double g, double b, double* out) {
                         lut(r, g, b, out);
                         const double in[3] = {r, g, b};
                         // A mix in equal parts of the looked-up colour and the source: 0.2 looked
                         // up as 0.6 must come out as 0.4.
                         for (int c = 0; c < 3; ++c) out[c] = 0.5 * (out[c] + in[c]);
                       }),
            2);

  // A track LUT at 100 of its 200 is the same half mix.
  auto track = Effect(path, ResourceType::TRACK_LUT);
  // The doubled range belongs to the resource kind, as the LUT file is the same one as before.
  EXPECT_EQ(track->GetOpacitySetting()->MaxValue()->Value(), 200.0);

  bool passed = false;
  // Reuses the effect that has just changed the picture, so the switch alone must be what brings
  // the source back.
  effect->GetEnabledSetting()->SetValue(TimeKey(0.0), false);
  Render(*effect, &passed);
  EXPECT_TRUE(passed) << "a switched-off effect passes the frame through";

  auto generic = std::make_shared<VideoLUT>(BlockEffectTimes{TimeKey(0.0), TimeKey(5000.0)},
                                            CreateGenericLUTResource(), nullptr);
  Render(*generic, &passed);
  EXPECT_TRUE(passed) << "the generic effect has no LUT";

  // A refused file is read once: every later frame passes through without reading it again.
  const std::string oneD = folder_ / "one.cube";
  // Well formed as a 1-D table, which the loader does not take.
  luttest::WriteText(oneD, "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n");
  auto refused = Effect(oneD);
  {
    LogCapture log;
    for (int frame = 0; frame < 3; ++frame) {
      Render(*refused, &passed);
      EXPECT_TRUE(passed);
    }
    int warnings = 0;
    for (const auto& line : log.Lines()) warnings += line.text.find("LUT refused") != std::string::npos;
    // One warning for three frames shows that the refusal is remembered after the first.
    EXPECT_EQ(warnings, 1);
  }

  // A file deleted after the choice was made makes the LUT invalid.
  const std::string gone = folder_ / "gone.cube";
  luttest::WriteText(gone, luttest::CubeText(2, Identity));
  auto deleted = Effect(gone);
  // Removed after the effect was made but before its first frame. The file was a valid LUT, so its
  // absence is the only reason to pass the frame through.
  std::remove(gone.c_str());
  Render(*deleted, &passed);
  EXPECT_TRUE(passed);
}

TEST_F(LUTEffectTest, OnlyTheGenericEffectTakesBlockLUTResources) {
  auto generic = std::make_shared<VideoLUT>(BlockEffectTimes{TimeKey(0.0), TimeKey(5000.0)},
                                            CreateGenericLUTResource(), nullptr);
  // Neither file is ever written: choosing a LUT is tested here without rendering.
  auto block = std::make_shared<LUTResource>(ResourceType::BLOCK_LUT, "B", "b", folder_ / "b.cube", "");
  auto track = std::make_shared<LUTResource>(ResourceType::TRACK_LUT, "T", "t", folder_ / "t.cube", "");
  EXPECT_TRUE(generic->GetLUTSetting()->IsDefault());
  EXPECT_TRUE(generic->ApplyLUTResource(TimeKey(0.0), block));
  EXPECT_EQ(generic->GetLUTSetting()->GetValue(TimeKey(0.0)).UUID(), "B");
  EXPECT_FALSE(generic->ApplyLUTResource(TimeKey(0.0), track));
  // A null resource is accepted and clears the choice back to an empty LUTInfo.
  EXPECT_TRUE(generic->ApplyLUTResource(TimeKey(0.0), nullptr));
  EXPECT_EQ(generic->GetLUTSetting()->GetValue(TimeKey(0.0)), LUTInfo());
  auto blockEffect = std::make_shared<VideoLUT>(BlockEffectTimes{TimeKey(0.0), TimeKey(5000.0)}, block, nullptr);
  // An effect built around a LUT refuses even that same resource.
  EXPECT_FALSE(blockEffect->ApplyLUTResource(TimeKey(0.0), block));

  // The choice survives JSON and cloning.
  luttest::InstallServices();
  // Registered before the JSON is read back, and removed again at the end because the registry
  // outlives this test.
  luttest::Know(block);
  // Declared before json so that the memory the values are allocated from outlives them.
  rapidjson::Document doc;
  rapidjson::Value json = blockEffect->GetLUTSetting()->Serialize(doc);
  EXPECT_STREQ(json["EffectSetting"]["constantValue"]["type"].GetString(), "BLOCK_LUT");
  generic->GetLUTSetting()->Unserialize(json);
  // The choice of generic was cleared above, so B can only have come from the JSON.
  EXPECT_EQ(generic->GetLUTSetting()->GetValue(TimeKey(0.0)).UUID(), "B");
  auto clone = std::dynamic_pointer_cast<VideoLUT>(blockEffect->Clone(nullptr));
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetLUTSetting()->GetValue(TimeKey(0.0)), LUTInfo(block));
  luttest::KnownResources().clear();
}
