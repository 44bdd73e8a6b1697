#pragma once
// The records of the model catalogue that ImageAI keeps: the catalogue description of one
// category on one platform as it comes in (ImageAIModelInfo), and the same looked up together
// with every option combination for which a model exists (InnerModelInfo).

#include <memory>
#include <string>
#include <vector>

#include "common/ImageAI/ImageAIPlatform.h"
#include "common/ImageAI/ModelParams.h"

class ModelInfo;

struct ImageAIModelInfo {
  std::string category;
  ImageAIPlatform platform = ONNXRuntime;
  std::shared_ptr<ModelInfo> info;

  bool operator==(const ImageAIModelInfo& other) const {
    return category == other.category && platform == other.platform && info == other.info;
  }
};

// An empty one (no entry found) has an empty category and null pointers.
struct InnerModelInfo {
  std::string category;
  ImageAIPlatform platform = ONNXRuntime;
  std::shared_ptr<ModelInfo> info;
  std::shared_ptr<std::vector<ModelParams>> validParams;

  // True when the request's options, as a whole map, equal those of one valid combination;
  // the category is not compared.
  bool IsModelValid(const ModelParams& params) const {
    if (!validParams) return false;
    for (const ModelParams& valid : *validParams) {
      if (valid.options == params.options) return true;
    }
    return false;
  }
};
