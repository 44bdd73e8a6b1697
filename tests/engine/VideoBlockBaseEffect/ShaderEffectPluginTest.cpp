/*
 * Starts the built-in shader effects from a folder of JSON items and checks what they register and
 * create. SetUp writes the item tree, one file per item and the shader bodies, and points a small
 * host at that folder. The start call asks the host for the folder through Invoke and reports each
 * item through Register; Create then makes a plugin by item name and takes a resource from it. The
 * item tree and the services are global, so tests that create resources run the start call first
 * and TearDown resets both. Nothing is drawn here.
 */
#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/BuildInVideoEffectPlugin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Attribute/BlockAttribute/IBlockAttribute.h"
#include "Attribute/BlockAttribute/IBlockDuration.h"
#include "Attribute/EffectAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "MaskEffect/MaskMainEffect.h"
#include "PluginManager/PluginItemRoot.h"
#include "VideoBlockBaseEffect/effects/Blender/Blender.h"
#include "VideoBlockBaseEffect/effects/Transformer/Transformer.h"
#include "PluginManager/PluginLoad.h"
#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/BuildInVEHandle.h"
#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/BuildInVideoEffectState.h"
#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/EffectResItemLoader.h"
#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/ShaderVideoEffectResource.h"
#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/WritableVEHandle.h"
#include "plugin_base/EffectSetting.h"
#include "support/TempFolder.h"

namespace {

// A host of its own: the static folder and the registrations it received.
struct ShaderEffectPluginTestHost {
  std::string staticFolder;
  // One "type:name" entry for each call, in the order of arrival, which the first test relies on.
  std::vector<std::string> registered;
};

// platform is the first member of the services, so it has to be the host for this cast to hold.
// Returns 0 for success.
int32_t Register(const char* type, const char* name, const PluginRegisterParams*, void* platform) {
  static_cast<ShaderEffectPluginTestHost*>(platform)->registered.push_back(std::string(type) + ":" + name);
  return 0;
}

// Answers a single request by filling in its folder; any other name gets -1 and leaves data
// untouched.
int32_t Invoke(const char* name, void* data, void* platform) {
  if (std::string(name) != "GetStaticVEffect") return -1;
  static_cast<StaticVEffectFolderRequest*>(data)->folder = static_cast<ShaderEffectPluginTestHost*>(platform)->staticFolder;
  return 0;
}

class ShaderEffectPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This is the root above Buildin, so the start call has to find Buildin/filter below it by
    // itself.
    host_.staticFolder = folder_.Path();
    // One tab with both a group and children of its own. "blur" sits inside the group, the other
    // three directly under the tab, which gives the two menu positions checked later.
    folder_.Write("Buildin/filter/configure.json", R"([
      {"type": "tab", "title": "Filters",
       "group": [{"type": "group", "title": "Blur", "child": [{"type": "res", "res": "blur"}]}],
       "child": [{"type": "res", "res": "invert"}, {"type": "res", "res": "gen"}, {"type": "res", "res": "gone"}]}])");
    folder_.Write("Buildin/filter/entity/blur.json",
                  R"({"uuid": "blur01", "name": "blur", "title": "Blur", "shader": "blur.glsl"})");
    // The uuid "inv" differs from the name. The options are one float followed by a pixrect at
    // vEffectArea, the pair that the area test counts as five settings.
    folder_.Write("Buildin/filter/entity/invert.json", R"({"uuid": "inv", "name": "invert", "title": "Invert",
      "shader": "invert.glsl", "duration": 2.5,
      "options": [{"type": "float", "uuid": "amount", "title": "Amount", "location": "amount"},
                  {"type": "pixrect", "uuid": "area", "title": "Area", "location": "vEffectArea"}]})");
    // Has neither title nor duration, so the defaults for missing keys can be read from this item.
    folder_.Write("Buildin/filter/entity/gen.json",
                  R"({"uuid": "gen", "name": "gen", "shader": "gen.glsl", "generator": true, "minDur": 100})");
    // Its shader file is left out of the loop below: the item exists and registers, but no
    // resource can be made from it.
    folder_.Write("Buildin/filter/entity/gone.json", R"({"uuid": "gone", "name": "gone", "shader": "gone.glsl"})");
    // A single letter is enough as a body, since these tests need the files to exist but never
    // render them.
    for (const char* body : {"blur.glsl", "invert.glsl", "gen.glsl"}) folder_.Write(std::string("Buildin/filter/") + body, "x");
    services_ = PluginPlatformServices{&host_, 1, 0, &Register, &Invoke};
  }
  void TearDown() override {
    // Runs while host_ and services_ still exist, so the global state is dropped before the
    // objects it was started with go away.
    SetBuiltinEffectItemTree(nullptr);
    SetBuiltinEffectServices(nullptr);
  }
  // Gives null both when no plugin is made for the name and when the plugin gives no resource. The
  // plugin is destroyed on return, so the resource has to live on without it.
  std::shared_ptr<ShaderVideoEffectResource> Create(const std::string& name, const std::string& argument) {
    const PluginObjectParams params{name.c_str(), &services_};
    std::unique_ptr<IEffectPlugin> plugin(static_cast<IEffectPlugin*>(CreateBuiltinEffectPlugin(&params)));
    return plugin ? std::dynamic_pointer_cast<ShaderVideoEffectResource>(plugin->CreateResource(argument)) : nullptr;
  }

  TempFolder folder_;
  ShaderEffectPluginTestHost host_;
  PluginPlatformServices services_{};
};

