/*
 * Keeps a catalogue of models, picks one for a request, loads it into its platform's back-end and
 * runs inferences on it. Back-ends must be registered before InitModelInfo, which throws without
 * them; the catalogue then serves GetModelKey, whose key reaches LoadModel inside a ModelSource.
 * The inference calls take the current key's back-end and run it after letting go of mutex_, so
 * that an abort or a getter need not wait for a long run. A failing back-end's text ends up in
 * lastError_. Callers must keep loads, releases and inferences from overlapping, since back-ends
 * promise no thread safety.
 */
#include "common/ImageAI/ImageAI.h"

#include <algorithm>
#include <set>
#include <sstream>

#include "Base/BVException.h"
#include "Base/CTimer.h"
#include "Base/LogSink.h"
#include "Base/StringUtils.h"
#include "common/ImageAI/ModelFile.h"
#include "common/ImageAI/ModelInfo.h"
#include "common/ImageAI/ModelSource.h"
#include "common/ImageAI/ProcessingLog.h"
#include "common/ImageAI/VideoAICache.h"
#include "common/ImageAI/ai_interface/AIInterface.h"
#include "common/ImageAIEffects/VideoAIEffect.h"

namespace {

// Serialises every named-tensor inference of the process, whichever ImageAI runs it.
std::mutex& InferenceLock() {
  // A function-local static is built on first use, even when two threads arrive together, and is
  // shared by separate ImageAI objects, which a member mutex would not be.
  static std::mutex lock;
  return lock;
}

// Logs before throwing, so the message survives even if a caller swallows the exception. File and
// line are those of this helper; the function name passed in is what tells the callers apart.
// Being noreturn, it may end a function that has to return a value.
[[noreturn]] void Fail(const std::string& message, const char* function) {
  LogPrint(LOG_ERR, __FILE__, __LINE__, "%s", message.c_str());
  throw BVException(message, function, __FILE__, __LINE__);
}

std::string PlatformName(ImageAIPlatform platform) { return ImageAIPlatformName(platform); }

// The three variants count as one where GetModelKey settles the device number.
bool IsTensorRT(ImageAIPlatform platform) {
  return platform == TensorRT || platform == TensorRT_V10 || platform == TensorRT_V10_Compatible;
}

// Reads the leading number and ignores what follows it: "640" gives 640, "640p" also gives 640,
// and text without a leading number gives 0.
int ReadDecimal(const std::string& text) {
  std::istringstream stream(text);
  int value = 0;
  stream >> value;
  return value;
}

}  // namespace

// Built on first use and destroyed at process exit. The constructor stays usable on its own, so
// further instances with their own back-ends can exist beside this one.
ImageAI& ImageAI::Instance() {
  static ImageAI instance;
  return instance;
}

ImageAI::ImageAI() = default;

ImageAI::~ImageAI() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // The key goes first, then the back-ends drop their networks, and the source goes last, because
  // a loaded network may still point into the bytes of its files.
  currentKey_ = ModelKey();
  for (auto& [platform, module] : platforms_) {
    if (!module->inference) continue;
    module->inference->ReleaseModel();
    if (module->destroy) module->destroy(module->inference.get());
  }
  currentSource_.reset();
}

// ---------------------------------------------------------------------------------------------
// Back-ends

void ImageAI::LoadInferenceLibraries(const std::vector<ImageAIPlatform>&) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Runs once: a later call, or one made after AddInference has registered a back-end, changes
  // nothing.
  if (!platforms_.empty()) return;
  // The platforms argument is not read; these four are tried in this order.
  for (ImageAIPlatform platform : {ONNXRuntime, CoreML, OpenVINO, OpenVINO_IR}) {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "Loading AI Platform: %s ...", PlatformName(platform).c_str());
    std::shared_ptr<IImageAIInference> inference;
    switch (platform) {
      case ONNXRuntime: inference = CreateInferenceOnnx(); break;
      case CoreML: inference = CreateCoreMLRunner(1); break;
      case OpenVINO: inference = CreateInferenceOpenVINO(); break;
      case OpenVINO_IR: inference = CreateInferenceOpenVINOIR(); break;
      default: break;
    }
    // A factory that answers null just leaves its platform out. AddInference takes mutex_ again,
    // which works because the mutex is recursive.
    if (inference) AddInference(platform, std::move(inference));
  }
  // Missing back-ends are tolerated one by one; having none at all is an error, since no model
  // could then be loaded.
  if (platforms_.empty()) Fail("Load Inference Library Failed.", "LoadInferenceLibraries");
  LogPrint(LOG_INFO, __FILE__, __LINE__, "[ImageAI]Loading Inference Libraries Finished.");
}

