#include "EnhanceTask/TaskAttribute.h"

#include <rapidjson/document.h>

#include <cmath>

#include "Attribute/BlockAttribute/Block.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/OptionalJsonMember.h"
#include "Base/BVException.h"
#include "Base/StringUtils.h"
#include "Base/ValueJson.h"
#include "Decoder/Resource.h"
#include "Encoder/IEncoderConfig.h"
#include "Encoder/StoredEncoderSettings.h"
#include "EnhanceTask/CZentiqData.h"

namespace {

const char kTaskAttributeSourceName[] = "enhancetask";

[[noreturn]] void ThrowMissingMember(const char* key) {
  throw BVException(StringFormat("<%s> not found in json", key), "Unserialize", kTaskAttributeSourceName, __LINE__);
}

// A member of another kind than the writer's counts as missing, and so does every member of a
// value that is no object.
const rapidjson::Value& Member(const rapidjson::Value& value, const char* key,
                               bool (rapidjson::Value::*isKind)() const) {
  const rapidjson::Value* member = json_member::Find(value, key);
  if (member == nullptr || !(member->*isKind)()) ThrowMissingMember(key);
  return *member;
}

// The sizes an interpolation pass records when a run sets it up: they say what the last run saw,
// not what the job asks for, so a task that has run stays the same job as a new one.
void DropRunSizes(rapidjson::Value& value, int depth) {
  if (depth > 64) return;
  if (value.IsObject()) {
    for (const char* key : {"InputSizeX", "InputSizeY", "OutputSizeX", "OutputSizeY"}) value.RemoveMember(key);
    for (auto& member : value.GetObject()) DropRunSizes(member.value, depth + 1);
  } else if (value.IsArray()) {
    for (auto& element : value.GetArray()) DropRunSizes(element, depth + 1);
  }
}

std::string BlockText(const std::shared_ptr<IBlockAttribute>& attribute) {
  rapidjson::Document doc;
  rapidjson::Value value = attribute->Serialize(doc);
  DropRunSizes(value, 0);
  return CompactJsonText(value);
}

}  // namespace

TaskAttribute::TaskAttribute() = default;
TaskAttribute::TaskAttribute(std::shared_ptr<Resource> resource) : resource(std::move(resource)) {}
TaskAttribute::~TaskAttribute() = default;

TaskAttribute::TaskAttribute(const TaskAttribute& other)
    : SerializationBase(other),
      resource(other.resource),
      start(other.start),
      end(other.end),
      exportPath(other.exportPath),
      exportFile(other.exportFile),
      modelName(other.modelName) {
  if (other.blockAttribute) blockAttribute = other.blockAttribute->Clone(nullptr);
  if (other.encoderConfig) {
    encoderConfig = CreateEncoderConfig(false);
    CopyTaskEncoderSettings(*other.encoderConfig, *encoderConfig);
  }
}

void CopyTaskEncoderSettings(IEncoderConfig& from, IEncoderConfig& to) {
  // Each setter applies its own rules, so order matters.
  to.SetFormat(from.GetFormat());
  to.SetVideoCodec(from.GetVideoCodec());
  to.SetChromaFormat(from.GetChromaFormat());
  to.SetBitrateMode(from.GetBitrateMode());
  to.SetQuality(from.GetQuality());
  to.SetAudioCodec(from.GetAudioCodec());
  to.SetSampleRate(from.GetSampleRate());
  to.SetAudioBitrate(from.GetAudioBitrate());
  to.SetChannelLayout(from.GetChannelLayout());
  to.SetBitrate(from.GetBitrate());
}

bool SameTaskEncoderSettings(IEncoderConfig& a, IEncoderConfig& b) {
  return a.GetFormat() == b.GetFormat() && a.GetVideoCodec() == b.GetVideoCodec() &&
         a.GetChromaFormat() == b.GetChromaFormat() && a.GetBitrateMode() == b.GetBitrateMode() &&
         a.GetQuality() == b.GetQuality() && a.GetAudioCodec() == b.GetAudioCodec() &&
         a.GetSampleRate() == b.GetSampleRate() && a.GetAudioBitrate() == b.GetAudioBitrate() &&
         a.GetChannelLayout() == b.GetChannelLayout() && a.GetBitrate() == b.GetBitrate();
}

TaskAttribute& TaskAttribute::operator=(const TaskAttribute& other) {
  if (this == &other) return *this;
  SerializationBase::operator=(other);
  resource = other.resource;
  start = other.start;
  end = other.end;
  exportPath = other.exportPath;
  exportFile = other.exportFile;
  modelName = other.modelName;
  encoderConfig = other.encoderConfig;
  blockAttribute = other.blockAttribute;
  return *this;
}

