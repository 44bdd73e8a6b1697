/*
 * Runs super-resolution on video frames through a worker effect and blends the result with the
 * source picture. Init turns a frame size and the chosen scale into input and output sizes;
 * CurrentOperations then issues a model key, and SetModels accepts a model for exactly that key.
 * RunInference looks in the frame cache, otherwise lets Filter and the render target produce a
 * picture, and ends in PostProcess, which falls back to the source when there is none. The
 * recursive processingLock_ is the outer lock; sizesLock_ and paramsLock_ are held briefly inside
 * it and never together. Sizes and parameters are written under both their own lock and the outer
 * one, so holding either is enough to read them.
 */
#include "common/ImageAIEffects/SuperResolution/VideoEnhancerSREffect.h"

#include <algorithm>
#include <mutex>
#include <sstream>

#include <rapidjson/document.h>

#include "Attribute/BlockAttribute/FitSizeWithin4096.h"
#include "Attribute/MediaAttribute.h"
#include "Attribute/UniversalInfo.h"
#include "Base/BVException.h"
#include "Base/LogSink.h"
#include "Base/ValueJson.h"
#include "Decoder/VideoFrame.h"
#include "Decoder/VideoStream.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLController/SimpleCropper.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLPainter/CanvasInfo.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/Texture2D.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/IColorEditor.h"
#include "common/ImageAI/ImageAI.h"
#include "common/ImageAI/ModelKey.h"
#include "common/ImageAI/ModelSource.h"
#include "common/ImageAI/ProcessingLog.h"
#include "common/ImageAI/StoragedAIImage.h"
#include "common/ImageAIEffects/SuperResolution/SuperResolutionVEAI.h"
#include "common/ImageAIEffects/SuperResolution/TileRects.h"
#include "common/ImageAIEffects/SuperResolution/VideoEnhancerSREffectResource.h"
#include "common/RenderTarget.h"
#include "plugin_base/EffectSetting.h"

namespace {

constexpr int kBlendNormal = 0;
constexpr int kBlendColor = 22;

using Guard = std::lock_guard<std::recursive_mutex>;

// StringRef stores the pointer without copying, so the name must outlive the document. String
// literals do.
void AddInt(rapidjson::Value& object, const char* name, int value, rapidjson::Document& doc) {
  object.AddMember(rapidjson::StringRef(name), rapidjson::Value(value), doc.GetAllocator());
}

void AddBool(rapidjson::Value& object, const char* name, bool value, rapidjson::Document& doc) {
  object.AddMember(rapidjson::StringRef(name), rapidjson::Value(value), doc.GetAllocator());
}

void AddDouble(rapidjson::Value& object, const char* name, double value, rapidjson::Document& doc) {
  object.AddMember(rapidjson::StringRef(name), rapidjson::Value(value), doc.GetAllocator());
}

// FindMember needs a JSON object, so the caller has to check the type first.
const rapidjson::Value* Member(const rapidjson::Value& object, const char* name) {
  auto found = object.FindMember(name);
  return found == object.MemberEnd() ? nullptr : &found->value;
}

// Like the other Read helpers, leaves out unchanged when the member is missing or of another type,
// so current values act as defaults.
void ReadBool(const rapidjson::Value& object, const char* name, bool& out) {
  if (const rapidjson::Value* v = Member(object, name); v && v->IsBool()) out = v->GetBool();
}

// IsInt refuses a number written as 5.0 as well as one outside the 32-bit range.
void ReadInt(const rapidjson::Value& object, const char* name, ValueKey& out) {
  if (const rapidjson::Value* v = Member(object, name); v && v->IsInt()) out = ValueKey(static_cast<double>(v->GetInt()));
}

void ReadDouble(const rapidjson::Value& object, const char* name, ValueKey& out) {
  if (const rapidjson::Value* v = Member(object, name); v && v->IsNumber()) out = ValueKey(v->GetDouble());
}

// Default stream formatting drops trailing zeros, so a scale of 2 becomes "x2", the form the model
// catalogue is asked with.
std::string ScaleText(const ValueKey& scale) {
  std::ostringstream text;
  text << "x" << scale.Value();
  return text.str();
}

// Draws into a pooled frame of size and format; null (after the log line) when the frame
// buffer refuses it.
template <typename Draw>
std::shared_ptr<VideoFrame> BlendPass(GLDevice* device, FrameBufferObject* fbo, const PairF& size, int format,
                                      Draw draw) {
  std::shared_ptr<VideoFrame> frame = device->GetTempFrame(size, format);
  // On failure callers keep the picture they already had, so a lost pass costs a blend and not the
  // frame.
  if (!frame || !fbo->Bind(frame)) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Fbo binding failed.");
    return nullptr;
  }
  draw();
  // The frame buffer is released before the fence is set, so that the fence follows the drawing
  // that draw issued.
  fbo->Unbind(true);
  if (!frame->FenceTexture()) return nullptr;
  return frame;
}

}  // namespace

