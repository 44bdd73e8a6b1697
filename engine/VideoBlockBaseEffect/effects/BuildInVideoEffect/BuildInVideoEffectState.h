#pragma once
// The process-wide state of the built-in shader effect plug-in: the host services record it was
// started with and the item tree of its filter folder, plus the two configuration look-ups the
// plug-ins of this family share.
// Threads: both are set once, by the plug-in's start (or a test's host), then only read.

#include <memory>
#include <string>

class PluginItemRoot;
struct PluginPlatformServices;

void SetBuiltinEffectServices(const PluginPlatformServices* services);
const PluginPlatformServices* BuiltinEffectServices();
// Takes the tree; null clears it.
void SetBuiltinEffectItemTree(std::unique_ptr<PluginItemRoot> root);
// Null until set.
PluginItemRoot* BuiltinEffectItemTree();

// The configuration's "lang" ("en" without a configuration).
std::string GetPluginLanguage();
// The configuration's "EffecDuration" in ms, truncated; 5000 without one or when 0.
int GetEffectDurationSetting();
