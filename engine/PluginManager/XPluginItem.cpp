#include "PluginManager/XPluginItem.h"

XPluginItem::XPluginItem() = default;
XPluginItem::~XPluginItem() = default;

bool XPluginItem::LoadJson(const std::string& language, const rapidjson::Value& value) {
  // A broken entity file must not stop the folder load: it is refused, not thrown.
  if (!value.IsObject() || !value.HasMember("uuid") || !value.HasMember("value")) return false;
  language_ = language;
  if (!PluginItem::LoadJson(language, value)) return false;
  SetConfig(value["value"]);
  return true;
}

rapidjson::Document XPluginItem::SaveJson() {
  rapidjson::Document document = PluginItem::SaveJson();
  document.AddMember("value", CopyValue(document), document.GetAllocator());
  return document;
}

rapidjson::Value XPluginItem::CopyValue(rapidjson::Document& doc) const {
  return rapidjson::Value(value_, doc.GetAllocator());
}

void XPluginItem::SetConfig(const rapidjson::Value& value) {
  rapidjson::Document copy;
  copy.CopyFrom(value, copy.GetAllocator());
  value_.Swap(copy);
}
