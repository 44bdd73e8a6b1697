/*
 * Sets up the text items at start-up and turns each one into a plug-in object that can produce a
 * resource. InitBuildinTextPlugin drives the sequence: host services, part makers, folders from
 * the host, fonts, items, one registration per item name, then presets. A TextPlugin made later
 * through CreateTextPlugin finds its item by name, so the items have to be loaded before that. The
 * remaining functions read the configuration through the host, translate it into the options of
 * the default text item, and answer index-based questions about the process-wide font list.
 */
#include "TextEffect/TextPlugin.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "Base/CConfigurations.h"
#include "Base/FileOperations.h"
#include "Base/HostServices.h"
#include "Base/LogSink.h"
#include "Decoder/HostImage.h"
#include "Decoder/Resource.h"
#include "PluginManager/PluginItemGroup.h"
#include "PluginManager/PluginItemTab.h"
#include "PluginManager/PluginLoad.h"
#include "PluginManager/PluginResItem.h"
#include "PluginManager/PluginOptions.h"
#include "PluginManager/PluginTitleOptions.h"
#include "TextEffect/SubtitleEffect.h"
#include "TextEffect/TextPartEffects.h"
#include "TextEffect/TextPreset.h"
#include "TextEffect/TextResource.h"
#include "TextEngine/ColorMarkup.h"
#include "TextEngine/FontManager.h"
#include "TextEngine/ICharFont.h"
#include "plugin_base/GradientPoint.h"