VideoEnhancerSREffect::VideoEnhancerSREffect(std::shared_ptr<EffectResource> resource, MediaAttribute* parentAttribute)
    : VideoAIEffect(std::move(resource), parentAttribute) {
  auto workerResource = std::make_shared<SuperResolutionAIVEResource>();
  // The worker is private to this effect. Construction throws without one, which is why the other
  // methods use it without a null check.
  worker = std::dynamic_pointer_cast<SuperResolutionVEAI>(workerResource->CreateEffect(nullptr));
  if (!worker) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Unkonwn");
    throw BVException("the super-resolution worker could not be created", "VideoEnhancerSREffect", __FILE__,
                      __LINE__);
  }
  VideoAIEffect::MarkDirty();
}

VideoEnhancerSREffect::~VideoEnhancerSREffect() = default;

// ---------------------------------------------------------------------------------------------
// Sizes

// A machine without the models installed has no catalogue of this category.
bool VideoEnhancerSREffect::IsModelAvailable(const std::string& style, const std::string& scale) {
  return ImageAI::Instance().HasCategory(CategoryName()) && IsModelListed(style, scale);
}

// Does not check that the category exists; both callers do so before they get here.
bool VideoEnhancerSREffect::IsModelListed(const std::string& style, const std::string& scale) {
  ModelParams params;
  params.category = CategoryName();
  params.options = {{"style", style}, {"scale", scale}};
  return ImageAI::Instance().IsModelParamsValid(params);
}

// On success size is rewritten to the input size the scale settled on, before any turbo reduction.
// Models are dropped on the way, so CurrentOperations and SetModels must run again afterwards.
bool VideoEnhancerSREffect::Init(PairF& size) {
  ImageAI& ai = ImageAI::Instance();
  if (!ai.HasCategory(CategoryName())) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "VideoEnhancerSREffect Error: no super-resolution models are installed");
    return false;
  }
  // The style is the window's to set (SetSRParams) while a player thread sizes the block.
  Guard lock(processingLock_);
  ImageAIPlatform platform = ai.GetModelPlatform(CategoryName(), {});
  // A style whose x2 model is not listed is sized by the rules of ONNXRuntime instead of those of
  // the catalogue's platform.
  if (!IsModelListed(Style, "x2")) platform = ONNXRuntime;
  FitSizeWithin4096(size);

  // Works on a copy because Scale is reset below and gets its new value only after the copy has
  // proved valid. A failure in between leaves Scale reset.
  SRSScale choice = Scale;
  const std::set<int32_t> scales = GetSupportedScales(platform, Style);
  if (scales.empty()) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "VideoEnhancerSREffect Error: None supported scales");
    return false;
  }
  {
    std::lock_guard<std::mutex> sizes(sizesLock_);
    SourceSize = size;
    InputSize = size;
  }
  {
    std::lock_guard<std::mutex> params(paramsLock_);
    Scale.Reset();
  }
  modelKey.reset();
  modelSource.reset();
  // A zero size counts as success but leaves the effect uninitialised, since IsInited demands
  // sizes above zero.
  if (size.x == 0.0 && size.y == 0.0) return true;

  const int64_t larger = std::max(size.x.ToInt(), size.y.ToInt());
  // The set is ordered, so begin() is the smallest supported scale. If even that exceeds the
  // texture limit, no scale can work: a longer side of 4096 with a smallest scale of 2 would need
  // 8192.
  if (larger * *scales.begin() > SRSScale::MaxTextureSize()) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Error Resource Size.");
    return false;
  }
  if (!ai.HasOptionValue(CategoryName(), platform, "style", Style)) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "VideoEnhancerSREffect::Init Error: Invalid parameters.");
    return false;
  }
  choice.SetStyle(Style);
  choice.SetInputSize(platform, size);
  if (!choice.IsValid()) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "[VideoEnhancerSREffect] Init failed: scale is invalid.");
    return false;
  }
  size = choice.InputSize();
  PairF input = size;
  // Turbo feeds the model 80 percent of the frame once the longer side reaches 960, so 1920x1080
  // becomes 1536x864. The output size still comes from the full size. Rounding is required because
  // IsInited rejects fractional sizes.
  if (TurboMode && std::max(size.x.ToInt(), size.y.ToInt()) >= 960) {
    input = (size * ValueKey(static_cast<double>(0.8f))).RoundToInt();
  }
  {
    std::lock_guard<std::mutex> params(paramsLock_);
    Scale = choice;
  }
  std::lock_guard<std::mutex> sizes(sizesLock_);
  InputSize = input;
  OutputSize = choice.GetTargetSize();
  return true;
}

