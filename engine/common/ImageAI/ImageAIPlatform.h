#pragma once
// The inference platforms a model can run on. Values 0 to 7 are the only valid ones.

#include <cstdint>
#include <string>

enum ImageAIPlatform : int32_t {
  ONNXRuntime = 0,
  ONNXRuntimeCuda = 1,
  OpenVINO = 2,
  OpenVINO_IR = 3,
  TensorRT = 4,
  TensorRT_V10 = 5,
  TensorRT_V10_Compatible = 6,
  CoreML = 7,
};

// The printable name used in every log line that names a platform; a value outside the
// enumeration prints as "ONNXRuntime".
std::string ImageAIPlatformName(int32_t platform);
