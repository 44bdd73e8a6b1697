// The super-resolution effect rendering through the real inference service and ONNX Runtime
// with tiny nearest-neighbour models, on an EGL device.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "Attribute/UniversalInfo.h"
#include "ModelCheck.h"
#include "Decoder/CVFrame.h"
#include "Decoder/VideoStream.h"
#include "OpenGL/GLDevice/GLEnvironment.h"
#include "common/ImageAI/ModelKey.h"
#include "common/ImageAI/ModelSource.h"
#include "common/ImageAI/OnnxModelFile.h"
#include "common/ImageAI/ProcessingLog.h"
#include "common/ImageAI/VideoAICache.h"
#include "common/ImageAIEffects/SuperResolution/SuperResolutionVEAI.h"
#include "common/ImageAIEffects/SuperResolution/VideoEnhancerSREffect.h"
#include "common/ImageAIEffects/SuperResolution/VideoEnhancerSREffectResource.h"
#include "common/RenderTarget.h"
#include "engine/common/SuperResolution/SRTestSupport.h"

namespace {

// The fixed seed makes each call with the same size return the same pixels, which lets separate
// cases compare their results. Neighbouring pixels are unrelated, so a picture shifted by one
// pixel or turned the wrong way differs strongly. The upper bound is exclusive: values run from 0
// to 255.
cv::Mat Noise(int width, int height) {
  cv::Mat picture(height, width, CV_8UC3);
  cv::RNG rng(7);
  rng.fill(picture, cv::RNG::UNIFORM, 0, 256);
  return picture;
}

// Wraps a copy of the picture, so the caller's matrix stays untouched as the reference for later
// comparisons. The effect and the worker both take a list of frames, here with a single entry.
std::vector<std::shared_ptr<MediaFrame>> Input(const cv::Mat& picture) {
  auto frame = CVFrame::Create(std::make_shared<cv::Mat>(picture.clone()));
  return {std::make_shared<RenderTarget>(std::static_pointer_cast<VideoFrame>(frame))};
}

// The rendered frame on the host as 8-bit RGB.
cv::Mat ReadBack(GLDevice* device, const std::shared_ptr<VideoFrame>& frame) {
  std::shared_ptr<CVFrame> host = CVFrame::FromMediaFrame(device, frame, true);
  // An empty matrix stands for a failed read-back. Compared with a real picture in MaxDifference
  // it has another size and yields 1e9, so the expectation fails instead of reading through a null
  // pointer.
  if (!host || !host->GetMat()) return cv::Mat();
  cv::Mat mat = *host->GetMat();
  if (mat.channels() == 4) cv::cvtColor(mat, mat, cv::COLOR_RGBA2RGB);
  return mat;
}

double MaxDifference(const cv::Mat& a, const cv::Mat& b) {
  // A mismatch in size or type can't be subtracted, so it returns a value far above every
  // tolerance used here. Each comparison therefore checks the dimensions too.
  if (a.size() != b.size() || a.type() != b.type()) return 1e9;
  double largest = 0;
  // minMaxLoc accepts several channels only because no positions are requested; the maximum then
  // covers all channels together.
  cv::minMaxLoc(cv::abs(a - b) + cv::abs(b - a), nullptr, &largest);
  return largest;
}

// A stream that reports itself as an AV stream with alpha. The alpha test hangs it on the frame's
// info, with no media file behind it.
class AlphaStream : public VideoStream {
 public:
  AlphaStream() { alpha_ = true; }
  bool IsAVStream() const override { return true; }
};

// Gives each test a new GL environment and effect resource on the one shared device. Settings are
// cleared and the catalogue is installed before a test body creates an effect.
class SRRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = srtest::SharedDevice();
    ASSERT_NE(device_, nullptr);
    environment_ = std::make_unique<GLEnvironment>(device_);
    // Tests write MAXIMUM_TILE_SIZE into this shared configuration; left in place, it would carry
    // a tile limit into the next test.
    srtest::Configuration().ints.clear();
    srtest::InstallCatalogue();
    resource_ = std::make_shared<VideoEnhancerSREffectResource>();
  }
  void TearDown() override { environment_.reset(); }

  // An effect of style and scale, initialised for size, with its model handed over.
  std::shared_ptr<VideoEnhancerSREffect> ReadyEffect(const std::string& style, int scale, const PairF& size,
                                                     bool step) {
    // Follows the order the effect needs: choose style and scale, ask which models that takes for
    // this size, attach a source to the answer and hand it back. Style TEST-nearest at scale 2
    // asks for the key TEST-nearest_x2. Loading errors don't show here: the broken model gets
    // through as well and fails in RunInference.
    auto effect = std::dynamic_pointer_cast<VideoEnhancerSREffect>(resource_->CreateEffect(nullptr));
    effect->SetSRParams(style, SRSScale(scale, ""), false, step);
    auto ops = effect->CurrentOperations(-1, nullptr, size);
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning void.
    // The null return below takes over that role, so callers must check the pointer before using
    // the effect.
    EXPECT_EQ(ops.size(), 1u);
    if (ops.size() != 1 || !ops[0].key || ops[0].key->Key().empty()) return nullptr;
    ops[0].source = std::make_shared<ModelSource>(*ops[0].key, std::make_shared<OnnxModelFile>(ops[0].key->Key()));
    EXPECT_TRUE(effect->SetModels(ops));
    return effect;
  }

  // The exporting flag separates export from preview; the tile test passes false and then looks
  // for the preview's log lines.
  std::shared_ptr<UniversalInfo> Info(const PairF& size, bool exporting) {
    auto info = std::make_shared<UniversalInfo>(device_, size);
    info->isExport = exporting;
    return info;
  }

  // Borrowed from SharedDevice; the fixture never deletes it.
  GLDevice* device_ = nullptr;
  std::unique_ptr<GLEnvironment> environment_;
  std::shared_ptr<VideoEnhancerSREffectResource> resource_;
};

