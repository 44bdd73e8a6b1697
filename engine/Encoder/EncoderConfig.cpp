/*
 * Converts export settings to and from JSON, fills them from a source and keeps them on disk.
 * InitFromSource takes values from the source or fixed defaults, loads the stored file into a
 * second EncoderConfig and then calls RestoreStoredSettings. EncoderConfigFormError and
 * Unserialize check a document against the same table of member forms before its members are read.
 * The resume state travels inside the document, and SetEncodeState and RemoveSegmentsCache save
 * the whole configuration whenever they change it. Removal of files is left to helpers that go by
 * path, name and file type.
 */
#include "Encoder/EncoderConfig.h"

#include <rapidjson/document.h>

#include <filesystem>
#include <regex>
#include <system_error>

#include "Base/CConfigurations.h"
#include "Base/HostServices.h"
#include "Base/LogSink.h"
#include "Base/StoreNotice.h"
#include "Base/ValueJson.h"
#include "EnhanceTask/EncodeTarget.h"
#include "Encoder/StoredEncoderSettings.h"

namespace fs = std::filesystem;

namespace {

// Null for an absent member and for one of another type, so callers leave their current value
// alone in both cases.
const rapidjson::Value* BoolMember(const rapidjson::Value& object, const char* key) {
  auto found = object.FindMember(key);
  return found != object.MemberEnd() && found->value.IsBool() ? &found->value : nullptr;
}

// Compares whole path components: "x/../y" is caught, while a file name such as "a..b" is not.
bool HasDotDotComponent(const std::string& path) {
  for (const auto& part : fs::path(path))
    if (part == "..") return true;
  return false;
}

// What the output writer keeps in a segment cache: segments "v<n>.seg" and "a<n>.seg", the stream
// template "streams.<ext>", the manifest "manifest.dat" and its crash-safe slot folder.
bool IsSegmentCacheEntry(const fs::directory_entry& entry) {
  static const std::regex kSegment("[va][0-9]+\\.seg");
  std::error_code ec;
  const std::string fileName = entry.path().filename().string();
  // The status of the entry itself, not of a link's target: a symbolic link is neither a regular
  // file nor a directory here and so is no cache entry.
  const fs::file_status status = entry.symlink_status(ec);
  if (ec) return false;
  if (fs::is_regular_file(status)) {
    // rfind from position 0 is a prefix test, so "streams.mp4" passes. regex_match needs the whole
    // name: "v12.seg" passes, "v.seg" and "v12.seg.bak" do not.
    return fileName == "manifest.dat" || fileName.rfind("streams.", 0) == 0 || std::regex_match(fileName, kSegment);
  }
  if (!fs::is_directory(status) || fileName != "manifest.dat.d") return false;
  // The slot folder may be empty, but one entry other than a regular file named a, b or tmp
  // disqualifies it, and with it the whole cache.
  for (const auto& slot : fs::directory_iterator(entry.path(), ec)) {
    const std::string slotName = slot.path().filename().string();
    if (!fs::is_regular_file(slot.symlink_status(ec)) || (slotName != "a" && slotName != "b" && slotName != "tmp"))
      return false;
  }
  // A folder that cannot be opened gives an empty loop with ec set; it must not pass for a checked
  // one.
  return !ec;
}

// The output path and its cache come from a stored document, so nothing is removed unless it is
// exactly what an export leaves there.
void RemoveOutputAndCache(const std::string& outputPath) {
  if (HasDotDotComponent(outputPath)) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "Segment cache of %s not removed: the path has a \"..\" component.",
             outputPath.c_str());
    return;
  }
  std::error_code ec;
  // A directory or symbolic link at the output path stays where it is, and a missing file is no
  // error.
  if (fs::is_regular_file(fs::symlink_status(outputPath, ec))) fs::remove(outputPath, ec);

  // The suffix follows the full file name: "movie.mp4" has its cache in "movie.mp4.segs".
  const std::string cachePath = outputPath + ".segs";
  if (!fs::is_directory(fs::symlink_status(cachePath, ec))) return;
  // Every entry is checked before anything in the folder is removed, so a single foreign file
  // keeps the cache whole.
  for (const auto& entry : fs::directory_iterator(cachePath, ec)) {
    if (!IsSegmentCacheEntry(entry)) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "Segment cache %s not removed: it holds %s, which is no cache entry.",
               cachePath.c_str(), entry.path().filename().string().c_str());
      return;
    }
  }
  // If the listing failed, the loop above may have seen nothing, which proves nothing about the
  // contents.
  if (ec) return;
  fs::remove_all(cachePath, ec);
}

}  // namespace

// EncodeState

