#include "common/ImageAIEffects/InverseTM/InverseTM.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <optional>
#include <utility>

#include <rapidjson/document.h>

#include "Attribute/UniversalInfo.h"
#include "Base/BVException.h"
#include "Base/LogSink.h"
#include "Base/Stopwatch.h"
#include "Base/ValueJson.h"
#include "Decoder/CVFrame.h"
#include "Decoder/ColorParameterPresets.h"
#include "Decoder/Resource.h"
#include "Decoder/VideoFrame.h"
#include "Decoder/VideoStream.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GLTexture3D.h"
#include "OpenGL/ImagePixelFormat.h"
#include "OpenGL/Texture2D.h"
#include "common/ImageAI/AIInferenceService.h"
#include "common/ImageAI/ImageAI.h"
#include "common/ImageAI/ModelSource.h"
#include "common/ImageAI/StoragedAIImage.h"
#include "common/ImageAI/VideoAICache.h"
#include "common/ImageAIEffects/InverseTM/HDR3DLut.h"
#include "common/ImageAIEffects/InverseTM/InverseTMInferenceData.h"
#include "common/ImageAIEffects/InverseTM/InverseTMResource.h"
#include "common/RenderTarget.h"
#include "plugin_base/EffectSetting.h"

namespace {

template <typename T>
std::shared_ptr<const T> InverseTMBound(T value) {
  return std::make_shared<const T>(value);
}

std::string CacheName() { return InverseTM::Category() + "_ai"; }

// Draws into a temporary frame of the device; null when it cannot be bound.
template <typename Draw>
std::shared_ptr<VideoFrame> DrawInto(GLDevice* device, const PairF& size, int format, Draw draw) {
  GLPainter* painter = device ? device->Painter() : nullptr;
  FrameBufferObject* fbo = painter ? painter->FBO() : nullptr;
  if (!fbo) return nullptr;
  std::shared_ptr<VideoFrame> frame = device->GetTempFrame(size, format);
  if (!frame || !fbo->Bind(frame)) return nullptr;
  draw(*painter);
  fbo->Unbind(true);
  return frame;
}

}  // namespace

InverseTM::InverseTM(std::shared_ptr<InverseTMResource> resource, MediaAttribute* parent)
    : VideoAIEffect(std::move(resource), parent) {
  const auto reference = REFERENCE_SOURCE_BLOCK_TIME;
  const TimeKey duration(5000.0);
  auto enable = std::make_shared<EffectSetting<bool>>(reference, duration, false, nullptr, nullptr, nullptr, this);
  auto style = std::make_shared<EffectSetting<std::string>>(reference, duration, std::string("itm-bright"), nullptr,
                                                            nullptr, nullptr, this);
  auto strength = std::make_shared<EffectSetting<ValueKey>>(reference, duration, ValueKey(0.75), InverseTMBound(ValueKey(0.0)),
                                                            InverseTMBound(ValueKey(1.0)), InverseTMBound(ValueKey(0.001)), this);
  enableIndex = static_cast<uint8_t>(AddSetting(enable));
  styleIndex = static_cast<uint8_t>(AddSetting(style));
  strengthIndex = static_cast<uint8_t>(AddSetting(strength));
  enable->SetEffectEnableSetting(true);
  enable->SetBaseInfo("InverseTM_Enable", "", "");
  style->SetBaseInfo("InverseTM_Style", "", "");
  strength->SetBaseInfo("InverseTM_Strength", "", "");
}

InverseTM::~InverseTM() = default;

const std::string& InverseTM::Category() {
  static const std::string name = "InverseToneMapping";
  return name;
}

std::shared_ptr<Effect> InverseTM::Clone(MediaAttribute* parent) {
  auto clone = std::make_shared<InverseTM>(std::static_pointer_cast<InverseTMResource>(resource), parent);
  clone->Copy(shared_from_this());
  return clone;
}

bool InverseTM::Copy(std::shared_ptr<Effect> other) {
  if (!Effect::Copy(other)) return false;
  auto source = std::dynamic_pointer_cast<InverseTM>(other);
  if (!source) return false;
  if (source.get() == this) return true;
  // The source's export may be clearing its models on its own thread.
  std::lock_guard<std::recursive_mutex> lock(source->processingLock_);
  maxTileSide = source->maxTileSide;
  modelKey = source->modelKey;
  modelSource = source->modelSource;
  imageAI_ = source->imageAI_;
  service_ = source->service_;
  return true;
}

