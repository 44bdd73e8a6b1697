/*
 * Reads and writes a preset entity around a JSON value that it does not interpret, except for
 * "fixed_duration". LoadJson stores the language, lets Unserialize do the reading and turns its
 * SerializationException into a false result; SaveJson adds a copy of the value to the members
 * written by PluginItem.
 */
#include "Attribute/BlockAttribute/AttributePreset.h"

#include "Base/BVException.h"
#include "Base/LogSink.h"
#include "PluginManager/PluginLoad.h"

AttributePreset::AttributePreset() = default;

AttributePreset::~AttributePreset() = default;

bool AttributePreset::LoadJson(const std::string& language, const rapidjson::Value& value) {
  // Set before Unserialize, which picks the title text by mLanguage.
  mLanguage = language;
  try {
    Unserialize(value);
  } catch (const SerializationException& e) {
    // The folder loader then skips this preset and goes on with the others.
    const char* uuid = "";
    if (value.IsObject()) {
      auto member = value.FindMember("uuid");
      if (member != value.MemberEnd() && member->value.IsString()) uuid = member->value.GetString();
    }
    LogPrint(LOG_WARN, kPluginLoadLogFile, __LINE__, "preset skipped: %s (uuid \"%s\")", e.what(), uuid);
    return false;
  }
  return true;
}

rapidjson::Document AttributePreset::SaveJson() {
  rapidjson::Document document = PluginItem::SaveJson();
  // Made with the allocator of the document that receives it; AddMember then moves the value in
  // without copying.
  rapidjson::Value value = CopyValue(document);
  document.AddMember("value", value, document.GetAllocator());
  return document;
}

rapidjson::Value AttributePreset::CopyValue(rapidjson::Document& document) {
  return rapidjson::Value(mValue, document.GetAllocator());
}

void AttributePreset::Unserialize(const rapidjson::Value& value) {
  // IsObject comes first because HasMember and the index operator need an object.
  if (!value.IsObject() || !value.HasMember("uuid") || !value.HasMember("value") || !value["uuid"].IsString()) {
    throw SerializationException("Has uuid", "Unserialize", __FILE__, __LINE__);
  }
  const rapidjson::Value& uuid = value["uuid"];
  mUuid.assign(uuid.GetString(), uuid.GetStringLength());
  auto name = value.FindMember("name");
  if (name != value.MemberEnd() && name->value.IsString()) {
    mName.assign(name->value.GetString(), name->value.GetStringLength());
  }
  auto title = value.FindMember("title");
  if (title != value.MemberEnd()) mTitle = GetLocalizedText(title->value, mLanguage);
  auto icon = value.FindMember("icon");
  if (icon != value.MemberEnd() && icon->value.IsString()) {
    mIcon.assign(icon->value.GetString(), icon->value.GetStringLength());
    // Only a file of the preset's entity folder.
    if (!IsPluginFileName(mIcon)) mIcon.clear();
  }
  SetValue(value["value"]);
  // Reset first, so a value without the member does not keep an earlier duration. For example
  // {"fixed_duration": 1500} gives 1500.0, and a plain number or text gives 0.
  mFixedDuration = 0.0;
  if (mValue.IsObject()) {
    auto fixed = mValue.FindMember("fixed_duration");
    if (fixed != mValue.MemberEnd() && fixed->value.IsNumber()) mFixedDuration = fixed->value.GetDouble();
  }
}

// A pool allocator does not release the replaced value: its memory stays with mDocument until that
// is destroyed.
void AttributePreset::SetValue(const rapidjson::Value& value) { mValue.CopyFrom(value, mDocument.GetAllocator()); }
