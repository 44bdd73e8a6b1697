#include "plugin_base/Rect2DInfo.h"

#include "Base/LogSink.h"
#include "Base/ValueJson.h"
#include "VideoBlockBaseEffect/effects/Cropper/CropperRect.h"

namespace {

constexpr const char* kMembers[] = {"anchor", "anchorRotate", "centerOffset", "centerRotate", "size"};

}  // namespace

Rect2DInfo::Rect2DInfo(const CropperRect& rect)
    : anchor(rect.anchor),
      anchorRotate(rect.anchorRotate),
      centerOffset(rect.centerOffset),
      centerRotate(rect.centerRotate),
      size(rect.size) {}

PairF Rect2DInfo::Center() const {
  if (centerOffset.x != 0.0 || centerOffset.y != 0.0) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Error fuction for rect with anchor.");
  }
  return anchor;
}

void Rect2DInfo::Init(const PairF& center, const PairF& newSize, const ValueKey& rotation) {
  anchor = center;
  anchorRotate = 0.0;
  centerOffset = PairF(0.0, 0.0);
  size = newSize;
  centerRotate = rotation;
}

rapidjson::Value Rect2DInfo::ToJsonValue(rapidjson::Document& doc) const {
  auto& allocator = doc.GetAllocator();
  rapidjson::Value object(rapidjson::kObjectType);
  rapidjson::Value member;
  object.AddMember("anchor", WritePairFJson(member, anchor, doc), allocator);
  object.AddMember("anchorRotate", WriteValueKeyJson(member, anchorRotate), allocator);
  object.AddMember("centerOffset", WritePairFJson(member, centerOffset, doc), allocator);
  object.AddMember("centerRotate", WriteValueKeyJson(member, centerRotate), allocator);
  object.AddMember("size", WritePairFJson(member, size, doc), allocator);
  return object;
}

void Rect2DInfo::FromJsonValue(const rapidjson::Value& value) {
  if (!value.IsObject()) return;
  for (const char* name : kMembers) {
    if (!value.HasMember(name)) return;
  }
  ReadPairFJson(value["anchor"], anchor);
  ReadValueKeyJson(value["anchorRotate"], anchorRotate);
  ReadPairFJson(value["centerOffset"], centerOffset);
  ReadValueKeyJson(value["centerRotate"], centerRotate);
  ReadPairFJson(value["size"], size);
}

bool Rect2DInfo::operator==(const Rect2DInfo& other) const {
  return anchor == other.anchor && centerOffset == other.centerOffset && anchorRotate == other.anchorRotate &&
         centerRotate == other.centerRotate && size == other.size;
}

bool Rect2DInfo::operator<(const Rect2DInfo& other) const {
  if (*this == other) return false;
  const std::pair<const ValueKey*, const ValueKey*> order[] = {
      {&size.x, &other.size.x},
      {&size.y, &other.size.y},
      {&anchor.x, &other.anchor.x},
      {&anchor.y, &other.anchor.y},
      {&centerRotate, &other.centerRotate},
      {&centerOffset.x, &other.centerOffset.x},
      {&centerOffset.y, &other.centerOffset.y},
      {&anchorRotate, &other.anchorRotate},
  };
  for (const auto& [mine, theirs] : order) {
    if (*mine != *theirs) return *mine < *theirs;
  }
  return false;
}

rapidjson::Value ToJson(const Rect2DInfo& value, rapidjson::Document& doc) { return value.ToJsonValue(doc); }

bool FromJson(Rect2DInfo& value, const rapidjson::Value& json) {
  if (!json.IsObject()) return false;
  for (const char* name : kMembers) {
    if (!json.HasMember(name)) return false;
  }
  value.FromJsonValue(json);
  return true;
}