bool InverseTM::IsActive(std::shared_ptr<UniversalInfo> info, const TimeKey& time) {
  if (!IsEnabled(time)) return false;
  return info && (info->isExport || info->isHDR);
}

std::shared_ptr<EffectSetting<bool>> InverseTM::GetEnableSetting() { return GetSetting<bool>(enableIndex); }
std::shared_ptr<EffectSetting<std::string>> InverseTM::GetStyleSetting() {
  return GetSetting<std::string>(styleIndex);
}
std::shared_ptr<EffectSetting<ValueKey>> InverseTM::GetStrengthSetting() {
  return GetSetting<ValueKey>(strengthIndex);
}

rapidjson::Value InverseTM::SerializeValue(rapidjson::Document& doc) {
  rapidjson::Value object(rapidjson::kObjectType);
  if (!IsEnabled(kTimeZero)) return object;
  auto& allocator = doc.GetAllocator();
  const std::string style = GetStyleSetting()->GetValue(kTimeZero);
  object.AddMember("Style", rapidjson::Value(style.c_str(), allocator), allocator);
  object.AddMember("Strength", GetStrengthSetting()->GetValue(kTimeZero).Value(), allocator);
  return object;
}

rapidjson::Value InverseTM::InferenceSettingsJson(rapidjson::Document& doc) {
  rapidjson::Value object(rapidjson::kObjectType);
  if (!IsEnabled(kTimeZero)) return object;
  object.AddMember("Style", GetStyleSetting()->Serialize(doc), doc.GetAllocator());
  return object;
}

std::string InverseTM::CacheKey(const std::shared_ptr<UniversalInfo>& info) {
  if (!info || info->isExport) return {};
  rapidjson::Document doc;
  rapidjson::Value json = InferenceSettingsJson(doc);
  return MD5HexOfString(info->key + CompactJsonText(json));
}

void InverseTM::SetInferenceContext(IImageAI* imageAI, AIInferenceService* service) {
  imageAI_ = imageAI;
  service_ = service;
}

IImageAI& InverseTM::AI() { return imageAI_ ? *imageAI_ : ImageAI::Instance(); }
AIInferenceService& InverseTM::Service() { return service_ ? *service_ : AIInferenceService::Instance(); }

int32_t InverseTM::MaxTileSideFor(int32_t device, const ImageAIMemory& memory) {
  if (device < 0 || device > 9) return 768;
  const double g = static_cast<double>(memory.dedicatedTotal) / (1024.0 * 1024.0 * 1024.0);
  if (g > 11) return 1124;
  if (g > 7) return 768;
  if (g > 3) return 576;
  return 288;
}

std::vector<VideoAIEffect::Operation> InverseTM::CurrentOperations(int, const ImageAIMemory*, const PairF& frameSize) {
  DropLuts();
  IImageAI& ai = AI();
  const int32_t device = ai.GetPriorityDevice();
  const ImageAIMemory memory = ai.GetPriorityMemory();
  maxTileSide = MaxTileSideFor(device, memory);
  ModelParams params;
  params.category = Category();
  params.options["style"] = GetStyleSetting()->GetValue(kTimeZero);
  auto self = std::dynamic_pointer_cast<VideoAIEffect>(weak_from_this().lock());
  ModelKey key = ai.GetModelKey(self, params, frameSize, memory, IImageAI::kPreferredDevice, {});
  modelKey = key;
  return {Operation{Category(), std::make_shared<ModelKey>(key), nullptr}};
}

bool InverseTM::SetModels(std::vector<Operation> models) {
  std::lock_guard<std::recursive_mutex> lock(processingLock_);
  DropLuts();
  table_.reset();
  if (models.empty()) return false;
  const Operation& first = models.front();
  const bool valid = first.name == Category() && first.key && *first.key == modelKey && first.source &&
                     first.source->Key() == modelKey;
  if (!valid) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "InverseTM::SetModels: Invalid parameters");
    return false;
  }
  modelSource = first.source;
  return true;
}

void InverseTM::ClearModels() {
  std::lock_guard<std::recursive_mutex> lock(processingLock_);
  modelKey = ModelKey();
  modelSource.reset();
  table_.reset();
  DropLuts();
}