bool ImageAI::AddInference(ImageAIPlatform platform, std::shared_ptr<IImageAIInference> inference) {
  if (!inference) return false;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // The first back-end of a platform stays. A second one is refused with false and dropped with
  // its pointer, so a model already loaded in the first is not disturbed.
  if (platforms_.count(platform) != 0) return false;
  auto module = std::make_shared<PlatformModule>();
  module->platform = platform;
  module->inference = std::move(inference);
  platforms_.emplace(platform, std::move(module));
  return true;
}

// Stores the defaults that GetModelKey falls back on: the platform when the caller lists none,
// device and GPU index for kPreferredDevice, and the memory figures when the caller's hostTotal is
// 0. Nothing is loaded or checked here, so a platform without a back-end is accepted.
void ImageAI::SetPriorityPlatform(ImageAIPlatform platform, int32_t device, int32_t gpuIndex,
                                  const ImageAIMemory& memory) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  priorityPlatform_ = platform;
  priorityDevice_ = device;
  priorityGpuIndex_ = gpuIndex;
  priorityMemory_ = memory;
  LogPrint(LOG_INFO, __FILE__, __LINE__, "[ImageAI] Set priority platform: %s", PlatformName(platform).c_str());
}

int32_t ImageAI::GetPriorityDevice() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return priorityDevice_;
}

int32_t ImageAI::GetPriorityGpuIndex() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return priorityGpuIndex_;
}

ImageAIMemory ImageAI::GetPriorityMemory() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return priorityMemory_;
}

// ---------------------------------------------------------------------------------------------
// Catalogue

void ImageAI::InitModelInfo(const std::map<std::string, std::map<ImageAIPlatform, ImageAIModelInfo>>& infos) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Back-ends come first: LoadInferenceLibraries or AddInference must have registered at least
  // one.
  if (platforms_.empty()) Fail("None module is loading successfully.", "InitModelInfo");
  LogPrint(LOG_INFO, __FILE__, __LINE__, "[ImageAI]Initializing Models ...");

  if (infos.empty()) Fail("Init ImageAI with empty model info.", "InitModelInfo");
  std::vector<std::string> categories;
  // This first pass only checks and touches no member, so input refused here leaves the former
  // catalogue in place. Each entry must repeat the category and platform it is filed under,
  // because lookups later return the entry's own fields and tell a hit by its non-empty category.
  for (const auto& [category, byPlatform] : infos) {
    if (byPlatform.empty()) Fail(StringFormat("Init ImageAI with empty platform: %s", category.c_str()), "InitModelInfo");
    for (const auto& [platform, entry] : byPlatform) {
      if (entry.category != category || entry.category.empty()) Fail("Check category failed.", "InitModelInfo");
      // Platform codes run from 0 to 7.
      if (entry.platform != platform || entry.platform < 0 || entry.platform > 7) {
        Fail(StringFormat("Check platform failed: %s", category.c_str()), "InitModelInfo");
      }
      if (!entry.info) Fail(StringFormat("Init ImageAI with empty model info: %s", category.c_str()), "InitModelInfo");
    }
    categories.push_back(category);
  }

  modelInfos_ = infos;
  categories_ = std::move(categories);
  // Ends the life of pointers handed out by PeekValidParams, unless an InnerModelInfo copy still
  // shares the list.
  validParamsLists_.clear();

  for (const auto& [category, byPlatform] : modelInfos_) {
    for (const auto& [platform, entry] : byPlatform) {
      LogPrint(LOG_INFO, __FILE__, __LINE__, "InitModels: %s, %s", category.c_str(), PlatformName(platform).c_str());
      const std::vector<std::string>& options = entry.info->GetOptions();
      // The input size counts as an option only in last place, since it is cut off the end of the
      // model name below.
      const bool hasResolution = !options.empty() && options.back() == "resolution";
      std::vector<std::string> keys = entry.info->GetModelNames();
      LogPrint(LOG_INFO, __FILE__, __LINE__, "key vec count: %d", static_cast<int>(keys.size()));

      // Models that differ only in their input size share one option combination.
      std::set<std::string> baseKeys;
      for (const std::string& key : keys) {
        // With options {scale, mode, resolution}, the names "x2_fast_640x360" and
        // "x2_fast_1280x720" are both cut at their last underscore and leave one entry, "x2_fast".
        // A name that is nothing but a size has no underscore and leaves the empty string.
        if (hasResolution && HasResolutionSuffix(key)) {
          size_t cut = key.rfind('_');
          baseKeys.insert(cut == std::string::npos ? std::string() : key.substr(0, cut));
        } else {
          baseKeys.insert(key);
        }
      }

      std::shared_ptr<std::vector<ModelParams>>& list = validParamsLists_[category][platform];
      if (!list) list = std::make_shared<std::vector<ModelParams>>();
      // The size was cut off, so it is not counted: three options ending in "resolution" call for
      // two parts, and "x2_fast" splits into exactly x2 and fast.
      const size_t expected = options.size() - (hasResolution ? 1 : 0);
      // The set is sorted and free of duplicates, so the list gets each combination once, in text
      // order whatever the order of the model names.
      for (const std::string& base : baseKeys) {
        std::vector<std::string> parts;
        SplitString(base, "_", parts);
        if (parts.size() != expected) Fail("ImageAI Error: Model info params confilict.", "InitModelInfo");
        ModelParams params;
        params.category = category;
        for (size_t i = 0; i < parts.size(); ++i) {
          std::vector<std::string> allowed = entry.info->GetParameters(options[i]);
          // Parts are matched to options by position alone, so a value containing an underscore or
          // options in another order would shift them. Checking each part against the allowed
          // values of its option catches such a mismatch at start-up instead of at model choice.
          if (std::find(allowed.begin(), allowed.end(), parts[i]) == allowed.end()) {
            Fail("ImageAI Error: Model info params confilict.", "InitModelInfo");
          }
          params.options[options[i]] = parts[i];
        }
        list->push_back(std::move(params));
      }
      // A category without a single usable model is refused here, so lists found later hold at
      // least one combination.
      if (list->empty()) {
        Fail(StringFormat("Image AI Init Error: None valid models for category %s", category.c_str()),
             "InitModelInfo");
      }
    }
  }
}