// One-tile cases are checked against OpenCV's nearest-neighbour enlargement, tiled ones against
// the one-tile result of the same frame. This separates errors of the model path from errors of
// cutting and joining tiles.
TEST_F(SRRenderTest, WholeFramesAndMergedTilesEqualTheNearestUpscale) {
  srtest::TinyBundle bundle;
  struct Case {
    const char* name;
    int scale;
    int width;
    int height;
    int maximumTile;  // step mode's tile limit; 0: no step mode
    const char* tileLine;  // a per-tile log line the preview writes; null: one tile
  };
  // Order matters: the 256x192 case without tiles must run before the two tiled ones, because it
  // leaves the picture they compare with. After a 64x48 case the sizes would differ and the
  // comparison would return 1e9.
  const Case cases[] = {
      {"one tile x2", 2, 64, 48, 0, nullptr},
      {"one tile x4", 4, 64, 48, 0, nullptr},
      {"one tile of the tiled frame", 2, 256, 192, 0, nullptr},
      {"tiles with context border", 2, 256, 192, 128, "Pre inference tile (1/"},
      {"tiles too small for the border", 2, 256, 192, 96, "Pre inference tile (1/"},
  };
  cv::Mat wholeFrame;  // the latest one-tile result: the tiled cases follow theirs
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written on each pass, also as 0, so that no case inherits the limit of the one before.
    srtest::Configuration().ints["MAXIMUM_TILE_SIZE"] = c.maximumTile;
    const PairF size(c.width, c.height);
    auto effect = ReadyEffect("TEST-nearest", c.scale, size, c.maximumTile > 0);
    ASSERT_NE(effect, nullptr);
    const cv::Mat source = Noise(c.width, c.height);
    // Created anew for each case and before the run, so a line logged by an earlier case can't
    // satisfy the checks below.
    imageai_test::LogLines logs;
    std::shared_ptr<VideoFrame> result = effect->RunInference(Info(size, false), Input(source));
    std::string message;
    ASSERT_EQ(effect->GetInferFlag(&message), 0) << message;
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->Size(), PairF(c.width * c.scale, c.height * c.scale));
    const cv::Mat picture = ReadBack(device_, result);
    if (c.tileLine) {
      // The seam blend truncates in single precision; tiles that agree must not lose a level
      // at a seam, nor two where the corners of four tiles meet.
      EXPECT_LE(MaxDifference(picture, wholeFrame), 1.0);
    } else {
      // The tensor conversion truncates.
      cv::Mat expected;
      // Both factors are given and the size is left empty, so OpenCV derives it: 64x48 at x4
      // becomes 256x192.
      cv::resize(source, expected, cv::Size(), c.scale, c.scale, cv::INTER_NEAREST);
      EXPECT_LE(MaxDifference(picture, expected), 1.0);
      wholeFrame = picture;
    }
    if (c.tileLine) {
      EXPECT_TRUE(logs.Contains(c.tileLine, LOG_INFO));
    }
    EXPECT_TRUE(logs.Contains("[SuperResolutionVEAI]filter() Preview Duration:", LOG_INFO));
  }
}

