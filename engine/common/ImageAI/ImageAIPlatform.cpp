/*
 * Maps a platform number to fixed text through one stateless switch.
 */
#include "common/ImageAI/ImageAIPlatform.h"

std::string ImageAIPlatformName(int32_t platform) {
  switch (platform) {
    case ONNXRuntimeCuda:
      return "ONNXRuntimeCuda";
    case OpenVINO:
      return "OpenVINO";
    case OpenVINO_IR:
      return "OpenVINO_IR";
    case TensorRT:
      return "TensorRT";
    case TensorRT_V10:
      return "TensorRT_V10";
    case TensorRT_V10_Compatible:
      return "TensorRT_V10_Compatible";
    case CoreML:
      return "CoreML";
    // ONNXRuntime (0) has no case of its own and lands here, as 8 would.
    default:
      return "ONNXRuntime";
  }
}
