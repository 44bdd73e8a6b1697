// The block attribute's JSON form and its rebuild from a saved object. Saved block attributes
// come from task files on disk, so their whole shape is checked before anything is read, and the
// reading itself happens on a clone that replaces this state only once all of it was read.

#include <rapidjson/document.h>

#include <cmath>
#include <cstring>

#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/BlockAttribute/BlockDuration.h"
#include "Attribute/MediaAttribute.h"
#include "Base/BVException.h"
#include "Decoder/Resource.h"

namespace {

// DoReplace tests these same four names as literals when it picks what to create, so a new kind
// has to be added in both places; a name missing here makes CheckSavedShape refuse the whole
// object.
const char* const kKinds[] = {"VideoAttribute", "AudioAttribute", "TextAttribute", "EffectAttribute"};

[[noreturn]] void Refuse(const std::string& text, const char* function, int line) {
  throw SerializationException(text, function, __FILE__, line);
}

// The length is compared first because a JSON string may contain a null character, at which strcmp
// would stop and take a longer name for a known one.
bool IsKnownKind(const rapidjson::Value& name) {
  for (const char* kind : kKinds) {
    if (name.GetStringLength() == std::strlen(kind) && std::strcmp(name.GetString(), kind) == 0) return true;
  }
  return false;
}

// Everything of the saved object's shape that the readers below do not check themselves.
void CheckSavedShape(const rapidjson::Value& value, const char* function) {
  // HasMember needs an object, so both callers test value.IsObject() before they come here.
  if (!value.HasMember("blockDuration")) Refuse("BlockAttribute::Unserialize: None blockduration.", function, __LINE__);
  auto detached = value.FindMember("detachedAttrs");
  if (detached != value.MemberEnd()) {
    if (!detached->value.IsArray()) {
      Refuse("BlockAttribute::Unserialize: detachedAttrs is not array.", function, __LINE__);
    }
    for (const auto& name : detached->value.GetArray()) {
      if (!name.IsString()) Refuse("BlockAttribute::Unserialize: detachedAttrs holds a non-string.", function, __LINE__);
    }
  }
  auto media = value.FindMember("mediaAttrVec");
  // A missing mediaAttrVec is accepted, as is a missing detachedAttrs; only a member that is
  // present with the wrong shape is refused.
  if (media == value.MemberEnd()) return;
  if (!media->value.IsObject()) Refuse("BlockAttribute::Unserialize: mediaAttrVec is not object.", function, __LINE__);
  for (auto member = media->value.MemberBegin(); member != media->value.MemberEnd(); ++member) {
    if (!IsKnownKind(member->name)) {
      Refuse(std::string("BlockAttribute::Unserialize: unknown media attribute ") + member->name.GetString() + ".",
             function, __LINE__);
    }
    if (!member->value.IsObject()) {
      Refuse(std::string("BlockAttribute::Unserialize: ") + member->name.GetString() + " is not object.", function,
             __LINE__);
    }
  }
}

// Passing the allocator makes RapidJSON copy the characters into doc, so the value stays valid
// after text is gone.
rapidjson::Value Text(const std::string& text, rapidjson::Document& doc) {
  return rapidjson::Value(text.c_str(), static_cast<rapidjson::SizeType>(text.size()), doc.GetAllocator());
}

}  // namespace

// Builds the object in doc's allocator, so the result may be used only while doc lives. AddMember
// and PushBack move their arguments: detached, media and json are null values once they have been
// added.
rapidjson::Value BlockAttribute::WriteJson(rapidjson::Document& doc, bool summary) {
  auto own = OwnDuration();
  if (!own) throw BVException("BlockAttribute::Serialize: None blockduration.", "Serialize", __FILE__, __LINE__);
  auto& allocator = doc.GetAllocator();
  rapidjson::Value object(rapidjson::kObjectType);
  rapidjson::Value detached(rapidjson::kArrayType);
  for (const auto& name : detachedAttrs) detached.PushBack(Text(name, doc), allocator);
  object.AddMember("detachedAttrs", detached, allocator);
  rapidjson::Value media(rapidjson::kObjectType);
  for (auto& attribute : mediaAttrVec) {
    rapidjson::Value json = summary ? attribute->SerializeValue(doc) : attribute->Serialize(doc);
    media.AddMember(Text(attribute->GetName(), doc), json, allocator);
  }
  object.AddMember("mediaAttrVec", media, allocator);
  object.AddMember("blockDuration", own->ToJson(doc), allocator);
  return object;
}

rapidjson::Value BlockAttribute::Serialize(rapidjson::Document& doc) { return WriteJson(doc, false); }

rapidjson::Value BlockAttribute::SerializeSummary(rapidjson::Document& doc) { return WriteJson(doc, true); }

