#pragma once
// PluginItemLoader: reads the built-in and the user folder of one kind of plug-in resource into one
// tree (PluginItemRoot), and writes folders back. Abstract: a subclass decides which item class an
// entity file becomes (NewItem, and CreateItem for classes that read more).
//
// A plug-in folder holds "translate.json" (translation tables), "configure.json" (tabs, groups and
// the resources listed in each) and a folder "entity" with one "<resource>.json" per resource and
// the items' icons. Resource names and icon names from these files must be plain file names;
// others are passed over, so that nothing outside the folder is read, moved or deleted.
//
// Threads: no lock; one loader is used by one thread at a time.

#include <rapidjson/fwd.h>

#include <memory>
#include <string>

class PluginItem;
class PluginItemRoot;

class PluginItemLoader {
 public:
  PluginItemLoader(std::string language, std::string builtinFolder, std::string userFolder);
  virtual ~PluginItemLoader();
  PluginItemLoader(const PluginItemLoader&) = delete;
  PluginItemLoader& operator=(const PluginItemLoader&) = delete;

  // A new tree of the built-in folder, then the user folder.
  std::unique_ptr<PluginItemRoot> LoadRoot();
  // Adds the tables of a "translate.json" to the root; tables and entries already there win.
  void LoadTranslations(PluginItemRoot* root, const std::string& path);

  // Reads one folder into root; tabs and groups with equal titles join the ones already there.
  // An unreadable configure.json or translate.json is logged as a warning and contributes nothing.
  virtual void Load(PluginItemRoot* root, const std::string& folder, bool isUser);
  // A localised text for the loader's language.
  virtual std::string Translate(const rapidjson::Value& value);
  // The item of folder/entity/<name>.json, or null (missing file, refused name, parse error, or
  // a file that cannot be read, which is logged as a warning).
  virtual std::unique_ptr<PluginItem> LoadEntity(const std::string& folder, const std::string& name);
  // The item of one JSON file, or null; a parse error is logged at INFO, an unreadable file (or a
  // path that is no regular file) at WARN.
  virtual std::unique_ptr<PluginItem> ParseFile(const std::string& path);
  // NewItem, then the item's LoadJson; null when the item refuses the value.
  virtual std::unique_ptr<PluginItem> CreateItem(const rapidjson::Value& value);
  // A new, empty item of the loader's item class.
  virtual std::unique_ptr<PluginItem> NewItem() = 0;

  // The "entity" folder of the folder the item belongs to (user or built-in), made when missing;
  // empty for a detached item or when the folder cannot be made.
  static std::string GetEntityFolder(const PluginItem* item);
  // Writes folder/configure.json from the tree (only user items with userOnly), saving user items
  // first with saveItems and moving listed items' files into folder/entity with moveFiles. False
  // without root or folder, or when a folder or the file cannot be made.
  static bool SaveFolder(PluginItemRoot* root, const std::string& folder, bool userOnly, bool moveFiles,
                         bool saveItems);

  const std::string& GetLanguage() const { return mLanguage; }
  const std::string& GetBuiltinFolder() const { return mBuiltinFolder; }
  const std::string& GetUserFolder() const { return mUserFolder; }
  // The folder LoadRoot is loading; empty otherwise.
  const std::string& GetCurrentFolder() const { return mCurrentFolder; }

 protected:
  std::string mLanguage;
  std::string mBuiltinFolder;
  std::string mUserFolder;
  std::string mCurrentFolder;
};
