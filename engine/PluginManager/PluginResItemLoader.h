#pragma once
// PluginResItemLoader: the plug-in folder loader for resources with options. Each entity becomes a
// PluginResItem with its localised "description" and one option record per entry of "options",
// of the class the entry's "type" names (PluginOptions.h, PluginTitleOptions.h). Loaders of effect
// and text resources derive from it, make their own item classes and reuse the option reading.
//
// Threads: no lock; one loader is used by one thread at a time.

#include <memory>
#include <string>
#include <vector>

#include "PluginManager/PluginItemLoader.h"

class PluginOptions;

class PluginResItemLoader : public PluginItemLoader {
 public:
  PluginResItemLoader(std::string language, std::string builtinFolder, std::string userFolder);
  ~PluginResItemLoader() override;

  // The base item, then "description" and "options"; null when the base refuses the entity.
  std::unique_ptr<PluginItem> CreateItem(const rapidjson::Value& value) override;
  std::unique_ptr<PluginItem> NewItem() override;

  // The kind index of a "type" name, or kOptionNone.
  virtual int32_t OptionTypeFromName(const std::string& name);
  // A new record of the kind's class, or null outside 0 to 21.
  virtual std::unique_ptr<PluginOptions> AllocOption(int32_t type);
  // The records of an "options" array, in order; entries that give none are left out.
  virtual std::vector<std::unique_ptr<PluginOptions>> ReadOptions(const rapidjson::Value& options);
  // The record of one entry: its kind from "type", the common members, then the kind's members
  // with paths made absolute against the folder being loaded. Null for an entry without a known
  // "type".
  virtual std::unique_ptr<PluginOptions> ReadOption(const rapidjson::Value& entry);
};
