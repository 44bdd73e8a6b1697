#pragma once
// The registry of decoder plug-ins as the rest of the engine sees it: which plug-ins can open a
// file of a given extension, and which extensions the application opens at all.
//
// Threads: filled while plug-ins load, before anything else uses it; only read afterwards, from
// any thread, without a lock.

#include <string>
#include <vector>

#include "PluginManager/IDecoderPlugin.h"

class DecoderPluginManagerInterface {
 public:
  virtual ~DecoderPluginManagerInterface() = default;

  // The first plug-in registered for the extension (exactly as given, a "." put in front when it
  // has none), or the default plug-in.
  virtual IDecoderPlugin* GetDecoderPlugin(const std::string& extension) const = 0;
  // Every plug-in registered for the extension (case-insensitive, "." optional), in registration
  // order; when there is none, the default plug-in alone (a null entry when no default is set).
  virtual std::vector<IDecoderPlugin*> GetDecoderPlugins(const std::string& extension) const = 0;
  // Every plug-in's table merged by resource type, then by category name.
  virtual const IDecoderPlugin::ExtensionTable& GetExtensionTable() const = 0;
};
