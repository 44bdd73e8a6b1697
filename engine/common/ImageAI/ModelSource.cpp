/*
 * Pairs a model key with its file and lets no unsound pair come into being: the constructor runs
 * RejectionOf and throws on the first failing check. CreateOnnxModelSource turns that exception
 * into null and shares accepted sources through a cache guarded by its own mutex.
 */
#include "common/ImageAI/ModelSource.h"

#include <map>
#include <mutex>
#include <utility>

#include "Base/BVException.h"
#include "Base/LogSink.h"
#include "common/ImageAI/ModelFile.h"
#include "common/ImageAI/OnnxModelFile.h"

namespace {

// The first failing check, or null when the pair is sound.
const char* RejectionOf(const ModelKey& key, const std::shared_ptr<ModelFile>& file) {
  if (key.Platform() < ONNXRuntime || key.Platform() > CoreML) return "ModelSource: Invalid ModelKey.";
  if (key.Key().empty()) return "ModelSource: Invalid ModelKey String.";
  if (key.ModelScaleRatio() < 1) return "ModelSource: Wrong ModelKey Params.";
  if (HasResolutionSuffix(key.Key()) && (key.ModelInWidth() < 1 || key.ModelInHeight() < 1))
    return "ModelSource Create Error.";
  // The null test must come before the key comparison below, which dereferences file.
  if (!file || !file->IsValid()) return "ModelSource: None model file.";
  if (file->GetModelKey() != key.Key()) return "ModelSource: ModelKey confilicts with ModelFile";
  return nullptr;
}

}  // namespace

ModelSource::ModelSource(const ModelKey& key, std::shared_ptr<ModelFile> file) : key_(key), file_(std::move(file)) {
  // Works on the members, since the file parameter has already been moved from.
  if (const char* reason = RejectionOf(key_, file_)) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "%s", reason);
    throw BVException(reason, "ModelSource", __FILE__, __LINE__);
  }
}

std::shared_ptr<ModelSource> CreateOnnxModelSource(const std::string& category, const std::string& key,
                                                   int32_t gpuIndex) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<ModelSource>> cache;
  std::lock_guard<std::mutex> lock(mutex);
  auto found = cache.find(key);
  if (found != cache.end() && found->second) return found->second;
  // The input size is 0 x 0 here, so a key ending in a resolution such as "_512x512" is rejected
  // by RejectionOf.
  ModelKey modelKey(category, key, 0, 0, 1, ModelParams{}, gpuIndex, ImageAIMemory{}, ONNXRuntime);
  try {
    auto source = std::make_shared<ModelSource>(modelKey, std::make_shared<OnnxModelFile>(key));
    // Reached only by an accepted source; a failure leaves no entry, so the next call with that
    // key tries again.
    cache[key] = source;
    return source;
  } catch (const BVException&) {
    return nullptr;  // already logged by the constructor
  }
}
