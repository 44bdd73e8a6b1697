#pragma once
// XPluginLoader: the loader of a plug-in folder of XPluginItems. It keeps the tree of the
// built-in and user copies of the folder (loaded on first need), lets its owner add, remove and
// find items, writes the user folder back after each change, and keeps an index of the user
// items that saved projects use (IndexItem), which an export reads.
// Subclasses give the import, delete, export and folder-import operations their meaning; the
// defaults add nothing, remove the item, answer false and do nothing.
//
// Folders: each root joined with the folder name ("\" read as "/"); an empty root gives no
// folder, so nothing is read from or written to a relative path by accident.
// Threads: none; one thread at a time (the owner's).

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PluginManager/PluginItemLoader.h"

class PluginItemRoot;
class Resource;
class XPluginItem;

// What adding an item gives back.
struct XPluginResource {
  std::string uuid;
  std::shared_ptr<Resource> resource;
  std::string kind;
  std::vector<std::string> tags;
};

class XPluginLoader : public PluginItemLoader {
 public:
  XPluginLoader(const std::string& language, const std::string& builtinRoot, const std::string& userRoot,
                const std::string& subFolder);
  ~XPluginLoader() override;

  std::unique_ptr<PluginItem> NewItem() override;

  // The tree, loaded on the first call; null when it cannot be made.
  PluginItemRoot* GetRoot();
  const std::string& GetSubFolder() const { return subFolder_; }

  // Adds item at "root.<group>[.<subGroup>]" (group "default" when empty) as a user item, writes
  // its entity file and the folder. The tree then owns it and it is returned; on any failure the
  // item is deleted and null returned.
  XPluginItem* SaveItem(std::unique_ptr<XPluginItem> item, const std::string& group, const std::string& subGroup);
  // Writes the user folder from the tree.
  bool Save();

  // Tree walks (nothing without a loaded tree): tab items first, then each group's. An item that
  // is not an XPluginItem is handed over as null.
  void ForEachItem(const std::function<void(XPluginItem*)>& function);
  bool FindItem(const std::function<bool(XPluginItem*)>& predicate);
  XPluginItem* FindXPluginItem(const std::string& uuid);
  // The item whose title is key.
  XPluginItem* GetItem(const std::string& key);
  XPluginItem* GetItemByUuid(const std::string& uuid);
  XPluginItem* GetItemByName(const std::string& name);
  // False when an item titled key exists; else the item takes key as its title.
  bool ClaimKey(XPluginItem* item, const std::string& key);
  // Puts item in place of the item with its title and saves; the tree then owns item. False (item
  // still the caller's) without a tree or such an item.
  bool ReplaceItem(XPluginItem* item);
  // Moves other's items into this tree as user items and saves; false when either tree is missing.
  bool Merge(XPluginLoader& other);

  // Enters a user item into the used-item index under its uuid; others are ignored.
  void IndexItem(XPluginItem* item);
  const std::map<std::string, XPluginItem*>& IndexedItems() const { return index_; }

  virtual std::shared_ptr<XPluginResource> AppendItem(const std::string& path);
  // Removes the item from the tree, deletes its entity and icon files and the item, and saves.
  // Files are deleted only inside the user folder: a built-in item's files stay.
  virtual void DeleteItem(XPluginItem* item);
  virtual bool Export(const std::string& folder);
  virtual void ImportFolder(const std::string& folder);

 private:
  std::string subFolder_;
  std::unique_ptr<PluginItemRoot> root_;
  std::map<std::string, XPluginItem*> index_;  // not owning; items of root_
};
