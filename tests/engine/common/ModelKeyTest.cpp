#include "common/ImageAI/ModelKey.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "common/ImageAI/IImageAIInference.h"
#include "common/ImageAI/ImageAIPlatform.h"
#include "common/ImageAI/MachineMemory.h"
#include "common/ImageAI/ModelParams.h"

TEST(ModelKeyTest, ScaleReadsTheNumberAfterTheFirstCharacter) {
  struct Case {
    const char* value;
    int expected;
  } cases[] = {{"x4", 4}, {"x2", 2}, {"x0", 1}, {"xx", 1}, {"x", 1}, {"", 1}, {"x-3", 1}, {"x4abc", 4},
               {"x99999999999999999999", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ModelParams params;
    params.options["scale"] = c.value;
    EXPECT_EQ(params.Scale(), c.expected);
    EXPECT_EQ(ScaleFromText(c.value), c.expected);
  }
  ModelParams none;
  EXPECT_EQ(none.Scale(), 1);
  EXPECT_EQ(none.Param("style"), "");
  none.options["style"] = "smooth";
  EXPECT_EQ(none.Param("style"), "smooth");
}

TEST(ModelKeyTest, ParseResolutionTakesTheLastUnderscorePart) {
  struct Case {
    const char* text;
    bool ok;
    int32_t width;
    int32_t height;
  } cases[] = {
      {"smooth_x4_640x360", true, 640, 360}, {"640x360", true, 640, 360}, {"a_b_1x2", true, 1, 2},
      {"smooth_x4_640x", false, 0, 0},       {"smooth_x4_x360", false, 0, 0}, {"smooth_x4_6a0x360", false, 0, 0},
      {"smooth_x4_1x2x3", false, 0, 0},      {"", false, 0, 0},               {"640x360_smooth", false, 0, 0},
      {"smooth_x4", false, 0, 0},            {"99999999999x1", false, 0, 0}, {"+1x2", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int32_t width = 7;
    int32_t height = 7;
    EXPECT_EQ(ParseResolution(c.text, width, height), c.ok);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(HasResolutionSuffix(c.text), c.ok);
  }
}

TEST(ModelKeyTest, EqualityAndOrderIgnoreScaleRequestAndMemory) {
  ModelParams params;
  params.options["scale"] = "x4";
  ModelKey a("video_super_resolution", "smooth_x4", 64, 64, 4, params, -1, ImageAIMemory{1, 0, 0, 0, 0, 0}, ONNXRuntime);
  ModelKey scaled("video_super_resolution", "smooth_x4", 64, 64, 2, ModelParams{}, -1, ImageAIMemory{}, ONNXRuntime);
  ModelKey wider("video_super_resolution", "smooth_x4", 128, 64, 4, params, -1, ImageAIMemory{}, ONNXRuntime);
  EXPECT_TRUE(a == scaled);
  EXPECT_FALSE(a != scaled);
  EXPECT_TRUE(a != wider);
  EXPECT_FALSE(a < wider);
  EXPECT_FALSE(wider < a);

  // Platform first, then device, category and key.
  ModelKey coreml("a", "a", 0, 0, 1, ModelParams{}, -1, ImageAIMemory{}, CoreML);
  ModelKey gpu("video_super_resolution", "smooth_x4", 64, 64, 4, params, 0, ImageAIMemory{}, ONNXRuntime);
  ModelKey otherKey("video_super_resolution", "smooth_x2", 64, 64, 4, params, -1, ImageAIMemory{}, ONNXRuntime);
  EXPECT_TRUE(a < coreml);
  EXPECT_TRUE(a < gpu);
  EXPECT_TRUE(otherKey < a);

  ModelKey empty;
  EXPECT_EQ(empty.ModelScaleRatio(), 1);
  EXPECT_EQ(empty.Platform(), ONNXRuntime);
  EXPECT_EQ(empty.GpuIndex(), 0);
  EXPECT_TRUE(empty.String().empty());
}

TEST(ModelKeyTest, DescribeAddsTheInputSizeOnlyWhenBothArePositive) {
  ModelKey plain("video_super_resolution", "smooth_x4", 0, 0, 4, ModelParams{}, -1, ImageAIMemory{}, ONNXRuntime);
  EXPECT_EQ(plain.Describe(), "Platform: ONNXRuntime; Category: video_super_resolution; Device: -1; Key: smooth_x4");
  ModelKey sized("video_super_resolution", "smooth_x4_512x512", 512, 512, 4, ModelParams{}, 22, ImageAIMemory{},
                 CoreML);
  EXPECT_EQ(sized.Describe(),
            "Platform: CoreML; Category: video_super_resolution; Device: 22; Key: smooth_x4_512x512; "
            "ModelInSize:512 x 512");
  ModelKey half("c", "k", 512, -1, 1, ModelParams{}, 0, ImageAIMemory{}, OpenVINO);
  EXPECT_EQ(half.Describe(), "Platform: OpenVINO; Category: c; Device: 0; Key: k");
}

TEST(ModelKeyTest, PlatformNamesAndElementSizes) {
  const char* names[] = {"ONNXRuntime",  "ONNXRuntimeCuda",        "OpenVINO", "OpenVINO_IR",
                         "TensorRT",     "TensorRT_V10", "TensorRT_V10_Compatible", "CoreML"};
  for (int32_t p = 0; p < 8; ++p) EXPECT_EQ(ImageAIPlatformName(p), names[p]);
  EXPECT_EQ(ImageAIPlatformName(8), "ONNXRuntime");
  EXPECT_EQ(ImageAIPlatformName(-1), "ONNXRuntime");

  const uint64_t sizes[] = {1, 1, 1, 2, 2, 4, 4, 8, 8, 2, 4, 8};
  for (int32_t t = 0; t < 12; ++t) EXPECT_EQ(IImageAIInference::ElementSize(t), sizes[t]) << t;
  EXPECT_EQ(IImageAIInference::ElementSize(12), 4u);
}

// The figures the model manager passes on: the machine's memory as the kernel counts it.
TEST(ModelKeyTest, MachineMemoryIsThePhysicalMemoryAlone) {
  std::ifstream meminfo("/proc/meminfo");
  std::string name;
  uint64_t kib = 0;
  ASSERT_TRUE(meminfo >> name >> kib);
  ASSERT_EQ(name, "MemTotal:");
  EXPECT_EQ(PhysicalMemorySize(), kib * 1024);
  const ImageAIMemory memory = MachineMemoryInfo();
  EXPECT_EQ(memory.hostTotal, kib * 1024);
  EXPECT_EQ(memory.hostUsed + memory.dedicatedTotal + memory.sharedTotal + memory.dedicatedUsed + memory.sharedUsed,
            0u);
}