rapidjson::Value EncodeState::Serialize(rapidjson::Document& doc) {
  auto& allocator = doc.GetAllocator();
  rapidjson::Value object(rapidjson::kObjectType);
  object.AddMember("type", type, allocator);
  // Strings are copied into the document's allocator, so the JSON stays valid after this object
  // changes or goes away.
  object.AddMember("segsPath", rapidjson::Value(segsPath.c_str(), allocator), allocator);
  object.AddMember("gifPending", gifPending, allocator);
  object.AddMember("resumeFingerprint", rapidjson::Value(resumeFingerprint.c_str(), allocator), allocator);
  if (hasLightLevels) {
    rapidjson::Value light(rapidjson::kObjectType);
    light.AddMember("maxCLL", lightLevels.maxCll, allocator);
    light.AddMember("maxFALL", lightLevels.maxFall, allocator);
    object.AddMember("lightLevels", light, allocator);
  }
  return object;
}

void EncodeState::Unserialize(const rapidjson::Value& value) {
  // Reset first, so that an object used before keeps nothing of its old state when members are
  // missing or the value is no object.
  type = 0;
  segsPath.clear();
  gifPending = false;
  resumeFingerprint.clear();
  hasLightLevels = false;
  lightLevels = ContentLightLevels{};
  if (!value.IsObject()) return;
  auto found = value.FindMember("type");
  if (found != value.MemberEnd() && found->value.IsInt()) type = found->value.GetInt();
  found = value.FindMember("segsPath");
  if (found != value.MemberEnd() && found->value.IsString()) segsPath = found->value.GetString();
  found = value.FindMember("gifPending");
  if (found != value.MemberEnd() && found->value.IsBool()) gifPending = found->value.GetBool();
  found = value.FindMember("resumeFingerprint");
  if (found != value.MemberEnd() && found->value.IsString()) resumeFingerprint = found->value.GetString();
  found = value.FindMember("lightLevels");
  if (found != value.MemberEnd() && found->value.IsObject()) {
    const auto cll = found->value.FindMember("maxCLL");
    const auto fall = found->value.FindMember("maxFALL");
    // A level must be present, an integer and within 0 to 65535. The two count only as a pair:
    // 1000 with 400 is taken, while 70000 with 400 leaves hasLightLevels false and both levels at
    // their defaults.
    auto level = [&](rapidjson::Value::ConstMemberIterator at) {
      return at != found->value.MemberEnd() && at->value.IsInt() && at->value.GetInt() >= 0 && at->value.GetInt() <= 65535;
    };
    if (level(cll) && level(fall)) {
      hasLightLevels = true;
      lightLevels = {cll->value.GetInt(), fall->value.GetInt()};
    }
  }
}

// EncoderConfig

EncoderConfig::EncoderConfig() {
  configService = GetConfiguration();
  if (!configService)
    LogPrint(LOG_ERR, __FILE__, __LINE__, "EncoderConfig: configuration service is not available.");
}

EncoderConfig::~EncoderConfig() = default;

rapidjson::Value EncoderConfig::Serialize(rapidjson::Document& doc) { return SerializeFull(doc); }

rapidjson::Value EncoderConfig::SerializeFull(rapidjson::Document& doc) {
  auto& allocator = doc.GetAllocator();
  rapidjson::Value object(rapidjson::kObjectType);
  object.AddMember("VideoDuration", VideoDuration.Value(), allocator);
  object.AddMember("AudioDuration", AudioDuration.Value(), allocator);
  object.AddMember("STextDuration", STextDuration.Value(), allocator);
  rapidjson::Value resolution;
  object.AddMember("Resolution", WritePairFJson(resolution, Resolution, doc), allocator);
  rapidjson::Value framerate;
  object.AddMember("Framerate", WriteRationalJson(framerate, Framerate, doc), allocator);
  object.AddMember("StoryboardStart", StoryboardStart.Value(), allocator);
  object.AddMember("StoryboardEnd", StoryboardEnd.Value(), allocator);
  object.AddMember("dir", rapidjson::Value(dir.c_str(), allocator), allocator);
  object.AddMember("name", rapidjson::Value(name.c_str(), allocator), allocator);
  object.AddMember("bStoryBoard", bStoryBoard, allocator);
  object.AddMember("format", static_cast<int>(format), allocator);
  object.AddMember("singleAudio", singleAudio, allocator);
  object.AddMember("preview", preview, allocator);
  object.AddMember("video", SerializeVideo(*this, doc), allocator);
  object.AddMember("audio", SerializeAudio(*this, doc), allocator);
  object.AddMember("encodeState", encodeState.Serialize(doc), allocator);
  return object;
}