// Drives the worker directly, without the effect around it. Since the noise has no symmetry, a
// turn that is left out, doubled or made in the wrong direction can't match the expected
// enlargement.
TEST_F(SRRenderTest, PortraitOutputThroughALandscapeModelIsTurnedAndBack) {
  srtest::TinyBundle bundle;
  auto worker =
      std::dynamic_pointer_cast<SuperResolutionVEAI>(std::make_shared<SuperResolutionAIVEResource>()->CreateEffect(nullptr));
  // The model is sized 64 wide and 48 high, while the source is 48 by 64 and the output 96 by 128,
  // so the frame only fits the model on its side.
  ModelKey key("video_super_resolution", "TEST-nearest_x2", 64, 48, 2, ModelParams{}, -1, ImageAIMemory{}, ONNXRuntime);
  worker->SetModel(std::make_shared<ModelSource>(key, std::make_shared<OnnxModelFile>("TEST-nearest_x2")));
  worker->SetOutputSize(PairF(96, 128));
  const cv::Mat source = Noise(48, 64);
  auto target = std::make_shared<RenderTarget>();
  ASSERT_TRUE(worker->Filter(Info(PairF(48, 64), true), Input(source), target));
  std::shared_ptr<VideoFrame> result = target->Render(device_, true);
  // Read after Render: a true result from Filter alone doesn't say that inference succeeded.
  ASSERT_EQ(target->GetInferState(nullptr), 0);
  EXPECT_EQ(result->Size(), PairF(96, 128));
  cv::Mat expected;
  cv::resize(source, expected, cv::Size(), 2, 2, cv::INTER_NEAREST);
  EXPECT_LE(MaxDifference(ReadBack(device_, result), expected), 1.0);
}

// Tensor buffers stay with the worker once a frame is composed and serve the next frame, which
// must show its own picture, not the last one's; a buffer a request still holds is not lent.
TEST_F(SRRenderTest, TensorBuffersServeTheNextFrame) {
  srtest::TinyBundle bundle;
  auto worker =
      std::dynamic_pointer_cast<SuperResolutionVEAI>(std::make_shared<SuperResolutionAIVEResource>()->CreateEffect(nullptr));
  ModelKey key("video_super_resolution", "TEST-nearest_x2", 64, 48, 2, ModelParams{}, -1, ImageAIMemory{}, ONNXRuntime);
  worker->SetModel(std::make_shared<ModelSource>(key, std::make_shared<OnnxModelFile>("TEST-nearest_x2")));
  worker->SetOutputSize(PairF(128, 96));
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    // The noise is the same each time, so the second frame is brightened by 40 to tell the two
    // apart: 100 becomes 140, and values above 215 saturate at 255. A result left over from the
    // first frame would then miss the tolerance.
    const cv::Mat source = Noise(64, 48) + cv::Scalar::all(40 * frame);
    auto target = std::make_shared<RenderTarget>();
    ASSERT_TRUE(worker->Filter(Info(PairF(64, 48), true), Input(source), target));
    std::shared_ptr<VideoFrame> result = target->Render(device_, true);
    ASSERT_EQ(target->GetInferState(nullptr), 0);
    cv::Mat expected;
    cv::resize(source, expected, cv::Size(), 2, 2, cv::INTER_NEAREST);
    EXPECT_LE(MaxDifference(ReadBack(device_, result), expected), 1.0);
  }
  // Both targets and their results have gone out of scope by now, so the loop no longer holds on
  // to any buffer.
  std::shared_ptr<VideoAICache> kept = worker->ReusableCache();
  // Three channels of the x2 output, 3 * 128 * 96 = 36864 elements. A newly made, empty cache
  // would fail here.
  EXPECT_EQ(kept->outputTensor.size(), 3u * 128 * 96) << "the buffers of the frames before";
  // The cache taken above is still held through kept, so the worker must hand out a different one.
  EXPECT_NE(worker->ReusableCache(), kept);
}