bool VideoEnhancerSREffect::IsInited() {
  std::lock_guard<std::mutex> sizes(sizesLock_);
  // Zero sizes are the mark for "not initialised"; SetSRParams and Reset set them to force a new
  // Init.
  return InputSize.IsIntegral() && OutputSize.IsIntegral() && InputSize > PairF() && OutputSize > PairF();
}

PairF VideoEnhancerSREffect::GetSourceSize() {
  std::lock_guard<std::mutex> sizes(sizesLock_);
  return SourceSize;
}

PairF VideoEnhancerSREffect::GetResultSize() {
  std::lock_guard<std::mutex> sizes(sizesLock_);
  // A disabled effect passes the source through, so its result has the source's size.
  return Enabled ? OutputSize : SourceSize;
}

PairF VideoEnhancerSREffect::GetInputSize() {
  std::lock_guard<std::mutex> sizes(sizesLock_);
  return InputSize;
}

PairF VideoEnhancerSREffect::PaddedSize() {
  Guard lock(processingLock_);
  // Pads the input size, after turbo, to what the tile layout needs for the current factor.
  const int32_t factor = Scale.ScaleFactor();
  return PairF(alignTileByScale(InputSize.x.ToInt(), factor), alignTileByScale(InputSize.y.ToInt(), factor));
}

void VideoEnhancerSREffect::EnsureInited() {
  Guard lock(processingLock_);
  // Does nothing when sizes are already set, so a change of parameters has to clear them first.
  // Without a parent, stream or cropper the effect stays uninitialised without an error, and the
  // result of Init is not reported either; callers that depend on it ask IsInited.
  if (IsInited()) return;
  std::shared_ptr<MediaAttribute> attribute = LockParentAttribute();
  if (!attribute) return;
  auto stream = std::dynamic_pointer_cast<VideoStream>(attribute->GetStream());
  auto cropper = attribute->GetEffect<SimpleCropper>(0);
  if (!stream || !cropper) return;
  PairF size = cropper->GetCroppedSize(stream->DisplaySize());
  Init(size);
}

bool VideoEnhancerSREffect::SetSRParams(const std::string& style, const SRSScale& scale, bool turbo, bool step) {
  Guard lock(processingLock_);
  // Availability is judged by the x2 model whatever scale was requested. An unavailable style is
  // replaced by the default one and the call still returns true.
  const bool available = IsModelAvailable(style, "x2");
  {
    std::lock_guard<std::mutex> params(paramsLock_);
    Style = available ? style : kDefaultStyle;
    Scale = scale;
    TurboMode = turbo;
    StepMode = step;
  }
  // The loaded model belongs to the old style and scale. Dropping the key as well makes SetModels
  // refuse models until CurrentOperations has issued a new one.
  worker->ClearModels();
  worker->SetStepMode(StepMode);
  {
    std::lock_guard<std::mutex> sizes(sizesLock_);
    // Without this EnsureInited would return at once and the old output size would stay in force.
    InputSize = PairF();
    OutputSize = PairF();
  }
  modelKey.reset();
  modelSource.reset();
  EnsureInited();
  return true;
}

void VideoEnhancerSREffect::GetSRParams(std::string& style, SRSScale& scale, bool& turbo, bool& step) {
  // Not the processing lock: a frame's inference holds that throughout.
  std::lock_guard<std::mutex> params(paramsLock_);
  style = Style;
  scale = Scale;
  turbo = TurboMode;
  step = StepMode;
}

void VideoEnhancerSREffect::SetBlendParams(const ValueKey& strength, const ValueKey& colour) {
  // A copy of this effect (a task's, on its own thread) reads them under the lock.
  Guard lock(processingLock_);
  Strength = strength;
  RstColor = colour;
}

void VideoEnhancerSREffect::GetBlendParams(ValueKey& strength, ValueKey& colour) {
  Guard lock(processingLock_);
  strength = Strength;
  colour = RstColor;
}

bool VideoEnhancerSREffect::IsEnabled(const TimeKey&) {
  // Enabled is atomic, so this does not wait for a frame in progress.
  return Enabled;
}

