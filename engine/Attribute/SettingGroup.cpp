#include "Attribute/SettingGroup.h"

#include <algorithm>

SettingGroup::SettingGroup(int32_t kind, const std::string& groupName) : kind(kind), groupName(groupName) {}

SettingGroup::~SettingGroup() = default;

std::shared_ptr<SettingItem> SettingGroup::FindItem(const std::string& wanted) {
  for (auto& item : items) {
    if (auto found = item->FindItem(wanted)) return found;
  }
  return nullptr;
}

std::shared_ptr<SettingItem> SettingGroup::GetItem(size_t position) const {
  return position < items.size() ? items[position] : nullptr;
}

void SettingGroup::AddItem(std::shared_ptr<SettingItem> item) {
  item->SetParent(this);
  item->SetIndex(static_cast<int32_t>(items.size()));
  items.push_back(std::move(item));
  if (enabled.empty() && kind == kExclusive) enabled.insert(0);
}

bool SettingGroup::IsIndexEnabled(uint64_t position) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return kind == kPlain || enabled.count(position) != 0;
}

bool SettingGroup::CanSetIndexEnabled(uint64_t position, bool enable) {
  if (position >= items.size() || kind == kPlain) return false;
  if (kind == kExclusive && !enable) return false;
  return (enabled.count(position) != 0) != enable;
}

bool SettingGroup::SetIndexEnabled(uint64_t position, bool enable) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (!CanSetIndexEnabled(position, enable)) return false;
  if (kind == kExclusive) enabled.clear();
  if (enable) {
    enabled.insert(position);
  } else {
    enabled.erase(position);
  }
  return true;
}

std::shared_ptr<SettingItem> SettingGroup::GetSelectedItem() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (kind != kExclusive || enabled.size() != 1) return nullptr;
  const uint64_t selected = *enabled.begin();
  return selected < items.size() ? items[selected] : nullptr;
}

void SettingGroup::ClearEnabled() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  enabled.clear();
}

std::set<uint64_t> SettingGroup::GetEnabledIndexes() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return enabled;
}

void SettingGroup::SetEnabledIndexes(const std::set<uint64_t>& indexes) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  enabled = indexes;
}

rapidjson::Value SettingGroup::Serialize(rapidjson::Document& doc) {
  auto& allocator = doc.GetAllocator();
  rapidjson::Value object(rapidjson::kObjectType);
  rapidjson::Value indexes(rapidjson::kArrayType);
  for (uint64_t position : GetEnabledIndexes()) indexes.PushBack(rapidjson::Value(position), allocator);
  object.AddMember("EnableIndexs", indexes, allocator);
  rapidjson::Value groups(rapidjson::kArrayType);
  for (auto& item : items) {
    auto group = std::dynamic_pointer_cast<SettingGroup>(item);
    groups.PushBack(group ? group->Serialize(doc) : rapidjson::Value(), allocator);
  }
  object.AddMember("ChildrenGroup", groups, allocator);
  return object;
}

void SettingGroup::Unserialize(const rapidjson::Value& value) {
  if (!value.IsObject()) return;
  auto indexes = value.FindMember("EnableIndexs");
  auto groups = value.FindMember("ChildrenGroup");
  if (indexes == value.MemberEnd() || groups == value.MemberEnd()) return;
  if (!indexes->value.IsArray() || !groups->value.IsArray()) return;
  std::set<uint64_t> read;
  for (const auto& element : indexes->value.GetArray()) {
    if (element.IsUint64()) read.insert(element.GetUint64());
  }
  SetEnabledIndexes(read);
  const auto& entries = groups->value.GetArray();
  for (rapidjson::SizeType i = 0; i < entries.Size() && i < items.size(); ++i) {
    auto group = std::dynamic_pointer_cast<SettingGroup>(items[i]);
    if (group && entries[i].IsObject()) group->Unserialize(entries[i]);
  }
}

bool SettingGroup::CopyState(const std::shared_ptr<SettingGroup>& source) {
  if (!source || source.get() == this) return false;
  bool changed = false;
  if (items.size() == source->items.size()) {
    const std::set<uint64_t> indexes = source->GetEnabledIndexes();
    changed = indexes != GetEnabledIndexes();
    SetEnabledIndexes(indexes);
  }
  const size_t common = std::min(items.size(), source->items.size());
  for (size_t i = 0; i < common; ++i) {
    auto own = std::dynamic_pointer_cast<SettingGroup>(items[i]);
    auto other = std::dynamic_pointer_cast<SettingGroup>(source->items[i]);
    if (own && other && own->CopyState(other)) changed = true;
  }
  return changed;
}
