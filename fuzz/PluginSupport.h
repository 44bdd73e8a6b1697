#pragma once
// Plug-in folders for the item loaders: a multi-file input is laid out as the loader's built-in
// folder ("translate.json", "configure.json", "entity/<resource>.json", pictures, shaders), or
// its user folder for names starting "user/"; names that would leave the folder are dropped.
// The tree is then loaded as at start-up and searched.

#include <memory>
#include <string>

#include "FuzzTarget.h"
#include "PluginManager/PluginItemLoader.h"
#include "PluginManager/PluginItemRoot.h"
#include "PluginManager/PluginLoad.h"

namespace fuzz {

inline void LoadPluginFolder(PluginItemLoader& loader, const uint8_t* data, size_t size) {
  for (const auto& [name, body] : SplitFiles(data, size)) {
    const bool user = name.rfind("user/", 0) == 0;
    const std::string relative = user ? name.substr(5) : name;
    const std::string& base = user ? loader.GetUserFolder() : loader.GetBuiltinFolder();
    if (base.empty() || !IsPluginRelativePath(relative)) continue;
    WriteFile(base + "/" + relative, body);
  }
  std::unique_ptr<PluginItemRoot> root = loader.LoadRoot();
  int visited = 0;
  PluginFindItem(root.get(), [&](PluginItem*) { return ++visited > 10000; });
  PluginFindItemByUUID(root.get(), "fuzz");
  PluginFindItemByTitle(root.get(), "fuzz");
  PluginTranslate(root.get(), "fuzz");
}

inline std::string PluginSeedFolder(const std::string& configure,
                                    const std::vector<std::pair<std::string, std::string>>& entities,
                                    const std::string& translate = {}) {
  std::vector<std::pair<std::string, std::string>> files;
  if (!translate.empty()) files.emplace_back("translate.json", translate);
  files.emplace_back("configure.json", configure);
  for (const auto& [name, body] : entities) files.emplace_back(name, body);
  return JoinFiles(files);
}

}  // namespace fuzz
