// The worker's plug-in entry: what it hands a host, and the resources its plug-in object makes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Decoder/Resource.h"
#include "common/ImageAIEffects/SuperResolution/SuperResolutionVEAI.h"

namespace {

// Copied in the callback: the entry frees its texts when the host returns.
struct SRPluginRegistration {
  std::string type, name, displayName, description, vendor;
  int32_t major = 0, minor = 0;
  PluginCreateFunction create = nullptr;
  PluginDestroyFunction destroy = nullptr;
};

int32_t RecordSRPlugin(const char* type, const char* name, const PluginRegisterParams* params, void* platform) {
  static_cast<std::vector<SRPluginRegistration>*>(platform)->push_back(
      {type, name, params->name, params->description, params->vendor, params->versionMajor, params->versionMinor,
       params->createObject, params->destroyObject});
  return 0;
}

}  // namespace

TEST(SuperResolutionAIVEPlugin, RegistersAVideoEffectThatMakesTheWorkersResource) {
  std::vector<SRPluginRegistration> host;
  const PluginPlatformServices services{&host, 1, 0, &RecordSRPlugin, nullptr};
  registerSuperResolutionAIVE(&services, &DestroyEffectPlugin);
  ASSERT_EQ(host.size(), 1u);
  const SRPluginRegistration& r = host[0];
  EXPECT_EQ(r.type, "videoeffect");
  EXPECT_EQ(r.name, "SuperResolutionAIVE");
  EXPECT_EQ(r.displayName, "SuperResolutionAIVE");
  EXPECT_EQ(r.description, "SuperResolutionAIVE");
  EXPECT_EQ(r.vendor, "Brevanto");
  EXPECT_EQ(r.major, 1);
  EXPECT_EQ(r.minor, 0);
  EXPECT_EQ(r.destroy, &DestroyEffectPlugin);

  PluginObjectParams objectParams{"SuperResolutionAIVE", &services};
  void* object = r.create(&objectParams);
  auto* plugin = static_cast<IEffectPlugin*>(object);
  ASSERT_NE(plugin, nullptr);
  auto resource = std::dynamic_pointer_cast<SuperResolutionAIVEResource>(plugin->CreateResource("any name"));
  ASSERT_NE(resource, nullptr);
  EXPECT_EQ(resource->UUIDRef(), "SuperResolutionAIVE");
  EXPECT_EQ(resource->TypeRef(), ResourceType::EFFECT);
  EXPECT_NE(std::dynamic_pointer_cast<SuperResolutionVEAI>(resource->CreateEffect(nullptr)), nullptr);
  EXPECT_EQ(r.destroy(object), 0);

  // A host record without a register function gets nothing.
  const PluginPlatformServices silent{&host, 1, 0, nullptr, nullptr};
  registerSuperResolutionAIVE(&silent, &DestroyEffectPlugin);
  registerSuperResolutionAIVE(nullptr, &DestroyEffectPlugin);
  EXPECT_EQ(host.size(), 1u);
}
