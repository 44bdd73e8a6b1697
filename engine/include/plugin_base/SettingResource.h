#pragma once
// A reference to a resource file that an effect uses (a picture, a sound). JSON: {"decode",
// "uuid", "path", "type", "supported"}. The resource itself is resolved only when JSON is read,
// through the host service "GetStaticEffectResource"; the uuid is not kept, so a reference
// without a resolved resource writes an empty "uuid" and the path it holds.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "Decoder/ResourceType.h"
#include "plugin_base/CustomSettingData.h"

class Resource;

// The resource modes (type): 0 "Fix", 1 "Loop", 2 "Scale", 3 "Keep".
std::string ResourceModeName(int32_t index);  // "Fix" for an index outside the table
// Ignoring ASCII case; 0 for a name outside the table.
int32_t ResourceModeFromName(const std::string& name);

class SettingResource : public CustomSettingData {
 public:
  SettingResource() = default;
  SettingResource(const SettingResource&) = default;
  SettingResource& operator=(const SettingResource&) = default;

  void Unserialize(const rapidjson::Value& value) override;
  rapidjson::Value ToJsonValue(rapidjson::Document& doc) const override;

  // decode, path, type and both pointers (by identity); supported takes no part.
  bool operator==(const SettingResource& o) const;
  // By path text only.
  bool operator<(const SettingResource& o) const { return path < o.path; }
  bool operator>(const SettingResource& o) const { return path > o.path; }

  std::vector<ResourceType::Type> supported{ResourceType::VIDEO, ResourceType::IMAGE};
  bool decode = true;
  int32_t type = 0;  // resource mode
  std::string path;  // the name or path as last read or resolved
  std::shared_ptr<Resource> resource;  // empty while unresolved
  // Carried with the value and compared by identity; not set by the settings framework.
  std::shared_ptr<void> userData;
};

rapidjson::Value ToJson(const SettingResource& value, rapidjson::Document& doc);
// Needs an object with "decode" (bool), "uuid" and "path" (strings) and "type" (integer);
// otherwise false and nothing changes. A resource found for the uuid replaces the one held and
// gives the path its name; none found keeps the held one and the path read. "supported", when
// present, replaces the list with its integers.
bool FromJson(SettingResource& value, const rapidjson::Value& json);
