#pragma once
// The items of a shader effect folder and their loader: plug-in items with options plus where the
// shader body is ("shader", a file name below the folder), whether the effect generates frames
// ("generator") and its clip durations ("duration", "minDur", "maxDur"; -1 when absent). Only the
// built-in folder is read. GetFoldersAndMenu tells where an item sits in the effect menu.
// Threads: one loader per thread at a time; items are read-only once loaded.

#include <memory>
#include <string>
#include <vector>

#include "PluginManager/PluginResItem.h"
#include "PluginManager/PluginResItemLoader.h"

class EffectResItem : public PluginResItem {
 public:
  std::string shader;
  bool generator = false;
  double duration = -1.0;
  double minDuration = -1.0;
  double maxDuration = -1.0;
};

class EffectResItemLoader : public PluginResItemLoader {
 public:
  EffectResItemLoader(const std::string& language, const std::string& builtinFolder);
  ~EffectResItemLoader() override;

  // The option item, then the keys above; an entity without a "shader" text is refused (null).
  std::unique_ptr<PluginItem> CreateItem(const rapidjson::Value& value) override;
  std::unique_ptr<PluginItem> NewItem() override;
};

// For an item in a group: folder = its tab's title, list = [group title]. For an item directly
// in a tab: folder = the tab's title, empty list. folder (when given) is written only when found.
std::vector<std::string> GetFoldersAndMenu(const PluginItem* item, std::string* folder);
