#pragma once
// The direction code of a title. JSON: {"dir": integer}.

#include <cstdint>

#include <rapidjson/document.h>

#include "plugin_base/CustomSettingData.h"

class TitleDirection : public CustomSettingData {
 public:
  TitleDirection() = default;
  explicit TitleDirection(int32_t direction) : dir(direction) {}
  TitleDirection(const TitleDirection&) = default;
  TitleDirection& operator=(const TitleDirection&) = default;

  void Unserialize(const rapidjson::Value& value) override;
  rapidjson::Value ToJsonValue(rapidjson::Document& doc) const override;

  bool operator==(const TitleDirection& o) const { return dir == o.dir; }
  bool operator<(const TitleDirection& o) const { return dir < o.dir; }
  bool operator>(const TitleDirection& o) const { return dir > o.dir; }

  int32_t dir = 0;
};

rapidjson::Value ToJson(const TitleDirection& value, rapidjson::Document& doc);
// An object, "dir" read or 0; false, value unchanged, for anything else.
bool FromJson(TitleDirection& value, const rapidjson::Value& json);