bool VideoEnhancerSREffect::SetEnabled(bool value, const TimeKey&) {
  Guard lock(processingLock_);
  Enabled = value;
  return true;
}

bool VideoEnhancerSREffect::Reset(std::shared_ptr<AttributeEvent>) {
  LogPrint(LOG_INFO, __FILE__, __LINE__, "[VideoEnhancerSREffect]Reset");
  Guard lock(processingLock_);
  // Taken before the sizes are cleared, as the return value tells whether there was anything to
  // reset. Turbo, step mode and the blend values are kept.
  const bool wasInited = InputSize != PairF();
  Enabled = true;
  {
    std::lock_guard<std::mutex> sizes(sizesLock_);
    InputSize = PairF();
    OutputSize = PairF();
  }
  std::lock_guard<std::mutex> params(paramsLock_);
  Style = kDefaultStyle;
  Scale.Reset();
  return wasInited;
}

// ---------------------------------------------------------------------------------------------
// Models

const std::string& VideoEnhancerSREffect::CategoryName() { return worker->CategoryName(); }

std::string VideoEnhancerSREffect::GetModelKey() { return "video_super_resolution"; }

void VideoEnhancerSREffect::CalculateTileSize(const ModelParams& params, const PairF& frameSize,
                                              const std::vector<std::pair<int, int>>& sizes,
                                              const ImageAIPlatform* platform, int device,
                                              const ImageAIMemory* memory, bool flag, int* width, int* height) {
  worker->CalculateTileSize(params, frameSize, sizes, platform, device, memory, flag, width, height);
}

ModelKey VideoEnhancerSREffect::RequestModelKey(const PairF& inputSize, const std::string& style,
                                                const std::string& scale, int device, const ImageAIMemory* memory) {
  ModelParams params;
  params.category = CategoryName();
  params.options = {{"style", style}, {"scale", scale}};
  ImageAI& ai = ImageAI::Instance();
  // An empty key is returned when the category is missing or the style and scale are not offered.
  if (!ai.HasCategory(params.category) || !ai.IsModelParamsValid(params)) return ModelKey();
  auto self = std::dynamic_pointer_cast<VideoAIEffect>(SharedFromThis());
  // Missing memory figures are passed on as a default-constructed value.
  return ai.GetModelKey(self, params, inputSize, device, memory ? *memory : ImageAIMemory{});
}

std::vector<VideoAIEffect::Operation> VideoEnhancerSREffect::CurrentOperations(int device,
                                                                                const ImageAIMemory* memory,
                                                                                const PairF& size) {
  LogPrint(LOG_INFO, __FILE__, __LINE__, "[VideoEnhancerSREffect]CurrentOperations");
  if (!IsInited()) {
    // Init rewrites its argument, hence the copy of the const size.
    PairF copy = size;
    Init(copy);
  }
  Guard lock(processingLock_);
  const std::string scale = ScaleText(Scale.GetModelScale());
  // Kept as a member because SetModels compares the offered key with it. The operation goes out
  // with a null source, which has to be filled in before it comes back.
  modelKey = std::make_shared<ModelKey>(RequestModelKey(InputSize, Style, scale, device, memory));
  return {Operation{CategoryName(), modelKey, nullptr}};
}

bool VideoEnhancerSREffect::SetModels(std::vector<Operation> models) {
  LogPrint(LOG_INFO, __FILE__, __LINE__, "[VideoEnhancerSREffect]SetModels");
  Guard lock(processingLock_);
  if (!IsInited()) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "UI Error: Pipeline SetModels while it's not inited.");
    return false;
  }
  // Exactly one model is accepted. Its key is compared by value, not by pointer, so a key for an
  // earlier style, scale or size is refused even if its model loaded well.
  if (models.size() != 1 || !models[0].key || !modelKey || *models[0].key != *modelKey || !models[0].source) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Invalid models for VideoEnhancerSREffect");
    return false;
  }
  modelSource = models[0].source;
  worker->SetModel(modelSource);
  // ClearModels switches step mode off in the worker, so it has to be set again together with the
  // model.
  worker->SetStepMode(StepMode);
  return true;
}

void VideoEnhancerSREffect::ClearModels() {
  LogPrint(LOG_INFO, __FILE__, __LINE__, "[VideoEnhancerSREffect]ClearModels");
  Guard lock(processingLock_);
  modelKey.reset();
  modelSource.reset();
  worker->ClearModels();
  // Only the worker's mode is switched off; the effect's own StepMode stays for the next SetModels
  // or Filter.
  worker->SetStepMode(false);
}

