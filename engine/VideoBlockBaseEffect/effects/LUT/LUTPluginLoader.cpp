/*
 * Keeps LUT files as items of a plug-in folder, each item paired with a copy of its file in the
 * entity folder. AppendItem identifies a file by its MD5, test-loads it, saves an item and then
 * copies the file; MergeOne does the same for items of another folder, without the test load.
 * Export writes items the other way, through a temporary loader on the target folder. Each path
 * taken from an item's configuration passes through FileInFolder, which answers with an empty
 * string for a name it refuses, so callers test for empty before they touch the disk. Titles and
 * uuids are looked up only after GetRoot.
 */
#include "VideoBlockBaseEffect/effects/LUT/LUTPluginLoader.h"

#include <rapidjson/document.h>

#include <cstdlib>
#include <cstring>

#include "Base/BVException.h"
#include "Base/FileOperations.h"
#include "Base/HostServices.h"
#include "Base/LogSink.h"
#include "Base/MD5.h"
#include "Base/StringUtils.h"
#include "PluginManager/PluginItemRoot.h"
#include "PluginManager/PluginLoad.h"
#include "PluginManager/XPluginItem.h"
#include "VideoBlockBaseEffect/VideoBlockBaseEffectPlugin.h"
#include "VideoBlockBaseEffect/effects/LUT/LUTData.h"
#include "VideoBlockBaseEffect/effects/LUT/LUTInfo.h"
#include "VideoBlockBaseEffect/effects/LUT/LUTPlugin.h"
#include "VideoBlockBaseEffect/effects/LUT/LUTResource.h"
#include "fs/FileSystem.h"

namespace {

constexpr const char* kLUTPluginLoaderSource = "VideoBlockBaseEffect/effects/LUT/VideoLUT";

// The folder holding the item's entity file (where its LUT file lives too).
std::string EntityFolderOf(const XPluginItem* item) {
  // The item's own file path decides; GetEntityFolder is asked only when that path is empty.
  if (!item->mFilePath.empty()) return FileOperations::GetParentFolder(item->mFilePath);
  return PluginItemLoader::GetEntityFolder(item);
}

// folder + "/" + name when name is a plain file name and the result stays in folder; else empty.
std::string FileInFolder(const std::string& folder, const std::string& name) {
  if (folder.empty() || !IsPluginFileName(name)) return std::string();
  // Trailing slashes go first because the parent comparison below is textual: "/luts/entity/" with
  // "a.cube" gives base "/luts/entity" and path "/luts/entity/a.cube", whose parent equals base.
  std::string base = folder;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string path = base + "/" + name;
  if (FileOperations::GetParentFolder(path) != base) return std::string();
  return path;
}

// The configuration's "filename" when it is an object with "colorspace" and a string
// "filename"; empty otherwise.
std::string ConfigFileName(const XPluginItem* item) {
  // Stricter than LUTFileOfItem, which does not ask for "colorspace". Export and MergeOne call
  // this first, so they pass over items lacking that member.
  const rapidjson::Value& config = item->GetConfig();
  if (!config.IsObject() || !config.HasMember("colorspace")) return std::string();
  auto name = config.FindMember("filename");
  if (name == config.MemberEnd() || !name->value.IsString()) return std::string();
  return name->value.GetString();
}

// Replaces destination by a copy of source.
void CopyReplacing(const std::string& source, const std::string& destination) {
  if (FileOperations::Exists(destination)) FileOperations::Remove(destination);
  FileOperations::Copy(source, destination);
}

// A copy of item's identity for another loader; its icon file copied into entityFolder, since
// saving moves an item's icon into its own folder.
std::unique_ptr<XPluginItem> CopyItem(const XPluginItem* item, const std::string& title,
                                      const std::string& entityFolder) {
  // The configuration is not copied; the caller sets it, because Export keeps the file name while
  // MergeOne changes it.
  auto copy = std::make_unique<XPluginItem>();
  copy->mUuid = item->mUuid;
  copy->mName = item->mName;
  copy->mTitle = title;
  copy->mIsUser = true;
  // The entity folder may not exist yet, as the icon is copied before the item is saved. If it
  // cannot be created, the copy simply has no icon.
  if (!item->mIcon.empty() && FileOperations::Exists(item->mIcon) && CreateFolderCocoa(entityFolder)) {
    const std::string icon = FileInFolder(entityFolder, FileOperations::GetFileName(item->mIcon));
    // CopyReplacing removes the destination before it copies, so an icon already at this path
    // would be deleted instead of copied.
    if (!icon.empty() && icon != item->mIcon) {
      CopyReplacing(item->mIcon, icon);
      copy->mIcon = icon;
    }
  }
  return copy;
}

// Passing the allocator makes rapidjson copy the characters into doc, so the value does not depend
// on text staying alive.
rapidjson::Value Text(const std::string& text, rapidjson::Document& doc) {
  return rapidjson::Value(text.c_str(), static_cast<rapidjson::SizeType>(text.size()), doc.GetAllocator());
}

}  // namespace