// Looks up one category on one platform. A miss is ordinary and gives an entry with an empty
// category and null pointers, after a warning in the log; only a catalogue that was not set up
// throws. The result shares the model info and the list instead of copying them, so it stays
// usable after mutex_ is released.
InnerModelInfo ImageAI::GetInnerModelInfo(const std::string& category, ImageAIPlatform platform) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!IsCatalogueInitedLocked()) Fail("ImageAI is not inited", "GetInnerModelInfo");
  auto byCategory = modelInfos_.find(category);
  if (byCategory == modelInfos_.end()) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "ImageAI found none category: %s", category.c_str());
    return {};
  }
  auto entry = byCategory->second.find(platform);
  if (entry == byCategory->second.end()) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "ImageAI found none platform: %s, %s", category.c_str(),
             PlatformName(platform).c_str());
    return {};
  }
  auto validByCategory = validParamsLists_.find(category);
  if (validByCategory == validParamsLists_.end()) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "ImageAI found none valid category: %s", category.c_str());
    return {};
  }
  auto valid = validByCategory->second.find(platform);
  if (valid == validByCategory->second.end()) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "ImageAI found none valied model info: %s", category.c_str());
    return {};
  }
  return InnerModelInfo{entry->second.category, entry->second.platform, entry->second.info, valid->second};
}

// Tries the platforms in the caller's order, or the priority platform when the list is empty, and
// then ONNX Runtime as the last resort. With an empty list and CoreML as priority the order is
// CoreML, ONNXRuntime. Unlike the lookup for one platform, it throws when nothing matches.
InnerModelInfo ImageAI::GetInnerModelInfo(const std::string& category, const std::vector<ImageAIPlatform>& platforms) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::vector<ImageAIPlatform> order = platforms;
  // Only an empty list brings in the priority platform; a caller that names platforms gets those
  // and ONNX Runtime.
  if (order.empty()) order.push_back(priorityPlatform_);
  order.push_back(ONNXRuntime);
  for (ImageAIPlatform platform : order) {
    InnerModelInfo found = GetInnerModelInfo(category, platform);
    if (!found.category.empty()) return found;
  }
  Fail(StringFormat("ImageAI found none InnerModelInfo: %s", category.c_str()), "GetInnerModelInfo");
}