bool VideoEnhancerSREffect::HasModels() {
  Guard lock(processingLock_);
  // A model alone is not enough: after Reset the source may still be held, but the cleared sizes
  // make this false.
  return IsInited() && modelSource != nullptr;
}

// ---------------------------------------------------------------------------------------------
// Copies and JSON

std::shared_ptr<Effect> VideoEnhancerSREffect::Clone(MediaAttribute* parent) {
  auto clone = std::make_shared<VideoEnhancerSREffect>(GetResource(), parent);
  clone->Copy(SharedFromThis());
  return clone;
}

bool VideoEnhancerSREffect::Copy(std::shared_ptr<Effect> source) {
  auto other = std::dynamic_pointer_cast<VideoEnhancerSREffect>(source);
  if (!other) return false;
  if (other.get() == this) return true;
  // The other effect's members and worker under its own lock too: its rendering thread may be
  // filtering with them (the worker's output size is set per frame).
  {
    // scoped_lock takes both locks without deadlock, even when two effects copy from each other at
    // the same moment.
    std::scoped_lock both(processingLock_, other->processingLock_);
    Enabled = other->Enabled.load();
    // The sizes travel through locals so that the two sizesLock_ mutexes are never held at once.
    PairF sourceSize, input, output;
    {
      std::lock_guard<std::mutex> sizes(other->sizesLock_);
      sourceSize = other->SourceSize;
      input = other->InputSize;
      output = other->OutputSize;
    }
    {
      std::lock_guard<std::mutex> sizes(sizesLock_);
      SourceSize = sourceSize;
      InputSize = input;
      OutputSize = output;
    }
    {
      // The other effect's paramsLock_ is not needed, since its parameters are written only under
      // its processingLock_, which is held here.
      std::lock_guard<std::mutex> params(paramsLock_);
      Style = other->Style;
      Scale = other->Scale;
      TurboMode = other->TurboMode;
      StepMode = other->StepMode;
    }
    Strength = other->Strength;
    RstColor = other->RstColor;
    // The pointers are shared, so both effects refer to the same key and model source afterwards.
    modelKey = other->modelKey;
    modelSource = other->modelSource;
    // The worker's own copy first: the other worker's output size is only set per frame.
    worker->Copy(other->worker);
    // Must follow the worker's Copy, which could otherwise put back the size of the other worker's
    // last frame.
    worker->SetOutputSize(output);
    worker->SetStepMode(other->StepMode);
  }
  return Effect::Copy(source);
}

rapidjson::Value VideoEnhancerSREffect::Serialize(rapidjson::Document& doc) {
  // Runs first so that a fresh effect saves real sizes instead of zeros where its stream is known.
  EnsureInited();
  Guard lock(processingLock_);
  rapidjson::Value object(rapidjson::kObjectType);
  AddBool(object, "Enabled", Enabled, doc);
  AddInt(object, "SourceSizeX", SourceSize.x.ToInt(), doc);
  AddInt(object, "SourceSizeY", SourceSize.y.ToInt(), doc);
  AddInt(object, "InputSizeX", InputSize.x.ToInt(), doc);
  AddInt(object, "InputSizeY", InputSize.y.ToInt(), doc);
  AddInt(object, "OutputSizeX", OutputSize.x.ToInt(), doc);
  AddInt(object, "OutputSizeY", OutputSize.y.ToInt(), doc);
  // The allocator makes rapidjson copy the text, so the document does not depend on Style staying
  // unchanged.
  object.AddMember("Style", rapidjson::Value(Style.c_str(), doc.GetAllocator()), doc.GetAllocator());
  AddBool(object, "TurboMode", TurboMode, doc);
  AddBool(object, "StepMode", StepMode, doc);
  AddDouble(object, "Strength", Strength.Value(), doc);
  AddDouble(object, "RstColor", RstColor.Value(), doc);
  // One of three forms is written, and Unserialize tries them in the same order: custom size,
  // preset resolution, then plain factor.
  if (Scale.IsCustomSize()) {
    AddInt(object, "CustomSizeX", Scale.CustomSize().x.ToInt(), doc);
    AddInt(object, "CustomSizeY", Scale.CustomSize().y.ToInt(), doc);
  } else if (Scale.IsPredefinedRes()) {
    AddInt(object, "Resolution", Scale.PredefinedRes(), doc);
  } else {
    AddInt(object, "ModelScale", static_cast<int>(Scale.GetModelScale().Value()), doc);
  }
  return object;
}