namespace {

constexpr const char* kTextPluginLogTag = "TextResource";
constexpr const char* kStaticService = "GetStaticTextEffect";
constexpr const char* kConfigService = "GetConfiguration";
constexpr const char* kAppResourceService = "GetAppResource";

// Asks the host anew on each call and keeps no pointer. Both a negative service result and a null
// reply give null, so callers need a fallback of their own.
CConfigurations* Configuration() {
  ConfigurationRequest request;
  if (InvokeHostService(kConfigService, &request) < 0 || request.configuration == nullptr) {
    LogPrint(LOG_WARN, kTextPluginLogTag, __LINE__, "plugin service error : can not find app configure %s ", kConfigService);
    return nullptr;
  }
  return request.configuration;
}

// Cuts at the last slash: "a/b/item.json" gives "a/b", and a path without a slash gives an empty
// folder.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The style file of an item lies beside its entity file: a relative path without "..".
std::string StyleFilePath(const std::string& folder, const std::string& styleFile) {
  if (styleFile.empty()) return folder + "/";
  if (!IsPluginRelativePath(styleFile)) return std::string();
  return folder + "/" + styleFile;
}

// The length is tested before the loop, so indexing stays inside the text. Text beyond from +
// count is not looked at.
bool IsHex(const std::string& text, size_t from, size_t count) {
  if (text.size() < from + count) return false;
  for (size_t i = from; i < from + count; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

}  // namespace

// ---- plug-in objects ----

TextPlugin::TextPlugin(std::string name) : name_(std::move(name)), item_(FindTextItemByName(name_)) {}

TextPlugin::~TextPlugin() = default;

std::shared_ptr<Resource> TextPlugin::CreateResource(const std::string&) {
  // A dynamic_cast of null is null, so this one test covers both a missing item and an item of
  // another class.
  auto* item = dynamic_cast<TextResItem*>(item_);
  if (item == nullptr) return nullptr;
  auto resource = std::make_shared<TextResource>();
  // Open comes first because its failure discards the resource before any field is filled in.
  if (!resource->Open(item->mFilePath)) {
    LogPrint(LOG_INFO, kTextPluginLogTag, __LINE__, "buildin transition (%s) init error", name_.c_str());
    return nullptr;
  }
  const std::string folder = FolderOf(item->mFilePath);
  resource->SetType(ResourceType::TEXT);
  resource->SetTitle(item->mTitle);
  resource->SetItemName(name_);
  resource->SetPath(std::string());
  // A style file that would leave the item's folder is refused: the resource then has none.
  resource->SetStyleFile(StyleFilePath(folder, item->mStyleFile));
  resource->SetKind(item->mKind);
  // The prefix keeps the three kinds apart in the resource's identifier: kind 2 with uuid "u1"
  // gives "Shape@u1", kind 1 gives "Sticker@u1", and any other kind falls to "Text@u1".
  const char* prefix = item->mKind == 2 ? "Shape@" : item->mKind == 1 ? "Sticker@" : "Text@";
  resource->SetUUID(prefix + item->mUuid);
  // The icon is optional: an empty path or a missing file leaves the resource without a thumbnail
  // and does not fail the creation.
  if (!item->mIcon.empty() && FileOperations::Exists(item->mIcon)) {
    resource->SetThumbnail(HostImage::Create(resource.get(), item->mIcon));
  }
  // Two fixed uuids are marked as not loaded. The subtitle item's resource is also handed to the
  // subtitle code, so each CreateResource call for that item passes on a new one.
  if (item->mUuid == kDefaultTextItemUuid) {
    resource->SetLoaded(false);
  } else if (item->mUuid == kSubtitleTextItemUuid) {
    resource->SetLoaded(false);
    SetSubtitleTextResource(resource);
  }
  return resource;
}

std::vector<std::string> TextPlugin::GetFoldersAndMenu(std::string* menu) { return TextGetFoldersAndMenu(item_, menu); }

std::vector<std::string> TextGetFoldersAndMenu(PluginItem* item, std::string* menu) {
  if (item == nullptr) return {};
  PluginItemTab* tab = item->GetTab();
  // The menu is written before the group is checked, so an item without a group still reports its
  // tab. Without a tab the caller's string keeps its old value.
  if (menu != nullptr && tab != nullptr) *menu = tab->mTitle;
  if (item->mGroup == nullptr) return {};
  return {item->mGroup->mTitle};
}

int32_t TextPluginExit() { return 0; }

void* CreateTextPlugin(const PluginObjectParams* params) {
  // Major version 1 of the host's services is the one accepted; anything else yields no object. A
  // null name below becomes an empty string, because std::string can't be built from null.
  if (params == nullptr || params->platformServices == nullptr || params->platformServices->versionMajor != 1)
    return nullptr;
  return new TextPlugin(params->name ? params->name : "");
}

int32_t DestroyTextPlugin(void* plugin) {
  // The void pointer must be one that CreateTextPlugin returned, since the cast checks nothing.
  // Deleting null has no effect.
  delete static_cast<TextPlugin*>(plugin);
  return 0;
}

void LoadTextItemFolder(const std::string& folder) { LoadTextItems(GetTextLanguage(), folder, ""); }

void InitTextFonts(const std::string& language, const char* const* folders) {
  std::vector<std::string> list;
  // The array carries no length: the walk ends at its null entry, and a null array gives an empty
  // list.
  for (const char* const* f = folders; f != nullptr && *f != nullptr; ++f) list.emplace_back(*f);
  brevanto::FontManager::Instance().Init(language.empty() ? "en" : language, list, [](const brevanto::ICharFont*) {});
}

PluginExitFunction InitBuildinTextPlugin(const PluginPlatformServices* services) {
  if (services == nullptr) return nullptr;
  // Has to precede the InvokeHostService calls below, including those made inside GetTextLanguage.
  RegisterHostServices(services);
  // Text items make their parts through these makers.
  RegisterTextPartEffects();
  StaticTextEffectRequest reply;
  if (InvokeHostService(kStaticService, &reply) < 0) {
    LogPrint(LOG_WARN, kTextPluginLogTag, __LINE__, "plugin service error : cannot found %s ", kStaticService);
    return nullptr;
  }
  const std::string language = GetTextLanguage();
  InitTextFonts(language, reply.fontFolders);
  // Must run before the names are enumerated and before the host creates a plug-in, as both look
  // into the loaded items. A null resource folder leaves the path "/Buildin/styles".
  LoadTextItemFolder(std::string(reply.resourceFolder ? reply.resourceFolder : "") + "/Buildin/styles");
  EnumerateTextNames([services](const std::string& name) {
    if (services->registerPlugin == nullptr) return;
    // The record and the name it points to live only until this callback returns, so the host may
    // use them during registerPlugin alone.
    PluginRegisterParams params{name.c_str(), "Buildin Text Plugin", "brevanto", 1, 0, &CreateTextPlugin,
                                &DestroyTextPlugin};
    services->registerPlugin("TextPlugin", name.c_str(), &params, services->platform);
  });
  TextPresetItemLoader::LoadFolder(language, reply.presetFolder ? reply.presetFolder : "",
                                   reply.userFolder ? reply.userFolder : "");
  return &TextPluginExit;
}

// ---- host services ----

std::string GetTextLanguage() {
  // One static string serves both as the store's default and as the answer when there is no store.
  static const std::string fallback = "en";
  CConfigurations* store = Configuration();
  return store ? store->GetString("lang", fallback) : fallback;
}

bool IsZoomModeZero() {
  CConfigurations* store = Configuration();
  // The two missing cases differ: a store without the key falls back to 0 and answers true, while
  // no store at all answers false.
  return store ? store->GetInt("ZoomMode", 0) == 0 : false;
}

bool GetTextUse() {
  CConfigurations* store = Configuration();
  return store ? store->GetBool("TextUse", false) : false;
}

std::shared_ptr<Resource> GetAppResource(const std::string& identifier) {
  if (identifier.empty()) return nullptr;
  AppResourceRequest request;
  if (InvokeHostService(kAppResourceService, &request) < 0 || request.lookup == nullptr) {
    LogPrint(LOG_WARN, kTextPluginLogTag, __LINE__, "plugin service error : cannot found %s ", kAppResourceService);
    return nullptr;
  }
  Resource* found = request.lookup(identifier.c_str());
  // The host hands out a raw pointer. shared_from_this joins the existing ownership, where a new
  // shared_ptr would free the object a second time; it needs a resource that a shared_ptr already
  // owns.
  return found ? found->shared_from_this() : nullptr;
}

// ---- default style ----

PluginOptions* FindTextItemOption(PluginItem* item, int32_t kind) {
  auto* res = dynamic_cast<PluginResItem*>(item);
  if (res == nullptr) return nullptr;
  for (PluginOptions* option : res->mOptions) {
    // Null entries and other kinds are passed over. The first match decides: if its cast fails the
    // result is null, and later options of that kind are not tried.
    if (option == nullptr || option->mType != kind) continue;
    switch (kind) {
      case kOptionTitle:
        return dynamic_cast<PluginOptionsTitle*>(option);
      case kOptionTitleAttr:
        return dynamic_cast<PluginOptionsTitleAttr*>(option);
      case kOptionTitleColors:
        return dynamic_cast<PluginOptionsTitleColors*>(option);
      case kOptionTitleBorder:
        return dynamic_cast<PluginOptionsTitleBorder*>(option);
      case kOptionTitleShadow:
        return dynamic_cast<PluginOptionsTitleShadow*>(option);
      default:
        return nullptr;
    }
  }
  return nullptr;
}

std::string ConfigColorToArgb(const std::string& text, const std::string& fallback) {
  if (text.empty()) return fallback;
  const size_t o = text[0] == '#' ? 1 : 0;
  // Fewer than eight digits would read past the text: the fallback stands.
  if (!IsHex(text, o, 8)) return fallback;
  // Moves alpha from the end to the front: "#11223344" has o = 1, so "44" is taken from position 7
  // and "112233" from position 1, giving "#44112233". Digits after the eighth are dropped.
  return "#" + text.substr(o + 6, 2) + text.substr(o, 6);
}

// Needs the text items loaded, since it edits the default item in place. Each option block is
// independent: an option the item lacks is skipped and the others are still written, except that
// title and colours are written only together.
void BuildDefaultTextStyle(CConfigurations* store) {
  auto* item = dynamic_cast<TextResItem*>(FindDefaultTextItem());
  if (item == nullptr || store == nullptr) return;
  auto* title = dynamic_cast<PluginOptionsTitle*>(FindTextItemOption(item, kOptionTitle));
  auto* colours = dynamic_cast<PluginOptionsTitleColors*>(FindTextItemOption(item, kOptionTitleColors));
  if (title && colours) {
    const bool outline = store->GetBool("TextUseOutline", false);
    const int outlineSize = store->GetInt("TextOutlineSize", 3);
    const std::string colourText = store->GetString("TextColor", "[#FFFFFFFF-0]");
    const double angle = store->GetDouble("TextColorAngle", 0);
    const std::string fontName = store->GetString("TextFontName", "");
    const int size = store->GetInt("TextSize", 300);
    const std::vector<GradientPoint> stops = ParseGradientPoints(colourText);
    std::string colour = "#FFFFFFFF";
    // The first stop supplies the plain colour, also for a gradient. With no stops the opaque
    // white set above stands.
    if (!stops.empty()) colour = brevanto::ColorToMarkup(stops.front().colour);
    // A single stop is a plain colour (type 0); two or more make a gradient (type 1), which keeps
    // the configured text whole.
    const bool gradient = stops.size() > 1;
    brevanto::FontManager& fonts = brevanto::FontManager::Instance();
    std::string identity = fontName;
    brevanto::ICharFont* found = fontName.empty() ? nullptr : fonts.FindByIdentity(fontName);
    // The lookup answers some font for any identity: a configured font that is gone is
    // replaced by the default one.
    if (found == nullptr || found->Identity() != fontName) {
      brevanto::ICharFont* fallback = fonts.DefaultFont();
      // Without a default font the identity is empty, and the markup then names no font.
      identity = fallback ? fallback->Identity() : std::string();
    }
    char buffer[1024];
    // The format writes its own "#", so the one leading the colour is cut off: "#FF112233" goes in
    // as "FF112233" and appears as "\fc#FF112233".
    std::snprintf(buffer, sizeof(buffer), "@{\\fi%s\\fs%d\\fc#%s\\%s\\ls%d}\xE6\x96\x87\xE5\xAD\x97", identity.c_str(),
                  size, colour.substr(1).c_str(), outline ? "l1" : "l0", outlineSize);
    title->mValue = buffer;
    colours->mImage.clear();
    colours->mAngle = static_cast<float>(angle);
    colours->mColor = colour;
    if (gradient) {
      colours->mGradient = colourText;
      colours->mColorType = 1;
    } else {
      colours->mColorType = 0;
    }
  }
  if (auto* attributes = dynamic_cast<PluginOptionsTitleAttr*>(FindTextItemOption(item, kOptionTitleAttr))) {
    attributes->mDirection = store->GetInt("TextDirection", 0);
    attributes->mAlign = store->GetInt("TextAlignment", 0);
  }
  // The configuration writes colours red, green, blue, alpha: its defaults are opaque black in
  // that order.
  if (auto* border = dynamic_cast<PluginOptionsTitleBorder*>(FindTextItemOption(item, kOptionTitleBorder))) {
    border->mColor = ConfigColorToArgb(store->GetString("TextBorderColor", "#000000FF"), "#FF000000");
    border->mSize = store->GetInt("TextBorderSize", 5);
  }
  if (auto* shadow = dynamic_cast<PluginOptionsTitleShadow*>(FindTextItemOption(item, kOptionTitleShadow))) {
    shadow->mColor = ConfigColorToArgb(store->GetString("TextShadowColor", "#000000FF"), "#FF000000");
    shadow->mBlur = static_cast<float>(store->GetInt("TextShadowBlur", 5));
    const float distance = static_cast<float>(store->GetDouble("TextShadowDistance", 0));
    // The configured angle is in degrees and the trigonometric functions take radians. Distance 10
    // at 90 degrees gives an offset of about (0, 10).
    const float angle = static_cast<float>(store->GetDouble("TextShadowAngle", 0)) * static_cast<float>(M_PI) / 180.0f;
    shadow->mOffX = distance * std::cos(angle);
    shadow->mOffY = distance * std::sin(angle);
  }
}

// ---- font picker ----

int TextFontCount() { return static_cast<int>(brevanto::FontManager::Instance().fontCount()); }

std::string TextFontNameAt(int index) {
  // Out-of-range indices get a fixed placeholder instead of reaching the font list, so a picker
  // may ask with -1 or with an empty list.
  if (index < 0 || index >= TextFontCount()) return "unknonw name";
  return brevanto::FontManager::Instance().fonts()[index]->Name();
}

std::string TextFontIdentityAt(int index) {
  if (index < 0 || index >= TextFontCount()) return "err_uuid";
  return brevanto::FontManager::Instance().fonts()[index]->Identity();
}

// Gives a usable selection for any identity: its own index, else that of the default font, else 0.
// With an empty list the 0 is not a valid index, and TextFontNameAt and TextFontIdentityAt answer
// it with their placeholders.
int TextFontIndexOf(const std::string& identity) {
  const auto& fonts = brevanto::FontManager::Instance().fonts();
  for (size_t i = 0; i < fonts.size(); ++i)
    if (fonts[i]->Identity() == identity) return static_cast<int>(i);
  brevanto::ICharFont* fallback = brevanto::FontManager::Instance().DefaultFont();
  if (fallback != nullptr) {
    for (size_t i = 0; i < fonts.size(); ++i)
      if (fonts[i]->Identity() == fallback->Identity()) return static_cast<int>(i);
  }
  return 0;
}