LUTPluginLoader::LUTPluginLoader(const std::string& language, const std::string& builtinRoot,
                                 const std::string& userRoot, const std::string& folderName, int32_t kind)
    : XPluginLoader(language, builtinRoot, userRoot, folderName), kind_(kind) {}

LUTPluginLoader::~LUTPluginLoader() = default;

// The number is always added to the original title: with "Warm" and "Warm_1" taken the result is
// "Warm_2", not "Warm_1_1". The title is not reserved; it counts as taken only once an item with
// it is saved.
std::string LUTPluginLoader::UniqueTitle(const std::string& title) {
  GetRoot();
  std::string candidate = title;
  for (int i = 1; GetItem(candidate); ++i) candidate = title + "_" + std::to_string(i);
  return candidate;
}

std::shared_ptr<XPluginResource> LUTPluginLoader::AppendItem(const std::string& path) {
  lastError_.clear();
  if (path.empty() || !FileOperations::Exists(path)) return nullptr;
  const std::string extension = ToLower(FileOperations::GetExtension(path));
  if (extension != "cube" && extension != "3dl") return nullptr;
  const int64_t bytes = FileOperations::GetFileSize(path);
  // Checked before ReadAll brings the whole file into memory. A negative size is refused here too.
  if (bytes < 0 || bytes > kMaxLUTFileBytes) {
    lastError_ = path + ": larger than 512 MiB";
    LogPrint(LOG_WARN, kLUTPluginLoaderSource, __LINE__, "LUT refused: %s", lastError_.c_str());
    return nullptr;
  }

  // Read only: a LUT on a read-only medium is as good as any other.
  FileOperations::File file(path, "rb");
  std::unique_ptr<char[]> content = file.ReadAll();
  file.Close();
  // 32 hexadecimal digits and the terminating zero.
  char digest[33] = {0};
  MD5Hex(content.get(), content ? static_cast<size_t>(bytes) : 0, digest);
  const std::string identity = digest;

  // The identity depends on content alone, so the same file under another name or in another
  // folder is recognised as the existing item.
  GetRoot();
  if (FindXPluginItem(identity)) {
    const std::string typeName = TypeIdName(kind_);
    StaticResourceRequest request;
    request.type = typeName.c_str();
    request.uuid = identity.c_str();
    if (InvokeHostService("GetStaticResource", &request) < 0 || !request.resource) return nullptr;
    // The request carries a bare pointer. Locking its weak self-reference joins the existing
    // ownership; a new shared_ptr around it would delete the resource a second time. An object no
    // shared_ptr owns, or one that is no LUTResource, ends in null.
    auto resource = std::dynamic_pointer_cast<LUTResource>(request.resource->weak_from_this().lock());
    if (!resource) return nullptr;
    auto result = std::make_shared<XPluginResource>();
    result->uuid = identity;
    result->resource = resource;
    result->kind = "LUT";
    return result;
  }

  const std::string title = UniqueTitle(FileOperations::GetBaseName(path));
  // The stored name follows the unique title and the lowercased extension: adding "Look.CUBE"
  // while "Look" is taken gives title "Look_1" and file "Look_1.cube".
  const std::string fileName = title + "." + extension;
  if (!IsPluginFileName(fileName)) {
    lastError_ = path + ": the file name cannot name a LUT item";
    return nullptr;
  }

  // Loads the file from its original place before anything is written, so a file that does not
  // parse leaves the folder as it was. LoadLUTData puts the reason into lastError_.
  auto data = std::make_shared<LUTData>();
  data->identifier = identity;
  data->path = path;
  if (!LoadLUTData(data, &lastError_)) return nullptr;

  auto item = std::make_unique<XPluginItem>();
  item->mUuid = identity;
  item->mName = "VideoLUT";
  item->mTitle = title;
  rapidjson::Document config(rapidjson::kObjectType);
  // DeleteItem, Export and MergeOne all rely on both members: an item without "colorspace" or
  // "filename" can be neither deleted nor passed on.
  config.AddMember("colorspace", Text(identity, config), config.GetAllocator());
  config.AddMember("filename", Text(fileName, config), config.GetAllocator());
  item->SetConfig(config);
  // Saved before the LUT file is copied, so a failed save leaves no stray file in the entity
  // folder.
  if (!SaveItem(std::move(item), "lut", "user")) {
    LogPrint(LOG_ERR, kLUTPluginLoaderSource, __LINE__, "PluginLoader save failed");
    lastError_ = path + ": the LUT item cannot be saved";
    return nullptr;
  }
  const std::string copied = FileInFolder(GetUserFolder() + "/entity", fileName);
  CopyReplacing(path, copied);

  auto result = std::make_shared<XPluginResource>();
  // The resource refers to the copy in the entity folder, so the file the user picked can later be
  // moved or deleted.
  result->resource = std::make_shared<LUTResource>(kind_, identity, title, copied, "");
  result->kind = "LUT";
  result->tags = {"user"};
  return result;
}

