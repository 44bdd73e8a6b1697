/*
 * Converts resource settings to and from JSON, and resource modes to and from their names. The
 * member functions forward to the free ToJson and FromJson. A resource is written as its uuid;
 * reading asks the host service for the object behind that uuid and falls back on the stored path.
 */
#include "plugin_base/SettingResource.h"

#include "Attribute/OptionalJsonMember.h"
#include "Base/HostServices.h"
#include "Base/StringUtils.h"
#include "Decoder/Resource.h"

namespace {

// A name's position is its mode number, so reordering changes the meaning of stored numbers;
// kModeCount must match the length.
const char* const kModeNames[] = {"Fix", "Loop", "Scale", "Keep"};
constexpr int32_t kModeCount = 4;

}  // namespace

std::string ResourceModeName(int32_t index) {
  if (index < 0 || index >= kModeCount) return kModeNames[0];
  return kModeNames[index];
}

// Case is ignored, so "LOOP" gives 1. An unknown name gives 0, the same as "Fix".
int32_t ResourceModeFromName(const std::string& name) {
  const std::string lower = ToLower(name);
  for (int32_t i = 0; i < kModeCount; ++i) {
    if (lower == ToLower(kModeNames[i])) return i;
  }
  return 0;
}

void SettingResource::Unserialize(const rapidjson::Value& value) { FromJson(*this, value); }
rapidjson::Value SettingResource::ToJsonValue(rapidjson::Document& doc) const { return ToJson(*this, doc); }

// The supported list takes no part: values that differ only there compare equal.
bool SettingResource::operator==(const SettingResource& o) const {
  return decode == o.decode && path == o.path && type == o.type && resource == o.resource && userData == o.userData;
}

rapidjson::Value ToJson(const SettingResource& value, rapidjson::Document& doc) {
  auto& allocator = doc.GetAllocator();
  rapidjson::Value object(rapidjson::kObjectType);
  object.AddMember("decode", value.decode, allocator);
  object.AddMember("uuid", json_member::MakeString(value.resource ? value.resource->UUIDRef() : std::string(), doc),
                   allocator);
  // The name of a held resource takes precedence over the path field.
  object.AddMember("path", json_member::MakeString(value.resource ? value.resource->GetName() : value.path, doc),
                   allocator);
  object.AddMember("type", value.type, allocator);
  rapidjson::Value supported(rapidjson::kArrayType);
  for (ResourceType::Type kind : value.supported) supported.PushBack(static_cast<int32_t>(kind), allocator);
  object.AddMember("supported", supported, allocator);
  return object;
}

bool FromJson(SettingResource& value, const rapidjson::Value& json) {
  if (!json.IsObject()) return false;
  const rapidjson::Value* decode = json_member::Find(json, "decode");
  const rapidjson::Value* uuid = json_member::String(json, "uuid");
  const rapidjson::Value* path = json_member::String(json, "path");
  const rapidjson::Value* type = json_member::Find(json, "type");
  // All four members are checked before the first assignment, so a refusal leaves value untouched.
  if (decode == nullptr || !decode->IsBool() || uuid == nullptr || path == nullptr || type == nullptr ||
      !type->IsInt()) {
    return false;
  }
  value.decode = decode->GetBool();
  value.path.assign(path->GetString(), path->GetStringLength());
  value.type = type->GetInt();

  StaticEffectResourceRequest request;
  request.uuid.assign(uuid->GetString(), uuid->GetStringLength());
  // When the lookup fails or brings no resource, the path read from the JSON stays.
  if (InvokeHostService("GetStaticEffectResource", &request) != -1 && request.resource) {
    value.resource = std::move(request.resource);
    value.path = value.resource->GetName();
  }

  const rapidjson::Value* supported = json_member::Find(json, "supported");
  // This member is optional: without an array the previous list is kept, and entries that are not
  // ints are skipped.
  if (supported != nullptr && supported->IsArray()) {
    value.supported.clear();
    for (const auto& kind : supported->GetArray()) {
      if (kind.IsInt()) value.supported.push_back(static_cast<ResourceType::Type>(kind.GetInt()));
    }
  }
  return true;
}
