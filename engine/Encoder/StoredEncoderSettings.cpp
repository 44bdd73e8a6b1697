#include "Encoder/StoredEncoderSettings.h"

#include <rapidjson/document.h>

#include <cmath>
#include <cstdio>
#include <exception>
#include <mutex>
#include <set>

#include "Base/CConfigurations.h"
#include "Base/LogSink.h"
#include "Base/ValueJson.h"
#include "Encoder/EncoderConfig.h"
#include "Encoder/EncoderOptionTables.h"

namespace {

bool HasMemberOfType(const rapidjson::Value& object, const char* key, bool (rapidjson::Value::*isType)() const) {
  auto found = object.FindMember(key);
  return found != object.MemberEnd() && (found->value.*isType)();
}

bool IsOfKind(const rapidjson::Value& value, JsonKind kind) {
  switch (kind) {
    case JsonKind::Bool: return value.IsBool();
    case JsonKind::Int: return value.IsInt();
    case JsonKind::Number: return value.IsNumber();
    // A rational is written as a number or as [numerator, denominator].
    case JsonKind::Rational: return value.IsNumber() || value.IsArray();
    case JsonKind::String: return value.IsString();
    case JsonKind::Object: return value.IsObject();
  }
  return false;
}

const char* KindWords(JsonKind kind) {
  switch (kind) {
    case JsonKind::Bool: return "true or false";
    case JsonKind::Int: return "a whole number";
    case JsonKind::Number: return "a number";
    case JsonKind::Rational: return "a number or a fraction";
    case JsonKind::String: return "a text";
    case JsonKind::Object: return "an object";
  }
  return "of its kind";
}

std::string Shown(double number) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", number);
  return text;
}

std::string BoundsWords(const MemberForm& form) {
  if (form.min <= -kUnboundedMember) return "more than " + Shown(form.max);
  if (form.max >= kUnboundedMember) return "less than " + Shown(form.min);
  return "not from " + Shown(form.min) + " to " + Shown(form.max);
}

// Empty when the number (a fraction by its value; 0/0, the writer's unset fraction, passes) is
// finite and within the form's bounds; otherwise the number as the words show it.
std::string OutOfBounds(const rapidjson::Value& value, const MemberForm& form) {
  double number = 0;
  std::string shown;
  if (value.IsArray()) {
    if (value.Size() != 2 || !value[0].IsInt() || !value[1].IsInt()) return std::string();
    const int numerator = value[0].GetInt();
    const int denominator = value[1].GetInt();
    if (numerator == 0 && denominator == 0) return std::string();
    shown = std::to_string(numerator) + "/" + std::to_string(denominator);
    if (denominator <= 0) return shown;
    number = static_cast<double>(numerator) / denominator;
  } else if (value.IsNumber()) {
    number = value.GetDouble();
    shown = Shown(number);
  } else {
    return std::string();
  }
  return std::isfinite(number) && number >= form.min && number <= form.max ? std::string() : shown;
}

void MakeEmpty(EncoderConfig& config) {
  config.VideoDuration = 0.0;
  config.AudioDuration = 0.0;
  config.STextDuration = 0.0;
}

// Applies one configuration key: read with its default (which the store then keeps), set, report.
template <typename Setter>
void ApplyKey(CConfigurations& store, const char* key, int defaultValue, Setter setter) {
  const int value = store.GetInt(key, defaultValue);
  ReportUnsupportedSetting(key, value, setter(value));
}

}  // namespace

std::string MemberFormFault(const rapidjson::Value& object, const std::vector<MemberForm>& forms, const char* within,
                            bool optionalToo) {
  const std::string where = within != nullptr ? std::string(" of \"") + within + "\"" : std::string();
  if (!object.IsObject()) return within != nullptr ? "\"" + std::string(within) + "\" is not an object" : "it is not an object";
  for (const MemberForm& form : forms) {
    auto found = object.FindMember(form.key);
    if (found == object.MemberEnd()) {
      if (form.required) return "\"" + std::string(form.key) + "\"" + where + " is missing";
      continue;
    }
    if ((form.required || optionalToo) && !IsOfKind(found->value, form.kind))
      return "\"" + std::string(form.key) + "\"" + where + " is not " + KindWords(form.kind);
    if (const std::string shown = OutOfBounds(found->value, form); !shown.empty())
      return "\"" + std::string(form.key) + "\"" + where + " is " + shown + ", " + BoundsWords(form);
  }
  return std::string();
}

