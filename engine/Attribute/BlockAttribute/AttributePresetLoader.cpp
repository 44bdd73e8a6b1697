/*
 * Finds, saves and merges the presets of one kind over a lazily loaded item tree, and keeps the
 * loaders in a locked registry. GetRoot is the one place that loads the tree; SavePresetItem and
 * Merge go through it, while the searches, SaveUserFolder and ReplacePreset use mRoot as it is.
 * Call GetRoot before them when the presets on disk matter.
 */
#include "Attribute/BlockAttribute/AttributePresetLoader.h"

#include "Attribute/BlockAttribute/AttributePreset.h"
#include "Base/LogSink.h"
#include "PluginManager/PluginItem.h"
#include "PluginManager/PluginItemRoot.h"
#include "PluginManager/PluginLoad.h"

std::string JoinPresetFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return std::string();
  const char last = folder.back();
  // For example "presets" and "text" give "presets/text", and "presets/" gives the same.
  return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

AttributePresetLoader* AttributePresetLoader::Registry::Find(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = loaders_.find(name);
  return it == loaders_.end() ? nullptr : it->second.get();
}

AttributePresetLoader* AttributePresetLoader::Registry::Add(const std::string& name,
                                                            std::unique_ptr<AttributePresetLoader> loader) {
  // Declared outside the locked scope, so a refused loader is logged and destroyed after the mutex
  // is released.
  std::unique_ptr<AttributePresetLoader> refused;
  AttributePresetLoader* registered = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto itr = loaders_.find(name);
    if (itr == loaders_.end()) {
      // Taken before the move, which leaves loader empty.
      registered = loader.get();
      loaders_.emplace(name, std::move(loader));
    } else {
      registered = itr->second.get();
      refused = std::move(loader);
    }
  }
  if (refused) LogPrint(LOG_ERR, __FILE__, __LINE__, "itr == loaders.end(): %s", name.c_str());
  return registered;
}

AttributePresetLoader::AttributePresetLoader(const std::string& language, const std::string& builtinBase,
                                             const std::string& userBase, const std::string& name)
    : PluginItemLoader(language, JoinPresetFolder(builtinBase, name), JoinPresetFolder(userBase, name)),
      mName(name) {}

AttributePresetLoader::~AttributePresetLoader() = default;

PluginItemRoot* AttributePresetLoader::GetRoot() {
  // A load that gives null is not remembered: the next call tries again.
  if (!mRoot) mRoot = LoadRoot();
  return mRoot.get();
}

bool AttributePresetLoader::SavePresetItem(AttributePreset* preset, const std::string& tab,
                                           const std::string& group) {
  if (preset == nullptr) return false;
  PluginItemRoot* root = GetRoot();
  // An empty tab with the group "Soft" gives "root.default.Soft"; an empty group ends the path at
  // the tab.
  std::string location = "root." + (tab.empty() ? std::string("default") : tab);
  if (!group.empty()) location += "." + group;
  // Set before the folder is saved, because only user presets are written to the user folder's
  // configure.json.
  preset->mIsUser = true;
  // Cannot fail: the location always names a tab and missing ones are made.
  if (!PluginItemRoot::AddItem(root, preset, location, true)) {
    delete preset;
    return false;
  }
  // The tree owns the preset by now, so a failed write must not delete it; it stays in the tree.
  if (!PluginItem::SaveToFile(preset)) return false;
  return PluginItemLoader::SaveFolder(root, GetUserFolder(), true, true, false);
}

AttributePreset* AttributePresetLoader::FindPresetByUUID(const std::string& uuid) {
  // An item of another type than AttributePreset gives null as well.
  return dynamic_cast<AttributePreset*>(PluginFindItemByUUID(mRoot.get(), uuid));
}

AttributePreset* AttributePresetLoader::FindPresetByTitle(const std::string& title) {
  return dynamic_cast<AttributePreset*>(PluginFindItemByTitle(mRoot.get(), title));
}

bool AttributePresetLoader::SaveUserFolder() {
  return mRoot && PluginItemLoader::SaveFolder(mRoot.get(), GetUserFolder(), true, true, false);
}

bool AttributePresetLoader::ReplacePreset(AttributePreset* preset) {
  return mRoot && PluginItemRoot::ReplaceItem(mRoot.get(), preset);
}

void AttributePresetLoader::Merge(AttributePresetLoader* other) {
  if (other == nullptr) return;
  PluginItemRoot* mine = GetRoot();
  PluginItemRoot* theirs = other->GetRoot();
  if (mine && theirs) MergePluginItemRoot(mine, theirs, true, true);
}

AttributePresetLoader::Registry& AttributePresetLoader::Instance() {
  // Built on the first call; the language makes this initialisation happen once even when threads
  // race for it.
  static Registry registry;
  return registry;
}
