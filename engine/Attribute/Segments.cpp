#include "plugin_base/Segments.h"

#include <algorithm>

#include "Attribute/OptionalJsonMember.h"
#include "Base/StringUtils.h"

namespace {

const char* const kTypeNames[] = {"undef", "dir", "txtalign", ""};
constexpr int32_t kTypeCount = 4;

bool SameItem(const SegmentItem& a, const SegmentItem& b) {
  return a.title == b.title && a.icon == b.icon && a.data == b.data && a.enable == b.enable &&
         a.visibility == b.visibility;
}

}  // namespace

std::string SegmentsTypeName(int32_t index) {
  if (index < 0 || index >= kTypeCount) return kTypeNames[0];
  return kTypeNames[index];
}

int32_t SegmentsTypeFromName(const std::string& name) {
  const std::string lower = ToLower(name);
  for (int32_t i = 0; i < kTypeCount; ++i) {
    if (lower == kTypeNames[i]) return i;
  }
  return 0;
}

void Segments::Unserialize(const rapidjson::Value& value) { FromJson(*this, value); }
rapidjson::Value Segments::ToJsonValue(rapidjson::Document& doc) const { return ToJson(*this, doc); }

bool Segments::operator==(const Segments& o) const {
  if (select != o.select || ctype != o.ctype) return false;
  const size_t count = list ? list->size() : 0;
  const size_t otherCount = o.list ? o.list->size() : 0;
  if (count != otherCount) return false;
  for (size_t i = 0; i < count; ++i) {
    if (!SameItem((*list)[i], (*o.list)[i])) return false;
  }
  return true;
}

rapidjson::Value ToJson(const Segments& value, rapidjson::Document& doc) {
  auto& allocator = doc.GetAllocator();
  rapidjson::Value items(rapidjson::kArrayType);
  if (value.list) {
    for (const SegmentItem& item : *value.list) {
      rapidjson::Value object(rapidjson::kObjectType);
      if (!item.title.empty()) object.AddMember("title", json_member::MakeString(item.title, doc), allocator);
      if (!item.icon.empty()) object.AddMember("icon", json_member::MakeString(item.icon, doc), allocator);
      object.AddMember("data", item.data, allocator);
      object.AddMember("enable", item.enable, allocator);
      object.AddMember("visibility", item.visibility, allocator);
      items.PushBack(object, allocator);
    }
  }
  rapidjson::Value object(rapidjson::kObjectType);
  object.AddMember("select", value.select, allocator);
  object.AddMember("list", items, allocator);
  object.AddMember("ctype", json_member::MakeString(SegmentsTypeName(value.ctype), doc), allocator);
  return object;
}

bool FromJson(Segments& value, const rapidjson::Value& json) {
  if (!json.IsObject()) return false;
  auto items = std::make_shared<std::vector<SegmentItem>>();
  const rapidjson::Value* list = json_member::Find(json, "list");
  if (list != nullptr && list->IsArray()) {
    for (const auto& element : list->GetArray()) {
      if (!element.IsObject()) continue;
      SegmentItem item;
      item.title = json_member::Text(element, "title", std::string());
      item.icon = json_member::Text(element, "icon", std::string());
      item.data = json_member::Int(element, "data", -1);
      item.enable = json_member::Bool(element, "enable", true);
      item.visibility = json_member::Bool(element, "visibility", true);
      items->push_back(std::move(item));
    }
  }
  value.select = json_member::Int(json, "select", 0);
  const rapidjson::Value* ctype = json_member::String(json, "ctype");
  value.ctype = ctype != nullptr ? SegmentsTypeFromName(std::string(ctype->GetString(), ctype->GetStringLength())) : 0;
  if (!items->empty()) value.select = std::clamp<int32_t>(value.select, 0, static_cast<int32_t>(items->size()) - 1);
  value.list = std::move(items);
  return true;
}
