#include "PluginManager/PluginItemLoader.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <utility>

#include "Base/FileOperations.h"
#include "Base/LogSink.h"
#include "PluginManager/PluginItem.h"
#include "PluginManager/PluginItemRoot.h"
#include "PluginManager/PluginLoad.h"
#include "fs/FileSystem.h"

namespace {

bool IsStringEqual(const rapidjson::Value& object, const char* key, const char* expected) {
  auto member = object.FindMember(key);
  return member != object.MemberEnd() && member->value.IsString() &&
         std::string(member->value.GetString(), member->value.GetStringLength()) == expected;
}

// The string member key, or null when it is absent or not a string.
const rapidjson::Value* StringMember(const rapidjson::Value& object, const char* key) {
  auto member = object.FindMember(key);
  return member != object.MemberEnd() && member->value.IsString() ? &member->value : nullptr;
}

const rapidjson::Value* ArrayMember(const rapidjson::Value& object, const char* key) {
  auto member = object.FindMember(key);
  return member != object.MemberEnd() && member->value.IsArray() ? &member->value : nullptr;
}

std::string Text(const rapidjson::Value& value) { return std::string(value.GetString(), value.GetStringLength()); }

rapidjson::Value TextValue(const std::string& text, rapidjson::Document::AllocatorType& allocator) {
  return rapidjson::Value(text.c_str(), static_cast<rapidjson::SizeType>(text.size()), allocator);
}

// Moves the files of a listed item into entity (a file already there stays).
void MoveItemFiles(PluginItem* item, const std::string& entity) {
  if (!FileExistsCocoa(item->mFilePath)) return;
  if (!item->mIcon.empty()) {
    if (FileExistsCocoa(item->mIcon)) {
      PluginItem::MoveIconInto(item, entity);
    } else {
      item->mIcon.clear();
    }
  }
  std::string target = entity + "/" + item->mUuid + ".json";
  if (item->mFilePath != target) {
    FileOperations::Move(item->mFilePath, target);
    item->mFilePath = target;
  }
}

// ReadPluginJsonFile, except that a file that cannot be read is logged as a warning and gives
// false (readable false) instead of ending the load of the whole folder.
bool ReadJsonOrWarn(const std::string& path, rapidjson::Document& document, bool* readable = nullptr) {
  if (readable != nullptr) *readable = true;
  try {
    return ReadPluginJsonFile(path, document);
  } catch (const FileOperations::FileException& e) {
    if (readable != nullptr) *readable = false;
    LogPrint(LOG_WARN, kPluginLoadLogFile, __LINE__, "unreadable file skipped: %s (%s)", path.c_str(), e.what());
    return false;
  }
}

}  // namespace

PluginItemLoader::PluginItemLoader(std::string language, std::string builtinFolder, std::string userFolder)
    : mLanguage(std::move(language)), mBuiltinFolder(std::move(builtinFolder)), mUserFolder(std::move(userFolder)) {}

PluginItemLoader::~PluginItemLoader() = default;

std::unique_ptr<PluginItemRoot> PluginItemLoader::LoadRoot() {
  auto root = std::make_unique<PluginItemRoot>();
  root->mBuiltinFolder = mBuiltinFolder;
  root->mUserFolder = mUserFolder;
  mCurrentFolder = mBuiltinFolder;
  Load(root.get(), mCurrentFolder, false);
  mCurrentFolder = mUserFolder;
  Load(root.get(), mCurrentFolder, true);
  mCurrentFolder.clear();
  return root;
}

void PluginItemLoader::LoadTranslations(PluginItemRoot* root, const std::string& path) {
  if (root == nullptr) return;
  rapidjson::Document document;
  if (!ReadJsonOrWarn(path, document) || !document.IsArray()) {
    LogPrint(LOG_INFO, kPluginLoadLogFile, __LINE__, "load file error:%s", path.c_str());
    return;
  }
  PluginItemRoot::TranslationTable shared;
  for (const rapidjson::Value& element : document.GetArray()) {
    if (!element.IsObject()) continue;
    auto localization = element.FindMember("localization");
    if (localization == element.MemberEnd() || !localization->value.IsObject()) continue;
    const rapidjson::Value* idValue = StringMember(element, "id");
    std::string id = idValue != nullptr ? Text(*idValue) : std::string();
    PluginItemRoot::TranslationTable own;
    PluginItemRoot::TranslationTable& table = id.empty() ? shared : own;
    for (const auto& entry : localization->value.GetObject()) {
      if (entry.name.GetStringLength() == 0) continue;
      std::string translation = Translate(entry.value);
      if (!translation.empty()) table.emplace(Text(entry.name), std::move(translation));
    }
    if (!id.empty()) root->mTranslations.emplace(id, std::move(own));
  }
  root->mTranslations.emplace(PluginItemRoot::kSharedTranslations, std::move(shared));
}

