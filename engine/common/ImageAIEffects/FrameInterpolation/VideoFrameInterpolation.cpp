/*
 * Holds the settings of the frame-interpolation effect and picks the model it runs with. Init sets
 * the sizes, CurrentOperations then decides precision and working size and records the model key,
 * and SetModels accepts only a source offered under that key. The settings, sizes and model source
 * are shared state, written under the recursive processingLock_. JSON goes two ways: Serialize and
 * Unserialize carry the whole settings, while SerializeValue writes only what tells one rendering
 * from another.
 */
#include "common/ImageAIEffects/FrameInterpolation/VideoFrameInterpolation.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <rapidjson/document.h>

#include "Attribute/BlockAttribute/FitSizeWithin4096.h"
#include "Base/BVException.h"
#include "Base/CConfigurations.h"
#include "Base/HostServices.h"
#include "Base/LogSink.h"
#include "common/ImageAI/AIInferenceService.h"
#include "common/ImageAI/ImageAI.h"
#include "common/ImageAI/ModelSource.h"
#include "common/ImageAIEffects/SuperResolution/SRInferenceData.h"

namespace {

// Device memory the model needs, in MiB, for the square working sizes 128 (r + 1) on a side.
// Measured figures: they do not grow steadily and are used as they stand.
struct MemoryNeed {
  uint64_t fp32MiB;
  uint64_t fp16MiB;
};
// CheckInterpolationMemory indexes this table by r, so the number and order of the rows must match
// its loop. Row 24 (side 3200) needs more than row 25 (side 3328), so a search by memory figure
// would not work.
constexpr MemoryNeed kMemoryNeeds[32] = {
    {54, 44},       {82, 76},       {146, 130},     {255, 204},     {428, 375},     {458, 421},
    {764, 712},     {776, 724},     {1070, 781},    {1486, 1389},   {1502, 1405},   {1695, 1575},
    {2101, 1529},   {2926, 2738},   {2948, 2759},   {2971, 2782},   {3351, 3113},   {4147, 3011},
    {5784, 5416},   {5814, 5445},   {5844, 5476},   {5876, 5508},   {6620, 6153},   {6655, 6188},
    {8745, 6225},   {8270, 6007},   {11529, 10799}, {11571, 10841}, {11614, 10883}, {11658, 10928},
    {11704, 10973}, {11751, 11021},
};

// The largest working area before the effect scales down (4048 x 2048).
constexpr double kMaxWorkingPixels = 8290304.0;

// For log text alone. Codes without a case, 3 among them, and the -1 that CalculateTileSize passes
// for a null platform give "Unknown".
const char* PlatformLogName(int32_t platform) {
  switch (platform) {
    case 0: return "ONNXRuntime";
    case 1: return "ONNXRuntime_CUDA";
    case 2: return "OpenVINO";
    case 4: return "TensorRT";
    case 5: return "TensorRT_V10";
    case 6: return "TensorRT_V10_Compatible";
    case 7: return "CoreML";
    default: return "Unknown";
  }
}

bool IsTensorRTPlatform(int32_t platform) {
  return platform == TensorRT || platform == TensorRT_V10 || platform == TensorRT_V10_Compatible;
}

// Converts the device's total, not its free, memory from bytes to whole MiB, dropping any
// fraction: 8 GiB gives 8192.
uint64_t DedicatedMiB(const ImageAIMemory& memory) {
  return static_cast<uint64_t>(static_cast<double>(memory.dedicatedTotal) / 1024.0 / 1024.0);
}

// Each side is scaled, cut to an integer and rounded on its own, so the aspect ratio may shift a
// little.
PairF ScaledWorkingSize(const PairF& size, float factor) {
  return PairF(VideoFrameInterpolation::RoundUp128(static_cast<int32_t>(size.x.Value() * factor)),
               VideoFrameInterpolation::RoundUp128(static_cast<int32_t>(size.y.Value() * factor)));
}

}  // namespace

VideoFrameInterpolation::VideoFrameInterpolation(std::shared_ptr<EffectResource> resource)
    : IVideoFrameInterpolation(std::move(resource), static_cast<MediaAttribute*>(nullptr)) {
  VideoAIEffect::MarkDirty();
  // May be null; SetModels then decides the tensor mode from the platform alone.
  configuration_ = GetConfiguration();
}

