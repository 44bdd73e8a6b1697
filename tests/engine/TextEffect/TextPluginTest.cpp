// The text plug-in with a fake host: its entry, the registered items and their resources, the
// configuration wrappers, the default text style and the font picker accessors.
#include "TextEffect/TextPlugin.h"

#include <gtest/gtest.h>

#include <memory>

#include "Base/CJsonConfigurations.h"
#include "Base/HostServices.h"
#include "PluginManager/PluginItemRoot.h"
#include "PluginManager/PluginTitleOptions.h"
#include "TextEffect/SubtitleEffect.h"
#include "TextEffect/TextPreset.h"
#include "TextEffect/TextResource.h"
#include "TextEngine/FontManager.h"
#include "TextEngine/ICharFont.h"
#include "engine/OpenGL/GLTestSupport.h"
#include "support/StubResource.h"
#include "support/TempFolder.h"

namespace {

// The fake host: switches for each service, its folders and what registered.
struct FakeHost {
  // Turning a switch off makes Serve answer -1 for that service, as a host without it would.
  bool staticOn = true, configOn = true, resourceOn = true;
  TempFolder resources, user;
  // These strings own the characters whose c_str() pointers are handed to the plug-in, so they
  // must stay alive and unchanged while the plug-in may read them.
  std::string resourcePath, presetPath, userPath;
  std::vector<std::string> fontFolders;
  std::vector<const char*> fontArray;
  std::unique_ptr<CJsonConfigurations> config{CJsonConfigurations::Create()};
  // One entry for each registration, in call order, joined as type:name:parameter name:vendor.
  std::vector<std::string> registered;
  std::shared_ptr<Resource> appResource;
};

// One host for the whole run, so its folders and settings outlive a single test.
FakeHost& Host() {
  static FakeHost host;
  // A second static, because loading needs the user folder of the finished host and should happen
  // once. Its value is not looked at.
  static const bool loaded = host.config->Load(host.user.Path() + "/config.json");
  (void)loaded;
  return host;
}

// Returns a plain pointer while the host keeps the ownership. "known" also gives null until a test
// has set appResource.
Resource* LookUp(const char* id) { return std::string(id) == "known" ? Host().appResource.get() : nullptr; }

// The service name decides what data points to, so each cast must stand under its own name. An
// unknown service and one that is switched off get the same -1.
int32_t Serve(const char* name, void* data, void*) {
  FakeHost& h = Host();
  const std::string service = name;
  if (service == "GetStaticTextEffect" && h.staticOn) {
    auto* reply = static_cast<StaticTextEffectRequest*>(data);
    reply->resourceFolder = h.resourcePath.c_str();
    // With no font folders a null pointer is passed instead of the address of an empty array.
    reply->fontFolders = h.fontArray.empty() ? nullptr : h.fontArray.data();
    reply->presetFolder = h.presetPath.c_str();
    reply->userFolder = h.userPath.c_str();
    return 0;
  }
  if (service == "GetConfiguration" && h.configOn) {
    static_cast<ConfigurationRequest*>(data)->configuration = h.config.get();
    return 0;
  }
  if (service == "GetAppResource" && h.resourceOn) {
    static_cast<AppResourceRequest*>(data)->lookup = &LookUp;
    return 0;
  }
  return -1;
}

int32_t Register(const char* type, const char* name, const PluginRegisterParams* params, void*) {
  Host().registered.push_back(std::string(type) + ":" + name + ":" + params->name + ":" + params->vendor);
  return 0;
}

// The table is static, so repeated calls give the same address. SetUp depends on that when it
// compares pointers.
const PluginPlatformServices* Services() {
  static PluginPlatformServices table{nullptr, 1, 0, &Register, &Serve};
  return &table;
}

// The name is used as the title too. The text ends in "]}", so a caller can add fields by
// inserting them just before the last character.
std::string Entity(const std::string& uuid, const std::string& name, const std::string& extra) {
  return R"({"uuid": ")" + uuid + R"(", "name": ")" + name + R"(", "title": ")" + name + R"(", "options": [)" +
         extra + "]}";
}

// A styles folder: the default item (title, colours, attributes, border, shadow options), the
// subtitle item, a sticker and an item whose style file leaves the folder.
void WriteStyles() {
  FakeHost& h = Host();
  // The paths are filled in here and not in the constructor, so call this before the plug-in entry
  // asks for them.
  h.resourcePath = h.resources.Path();
  h.presetPath = h.resources.Path() + "/presets";
  h.userPath = h.user.Path();
  // "default" and "sub" sit in the group Basic of the tab Texts, while "star" and "escape" hang
  // directly on the tab. The registration order and the folder checks depend on this layout.
  h.resources.Write("Buildin/styles/configure.json", R"([{"title": "Texts", "group": [{"type": "group",
      "title": "Basic", "child": [{"type": "res", "res": "default"}, {"type": "res", "res": "sub"}]}],
      "child": [{"type": "res", "res": "star"}, {"type": "res", "res": "escape"}]}])");
  h.resources.Write("Buildin/styles/entity/default.json",
                    Entity(kDefaultTextItemUuid, "default_text03",
                           R"({"type": "title", "uuid": "t"}, {"type": "titlecols", "uuid": "c", "main": true},
                              {"type": "titleattr", "uuid": "a"}, {"type": "titlebder", "uuid": "b"},
                              {"type": "titlesdow", "uuid": "s"})"));
  h.resources.Write("Buildin/styles/entity/sub.json", Entity(kSubtitleTextItemUuid, "subtitle", ""));
  std::string star = Entity("star-uuid", "star", "");
  // Goes in before the closing brace, giving ..."options": [], "category": "sticker",
  // "style_file": "star.json"}.
  star.insert(star.size() - 1, R"(, "category": "sticker", "style_file": "star.json")");
  h.resources.Write("Buildin/styles/entity/star.json", star);
  std::string escape = Entity("esc-uuid", "escape", "");
  // Two steps up from Buildin/styles/entity lead to Buildin/secret.json, outside the folder of the
  // item files.
  escape.insert(escape.size() - 1, R"(, "category": "sticker", "style_file": "../../secret.json")");
  h.resources.Write("Buildin/styles/entity/escape.json", escape);
}

