#pragma once
// The built-in text plug-in: its entry registers one "TextPlugin" per item of the text item
// folder ("<resources>/Buildin/styles") after setting up the font list, and loads the text
// presets; each TextPlugin makes its item's TextResource. Also the host-service wrappers of the
// text effects, the font picker accessors and the default text style from the configuration.
//
// Host services asked: "GetStaticTextEffect" (folders), "GetConfiguration" and "GetAppResource".
// A missing one is logged at WARN and answered with a fallback.
// Threads: the entry and BuildDefaultTextStyle run once on the start-up thread, before text
// items are used elsewhere; the accessors read the process-wide font manager.

#include <memory>
#include <string>
#include <vector>

#include "PluginManager/IEffectPlugin.h"
#include "PluginManager/PluginPlatformServices.h"

class CConfigurations;
class EffectResource;
class PluginItem;
class PluginOptions;
class Resource;

// Reply of "GetStaticTextEffect", filled by the host.
struct StaticTextEffectRequest {
  const char* resourceFolder = nullptr;
  const char* const* fontFolders = nullptr;  // ends with a null entry; may be null
  const char* presetFolder = nullptr;
  const char* userFolder = nullptr;
};

// Reply of "GetAppResource": the application's resource of an identifier, or null.
using AppResourceLookup = Resource* (*)(const char* identifier);
struct AppResourceRequest {
  AppResourceLookup lookup = nullptr;
};

inline constexpr const char* kDefaultTextItemUuid = "96c768f8-0257-4ea9-8d78-e1923827f5e5";
inline constexpr const char* kSubtitleTextItemUuid = "6b990177-627e-4a37-9ad6-05cb212e9c5b";

class TextPlugin : public IEffectPlugin {
 public:
  explicit TextPlugin(std::string name);
  ~TextPlugin() override;

  // The item's resource (a TextResource), or null without item.
  std::shared_ptr<Resource> CreateResource(const std::string& unused) override;
  std::vector<std::string> GetEffects() override { return {name_}; }
  std::vector<std::string> GetFoldersAndMenu(std::string* menu) override;
  void ReleaseResource(std::shared_ptr<Resource>& resource) override { resource.reset(); }

 private:
  std::string name_;
  PluginItem* item_ = nullptr;  // the item root's
};

// Null for a null record or without "GetStaticTextEffect".
PluginExitFunction InitBuildinTextPlugin(const PluginPlatformServices* services);
int32_t TextPluginExit();
void* CreateTextPlugin(const PluginObjectParams* params);
int32_t DestroyTextPlugin(void* plugin);
// The tab title into menu, and the item's group title; an item directly in a tab is listed
// without a group (an empty list).
std::vector<std::string> TextGetFoldersAndMenu(PluginItem* item, std::string* menu);
// Loads the item folder with the configured language as the process-wide item root.
void LoadTextItemFolder(const std::string& folder);
void InitTextFonts(const std::string& language, const char* const* folders);

std::string GetTextLanguage();
bool IsZoomModeZero();
bool GetTextUse();
std::shared_ptr<Resource> GetAppResource(const std::string& identifier);

// Writes the default text item's options from the configuration.
void BuildDefaultTextStyle(CConfigurations* store);
// The first option of the kind when it has the kind's class, else null.
PluginOptions* FindTextItemOption(PluginItem* item, int32_t kind);
// "#RRGGBBAA" (or without "#") to "#AARRGGBB"; an empty text or one under eight digits gives
// fallback.
std::string ConfigColorToArgb(const std::string& text, const std::string& fallback = "#FFFFFFFF");

// Font picker accessors over the process-wide font list.
int TextFontCount();
std::string TextFontNameAt(int index);
std::string TextFontIdentityAt(int index);
int TextFontIndexOf(const std::string& identity);