VideoFrameInterpolation::~VideoFrameInterpolation() = default;

// ---------------------------------------------------------------------------------------------
// Settings

rapidjson::Value VideoFrameInterpolation::Serialize(rapidjson::Document& doc) {
  // Holding the lock throughout keeps a setter on another thread from mixing old and new values in
  // the saved object.
  std::lock_guard<std::recursive_mutex> lock(processingLock_);
  auto& allocator = doc.GetAllocator();
  rapidjson::Value object(rapidjson::kObjectType);
  object.AddMember("enable", enabled_, allocator);
  object.AddMember("SlowMotion", slowMotion_, allocator);
  // Saved as a plain number; Unserialize builds the Rational again from the double.
  object.AddMember("TargetFps", targetFps_.ToValueKey().Value(), allocator);
  object.AddMember("SlowMotionRatio", slowMotionRatio_, allocator);
  object.AddMember("SkipTransitions", skipTransitions_, allocator);
  object.AddMember("SSIMThreshold", rapidjson::Value().SetFloat(ssimThreshold_), allocator);
  object.AddMember("UseFP16", useFP16_, allocator);
  // Passing the allocator makes RapidJSON copy the text, so the document does not point into
  // style_ after it changes.
  object.AddMember("Style", rapidjson::Value(style_.c_str(), allocator), allocator);
  object.AddMember("InputSizeX", inputSize_.x.ToInt(), allocator);
  object.AddMember("InputSizeY", inputSize_.y.ToInt(), allocator);
  object.AddMember("OutputSizeX", outputSize_.x.ToInt(), allocator);
  object.AddMember("OutputSizeY", outputSize_.y.ToInt(), allocator);
  return object;
}

// A missing member keeps its current value and unknown members are ignored, so a partial object
// updates only what it names. The model source and key are not part of the JSON.
void VideoFrameInterpolation::Unserialize(const rapidjson::Value& value) {
  std::lock_guard<std::recursive_mutex> lock(processingLock_);
  // A saved task is outside input: a mistyped member is refused before anything changes rather
  // than handed to the JSON library's unchecked getters.
  if (!value.IsObject()) {
    throw BVException("the VideoFrameInterpolation settings are not a JSON object", "Unserialize", __FILE__, __LINE__);
  }
  // Pairs a member name with the RapidJSON type test it must pass. A setting read below needs a
  // row here, or its getter would run on an unchecked type.
  struct Check {
    const char* key;
    bool (rapidjson::Value::*accepts)() const;
  };
  const Check checks[] = {
      {"enable", &rapidjson::Value::IsBool},          {"SlowMotion", &rapidjson::Value::IsBool},
      {"TargetFps", &rapidjson::Value::IsNumber},     {"SlowMotionRatio", &rapidjson::Value::IsInt},
      {"SkipTransitions", &rapidjson::Value::IsBool}, {"SSIMThreshold", &rapidjson::Value::IsNumber},
      {"UseFP16", &rapidjson::Value::IsBool},         {"Style", &rapidjson::Value::IsString},
      {"InputSizeX", &rapidjson::Value::IsInt},       {"InputSizeY", &rapidjson::Value::IsInt},
      {"OutputSizeX", &rapidjson::Value::IsInt},      {"OutputSizeY", &rapidjson::Value::IsInt},
  };
  // This loop finishes before the first assignment, so a throw leaves the settings as they were.
  // IsNumber lets an integer 30 through for TargetFps, whereas a SlowMotionRatio written as 2.0 is
  // refused, since IsInt does not hold for a double.
  for (const Check& check : checks) {
    auto found = value.FindMember(check.key);
    if (found != value.MemberEnd() && !(found->value.*check.accepts)()) {
      throw BVException(std::string("the VideoFrameInterpolation setting \"") + check.key + "\" has the wrong JSON type",
                        "Unserialize", __FILE__, __LINE__);
    }
  }
  auto read = [&](const char* key, auto apply) {
    auto found = value.FindMember(key);
    if (found != value.MemberEnd()) apply(found->value);
  };
  read("enable", [&](const rapidjson::Value& v) { enabled_ = v.GetBool(); });
  read("SlowMotion", [&](const rapidjson::Value& v) { slowMotion_ = v.GetBool(); });
  read("TargetFps", [&](const rapidjson::Value& v) { targetFps_ = Rational(v.GetDouble()); });
  read("SlowMotionRatio", [&](const rapidjson::Value& v) { slowMotionRatio_ = v.GetInt(); });
  read("SkipTransitions", [&](const rapidjson::Value& v) { skipTransitions_ = v.GetBool(); });
  read("SSIMThreshold", [&](const rapidjson::Value& v) { ssimThreshold_ = v.GetFloat(); });
  read("UseFP16", [&](const rapidjson::Value& v) { useFP16_ = v.GetBool(); });
  read("Style", [&](const rapidjson::Value& v) { style_ = v.GetString(); });
  read("InputSizeX", [&](const rapidjson::Value& v) { inputSize_.x = ValueKey(v.GetInt()); });
  read("InputSizeY", [&](const rapidjson::Value& v) { inputSize_.y = ValueKey(v.GetInt()); });
  read("OutputSizeX", [&](const rapidjson::Value& v) { outputSize_.x = ValueKey(v.GetInt()); });
  read("OutputSizeY", [&](const rapidjson::Value& v) { outputSize_.y = ValueKey(v.GetInt()); });
}

