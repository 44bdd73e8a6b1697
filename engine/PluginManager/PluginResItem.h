#pragma once
// PluginResItem: a plug-in resource that carries a description and a list of options (the
// adjustable parameters an effect or text resource offers), read by PluginResItemLoader. Its JSON
// writing is PluginItem's: saving an item back writes neither description nor options.

#include <string>
#include <vector>

#include "PluginManager/PluginItem.h"

class PluginOptions;

class PluginResItem : public PluginItem {
 public:
  PluginResItem();
  // Deletes the option records with the item.
  ~PluginResItem() override;

  std::string mDescription;             // localised
  std::vector<PluginOptions*> mOptions;  // owned, in entity order
};