namespace {

// The members marked true are the ones Unserialize reads with value[...], which in RapidJSON
// requires the member to exist; the others it looks up first. Keep the two in step when adding a
// member.
const std::vector<MemberForm>& DocumentForms() {
  static const std::vector<MemberForm> forms = {
      {"VideoDuration", JsonKind::Number, true, -kMaxStoredTimeMs, kMaxStoredTimeMs},
      {"AudioDuration", JsonKind::Number, true, -kMaxStoredTimeMs, kMaxStoredTimeMs},
      {"STextDuration", JsonKind::Number, true, -kMaxStoredTimeMs, kMaxStoredTimeMs},
      {"Resolution", JsonKind::Object, true},
      // Frames per second: the encoders take the fraction as their time base.
      {"Framerate", JsonKind::Rational, true, 0, 1000},
      {"StoryboardStart", JsonKind::Number, true, -kMaxStoredTimeMs, kMaxStoredTimeMs},
      {"StoryboardEnd", JsonKind::Number, true, -kMaxStoredTimeMs, kMaxStoredTimeMs},
      {"dir", JsonKind::String, true},
      {"name", JsonKind::String, true},            {"bStoryBoard", JsonKind::Bool, false},
      {"bHDR", JsonKind::Bool, false},             {"format", JsonKind::Int, false},
      {"singleAudio", JsonKind::Bool, false},      {"preview", JsonKind::Bool, false},
      {"video", JsonKind::Object, true},           {"audio", JsonKind::Object, true},
      {"encodeState", JsonKind::Object, false},
  };
  return forms;
}

}  // namespace

// Returns an empty string for an acceptable document. The nested checks run only after the outer
// one has found no fault, because they index Resolution, video and audio directly. The first fault
// found is the one reported.
std::string EncoderConfigFormError(const rapidjson::Value& value) {
  if (!value.IsObject()) return StoreFormFault("not a JSON object");
  std::string fault = MemberFormFault(value, DocumentForms(), nullptr, true);
  if (fault.empty()) {
    static const std::vector<MemberForm> size = {{"x", JsonKind::Number, false, 0, kMaxStoredPictureSide},
                                                 {"y", JsonKind::Number, false, 0, kMaxStoredPictureSide}};
    fault = MemberFormFault(value["Resolution"], size, "Resolution", true);
  }
  if (fault.empty()) fault = MemberFormFault(value["video"], VideoMemberForms(), "video", true);
  if (fault.empty()) fault = MemberFormFault(value["audio"], AudioMemberForms(), "audio", true);
  return fault.empty() ? fault : StoreFormFault(fault);
}

void EncoderConfig::Unserialize(const rapidjson::Value& value) {
  if (!value.IsObject()) return;
  // A malformed document does not throw: the three durations become zero, the same mark
  // InitFromSource leaves when Load fails, and all other settings keep their values. A value that
  // is no object changes nothing at all.
  if (!MemberFormFault(value, DocumentForms(), nullptr, false).empty()) {
    VideoDuration = 0.0;
    AudioDuration = 0.0;
    STextDuration = 0.0;
    return;
  }

  VideoDuration = value["VideoDuration"].GetDouble();
  AudioDuration = value["AudioDuration"].GetDouble();
  STextDuration = value["STextDuration"].GetDouble();
  StoryboardStart = value["StoryboardStart"].GetDouble();
  StoryboardEnd = value["StoryboardEnd"].GetDouble();
  ReadPairFJson(value["Resolution"], Resolution);
  ReadRationalJson(value["Framerate"], Framerate);
  dir = value["dir"].GetString();
  name = value["name"].GetString();

  // From here on absent members are allowed and leave the current value in place.
  if (const auto* member = BoolMember(value, "bStoryBoard")) bStoryBoard = member->GetBool();
  if (const auto* member = BoolMember(value, "bHDR")) bHDR = member->GetBool();
  if (const auto* member = BoolMember(value, "singleAudio")) singleAudio = member->GetBool();
  if (const auto* member = BoolMember(value, "preview")) preview = member->GetBool();
  auto found = value.FindMember("format");
  if (found != value.MemberEnd() && found->value.IsInt()) format = static_cast<MEDIA_FORMAT>(found->value.GetInt());

  UnserializeVideo(*this, value["video"]);
  UnserializeAudio(*this, value["audio"]);
  found = value.FindMember("encodeState");
  // A document without this member keeps the present resume state; one that has it replaces the
  // state entirely, since EncodeState::Unserialize resets itself first.
  if (found != value.MemberEnd()) encodeState.Unserialize(found->value);
}

