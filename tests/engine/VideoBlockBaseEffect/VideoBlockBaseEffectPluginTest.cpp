#include "VideoBlockBaseEffect/VideoBlockBaseEffectPlugin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Decoder/Resource.h"
#include "VideoBlockBaseEffect/VideoBlockBaseEffectResource.h"
#include "support/PluginRegistrationHost.h"

namespace {

class PluginTestResource : public VideoBlockBaseEffectResource {
 public:
  PluginTestResource() {
    SetLoaded(false);
    SetType(ResourceType::EFFECT);
    SetUUID("PluginTestEffect");
    SetTitle("PluginTestEffect");
  }
  std::shared_ptr<Effect> CreateEffect(const std::shared_ptr<IBlockDuration>&) override { return nullptr; }
};

int32_t CountingDestroy(void* object) {
  static_cast<void>(DestroyEffectPlugin(object));
  return 7;
}

TEST(VideoBlockBaseEffectPluginTest, RegistrationHandsTheHostTheEffectRecord) {
  PluginRegistrationHost host;
  host.answer = -1;  // the module ignores it either way
  const PluginPlatformServices services = host.Services();
  RegisterBlockEffectPlugin(&services, "PluginTestEffect", &CreateBlockEffectPlugin<PluginTestResource>,
                            &CountingDestroy);
  ASSERT_EQ(host.registrations.size(), 1u);
  const PluginRegistration& r = host.registrations[0];
  ExpectVideoEffectRegistration(r, "PluginTestEffect", &CountingDestroy);

  // The object the host makes stands for the one effect, whatever name it is asked for.
  PluginObjectParams objectParams{"PluginTestEffect", &services};
  auto* plugin = static_cast<IEffectPlugin*>(r.create(&objectParams));
  ASSERT_NE(plugin, nullptr);
  EXPECT_TRUE(plugin->GetEffects().empty());
  std::string menu = "untouched";
  EXPECT_TRUE(plugin->GetFoldersAndMenu(&menu).empty());
  EXPECT_EQ(menu, "untouched");
  EXPECT_TRUE(plugin->GetFoldersAndMenu(nullptr).empty());
  std::shared_ptr<Resource> first = plugin->CreateResource("anything");
  std::shared_ptr<Resource> second = plugin->CreateResource("");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->UUIDRef(), "PluginTestEffect");
  EXPECT_EQ(second->UUIDRef(), first->UUIDRef());
  EXPECT_NE(std::dynamic_pointer_cast<PluginTestResource>(first), nullptr);
  EXPECT_EQ(first.use_count(), 1) << "the plug-in keeps no resource";
  plugin->ReleaseResource(first);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(r.destroy(plugin), 7);

  // A record without a register function registers nothing, and a refusal goes unread.
  PluginPlatformServices noRegister = services;
  noRegister.registerPlugin = nullptr;
  RegisterBlockEffectPlugin(&noRegister, "PluginTestEffect", &CreateBlockEffectPlugin<PluginTestResource>,
                            &DestroyEffectPlugin);
  RegisterBlockEffectPlugin(nullptr, "PluginTestEffect", &CreateBlockEffectPlugin<PluginTestResource>,
                            &DestroyEffectPlugin);
  EXPECT_EQ(host.registrations.size(), 1u);
}

TEST(VideoBlockBaseEffectPluginTest, AnEmptyCreatorMakesNoResource) {
  VideoBlockBaseEffectPlugin plugin(nullptr);
  EXPECT_EQ(plugin.CreateResource("PluginTestEffect"), nullptr);
  EXPECT_EQ(DestroyEffectPlugin(nullptr), 0);
  EXPECT_EQ(DestroyEffectPlugin(static_cast<IEffectPlugin*>(new VideoBlockBaseEffectPlugin(nullptr))), 0);
}

TEST(VideoBlockBaseEffectPluginTest, ModuleEntryAcceptsOnlyInterfaceVersionOne) {
  PluginRegistrationHost host;
  const PluginPlatformServices good = host.Services();
  const PluginExitFunction exit = InitVideoBlockBaseEffectPlugin(&good);
  ASSERT_NE(exit, nullptr);
  EXPECT_EQ(exit(), 0);
  EXPECT_TRUE(host.registrations.empty()) << "the entry registers nothing itself";

  PluginPlatformServices noRegister = good;
  noRegister.registerPlugin = nullptr;
  PluginPlatformServices newer = good;
  newer.versionMajor = 2;
  EXPECT_EQ(InitVideoBlockBaseEffectPlugin(nullptr), nullptr);
  EXPECT_EQ(InitVideoBlockBaseEffectPlugin(&noRegister), nullptr);
  EXPECT_EQ(InitVideoBlockBaseEffectPlugin(&newer), nullptr);
}

}  // namespace