void LUTPluginLoader::DeleteItem(XPluginItem* item) {
  // Compares addresses only and never reads through item until it is known to belong to this
  // loader.
  if (!item || !FindItem([item](XPluginItem* candidate) { return candidate == item; })) return;
  const rapidjson::Value& config = item->GetConfig();
  if (!config.IsObject()) throw SerializationException("lut value is not object", "DeleteItem", kLUTPluginLoaderSource, __LINE__);
  if (!config.HasMember("colorspace") || !config.HasMember("filename") || !config["filename"].IsString()) {
    throw SerializationException("value lost key information", "DeleteItem", kLUTPluginLoaderSource, __LINE__);
  }
  // All checks that can throw come before the first removal, so a refused item keeps both its file
  // and its entry. The path is worked out from the item, hence before the base class deletes it;
  // item is not used after that call.
  const std::string lutFile = LUTFileOfItem(*item);
  if (lutFile.empty()) {
    throw SerializationException("lut filename is not a plain file name", "DeleteItem", kLUTPluginLoaderSource, __LINE__);
  }
  if (FileOperations::Exists(lutFile)) FileOperations::Remove(lutFile);
  XPluginLoader::DeleteItem(item);
}

bool LUTPluginLoader::Export(const std::string& folder) {
  if (!FileExistsCocoa(folder)) return false;
  // The folder is passed as the user root, with no built-in root, so SaveItem writes there.
  // GetSubFolder keeps the same subfolder name, which lets ImportFolder find the result.
  LUTPluginLoader target(GetLanguage(), "", folder, GetSubFolder(), kind_);
  if (!target.GetRoot()) return false;
  const std::string targetEntity = target.GetUserFolder() + "/entity";
  for (const auto& [uuid, item] : IndexedItems()) {
    const std::string fileName = ConfigFileName(item);
    const std::string source = fileName.empty() ? std::string() : LUTFileOfItem(*item);
    if (source.empty()) continue;
    // Title and file name are carried over unchanged, unlike in MergeOne.
    auto copy = CopyItem(item, item->mTitle, targetEntity);
    copy->SetConfig(item->GetConfig());
    // One item that cannot be saved is skipped and the rest still go out; the return value does
    // not report it.
    if (!target.SaveItem(std::move(copy), "lut", "user")) continue;
    if (FileOperations::Exists(source)) CopyReplacing(source, FileInFolder(targetEntity, fileName));
  }
  // Written even without items: the export is an empty LUT folder then.
  target.Save();
  return true;
}