void VideoEnhancerSREffect::Unserialize(const rapidjson::Value& value) {
  if (!value.IsObject()) return;
  Guard lock(processingLock_);
  bool enabled = Enabled;
  ReadBool(value, "Enabled", enabled);
  Enabled = enabled;
  {
    std::lock_guard<std::mutex> params(paramsLock_);
    ReadBool(value, "TurboMode", TurboMode);
    ReadBool(value, "StepMode", StepMode);
  }
  // A unique_lock, because it is released by hand before paramsLock_ is taken further down.
  std::unique_lock<std::mutex> sizes(sizesLock_);
  ReadInt(value, "SourceSizeX", SourceSize.x);
  ReadInt(value, "SourceSizeY", SourceSize.y);
  ReadInt(value, "InputSizeX", InputSize.x);
  ReadInt(value, "InputSizeY", InputSize.y);
  ReadInt(value, "OutputSizeX", OutputSize.x);
  ReadInt(value, "OutputSizeY", OutputSize.y);
  // Sizes from a file are data: outside what Init can produce they are dropped, and the
  // effect initialises itself again from its stream.
  auto plausible = [](const PairF& size) {
    return size.x >= 0.0 && size.y >= 0.0 && size.x <= static_cast<double>(SRSScale::kMaximumSide) &&
           size.y <= static_cast<double>(SRSScale::kMaximumSide);
  };
  // One bad size discards all three, as they are only meaningful together. Zero passes the test,
  // because it is the regular value of an effect that was not initialised.
  if (!plausible(SourceSize) || !plausible(InputSize) || !plausible(OutputSize)) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "[VideoEnhancerSREffect]saved sizes out of range are ignored.");
    SourceSize = PairF();
    InputSize = PairF();
    OutputSize = PairF();
  }
  sizes.unlock();
  std::lock_guard<std::mutex> params(paramsLock_);
  if (const rapidjson::Value* style = Member(value, "Style"); style && style->IsString()) Style = style->GetString();
  ReadDouble(value, "Strength", Strength);
  ReadDouble(value, "RstColor", RstColor);
  const rapidjson::Value* customX = Member(value, "CustomSizeX");
  const rapidjson::Value* customY = Member(value, "CustomSizeY");
  const rapidjson::Value* resolution = Member(value, "Resolution");
  const rapidjson::Value* modelScale = Member(value, "ModelScale");
  // A custom size counts only when both sides are present as integers; with one missing, the next
  // form is tried.
  if (customX && customY && customX->IsInt() && customY->IsInt()) {
    Scale.SetCustomSize(PairF(customX->GetInt(), customY->GetInt()));
  } else if (resolution && resolution->IsInt()) {
    Scale.SetPredefinedRes(resolution->GetInt());
  } else if (modelScale && modelScale->IsInt()) {
    Scale.SetScaleFactor(modelScale->GetInt());
  }
}

// Writes what shapes the model's picture. Strength and RstColor are left out on purpose of the
// cache key: changing them must not force a new inference. The caller has to hold processingLock_,
// as the sizes are read without their own lock.
void VideoEnhancerSREffect::WriteInferenceSettings(rapidjson::Value& object, rapidjson::Document& doc) {
  AddBool(object, "Enabled", Enabled, doc);
  if (!Enabled) return;
  AddInt(object, "SourceSizeX", SourceSize.x.ToInt(), doc);
  AddInt(object, "SourceSizeY", SourceSize.y.ToInt(), doc);
  AddInt(object, "InputSizeX", InputSize.x.ToInt(), doc);
  AddInt(object, "InputSizeY", InputSize.y.ToInt(), doc);
  AddInt(object, "OutputSizeX", OutputSize.x.ToInt(), doc);
  AddInt(object, "OutputSizeY", OutputSize.y.ToInt(), doc);
  object.AddMember("Style", rapidjson::Value(Style.c_str(), doc.GetAllocator()), doc.GetAllocator());
  AddBool(object, "TurboMode", TurboMode, doc);
  AddBool(object, "StepMode", StepMode, doc);
}

rapidjson::Value VideoEnhancerSREffect::InferenceSettingsJson(rapidjson::Document& doc) {
  EnsureInited();
  Guard lock(processingLock_);
  rapidjson::Value object(rapidjson::kObjectType);
  WriteInferenceSettings(object, doc);
  return object;
}

rapidjson::Value VideoEnhancerSREffect::SerializeValue(rapidjson::Document& doc) {
  EnsureInited();
  // Decides below whether RstColor is written, so the value is left out when colour restoring
  // would have no effect.
  const bool restore = ColorRestoreApplies();
  Guard lock(processingLock_);
  rapidjson::Value object(rapidjson::kObjectType);
  WriteInferenceSettings(object, doc);
  if (!Enabled) return object;
  AddDouble(object, "Strength", Strength.Value(), doc);
  if (restore && RstColor > 0.0) AddDouble(object, "RstColor", RstColor.Value(), doc);
  return object;
}