// The model check's verdict on a super-resolution graph is the one the worker's export shows:
// a graph it passes exports more pixels of the picture given (an asymmetric one with detail),
// scaled back down within 12 code values on average; one it refuses fails the run or exports
// another picture. The worker binds the model's first input and output whatever their names, and
// hands the runtime an output buffer of the frame's shape.
TEST_F(SRRenderTest, TheModelChecksVerdictIsWhatTheExportShows) {
  srtest::TinyBundle bundle;
  struct Case {
    const char* model;
    bool passes;
  };
  const Case cases[] = {
      {"resize_x4.onnx", true},           {"upscale_cubic_x4.onnx", true},   {"upscale_renamed.onnx", true},
      {"upscale_wrong_first.onnx", false}, {"upscale_fixed.onnx", false},     {"upscale_grey.onnx", false},
      {"upscale_negative.onnx", false},   {"upscale_plus_0_3.onnx", false},  {"upscale_mirrored.onnx", false},
  };
  // A tinted block covers columns 10 to 20 and rows 12 to 35, with 220, 195 and 170 in its three
  // channels. It sits left of the centre, so a mirrored export puts it elsewhere. Around it, waves
  // run between 48 and 208, which fits 8 bits without wrapping in the cast. The phase depends on
  // the channel, so the channels also differ from each other.
  cv::Mat source(48, 64, CV_8UC3);
  for (int y = 0; y < source.rows; ++y)
    for (int x = 0; x < source.cols; ++x)
      for (int c = 0; c < 3; ++c)
        source.at<cv::Vec3b>(y, x)[c] = static_cast<uint8_t>(
            (x > 9 && x < 21 && y > 11 && y < 36) ? 220 - 25 * c
                                                  : 128 + 80 * std::sin(0.21 * x + c) * std::cos(0.13 * y - 0.5 * c));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.model);
    // An empty verdict means the graph passes; otherwise the text gives the reason and is printed
    // if the expectation fails.
    const std::string verdict = model_check::CheckSuperResolution(OnnxTestModelBytes(c.model), 4);
    EXPECT_EQ(verdict.empty(), c.passes) << verdict;
    // The index gives each graph its own key, TEST-case0_x4, TEST-case1_x4 and so on, so none can
    // be mistaken for a model registered by an earlier case.
    const std::string key = "TEST-case" + std::to_string(i) + "_x4";
    bundle.Add(key, OnnxTestModel(c.model));
    auto worker = std::dynamic_pointer_cast<SuperResolutionVEAI>(
        std::make_shared<SuperResolutionAIVEResource>()->CreateEffect(nullptr));
    ModelKey modelKey("video_super_resolution", key, 64, 48, 4, ModelParams{}, -1, ImageAIMemory{}, ONNXRuntime);
    worker->SetModel(std::make_shared<ModelSource>(modelKey, std::make_shared<OnnxModelFile>(key)));
    worker->SetOutputSize(PairF(256, 192));
    auto target = std::make_shared<RenderTarget>();
    // The flag narrows step by step: Filter accepted the frame, the state after Render is 0, and
    // there is a picture. Short-circuiting keeps a refused frame from being rendered or asked for
    // its state. A failure at any step is a valid outcome for a graph the check refuses, hence no
    // ASSERT.
    bool shown = worker->Filter(Info(PairF(64, 48), true), Input(source), target);
    std::shared_ptr<VideoFrame> result = shown ? target->Render(device_, true) : nullptr;
    shown = shown && target->GetInferState(nullptr) == 0 && result;
    double off = 255;
    if (shown) {
      cv::Mat down;
      // Area averaging folds each 4x4 block of the export into one source pixel. Differences in
      // how upscalers draw fine detail largely even out, while an offset in brightness or a
      // mirrored picture remains.
      cv::resize(ReadBack(device_, result), down, source.size(), 0, 0, cv::INTER_AREA);
      const cv::Scalar channels = cv::mean(cv::abs(down - source) + cv::abs(source - down));
      off = (channels[0] + channels[1] + channels[2]) / 3;
    }
    // Compares two truth values, so it fails in both directions: when a passed graph exports
    // badly, and when a refused one exports well.
    EXPECT_EQ(shown && off <= 12, c.passes) << "the export is " << off << " code values off the picture given";
  }
}