class TextPluginTest : public ::testing::Test {
 protected:
  // The host is shared, so the switches, the language and the list of registrations are put back
  // here. Other settings a test stores stay for the next one.
  void SetUp() override {
    FakeHost& h = Host();
    h.staticOn = h.configOn = h.resourceOn = true;
    h.registered.clear();
    h.config->SetString("lang", "en");
    RegisterHostServices(Services());
    // Without this table in place the calls would not reach the fake host, and the tests would say
    // nothing about it.
    ASSERT_EQ(GetHostServices(), Services()) << "another table was registered first";
  }
};

TEST_F(TextPluginTest, EntryRegistersEveryItemAndLoadsThePresets) {
  WriteStyles();
  // Drops presets loaded by an earlier test; otherwise the instance check below could pass without
  // this entry loading anything.
  TextPresetItemLoader::Release();
  ASSERT_EQ(InitBuildinTextPlugin(Services()), &TextPluginExit);
  // The items directly in the tab are registered before those in its group, although the group
  // comes first in the configuration file.
  EXPECT_EQ(Host().registered, (std::vector<std::string>{"TextPlugin:star:star:brevanto", "TextPlugin:escape:escape:brevanto",
                                                         "TextPlugin:default_text03:default_text03:brevanto",
                                                         "TextPlugin:subtitle:subtitle:brevanto"}));
  EXPECT_NE(TextPresetItemLoader::Instance(), nullptr);
  EXPECT_GT(TextFontCount(), 0);
  EXPECT_EQ(InitBuildinTextPlugin(nullptr), nullptr);

  // Objects through the create and destroy functions.
  PluginObjectParams params{"star", Services()};
  auto* plugin = static_cast<TextPlugin*>(CreateTextPlugin(&params));
  ASSERT_TRUE(plugin);
  EXPECT_EQ(plugin->GetEffects(), std::vector<std::string>{"star"});
  auto resource = std::dynamic_pointer_cast<TextResource>(plugin->CreateResource(""));
  ASSERT_TRUE(resource);
  // The category makes the prefix: an item of category "sticker" with uuid "star-uuid" becomes
  // "Sticker@star-uuid".
  EXPECT_EQ(resource->UUIDRef(), "Sticker@star-uuid");
  EXPECT_EQ(resource->GetKind(), 1);
  // The relative style file is resolved against the folder of the item's own file.
  EXPECT_EQ(resource->GetStyleFile(), Host().resourcePath + "/Buildin/styles/entity/star.json");
  // Starts with a text of its own so that a call which leaves the menu untouched would show.
  std::string menu = "unchanged";
  EXPECT_TRUE(plugin->GetFoldersAndMenu(&menu).empty());  // directly in its tab: no group
  EXPECT_EQ(menu, "Texts");
  // A second owner for the call, which empties the pointer it is given. The object itself lives on
  // through resource.
  std::shared_ptr<Resource> handed = resource;
  plugin->ReleaseResource(handed);
  EXPECT_FALSE(handed);
  // An object from CreateTextPlugin goes back through this function and not through a delete in
  // the test.
  EXPECT_EQ(DestroyTextPlugin(plugin), 0);
  // What differs here is the missing service table: with a null one no object may be made.
  PluginObjectParams wrongVersion{"star", nullptr};
  EXPECT_EQ(CreateTextPlugin(&wrongVersion), nullptr);

  // A style file outside the item's folder is refused.
  TextPlugin escape("escape");
  // The resource is still made; just its style file is left empty.
  EXPECT_EQ(std::dynamic_pointer_cast<TextResource>(escape.CreateResource(""))->GetStyleFile(), "");

  // The subtitle item's resource becomes the subtitle style each time it is made.
  TextPlugin subtitle("subtitle");
  auto first = subtitle.CreateResource("");
  EXPECT_EQ(GetSubtitleTextResource(), first);
  // The menu pointer is optional, and null skips it.
  EXPECT_EQ(subtitle.GetFoldersAndMenu(nullptr), std::vector<std::string>{"Basic"});
  EXPECT_EQ(TextPlugin("nobody").CreateResource(""), nullptr);
  // The subtitle style is process-wide, so it is cleared for the tests that follow.
  SetSubtitleTextResource(nullptr);

  Host().staticOn = false;
  LogCapture log;
  EXPECT_EQ(InitBuildinTextPlugin(Services()), nullptr);
  EXPECT_TRUE(log.Contains("plugin service error : cannot found GetStaticTextEffect ", LOG_WARN));
}