// Builds the key by which renderings are compared. Sizes are left out, and so is whichever rate
// setting is not in use.
rapidjson::Value VideoFrameInterpolation::SerializeValue(rapidjson::Document& doc) {
  std::lock_guard<std::recursive_mutex> lock(processingLock_);
  auto& allocator = doc.GetAllocator();
  rapidjson::Value object(rapidjson::kObjectType);
  if (!enabled_) {
    // Every disabled effect renders alike, so they share one key.
    object.AddMember("enable", false, allocator);
    // Constants stand in for the live fields, so editing a setting while the effect is off does
    // not change the key.
    object.AddMember("SlowMotion", false, allocator);
    object.AddMember("TargetFps", -1, allocator);
    object.AddMember("SkipTransitions", true, allocator);
    object.AddMember("SSIMThreshold", 0.6, allocator);
    object.AddMember("UseFP16", false, allocator);
    object.AddMember("Style", "flownet", allocator);
    return object;
  }
  object.AddMember("enable", true, allocator);
  object.AddMember("SlowMotion", slowMotion_, allocator);
  // Only one of the two rates counts at a time: two slow-motion effects with ratio 2 get the same
  // key even if their TargetFps differ.
  if (slowMotion_) {
    object.AddMember("SlowMotionRatio", slowMotionRatio_, allocator);
  } else {
    object.AddMember("TargetFps", targetFps_.ToValueKey().Value(), allocator);
  }
  object.AddMember("SkipTransitions", skipTransitions_, allocator);
  object.AddMember("SSIMThreshold", rapidjson::Value().SetFloat(ssimThreshold_), allocator);
  object.AddMember("UseFP16", useFP16_, allocator);
  object.AddMember("Style", rapidjson::Value(style_.c_str(), allocator), allocator);
  return object;
}

// Copy brings over the settings but not the two service overrides, so they are set here; without
// them the clone would fall back to the global instances. Neither step carries modelKey_ or
// modelSource_, so an enabled clone needs its own CurrentOperations and SetModels.
std::shared_ptr<Effect> VideoFrameInterpolation::Clone(MediaAttribute*) {
  auto clone = std::make_shared<VideoFrameInterpolation>(GetResource());
  clone->Copy(SharedFromThis());
  clone->imageAI_ = imageAI_;
  clone->service_ = service_;
  return clone;
}

// Answers false and changes nothing when source is null or another kind of effect.
bool VideoFrameInterpolation::Copy(std::shared_ptr<Effect> source) {
  auto other = std::dynamic_pointer_cast<VideoFrameInterpolation>(source);
  if (!other) return false;
  if (other.get() != this) {
    // Taking both locks in one step avoids a deadlock when two threads copy a pair of effects in
    // opposite directions.
    std::scoped_lock lock(processingLock_, other->processingLock_);
    enabled_ = other->enabled_;
    slowMotion_ = other->slowMotion_;
    targetFps_ = other->targetFps_;
    slowMotionRatio_ = other->slowMotionRatio_;
    skipTransitions_ = other->skipTransitions_;
    ssimThreshold_ = other->ssimThreshold_;
    useFP16_ = other->useFP16_;
    inputSize_ = other->inputSize_;
    outputSize_ = other->outputSize_;
    style_ = other->style_;
    deviceOutput_ = other->deviceOutput_;
  }
  // Runs after the locks are released, and for a self-copy too.
  Effect::Copy(source);
  return true;
}

