#pragma once
// LUTInfo: the value of a LUT effect's "lutinfo" setting. It names one LUT by its LUTResource
// (kind TRACK_LUT or BLOCK_LUT); no resource means no LUT. Two values name the same LUT when
// kind and uuid agree.
// JSON: {"type": kind name, "uuid": uuid}, both empty without a resource. Reading looks the
// resource up through the host service "GetStaticResource"; a name the host does not know
// reads as no LUT.
// Block LUT resources are use-counted by the host ("ResourceCountModify"): every value that
// holds one counts once, so copies and destruction keep the count right.
// Threads: a plain value; copies may be made on any thread (the host services guard themselves).

#include <memory>
#include <string>

#include <rapidjson/document.h>

#include "plugin_base/CustomSettingData.h"

class LUTResource;
class Resource;

// "GetStaticResource": the host fills resource (not owned; shared through its weak
// self-reference) with the resource of that kind name and uuid, or leaves it null.
struct StaticResourceRequest {
  const char* type = nullptr;
  const char* uuid = nullptr;
  Resource* resource = nullptr;
};

// "ResourceCountModify": one use more (increase) or one fewer of resource.
struct ResourceCountModifyRequest {
  Resource* resource = nullptr;
  bool increase = false;
};

class LUTInfo : public CustomSettingData {
 public:
  LUTInfo();
  // A resource that is no LUTResource gives no LUT.
  explicit LUTInfo(const std::shared_ptr<Resource>& resource);
  // Looks the resource up (SetByKindAndUUID).
  LUTInfo(int kind, const std::string& uuid);
  LUTInfo(const LUTInfo& other);
  LUTInfo& operator=(const LUTInfo& other);
  ~LUTInfo() override;

  // Replaces the resource, keeping the host's use count of block LUTs.
  void SetResource(const std::shared_ptr<Resource>& resource);
  // The host's resource of that kind and uuid, or none.
  void SetByKindAndUUID(int kind, const std::string& uuid);

  std::shared_ptr<LUTResource> GetResource() const { return resource_; }
  // Each empty without a resource.
  std::string TypeStr() const;
  std::string UUID() const;
  // The absolute path of the LUT file.
  std::string FilePath() const;
  // A resource that is not the generic EFFECT kind, and a file at its path.
  bool IsValid() const;

  bool operator==(const LUTInfo& other) const;
  bool operator!=(const LUTInfo& other) const { return !(*this == other); }

  void Unserialize(const rapidjson::Value& value) override { FromJsonValue(value); }
  rapidjson::Value ToJsonValue(rapidjson::Document& doc) const override;
  // SerializationException "lut value is not object" for a non-object; missing "type" or
  // "uuid" leaves the value unchanged.
  void FromJsonValue(const rapidjson::Value& value);

 private:
  std::shared_ptr<LUTResource> resource_;
};

rapidjson::Value ToJson(const LUTInfo& value, rapidjson::Document& doc);
// Throws as FromJsonValue; true otherwise.
bool FromJson(LUTInfo& value, const rapidjson::Value& json);