TEST_F(TextPluginTest, ConfigurationWrappersAndAppResources) {
  Host().config->SetInt("ZoomMode", 2);
  EXPECT_FALSE(IsZoomModeZero());
  // A missing key counts as zero. That is not the same as a missing configuration, for which the
  // answer below is false.
  Host().config->Remove("ZoomMode");
  EXPECT_TRUE(IsZoomModeZero());
  Host().config->SetString("lang", "fr");
  EXPECT_EQ(GetTextLanguage(), "fr");
  Host().appResource = std::make_shared<StubResource>();
  EXPECT_EQ(GetAppResource("known"), Host().appResource);
  EXPECT_EQ(GetAppResource("other"), nullptr);
  // An empty name gives null, as an unknown one does.
  EXPECT_EQ(GetAppResource(""), nullptr);

  Host().configOn = Host().resourceOn = false;
  LogCapture log;
  // "fr" is still stored, but with the service off the wrapper cannot reach it and falls back to
  // "en".
  EXPECT_EQ(GetTextLanguage(), "en");
  EXPECT_FALSE(IsZoomModeZero());
  EXPECT_FALSE(GetTextUse());
  EXPECT_TRUE(log.Contains("plugin service error : can not find app configure GetConfiguration ", LOG_WARN));
  EXPECT_EQ(GetAppResource("known"), nullptr);
  EXPECT_TRUE(log.Contains("plugin service error : cannot found GetAppResource ", LOG_WARN));
}

TEST_F(TextPluginTest, ConfigColoursMoveAlphaToTheFront) {
  // The last pair moves to the front: 11 22 33 44 becomes 44 11 22 33. The leading # is optional
  // in the input and present in the result.
  EXPECT_EQ(ConfigColorToArgb("#11223344"), "#44112233");
  EXPECT_EQ(ConfigColorToArgb("11223344"), "#44112233");
  // Without a fallback argument the answer is opaque white.
  EXPECT_EQ(ConfigColorToArgb(""), "#FFFFFFFF");
  EXPECT_EQ(ConfigColorToArgb("#123", "#FF000000"), "#FF000000");  // too short: the fallback
}