// The flag is not keyed in time, so the time argument is ignored here and in the setter below.
bool VideoFrameInterpolation::IsEnabled(const TimeKey&) { return enabled_; }

bool VideoFrameInterpolation::SetEnabled(bool value, const TimeKey&) {
  SetEnabled(value);
  return true;
}

// Answers false whatever the settings are; whether interpolation is on is told by IsEnabled.
bool VideoFrameInterpolation::IsActive(std::shared_ptr<UniversalInfo>, const TimeKey&) { return false; }

// Returns sizes, style, precision and model state to their defaults. The user's choices, such as
// the enable flag, slow motion, target rate and SSIM threshold, stay as they are.
bool VideoFrameInterpolation::Reset(std::shared_ptr<AttributeEvent>) {
  LogPrint(LOG_INFO, __FILE__, __LINE__, "[VideoFrameInterpolation]Reset");
  ClearModels();
  std::lock_guard<std::recursive_mutex> lock(processingLock_);
  // The next CurrentOperations decides the precision again.
  useFP16_ = true;
  inputSize_ = PairF();
  outputSize_ = PairF();
  style_ = "flownet";
  modelSource_.reset();
  deviceOutput_ = false;
  return true;
}

// Must come before CurrentOperations, whose ONNX Runtime branch takes the pixel count from
// inputSize_ and not from its argument. The fitting needs no lock, as it touches only the caller's
// value.
bool VideoFrameInterpolation::Init(PairF& size) {
  FitSizeWithin4096(size);
  LogPrint(LOG_INFO, __FILE__, __LINE__, "[VideoFrameInterpolation]Init");
  std::lock_guard<std::recursive_mutex> lock(processingLock_);
  inputSize_ = size;
  outputSize_ = size;
  return true;
}

// Follows inputSize_, which CurrentOperations may have reduced, so the answer can change after
// that call while outputSize_ stays the same.
PairF VideoFrameInterpolation::PaddedSize() {
  return PairF(RoundUp128(inputSize_.x.ToInt()), RoundUp128(inputSize_.y.ToInt()));
}

// While disabled, SetModels accepts anything without storing it and HasModels answers true.
// Turning the effect on afterwards therefore calls for a new SetModels.
void VideoFrameInterpolation::SetEnabled(bool enabled) {
  std::lock_guard<std::recursive_mutex> lock(processingLock_);
  enabled_ = enabled;
}

void VideoFrameInterpolation::SetSlowMotion(bool slowMotion) {
  std::lock_guard<std::recursive_mutex> lock(processingLock_);
  slowMotion_ = slowMotion;
}

void VideoFrameInterpolation::SetTargetFps(const Rational& fps) {
  std::lock_guard<std::recursive_mutex> lock(processingLock_);
  targetFps_ = fps;
}

// Stored as given. It enters the SerializeValue key only in slow motion.
void VideoFrameInterpolation::SetSlowMotionRatio(int32_t ratio) {
  std::lock_guard<std::recursive_mutex> lock(processingLock_);
  slowMotionRatio_ = ratio;
}

void VideoFrameInterpolation::SetSkipTransitions(bool skip) {
  std::lock_guard<std::recursive_mutex> lock(processingLock_);
  skipTransitions_ = skip;
}

void VideoFrameInterpolation::SetSSIMThreshold(float threshold) {
  std::lock_guard<std::recursive_mutex> lock(processingLock_);
  ssimThreshold_ = threshold;
}

// Not final: CurrentOperations overwrites this for several platforms. On ONNX Runtime with a
// device index of 0 or above, the value stands when memory suffices for full precision.
void VideoFrameInterpolation::SetUseFP16(bool useFP16) {
  std::lock_guard<std::recursive_mutex> lock(processingLock_);
  useFP16_ = useFP16;
}

