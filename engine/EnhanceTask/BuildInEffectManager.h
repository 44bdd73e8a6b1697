#pragma once
// BuildInEffectManager: the built-in effect plug-ins of one kind, by name, in registration order.
// It owns the plug-in objects: each is freed through the plug-in record that made it, before the
// records' libraries go. TextManagerPriv holds the "TextPlugin" plug-ins.
//
// Threads: filled on the plug-in loading thread, read afterwards without a lock.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class IEffectPlugin;
class Plugin;

// What users of a built-in plug-in manager see: its plug-ins in order and by name.
class BuildInEffectPluginManagerInterface {
 public:
  virtual ~BuildInEffectPluginManagerInterface() = default;
  virtual void ForEach(const std::function<void(const std::string&, IEffectPlugin*)>& function) = 0;
  virtual IEffectPlugin* Find(const std::string& name) = 0;
};

class BuildInEffectManager : public BuildInEffectPluginManagerInterface {
 public:
  BuildInEffectManager() = default;
  ~BuildInEffectManager() override;
  BuildInEffectManager(const BuildInEffectManager&) = delete;
  BuildInEffectManager& operator=(const BuildInEffectManager&) = delete;

  // Null name or plug-in: nothing. A name already present keeps its first plug-in for Find; the
  // list gets every one. owner/object free the plug-in (owner may be null: not freed).
  void Add(const std::string& name, IEffectPlugin* plugin, std::shared_ptr<Plugin> owner = nullptr,
           void* object = nullptr);
  void ForEach(const std::function<void(const std::string&, IEffectPlugin*)>& function) override;
  IEffectPlugin* Find(const std::string& name) override;

 private:
  struct Entry {
    std::string name;
    IEffectPlugin* plugin;
    std::shared_ptr<Plugin> owner;
    void* object;
  };
  std::map<std::string, IEffectPlugin*> byName_;
  std::vector<Entry> entries_;
};

class TextManagerPriv : public BuildInEffectManager {};