TEST_F(TextPluginTest, DefaultStyleComesFromTheConfiguration) {
  WriteStyles();
  TextPresetItemLoader::Release();
  ASSERT_TRUE(InitBuildinTextPlugin(Services()));
  CJsonConfigurations* store = Host().config.get();
  store->SetBool("TextUseOutline", true);
  store->SetInt("TextOutlineSize", 4);
  store->SetInt("TextSize", 120);
  // Stops written as colour-position. Two of them make a gradient, with colour type 1, and the
  // colour of the first stop also becomes the text colour in the title value.
  store->SetString("TextColor", "[#FF102030-0,#FFFFFFFF-1]");
  // A name that no font has, so the default font must be used in its place.
  store->SetString("TextFontName", "no such font");
  store->SetDouble("TextShadowDistance", 10);
  // Distance and angle become an offset: 10 * cos 90 = 0 across and 10 * sin 90 = 10 down the y
  // axis. The checks allow 1e-5 because the cosine does not come out as exactly 0.
  store->SetDouble("TextShadowAngle", 90);
  BuildDefaultTextStyle(store);
  PluginItem* item = FindDefaultTextItem();
  ASSERT_TRUE(item);
  auto* title = static_cast<PluginOptionsTitle*>(FindTextItemOption(item, kOptionTitle));
  // The default font depends on the machine, so the expected value is built from its identity and
  // not written out.
  const std::string identity = brevanto::FontManager::Instance().DefaultFont()->Identity();
  EXPECT_EQ(title->mValue, "@{\\fi" + identity + "\\fs120\\fc#FF102030\\l1\\ls4}\xE6\x96\x87\xE5\xAD\x97");
  auto* colours = static_cast<PluginOptionsTitleColors*>(FindTextItemOption(item, kOptionTitleColors));
  EXPECT_EQ(colours->mColorType, 1);
  EXPECT_EQ(colours->mGradient, "[#FF102030-0,#FFFFFFFF-1]");
  auto* border = static_cast<PluginOptionsTitleBorder*>(FindTextItemOption(item, kOptionTitleBorder));
  EXPECT_EQ(border->mColor, "#FF000000");  // the default is opaque black
  EXPECT_EQ(border->mSize, 5);
  auto* shadow = static_cast<PluginOptionsTitleShadow*>(FindTextItemOption(item, kOptionTitleShadow));
  EXPECT_NEAR(shadow->mOffX, 0, 1e-5);
  EXPECT_NEAR(shadow->mOffY, 10, 1e-5);

  // A single stop is a plain colour: the type goes back to 0 and the colour is stored alone.
  store->SetString("TextColor", "[#FF405060-0]");
  store->SetString("TextFontName", identity);
  // Writes into the same option objects again, so the pointers fetched above show the new values.
  BuildDefaultTextStyle(store);
  EXPECT_EQ(colours->mColorType, 0);
  EXPECT_EQ(colours->mColor, "#FF405060");
  // The closing backslash is part of the search, so a longer identity that merely begins the same
  // would not match.
  EXPECT_NE(title->mValue.find("\\fi" + identity + "\\"), std::string::npos);
}

TEST_F(TextPluginTest, FontPickerAccessors) {
  // Lets this test run by itself; after a test that started the plug-in the fonts are already
  // there.
  if (TextFontCount() == 0) InitTextFonts("en", nullptr);
  const int count = TextFontCount();
  ASSERT_GT(count, 0);
  EXPECT_EQ(TextFontNameAt(-1), "unknonw name");
  // Valid indexes run from 0 to count - 1, so -1 and count are the nearest ones outside. Both get
  // a fixed text instead of an error.
  EXPECT_EQ(TextFontNameAt(count), "unknonw name");
  EXPECT_EQ(TextFontIdentityAt(count), "err_uuid");
  const std::string last = TextFontIdentityAt(count - 1);
  // Compares identities and not indexes, which would hold even if two entries shared an identity.
  EXPECT_EQ(TextFontIdentityAt(TextFontIndexOf(last)), last);
  const std::string fallback = brevanto::FontManager::Instance().DefaultFont()->Identity();
  // The identity of a font that is gone leads to the index of the default font, so the picker
  // still has a valid entry.
  EXPECT_EQ(TextFontIdentityAt(TextFontIndexOf("removed font")), fallback);
}

}  // namespace