// ---------------------------------------------------------------------------------------------
// Model choice

const std::string& VideoFrameInterpolation::CategoryName() {
  // A function-local static is built once, even with concurrent first calls, and the returned
  // reference stays valid afterwards.
  static const std::string name = "video_frame_interpolation";
  return name;
}

std::string VideoFrameInterpolation::GetModelKey() { return CategoryName(); }

// An injected service takes precedence over the process-wide one, so callers here should go
// through this accessor. InferenceService follows the same pattern.
IImageAI& VideoFrameInterpolation::ImageAIService() { return imageAI_ ? *imageAI_ : ImageAI::Instance(); }

AIInferenceService& VideoFrameInterpolation::InferenceService() {
  return service_ ? *service_ : AIInferenceService::Instance();
}

// Finds the smallest square that covers the pixel count, then tries fp32, fp16 and finally fp16 at
// a reduced size. For 1920 x 1080 (2073600 pixels) that is side 1536, row 11, needing 1695 or 1575
// MiB: 1700 MiB allows fp32, 1600 MiB gives fp16, and 1000 MiB gives fp16 with a factor of about
// 0.80.
InterpolationMemoryAdvice VideoFrameInterpolation::CheckInterpolationMemory(uint64_t availableMiB, uint64_t pixels) {
  InterpolationMemoryAdvice advice;
  // Areas beyond 4096 x 4096 match no row in the loop and use the last one.
  size_t row = 31;
  for (size_t r = 0; r < 32; ++r) {
    const uint64_t side = 128 * (r + 1);
    if (side * side >= pixels) {
      row = r;
      break;
    }
  }
  const MemoryNeed& need = kMemoryNeeds[row];
  if (need.fp32MiB <= availableMiB) return advice;
  if (need.fp16MiB <= availableMiB) {
    advice.useFP16 = true;
    return advice;
  }
  // Memory is taken to grow with the area, and the factor applies to each side, hence the square
  // root. The limit of 0.5 means that less than a quarter of the fp16 need counts as too little;
  // for row 11 that is below 393.75 MiB.
  const float factor = std::sqrt(static_cast<float>(availableMiB) / static_cast<float>(need.fp16MiB));
  if (factor < 0.5f) {
    advice.tooLittleMemory = true;
    return advice;
  }
  advice.useFP16 = true;
  advice.downscale = true;
  advice.factor = factor;
  return advice;
}

