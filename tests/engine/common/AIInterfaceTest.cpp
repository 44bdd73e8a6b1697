/*
 * Pins the small rules around the inference back-ends: which factories give an object, how a
 * processor generation is read from a brand string, and how device numbers, precision codes and
 * file names are mapped. The checks work on plain values, without loading a model.
 */
#include "common/ImageAI/ai_interface/AIInterface.h"

#include <gtest/gtest.h>

#include "common/ImageAI/ai_interface/InferenceOnnx.h"
#include "common/ImageAI/ai_interface/OpenVINORules.h"

TEST(AIInterfaceTest, FactoriesGiveOnnxBackEndsOrNothing) {
  std::unique_ptr<IImageAIInference> onnx = CreateInferenceOnnx();
  std::unique_ptr<IImageAIInference> openvino = CreateInferenceOpenVINO();
  EXPECT_NE(dynamic_cast<InferenceOnnx*>(onnx.get()), nullptr);
  // The OpenVINO factory gives the same class as the ONNX one, but a separate object.
  EXPECT_NE(dynamic_cast<InferenceOnnx*>(openvino.get()), nullptr);
  EXPECT_NE(onnx.get(), openvino.get());
  EXPECT_EQ(CreateCoreMLRunner(1), nullptr);
  EXPECT_EQ(CreateInferenceOpenVINOIR(), nullptr);
  EXPECT_EQ(onnx->GetLastError(), "");
}

// Just one digit is read, so "i9-10910" gives 1, not 10. Without a hyphen the answer is -1; with
// one that no digit follows it is 0, as for the Ryzen, whose first hyphen stands in "16-Core".
TEST(AIInterfaceTest, CpuGenerationIsTheFirstFigureAfterTheFirstHyphen) {
  struct Case {
    const char* brand;
    int32_t generation;
  } cases[] = {
      {"Intel(R) Core(TM) i7-8700K CPU @ 3.70GHz", 8},
      {"Intel(R) Core(TM) i7-6700K CPU @ 4.00GHz", 6},
      {"Intel(R) Core(TM) i9-10910 CPU @ 3.60GHz", 1},
      {"Intel(R) Xeon(R) W-3245 CPU @ 3.20GHz", 3},
      {"Apple M1", -1},
      {"Intel(R) Core(TM) i5-7360U CPU @ 2.30GHz", 7},
      {"AMD Ryzen 9 7950X 16-Core Processor", 0},
      {"trailing-", 0},
      {"", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.brand);
    EXPECT_EQ(CpuGenerationFromBrand(c.brand), c.generation);
  }
}

TEST(AIInterfaceTest, OpenVINODeviceAndPrecisionRules) {
  struct Device {
    // The index tested here at 0 and 5 names the same device, while the negative ones select by
    // kind. Only the "MULTI" entries carry a priority list.
    int32_t index;
    const char* name;
    const char* priorities;
  } devices[] = {{5, "GPU", ""}, {0, "GPU", ""}, {-1, "CPU", ""}, {-2, "MULTI", "NPU"},
                 {-3, "MULTI", "NPU,GPU,CPU"}, {-4, "", ""}};
  for (const Device& d : devices) {
    SCOPED_TRACE(d.index);
    EXPECT_EQ(DeviceNameForIndex(d.index), d.name);
    EXPECT_EQ(MultiDevicePriorities(d.index), d.priorities);
  }

  // The position in this table is the precision code, so the order matters. Codes 3 and 6 both
  // give "f32", which is also the answer outside 0 to 16.
  const char* types[] = {"boolean", "f8e4m3", "f16", "f32", "f64", "bf16", "f32", "i4", "i8",
                         "i16",     "i32",    "i64", "u4",  "u8",  "u16",  "u32", "u64"};
  for (int32_t code = 0; code < 17; ++code) EXPECT_EQ(PrecisionToElementType(code), types[code]) << code;
  EXPECT_EQ(PrecisionToElementType(17), "f32");
  EXPECT_EQ(PrecisionToElementType(-1), "f32");

  struct File {
    const char* name;
    bool ir;
  } files[] = {{"model.xml", true}, {"MODEL.XML", true}, {"m.XmL", true}, {"model.bin", false},
               {".xml", true},      {"xml", false},      {"model.xml.bin", false}};
  // Only the ending counts, in either case: ".xml" alone passes, while "xml" lacks the dot.
  for (const File& f : files) EXPECT_EQ(IsIrModelFile(f.name), f.ir) << f.name;

  // The totals equal the cells of grids with steps of 8, 16 and 32 pixels: 6400 + 1600 + 400 =
  // 8400, and 2400 + 600 + 150 = 3150.
  EXPECT_EQ(DetectionOutputSize(640, 640), 8400);
  EXPECT_EQ(DetectionOutputSize(320, 480), 3150);
  EXPECT_EQ(kDetectionChannels, 84);
}
