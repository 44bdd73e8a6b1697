/*
 * Holds two process-wide values, the host services record and the item tree, and answers two
 * settings from the host's configuration. Both settings go through one helper that asks the host
 * afresh on each call and gives null when no configuration comes back, so each caller supplies its
 * own default. The record is only pointed to, while the tree is owned here and freed when
 * replaced.
 */
#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/BuildInVideoEffectState.h"

#include "Base/CConfigurations.h"
#include "Base/HostServices.h"
#include "Base/LogSink.h"
#include "PluginManager/PluginItemRoot.h"
#include "PluginManager/PluginPlatformServices.h"

namespace {

constexpr const char* kBuildInVideoEffectStateLogSource = "VideoBlockBaseEffect/effects/BuildInVideoEffect/BuildInVideoEffectState";

const PluginPlatformServices* gServices = nullptr;
std::unique_ptr<PluginItemRoot> gItemTree;

CConfigurations* Configuration() {
  ConfigurationRequest request;
  int32_t result = -1;
  // Once a record is set, only its invokeService is tried; if that is null, result stays -1 and
  // the call ends in the warning.
  if (gServices == nullptr) {
    result = InvokeHostService("GetConfiguration", &request);
  } else if (gServices->invokeService != nullptr) {
    result = gServices->invokeService("GetConfiguration", &request, gServices->platform);
  }
  if (result < 0 || request.configuration == nullptr) {
    LogPrint(LOG_WARN, kBuildInVideoEffectStateLogSource, __LINE__, "plugin service error : can not find app configure %s ",
             "GetConfiguration");
    return nullptr;
  }
  return request.configuration;
}

}  // namespace

void SetBuiltinEffectServices(const PluginPlatformServices* services) { gServices = services; }
const PluginPlatformServices* BuiltinEffectServices() { return gServices; }
void SetBuiltinEffectItemTree(std::unique_ptr<PluginItemRoot> root) { gItemTree = std::move(root); }
PluginItemRoot* BuiltinEffectItemTree() { return gItemTree.get(); }

std::string GetPluginLanguage() {
  CConfigurations* configuration = Configuration();
  return configuration ? configuration->GetString("lang", "en") : std::string("en");
}

int GetEffectDurationSetting() {
  CConfigurations* configuration = Configuration();
  if (configuration == nullptr) return 5000;
  const int duration = static_cast<int>(configuration->GetDouble("EffecDuration", 5000.0));
  // Tested after truncation, so 0.7 becomes 0 and gives 5000.
  return duration == 0 ? 5000 : duration;
}