const std::vector<MemberForm>& VideoMemberForms() {
  static const std::vector<MemberForm> forms = {
      {"bExportVideo", JsonKind::Bool, true}, {"UseGPU", JsonKind::Bool, true},
      {"codec", JsonKind::Int, true},         {"chromaformat", JsonKind::Int, true},
      {"alpha", JsonKind::Bool, true},        {"gop", JsonKind::Int, true},
      {"quality", JsonKind::Int, true},       {"btmode", JsonKind::Int, true},
      {"bitrate", JsonKind::Int, true},       {"best", JsonKind::Bool, true},
      {"png", JsonKind::Int, false},          {"CropAspectRatio", JsonKind::Rational, true},
      {"CropX", JsonKind::Int, true, 0, kMaxStoredPictureSide},
      {"CropY", JsonKind::Int, true, 0, kMaxStoredPictureSide},
      {"CropW", JsonKind::Int, true, 0, kMaxStoredPictureSide},
      {"CropH", JsonKind::Int, true, 0, kMaxStoredPictureSide},
      {"SubtitleType", JsonKind::Int, true},
  };
  return forms;
}

const std::vector<MemberForm>& AudioMemberForms() {
  static const std::vector<MemberForm> forms = {
      {"ExportCopyMode", JsonKind::Bool, false}, {"bExportAudio", JsonKind::Bool, true},
      {"codec", JsonKind::Int, true},            {"sampleRate", JsonKind::Int, true, 0, 768000},
      {"bitrate", JsonKind::Int, true},          {"channelLayout", JsonKind::Int, true},
      {"compressionLev", JsonKind::Int, true},   {"quality", JsonKind::Int, true},
      {"btmode", JsonKind::Int, true},
  };
  return forms;
}

rapidjson::Value SerializeVideo(EncoderConfig& config, rapidjson::Document& doc) {
  auto& allocator = doc.GetAllocator();
  const auto& video = config.video;
  rapidjson::Value object(rapidjson::kObjectType);
  object.AddMember("bExportVideo", video.bExportVideo, allocator);
  object.AddMember("UseGPU", video.UseGPU, allocator);
  object.AddMember("codec", static_cast<int>(video.codec), allocator);
  object.AddMember("chromaformat", static_cast<int>(video.chromaformat), allocator);
  object.AddMember("alpha", video.alpha, allocator);
  object.AddMember("gop", video.gop, allocator);
  object.AddMember("quality", video.quality, allocator);
  object.AddMember("btmode", static_cast<int>(video.btmode), allocator);
  object.AddMember("bitrate", video.bitrate, allocator);
  object.AddMember("best", video.best, allocator);
  object.AddMember("png", static_cast<int>(video.png), allocator);
  rapidjson::Value aspect;
  object.AddMember("CropAspectRatio", WriteRationalJson(aspect, video.CropAspectRatio, doc), allocator);
  object.AddMember("CropX", video.CropX, allocator);
  object.AddMember("CropY", video.CropY, allocator);
  object.AddMember("CropW", video.CropW, allocator);
  object.AddMember("CropH", video.CropH, allocator);
  object.AddMember("SubtitleType", video.SubtitleType, allocator);
  return object;
}

rapidjson::Value SerializeAudio(EncoderConfig& config, rapidjson::Document& doc) {
  auto& allocator = doc.GetAllocator();
  const auto& audio = config.audio;
  rapidjson::Value object(rapidjson::kObjectType);
  object.AddMember("ExportCopyMode", audio.ExportCopyMode, allocator);
  object.AddMember("bExportAudio", audio.bExportAudio, allocator);
  object.AddMember("codec", static_cast<int>(audio.codec), allocator);
  object.AddMember("sampleRate", audio.sampleRate, allocator);
  object.AddMember("bitrate", audio.bitrate, allocator);
  object.AddMember("channelLayout", audio.channelLayout, allocator);
  object.AddMember("compressionLev", audio.compressionLev, allocator);
  object.AddMember("quality", audio.quality, allocator);
  object.AddMember("btmode", static_cast<int>(audio.btmode), allocator);
  return object;
}

