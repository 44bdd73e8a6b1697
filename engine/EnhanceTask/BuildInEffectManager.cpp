/*
 * Keeps each plug-in in a name map for lookup and in a list that sets visiting order and drives
 * destruction.
 */
#include "EnhanceTask/BuildInEffectManager.h"

#include "Base/LogSink.h"
#include "PluginManager/Plugin.h"

BuildInEffectManager::~BuildInEffectManager() {
  for (Entry& entry : entries_) {
    if (!entry.owner || !entry.object) continue;
    // Caught per entry, so one failing Destroy neither skips the remaining objects nor lets an
    // exception leave the destructor, which would terminate the process.
    try {
      entry.owner->Destroy(entry.object);
    } catch (const std::exception& e) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "%s", e.what());
    }
  }
}

void BuildInEffectManager::Add(const std::string& name, IEffectPlugin* plugin, std::shared_ptr<Plugin> owner,
                               void* object) {
  if (name.empty() || !plugin) return;
  byName_.emplace(name, plugin);
  entries_.push_back({name, plugin, std::move(owner), object});
}

void BuildInEffectManager::ForEach(const std::function<void(const std::string&, IEffectPlugin*)>& function) {
  if (!function) return;
  // The callback must not call Add: push_back may reallocate entries_ and invalidate this loop.
  for (const Entry& entry : entries_) function(entry.name, entry.plugin);
}

IEffectPlugin* BuildInEffectManager::Find(const std::string& name) {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second;
}
