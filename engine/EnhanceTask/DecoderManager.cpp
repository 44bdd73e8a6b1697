/*
 * Answers which decoder plug-ins handle a file extension. Adding a plug-in reads its table twice:
 * once to merge it into the combined table of types, categories and extensions, and once to index
 * each extension for the lookups. Both lookups search only the index and fall back to the default
 * plug-in when it has no match, so without a default they hand out null.
 */
#include "EnhanceTask/DecoderManager.h"

#include <algorithm>

#include "Base/StringUtils.h"

namespace {
// An empty text stays empty: it must not turn into the extension ".".
std::string WithLeadingDot(const std::string& extension) {
  if (extension.empty() || extension.front() == '.') return extension;
  return "." + extension;
}
}  // namespace

DecoderManager::DecoderManager() = default;
DecoderManager::~DecoderManager() = default;

IDecoderPlugin* DecoderManager::GetDecoderPlugin(const std::string& extension) const {
  auto found = extensionIndex_.find(WithLeadingDot(extension));
  return found != extensionIndex_.end() ? found->second : defaultPlugin_;
}

std::vector<IDecoderPlugin*> DecoderManager::GetDecoderPlugins(const std::string& extension) const {
  std::vector<IDecoderPlugin*> plugins;
  // The key is brought to the stored form first: "MP4" is searched as ".mp4". Equal keys keep
  // their insertion order, so the plug-in registered first comes first.
  auto [first, last] = extensionIndex_.equal_range(ToLower(WithLeadingDot(extension)));
  for (auto entry = first; entry != last; ++entry) {
    if (entry->second != nullptr) plugins.push_back(entry->second);
  }
  // The list therefore has at least one entry, which is null when no default is set.
  if (plugins.empty()) plugins.push_back(defaultPlugin_);
  return plugins;
}

const IDecoderPlugin::ExtensionTable& DecoderManager::GetExtensionTable() const { return extensionTable_; }

void DecoderManager::Add(IDecoderPlugin* plugin) {
  if (plugin == nullptr) return;
  const IDecoderPlugin::ExtensionTable& table = plugin->GetSupportedExtensions();
  for (const auto& [type, categories] : table) {
    auto typeEntry = std::find_if(extensionTable_.begin(), extensionTable_.end(),
                                  [type = type](const auto& entry) { return entry.first == type; });
    if (typeEntry == extensionTable_.end()) {
      extensionTable_.emplace_back(type, categories);
      continue;
    }
    for (const auto& [name, extensions] : categories) {
      auto& known = typeEntry->second;
      auto category = std::find_if(known.begin(), known.end(),
                                   [&name = name](const auto& entry) { return entry.first == name; });
      if (category == known.end()) {
        known.emplace_back(name, extensions);
      } else {
        category->second.insert(category->second.end(), extensions.begin(), extensions.end());
      }
    }
  }
  // A separate pass, because the merge above skips ahead for a type it copies whole, and those
  // extensions need indexing too.
  for (const auto& [type, categories] : table) {
    for (const auto& [name, extensions] : categories) {
      for (const std::string& extension : extensions) extensionIndex_.emplace(extension, plugin);
    }
  }
}

void DecoderManager::SetDefaultDecoderPlugin(IDecoderPlugin* plugin) { defaultPlugin_ = plugin; }
