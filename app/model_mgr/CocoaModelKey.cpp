/*
 * Turns a model's category string into its numeric type code, and builds the handle of a catalogue
 * so that a load failure reaches the caller as null instead of an exception.
 */
#include "model_mgr/CocoaModelKey.h"

#include "Base/LogSink.h"
#include "model_mgr/MacModelFile.h"

CocoaModelKey::CocoaModelKey(std::shared_ptr<ModelKey> key, std::string category)
    : key_(std::move(key)), category_(std::move(category)) {}

// The match is exact and case-sensitive: "InverseToneMapping" gives 6, while "inversetonemapping"
// falls through to the error line and 0.
int64_t CocoaModelKey::type() const {
  if (category_ == "video_super_resolution") return kZTModelTypeSuperResolution;
  if (category_ == "video_frame_interpolation") return kZTModelTypeInterpolation;
  if (category_ == "InverseToneMapping") return kZTModelTypeHDR;
  if (category_ == "faceenhancer") return kZTModelTypeFaceEnhancer;
  if (category_ == "yolo") return kZTModelTypeYolo;
  // A category from a newer catalogue must not stop the program.
  LogPrint(LOG_ERR, "./model_mgr", __LINE__, "unknown model category: %s", category_.c_str());
  return kZTModelTypeUnknown;
}

std::shared_ptr<CocoaModelInfoJsonFile> CocoaModelInfoJsonFile::Create(const std::string& path,
                                                                       const std::string& folder) {
  if (path.empty() || folder.empty()) {
    LogPrint(LOG_ERR, "./model_mgr", __LINE__, "model catalogue without a path or a folder");
    return nullptr;
  }
  // The constructor is private, which std::make_shared cannot reach, hence the plain new.
  std::shared_ptr<CocoaModelInfoJsonFile> file(new CocoaModelInfoJsonFile());
  try {
    // A missing file does not throw: MacModelInfoJson skips the load, so the caller gets a handle
    // over an empty catalogue, not null.
    file->catalogue_ = std::make_shared<MacModelInfoJson>(path, folder);
  } catch (const std::exception& e) {
    LogPrint(LOG_ERR, "./model_mgr", __LINE__, "%s", e.what());
    return nullptr;
  }
  file->path_ = path;
  file->folder_ = folder;
  return file;
}