// Lists the input sizes for which a model with these option values exists. It builds the model
// name with a placeholder where the size belongs, puts in each catalogued resolution and keeps
// those whose full name is a known model. An empty result means that the model has no choice of
// size, and GetModelKey then leaves the size out of the name.
std::vector<std::pair<int32_t, int32_t>> ImageAI::GetResolutionVec(ImageAIPlatform, const ModelInfo& info,
                                                                   const ModelParams& params) {
  std::vector<std::pair<int32_t, int32_t>> sizes;
  const std::vector<std::string>& options = info.GetOptions();
  if (options.empty()) {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "[ImageAI] GetResolutionVec: empty options");
    return sizes;
  }
  std::vector<std::string> keys = info.GetModelNames();
  if (keys.empty()) {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "[ImageAI] GetResolutionVec: empty keys");
    return sizes;
  }
  static const std::string kPlaceholder = "resolution_placeholder";
  std::string pattern;
  // Option order decides the name. Options {scale, mode, resolution} with x2 and fast give
  // "x2_fast_resolution_placeholder".
  for (const std::string& option : options) {
    if (!pattern.empty()) pattern += "_";
    if (option == "resolution") {
      pattern += kPlaceholder;
      continue;
    }
    auto value = params.options.find(option);
    if (value == params.options.end()) Fail("Params has none option from modelinfo", "GetResolutionVec");
    pattern += value->second;
  }
  for (const std::string& resolution : info.GetParameters("resolution")) {
    std::string key = pattern;
    ReplaceAll(kPlaceholder, resolution, key);
    // The resolution values belong to the whole platform entry, and one combination may lack some
    // of them. For x2 and fast, "640x360" is kept as (640, 360) only if "x2_fast_640x360" is a
    // model name.
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) continue;
    std::vector<std::string> pieces;
    SplitString(resolution, "x", pieces);
    if (pieces.size() != 2) Fail("resolutionStr.size() == 2", "GetResolutionVec");
    sizes.emplace_back(ReadDecimal(pieces[0]), ReadDecimal(pieces[1]));
  }
  std::string line = "[ImageAI] GetResolutionVec:";
  for (const auto& [width, height] : sizes) line += StringFormat(" [%dx%d]", width, height);
  LogPrint(LOG_INFO, __FILE__, __LINE__, "%s", line.c_str());
  return sizes;
}

// Tells which platform a model choice would land on, with the same fallback to ONNX Runtime; it
// throws when the category has no entry on the platforms tried.
ImageAIPlatform ImageAI::GetModelPlatform(const std::string& category, const std::vector<ImageAIPlatform>& platforms) {
  return GetInnerModelInfo(category, platforms).platform;
}

// Null when the category has no entry on exactly this platform; there is no fallback to another
// one.
std::shared_ptr<ModelInfo> ImageAI::GetModelInfo(const std::string& category, ImageAIPlatform platform) {
  return GetInnerModelInfo(category, platform).info;
}

const std::vector<ModelParams>* ImageAI::PeekValidParams(const std::string& category, ImageAIPlatform platform) {
  // The catalogue keeps the list alive until the next InitModelInfo.
  return GetInnerModelInfo(category, platform).validParams.get();
}

std::vector<std::string> ImageAI::GetCategories() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // In the text order of the catalogue map, copied so the caller needs no lock.
  return categories_;
}

bool ImageAI::HasCategory(const std::string& category) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return std::find(categories_.begin(), categories_.end(), category) != categories_.end();
}

std::vector<std::string> ImageAI::GetModelOptions(const std::string& category, ImageAIPlatform platform) {
  // The local entry shares ownership of the model info, so reading it after the lookup has
  // released mutex_ holds up even if another thread replaces the catalogue.
  InnerModelInfo entry = GetInnerModelInfo(category, platform);
  if (!entry.info) return {};
  return entry.info->GetOptions();
}

std::vector<std::string> ImageAI::GetOptionValues(const std::string& category, ImageAIPlatform platform,
                                                  const std::string& option) {
  InnerModelInfo entry = GetInnerModelInfo(category, platform);
  if (!entry.info) return {};
  return entry.info->GetParameters(option);
}

int ImageAI::GetOptionValueIndex(const std::string& category, ImageAIPlatform platform, const std::string& option,
                                 const std::string& value) {
  InnerModelInfo entry = GetInnerModelInfo(category, platform);
  if (!entry.info) return 0;
  std::vector<std::string> values = entry.info->GetParameters(option);
  auto found = std::find(values.begin(), values.end(), value);
  return found == values.end() ? -1 : static_cast<int>(found - values.begin());
}

bool ImageAI::HasOptionValue(const std::string& category, ImageAIPlatform platform, const std::string& option,
                             const std::string& value) {
  return GetOptionValueIndex(category, platform, option, value) >= 0;
}

bool ImageAI::IsModelParamsValid(const ModelParams& params) {
  // The empty list means the priority platform, then ONNX Runtime. An unknown category therefore
  // throws here and does not answer false.
  return GetInnerModelInfo(params.category, std::vector<ImageAIPlatform>{}).IsModelValid(params);
}

bool ImageAI::IsModelKeyValid(const ModelKey& key) {
  // The key is tested on its own platform without fallback: a key made for CoreML is not made
  // valid by an ONNX model with the same options.
  InnerModelInfo entry = GetInnerModelInfo(key.Catgory(), key.Platform());
  return key.Platform() == entry.platform && entry.IsModelValid(key.ModelParams());
}

// ---------------------------------------------------------------------------------------------
// Model choice

