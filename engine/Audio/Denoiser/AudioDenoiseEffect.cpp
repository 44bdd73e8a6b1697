/*
 * Holds four settings for audio denoising, saves and loads them as JSON, and tells whether a
 * chosen engine can run. Values are read and written at time 0 through the setting objects, which
 * sit both in named members and in the inherited settings list. The constructor fixes the list's
 * order, and Copy looks the members up again by that order. Clone builds a fresh effect and then
 * relies on Copy to fill it.
 */
#include "Audio/Denoiser/AudioDenoiseEffect.h"

#include <cmath>

#include "Audio/Denoiser/DeepFilterNetDenoiseAudio.h"
#include "Base/BVException.h"
#include "Base/FileOperations.h"
#include "Base/LogSink.h"
#include "Decoder/EffectResource.h"
#include "plugin_base/LinearDynamicSetting.h"
#include "plugin_base/SimpleDynamicSetting.h"

namespace {

// Casting a double beyond the float range to float is undefined behaviour, so FloatMember refuses
// such a number, for instance 1e39, before Unserialize casts it.
constexpr double kFloatMax = 3.4028234e38;

// T is deduced from the literal, so it must match the setting's type: 0 gives a bound for an int
// setting, 0.0f one for a float setting.
template <typename T>
std::shared_ptr<const T> DenoiseBound(T value) {
  return std::make_shared<const T>(value);
}

// The member's value; null when value is no object or lacks the key.
const rapidjson::Value* FindKey(const rapidjson::Value& value, const char* key) {
  // FindMember may be called only on a JSON object, so this check must come first.
  if (!value.IsObject()) return nullptr;
  auto member = value.FindMember(key);
  return member == value.MemberEnd() ? nullptr : &member->value;
}

// A floating-point JSON number a float can hold; numbers written as integers are refused.
const rapidjson::Value* FloatMember(const rapidjson::Value& object, const char* key) {
  const rapidjson::Value* member = FindKey(object, key);
  if (!member || !member->IsDouble() || std::fabs(member->GetDouble()) > kFloatMax) return nullptr;
  return member;
}

}  // namespace

AudioDenoiseEffect::AudioDenoiseEffect(const TimeKey& duration, std::shared_ptr<EffectResource> resource,
                                       MediaAttribute* parentAttribute)
    : AudioEffect(std::move(resource), parentAttribute), duration_(duration) {
  const auto reference = REFERENCE_SOURCE_BLOCK_TIME;
  // Each setting is handed this effect as a raw pointer. The starting type is looked up once,
  // here, so an archive that appears later does not change an existing effect.
  enable_ = std::make_shared<SimpleDynamicSetting<bool>>(reference, duration_, false, nullptr, nullptr, nullptr, this);
  enable_->SetBaseInfo("audio.denoise.enable", "Enable", "");
  enable_->SetEffectEnableSetting(true);
  type_ = std::make_shared<SimpleDynamicSetting<int>>(reference, duration_, DefaultType(), DenoiseBound(0), DenoiseBound(2), DenoiseBound(1),
                                                       this);
  type_->SetBaseInfo("audio.denoise.type", "type", "");
  limit_ = std::make_shared<LinearDynamicSetting<float>>(reference, duration_, 20.0f, DenoiseBound(0.0f), DenoiseBound(100.0f),
                                                         DenoiseBound(1.0f), this);
  limit_->SetBaseInfo("audio.denoise.limit", "Noise-Attenuation Limit", "");
  beta_ = std::make_shared<LinearDynamicSetting<float>>(reference, duration_, 0.02f, DenoiseBound(0.0f), DenoiseBound(0.05f),
                                                        DenoiseBound(0.01f), this);
  beta_->SetBaseInfo("audio.denoise.beta", "Post-Filter Beta", "");
  AddSetting(enable_);
  AddSetting(type_);
  AddSetting(limit_);
  AddSetting(beta_);
}

AudioDenoiseEffect::~AudioDenoiseEffect() = default;

// The archive is looked for at every call, so the answer follows the files present now. An unknown
// number, such as 7 from a loaded project, counts as not installed.
bool AudioDenoiseEffect::IsTypeInstalled(int type) {
  switch (type) {
    case kDeepFilterNet:
      return FileOperations::Exists(DeepFilterNetDenoiseAudio::ArchivePath(false));
    case kDeepFilterNetLowLatency:
      return FileOperations::Exists(DeepFilterNetDenoiseAudio::ArchivePath(true));
    case kRNNoise:
      return true;
    default:
      return false;
  }
}

