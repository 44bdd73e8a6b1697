#pragma once
// AttributePreset: a plug-in item that holds a saved attribute value (of one setting, one
// effect, ...) as JSON. Its entity file is {"uuid", "name", "title", "icon", "value"}; what the
// value holds is the business of the component that wrote it. A value that is an object with
// "fixed_duration" (whole milliseconds) also gives the preset's fixed duration.
//
// Threads: no lock; a preset is used by one thread at a time, like the tree that holds it.

#include <rapidjson/document.h>

#include <string>

#include "Base/TimeKey.h"
#include "PluginManager/PluginItem.h"

class AttributePreset : public PluginItem {
 public:
  AttributePreset();
  ~AttributePreset() override;

  // Takes the language, then reads the entity with Unserialize. An entity without "uuid" or
  // "value" is refused (false, logged as a warning), so the folder loader skips it and reads the
  // others.
  bool LoadJson(const std::string& language, const rapidjson::Value& value) override;
  // The item members, then "value".
  rapidjson::Document SaveJson() override;
  // A deep copy of the value made with document's allocator.
  virtual rapidjson::Value CopyValue(rapidjson::Document& document);
  // Reads a preset entity; throws SerializationException "Has uuid" when the value is not an
  // object or lacks "uuid" or "value".
  virtual void Unserialize(const rapidjson::Value& value);

  // Values built for this preset may use the document's allocator.
  rapidjson::Document& GetDocument() { return mDocument; }
  const rapidjson::Value& GetValue() const { return mValue; }
  // Replaces the value by a deep copy made in the preset's document.
  void SetValue(const rapidjson::Value& value);
  TimeKey GetFixedDuration() const { return mFixedDuration; }
  std::string GetPath() const { return mFilePath; }
  std::string GetUuid() const { return mUuid; }
  std::string GetName() const { return mName; }

 protected:
  rapidjson::Document mDocument;
  rapidjson::Value mValue;  // allocated in mDocument; null until set
  std::string mLanguage = "en";
  TimeKey mFixedDuration{0.0};
};
