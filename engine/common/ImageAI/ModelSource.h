#pragma once
// ModelSource: a model key paired with the file that yields the model's bytes. Immutable after
// construction and shared read-only between the producer, the render target and the loader.

#include <cstdint>
#include <memory>
#include <string>

#include "common/ImageAI/ModelKey.h"

class ModelFile;

class ModelSource {
 public:
  // Checks the key and the file; a rejected pair is logged at error level and throws
  // BVException with the reason, so no caller ever holds a half-built source.
  ModelSource(const ModelKey& key, std::shared_ptr<ModelFile> file);

  ModelKey Key() const { return key_; }
  std::shared_ptr<ModelFile> File() const { return file_; }

 private:
  const ModelKey key_;
  const std::shared_ptr<ModelFile> file_;
};

// The shared source of an ONNX model from the bundle's TempModels folder, made once per key text
// and kept for the process's life. Null (after an error line in the log) when the source is
// rejected, such as for a key that is no plain file name.
std::shared_ptr<ModelSource> CreateOnnxModelSource(const std::string& category, const std::string& key,
                                                   int32_t gpuIndex);
