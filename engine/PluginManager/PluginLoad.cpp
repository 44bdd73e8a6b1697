#include "PluginManager/PluginLoad.h"

#include <sys/stat.h>

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "Base/FileOperations.h"
#include "Base/LogSink.h"
#include "PluginManager/PluginItem.h"
#include "PluginManager/PluginItemLoader.h"
#include "PluginManager/PluginItemRoot.h"
#include "fs/BoundedJson.h"

std::string GetLocalizedText(const rapidjson::Value& value, const std::string& language) {
  if (value.IsString()) return std::string(value.GetString(), value.GetStringLength());
  if (!value.IsObject()) return std::string();
  auto member = value.FindMember(language.c_str());
  if (member != value.MemberEnd() && member->value.IsString() && member->value.GetStringLength() > 0) {
    return std::string(member->value.GetString(), member->value.GetStringLength());
  }
  member = value.FindMember("en");
  if (member != value.MemberEnd() && member->value.IsString()) {
    return std::string(member->value.GetString(), member->value.GetStringLength());
  }
  return std::string();
}

std::string PluginTranslate(const PluginItemRoot* root, const std::string& id, const std::string& text) {
  if (root == nullptr || root->mTranslations.empty()) return text;
  if (id.empty()) {
    for (const auto& [tableId, table] : root->mTranslations) {
      auto found = table.find(text);
      if (found != table.end()) return found->second;
    }
    return text;
  }
  auto table = root->mTranslations.find(id);
  if (table != root->mTranslations.end()) {
    auto found = table->second.find(text);
    if (found != table->second.end()) return found->second;
  }
  auto shared = root->mTranslations.find(PluginItemRoot::kSharedTranslations);
  if (shared != root->mTranslations.end()) {
    auto found = shared->second.find(text);
    if (found != shared->second.end()) return found->second;
  }
  return text;
}

std::string PluginTranslate(const PluginItemRoot* root, const std::string& text) {
  return PluginTranslate(root, std::string(), text);
}

void PluginFindItem(const PluginItemRoot* root, const std::function<bool(PluginItem*)>& predicate) {
  if (root == nullptr || !predicate) return;
  for (PluginItemTab* tab : root->mTabs) {
    for (PluginItem* item : tab->mItems)
      if (predicate(item)) return;
    for (PluginItemGroup* group : tab->mGroups)
      for (PluginItem* item : group->mItems)
        if (predicate(item)) return;
  }
}

namespace {

PluginItem* FindByField(const PluginItemRoot* root, const std::string& text, std::string PluginItem::*field) {
  PluginItem* result = nullptr;
  PluginFindItem(root, [&](PluginItem* item) {
    if (item->*field != text) return false;
    result = item;
    return true;
  });
  if (result == nullptr)
    LogPrint(LOG_INFO, kPluginLoadLogFile, __LINE__, "could not find effect item:%s", text.c_str());
  return result;
}

// Moves the items of from into to, skipping uuids that to already holds; moved items take the
// new parent.
void MoveItems(std::vector<PluginItem*>& from, std::vector<PluginItem*>& to, PluginItemTab* tab, PluginItemGroup* group,
               bool markAsUser) {
  for (auto it = from.begin(); it != from.end();) {
    PluginItem* item = *it;
    bool known =
        std::any_of(to.begin(), to.end(), [item](const PluginItem* other) { return other->mUuid == item->mUuid; });
    if (known) {
      ++it;
      continue;
    }
    if (markAsUser) item->mIsUser = true;
    item->mTab = tab;
    item->mGroup = group;
    to.push_back(item);
    it = from.erase(it);
  }
}

}  // namespace

PluginItem* PluginFindItemByUUID(const PluginItemRoot* root, const std::string& text) {
  return FindByField(root, text, &PluginItem::mUuid);
}
PluginItem* PluginFindItemByUUID(const PluginItemRoot* root, const char* text) {
  return text != nullptr ? PluginFindItemByUUID(root, std::string(text)) : nullptr;
}
PluginItem* PluginFindItemByTitle(const PluginItemRoot* root, const std::string& text) {
  return FindByField(root, text, &PluginItem::mTitle);
}
PluginItem* PluginFindItemByTitle(const PluginItemRoot* root, const char* text) {
  return text != nullptr ? PluginFindItemByTitle(root, std::string(text)) : nullptr;
}
PluginItem* PluginFindItemByName(const PluginItemRoot* root, const std::string& text) {
  return FindByField(root, text, &PluginItem::mName);
}
PluginItem* PluginFindItemByName(const PluginItemRoot* root, const char* text) {
  return text != nullptr ? PluginFindItemByName(root, std::string(text)) : nullptr;
}