void UnserializeVideo(EncoderConfig& config, const rapidjson::Value& value) {
  if (!value.IsObject()) return;
  // A member of another type than the writer's counts as missing.
  if (!MemberFormFault(value, VideoMemberForms(), "video", false).empty()) {
    MakeEmpty(config);
    return;
  }
  auto& video = config.video;
  video.bExportVideo = value["bExportVideo"].GetBool();
  video.UseGPU = value["UseGPU"].GetBool();
  video.codec = static_cast<VIDEO_CODEC>(value["codec"].GetInt());
  video.chromaformat = static_cast<EXPORT_CHROMA_FORMAT>(value["chromaformat"].GetInt());
  video.alpha = value["alpha"].GetBool();
  video.gop = value["gop"].GetInt();
  video.quality = value["quality"].GetInt();
  video.btmode = static_cast<BITRATE_MODE>(value["btmode"].GetInt());
  video.bitrate = value["bitrate"].GetInt();
  video.best = value["best"].GetBool();
  if (HasMemberOfType(value, "png", &rapidjson::Value::IsInt))
    video.png = static_cast<PNG_COMPRESSION_LEVEL>(value["png"].GetInt());
  ReadRationalJson(value["CropAspectRatio"], video.CropAspectRatio);
  video.CropX = value["CropX"].GetInt();
  video.CropY = value["CropY"].GetInt();
  video.CropW = value["CropW"].GetInt();
  video.CropH = value["CropH"].GetInt();
  video.SubtitleType = value["SubtitleType"].GetInt();
}

void UnserializeAudio(EncoderConfig& config, const rapidjson::Value& value) {
  if (!value.IsObject()) return;
  if (!MemberFormFault(value, AudioMemberForms(), "audio", false).empty()) {
    MakeEmpty(config);
    return;
  }
  auto& audio = config.audio;
  audio.bExportAudio = value["bExportAudio"].GetBool();
  if (HasMemberOfType(value, "ExportCopyMode", &rapidjson::Value::IsBool))
    audio.ExportCopyMode = value["ExportCopyMode"].GetBool();
  audio.codec = static_cast<AUDIO_CODEC>(value["codec"].GetInt());
  audio.sampleRate = value["sampleRate"].GetInt();
  audio.bitrate = value["bitrate"].GetInt();
  audio.channelLayout = value["channelLayout"].GetInt();
  audio.compressionLev = value["compressionLev"].GetInt();
  audio.quality = value["quality"].GetInt();
  audio.btmode = static_cast<BITRATE_MODE>(value["btmode"].GetInt());
}

bool HasAnyDuration(EncoderConfig& config) {
  return config.VideoDuration > 0.0 || config.AudioDuration > 0.0 || config.STextDuration > 0.0;
}

void ReportUnsupportedSetting(const std::string& key, int value, bool accepted) {
  if (accepted) return;
  // Refusals repeat for every configuration made from the same store; one warning each is enough.
  static std::mutex mutex;
  static std::set<std::string> reported;
  bool inserted = false;
  {
    std::lock_guard<std::mutex> lock(mutex);
    inserted = reported.insert(key + "=" + std::to_string(value)).second;
  }
  if (inserted)
    LogPrint(LOG_WARN, __FILE__, __LINE__, "Export config %s(%d) is unsupported, use default instead.", key.c_str(),
             value);
}

void RestoreFormat(EncoderConfig& config) {
  const std::vector<MEDIA_FORMAT> formats = config.GetFormatList();
  if (formats.empty()) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "No stream for export, keep default media format.");
    return;
  }
  if (!ListContains(formats, config.GetFormat())) config.SetFormat(formats.front());
}