TEST_F(SRRenderTest, ModelThatFailsToLoadLeavesTheSourceAndSaysWhy) {
  srtest::TinyBundle bundle;
  std::vector<std::string> messages;
  ProcessingLog::Instance().SetMessageCallback([&](ProcessingLog::Message m) { messages.push_back(m.text); });
  auto effect = ReadyEffect("TEST-broken", 2, PairF(64, 48), false);
  ASSERT_NE(effect, nullptr);
  const cv::Mat source = Noise(64, 48);
  std::shared_ptr<VideoFrame> result = effect->RunInference(Info(PairF(64, 48), true), Input(source));
  // The callback writes into the local vector by reference. Removing it here also limits the
  // collected messages to this one run.
  ProcessingLog::Instance().SetMessageCallback(nullptr);
  std::string message;
  EXPECT_EQ(effect->GetInferFlag(&message), 2);
  EXPECT_FALSE(message.empty());
  ASSERT_NE(result, nullptr);
  // Also proves that the frame wasn't enlarged: a 128x96 picture would have returned 1e9.
  EXPECT_LE(MaxDifference(ReadBack(device_, result), source), 1.0);
  // The logged text must contain the same message that GetInferFlag returned, so the user-visible
  // log and the status can't drift apart.
  EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [&](const std::string& text) {
    return text.find("Super Resolution Failed: " + message) != std::string::npos;
  }));

  // Without a model the source passes too, with status 4.
  effect->ClearModels();
  result = effect->RunInference(Info(PairF(64, 48), true), Input(source));
  EXPECT_EQ(effect->GetInferFlag(nullptr), 4);
  EXPECT_LE(MaxDifference(ReadBack(device_, result), source), 1.0);

  // Disabled: the source unchanged.
  effect->SetEnabled(false, TimeKey(0.0));
  result = effect->RunInference(Info(PairF(64, 48), true), Input(source));
  EXPECT_LE(MaxDifference(ReadBack(device_, result), source), 1.0);
}