ModelKey ImageAI::GetModelKey(std::shared_ptr<VideoAIEffect> chooser, const ModelParams& params,
                              const PairF& wantedSize, const ImageAIMemory& memory) {
  // The sentinel device and the empty list leave device and platform to the values set by
  // SetPriorityPlatform.
  return GetModelKey(std::move(chooser), params, wantedSize, memory, kPreferredDevice, {});
}

ModelKey ImageAI::GetModelKey(std::shared_ptr<VideoAIEffect> chooser, const ModelParams& params,
                              const PairF& wantedSize, int32_t device, const ImageAIMemory& memory) {
  return GetModelKey(std::move(chooser), params, wantedSize, memory, device, {});
}

// Turns option values into the key of one catalogued model: fill in defaults, check the options,
// find the platform entry, let the chooser pick an input size, then join the parts in option order
// and look the name up. Bad parameters or an unknown name give an empty key, while a category
// without any entry or a missing option throws.
ModelKey ImageAI::GetModelKey(std::shared_ptr<VideoAIEffect> chooser, const ModelParams& params,
                              const PairF& wantedSize, const ImageAIMemory& memory, int32_t device,
                              const std::vector<ImageAIPlatform>& platforms) {
  ImageAIMemory chooserMemory = memory;
  int32_t gpuIndex = 0;
  // A hostTotal of 0 stands for "not measured" and brings in the stored memory figures. Figures
  // supplied together with kPreferredDevice are stored as the new priority memory, so later calls
  // without figures use them.
  if (memory.hostTotal == 0 || device == kPreferredDevice) {
    // Held across reading and writing the priority values, so another thread cannot change them in
    // between. SetPriorityPlatform locks again, which the recursive mutex allows.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (memory.hostTotal == 0) chooserMemory = priorityMemory_;
    SetPriorityPlatform(priorityPlatform_, priorityDevice_, priorityGpuIndex_, chooserMemory);
    if (device == kPreferredDevice) {
      device = priorityDevice_;
      gpuIndex = priorityGpuIndex_;
    }
  }

  std::string line = "[ImageAI] Get model key:";
  for (const auto& [name, value] : params.options) line += " [" + name + ":" + value + "]";
  LogPrint(LOG_INFO, __FILE__, __LINE__, "%s", line.c_str());

  if (!IsModelParamsValid(params)) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "[ImageAI] Get model key: Invalid params.");
    return ModelKey();
  }
  InnerModelInfo entry = GetInnerModelInfo(params.category, platforms);
  // For TensorRT the chooser gets a GPU number, and a negative index becomes 0. This number goes
  // no further than the chooser, because the key below carries -1 for these platforms.
  if (IsTensorRT(entry.platform)) device = std::max(gpuIndex, 0);
  if (!entry.info) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "[ImageAI] GetModelKey: None platform models.");
    return ModelKey();
  }
  LogPrint(LOG_INFO, __FILE__, __LINE__, "[ImageAI] Get model key: %s", PlatformName(entry.platform).c_str());

  std::vector<std::pair<int32_t, int32_t>> sizes = GetResolutionVec(entry.platform, *entry.info, params);
  // Both stay -1 when there is no chooser. That is fine for a model without sizes, but one that
  // has sizes then fails the size check below.
  int width = -1;
  int height = -1;
  if (chooser) {
    ImageAIPlatform platform = entry.platform;
    // Called without mutex_ held, so the effect may take its time or call back into this object
    // without blocking other threads.
    chooser->CalculateTileSize(params, wantedSize, sizes, &platform, device, &chooserMemory, false, &width, &height);
  }

  const std::vector<std::string>& options = entry.info->GetOptions();
  if (options.empty()) LogPrint(LOG_ERR, __FILE__, __LINE__, "[ImageAI] GetModelKey: Empty Options");
  std::string text;
  for (const std::string& option : options) {
    std::string part;
    if (option == "resolution") {
      // A combination without sizes has a name without a size part: x2 and fast give just
      // "x2_fast".
      if (sizes.empty()) continue;
      if (width < 1 || height < 1) Fail("ImageAI Error: wrong size.", "GetModelKey");
      // Must match the catalogue's spelling, width first: 640 and 360 give "640x360", and the
      // joined name becomes "x2_fast_640x360".
      part = std::to_string(width) + "x" + std::to_string(height);
    } else {
      auto value = params.options.find(option);
      if (value == params.options.end()) Fail("Params has none option from modelinfo", "GetModelKey");
      part = value->second;
    }
    if (!text.empty()) text += "_";
    text += part;
  }

  std::vector<std::string> keys = entry.info->GetModelNames();
  // The exact match also guards against a chooser that returns a size outside the list it was
  // given; such a name is no known model and ends in an empty key.
  if (std::find(keys.begin(), keys.end(), text) == keys.end()) {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "[ImageAI] GetModelKey: ");
    return ModelKey();
  }
  // Only Core ML reads a device index; every other back-end gets -1.
  ModelKey key(params.category, text, width, height, params.Scale(), params,
               entry.platform == CoreML ? device : -1, memory, entry.platform);
  LogPrint(LOG_INFO, __FILE__, __LINE__, "[ImageAI] GetModelKey: %s", text.c_str());
  return key;
}