// False only for an audio-only export whose source has no audio duration. That return comes before
// the stored configuration is reset or loaded, whereas a stored file that fails to load is only
// logged.
bool EncoderConfig::InitFromSource(std::shared_ptr<EncodeTarget> target, const HwEncoderCapMap& capabilities,
                                   const std::string& path, bool audioOnly) {
  hwEncoderCaps = capabilities;
  storagePath = path;
  source = target;

  if (source) {
    VideoDuration = source->videoDuration;
    AudioDuration = source->audioDuration;
    STextDuration = source->subtitleDuration;
    Resolution = source->outputSize;
    Framerate = source->frameRate;
    StoryboardStart = source->rangeStart;
    StoryboardEnd = source->rangeEnd;
    // An end that is not positive selects the longer stream: video of 5000 and audio of 6000 end
    // at 6000.
    if (StoryboardEnd <= 0.0) StoryboardEnd = VideoDuration > AudioDuration ? VideoDuration : AudioDuration;
    video.CropX = 0;
    video.CropY = 0;
    // The crop starts as the whole picture, taken from the resolution just set.
    video.CropW = Resolution.x.ToInt();
    video.CropH = Resolution.y.ToInt();
  } else {
    VideoDuration = 1000.0;
    AudioDuration = 1000.0;
    STextDuration = 0.0;
    Resolution = PairF(1920.0, 1080.0);
    Framerate = Rational(30, 1);
    StoryboardStart = 0.0;
    StoryboardEnd = 1000.0;
    video.CropX = 0;
    video.CropY = 0;
    video.CropW = 1920;
    video.CropH = 1080;
  }

  gpuEncodeDevice =
      static_cast<HW_ENCODE_DEVICE>(configService ? configService->GetInt("GPUEncodeDevice", HW_DEVICE_NONE) : 0);

  if (audioOnly) {
    VideoDuration = 0.0;
    STextDuration = 0.0;
    if (AudioDuration <= 0.0) return false;
  }

  storedConfig.reset();
  // Without a source the stored file is not read, even if the path names an existing one.
  if (source && !storagePath.empty() && SerializationBase::FileExists(storagePath)) {
    storedConfig = std::make_shared<EncoderConfig>();
    // Set before Load, so that this run's capabilities and device are in place while the document
    // is read.
    storedConfig->hwEncoderCaps = hwEncoderCaps;
    storedConfig->gpuEncodeDevice = gpuEncodeDevice;
    try {
      storedConfig->Load(storagePath, FileOrigin::OwnStore);
    } catch (const std::exception& e) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "EncoderConfig: stored configuration %s not loaded: %s",
               storagePath.c_str(), e.what());
      // Load may have filled some members before it threw, so the durations are zeroed explicitly.
      storedConfig->VideoDuration = 0.0;
      storedConfig->AudioDuration = 0.0;
      storedConfig->STextDuration = 0.0;
    }
  }

  // Called with or without a stored configuration; storedConfig is null when none was looked for.
  RestoreStoredSettings(*this);
  return true;
}

std::shared_ptr<EncodeTarget> EncoderConfig::GetSource() { return source; }

bool EncoderConfig::HasEncodeState() { return encodeState.type != 0; }

// Saved at once, so that the state on disk follows each change rather than waiting for a later
// save.
void EncoderConfig::SetEncodeState(const EncodeState& state) {
  encodeState = state;
  SaveToFile();
}

bool EncoderConfig::GetEncodeState(EncodeState& state) {
  // A pending second GIF stage counts as state even with type 0, although HasEncodeState answers
  // false for it. When this returns false, the caller's state is left untouched.
  if (encodeState.type == 0 && !encodeState.gifPending) return false;
  state = encodeState;
  return true;
}

void EncoderConfig::SaveToFile() {
  // Without a storage path the configuration lives in memory only, and saving does nothing.
  if (storagePath.empty()) return;
  SaveCrashSafe(storagePath);
}

void EncoderConfig::RemoveSegmentsCache() {
  RemoveOutputAndCache(GetOutputPath());
  // The resume state is cleared and saved even when the folder was refused and stays on disk, so
  // the next export does not resume from it.
  encodeState = EncodeState();
  SaveToFile();
}

std::shared_ptr<IEncoderConfig> CreateEncoderConfig(bool audioOnly) {
  auto config = std::make_shared<EncoderConfig>();
  // The result can be ignored: without a source the audio duration is 1000, so the audio-only
  // check cannot fail.
  config->InitFromSource(nullptr, {}, "", audioOnly);
  return config;
}

std::shared_ptr<IEncoderConfig> CreateEncoderConfig(const std::string& storagePath) {
  auto config = std::make_shared<EncoderConfig>();
  // The path serves later saves only; with no source the settings start from the defaults, not
  // from the file.
  config->InitFromSource(nullptr, {}, storagePath, false);
  return config;
}