TEST_F(ShaderEffectPluginTest, StartRegistersEveryItemAndResourcesFollowTheirItems) {
  ASSERT_NE(InitBuildinVideoEffectPluginCPP(&services_), nullptr);
  // The order is not that of the file: the tab's own children come first, then those of its
  // groups, so "blur" is last although its group is written above the children.
  EXPECT_EQ(host_.registered,
            (std::vector<std::string>{"VideoEffect:invert", "VideoEffect:gen", "VideoEffect:gone", "VideoEffect:blur"}));

  struct Case {
    const char* name;
    const char* argument;
    int kind;  // -1: no resource
  };
  // The argument "empty" turns the filter into a user effect (kind 0) but leaves the generator at
  // kind 2. "gone" has an item without a body file and "nothing" has no item at all; both give no
  // resource.
  const Case cases[] = {{"invert", "", 1}, {"invert", "empty", 0}, {"gen", "empty", 2}, {"gone", "", -1},
                        {"nothing", "", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.argument);
    auto resource = Create(c.name, c.argument);
    ASSERT_EQ(resource != nullptr, c.kind >= 0);
    if (resource) { EXPECT_EQ(resource->Kind(), c.kind); }
  }
  auto blur = Create("blur", "");
  ASSERT_TRUE(blur);
  // The id is "Effect@" followed by the item's uuid key. That key is "blur01" here, so an id built
  // from the name would be noticed.
  EXPECT_EQ(blur->UUIDRef(), "Effect@blur01");
  EXPECT_EQ(blur->EffectName(), "blur");
  // The shader name is resolved against Buildin/filter, not against the entity folder that holds
  // the item's own file.
  EXPECT_EQ(blur->GetFullPath(), folder_.Path() + "/Buildin/filter/blur.glsl");
  // minDur arrives as the start time unscaled, 100 to 100, unlike duration, which is multiplied by
  // 1000.
  EXPECT_DOUBLE_EQ(Create("gen", "")->GetStartTime().Value(), 100.0);

  // Menu position by tab and group.
  std::string folder;
  // The group titles are returned as a list, while the tab title goes into the out parameter.
  EXPECT_EQ(GetFoldersAndMenu(PluginFindItemByName(BuiltinEffectItemTree(), "blur"), &folder),
            std::vector<std::string>{"Blur"});
  EXPECT_EQ(folder, "Filters");
  // Emptied so that the second lookup has to write the tab title itself.
  folder.clear();
  EXPECT_TRUE(GetFoldersAndMenu(PluginFindItemByName(BuiltinEffectItemTree(), "invert"), &folder).empty());
  EXPECT_EQ(folder, "Filters");

  // Items read their keys with defaults.
  auto* gen = dynamic_cast<EffectResItem*>(PluginFindItemByName(BuiltinEffectItemTree(), "gen"));
  ASSERT_TRUE(gen);
  EXPECT_TRUE(gen->generator);
  // -1 stands for a missing duration; the last part of the block test shows the length used in its
  // place.
  EXPECT_DOUBLE_EQ(gen->duration, -1.0);
  auto* invert = dynamic_cast<EffectResItem*>(PluginFindItemByName(BuiltinEffectItemTree(), "invert"));
  ASSERT_TRUE(invert);
  EXPECT_FALSE(invert->generator);
  EXPECT_DOUBLE_EQ(invert->duration, 2.5);
}