void PluginItemLoader::Load(PluginItemRoot* root, const std::string& folder, bool isUser) {
  if (root == nullptr || folder.empty()) return;
  std::string translations = folder + "/translate.json";
  if (FileExistsCocoa(translations)) LoadTranslations(root, translations);

  std::string configure = folder + "/configure.json";
  if (!FileExistsCocoa(configure)) {
    LogPrint(LOG_INFO, kPluginLoadLogFile, __LINE__, "file not exist:%s", configure.c_str());
    return;
  }
  rapidjson::Document document;
  if (!ReadJsonOrWarn(configure, document) || !document.IsArray()) {
    LogPrint(LOG_INFO, kPluginLoadLogFile, __LINE__, "load file error:%s", configure.c_str());
    return;
  }

  auto attach = [&](std::unique_ptr<PluginItem> item, std::vector<PluginItem*>& items, PluginItemTab* tab,
                    PluginItemGroup* group) {
    item->mGroup = group;
    item->mTab = tab;
    item->mIsUser = isUser;
    item->OnLoaded(mCurrentFolder);
    items.push_back(item.release());
  };

  for (const rapidjson::Value& tabValue : document.GetArray()) {
    if (!tabValue.IsObject()) continue;
    auto titleMember = tabValue.FindMember("title");
    if (titleMember == tabValue.MemberEnd()) continue;  // a tab needs a title
    std::string title = Translate(titleMember->value);
    auto found = std::find_if(root->mTabs.begin(), root->mTabs.end(),
                              [&title](const PluginItemTab* tab) { return tab->mTitle == title; });
    PluginItemTab* tab = nullptr;
    if (found != root->mTabs.end()) {
      tab = *found;
    } else {
      tab = new PluginItemTab();
      tab->mTitle = title;
      tab->mRoot = root;
      root->mTabs.push_back(tab);
    }

    if (const rapidjson::Value* groups = ArrayMember(tabValue, "group")) {
      for (const rapidjson::Value& groupValue : groups->GetArray()) {
        if (!groupValue.IsObject() || !IsStringEqual(groupValue, "type", "group")) continue;
        auto groupTitle = groupValue.FindMember("title");
        std::string name = groupTitle != groupValue.MemberEnd() ? Translate(groupTitle->value) : std::string();
        auto foundGroup = std::find_if(tab->mGroups.begin(), tab->mGroups.end(),
                                       [&name](const PluginItemGroup* group) { return group->mTitle == name; });
        PluginItemGroup* group = nullptr;
        if (foundGroup != tab->mGroups.end()) {
          group = *foundGroup;
        } else {
          group = new PluginItemGroup();
          group->mTitle = name;
          group->mTab = tab;
          tab->mGroups.push_back(group);
        }
        const rapidjson::Value* children = ArrayMember(groupValue, "child");
        if (children == nullptr) continue;
        for (const rapidjson::Value& child : children->GetArray()) {
          if (!child.IsObject()) continue;
          const rapidjson::Value* res = StringMember(child, "res");
          if (res == nullptr) continue;
          if (auto item = LoadEntity(folder, Text(*res))) attach(std::move(item), group->mItems, nullptr, group);
        }
      }
    }

    if (const rapidjson::Value* children = ArrayMember(tabValue, "child")) {
      for (const rapidjson::Value& child : children->GetArray()) {
        if (!child.IsObject() || !IsStringEqual(child, "type", "res")) continue;
        const rapidjson::Value* res = StringMember(child, "res");
        if (res == nullptr) continue;
        if (auto item = LoadEntity(folder, Text(*res))) attach(std::move(item), tab->mItems, tab, nullptr);
      }
    }
  }
}

std::string PluginItemLoader::Translate(const rapidjson::Value& value) { return GetLocalizedText(value, mLanguage); }

