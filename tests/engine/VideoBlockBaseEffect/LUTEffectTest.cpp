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

constexpr int kWidth = 64;
constexpr int kHeight = 48;

using Transfer = std::function<void(double, double, double, double*)>;

void Identity(double r, double g, double b, double* out) {
  out[0] = r;
  out[1] = g;
  out[2] = b;
}

void Warp(double r, double g, double b, double* out) {
  out[0] = 0.1 + 0.8 * g * g;
  out[1] = std::sqrt(r) * 0.9;
  out[2] = 1.0 - 0.7 * b + 0.2 * r;
}

class LUTEffectTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    std::mt19937 random(7);
    pixels_.resize(size_t(kWidth) * kHeight * 4);
    for (size_t i = 0; i < pixels_.size(); ++i) pixels_[i] = i % 4 == 3 ? uint8_t(100 + i % 7) : uint8_t(random());
    // Grey ramps along the first row: the ends of every axis.
    for (int x = 0; x < kWidth; ++x) {
      for (int c = 0; c < 3; ++c) pixels_[x * 4 + c] = uint8_t(std::lround(255.0 * x / (kWidth - 1)));
    }
  }

  std::shared_ptr<VideoFrame> Source() {
    auto frame = device_->CreateFrame(PairF(kWidth, kHeight), PIXEL_FORMAT_RGBA, "test");
    EXPECT_TRUE(frame->Texture()->Create(pixels_.data(), kWidth, kHeight, 1, PIXEL_FORMAT_RGBA));
    frame->Texture()->SetHasContent(true);
    return frame;
  }

  std::shared_ptr<VideoLUT> Effect(const std::string& path, int kind = ResourceType::BLOCK_LUT) {
    auto resource = std::make_shared<LUTResource>(kind, "LUT-" + path, "lut", path, "");
    return std::make_shared<VideoLUT>(BlockEffectTimes{TimeKey(0.0), TimeKey(5000.0)}, resource, nullptr);
  }

  // The effect's output pixels, or empty when the source came back unchanged.
  std::vector<uint8_t> Render(VideoLUT& effect, bool* passedThrough = nullptr) {
    auto source = Source();
    auto info = std::make_shared<UniversalInfo>(device_, PairF(kWidth, kHeight));
    std::shared_ptr<VideoFrame> out = effect.Render(info, {source});
    EXPECT_NE(out, nullptr);
    if (passedThrough) *passedThrough = out == source;
    if (!out || out == source) return {};
    return ReadPlane(out->Texture(), 0, size_t(kWidth) * kHeight * 4);
  }

  // Largest difference in 8-bit levels from expected(input) over every pixel; alpha must pass.
  int WorstError(const std::vector<uint8_t>& out, const Transfer& expected) {
    int worst = 0;
    for (size_t p = 0; p < out.size() / 4; ++p) {
      double e[3];
      expected(pixels_[p * 4] / 255.0, pixels_[p * 4 + 1] / 255.0, pixels_[p * 4 + 2] / 255.0, e);
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(out[p * 4 + c]) - int(std::lround(std::clamp(e[c], 0.0, 1.0) * 255))));
      EXPECT_EQ(out[p * 4 + 3], pixels_[p * 4 + 3]);
    }
    return worst;
  }

  // Trilinear interpolation of f sampled on an n-point grid, as a GPU 3-D texture does.
  static Transfer Trilinear(int n, Transfer f, bool clampCorners = true) {
    return [n, f, clampCorners](double r, double g, double b, double* out) {
      const double in[3] = {r * (n - 1), g * (n - 1), b * (n - 1)};
      int i0[3];
      double t[3];
      for (int c = 0; c < 3; ++c) {
        i0[c] = std::min(int(in[c]), n - 2);
        t[c] = in[c] - i0[c];
      }
      out[0] = out[1] = out[2] = 0.0;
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
  std::vector<uint8_t> pixels_;
};

}  // namespace

TEST_F(LUTEffectTest, CubeLUTsMatchTheirTrilinearReference) {
  struct Case {
    const char* name;
    int edge;
    Transfer f;
  };
  const Case cases[] = {{"identity 2", 2, Identity}, {"identity 17", 17, Identity}, {"warp 5", 5, Warp}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder_ / (std::string(c.name) + ".cube");
    luttest::WriteText(path, luttest::CubeText(c.edge, c.f));
    auto effect = Effect(path);
    const std::vector<uint8_t> out = Render(*effect);
    ASSERT_FALSE(out.empty());
    EXPECT_LE(WorstError(out, Trilinear(c.edge, c.f)), 1);
  }
}

