#include "VideoBlockBaseEffect/effects/Stabilization/Stabilization.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "BlockEffectTestSupport.h"
#include "Base/Rational.h"
#include "Base/ValueJson.h"
#include "VideoBlockBaseEffect/effects/Stabilization/StabilizationResource.h"
#include "plugin_base/CutInfo.h"
#include "plugin_base/EffectSetting.h"

namespace {

using Matrix = StabMotions::Matrix;
const TimeKey kStabilizationZero(0.0);
const Matrix kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};

std::shared_ptr<Stabilization> NewStabilization() {
  return std::dynamic_pointer_cast<Stabilization>(
      std::make_shared<StabilizationResource>()->CreateEffect(std::make_shared<FixedBlockDuration>()));
}

// A stream of a given displayed size and rotation.
class SizedVideoStream : public TestVideoStream {
 public:
  SizedVideoStream(int width, int height, int rotation) {
    width_ = width;
    height_ = height;
    rotation_ = rotation;
  }
};

// 3x3 in double, row order.
struct M3 {
  double v[9];
  M3 operator*(const M3& o) const {
    M3 r{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r.v[i * 3 + j] = v[i * 3] * o.v[j] + v[i * 3 + 1] * o.v[3 + j] + v[i * 3 + 2] * o.v[6 + j];
    return r;
  }
  M3 Inverse() const {
    const double* m = v;
    const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                       m[2] * (m[3] * m[7] - m[4] * m[6]);
    M3 r{{(m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det, (m[1] * m[5] - m[2] * m[4]) / det,
          (m[5] * m[6] - m[3] * m[8]) / det, (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
          (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det, (m[0] * m[4] - m[1] * m[3]) / det}};
    return r;
  }
};

// The warp as the CPU would do it: output pixel centre p shows the source at (K H)^-1 p when that
// lies inside the frame (bilinear, edge texels repeated), else transparent black. Pixels whose
// source lies within 1e-3 of the frame edge are marked not comparable (NaN alpha).
Picture ReferenceWarp(const Picture& in, const Matrix& h, double tau) {
  const double w = in.width, hh = in.height, s = 1.0 + 2.0 * tau;
  M3 motion{};
  for (int i = 0; i < 9; ++i) motion.v[i] = h[i];
  const M3 trim{{s, 0, -w * tau, 0, s, -hh * tau, 0, 0, 1}};
  const M3 g = (trim * motion).Inverse();
  Picture out = in;
  for (int y = 0; y < in.height; ++y) {
    for (int x = 0; x < in.width; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      const double d = g.v[6] * px + g.v[7] * py + g.v[8];
      const double u = (g.v[0] * px + g.v[1] * py + g.v[2]) / d / w;
      const double v = (g.v[3] * px + g.v[4] * py + g.v[5]) / d / hh;
      const bool near = std::abs(u) < 1e-3 || std::abs(u - 1) < 1e-3 || std::abs(v) < 1e-3 || std::abs(v - 1) < 1e-3;
      if (near) {
        out.At(x, y) = Rgba{0, 0, 0, NAN};
      } else if (u >= 0 && u <= 1 && v >= 0 && v <= 1) {
        out.At(x, y) = in.Bilinear(u, v);
      } else {
        out.At(x, y) = Rgba{0, 0, 0, 0};
      }
    }
  }
  return out;
}

class StabilizationGLTest : public BlockEffectGLTest {
 protected:
  static Picture Pattern() {
    return MakePicture(64, 48, false, [](int x, int y) {
      return Rgba{0.1 + 0.012 * x, 0.15 + 0.015 * y, 0.5 + 0.4 * Noise(x, y, 2), 1.0};
    });
  }

  // Compares away from the outermost pixel ring, at most 2 levels off; counts transparent pixels.
  static void ExpectWarp(const Picture& rendered, const Picture& reference, const std::string& label,
                         int* transparent = nullptr) {
    ASSERT_EQ(rendered.width, reference.width) << label;
    ASSERT_EQ(rendered.height, reference.height) << label;
    double worst = 0.0;
    int worstX = -1, worstY = -1, count = 0;
    for (int y = 1; y + 1 < reference.height; ++y) {
      for (int x = 1; x + 1 < reference.width; ++x) {
        const Rgba& want = reference.At(x, y);
        if (std::isnan(want[3])) continue;
        if (want[3] == 0.0) ++count;
        for (int c = 0; c < 4; ++c) {
          const double error = std::abs(rendered.At(x, y)[c] - want[c]) * 255.0;
          if (error > worst) worst = error, worstX = x, worstY = y;
        }
      }
    }
    EXPECT_LE(worst, 2.0) << label << " worst at (" << worstX << ", " << worstY << ")";
    if (transparent) *transparent = count;
  }

  std::shared_ptr<VideoFrame> FrameAt(const Picture& picture, int64_t microseconds) {
    std::shared_ptr<VideoFrame> frame = Upload(picture);
    frame->SetPts(Rational(1, 1000000), microseconds);
    return frame;
  }
};

TEST_F(StabilizationGLTest, WarpMatchesTheCpuReference) {
  struct Case {
    const char* name;
    std::map<int64_t, Matrix> motions;
    std::map<int64_t, float> trims;
    int trimType;
    float trimRatio;   // type 2
    float maxTrim;     // type 0
    int64_t frameTime;
    Matrix expected;   // the matrix the frame must use, in the texture's pixels
    double tau;
    int streamWidth, streamHeight, rotation;  // 0: the texture's size
    bool uncovered;    // some pixels must come out transparent
  };
  const Matrix shift{1, 0, 10, 0, 1, 0, 0, 0, 1};
  const Matrix turn{0.98f, -0.05f, 2.5f, 0.05f, 0.98f, -1.5f, 0.0004f, -0.0003f, 1.0f};
  const Matrix shrink{0.45f, -0.1f, 20.0f, 0.1f, 0.45f, 10.0f, 0.0005f, 0.0f, 1.0f};
  const Case cases[] = {
      // Rendered twice: the second time into a recycled target that held a picture.
      {"shrunk and turned leaves a border all round", {{0, shrink}}, {}, 2, 0.0f, 0.0f, 0, shrink, 0.0, 0, 0, 0,
       true},
      {"shrunk and turned again", {{0, shrink}}, {}, 2, 0.0f, 0.0f, 0, shrink, 0.0, 0, 0, 0, true},
      {"shift by 10 uncovers a strip", {{0, shift}}, {}, 2, 0.0f, 0.0f, 0, shift, 0.0, 0, 0, 0, true},
      {"zoom by trim ratio only", {}, {}, 2, 0.05f, 0.0f, 0, kIdentity, 0.05, 0, 0, 0, false},
      {"max trim ratio", {}, {}, 0, 0.0f, 0.08f, 0, kIdentity, 0.08, 0, 0, 0, false},
      {"perspective with series trim", {{0, kIdentity}, {40000, turn}}, {{0, 0.01f}, {40000, 0.03f}}, 1, 0.0f,
       0.0f, 40000, turn, 0.03, 0, 0, 0, false},
      {"at the last key the last matrix", {{0, kIdentity}, {40000, shift}}, {}, 2, 0.0f, 0.0f, 40000, shift, 0.0,
       0, 0, 0, true},
      {"after the last key the last matrix", {{0, kIdentity}, {40000, shift}}, {}, 2, 0.0f, 0.0f, 90000, shift, 0.0,
       0, 0, 0, true},
      {"between keys the earlier", {{0, kIdentity}, {40000, shift}}, {}, 2, 0.0f, 0.0f, 20000, kIdentity, 0.0, 0, 0,
       0, false},
      {"before the first key the first", {{0, kIdentity}, {40000, shift}}, {}, 2, 0.0f, 0.0f, -5, kIdentity, 0.0, 0,
       0, 0, false},
      {"stream twice the texture halves the shift", {{0, Matrix{1, 0, 20, 0, 1, 8, 0, 0, 1}}}, {}, 2, 0.0f, 0.0f, 0,
       Matrix{1, 0, 10, 0, 1, 4, 0, 0, 1}, 0.0, 128, 96, 0, true},
      {"rotated stream of the texture's size is not adapted", {{0, shift}}, {}, 2, 0.0f, 0.0f, 0, shift, 0.0, 48, 64,
       90, true},
  };
  const Picture picture = Pattern();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto effect = NewStabilization();
    ASSERT_TRUE(effect);
    effect->GetEnabledSetting()->SetValue(kStabilizationZero, true);
    effect->GetTrimRatioTypeSetting()->SetValue(kStabilizationZero, c.trimType);
    effect->GetTrimRatioSetting()->SetValue(kStabilizationZero, c.trimRatio);
    effect->SetMaxTrimRatio(c.maxTrim);
    effect->SetStabMotions(c.motions);
    effect->SetStabTrimRatios(c.trims);
    auto info = Info(picture);
    if (c.streamWidth > 0) info->videoStream = std::make_shared<SizedVideoStream>(c.streamWidth, c.streamHeight, c.rotation);
    std::shared_ptr<VideoFrame> input = FrameAt(picture, c.frameTime);
    std::shared_ptr<VideoFrame> output = effect->Render(info, {input});
    ASSERT_TRUE(output);
    ASSERT_NE(output, input);
    int transparent = 0;
    ExpectWarp(Download(output, false), ReferenceWarp(picture, c.expected, c.tau), c.name, &transparent);
    EXPECT_EQ(transparent > 0, c.uncovered) << transparent;
  }
}

TEST_F(StabilizationGLTest, HandsTheInputOnWhenItCannotWarp) {
  const Picture picture = Pattern();
  struct Case {
    const char* name;
    bool enabled;
    Matrix matrix;
    bool withStream;
  };
  const Case cases[] = {
      {"off", false, kIdentity, true},
      {"singular motion", true, Matrix{1, 0, 0, 2, 0, 0, 0, 0, 0}, true},
      {"not finite motion", true, Matrix{1, 0, INFINITY, 0, 1, 0, 0, 0, 1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto effect = NewStabilization();
    effect->GetEnabledSetting()->SetValue(kStabilizationZero, c.enabled);
    effect->SetStabMotions({{0, c.matrix}});
    std::shared_ptr<VideoFrame> input = FrameAt(picture, 0);
    EXPECT_EQ(effect->Render(Info(picture), {input}), input);
  }
  EXPECT_EQ(NewStabilization()->Render(Info(picture), {}), nullptr);
  {
    auto enabled = NewStabilization();
    enabled->GetEnabledSetting()->SetValue(kStabilizationZero, true);
    std::shared_ptr<VideoFrame> input = FrameAt(picture, 0);
    EXPECT_EQ(enabled->Render(nullptr, {input}), input) << "no frame information";
  }

  // Without a stream the recorded size is unknown: the matrix applies as it is.
  auto effect = NewStabilization();
  effect->GetEnabledSetting()->SetValue(kStabilizationZero, true);
  effect->GetTrimRatioTypeSetting()->SetValue(kStabilizationZero, 2);
  effect->GetTrimRatioSetting()->SetValue(kStabilizationZero, 0.0f);
  effect->SetStabMotions({{0, Matrix{1, 0, 10, 0, 1, 0, 0, 0, 1}}});
  auto info = Info(picture);
  info->videoStream.reset();
  std::shared_ptr<VideoFrame> output = effect->Render(info, {FrameAt(picture, 0)});
  ExpectWarp(Download(output, false), ReferenceWarp(picture, Matrix{1, 0, 10, 0, 1, 0, 0, 0, 1}, 0.0), "no stream");
}

TEST(StabilizationTest, SettingsAreCreatedInOrderWithTheirDefaults) {
  auto effect = NewStabilization();
  struct Row {
    const char* id;
    const char* name;
    bool visible;
  };
  const Row rows[] = {
      {"StabilizationEnabled", "Enabled", true},
      {"StabilizationStabilizerMode", "StabilizerMode", true},
      {"StabilizationTrimRatioType", "TrimRatioType", true},
      {"StabilizationTrimRatio", "TrimRatio", true},
      {"StabilizationGaussianRadius", "GaussianRadius", true},
      {"StabilizationGaussianStandardDeviation", "GaussianStandardDeviation", true},
      {"StabilizationIsAutoGaussianStandardDeviation", "IsAutoGaussianStandardDeviation", true},
      {"StabilizationIsAnalyzedCompleted", "IsAnalyzedCompleted", false},
      {"StabilizationMaxTrimRatio", "MaxTrimRatio", false},
      {"StabilizationStabMotionsJson", "StabMotionsJson", false},
      {"StabilizationStabTrimRatiosJson", "StabTrimRatiosJson", false},
  };
  auto settings = effect->GetSettings();
  ASSERT_EQ(settings.size(), std::size(rows));
  for (size_t i = 0; i < settings.size(); ++i) {
    SCOPED_TRACE(rows[i].id);
    EXPECT_EQ(settings[i]->GetId(), rows[i].id);
    EXPECT_EQ(settings[i]->GetName(), rows[i].name);
    EXPECT_EQ(settings[i]->IsVisible(), rows[i].visible);
    EXPECT_EQ(settings[i]->GetTimeReference(), REFERENCE_SOURCE_BLOCK_TIME);
  }
  EXPECT_FALSE(effect->GetEnabledSetting()->GetValue(kStabilizationZero));
  EXPECT_EQ(effect->GetStabilizerModeSetting()->GetValue(kStabilizationZero), 1);
  EXPECT_EQ(effect->GetTrimRatioTypeSetting()->GetValue(kStabilizationZero), 1);
  EXPECT_FLOAT_EQ(effect->GetTrimRatioSetting()->GetValue(kStabilizationZero), 0.05f);
  EXPECT_EQ(effect->GetGaussianRadiusSetting()->GetValue(kStabilizationZero), 50);
  EXPECT_FLOAT_EQ(effect->GetGaussianStandardDeviationSetting()->GetValue(kStabilizationZero), 9.0f);
  EXPECT_TRUE(effect->GetIsAutoGaussianStandardDeviationSetting()->GetValue(kStabilizationZero));
  EXPECT_FLOAT_EQ(effect->GetMaxTrimRatio(), 0.05f);
  EXPECT_FALSE(effect->IsAnalyzedCompleted());
  EXPECT_TRUE(effect->IsPresetEnabled());
}

TEST(StabilizationTest, FindPairPicksTheEntriesAroundATime) {
  const std::map<int64_t, float> series{{0, 1.0f}, {100, 2.0f}, {200, 3.0f}};
  struct Case {
    int64_t t;
    int64_t first, second;
  };
  const Case cases[] = {{-5, 0, 100}, {0, 0, 100}, {50, 0, 100}, {100, 100, 100},
                        {150, 100, 200}, {200, 200, 200}, {900, 200, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    auto pair = Stabilization::FindPair(series, c.t, 0.0f);
    EXPECT_EQ(pair.first.first, c.first);
    EXPECT_EQ(pair.second.first, c.second);
  }
  auto single = Stabilization::FindPair(std::map<int64_t, float>{{70, 4.0f}}, 900, 0.0f);
  EXPECT_EQ(single.first, std::make_pair(int64_t{70}, 4.0f));
  EXPECT_EQ(single.second, std::make_pair(int64_t{70}, 4.0f));
  auto empty = Stabilization::FindPair(std::map<int64_t, float>{}, 900, 0.5f);
  EXPECT_EQ(empty.first, std::make_pair(int64_t{0}, 0.5f));
}

std::shared_ptr<Stabilization> AnalysedEffect() {
  auto effect = NewStabilization();
  effect->SetStabMotions({{1000000, kIdentity}, {6000000, Matrix{1, 0, 4, 0, 1, 0, 0, 0, 1}}});
  effect->SetStabTrimRatios({{1000000, 0.031f}, {6000000, 0.042f}});
  effect->SetMaxTrimRatio(0.042f);
  effect->SetAnalyzedCompleted(true);
  return effect;
}

std::string SettingsJson(const std::shared_ptr<Effect>& effect) {
  rapidjson::Document doc;
  rapidjson::Value value = effect->Serialize(doc);
  return CompactJsonText(value);
}

TEST(StabilizationTest, CopyAndCloneCarryAnalysisDataOnlyWhenAnalysed) {
  auto source = AnalysedEffect();
  auto clone = std::dynamic_pointer_cast<Stabilization>(source->Clone(nullptr));
  ASSERT_TRUE(clone);
  EXPECT_EQ(clone->GetStabMotions(), source->GetStabMotions());
  EXPECT_EQ(clone->GetStabTrimRatios(), source->GetStabTrimRatios());
  EXPECT_FLOAT_EQ(clone->GetMaxTrimRatio(), 0.042f);
  EXPECT_TRUE(clone->IsAnalyzedCompleted());
  EXPECT_EQ(SettingsJson(clone), SettingsJson(source));

  // A source that is not analysed clears the copy's data.
  auto target = AnalysedEffect();
  target->Copy(NewStabilization());
  EXPECT_TRUE(target->GetStabMotions().empty());
  EXPECT_TRUE(target->GetStabTrimRatios().empty());
  EXPECT_FLOAT_EQ(target->GetMaxTrimRatio(), 0.0f);
  EXPECT_FALSE(target->IsAnalyzedCompleted());
}

TEST(StabilizationTest, UnserializeFillsTheSeriesOnlyWhenAnalysed) {
  auto source = AnalysedEffect();
  rapidjson::Document doc;
  rapidjson::Value json = source->Serialize(doc);

  auto analysed = NewStabilization();
  analysed->Unserialize(json);
  EXPECT_EQ(analysed->GetStabMotions(), source->GetStabMotions());
  EXPECT_EQ(analysed->GetStabTrimRatios(), source->GetStabTrimRatios());

  source->GetSetting<bool>(7)->SetValue(kStabilizationZero, false);  // IsAnalyzedCompleted
  json = source->Serialize(doc);
  auto notAnalysed = NewStabilization();
  notAnalysed->Unserialize(json);
  EXPECT_TRUE(notAnalysed->GetStabMotions().empty());
  EXPECT_TRUE(notAnalysed->GetStabTrimRatios().empty());
}

TEST(StabilizationTest, ABlockCutLeavingTheDataRangeClearsIt) {
  struct Case {
    double targetStart, targetEnd;  // ms
    bool kept;
  };
  const Case cases[] = {{2000.0, 5000.0, true}, {1000.0, 6000.0, true}, {2000.0, 7000.0, false}, {500.0, 5000.0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.targetEnd);
    auto effect = AnalysedEffect();
    CutInfo fileCut{TimeKey(0.0), TimeKey(8000.0), TimeKey(c.targetStart), TimeKey(c.targetEnd), false};
    CutInfo blockCut{TimeKey(0.0), TimeKey(2000.0), TimeKey(0.0), TimeKey(2000.0), false};
    effect->BlockCut(fileCut, blockCut);
    EXPECT_EQ(effect->IsAnalyzedCompleted(), c.kept);
    EXPECT_EQ(effect->GetStabMotions().empty(), !c.kept);
    EXPECT_EQ(effect->GetStabTrimRatios().empty(), !c.kept);
    EXPECT_FLOAT_EQ(effect->GetMaxTrimRatio(), c.kept ? 0.042f : 0.0f);
  }
}

}  // namespace