void InverseTM::DropLuts() {
  curLut.reset();
  shaper_.reset();
}

bool InverseTM::HasModels() {
  std::lock_guard<std::recursive_mutex> lock(processingLock_);
  return modelSource != nullptr;
}

std::shared_ptr<VideoFrame> InverseTM::Render(std::shared_ptr<UniversalInfo> info,
                                              std::vector<std::shared_ptr<MediaFrame>> frames) {
  if (!info) return nullptr;
  std::shared_ptr<VideoFrame> input = PassThroughFrame(info->device, frames, true, nullptr);
  if (!input) return nullptr;
  std::shared_ptr<VideoFrame> result;
  const std::string key = CacheKey(info);
  if (!key.empty() && info->resource) {
    result = StoragedAIImage::Instance().GetFrame(info->resource, CacheName(), key, info->FilterTime(nullptr));
  }
  if (!result) result = RunInference(info, frames);
  if (!result) return nullptr;
  return PostProcess(info, {input}, result);
}

std::shared_ptr<VideoFrame> InverseTM::PostProcess(std::shared_ptr<UniversalInfo> info,
                                                   std::vector<std::shared_ptr<MediaFrame>> frames,
                                                   std::shared_ptr<VideoFrame> output) {
  const ValueKey strength = GetStrengthSetting()->GetValue(kTimeZero);
  std::shared_ptr<MediaFrame> source = frames.empty() ? nullptr : frames.front();
  if (!source || strength == ValueKey(1.0) || StrengthAppliedByFilter(info)) return output;
  GLDevice* device = info ? info->device : nullptr;
  std::shared_ptr<VideoFrame> sourceGL = PassThroughSingleFrame(device, source, true);
  if (!output) return sourceGL;
  std::shared_ptr<VideoFrame> ai = PassThroughSingleFrame(device, output, true);
  if (!sourceGL || !sourceGL->HasTexture() || !ai || !ai->HasTexture()) return output;
  auto converted = DrawInto(device, sourceGL->Size(), PIXEL_FORMAT_RGBA_HALF,
                            [&](GLPainter& p) { p.ConvertToScreen(sourceGL->Texture(), nullptr, nullptr); });
  if (!converted) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Fbo binding error.");
    return output;
  }
  auto blended = DrawInto(device, ai->Size(), ai->Texture()->PixelFormat(), [&](GLPainter& p) {
    p.Blend(converted->Texture(), ai->Texture(), 0, strength);
  });
  if (!blended) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Fbo binding error.");
    return output;
  }
  blended->SetTime(output->GetTime());
  return blended;
}

// An export caches nothing, so its filter lays the mapped colours over the frame by the strength
// in the LUT's own pass, in PQ as the blend below would: the blend's two conversions of full frames
// to the screen description and back are saved on every frame.
bool InverseTM::StrengthAppliedByFilter(const std::shared_ptr<UniversalInfo>& info) {
  return info && info->isExport && !(GetStrengthSetting()->GetValue(kTimeZero) == ValueKey(1.0));
}

bool InverseTM::Filter(std::shared_ptr<UniversalInfo> info, std::vector<std::shared_ptr<MediaFrame>> frames,
                       std::shared_ptr<RenderTarget> target) {
  if (!info || !target) return false;
  bool isStatic = false;
  if (info->resource) {
    isStatic = info->resource->TypeRef() == ResourceType::IMAGE;
  } else if (info->videoStream) {
    isStatic = info->videoStream->IsStatic();
  }
  std::lock_guard<std::recursive_mutex> lock(processingLock_);
  GLDevice* device = info->device;
  const ValueKey position(0.0);

  if (!IsEnabled(kTimeZero) || !(info->isExport || info->isHDR)) {
    std::shared_ptr<VideoFrame> first = PassThroughFrame(device, frames, true, nullptr);
    if (!first) return false;
    target->SetFrame(first, nullptr, position);
    return true;
  }

  const std::string key = CacheKey(info);
  if (!key.empty() && info->resource) {
    auto cached = StoragedAIImage::Instance().GetFrame(info->resource, CacheName(), key, info->FilterTime(nullptr));
    if (cached) {
      target->SetFrame(cached, nullptr, position);
      return true;
    }
  }

  std::shared_ptr<VideoFrame> input = PassThroughFrame(device, frames, true, nullptr);
  if (!input) return false;
  std::shared_ptr<VideoFrame> gl = PassThroughSingleFrame(device, input, true);
  if (!gl || !gl->HasTexture()) return false;

  // An HDR source has its highlights already: an SDR-to-HDR curve would take its PQ or HLG signal
  // for BT.709 and crush it.
  if (info->videoStream && info->videoStream->IsHDR()) return ApplyLut(info, gl, key, isStatic, false, target);

  // The table depends on the model alone: once uploaded it serves every frame, of an export or of
  // the preview. A new table at a scene cut, or a fade from the table before, would give the same
  // colours, for a probe of the frame, its read-back, a scene test and a second lookup a pixel.
  // A table that failed to come is asked for again on the next frame. In an export the frame
  // sender takes a target whose model failed and stops the export in the model's words (as a
  // super-resolution model that does not load does), instead of frames going on unmapped.
  if ((!curLut || !shaper_) && !BuildLut(input, target)) return info->isExport && target->HasInferResult();
  return ApplyLut(info, gl, key, isStatic, true, target);
}