// Decides precision and, on some ONNX Runtime devices, a smaller working size, then asks the
// service for the matching model key. The unnamed arguments are unused: device and memory come
// from the service. It has lasting effects, as it can rewrite useFP16_, inputSize_ and the
// downscale members and always replaces modelKey_.
std::vector<VideoAIEffect::Operation> VideoFrameInterpolation::CurrentOperations(int, const ImageAIMemory*,
                                                                                 const PairF& requestedSize) {
  LogPrint(LOG_INFO, __FILE__, __LINE__, "[VideoFrameInterpolation]CurrentOperations");
  std::lock_guard<std::recursive_mutex> lock(processingLock_);
  IImageAI& ai = ImageAIService();
  const int32_t device = ai.GetPriorityDevice();
  const ImageAIMemory memory = ai.GetPriorityMemory();
  PairF size = requestedSize;

  const ImageAIPlatform platform = ai.GetModelPlatform(CategoryName(), {});
  switch (platform) {
    case TensorRT:
    case TensorRT_V10:
    case TensorRT_V10_Compatible:
      useFP16_ = false;
      // Provisional: SetModels sets the flag again from the platform of the source it accepts.
      deviceOutput_ = DedicatedMiB(memory) >= 7880;
      break;
    case CoreML:
    case OpenVINO:
      useFP16_ = false;
      break;
    case ONNXRuntime:
      // Index -1 takes fp32 and lower indexes take fp16, both without a memory check or size
      // change. Only 0 and above are weighed against device memory.
      if (device == -1) {
        useFP16_ = false;
      } else if (device < -1) {
        useFP16_ = true;
      } else {
        const uint64_t pixels =
            static_cast<uint64_t>(inputSize_.x.Value()) * static_cast<uint64_t>(inputSize_.y.Value());
        const InterpolationMemoryAdvice advice = CheckInterpolationMemory(DedicatedMiB(memory), pixels);
        // The advice can only switch fp16 on; otherwise the current setting is kept.
        if (advice.useFP16) useFP16_ = true;
        if (advice.downscale) {
          downscale_ = true;
          downscaleFactor_ = advice.factor;
          // The caps below measure this reduced size, not the one Init stored.
          inputSize_ = ScaledWorkingSize(inputSize_, advice.factor);
        }
        // Resolution caps; they replace both sides outright.
        const double width = inputSize_.x.Value();
        const double height = inputSize_.y.Value();
        // Both fixed sizes exceed kMaxWorkingPixels (4096 x 2048 is 8388608, 3840 x 2304 is
        // 8847360), so they must be tested before the area rule, which would shrink them further.
        // The sides are not swapped: a 2304 x 3840 portrait falls through to the area rule.
        if (width >= 4096 && height >= 2048) {
          downscale_ = true;
          inputSize_ = PairF(4096.0, 2048.0);
        } else if (width >= 3840 && height >= 2304) {
          downscale_ = true;
          inputSize_ = PairF(3840.0, 2304.0);
        } else if (width * height > kMaxWorkingPixels) {
          downscale_ = true;
          // The ratio of the areas, not of the sides: a deliberately generous reduction.
          downscaleFactor_ = static_cast<float>(0.95 * kMaxWorkingPixels / (width * height));
          // For 3000 x 3000 the factor is 7875788.8 / 9000000, about 0.875, which makes each side
          // 2625 before rounding.
          inputSize_ = ScaledWorkingSize(inputSize_, downscaleFactor_);
        }
        // The key must describe the size the model will work at, so the requested size is dropped
        // on this path.
        size = inputSize_;
      }
      break;
    // Other platforms keep the precision already set and the requested size.
    default:
      break;
  }

  ModelParams params;
  params.category = CategoryName();
  params.options["style"] = style_;
  params.options["precision"] = useFP16_ ? "fp16" : "fp32";
  auto self = std::dynamic_pointer_cast<VideoAIEffect>(SharedFromThis());
  ModelKey key = ai.GetModelKey(self, params, size, device, memory);
  // SetModels compares incoming operations with this copy, so a later call that yields another key
  // makes sources obtained for the earlier one unacceptable.
  modelKey_ = key;
  return {Operation{CategoryName(), std::make_shared<ModelKey>(key), nullptr}};
}

