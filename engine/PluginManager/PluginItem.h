#pragma once
// PluginItem: one resource of a plug-in folder (an effect resource, a preset, a look-up table ...)
// as read from its entity file "entity/<name>.json". Item classes derive from it and add their own
// entity members; loaders (PluginItemLoader) decide which class an entity file becomes.
//
// An attached item has exactly one parent: mGroup when it sits in a group, mTab when it sits
// directly in a tab. The tree that holds it owns it (PluginItemRoot).
//
// Threads: no lock; a tree is used by one thread at a time.

#include <rapidjson/fwd.h>

#include <string>

class PluginItemGroup;
class PluginItemRoot;
class PluginItemTab;

class PluginItem {
 public:
  PluginItem();
  virtual ~PluginItem();
  PluginItem(const PluginItem&) = delete;
  PluginItem& operator=(const PluginItem&) = delete;

  // Reads "uuid", "name", "title" (localised with language) and "icon" (as written), each only
  // when present as the expected type. True when the item has a uuid.
  virtual bool LoadJson(const std::string& language, const rapidjson::Value& value);
  // Called by the loader once the parent link and user flag are set, with the folder being loaded.
  virtual void OnLoaded(const std::string& folder);
  // The entity members as a new object: "uuid", "name", "title" (the resolved title) and "icon"
  // (the icon's file name). Item classes append theirs.
  virtual rapidjson::Document SaveJson();

  // Writes the item's entity file "<uuid>.json" into its entity folder, moving its icon there
  // first. False when the item has no entity folder (it is detached), its uuid is not a plain file
  // name, or the file cannot be written (mFilePath then stays as it was). A failed icon move
  // throws LastErrorException.
  static bool SaveToFile(PluginItem* item);
  // Deletes the current icon file, takes iconPath as the icon and moves it into the entity folder.
  static void SetIcon(PluginItem* item, const std::string& iconPath);
  // Moves the icon into the item's entity folder, when it has one.
  static void StoreIcon(PluginItem* item);
  // Moves the icon to folder + "/" + its file name unless it is there already; mIcon follows.
  static void MoveIconInto(PluginItem* item, const std::string& folder);

  // The item's tab (its group's tab when it sits in a group) and that tab's root; null when
  // detached.
  PluginItemTab* GetTab() const;
  PluginItemRoot* GetRoot() const;

  std::string mFilePath;  // the entity file read from or last written to
  std::string mUuid;
  std::string mName;
  std::string mTitle;  // resolved for the loader's language
  std::string mIcon;   // absolute path of the icon file, or empty
  bool mIsUser = false;
  PluginItemGroup* mGroup = nullptr;  // not owning
  PluginItemTab* mTab = nullptr;      // not owning
};
