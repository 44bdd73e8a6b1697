#pragma once
// ModelKey: the identity of one concrete model on one platform with its input size, made by
// ImageAI from a ModelParams request. A plain value; an empty Key names no model.

#include <cstdint>
#include <string>

#include "common/ImageAI/ImageAIPlatform.h"
#include "common/ImageAI/ModelParams.h"

// The machine's memory figures in bytes. A zero hostTotal means no figures were given.
struct ImageAIMemory {
  uint64_t hostTotal = 0;
  uint64_t hostUsed = 0;
  uint64_t dedicatedTotal = 0;
  uint64_t sharedTotal = 0;
  uint64_t dedicatedUsed = 0;
  uint64_t sharedUsed = 0;
};

class ModelKey {
 public:
  ModelKey() = default;
  // key: the option values in the catalogue's order joined by "_", ending in "<w>x<h>" when the
  // category has a "resolution" option. inWidth/inHeight are -1 when no input size was chosen.
  ModelKey(std::string catgory, std::string key, int32_t inWidth, int32_t inHeight, int32_t scaleRatio,
           ::ModelParams params, int32_t gpuIndex, ImageAIMemory memory, ImageAIPlatform platform);

  const std::string& Catgory() const { return catgory_; }
  const std::string& Key() const { return key_; }
  const std::string& String() const { return key_; }
  int32_t ModelInWidth() const { return modelInWidth_; }
  int32_t ModelInHeight() const { return modelInHeight_; }
  int32_t ModelScaleRatio() const { return modelScaleRatio_; }
  const ::ModelParams& ModelParams() const { return modelParams_; }
  int32_t GpuIndex() const { return gpuIndex_; }
  const ImageAIMemory& MemoryInfo() const { return memoryInfo_; }
  ImageAIPlatform Platform() const { return platform_; }

  // Platform, GpuIndex, Catgory, Key and the input size; scale, request and memory are ignored.
  bool operator==(const ModelKey& other) const;
  bool operator!=(const ModelKey& other) const { return !(*this == other); }
  // By Platform, GpuIndex, Catgory, Key; the input size takes no part.
  bool operator<(const ModelKey& other) const;

  // "Platform: <name>; Category: <c>; Device: <n>; Key: <k>[; ModelInSize:<w> x <h>]", the form
  // of every log and error line that names a model.
  std::string Describe() const;

 private:
  std::string catgory_;
  std::string key_;
  int32_t modelInWidth_ = 0;
  int32_t modelInHeight_ = 0;
  int32_t modelScaleRatio_ = 1;
  ::ModelParams modelParams_;
  int32_t gpuIndex_ = 0;
  ImageAIMemory memoryInfo_;
  ImageAIPlatform platform_ = ONNXRuntime;
};

// The last "_" part of text is "<digits>x<digits>": its values go to width and height (both are
// set to 0 first). Any other shape, or a number beyond 32 bits, answers false.
bool ParseResolution(const std::string& text, int32_t& width, int32_t& height);
bool HasResolutionSuffix(const std::string& text);