void RestoreFromConfiguration(EncoderConfig& config) {
  if (!config.configService) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Load export config settings failed: no configuration.");
    return;
  }
  CConfigurations& store = *config.configService;
  // Each setter checks against the lists the keys before it have settled, so the order is fixed.
  if (config.HasVideo()) {
    ApplyKey(store, "EncodeVideoFormat", MEDIA_FORMAT_MP4,
             [&](int v) { return config.SetFormat(static_cast<MEDIA_FORMAT>(v)); });
    ApplyKey(store, "EncodeVideoCodec", config.GetVideoCodec(),
             [&](int v) { return config.SetVideoCodec(static_cast<VIDEO_CODEC>(v)); });
    ApplyKey(store, "EncodeVideoBitrate", config.GetBitrateMode(), [&](int v) {
      return v >= BITRATE_MODE_VBR && v <= BITRATE_MODE_ABR && config.SetBitrateMode(static_cast<BITRATE_MODE>(v));
    });
    ApplyKey(store, "EncodeVideoQuality", 3, [&](int v) { return config.SetQuality(v); });
    ApplyKey(store, "EncodeVideoACodec", config.GetAudioCodec(),
             [&](int v) { return config.SetAudioCodec(static_cast<AUDIO_CODEC>(v)); });
    ApplyKey(store, "EncodeVideoASampleRate", config.GetSampleRate(), [&](int v) { return config.SetSampleRate(v); });
    ApplyKey(store, "EncodeVideoALayout", config.GetChannelLayout(), [&](int v) { return config.SetChannelLayout(v); });
    ApplyKey(store, "EncodeVideoABitrate", config.GetAudioBitrate(), [&](int v) { return config.SetAudioBitrate(v); });
  } else if (config.HasAudio()) {
    ApplyKey(store, "EncodeAudioFormat", MEDIA_FORMAT_MP3,
             [&](int v) { return config.SetFormat(static_cast<MEDIA_FORMAT>(v)); });
    ApplyKey(store, "EncodeAudioCodec", config.GetAudioCodec(),
             [&](int v) { return config.SetAudioCodec(static_cast<AUDIO_CODEC>(v)); });
    ApplyKey(store, "EncodeAudioSampleRate", config.GetSampleRate(), [&](int v) { return config.SetSampleRate(v); });
    ApplyKey(store, "EncodeAudioLayout", config.GetChannelLayout(), [&](int v) { return config.SetChannelLayout(v); });
    ApplyKey(store, "EncodeAudioBitrate", config.GetAudioBitrate(), [&](int v) { return config.SetAudioBitrate(v); });
    ApplyKey(store, "EncodeAudioCompressionLevel", config.GetCompressionLevel(),
             [&](int v) { return config.SetCompressionLevel(v); });
    ApplyKey(store, "EncodeAudioQuality", config.GetAudioQuality(), [&](int v) { return config.SetAudioQuality(v); });
  }
}

void RestoreFromStoredConfig(EncoderConfig& config) {
  // Held locally: a nested restore started by SetSubtitleType must not lose it under us.
  std::shared_ptr<EncoderConfig> stored = config.storedConfig;
  if (!stored || !HasAnyDuration(*stored)) return;

  config.dir = stored->dir;
  config.name = stored->name;
  config.bStoryBoard = stored->bStoryBoard;
  config.singleAudio = stored->IsSingleAudio();
  config.preview = stored->preview;
  config.SetFormat(stored->GetFormat());

  if (config.HasVideo() && stored->HasVideo()) {
    config.SetUseGPU(stored->IsUseGPU());
    config.SetVideoCodec(stored->GetVideoCodec());
    config.SetChromaFormat(stored->GetChromaFormat());
    config.SetAlpha(stored->IsAlpha());
    config.SetGop(stored->GetGop());
    config.SetQuality(stored->GetQuality());
    config.SetBitrateMode(stored->GetBitrateMode());
    config.SetBest(stored->IsBest());

    const Rational fullAspect(-1, 0);
    const int width = config.Resolution.x.ToInt();
    const int height = config.Resolution.y.ToInt();
    bool fullFrame = true;
    if (config.Resolution.EqualsAsIntegers(stored->Resolution)) {
      Rational aspect;
      int x = 0, y = 0, cropWidth = 0, cropHeight = 0;
      stored->GetVideoCrop(aspect, x, y, cropWidth, cropHeight);
      try {
        config.VideoCrop(aspect, x, y, cropWidth, cropHeight);
        fullFrame = false;
      } catch (const std::exception& e) {
        LogPrint(LOG_ERR, __FILE__, __LINE__, "Restore video crop from storaged config failed(%s), use full frame.",
                 e.what());
      }
    }
    if (fullFrame) config.VideoCrop(fullAspect, 0, 0, width, height);

    config.SetSubtitleType(stored->GetSubtitleType());
    config.SetBitrate(stored->GetBitrate());
  }

  if (config.HasAudio() && stored->HasAudio()) {
    config.SetAudioCodec(stored->GetAudioCodec());
    config.SetSampleRate(stored->GetSampleRate());
    config.SetChannelLayout(stored->GetChannelLayout());
    config.SetAudioBitrate(stored->GetAudioBitrate());
    config.SetCompressionLevel(stored->GetCompressionLevel());
    config.SetAudioQuality(stored->GetAudioQuality());
  }

  stored->GetEncodeState(config.encodeState);
}

void RestoreStoredSettings(EncoderConfig& config) {
  RestoreFormat(config);
  RestoreFromConfiguration(config);
  RestoreFromStoredConfig(config);
}
