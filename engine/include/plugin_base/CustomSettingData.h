#pragma once
// The base of every structured setting value type. Each type T has free functions
// ToJson(const T&, doc) and FromJson(T&, json); the virtual operations forward to them.

#include <rapidjson/document.h>

#include "Base/SerializationBase.h"

class CustomSettingData : public SerializationBase {
 public:
  CustomSettingData() = default;
  CustomSettingData(const CustomSettingData&) = default;
  CustomSettingData& operator=(const CustomSettingData&) = default;
  ~CustomSettingData() override = default;

  // The value's JSON (ToJsonValue).
  rapidjson::Value Serialize(rapidjson::Document& doc) override { return ToJsonValue(doc); }
  // Reads the value; a value that does not fit leaves it unchanged (nothing is reported).
  void Unserialize(const rapidjson::Value&) override {}
  virtual rapidjson::Value ToJsonValue(rapidjson::Document&) const { return rapidjson::Value(); }
};