bool TaskAttribute::IsEqual(const TaskAttribute& a, const TaskAttribute& b) {
  bool same = true;
  if (a.blockAttribute && b.blockAttribute) same = BlockText(a.blockAttribute) == BlockText(b.blockAttribute);
  if (a.encoderConfig && b.encoderConfig && same) {
    IEncoderConfig& x = *a.encoderConfig;
    IEncoderConfig& y = *b.encoderConfig;
    same = x.GetFormat() == y.GetFormat() && x.GetVideoCodec() == y.GetVideoCodec() &&
           x.GetBitrateMode() == y.GetBitrateMode() && x.GetQuality() == y.GetQuality() &&
           x.GetAudioCodec() == y.GetAudioCodec() && x.GetSampleRate() == y.GetSampleRate() &&
           x.GetAudioBitrate() == y.GetAudioBitrate() && x.GetChannelLayout() == y.GetChannelLayout() &&
           x.GetChromaFormat() == y.GetChromaFormat();
  }
  return a.resource == b.resource && a.start.ToIntImpl() == b.start.ToIntImpl() &&
         a.end.ToIntImpl() == b.end.ToIntImpl() && a.exportPath == b.exportPath && same &&
         a.modelName == b.modelName;
}

rapidjson::Value TaskAttribute::Serialize(rapidjson::Document& doc) {
  if (!resource || !encoderConfig || !blockAttribute) {
    throw BVException("a task attribute needs its resource, encoder configuration and block attribute",
                      "Serialize", kTaskAttributeSourceName, __LINE__);
  }
  auto& allocator = doc.GetAllocator();
  rapidjson::Value value(rapidjson::kObjectType);
  value.AddMember("ResourcePath", rapidjson::Value(resource->GetFullPath().c_str(), allocator), allocator);
  value.AddMember("Start", start.Value(), allocator);
  value.AddMember("End", end.Value(), allocator);
  value.AddMember("ExportPath", rapidjson::Value(exportPath.c_str(), allocator), allocator);
  value.AddMember("ExportFile", rapidjson::Value(exportFile.c_str(), allocator), allocator);
  value.AddMember("ModelName", rapidjson::Value(modelName.c_str(), allocator), allocator);
  value.AddMember("EncoderConfig", encoderConfig->Serialize(doc), allocator);
  value.AddMember("BlockAttr", blockAttribute->Serialize(doc), allocator);
  return value;
}

void TaskAttribute::Unserialize(const rapidjson::Value& value) {
  const rapidjson::Value& path = Member(value, "ResourcePath", &rapidjson::Value::IsString);
  const std::string pathText(path.GetString(), path.GetStringLength());
  try {
    if (std::shared_ptr<Resource> found = CZentiqData::FindResourceByPath(pathText)) resource = found;
  } catch (...) {
    // The lookup's failure leaves the resource as it was; a null one is refused below.
  }
  if (!resource) {
    throw BVException(StringFormat("Can't find resource by path:<%s>", pathText.c_str()), "Unserialize", kTaskAttributeSourceName,
                      __LINE__);
  }
  // The times go to the decoder and the encoders as they are: one no writer of ours makes is
  // the store's damage.
  for (const char* key : {"Start", "End"}) {
    const double time = Member(value, key, &rapidjson::Value::IsNumber).GetDouble();
    if (!std::isfinite(time) || std::fabs(time) > kMaxStoredTimeMs) {
      throw BVException(StringFormat("\"%s\" is %g, which is no time in a video", key, time), "Unserialize",
                        kTaskAttributeSourceName, __LINE__);
    }
  }
  // Both as written: an end rounded to single precision moves by up to a few microseconds, and a
  // resumed pass then cuts the sound a sample away from where the uninterrupted one did.
  start = Member(value, "Start", &rapidjson::Value::IsNumber).GetDouble();
  end = Member(value, "End", &rapidjson::Value::IsNumber).GetDouble();
  for (auto [key, field] : {std::pair<const char*, std::string*>{"ExportPath", &exportPath},
                            {"ExportFile", &exportFile},
                            {"ModelName", &modelName}}) {
    const rapidjson::Value& text = Member(value, key, &rapidjson::Value::IsString);
    field->assign(text.GetString(), text.GetStringLength());
  }
  const rapidjson::Value& config = Member(value, "EncoderConfig", &rapidjson::Value::IsObject);
  // Its reader would make an empty configuration of a damaged one, and the task would export
  // nothing; the numbers it hands the encoders are bounded there.
  if (const std::string fault = EncoderConfigFormError(config); !fault.empty()) {
    throw BVException("the export settings " + fault, "Unserialize", kTaskAttributeSourceName, __LINE__);
  }
  std::shared_ptr<IEncoderConfig> newConfig = CreateEncoderConfig(false);
  newConfig->Unserialize(config);
  encoderConfig = newConfig;
  const rapidjson::Value& block = Member(value, "BlockAttr", &rapidjson::Value::IsObject);
  auto owner = std::make_shared<Block>(resource);
  std::shared_ptr<BlockAttribute> read = owner->GetBlockAttribute();
  if (!read) {
    throw BVException(StringFormat("no block attribute can be made for <%s>", pathText.c_str()), "Unserialize",
                      kTaskAttributeSourceName, __LINE__);
  }
  read->Unserialize(block);
  blockAttribute = read->Clone(nullptr);
}