std::vector<float> InverseTM::AskModel(const std::vector<float>& signal, int32_t width, int32_t height, const std::shared_ptr<VideoFrame>& input,
                                      const std::shared_ptr<RenderTarget>& target) {
  auto colours = std::make_shared<cv::Mat>(height, width, CV_32FC3);
  std::copy(signal.begin(), signal.end(), colours->ptr<float>());
  auto frame = std::make_shared<CVFrame>(colours);
  auto unit = std::make_shared<InverseTMInferenceData>(0, 0, width, height);
  const std::vector<int64_t> shape{1, 3, height, width};
  std::shared_ptr<VideoAICache> cache = CreateInferenceData(this, frame, shape, shape, unit);
  if (!cache) return {};
  auto units = std::make_shared<ImageAIInferenceDataVec>(std::vector<std::shared_ptr<ImageAIInferenceData>>{unit});
  const std::vector<std::shared_ptr<VideoAICache>> caches{cache};
  RenderTarget::PostParams params;
  params.size = PairF(width, height);
  const RenderTarget::ComposeFunction converter = InverseTMResultConverter();

  auto unitTarget = std::make_shared<RenderTarget>();
  unitTarget->SetChannel(target->GetChannel());
  unitTarget->SetIndex(target->GetIndex());
  unitTarget->SetTime(target->GetTime());
  unitTarget->SetAIFrame(frame, modelSource, params, converter, caches, units);
  Service().PushTarget(unitTarget);
  // Without a device the target only waits: the answer is read from the tensor, never drawn.
  unitTarget->Render(nullptr, true);

  std::string message;
  int code = unitTarget->GetInferState(&message);
  std::vector<float> answer;
  if (code == 0) {
    // The converter's checks: an answer of another shape gives no table.
    std::shared_ptr<CVFrame> picture = converter(units).first;
    std::shared_ptr<cv::Mat> image = picture && picture->HasMat() ? picture->GetMat() : nullptr;
    if (image && image->cols == width && image->rows == height && image->type() == CV_32FC3 && image->isContinuous()) {
      answer.assign(image->ptr<float>(), image->ptr<float>() + signal.size());
    } else {
      code = 3;
      message = "the model's answer holds no picture";
    }
  }
  // A table cell without a colour has none to give: the model is refused as one that does not
  // load, never given black there.
  const auto unfinite = std::find_if(answer.begin(), answer.end(), [](float v) { return !std::isfinite(v); });
  if (code == 0 && unfinite != answer.end()) {
    const size_t at = static_cast<size_t>(unfinite - answer.begin()) / 3 * 3;
    code = 2;
    message = StringFormat("the model answers %s for the colour %g, %g, %g of its table",
                           std::isnan(*unfinite) ? "NaN" : "infinity", static_cast<double>(signal[at]),
                           static_cast<double>(signal[at + 1]), static_cast<double>(signal[at + 2]));
    answer.clear();
  }
  if (code != 0) {
    target->SetAIFrame(input, modelSource, params, converter, caches, units);
    target->SetInferFinished(code, message);
  }
  return answer;
}