TEST_F(LUTEffectTest, ImageAndOpenColorIOLUTsRecolourTheFrame) {
  // Identity image LUT, N = 16: 4 x 4 tiles of 16 x 16; tile = blue, x = red, y = green.
  cv::Mat image(64, 64, CV_8UC3);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const int tile = (y / 16) * 4 + x / 16;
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
                         for (int c = 0; c < 3; ++c) out[c] = 0.5 * (out[c] + in[c]);
                       }),
            2);

  // A track LUT at 100 of its 200 is the same half mix.
  auto track = Effect(path, ResourceType::TRACK_LUT);
  EXPECT_EQ(track->GetOpacitySetting()->MaxValue()->Value(), 200.0);

  bool passed = false;
  effect->GetEnabledSetting()->SetValue(TimeKey(0.0), false);
  Render(*effect, &passed);
  EXPECT_TRUE(passed) << "a switched-off effect passes the frame through";

  auto generic = std::make_shared<VideoLUT>(BlockEffectTimes{TimeKey(0.0), TimeKey(5000.0)},
                                            CreateGenericLUTResource(), nullptr);
  Render(*generic, &passed);
  EXPECT_TRUE(passed) << "the generic effect has no LUT";

  // A refused file is read once: every later frame passes through without reading it again.
  const std::string oneD = folder_ / "one.cube";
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
    EXPECT_EQ(warnings, 1);
  }

  // A file deleted after the choice was made makes the LUT invalid.
  const std::string gone = folder_ / "gone.cube";
  luttest::WriteText(gone, luttest::CubeText(2, Identity));
  auto deleted = Effect(gone);
  std::remove(gone.c_str());
  Render(*deleted, &passed);
  EXPECT_TRUE(passed);
}

TEST_F(LUTEffectTest, OnlyTheGenericEffectTakesBlockLUTResources) {
  auto generic = std::make_shared<VideoLUT>(BlockEffectTimes{TimeKey(0.0), TimeKey(5000.0)},
                                            CreateGenericLUTResource(), nullptr);
  auto block = std::make_shared<LUTResource>(ResourceType::BLOCK_LUT, "B", "b", folder_ / "b.cube", "");
  auto track = std::make_shared<LUTResource>(ResourceType::TRACK_LUT, "T", "t", folder_ / "t.cube", "");
  EXPECT_TRUE(generic->GetLUTSetting()->IsDefault());
  EXPECT_TRUE(generic->ApplyLUTResource(TimeKey(0.0), block));
  EXPECT_EQ(generic->GetLUTSetting()->GetValue(TimeKey(0.0)).UUID(), "B");
  EXPECT_FALSE(generic->ApplyLUTResource(TimeKey(0.0), track));
  EXPECT_TRUE(generic->ApplyLUTResource(TimeKey(0.0), nullptr));
  EXPECT_EQ(generic->GetLUTSetting()->GetValue(TimeKey(0.0)), LUTInfo());
  auto blockEffect = std::make_shared<VideoLUT>(BlockEffectTimes{TimeKey(0.0), TimeKey(5000.0)}, block, nullptr);
  EXPECT_FALSE(blockEffect->ApplyLUTResource(TimeKey(0.0), block));

  // The choice survives JSON and cloning.
  luttest::InstallServices();
  luttest::Know(block);
  rapidjson::Document doc;
  rapidjson::Value json = blockEffect->GetLUTSetting()->Serialize(doc);
  EXPECT_STREQ(json["EffectSetting"]["constantValue"]["type"].GetString(), "BLOCK_LUT");
  generic->GetLUTSetting()->Unserialize(json);
  EXPECT_EQ(generic->GetLUTSetting()->GetValue(TimeKey(0.0)).UUID(), "B");
  auto clone = std::dynamic_pointer_cast<VideoLUT>(blockEffect->Clone(nullptr));
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetLUTSetting()->GetValue(TimeKey(0.0)), LUTInfo(block));
  luttest::KnownResources().clear();
}