std::unique_ptr<PluginItem> PluginItemLoader::LoadEntity(const std::string& folder, const std::string& name) {
  // The name comes from the folder's own files: it must stay inside its entity folder.
  if (!IsPluginFileName(name)) return nullptr;
  std::string path = folder + "/entity/" + name + ".json";
  if (!FileExistsCocoa(path)) return nullptr;
  std::unique_ptr<PluginItem> item = ParseFile(path);
  if (!item) return nullptr;
  item->mFilePath = path;
  if (!item->mIcon.empty()) {
    item->mIcon = IsPluginFileName(item->mIcon) ? folder + "/entity/" + item->mIcon : std::string();
  }
  return item;
}

std::unique_ptr<PluginItem> PluginItemLoader::ParseFile(const std::string& path) {
  rapidjson::Document document;
  bool readable = true;
  if (!ReadJsonOrWarn(path, document, &readable)) {
    if (!readable) return nullptr;
    LogPrint(LOG_INFO, kPluginLoadLogFile, __LINE__, "JSON parse error: %s (%u, %lu)", path.c_str(),
             static_cast<unsigned>(document.GetParseError()), static_cast<unsigned long>(document.GetErrorOffset()));
    return nullptr;
  }
  return CreateItem(document);
}

std::unique_ptr<PluginItem> PluginItemLoader::CreateItem(const rapidjson::Value& value) {
  std::unique_ptr<PluginItem> item = NewItem();
  if (!item || !value.IsObject() || !item->LoadJson(mLanguage, value)) return nullptr;
  return item;
}

std::string PluginItemLoader::GetEntityFolder(const PluginItem* item) {
  if (item == nullptr) return std::string();
  PluginItemRoot* root = item->GetRoot();
  if (root == nullptr) return std::string();
  const std::string& folder = item->mIsUser ? root->mUserFolder : root->mBuiltinFolder;
  if (folder.empty() || !CreateFolderCocoa(folder)) return std::string();
  std::string entity = folder + "/entity";
  return CreateFolderCocoa(entity) ? entity : std::string();
}

bool PluginItemLoader::SaveFolder(PluginItemRoot* root, const std::string& folder, bool userOnly, bool moveFiles,
                                  bool saveItems) {
  if (root == nullptr || folder.empty()) return false;
  std::string entity = folder + "/entity";
  if (!CreateFolderCocoa(folder) || !CreateFolderCocoa(entity)) return false;

  rapidjson::Document document(rapidjson::kArrayType);
  auto& allocator = document.GetAllocator();
  // The child objects of the listed items of one list, saving and moving their files first.
  auto listItems = [&](const std::vector<PluginItem*>& items) {
    rapidjson::Value children(rapidjson::kArrayType);
    for (PluginItem* item : items) {
      if (userOnly && !item->mIsUser) continue;
      // The uuid names the item's files; one that could lead elsewhere is not written at all.
      if (!IsPluginFileName(item->mUuid)) continue;
      if (saveItems && item->mIsUser) PluginItem::SaveToFile(item);
      if (moveFiles) MoveItemFiles(item, entity);
      rapidjson::Value child(rapidjson::kObjectType);
      child.AddMember("type", "res", allocator);
      child.AddMember("res", TextValue(item->mUuid, allocator), allocator);
      children.PushBack(child, allocator);
    }
    return children;
  };

  for (PluginItemTab* tab : root->mTabs) {
    rapidjson::Value tabValue(rapidjson::kObjectType);
    tabValue.AddMember("type", "tab", allocator);
    tabValue.AddMember("title", TextValue(tab->mTitle, allocator), allocator);
    rapidjson::Value children = listItems(tab->mItems);
    if (!children.Empty()) tabValue.AddMember("child", children, allocator);
    rapidjson::Value groups(rapidjson::kArrayType);
    for (PluginItemGroup* group : tab->mGroups) {
      rapidjson::Value groupValue(rapidjson::kObjectType);
      groupValue.AddMember("type", "group", allocator);
      groupValue.AddMember("title", TextValue(group->mTitle, allocator), allocator);
      groupValue.AddMember("child", listItems(group->mItems), allocator);
      groups.PushBack(groupValue, allocator);
    }
    tabValue.AddMember("group", groups, allocator);
    document.PushBack(tabValue, allocator);
  }
  return WritePluginJsonFile(folder + "/configure.json", document);
}