TEST_F(ShaderEffectPluginTest, AnEffectAreaRectangleBecomesFourInsets) {
  ASSERT_NE(InitBuildinVideoEffectPluginCPP(&services_), nullptr);
  auto effect = std::dynamic_pointer_cast<BuildInVEHandle>(Create("invert", "")->CreateShaderEffect());
  ASSERT_TRUE(effect);
  auto settings = effect->GetSettings();
  // One setting for "amount" plus four that replace the single rectangle, which is why the loops
  // below start at index 1.
  ASSERT_EQ(settings.size(), 5u);
  const char* ids[] = {"effect.area.lft", "effect.area.rit", "effect.area.top", "effect.area.btm"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(settings[1 + i]->GetId(), ids[i]);
  const TimeKey zero(0.0);
  // With all four insets at their defaults the area is the whole picture: origin 0, 0 and size 1,
  // 1.
  EXPECT_EQ(effect->GetEffectArea(zero), (std::array<float, 4>{0, 0, 1, 1}));
  const float insets[] = {0.2f, 0.3f, 0.1f, 0.4f};
  for (int i = 0; i < 4; ++i) {
    std::dynamic_pointer_cast<EffectSetting<ValueKey>>(settings[1 + i])->SetValue(zero, ValueKey(insets[i]));
  }
  // The result is origin and size. The origin is lft = 0.2 and btm = 0.4, so the second number
  // counts from the bottom edge. The width is 1 - 0.2 - 0.3 = 0.5 and the height 1 - 0.1 - 0.4 =
  // 0.5.
  const std::array<float, 4> area = effect->GetEffectArea(zero);
  EXPECT_NEAR(area[0], 0.2f, 1e-6);
  EXPECT_NEAR(area[1], 0.4f, 1e-6);
  EXPECT_NEAR(area[2], 0.5f, 1e-6);
  EXPECT_NEAR(area[3], 0.5f, 1e-6);
}

TEST_F(ShaderEffectPluginTest, FiltersMakeEffectBlocksAndGeneratorsVideoBlocks) {
  ASSERT_NE(InitBuildinVideoEffectPluginCPP(&services_), nullptr);
  // A filter: one effect of its kind, named after the title, over the item's duration.
  for (const char* argument : {"", "empty"}) {
    SCOPED_TRACE(argument);
    auto resource = Create("invert", argument);
    ASSERT_TRUE(resource);
    // Each kind of item makes one kind of block and answers null for the other; the generator
    // below shows the reverse.
    EXPECT_EQ(resource->CreateVideoBlockAttribute(nullptr, true), nullptr);
    std::shared_ptr<IBlockAttribute> block = resource->CreateEffectBlockAttribute(nullptr);
    ASSERT_TRUE(block);
    // The item gives seconds.
    EXPECT_DOUBLE_EQ(resource->GetDefaultDuration().Value(), 2500.0);
    EXPECT_DOUBLE_EQ(block->GetBlockDuration()->GetPlayDuration().Value(), 2500.0);
    std::shared_ptr<EffectAttribute> attribute = block->GetEffectAttribute();
    ASSERT_TRUE(attribute);
    EXPECT_EQ(attribute->GetResource(), resource);
    const EffectList effects = attribute->GetAllEffects();
    ASSERT_EQ(effects.size(), 1u);
    // The capital letter matters: the effect is named by the title "Invert", not by the item name
    // "invert".
    EXPECT_EQ(effects[0]->GetTitle(), "Invert");
    // The loop's "empty" argument leads here, giving an effect with editable text; the plain
    // argument gives a fixed filter with mode 1.
    if (resource->Kind() == 0) {
      EXPECT_TRUE(std::dynamic_pointer_cast<WritableVEHandle>(effects[0]));
    } else {
      auto filter = std::dynamic_pointer_cast<BuildInVEHandle>(effects[0]);
      ASSERT_TRUE(filter);
      EXPECT_EQ(filter->Mode(), 1);
    }
    // A length passed in wins over the item's own: 1500 ms here against the 2500 ms of the block
    // above.
    std::shared_ptr<IBlockAttribute> restored = resource->CreateEffectBlockAttributeWithDuration(TimeKey(1500.0), false);
    ASSERT_TRUE(restored);
    EXPECT_DOUBLE_EQ(restored->GetBlockDuration()->GetPlayDuration().Value(), 1500.0);
  }

  // A generator: its own block with the mask, transform and blender groups.
  auto gen = Create("gen", "");
  ASSERT_TRUE(gen);
  EXPECT_DOUBLE_EQ(gen->GetDefaultDuration().Value(), 5000.0) << "no duration: the configured one, in ms";
  EXPECT_EQ(gen->CreateEffectBlockAttribute(nullptr), nullptr);
  std::shared_ptr<IBlockAttribute> block = gen->CreateVideoBlockAttribute(nullptr, false);
  ASSERT_TRUE(block);
  std::shared_ptr<VideoAttribute> video = block->GetVideoAttribute();
  ASSERT_TRUE(video);
  // The generator sits in the base group, where the block's picture comes from. Each size is
  // asserted before its first element is read, so a missing group stops the test instead of
  // reading past the end.
  const EffectList base = video->GetEffectsByType(kAttributeEffectBase);
  ASSERT_EQ(base.size(), 1u);
  auto generator = std::dynamic_pointer_cast<BuildInVEHandle>(base[0]);
  ASSERT_TRUE(generator);
  EXPECT_EQ(generator->Mode(), 2);
  ASSERT_EQ(video->GetEffectsByType(kAttributeEffectMask).size(), 1u);
  EXPECT_TRUE(std::dynamic_pointer_cast<MaskMainEffect>(video->GetEffectsByType(kAttributeEffectMask)[0]));
  ASSERT_EQ(video->GetEffectsByType(kAttributeEffectTransform).size(), 1u);
  EXPECT_TRUE(std::dynamic_pointer_cast<Transformer>(video->GetEffectsByType(kAttributeEffectTransform)[0]));
  ASSERT_EQ(video->GetEffectsByType(kAttributeEffectComposite).size(), 1u);
  EXPECT_TRUE(std::dynamic_pointer_cast<Blender>(video->GetEffectsByType(kAttributeEffectComposite)[0]));
  EXPECT_TRUE(video->GetEffectsByType(kAttributeEffectAdded).empty());
}

TEST_F(ShaderEffectPluginTest, NoStaticFolderNoStart) {
  EXPECT_EQ(InitBuildinVideoEffectPluginCPP(nullptr), nullptr);
  // Register is present but Invoke is null, so there is no way to ask for the static folder and
  // the start has to give up.
  PluginPlatformServices noService{&host_, 1, 0, &Register, nullptr};
  EXPECT_EQ(InitBuildinVideoEffectPluginCPP(&noService), nullptr);
  services_.versionMajor = 2;
  const PluginObjectParams params{"invert", &services_};
  EXPECT_EQ(CreateBuiltinEffectPlugin(&params), nullptr);
}

}  // namespace
