#pragma once
// DecoderManager: the application's registry of decoder plug-ins, filled by the application
// plug-in manager as decoder plug-ins register. It holds plain pointers: the plug-in objects
// belong to the plug-in manager, which outlives the registry's users.
//
// Extensions are stored exactly as the plug-ins give them (lower-case with a leading "."). The
// plug-in named "ffmpegdecoder" is made the default and answers for unclaimed extensions.
//
// Threads: Add and SetDefaultDecoderPlugin run on the plug-in loading thread before anything
// reads the registry; the lookups then run on any thread without a lock.

#include <map>
#include <string>
#include <vector>

#include "PluginManager/DecoderPluginManagerInterface.h"

class DecoderManager : public DecoderPluginManagerInterface {
 public:
  DecoderManager();
  ~DecoderManager() override;
  DecoderManager(const DecoderManager&) = delete;
  DecoderManager& operator=(const DecoderManager&) = delete;

  IDecoderPlugin* GetDecoderPlugin(const std::string& extension) const override;
  std::vector<IDecoderPlugin*> GetDecoderPlugins(const std::string& extension) const override;
  const IDecoderPlugin::ExtensionTable& GetExtensionTable() const override;

  // Reads the plug-in's table once: merges it into the registry's table (by type, then by exact
  // category name, extensions appended) and indexes every extension. A plug-in added twice is
  // listed twice. Null does nothing.
  void Add(IDecoderPlugin* plugin);
  // Replaces the default (null clears it).
  void SetDefaultDecoderPlugin(IDecoderPlugin* plugin);

 private:
  IDecoderPlugin* defaultPlugin_ = nullptr;
  // Equal extensions keep registration order.
  std::multimap<std::string, IDecoderPlugin*> extensionIndex_;
  IDecoderPlugin::ExtensionTable extensionTable_;
};