bool InverseTM::BuildLut(const std::shared_ptr<VideoFrame>& input, const std::shared_ptr<RenderTarget>& target) {
  if (IsRenderringInterrupted()) return false;
  Stopwatch watch;
  watch.Start();
  if (!table_ || table_->model != modelSource) {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "InvereTM: Inference start %d", static_cast<int>(watch.Elapsed()));
    auto built = std::make_shared<BuiltTable>();
    built->model = modelSource;
    const std::vector<float> greys =
        AskModel(ShaperRampSignal(kShaperSize), kShaperPictureWidth, kShaperPictureHeight, input, target);
    if (greys.empty() || IsRenderringInterrupted()) return false;
    built->shaper = ShaperFromGreys(greys, kShaperSize);
    // Row by row the lattice's picture is the table's cell order.
    built->lut = AskModel(LatticeSignal(built->shaper, kLutSide), kLatticePictureWidth, kLatticePictureHeight, input,
                          target);
    if (built->lut.empty()) return false;
    table_ = std::move(built);
    LogPrint(LOG_INFO, __FILE__, __LINE__, "InvserTM tiles: %d/%d, %dms", 2, 2, static_cast<int>(watch.Elapsed()));
  }
  if (!curLut) curLut = std::make_shared<GLTexture3D>();
  UploadLut3D(table_->lut, *curLut, kLutSide);
  if (!shaper_) shaper_ = std::make_shared<GLTexture3D>();
  UploadShaper(table_->shaper, *shaper_);
  LogPrint(LOG_INFO, __FILE__, __LINE__, "InvserTM Create File: %d", static_cast<int>(watch.Elapsed()));
  return true;
}

bool InverseTM::ApplyLut(const std::shared_ptr<UniversalInfo>& info, const std::shared_ptr<VideoFrame>& gl,
                         const std::string& cacheKey, bool isStatic, bool throughLut,
                         const std::shared_ptr<RenderTarget>& target) {
  GLDevice* device = info->device;
  GLPainter* painter = device ? device->Painter() : nullptr;
  if (!painter || (throughLut && (!curLut || !shaper_))) return false;
  const PairF size = gl->Size();
  ColorParameter* bt2020 = ColorParameterBT2020::Instance();

  std::optional<GLPainter::NormalizeStage> stage;
  if (throughLut) {
    const float strength = static_cast<float>(GetStrengthSetting()->GetValue(kTimeZero).Value());
    stage = HDR3DLutStage(*curLut, *curLut, *shaper_, kLutSide, 1.0f, StrengthAppliedByFilter(info) ? &strength : nullptr);
  }
  // The frame's conversion to the table's colours and the lookup are one pass: the converted
  // frame is never stored.
  // The frame is a canvas, in the canvas's description (SDR or HDR by its texture), whatever the
  // stream it was decoded from.
  bool drawn = false;
  auto mapped = DrawInto(device, size, PIXEL_FORMAT_RGBA_HALF, [&](GLPainter& p) {
    drawn = p.NormalizeToRGBA(gl->Texture(), nullptr, bt2020, nullptr, stage ? &*stage : nullptr);
  });
  if (!mapped || !drawn) return false;
  std::shared_ptr<VideoFrame> result = mapped;
  if (info->isExport) {
    // The encoder writes BT.2020 with PQ: it takes the mapped colours as they are, instead of
    // this stage turning them into the screen's description and the encoder turning them back.
    mapped->SetPictureColors(bt2020);
  } else {
    result = DrawInto(device, size, PIXEL_FORMAT_RGBA_HALF,
                      [&](GLPainter& p) { p.ConvertToScreen(mapped->Texture(), nullptr, bt2020); });
    if (!result) return false;
  }

  if (!cacheKey.empty()) {
    std::shared_ptr<CVFrame> image = CVFrame::FromMediaFrame(device, result, true);
    if (image && info->resource) {
      StoragedAIImage& store = StoragedAIImage::Instance();
      store.SaveFrame(info->resource, CacheName(), cacheKey, image, info->FilterTime(nullptr));
      if (isStatic) store.StoreFrame(info->resource, cacheKey, image, false);
    }
  }
  // Read next on the frame sender's context: it waits for this before sampling the picture.
  if (!result->FenceTexture()) return false;
  target->SetFrame(result, nullptr, ValueKey(0.0));
  return true;
}
