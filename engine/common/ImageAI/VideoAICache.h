#pragma once
// VideoAICache: the buffers behind the tensors of one inference unit. The descriptors of an
// ImageAIInferenceData point into them, so a render target keeps the records of its request
// alive until its result is composed.

#include <cstdint>
#include <vector>

struct VideoAICache {
  std::vector<uint8_t> buffer0;
  std::vector<uint8_t> buffer1;
  std::vector<float> inputTensor;
  std::vector<float> outputTensor;
};