void LUTPluginLoader::ImportFolder(const std::string& folder) {
  if (!FileExistsCocoa(folder)) return;
  // Here the folder is the built-in root and there is no user root: the other loader serves only
  // as a source. It owns the items collected below and has to outlive the merge loop.
  auto other = std::make_unique<LUTPluginLoader>(GetLanguage(), folder, "", GetSubFolder(), kind_);
  if (!other->GetRoot()) return;
  GetRoot();
  std::vector<XPluginItem*> items;
  other->ForEachItem([&items](XPluginItem* item) {
    if (item) items.push_back(item);
  });
  for (XPluginItem* item : items) MergeOne(item);
}

void LUTPluginLoader::MergeOne(XPluginItem* item) {
  const std::string fileName = ConfigFileName(item);
  const std::string source = fileName.empty() ? std::string() : LUTFileOfItem(*item);
  // The uuid decides whether an item is already present, so an equal title with a different uuid
  // is still merged, under a new title.
  if (source.empty() || !FileOperations::Exists(source) || FindXPluginItem(item->mUuid)) return;

  const std::string title = UniqueTitle(item->mTitle);
  // The copy is named after its own title: keeping the source's name would overwrite the LUT
  // file of a different item that happens to share the title.
  const std::string extension = ToLower(FileOperations::GetExtension(fileName));
  // For example, a source titled "Warm" with file "x.CUBE" becomes "Warm_1" with "Warm_1.cube"
  // when "Warm" is taken. A source file without an extension gets the bare title.
  const std::string ownName = extension.empty() ? title : title + "." + extension;
  if (!IsPluginFileName(ownName)) return;
  const std::string entity = GetUserFolder() + "/entity";
  auto copy = CopyItem(item, title, entity);
  // Built anew because "filename" differs from the source's; other members of the source
  // configuration are not carried over.
  rapidjson::Document config(rapidjson::kObjectType);
  config.AddMember("colorspace", Text(item->mUuid, config), config.GetAllocator());
  config.AddMember("filename", Text(ownName, config), config.GetAllocator());
  copy->SetConfig(config);
  const std::string uuid = item->mUuid;
  if (!SaveItem(std::move(copy), "lut", "user")) return;
  CopyReplacing(source, FileInFolder(entity, ownName));
  // Comes last, when item and LUT file are in place. No host record is at hand here, so null sends
  // the registration through the registered host table.
  RegisterLUTItemPlugin(nullptr, kind_, uuid, "Video LUT Effect");
}

// Gives a path without checking that the file exists; callers that need the file test for it
// themselves.
std::string LUTFileOfItem(const XPluginItem& item) {
  const rapidjson::Value& config = item.GetConfig();
  if (!config.IsObject()) return std::string();
  auto name = config.FindMember("filename");
  if (name == config.MemberEnd() || !name->value.IsString()) return std::string();
  return FileInFolder(EntityFolderOf(&item), name->value.GetString());
}

void RegisterVideoLUTPlugin(const PluginPlatformServices* services, int32_t versionMajor, int32_t versionMinor) {
  if (services == nullptr || services->registerPlugin == nullptr) return;
  char* name = DuplicateCString("VideoLUT");
  char* description = DuplicateCString("VideoLUT");
  char* vendor = DuplicateCString("Brevanto");
  const PluginRegisterParams params{name,          description, vendor, versionMajor, versionMinor,
                                    &CreateVideoLUTPluginObject, &DestroyEffectPlugin};
  services->registerPlugin("videoeffect", "VideoLUT", &params, services->platform);
  std::free(name);
  std::free(description);
  std::free(vendor);
}

void* CreateVideoLUTPluginObject(const PluginObjectParams*) {
  return static_cast<IEffectPlugin*>(
      new VideoBlockBaseEffectPlugin([]() -> std::shared_ptr<Resource> { return CreateGenericLUTResource(); }));
}