// The low-latency archive is not considered: if it is the only one present, the result is still
// RNNoise.
int AudioDenoiseEffect::DefaultType() { return IsTypeInstalled(kDeepFilterNet) ? kDeepFilterNet : kRNNoise; }

// The pointers are tested because the setters can store null. The type's archive is looked up
// last, so a switched-off effect costs no file access.
bool AudioDenoiseEffect::IsDenoising() {
  return enable_ && type_ && enable_->GetValue(kTimeZero) && IsTypeInstalled(type_->GetValue(kTimeZero));
}

std::shared_ptr<EffectSetting<bool>> AudioDenoiseEffect::GetEnableSetting() { return enable_; }

rapidjson::Value AudioDenoiseEffect::Serialize(rapidjson::Document& doc) {
  auto& allocator = doc.GetAllocator();
  rapidjson::Value object(rapidjson::kObjectType);
  object.AddMember("enable", enable_->GetValue(kTimeZero), allocator);
  // Stored as a double, a whole number is written with a decimal point: a limit of 20 is saved as
  // 20.0, which FloatMember accepts on loading, while 20 would be refused.
  object.AddMember("limit", static_cast<double>(limit_->GetValue(kTimeZero)), allocator);
  object.AddMember("filterBeta", static_cast<double>(beta_->GetValue(kTimeZero)), allocator);
  object.AddMember("denoiseType", type_->GetValue(kTimeZero), allocator);
  return object;
}

void AudioDenoiseEffect::Unserialize(const rapidjson::Value& value) {
  const rapidjson::Value* enable = FindKey(value, "enable");
  if (enable && enable->IsBool()) {
    enable_->SetValue(kTimeZero, enable->GetBool());
  } else {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioDenoiseEffect::Unserialize enable fail");
  }
  if (auto* limit = FloatMember(value, "limit")) {
    limit_->SetValue(kTimeZero, static_cast<float>(limit->GetDouble()));
  } else {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioDenoiseEffect::Unserialize limit fail");
  }
  if (auto* beta = FloatMember(value, "filterBeta")) {
    beta_->SetValue(kTimeZero, static_cast<float>(beta->GetDouble()));
  } else {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioDenoiseEffect::Unserialize filterBeta fail");
  }
  const rapidjson::Value* type = FindKey(value, "denoiseType");
  if (type && type->IsInt()) {
    type_->SetValue(kTimeZero, type->GetInt());
  } else {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioDenoiseEffect::Unserialize denoiseType fail");
  }
}

std::shared_ptr<Effect> AudioDenoiseEffect::Clone(MediaAttribute* parent) {
  auto clone = std::make_shared<AudioDenoiseEffect>(duration_, resource, parent);
  // shared_from_this needs this effect to be owned by a shared_ptr already; on any other object it
  // throws.
  clone->Copy(shared_from_this());
  return clone;
}

bool AudioDenoiseEffect::Copy(std::shared_ptr<Effect> other) {
  // The cast of a null pointer is null, so a null other also ends in false here.
  auto source = std::dynamic_pointer_cast<AudioDenoiseEffect>(other);
  if (!source) return false;
  bool result = Effect::Copy(source);
  // The indices below stand for the constructor's AddSetting order. A fifth setting needs this
  // count raised and a cast of its own, or Copy and Clone throw.
  if (settings.size() != source->settings.size() || settings.size() != 4)
    throw BVException("the denoise effects hold different settings", "Copy", __FILE__, __LINE__);
  // Effect::Copy may have replaced the list with clones: the members follow the list.
  enable_ = std::dynamic_pointer_cast<SimpleDynamicSetting<bool>>(settings[0]);
  if (!enable_) return false;
  type_ = std::dynamic_pointer_cast<SimpleDynamicSetting<int>>(settings[1]);
  if (!type_) return false;
  limit_ = std::dynamic_pointer_cast<LinearDynamicSetting<float>>(settings[2]);
  if (!limit_) return false;
  beta_ = std::dynamic_pointer_cast<LinearDynamicSetting<float>>(settings[3]);
  if (!beta_) return false;
  return result;
}