// Picks the model size for a frame: the rounded frame itself when no sizes are listed, otherwise a
// listed width first and then a height offered with that width. Without a "style" option it
// returns early and leaves width and height untouched.
void VideoFrameInterpolation::CalculateTileSize(const ModelParams& params, const PairF& frameSize,
                                                const std::vector<std::pair<int, int>>& sizes,
                                                const ImageAIPlatform* platform, int device,
                                                const ImageAIMemory* memory, bool, int* width, int* height) {
  auto style = params.options.find("style");
  if (style == params.options.end()) return;
  const int scale = params.Scale();
  // Null memory is allowed; the figures serve the log line and do not affect the choice.
  const ImageAIMemory figures = memory ? *memory : ImageAIMemory{};
  LogPrint(LOG_INFO, __FILE__, __LINE__,
           "[ImageAI]CalculateTileSize HostMem(CPU): %ldMB/%ldMB, DeviceDedicatedMem(GPU): %ldMB/%ldMB, "
           "DeviceSharedMem(GPU): %ldMB/%ldMB.",
           static_cast<long>(figures.hostUsed >> 20), static_cast<long>(figures.hostTotal >> 20),
           static_cast<long>(figures.dedicatedUsed >> 20), static_cast<long>(figures.dedicatedTotal >> 20),
           static_cast<long>(figures.sharedUsed >> 20), static_cast<long>(figures.sharedTotal >> 20));
  const int sourceWidth = frameSize.x.ToInt();
  const int sourceHeight = frameSize.y.ToInt();
  LogPrint(LOG_INFO, __FILE__, __LINE__,
           "[ImageAI]CalculateTileSize Platform:%s, SrcSize:%dx%d, Device:%d, Style:%s, Scale:%d.",
           PlatformLogName(platform ? *platform : -1), sourceWidth, sourceHeight, device, style->second.c_str(),
           scale);

  // Portrait sources are matched on their side; the filter turns their frames to match.
  const int longSide = std::max(sourceWidth, sourceHeight);
  const int shortSide = std::min(sourceWidth, sourceHeight);
  const int roundedLong = RoundUp128(longSide);
  const int roundedShort = RoundUp128(shortSide);
  std::pair<int, int> tile(roundedLong, roundedShort);
  if (!sizes.empty()) {
    // Sorting a copy keeps the caller's order. It only arranges the logged text, as the searches
    // below give the same result in any order.
    std::vector<std::pair<int, int>> sorted = sizes;
    std::sort(sorted.begin(), sorted.end());
    std::string text;
    for (const auto& [w, h] : sorted) text += "[" + std::to_string(w) + "x" + std::to_string(h) + "] ";
    LogPrint(LOG_INFO, __FILE__, __LINE__, "[VideoFrameInterpolation]CalculateTileSize modelSizes(%d): %s.",
             static_cast<int>(sorted.size()), text.c_str());

    // The best width is the smallest whose own height also covers the frame; the fallback is the
    // largest not wider than the frame. For a rounded frame of 1920 x 1152, the sizes 1920 x 1088
    // and 2048 x 1152 give 2048, because 1088 is too low.
    int bestWidth = -1;
    int fallbackWidth = -1;
    for (const auto& [w, h] : sorted) {
      if (w >= roundedLong && h >= roundedShort && (bestWidth == -1 || w < bestWidth)) bestWidth = w;
      if (w <= roundedLong && w > fallbackWidth) fallbackWidth = w;
    }
    const int chosenWidth = bestWidth != -1 ? bestWidth : fallbackWidth;
    // Among heights listed with the chosen width, the smallest that covers the short side wins,
    // else the largest below it. For 1920 x 1152 with only 1280 x 768 listed, the result is 1280 x
    // 768, smaller than the frame.
    int above = -1;
    int below = -1;
    for (const auto& [w, h] : sorted) {
      if (w != chosenWidth) continue;
      if (h >= roundedShort && (above == -1 || h < above)) above = h;
      if (h <= roundedShort && h > below) below = h;
    }
    // With no qualifying width the answer is (-1, 0): the caller sees no usable size.
    tile = {chosenWidth, above != -1 ? above : std::max(below, 0)};
  }
  // Either pointer may be null when the caller wants just one side.
  if (width) *width = tile.first;
  if (height) *height = tile.second;
}

// Call after CurrentOperations, which sets the key checked here. A refused list leaves the earlier
// source in place.
bool VideoFrameInterpolation::SetModels(std::vector<Operation> models) {
  LogPrint(LOG_INFO, __FILE__, __LINE__, "[VideoFrameInterpolation]SetModels");
  std::lock_guard<std::recursive_mutex> lock(processingLock_);
  if (!enabled_) return true;
  if (models.empty()) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Set empty interpolation models.");
    return false;
  }
  const Operation& first = models.front();
  // The null tests come before each dereference, so their order matters. Only the first operation
  // is examined; further ones are ignored.
  if (!first.key || *first.key != modelKey_ || !first.source || !first.source->File()) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Set invalid interpolation models.");
    return false;
  }
  modelSource_ = first.source;
  const ImageAIPlatform platform = modelSource_->Key().Platform();
  // A configuration, when there is one, has the say; without it just the TensorRT platforms use
  // device output.
  deviceOutput_ = configuration_ ? DecideDeviceTensorMode(platform, *configuration_) : IsTensorRTPlatform(platform);
  return true;
}

// Drops this effect's reference to the source but keeps modelKey_, so a source with the same key
// can be set again without another CurrentOperations.
void VideoFrameInterpolation::ClearModels() {
  LogPrint(LOG_INFO, __FILE__, __LINE__, "[VideoFrameInterpolation]ClearModels");
  std::lock_guard<std::recursive_mutex> lock(processingLock_);
  modelSource_.reset();
}

// Means "ready to run" more than "holds a model": a disabled effect needs none and answers true.
bool VideoFrameInterpolation::HasModels() {
  std::lock_guard<std::recursive_mutex> lock(processingLock_);
  return !enabled_ || modelSource_ != nullptr;
}
