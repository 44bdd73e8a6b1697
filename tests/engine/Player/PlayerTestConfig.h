#pragma once
// The configuration store of the player tests. The first host-service table registered holds
// for the whole process, so this header registers the one table of the binary; a test installs
// a store for its scope (ScopedTestConfig), and without one GetConfiguration answers null.

#include <cstdint>
#include <memory>
#include <string>

#include "Base/CJsonConfigurations.h"
#include "Base/HostServices.h"
#include "PluginManager/PluginPlatformServices.h"
#include "support/TempFolder.h"

namespace playertest {

inline CConfigurations*& InstalledConfig() {
  static CConfigurations* config = nullptr;
  return config;
}

inline void RegisterConfigService() {
  static PluginPlatformServices table{nullptr, 1, 0, nullptr, [](const char* name, void* data, void*) {
                                        if (std::string(name) != "GetConfiguration" || !data) return int32_t{-1};
                                        if (!InstalledConfig()) return int32_t{-1};
                                        static_cast<ConfigurationRequest*>(data)->configuration = InstalledConfig();
                                        return int32_t{0};
                                      }};
  RegisterHostServices(&table);
}

// An empty JSON store in a temporary folder, answered by GetConfiguration while it lives.
class ScopedTestConfig {
 public:
  ScopedTestConfig() : store_(CJsonConfigurations::Create()) {
    store_->Load(folder_ / "config.json");
    RegisterConfigService();
    InstalledConfig() = store_.get();
  }
  ~ScopedTestConfig() { InstalledConfig() = nullptr; }
  ScopedTestConfig(const ScopedTestConfig&) = delete;
  ScopedTestConfig& operator=(const ScopedTestConfig&) = delete;

  CConfigurations& operator*() { return *store_; }
  CConfigurations* operator->() { return store_.get(); }

 private:
  TempFolder folder_;
  std::unique_ptr<CJsonConfigurations> store_;
};

}  // namespace playertest