// Moves a model source to another device number. When the key already carries that number, nothing
// changes. Otherwise the caller's pointer gets a new ModelSource around the same ModelFile, so
// other holders of the old source keep their key. False only for a null source.
bool ImageAI::RetargetModelSource(std::shared_ptr<ModelSource>& source, int32_t device) {
  if (!source) return false;
  ModelKey key = source->Key();
  if (key.GpuIndex() == device) return true;
  ModelKey retargeted = GetModelKey(nullptr, key.ModelParams(), PairF(key.ModelInWidth(), key.ModelInHeight()),
                                    device, key.MemoryInfo());
  source = std::make_shared<ModelSource>(retargeted, source->File());
  return true;
}

// ---------------------------------------------------------------------------------------------
// Loading

bool ImageAI::LoadModel(std::shared_ptr<ModelSource> source) {
  if (!source) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Loading Model with empty ModelSource.");
    return false;
  }
  std::shared_ptr<ModelFile> file = source->File();
  if (!file) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "UI Error: Model file is invalid.");
    return false;
  }
  const ModelKey key = source->Key();
  std::shared_ptr<IImageAIInference> inference;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Asking for the model that is already loaded costs only this comparison, so callers can call
    // LoadModel before every piece of work.
    if (key == currentKey_) return true;
    auto module = platforms_.find(key.Platform());
    if (module == platforms_.end() || !module->second->inference) {
      LogPrint(LOG_ERR, __FILE__, __LINE__, "Invalid platform: %s", PlatformName(key.Platform()).c_str());
      return false;
    }
    inference = module->second->inference;
  }
  // Done before loading, so that the old and the new model are not held at once. It also empties
  // currentKey_, so an inference call made during the load finds no model and answers false.
  ReleaseModel();
  LogPrint(LOG_INFO, __FILE__, __LINE__, "[ImageAI]LoadModel: %s", key.Describe().c_str());

  bool loaded = false;
  std::string error;
  const int64_t startMs = NowMilliseconds();
  try {
    // These entries hold bare pointers into the ModelFile. The local file pointer keeps it alive
    // during the load, and currentSource_ takes over once the load has succeeded.
    std::vector<IImageAIInference::File> files;
    for (const std::string& name : file->GetFileNames()) {
      ModelFile::Bytes bytes = file->GetModelFile(name);
      LogPrint(LOG_INFO, __FILE__, __LINE__, "[ImageAI]%s Storage Size: %lld", name.c_str(),
               static_cast<long long>(bytes.second));
      files.push_back(IImageAIInference::File{name, bytes.first, bytes.second});
    }
    loaded = inference->LoadModel(files, key.GpuIndex(), 3);
    // Read right after the failing call, as a back-end keeps only its latest text.
    if (!loaded) error = inference->GetLastError();
  } catch (const std::exception& e) {
    // A model file that cannot deliver its bytes fails the load like a back-end would.
    error = e.what();
  }
  const long long elapsedMs = static_cast<long long>(NowMilliseconds() - startMs);
  // The temporary string behind c_str() lives until the LogPrint call ends, so building the text
  // inside the argument list is enough.
  LogPrint(LOG_INFO, __FILE__, __LINE__, "[ImageAI]Loaded Model %s%s, Duration:%lldms",
           loaded ? "Successfully" : "Failed", loaded ? "" : (", Error: " + error).c_str(), elapsedMs);

  ProcessingLog& processingLog = ProcessingLog::Instance();
  if (loaded) {
    processingLog.SendMessage("Model loading completed: " + key.String(), 1);
  } else {
    processingLog.SendMessage("Model loading failed: " + key.String() + ". Error: " + error, 3);
  }
  processingLog.SetModelInfo(key);

  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (loaded) {
    // Set only now, since a key in place tells the inference calls that the back-end is ready.
    currentKey_ = key;
    currentSource_ = std::move(source);
  } else {
    // Clears whatever a half-finished load left in the back-end. It locks mutex_ a second time on
    // this thread, which the recursive mutex permits.
    ReleaseModel();
  }
  // Written after the release; a successful load stores an empty text and so wipes an earlier
  // error.
  lastError_ = error;
  return loaded;
}

