#pragma once
// XPluginItem: a plug-in folder item that carries one free JSON value (its "value") instead of
// typed options, for example a LUT item's file name and colour space.
// Entity JSON: the PluginItem members ("uuid", "name", "title", "icon") and "value".
// Threads: none of its own; used with its tree (one thread at a time).

#include <rapidjson/document.h>

#include <string>

#include "PluginManager/PluginItem.h"

class XPluginItem : public PluginItem {
 public:
  XPluginItem();
  ~XPluginItem() override;

  // Needs an object with "uuid" and "value"; false (the folder load skips the entity) otherwise.
  bool LoadJson(const std::string& language, const rapidjson::Value& value) override;
  // The base members, then "value".
  rapidjson::Document SaveJson() override;

  // A deep copy of the value made with doc's allocator.
  rapidjson::Value CopyValue(rapidjson::Document& doc) const;
  // Replaces the value by a deep copy.
  void SetConfig(const rapidjson::Value& value);
  // The value (null until set); a reference into the item's own document.
  const rapidjson::Value& GetConfig() const { return value_; }
  const std::string& GetLanguage() const { return language_; }

 private:
  rapidjson::Document value_;  // the value, with its own allocator
  std::string language_ = "en";
};