// Without a parent or a colour editor the restoring applies. With an editor, its
// "color_base_enabled" setting at time 0 decides, and a missing setting counts as off.
bool VideoEnhancerSREffect::ColorRestoreApplies() {
  std::shared_ptr<MediaAttribute> attribute = LockParentAttribute();
  if (!attribute) return true;
  auto editor = attribute->GetEffect<IColorEditor>(0);
  if (!editor) return true;
  auto* effect = dynamic_cast<Effect*>(editor.get());
  if (!effect) return true;
  auto setting = std::dynamic_pointer_cast<EffectSetting<bool>>(effect->FindSetting("color_base_enabled"));
  return setting && setting->GetValue(TimeKey(0.0));
}

// ---------------------------------------------------------------------------------------------
// Rendering

std::shared_ptr<VideoFrame> VideoEnhancerSREffect::RunInference(std::shared_ptr<UniversalInfo> info,
                                                                 std::vector<std::shared_ptr<MediaFrame>> frames) {
  // Held for the whole frame so that parameters and models cannot change midway. The mutex must be
  // recursive, since InferenceSettingsJson, HasModels, Filter and PostProcess lock it again.
  Guard lock(processingLock_);
  GLDevice* device = info ? info->device : nullptr;
  if (!IsEnabled(TimeKey(0.0))) return PassThroughFrame(device, frames, true, nullptr);

  std::string key;
  // An export leaves the key empty, and an empty key disables both reading and writing the cache.
  if (info && !info->isExport) {
    rapidjson::Document doc;
    rapidjson::Value settings = InferenceSettingsJson(doc);
    key = MD5HexOfString(info->key + CompactJsonText(settings));
  }
  const std::string cacheName = CategoryName() + "_ai";
  const ValueKey time = info ? info->FilterTime(std::shared_ptr<EffectSettingBase>()) : ValueKey(0.0);
  // A non-empty key also proves that info is not null.
  if (!key.empty() && info->resource) {
    if (auto hit = StoragedAIImage::Instance().GetFrame(info->resource, cacheName, key, time)) {
      // The cache holds the picture before blending, so the current strength and colour are
      // applied to every hit.
      return PostProcess(info, frames, hit);
    }
  }

  if (!HasModels()) {
    // The source picture is still returned through PostProcess; status_ and message_ carry the
    // failure.
    status_ = 4;
    message_ = "Cannot execute inference command: model file missing.";
    return PostProcess(info, frames, nullptr);
  }
  if (frames.empty() || !frames.front()) return nullptr;
  std::shared_ptr<MediaFrame> first = frames.front();
  auto target = std::make_shared<RenderTarget>();
  target->SetChannel(info ? info->channel : 0);
  target->SetTime(first->GetTime());
  if (auto source = std::dynamic_pointer_cast<RenderTarget>(first)) target->SetIndex(source->GetIndex());

  std::shared_ptr<VideoFrame> ai;
  if (Filter(info, frames, target)) {
    // Filter prepares the target and Render yields the picture, so the inference state is read
    // after this call.
    std::shared_ptr<VideoFrame> picture = target->Render(device, true);
    std::string text;
    const int code = target->GetInferState(&text);
    status_ = code;
    message_ = text;
    if (code == 0) {
      ai = picture;
    } else {
      // The target shows its source picture; it is no result to cache or blend.
      LogPrint(LOG_WARN, __FILE__, __LINE__, "[VideoEnhancerSREffect]inference failed (%d): %s", code, text.c_str());
      ProcessingLog::Instance().SendMessage("Super Resolution Failed: " + text, 3);
    }
  } else {
    status_ = target->GetInferState(nullptr);
  }
  // Saved before PostProcess for the same reason: a blended picture would be blended again on the
  // next hit.
  if (ai && !key.empty()) StoragedAIImage::Instance().SaveFrame(info->resource, cacheName, key, ai, time);
  return PostProcess(info, frames, ai);
}

