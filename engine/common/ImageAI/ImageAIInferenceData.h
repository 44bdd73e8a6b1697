#pragma once
// The tensors of one inference tile, and the list of tiles a render target carries to the
// inference service. The tensors point into buffers owned by the effect's VideoAICache
// records, which the render target keeps until the result is composed.

#include <memory>
#include <utility>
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

// The inference units of one render target: one per tile, or one for a whole frame. Effects
// derive from it to carry what their result converter needs.
class ImageAIInferenceDataVec {
 public:
  ImageAIInferenceDataVec() = default;
  explicit ImageAIInferenceDataVec(std::vector<std::shared_ptr<ImageAIInferenceData>> units)
      : items(std::move(units)) {}
  virtual ~ImageAIInferenceDataVec() = default;

  std::vector<std::shared_ptr<ImageAIInferenceData>> items;
};
