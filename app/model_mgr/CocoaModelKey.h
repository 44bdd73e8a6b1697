#pragma once
// The application layer's handles of engine objects: CocoaModelKey (a ModelKey with its
// category and type code) and CocoaModelInfoJsonFile (a family's engine catalogue).
//
// Threads: immutable once made, except setType; share freely.

#include <cstdint>
#include <memory>
#include <string>

#include "common/ImageAI/ModelKey.h"

class MacModelInfoJson;

// Type codes of the model categories.
inline constexpr int64_t kZTModelTypeUnknown = 0;
inline constexpr int64_t kZTModelTypeSuperResolution = 1;
inline constexpr int64_t kZTModelTypeFaceEnhancer = 3;
inline constexpr int64_t kZTModelTypeYolo = 4;
inline constexpr int64_t kZTModelTypeInterpolation = 5;
inline constexpr int64_t kZTModelTypeHDR = 6;

class CocoaModelKey {
 public:
  CocoaModelKey(std::shared_ptr<ModelKey> key, std::string category);

  std::shared_ptr<ModelKey> c_modelkey() const { return key_; }
  ImageAIPlatform platform() const { return key_ ? key_->Platform() : ONNXRuntime; }
  std::string modelKey() const { return key_ ? key_->Key() : std::string(); }
  int32_t modelInWidth() const { return key_ ? key_->ModelInWidth() : 0; }
  int32_t modelInHeight() const { return key_ ? key_->ModelInHeight() : 0; }
  int32_t modelScaleRatio() const { return key_ ? key_->ModelScaleRatio() : 0; }
  int32_t gpuIndex() const { return key_ ? key_->GpuIndex() : 0; }
  ImageAIMemory memoryInfo() const { return key_ ? key_->MemoryInfo() : ImageAIMemory{}; }

  // From the category alone; an unknown category answers kZTModelTypeUnknown with an error line.
  int64_t type() const;
  void setType(int64_t type) { storedType_ = type; }
  const std::string& categoryString() const { return category_; }

 private:
  std::shared_ptr<ModelKey> key_;
  const std::string category_;
  int64_t storedType_ = 0;  // kept, never answered: type() follows the category
};

class CocoaModelInfoJsonFile {
 public:
  // Null, with an error line, when the catalogue breaks the format or a path is empty.
  static std::shared_ptr<CocoaModelInfoJsonFile> Create(const std::string& path, const std::string& folder);

  std::shared_ptr<MacModelInfoJson> c_modelJsonFile() const { return catalogue_; }
  const std::string& path() const { return path_; }
  const std::string& folder() const { return folder_; }

 private:
  CocoaModelInfoJsonFile() = default;

  std::shared_ptr<MacModelInfoJson> catalogue_;
  std::string path_;
  std::string folder_;
};
