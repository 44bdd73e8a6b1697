#include "PluginManager/PluginResItem.h"

#include "PluginManager/PluginOptions.h"

PluginResItem::PluginResItem() = default;

PluginResItem::~PluginResItem() {
  for (PluginOptions* option : mOptions) delete option;
}