bool VideoEnhancerSREffect::Filter(std::shared_ptr<UniversalInfo> info, std::vector<std::shared_ptr<MediaFrame>> frames,
                                   std::shared_ptr<RenderTarget> target) {
  // Tested before the lock, so an interrupted call does not wait for a frame that is being
  // processed.
  if (VideoAIEffect::IsRenderringInterrupted()) return false;
  Guard lock(processingLock_);
  if (!Enabled) {
    std::shared_ptr<VideoFrame> frame = PassThroughFrame(info ? info->device : nullptr, frames, true, nullptr);
    if (!frame || !target) return false;
    target->SetFrame(frame, nullptr, ValueKey(0.0));
    return true;
  }
  if (!HasModels()) return false;
  if (info) {
    // Announces the enlarged size to the rest of the render chain before the worker runs.
    info->firstViewWidth = OutputSize.x.ToInt();
    info->firstViewHeight = OutputSize.y.ToInt();
  }
  // Set for every frame, because the sizes may have changed since the last one.
  worker->SetOutputSize(OutputSize);
  worker->SetStepMode(StepMode);
  if (!worker->Filter(info, frames, target)) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "Super Resolution Failed.");
    return false;
  }
  return true;
}

std::shared_ptr<VideoFrame> VideoEnhancerSREffect::PostProcess(std::shared_ptr<UniversalInfo> info,
                                                               std::vector<std::shared_ptr<MediaFrame>> frames,
                                                               std::shared_ptr<VideoFrame> output) {
  GLDevice* device = info ? info->device : nullptr;
  std::shared_ptr<VideoFrame> source = PassThroughFrame(device, frames, true, nullptr);
  // Each missing piece has its fallback: no source gives the output, no output gives the source,
  // and no usable device gives the output unblended.
  if (!source) return output;
  if (!output) return source;
  if (!device || !device->Painter() || !device->Painter()->FBO()) return output;
  const bool restore = ColorRestoreApplies();
  ValueKey strength;
  ValueKey colour;
  {
    // Copied so that both blends below use one consistent pair of values, even if SetBlendParams
    // is called meanwhile.
    Guard lock(processingLock_);
    strength = Strength;
    colour = RstColor;
  }
  GLPainter* painter = device->Painter();
  FrameBufferObject* fbo = painter->FBO();
  std::shared_ptr<VideoFrame> ai = PassThroughSingleFrame(device, output, true);
  if (!ai || !ai->HasTexture()) return output;
  const PairF size = ai->Size();

  // The source is uploaded and scaled only if a blend will use it; at full strength without colour
  // restoring that work is skipped.
  if (strength < 1.0 || (restore && colour > 0.0)) {
    source = PassThroughSingleFrame(device, source, true);
    if (!source || !source->HasTexture()) return ai;
    // The source is usually smaller than the enlarged picture, and the blends expect two textures
    // of the same size, so it is stretched over the whole canvas first.
    if (!source->Size().EqualsAsIntegers(size)) {
      std::shared_ptr<VideoFrame> stretched = BlendPass(device, fbo, size, source->Texture()->PixelFormat(), [&] {
        painter->RenderTextureMatrix(source->Texture(), PairF(0.5, 0.5), PairF(1.0, 1.0), ValueKey(0.0),
                                     CanvasInfo(size, ValueKey(1.0)), ValueKey(1.0), true);
      });
      if (!stretched) return ai;
      source = stretched;
    }
  }
  // A strength of 1 or more keeps the model's picture as it is. This pass comes before the colour
  // pass, which then works on the mixed picture.
  if (strength < 1.0) {
    std::shared_ptr<VideoFrame> blended = BlendPass(device, fbo, size, ai->Texture()->PixelFormat(), [&] {
      painter->Blend(source->Texture(), ai->Texture(), kBlendNormal, strength);
    });
    if (!blended) return ai;
    ai = blended;
  }
  if (restore && colour != 0.0) {
    std::shared_ptr<VideoFrame> restored = BlendPass(device, fbo, size, ai->Texture()->PixelFormat(), [&] {
      // The order of the textures is the reverse of the strength pass: here the enlarged picture
      // comes first and the source supplies the second layer.
      painter->Blend(ai->Texture(), source->Texture(), kBlendColor, colour);
    });
    // The picture from the strength pass is kept when the colour pass fails.
    if (!restored) return ai;
    return restored;
  }
  return ai;
}

// The effects made here share one resource, created on the first call. With a null parent
// EnsureInited has no stream to take a size from, so the caller has to supply one through Init or
// CurrentOperations before setting models.
std::shared_ptr<VideoEnhancerSREffect> CreateStandaloneSREffect() {
  static const std::shared_ptr<VideoEnhancerSREffectResource> resource =
      std::make_shared<VideoEnhancerSREffectResource>();
  return std::make_shared<VideoEnhancerSREffect>(resource, static_cast<MediaAttribute*>(nullptr));
}