void ImageAI::ReleaseModel() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Cleared before the back-ends let go, so the key does not name a model that is already gone.
  currentKey_ = ModelKey();
  for (auto& [platform, module] : platforms_) {
    const int64_t startMs = NowMilliseconds();
    // Each registered back-end is asked, not just the current one; for one without a model the
    // call does nothing.
    if (module->inference) module->inference->ReleaseModel();
    LogPrint(LOG_INFO, __FILE__, __LINE__, "[ImageAI]ReleaseModel %s Successfully, Duration: %lldms",
             PlatformName(platform).c_str(), static_cast<long long>(NowMilliseconds() - startMs));
  }
  // Only now may the bytes go: the back-ends held pointers into them.
  currentSource_.reset();
  LogPrint(LOG_INFO, __FILE__, __LINE__, "[ImageAI]Released Model.");
  ProcessingLog::Instance().SendMessage("Released Model.", 0);
}

std::string ImageAI::GetLastError() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return lastError_;
}

ModelKey ImageAI::GetCurrentModelKey(ImageAIPlatform* platform) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // With no model loaded, this is the platform of an empty key; test the key's text before relying
  // on it.
  if (platform) *platform = currentKey_.Platform();
  return currentKey_;
}

// ---------------------------------------------------------------------------------------------
// Inference

std::shared_ptr<IImageAIInference> ImageAI::CurrentInference(ModelKey& key, const char* noModelText) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto module = platforms_.find(currentKey_.Platform());
  if (currentKey_.Key().empty() || module == platforms_.end() || !module->second->inference) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "%s", noModelText);
    return nullptr;
  }
  key = currentKey_;
  return module->second->inference;
}

void ImageAI::AbortInference() {
  // Can be taken while an inference runs, because the inference calls let go of mutex_ before they
  // enter the back-end. Since the running one is not known here, each back-end is told; an idle
  // one ignores it.
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (const auto& [platform, module] : platforms_)
    if (module && module->inference) module->inference->AbortInference();
}

// The caller holds mutex_ and has already fetched the text from the back-end. The log line adds
// the current model, which tells failures of different models apart.
void ImageAI::RecordInferenceErrorLocked(const std::string& error) {
  lastError_ = error;
  LogPrint(LOG_ERR, __FILE__, __LINE__, "[ImageAI]inference error: %s, %s", error.c_str(),
           currentKey_.Describe().c_str());
}

bool ImageAI::DoInference(std::vector<IImageAIInference::Data>* inputs,
                          std::vector<IImageAIInference::Data>* outputs) {
  ModelKey key;
  std::shared_ptr<IImageAIInference> inference = CurrentInference(key, "[ImageAI]DoInference Error: No model.");
  if (!inference || !inputs || !outputs) return false;

  ProcessingLog::Instance().StartTime(ProcessingLog::Inference);
  std::shared_ptr<CTimer> timer;
  // The watchdog is used up by this one call, whether the inference succeeds or fails. The timer
  // is created before the lock below is taken, so time spent waiting for another inference counts
  // towards its interval.
  if (std::shared_ptr<InferenceWatchdog> watchdog = TakeInferenceWatchdog(key.Platform(), key.Catgory())) {
    timer = CTimer::Create(watchdog->callback, watchdog->intervalMs, true, 0);
  }
  bool ok = false;
  {
    // The block ends the lock right after the run, so the timer and error handling below do not
    // hold up other inferences.
    std::lock_guard<std::mutex> lock(InferenceLock());
    ok = inference->DoInference(*inputs, *outputs);
  }
  // Stops the timer as soon as the back-end returns, before the result is handled, so that a
  // finished inference does not go on to raise the alarm.
  if (timer) timer->Interrupt();
  if (ok) {
    ProcessingLog::Instance().EndTime(ProcessingLog::Inference);
    return true;
  }
  std::string error = inference->GetLastError();
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  RecordInferenceErrorLocked(error);
  return false;
}

// Image form with the caller's output buffer. It takes neither InferenceLock nor the watchdog,
// which belong to the named-tensor form, and reports start, duration and result to the processing
// log as well.
bool ImageAI::DoInference(uint32_t width, uint32_t height, const float* input,
                          const IImageAIInference::OutputDescription* description, uint32_t outWidth,
                          uint32_t outHeight, float* output) {
  ModelKey key;
  std::shared_ptr<IImageAIInference> inference = CurrentInference(key, "DoInference Error: Model Released");
  if (!inference) return false;
  ProcessingLog& processingLog = ProcessingLog::Instance();
  processingLog.SendMessage("Start inference.", 0);
  LogPrint(LOG_INFO, __FILE__, __LINE__, "[ImageAI]%s", "Start inference.");

  const int64_t startMs = NowMilliseconds();
  bool ok = inference->DoInference(width, height, input, description, outWidth, outHeight, output);
  const long long elapsedMs = static_cast<long long>(NowMilliseconds() - startMs);
  // Fetched before the messages are built, as both logs and lastError_ use the same text.
  std::string error = ok ? std::string() : inference->GetLastError();
  std::string text = std::string("Inference ") + (ok ? "Successfully" : "Failed") +
                     ", Duration: " + std::to_string(elapsedMs) + (ok ? "" : ", Error: " + error);
  processingLog.SendMessage(text, ok ? 0 : 3);
  // The text starts with "Inference", so the prefix makes it read "DoInference Successfully" or
  // "DoInference Failed".
  LogPrint(LOG_INFO, __FILE__, __LINE__, "[ImageAI]Do%s", text.c_str());
  if (!ok) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    RecordInferenceErrorLocked(error);
    processingLog.SendMessage("Inference failed: " + currentKey_.String() + ". Error: " + error, 3);
  }
  return ok;
}

