/*
 * Reads a plug-in item from JSON and writes it back, keeping its icon file beside the entity file.
 * Saving finds the folder through the item's place in the tree, moves the icon there, then writes
 * the JSON, which names the icon by file name only.
 */
#include "PluginManager/PluginItem.h"

#include <rapidjson/document.h>

#include "Base/FileOperations.h"
#include "PluginManager/PluginItemGroup.h"
#include "PluginManager/PluginItemLoader.h"
#include "PluginManager/PluginItemTab.h"
#include "PluginManager/PluginLoad.h"
#include "fs/FileSystem.h"

namespace {
// Leaves target unchanged when the key is absent or not a string, so earlier values survive.
bool ReadString(const rapidjson::Value& value, const char* key, std::string& target) {
  auto member = value.FindMember(key);
  if (member == value.MemberEnd() || !member->value.IsString()) return false;
  target.assign(member->value.GetString(), member->value.GetStringLength());
  return true;
}
}  // namespace

PluginItem::PluginItem() = default;

PluginItem::~PluginItem() = default;

// Fields are filled even when the result is false for want of a uuid.
bool PluginItem::LoadJson(const std::string& language, const rapidjson::Value& value) {
  if (!value.IsObject()) return false;
  ReadString(value, "uuid", mUuid);
  ReadString(value, "name", mName);
  auto title = value.FindMember("title");
  if (title != value.MemberEnd()) mTitle = GetLocalizedText(title->value, language);
  ReadString(value, "icon", mIcon);
  // An icon names a file of the item's entity folder; any other name is dropped here, whichever
  // way the item is read.
  if (!IsPluginFileName(mIcon)) mIcon.clear();
  return !mUuid.empty();
}

void PluginItem::OnLoaded(const std::string&) {}

rapidjson::Document PluginItem::SaveJson() {
  rapidjson::Document document(rapidjson::kObjectType);
  auto& allocator = document.GetAllocator();
  // Copies the text into the document's allocator, so the returned document does not depend on the
  // item's strings.
  auto text = [&allocator](const std::string& value) {
    return rapidjson::Value(value.c_str(), static_cast<rapidjson::SizeType>(value.size()), allocator);
  };
  document.AddMember("uuid", text(mUuid), allocator);
  document.AddMember("name", text(mName), allocator);
  document.AddMember("title", text(mTitle), allocator);
  document.AddMember("icon", text(mIcon.empty() ? std::string() : FileOperations::GetFileName(mIcon)), allocator);
  return document;
}

bool PluginItem::SaveToFile(PluginItem* item) {
  if (item == nullptr) return false;
  std::string folder = PluginItemLoader::GetEntityFolder(item);
  // The uuid names the file: it must not lead out of the entity folder.
  if (folder.empty() || !IsPluginFileName(item->mUuid)) return false;
  // Comes before writing, so a move that throws leaves the entity file untouched.
  MoveIconInto(item, folder);
  std::string path = folder + "/" + item->mUuid + ".json";
  rapidjson::Document document = item->SaveJson();
  if (!WritePluginJsonFile(path, document)) return false;
  item->mFilePath = path;
  return true;
}

// For a detached item the new path is only stored, and the file stays where it is.
void PluginItem::SetIcon(PluginItem* item, const std::string& iconPath) {
  if (item == nullptr) return;
  if (!item->mIcon.empty()) FileOperations::Remove(item->mIcon);
  item->mIcon = iconPath;
  StoreIcon(item);
}

void PluginItem::StoreIcon(PluginItem* item) {
  if (item == nullptr) return;
  std::string folder = PluginItemLoader::GetEntityFolder(item);
  if (!folder.empty()) MoveIconInto(item, folder);
}

void PluginItem::MoveIconInto(PluginItem* item, const std::string& folder) {
  if (item->mIcon.empty()) return;
  std::string name = FileOperations::GetFileName(item->mIcon);
  if (!IsPluginFileName(name)) return;
  std::string target = folder + "/" + name;
  // Must precede the removal below, which would otherwise delete the icon itself.
  if (item->mIcon == target) return;
  // Clears an older file of the same name to make room for the move.
  FileOperations::Remove(target);
  FileOperations::Move(item->mIcon, target);
  // Reached only after the move; if that throws, mIcon keeps its old path.
  item->mIcon = target;
}

// The group takes precedence: mTab is read only for an item without one.
PluginItemTab* PluginItem::GetTab() const { return mGroup != nullptr ? mGroup->mTab : mTab; }

PluginItemRoot* PluginItem::GetRoot() const {
  PluginItemTab* tab = GetTab();
  return tab != nullptr ? tab->mRoot : nullptr;
}
