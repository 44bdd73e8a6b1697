#pragma once
// The tensors of one inference tile, and the list of tiles a render target carries to the
// inference service. The tensors point into buffers owned by the effect's VideoAICache
// records, which the render target keeps until the result is composed.

#include <memory>
#include <vector>

#include "common/ImageAI/IImageAIInference.h"

class ImageAIInferenceData {
 public:
  virtual ~ImageAIInferenceData() = default;

  std::vector<IImageAIInference::Data> inputs;         // colour pass
  std::vector<IImageAIInference::Data> outputs;
  std::vector<IImageAIInference::Data> secondInputs;   // alpha pass; may be empty
  std::vector<IImageAIInference::Data> secondOutputs;
};

using ImageAIInferenceDataVec = std::vector<std::shared_ptr<ImageAIInferenceData>>;