// Calls PostProcess with a handmade picture in place of a network's output, so no model is needed.
// The source is 64x48 and the model picture 128x96; the result must take the larger size. Flat
// colours make the mean of each channel enough to judge the blend, however the source is
// stretched.
TEST_F(SRRenderTest, StrengthAndColourRestorationBlendOnTheGpu) {
  auto effect = std::dynamic_pointer_cast<VideoEnhancerSREffect>(resource_->CreateEffect(nullptr));
  const cv::Mat source(48, 64, CV_8UC3, cv::Scalar(200, 40, 40));
  const cv::Mat model(96, 128, CV_8UC3, cv::Scalar(40, 40, 200));
  struct Case {
    const char* name;
    double strength;
    double colour;
    cv::Scalar expected;  // RGB; a negative red: only check that red outweighs blue
  };
  // Half strength averages the two pictures: red is 0.5 * 200 + 0.5 * 40 = 120, blue likewise, and
  // green stays 40 because both have it.
  const Case cases[] = {
      {"model picture alone", 1.0, 0.0, {40, 40, 200}},
      {"source stretched", 0.0, 0.0, {200, 40, 40}},
      {"half and half", 0.5, 0.0, {120, 40, 120}},
      {"colour of the source", 1.0, 1.0, {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    effect->SetBlendParams(ValueKey(c.strength), ValueKey(c.colour));
    auto ai = CVFrame::Create(std::make_shared<cv::Mat>(model.clone()));
    std::shared_ptr<VideoFrame> result =
        effect->PostProcess(Info(PairF(64, 48), true), Input(source), std::static_pointer_cast<VideoFrame>(ai));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->Size(), PairF(128, 96));
    const cv::Scalar mean = cv::mean(ReadBack(device_, result));
    if (c.expected[0] < 0) {
      // The model picture alone has red 40 and blue 200 and would fail, so passing needs the
      // source's tint to come through at full strength.
      EXPECT_GT(mean[0], mean[2] + 40) << mean;
      continue;
    }
    for (int channel = 0; channel < 3; ++channel) EXPECT_NEAR(mean[channel], c.expected[channel], 2.0) << mean;
  }
}

TEST_F(SRRenderTest, AlphaTravelsBesideTheColourWholeAndTiled) {
  srtest::TinyBundle bundle;
  struct Case {
    const char* name;
    int width;
    int height;
    int maximumTile;
  };
  const Case cases[] = {{"one tile", 64, 48, 0}, {"tiles", 256, 192, 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    srtest::Configuration().ints["MAXIMUM_TILE_SIZE"] = c.maximumTile;
    const PairF size(c.width, c.height);
    auto effect = ReadyEffect("TEST-nearest", 2, size, c.maximumTile > 0);
    ASSERT_NE(effect, nullptr);
    cv::Mat colour = Noise(c.width, c.height);
    cv::Mat alpha(c.height, c.width, CV_8UC1);
    // A vertical ramp from 0 in the top row to 255 in the bottom one; at height 48, row 24 gets 24
    // * 255 / 47 = 130 by integer division. Rows that end up in the wrong place change the values,
    // and a constant or missing alpha can't pass.
    for (int y = 0; y < c.height; ++y) alpha.row(y).setTo(cv::Scalar(y * 255 / (c.height - 1)));
    cv::Mat rgba;
    cv::merge(std::vector<cv::Mat>{colour, alpha}, rgba);

    auto info = Info(size, true);
    // Declares the alpha on the stream, beside the fourth channel of the picture.
    info->videoStream = std::make_shared<AlphaStream>();
    std::shared_ptr<VideoFrame> result = effect->RunInference(info, Input(rgba));
    ASSERT_EQ(effect->GetInferFlag(nullptr), 0);
    ASSERT_NE(result, nullptr);
    // Reads the frame directly because ReadBack would strip the channel under test.
    std::shared_ptr<CVFrame> host = CVFrame::FromMediaFrame(device_, result, true);
    ASSERT_TRUE(host && host->GetMat());
    ASSERT_EQ(host->GetMat()->channels(), 4);
    cv::Mat upscaledAlpha;
    cv::extractChannel(*host->GetMat(), upscaledAlpha, 3);
    cv::Mat expected;
    cv::resize(alpha, expected, cv::Size(), 2, 2, cv::INTER_NEAREST);
    // Tiles add one truncating seam blend (two where four tiles meet).
    EXPECT_LE(MaxDifference(upscaledAlpha, expected), c.maximumTile > 0 ? 3.0 : 1.0);
  }
}

}  // namespace