void MergePluginItemRoot(PluginItemRoot* destination, PluginItemRoot* source, bool markAsUser, bool save) {
  if (destination == nullptr || source == nullptr) return;
  for (PluginItemTab* sourceTab : source->mTabs) {
    auto found = std::find_if(destination->mTabs.begin(), destination->mTabs.end(),
                              [sourceTab](const PluginItemTab* tab) { return tab->mTitle == sourceTab->mTitle; });
    PluginItemTab* tab = nullptr;
    if (found != destination->mTabs.end()) {
      tab = *found;
    } else {
      tab = new PluginItemTab();
      tab->mTitle = sourceTab->mTitle;
      tab->mRoot = destination;
      destination->mTabs.push_back(tab);
    }
    MoveItems(sourceTab->mItems, tab->mItems, tab, nullptr, markAsUser);

    for (PluginItemGroup* sourceGroup : sourceTab->mGroups) {
      auto foundGroup = std::find_if(tab->mGroups.begin(), tab->mGroups.end(), [sourceGroup](const PluginItemGroup* g) {
        return g->mTitle == sourceGroup->mTitle;
      });
      PluginItemGroup* group = nullptr;
      if (foundGroup != tab->mGroups.end()) {
        group = *foundGroup;
      } else {
        group = new PluginItemGroup();
        group->mTitle = sourceGroup->mTitle;
        group->mTab = tab;
        tab->mGroups.push_back(group);
      }
      MoveItems(sourceGroup->mItems, group->mItems, nullptr, group, markAsUser);
    }
  }
  if (save) PluginItemLoader::SaveFolder(destination, destination->mUserFolder, true, false, true);
}

bool ReadPluginJsonFile(const std::string& path, rapidjson::Document& document) {
  // A directory opens and claims a size near INT64_MAX on some file systems: refuse anything
  // that is not a plain file before sizing a buffer for it.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    throw FileOperations::FileException(path, LastSystemError(), "ReadPluginJsonFile", __FILE__, __LINE__);
  }
  if (!S_ISREG(info.st_mode)) {
    throw FileOperations::FileException(path, "not a regular file", "ReadPluginJsonFile", __FILE__, __LINE__);
  }
  const std::string tooLarge = json::JsonFileSizeError(static_cast<uint64_t>(info.st_size));
  if (!tooLarge.empty()) throw FileOperations::FileException(path, tooLarge, "ReadPluginJsonFile", __FILE__, __LINE__);
  FileOperations::File file(path, "rb");
  file.Open();
  int64_t size = file.Size();
  std::unique_ptr<char[]> content = file.ReadAll();
  file.Close();
  const char* text = content ? content.get() : "";
  size_t length = content ? static_cast<size_t>(size) : 0;
  // The parser does not know byte-order marks.
  if (length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
    text += 3;
    length -= 3;
  }
  return json::ParseBounded(document, text, length).empty();
}

bool WritePluginJsonFile(const std::string& path, const rapidjson::Value& value) {
  rapidjson::StringBuffer buffer;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
  if (!value.Accept(writer)) return false;
  try {
    FileOperations::File file(path, "wb");
    file.Open();
    file.Write(buffer.GetString(), 1, buffer.GetSize());
    file.Close();
  } catch (const FileOperations::FileException&) {
    return false;
  }
  return true;
}

bool IsPluginFileName(const std::string& name) {
  // "." names the folder itself, never a file in it.
  return !name.empty() && name != "." && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos &&
         name.find("..") == std::string::npos;
}

bool IsPluginRelativePath(const std::string& path) {
  if (path.empty() || path.front() == '/' || path.back() == '/') return false;
  if (path.find_first_of(std::string("\\\0", 2)) != std::string::npos) return false;
  if (path.find("..") != std::string::npos || path.find("//") != std::string::npos) return false;
  return path != "." && path.rfind("./", 0) != 0 && path.find("/./") == std::string::npos &&
         !(path.size() >= 2 && path.compare(path.size() - 2, 2, "/.") == 0);
}

bool IsPathInsideFolder(const std::string& path, const std::string& folder) {
  if (path.empty() || folder.empty()) return false;
  std::error_code error;
  const std::filesystem::path base = std::filesystem::weakly_canonical(folder, error);
  if (error) return false;
  const std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
  if (error) return false;
  auto b = base.begin(), t = target.begin();
  for (; b != base.end(); ++b, ++t) {
    if (b->empty() && std::next(b) == base.end()) break;  // a trailing separator
    if (t == target.end() || *b != *t) return false;
  }
  return t != target.end();
}
