#pragma once
// AttributePresetLoader: the loader of one kind of attribute presets, over a built-in and a
// user folder, each a base folder joined with the loader's name. The item tree is read on first
// use and kept. Loaders live in one process-wide registry by name, which owns them and never
// removes one; the components that own presets look their loader up there and register a new
// one when none exists.
//
// Threads: the registry's map is guarded by its own lock. A loader and its tree are used by
// one thread at a time.

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "PluginManager/PluginItemLoader.h"

class AttributePreset;
class PluginItemRoot;

// folder, a "/" unless folder already ends in "/" or "\", then name; empty when folder is empty
// (the loader then has no folder on that side).
std::string JoinPresetFolder(const std::string& folder, const std::string& name);

class AttributePresetLoader : public PluginItemLoader {
 public:
  class Registry {
   public:
    // The loader registered under name, or null.
    AttributePresetLoader* Find(const std::string& name);
    // Registers loader under name and returns it. A name that is already taken keeps its
    // first loader: that one is returned and the new one is destroyed (logged as an error,
    // "itr == loaders.end()").
    AttributePresetLoader* Add(const std::string& name, std::unique_ptr<AttributePresetLoader> loader);

   private:
    std::mutex mutex_;  // guards loaders_; nothing else is taken while it is held
    std::map<std::string, std::unique_ptr<AttributePresetLoader>> loaders_;
  };

  AttributePresetLoader(const std::string& language, const std::string& builtinBase, const std::string& userBase,
                        const std::string& name);
  ~AttributePresetLoader() override;

  // The item tree, loaded (built-in folder, then user folder) on the first call.
  PluginItemRoot* GetRoot();
  // Places preset as a user item under "root.<tab>[.<group>]" (tab "default" when empty), writes
  // its entity file into the user folder and the user folder's configure.json. The tree owns the
  // preset from then on, whatever the result.
  bool SavePresetItem(AttributePreset* preset, const std::string& tab, const std::string& group);
  // Search the tree as loaded so far (they do not load it): the preset, or null.
  AttributePreset* FindPresetByUUID(const std::string& uuid);
  AttributePreset* FindPresetByTitle(const std::string& title);
  // Writes the user folder's configure.json (user presets only); false before the tree is loaded.
  bool SaveUserFolder();
  // Puts preset in place of the preset of its title; false before the tree is loaded.
  bool ReplacePreset(AttributePreset* preset);
  // Moves the other loader's presets into this tree as user presets and saves them.
  void Merge(AttributePresetLoader* other);

  const std::string& GetName() const { return mName; }

  static Registry& Instance();
  static AttributePresetLoader* GetLoader(const std::string& name) { return Instance().Find(name); }
  static AttributePresetLoader* RegisterLoader(const std::string& name,
                                               std::unique_ptr<AttributePresetLoader> loader) {
    return Instance().Add(name, std::move(loader));
  }

 protected:
  std::unique_ptr<PluginItemRoot> mRoot;
  std::string mName;
};