// Works in a fixed order: the shape is checked, a clone is filled, and DoCopy takes the clone
// over. The exceptions thrown here are SerializationExceptions, which MakeCommand passes on
// without restoring its snapshot, so no refusal may come after a change to this object.
void BlockAttribute::Unserialize(const rapidjson::Value& value) {
  if (!value.IsObject()) Refuse("BlockAttribute::Unserialize: main is not object.", "Unserialize", __LINE__);
  CheckSavedShape(value, "Unserialize");
  if (!OwnDuration()) Refuse("BlockAttribute::Unserialize: no block duration to read into.", "Unserialize", __LINE__);

  // Read into a clone: a reader that throws half-way leaves this block attribute as it was.
  auto scratch = std::dynamic_pointer_cast<BlockAttribute>(Clone(nullptr));
  scratch->OwnDuration()->Unserialize(value["blockDuration"]);
  auto detached = value.FindMember("detachedAttrs");
  if (detached != value.MemberEnd()) {
    // Names are inserted into the set the clone already has; a name that is there but not in the
    // saved array stays.
    for (const auto& name : detached->value.GetArray()) {
      scratch->detachedAttrs.insert(std::string(name.GetString(), name.GetStringLength()));
    }
  }
  auto media = value.FindMember("mediaAttrVec");
  if (media != value.MemberEnd()) {
    for (auto member = media->value.MemberBegin(); member != media->value.MemberEnd(); ++member) {
      const std::string name(member->name.GetString(), member->name.GetStringLength());
      std::shared_ptr<MediaAttribute> last;
      // The search runs to the end without a break, so if several attributes have this name, the
      // last one receives the saved values.
      for (auto& attribute : scratch->mediaAttrVec) {
        if (attribute->GetName() == name) last = attribute;
      }
      // A kind this block does not have (an audio track the file lost) is skipped.
      if (last) last->Unserialize(member->value);
    }
  }
  DoCopy(scratch);
}

// Builds a fresh block attribute of the saved kind and length through resource, reads the saved
// object into it and hands it to the other DoReplace. False means that nothing was replaced, and
// MakeCommand then returns no command.
bool BlockAttribute::DoReplace(std::shared_ptr<Resource> resource, const rapidjson::Value& value) {
  if (!value.IsObject()) Refuse("BlockDuration ValueCopy: main is not object.", "Replace", __LINE__);
  auto saved = value.FindMember("blockDuration");
  if (saved == value.MemberEnd()) Refuse("BlockAttribute::Unserialize: None blockduration.", "Replace", __LINE__);
  if (!saved->value.IsObject() || !saved->value.HasMember("defaultDuration")) {
    Refuse("BlockDuration ValueCopy: main has none defaultDuration.", "Replace", __LINE__);
  }
  const rapidjson::Value& defaultValue = saved->value["defaultDuration"];
  // IsNumber has to come first because RapidJSON asserts when GetDouble meets another type. The
  // negated comparison refuses zero and negative lengths.
  if (!defaultValue.IsNumber() || !std::isfinite(defaultValue.GetDouble()) || !(defaultValue.GetDouble() > 0.0)) {
    Refuse("BlockDuration ValueCopy: wrong defaultDuration.", "Replace", __LINE__);
  }
  CheckSavedShape(value, "Replace");
  const TimeKey defaultDuration(defaultValue.GetDouble());
  const bool withCurve = saved->value.HasMember("curveSpeed");

  // CheckSavedShape has already run, so a mediaAttrVec that is present is an object and HasMember
  // may be called on it.
  auto has = [&value](const char* kind) {
    auto media = value.FindMember("mediaAttrVec");
    return media != value.MemberEnd() && media->value.HasMember(kind);
  };
  // A missing resource is tested only after the checks, so a malformed object throws even when
  // there is nothing to create from.
  if (!resource) return false;
  std::shared_ptr<IBlockAttribute> fresh;
  // The order decides the kind when several are saved: video wins over audio, audio over text,
  // text over effect. With VideoAttribute and AudioAttribute both saved, the video call gets false
  // as its last argument; with VideoAttribute alone it gets true.
  if (has("VideoAttribute")) {
    fresh = resource->CreateVideoBlockAttributeWithDuration(defaultDuration, withCurve, !has("AudioAttribute"));
  } else if (has("AudioAttribute")) {
    fresh = resource->CreateAudioBlockAttributeWithDuration(defaultDuration, withCurve);
  } else if (has("TextAttribute")) {
    fresh = resource->CreateTextBlockAttributeWithDuration(defaultDuration, withCurve);
  } else if (has("EffectAttribute")) {
    fresh = resource->CreateEffectBlockAttributeWithDuration(defaultDuration, withCurve);
  } else {
    return false;
  }
  if (!fresh) return false;
  // This read may throw, so it runs on the fresh object before DoReplace touches this one.
  fresh->Unserialize(value);
  return DoReplace(fresh);
}
