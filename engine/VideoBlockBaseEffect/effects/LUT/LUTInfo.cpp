/*
 * Holds a reference to a LUT resource, keeps the host's use count in step with it, and saves it as
 * a type name and uuid. SetResource is the one place that changes the held resource, and copying,
 * assignment, destruction and loading all go through it, so each counted gain is matched by a
 * later loss. Loading from JSON looks the resource up again through the host.
 */
#include "VideoBlockBaseEffect/effects/LUT/LUTInfo.h"

#include "Base/BVException.h"
#include "Base/FileOperations.h"
#include "Base/HostServices.h"
#include "Decoder/ResourceType.h"
#include "VideoBlockBaseEffect/effects/LUT/LUTResource.h"

namespace {

constexpr const char* kLUTInfoSource = "VideoBlockBaseEffect/effects/LUT/VideoLUT";

// Null and resources of other types are ignored for gains and losses alike, which keeps the two
// balanced. The request carries a raw pointer, kept alive by the caller's reference during the
// call.
void CountUse(const std::shared_ptr<LUTResource>& resource, bool increase) {
  if (!resource || resource->TypeRef() != ResourceType::BLOCK_LUT) return;
  ResourceCountModifyRequest request;
  request.resource = resource.get();
  request.increase = increase;
  InvokeHostService("ResourceCountModify", &request);
}

}  // namespace

LUTInfo::LUTInfo() = default;

LUTInfo::LUTInfo(const std::shared_ptr<Resource>& resource) { SetResource(resource); }

LUTInfo::LUTInfo(int kind, const std::string& uuid) { SetByKindAndUUID(kind, uuid); }

// The copy registers a use of its own, because its destructor will give one back.
LUTInfo::LUTInfo(const LUTInfo& other) : CustomSettingData(other) { SetResource(other.resource_); }

LUTInfo& LUTInfo::operator=(const LUTInfo& other) {
  if (this != &other) SetResource(other.resource_);
  return *this;
}

LUTInfo::~LUTInfo() { SetResource(nullptr); }

// A resource that is not a LUTResource casts to null, so passing one clears the current value.
void LUTInfo::SetResource(const std::shared_ptr<Resource>& resource) {
  // Count the new use before dropping the old one, so assigning a value to itself never lets
  // the host see a count of zero.
  std::shared_ptr<LUTResource> next = std::dynamic_pointer_cast<LUTResource>(resource);
  CountUse(next, true);
  CountUse(resource_, false);
  resource_ = std::move(next);
}

void LUTInfo::SetByKindAndUUID(int kind, const std::string& uuid) {
  // The request keeps raw pointers into this string and uuid, so both must outlive the service
  // call.
  const std::string typeName = TypeIdName(kind);
  StaticResourceRequest request;
  request.type = typeName.c_str();
  request.uuid = uuid.c_str();
  std::shared_ptr<Resource> found;
  if (InvokeHostService("GetStaticResource", &request) >= 0 && request.resource) {
    // The service hands back a raw pointer; this obtains shared ownership from the object itself,
    // or null if no shared_ptr owns it.
    found = request.resource->weak_from_this().lock();
  }
  // A failed lookup arrives here as null and drops the resource held before.
  SetResource(found);
}

std::string LUTInfo::TypeStr() const { return resource_ ? TypeIdName(resource_->TypeRef()) : std::string(); }

std::string LUTInfo::UUID() const { return resource_ ? resource_->UUIDRef() : std::string(); }

std::string LUTInfo::FilePath() const { return resource_ ? resource_->GetFullPath() : std::string(); }

// Looks at the disk on each call once a resource and path exist, so the answer can change while
// the value does not.
bool LUTInfo::IsValid() const {
  if (!resource_ || resource_->TypeRef() == ResourceType::EFFECT) return false;
  const std::string path = FilePath();
  return !path.empty() && FileOperations::Exists(path);
}

bool LUTInfo::operator==(const LUTInfo& other) const {
  // Two empty values are equal; an empty and a filled one are not.
  if (!resource_ || !other.resource_) return !resource_ && !other.resource_;
  // Compares type and uuid rather than pointers, so separate objects for the same resource are
  // equal.
  return resource_->TypeRef() == other.resource_->TypeRef() && resource_->UUIDRef() == other.resource_->UUIDRef();
}

rapidjson::Value LUTInfo::ToJsonValue(rapidjson::Document& doc) const {
  auto& allocator = doc.GetAllocator();
  rapidjson::Value object(rapidjson::kObjectType);
  // The allocator makes rapidjson copy the text, as the temporary string is gone after this
  // statement.
  object.AddMember("type", rapidjson::Value(TypeStr().c_str(), allocator), allocator);
  object.AddMember("uuid", rapidjson::Value(UUID().c_str(), allocator), allocator);
  return object;
}

void LUTInfo::FromJsonValue(const rapidjson::Value& value) {
  if (!value.IsObject()) throw SerializationException("lut value is not object", "Unserialize", kLUTInfoSource, __LINE__);
  auto type = value.FindMember("type");
  auto uuid = value.FindMember("uuid");
  // A missing member keeps the current resource, whereas one of the wrong kind goes on to a lookup
  // with empty text.
  if (type == value.MemberEnd() || uuid == value.MemberEnd()) return;
  // A member of another kind names nothing: the same as an unknown name.
  const std::string typeName = type->value.IsString() ? type->value.GetString() : std::string();
  const std::string uuidText = uuid->value.IsString() ? uuid->value.GetString() : std::string();
  SetByKindAndUUID(TypeFromName(typeName), uuidText);
}

rapidjson::Value ToJson(const LUTInfo& value, rapidjson::Document& doc) { return value.ToJsonValue(doc); }

// Returns true whenever it returns; a value that is not an object leaves as a
// SerializationException.
bool FromJson(LUTInfo& value, const rapidjson::Value& json) {
  value.FromJsonValue(json);
  return true;
}