// Image form in which the back-end supplies the output buffer. The pointer written to output
// belongs to the back-end and ends with its next inference or release, so the caller must use or
// copy the data before then.
bool ImageAI::DoInference(uint32_t width, uint32_t height, const float* input, float** output,
                          int64_t* elementCount, int64_t* dim1, int64_t* dim2) {
  ModelKey key;
  std::shared_ptr<IImageAIInference> inference = CurrentInference(key, "DoInference Error: Model Released");
  if (!inference) return false;
  bool ok = inference->DoInference(width, height, input, output, elementCount, dim1, dim2);
  if (!ok) {
    std::string error = inference->GetLastError();
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    RecordInferenceErrorLocked(error);
  }
  return ok;
}

uint32_t ImageAI::GetInputShape(uint32_t index, int64_t* d0, int64_t* d1, int64_t* d2, int64_t* d3, int64_t* d4) {
  ModelKey key;
  std::shared_ptr<IImageAIInference> inference = CurrentInference(key, "DoInference Error: Model Released");
  // Rank 0 means that no model is loaded; the dimension pointers are then left unwritten.
  if (!inference) return 0;
  LogPrint(LOG_INFO, __FILE__, __LINE__, "[ImageAI]DoInference GetInputShape");
  return inference->GetInputShape(index, d0, d1, d2, d3, d4);
}

uint32_t ImageAI::GetOutputShape(uint32_t index, int64_t* d0, int64_t* d1, int64_t* d2, int64_t* d3, int64_t* d4) {
  ModelKey key;
  std::shared_ptr<IImageAIInference> inference = CurrentInference(key, "DoInference Error: Model Released");
  if (!inference) return 0;
  LogPrint(LOG_INFO, __FILE__, __LINE__, "[ImageAI]DoInference GetOutputShape");
  return inference->GetOutputShape(index, d0, d1, d2, d3, d4);
}

// ---------------------------------------------------------------------------------------------
// Cache holder and watchdog

std::shared_ptr<VideoAICache> ImageAI::LockVideoAICache() {
  // The lock stays held after the return, until UnlockVideoAICache on the same thread. The mutex
  // is recursive, so one thread may nest these calls, but each lock needs its own unlock.
  cacheMutex_.lock();
  if (!videoAICache_) videoAICache_ = std::make_shared<VideoAICache>();
  return videoAICache_;
}

void ImageAI::UnlockVideoAICache() { cacheMutex_.unlock(); }

void ImageAI::ResetVideoAICache() {
  // Waits while another thread holds the cache locked. A pointer obtained earlier keeps the old
  // cache alive; the next LockVideoAICache makes a new one.
  std::lock_guard<std::recursive_mutex> lock(cacheMutex_);
  videoAICache_.reset();
}

void ImageAI::SetInferenceWatchdog(std::shared_ptr<InferenceWatchdog> watchdog) {
  // Has a mutex of its own, apart from mutex_. Only one watchdog can be pending, so a second call
  // before the next matching inference replaces the first.
  std::lock_guard<std::mutex> lock(watchdogMutex_);
  pendingWatchdog_ = std::move(watchdog);
}

std::shared_ptr<InferenceWatchdog> ImageAI::TakeInferenceWatchdog(ImageAIPlatform platform,
                                                                  const std::string& category) {
  std::lock_guard<std::mutex> lock(watchdogMutex_);
  // A watchdog meant for another model stays pending until an inference of its platform and
  // category comes along.
  if (!pendingWatchdog_ || pendingWatchdog_->platform != platform || pendingWatchdog_->category != category) {
    return nullptr;
  }
  // The move empties the member, which disarms the watchdog for later inferences; returning a copy
  // would leave it pending and arm it again each time.
  return std::move(pendingWatchdog_);
}

// Acts on the process-wide instance only; a model loaded in a separately built ImageAI stays
// loaded.
void ReleaseImageAIModel() { ImageAI::Instance().ReleaseModel(); }
