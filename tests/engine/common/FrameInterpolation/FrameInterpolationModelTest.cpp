// How the frame-interpolation effect chooses precision, working size and model resolution, and
// how it takes over the loaded model.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FrameInterpolationTestSupport.h"
#include "common/ImageAI/ModelSource.h"
#include "common/ImageAI/OnnxModelFile.h"

namespace {

// Turns the MiB figures of the cases into the bytes that ImageAIMemory is filled with;
// CheckInterpolationMemory takes MiB as they are. The 64-bit type matters: 16 GiB is 2^34 bytes,
// which overflows a 32-bit int.
constexpr uint64_t kMiB = 1024 * 1024;

TEST(FrameInterpolationModelTest, MemoryAdviceFollowsTheNeedTable) {
  struct Case {
    uint64_t availableMiB;
    uint64_t pixels;
    bool fp16;
    bool downscale;
    float factor;
    bool tooLittle;
  };
  const uint64_t hd = 1920 * 1080;  // row 11: 1695 MiB at fp32, 1575 at fp16
  // With room for fp16 but not fp32, the precision drops and the size stays. Below the fp16 need,
  // the factor is the square root of available over needed memory, as it scales both sides of the
  // frame: sqrt(1000 / 1575) = 0.79682. At 394 MiB the root is 0.50016 and still accepted; at 393
  // it is 0.49952, under one half, so the advice is fp32 at full size with tooLittleMemory set.
  const Case cases[] = {
      {1695, hd, false, false, 1.0f, false},
      {1600, hd, true, false, 1.0f, false},
      {1000, hd, true, true, 0.79682f, false},
      {394, hd, true, true, 0.50016f, false},
      {393, hd, false, false, 1.0f, true},
      {54, 16384, false, false, 1.0f, false},                // row 0 exactly
      {11751, 4096ull * 4096 * 2, false, false, 1.0f, false},  // beyond the table: the last row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.availableMiB) + " MiB, " + std::to_string(c.pixels) + " pixels");
    InterpolationMemoryAdvice advice = VideoFrameInterpolation::CheckInterpolationMemory(c.availableMiB, c.pixels);
    EXPECT_EQ(advice.useFP16, c.fp16);
    EXPECT_EQ(advice.downscale, c.downscale);
    EXPECT_NEAR(advice.factor, c.factor, 1e-4);
    EXPECT_EQ(advice.tooLittleMemory, c.tooLittle);
  }
}

// Above a budget of tensor bytes an export frame makes its tensors only once the previous frame's
// inference has run: at 4K, not at the model sizes of 1080p and 1440p frames.
TEST(FrameInterpolationModelTest, LargeFramesMakeTheirTensorsOneFrameAtATime) {
  // The switch lies between 2560 x 1536 (3,932,160 pixels) and 3840 x 2176 (8,355,840 pixels). An
  // empty size counts as small.
  struct Case {
    int width, height;
    bool oneAtATime;
  } cases[] = {{1920, 1152, false}, {2560, 1536, false}, {3840, 2176, true}, {4096, 2048, true}, {0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    EXPECT_EQ(VideoFrameInterpolation::OneFrameOfTensorsAtATime(c.width, c.height), c.oneAtATime);
  }
}

TEST(FrameInterpolationModelTest, CurrentOperationsDecidesPrecisionAndWorkingSize) {
  struct Case {
    const char* name;
    ImageAIPlatform platform;
    int32_t device;
    uint64_t dedicatedMiB;
    PairF source;
    const char* precision;
    // Shrunk sizes end on multiples of 128. At 394 MiB, 1920 x 1080 scales to about 960.3 x 540.2
    // and is rounded up to 1024 x 640. A source that is not shrunk is asked for unrounded, so 1080
    // stays 1080.
    PairF asked;  // the size handed to the model choice
    bool downscale;
    // Takes TensorRT and enough device memory: 8192 MiB turns it on, 7879 MiB does not.
    bool deviceOutput;
  };
  // The negative devices keep the full 4K size although their dedicated memory is 0, and differ in
  // precision. Core ML and OpenVINO keep fp32 and the full size at 1000 MiB, where ONNX Runtime
  // goes to fp16 and shrinks.
  const Case cases[] = {
      {"8 GiB, 4K: area cap", ONNXRuntime, 0, 8192, PairF(3840, 2160), "fp32", PairF(3712, 2176), true, false},
      {"1600 MiB: fp16 fits", ONNXRuntime, 0, 1600, PairF(1920, 1080), "fp16", PairF(1920, 1080), false, false},
      {"1000 MiB: fp16 and smaller", ONNXRuntime, 0, 1000, PairF(1920, 1080), "fp16", PairF(1536, 896), true, false},
      {"393 MiB: too little to shrink", ONNXRuntime, 0, 393, PairF(1920, 1080), "fp32", PairF(1920, 1080), false,
       false},
      {"394 MiB: halved", ONNXRuntime, 0, 394, PairF(1920, 1080), "fp16", PairF(1024, 640), true, false},
      {"4096 x 2160 cap", ONNXRuntime, 0, 16384, PairF(4096, 2160), "fp32", PairF(4096, 2048), true, false},
      {"3840 x 2400 cap", ONNXRuntime, 0, 16384, PairF(3840, 2400), "fp32", PairF(3840, 2304), true, false},
      {"CPU", ONNXRuntime, -1, 0, PairF(3840, 2160), "fp32", PairF(3840, 2160), false, false},
      {"device -2", ONNXRuntime, -2, 0, PairF(3840, 2160), "fp16", PairF(3840, 2160), false, false},
      {"Core ML", CoreML, 0, 1000, PairF(1920, 1080), "fp32", PairF(1920, 1080), false, false},
      {"OpenVINO", OpenVINO, 0, 1000, PairF(1920, 1080), "fp32", PairF(1920, 1080), false, false},
      {"TensorRT 8 GiB", TensorRT, 0, 8192, PairF(1920, 1080), "fp32", PairF(1920, 1080), false, true},
      {"TensorRT 7879 MiB", TensorRT_V10, 0, 7879, PairF(1920, 1080), "fp32", PairF(1920, 1080), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the effect, which gets its bare address, so that it is destroyed after the
    // effect.
    fi_test::ScriptedImageAI ai;
    ai.platform = c.platform;
    ai.device = c.device;
    ai.memory.hostTotal = 16 * 1024 * kMiB;
    ai.memory.dedicatedTotal = c.dedicatedMiB * kMiB;
    auto effect = fi_test::NewEffect();
    effect->SetImageAI(&ai);
    effect->SetEnabled(true);
    // Init takes the size by non-const reference and may reduce it, so it works on a copy, and
    // CurrentOperations is then asked with whatever Init left there.
    PairF size = c.source;
    effect->Init(size);
    std::vector<VideoAIEffect::Operation> operations = effect->CurrentOperations(0, nullptr, size);
    ASSERT_EQ(operations.size(), 1u);
    EXPECT_EQ(operations[0].name, "video_frame_interpolation");
    ASSERT_NE(operations[0].key, nullptr);
    // CurrentOperations names the model by key alone; the source has to be filled in before the
    // operations go to SetModels.
    EXPECT_EQ(operations[0].source, nullptr);
    // ScriptedImageAI records the params and size when CurrentOperations asks it for a key, so
    // these lines check the request and not the resolution stored in the key.
    EXPECT_EQ(ai.askedParams.category, "video_frame_interpolation");
    EXPECT_EQ(ai.askedParams.Param("style"), "flownet");
    EXPECT_EQ(ai.askedParams.Param("precision"), c.precision);
    EXPECT_TRUE(ai.askedSize.EqualsAsIntegers(c.asked)) << ai.askedSize.x.Value() << "x" << ai.askedSize.y.Value();
    EXPECT_EQ(effect->IsDownscale(), c.downscale);
    EXPECT_EQ(effect->IsDeviceOutput(), c.deviceOutput);
  }
}

TEST(FrameInterpolationModelTest, ModelResolutionIsChosenForTheLandscapeSide) {
  struct Case {
    const char* name;
    PairF source;
    std::vector<std::pair<int, int>> sizes;
    int width;
    int height;
  };
  // The source is laid on its long side and rounded up to multiples of 128 before sizes are
  // compared. Portrait 1080 x 1920 thus needs 1920 x 1152, which 1920 x 1088 misses by 64 rows, so
  // 2048 x 1152 wins. If no size covers the need, the widest one narrower than it is taken; 2048 x
  // 512 is too short to cover 1920 x 1152 and too wide for that fallback, which leaves width -1
  // and height 0.
  const Case cases[] = {
      {"portrait, the narrowest that covers", PairF(1080, 1920), {{1920, 1088}, {1280, 768}, {2048, 1152}}, 2048,
       1152},
      {"no sizes: the rounded source", PairF(1920, 1080), {}, 1920, 1152},
      {"nothing qualifies", PairF(1920, 1080), {{2048, 512}}, -1, 0},
      {"fallback to the widest below", PairF(3840, 2160), {{1920, 1088}, {1280, 768}}, 1920, 1088},
      {"smallest height that covers", PairF(1280, 720), {{1280, 1024}, {1280, 768}, {1280, 512}}, 1280, 768},
  };
  // One effect serves all cases, without Init or a model manager: the choice rests on the
  // arguments.
  auto effect = fi_test::NewEffect();
  ModelParams params;
  params.options["style"] = "flownet";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting both at -1 tells a height written as 0, when nothing qualifies, from outputs that
    // were left alone.
    int width = -1;
    int height = -1;
    ImageAIPlatform platform = ONNXRuntime;
    ImageAIMemory memory;
    effect->CalculateTileSize(params, c.source, c.sizes, &platform, 0, &memory, false, &width, &height);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
  }
  int width = -1;
  int height = -1;
  effect->CalculateTileSize(ModelParams{}, PairF(1920, 1080), {}, nullptr, 0, nullptr, false, &width, &height);
  EXPECT_EQ(width, -1) << "without a style nothing is written";
  EXPECT_EQ(height, -1);
}

TEST(FrameInterpolationModelTest, SetModelsTakesOnlyTheChosenModel) {
  fi_test::BundleFolder bundle;
  // The key text must equal ScriptedImageAI's keyText and the name given to OnnxModelFile, since
  // it becomes the file name in the bundle.
  bundle.Add("interpolate_average.onnx", "fi_model");
  fi_test::ScriptedImageAI ai;
  ai.sizes = {{256, 256}};
  auto effect = fi_test::NewEffect();
  effect->SetImageAI(&ai);

  EXPECT_TRUE(effect->SetModels({})) << "a disabled effect looks at nothing";
  effect->SetEnabled(true);
  PairF size(256, 144);
  effect->Init(size);
  // This call fixes the 256 x 256 choice that SetModels later compares against, so it has to come
  // first. The height of 144 rounds up to 256, which the single catalogue size covers.
  std::vector<VideoAIEffect::Operation> operations = effect->CurrentOperations(0, nullptr, size);
  ASSERT_EQ(operations.size(), 1u);
  EXPECT_EQ(operations[0].key->ModelInWidth(), 256);
  EXPECT_EQ(operations[0].key->ModelInHeight(), 256);

  EXPECT_FALSE(effect->SetModels({}));
  EXPECT_FALSE(effect->SetModels(operations)) << "no model source";
  // The copied vector shares its key pointer with operations; assigning a new key below replaces
  // the pointer in the copy and leaves the chosen key intact for the accepted call.
  auto wrong = operations;
  wrong[0].key = std::make_shared<ModelKey>("video_frame_interpolation", "fi_model", 512, 512, 1, ModelParams{}, -1,
                                            ImageAIMemory{}, ONNXRuntime);
  wrong[0].source = std::make_shared<ModelSource>(*wrong[0].key, std::make_shared<OnnxModelFile>("fi_model"));
  EXPECT_FALSE(effect->SetModels(wrong)) << "another model size";
  EXPECT_FALSE(effect->HasModels());

  // Built from the very key that CurrentOperations returned, so the sizes agree and the model is
  // taken.
  operations[0].source = std::make_shared<ModelSource>(*operations[0].key, std::make_shared<OnnxModelFile>("fi_model"));
  EXPECT_TRUE(effect->SetModels(operations));
  EXPECT_TRUE(effect->HasModels());
  EXPECT_FALSE(effect->IsDeviceOutput()) << "an ONNX Runtime model hands its result to the effect";
  effect->ClearModels();
  EXPECT_FALSE(effect->HasModels());
}

TEST(FrameInterpolationModelTest, GeometryTurnsPadsOrStretchesFramesToTheModel) {
  struct Case {
    const char* name;
    PairF frame;
    int modelWidth;
    int modelHeight;
    bool downscale;
    bool rotate;
    bool pad;
    bool scale;
    // Both rectangles are x, y, width, height on the turned frame, and stay all zero when no
    // padding is needed.
    std::vector<int> input;
    std::vector<int> result;
  };
  // Padding goes to one side only. A 1080-row frame in a 1088-row model gives y = 1080 - 1088 = -8
  // on input, and the result is cut out again from row 8. The downscale flag forces a stretch even
  // where the frame would fit, as 1280 x 720 does in 1920 x 1088.
  const Case cases[] = {
      {"landscape pad", PairF(1920, 1080), 1920, 1088, false, false, true, false, {0, -8, 1920, 1088}, {0, 8, 1920, 1080}},
      {"720p pad", PairF(1280, 720), 1280, 768, false, false, true, false, {0, -48, 1280, 768}, {0, 48, 1280, 720}},
      {"portrait turn and pad", PairF(1080, 1920), 1920, 1088, false, true, true, false, {0, -8, 1920, 1088},
       {0, 8, 1920, 1080}},
      {"portrait exact on its side", PairF(1088, 1920), 1920, 1088, false, true, false, false, {0, 0, 0, 0},
       {0, 0, 0, 0}},
      {"larger: stretch", PairF(3840, 2160), 1920, 1088, false, false, false, true, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"smaller but downscaled: stretch", PairF(1280, 720), 1920, 1088, true, false, false, true, {0, 0, 0, 0},
       {0, 0, 0, 0}},
      {"exact", PairF(1920, 1088), 1920, 1088, false, false, false, false, {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InterpolationGeometry plan = VideoFrameInterpolation::PlanGeometry(c.frame, c.modelWidth, c.modelHeight, c.downscale);
    EXPECT_EQ(plan.rotate, c.rotate);
    EXPECT_EQ(plan.pad, c.pad);
    EXPECT_EQ(plan.scale, c.scale);
    // The arrays are copied into vectors so that EXPECT_EQ compares the four values and not the
    // addresses.
    EXPECT_EQ(std::vector<int>(plan.inputRect, plan.inputRect + 4), c.input);
    EXPECT_EQ(std::vector<int>(plan.resultRect, plan.resultRect + 4), c.result);
  }
}

}  // namespace
