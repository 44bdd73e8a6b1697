// The worker's plug-in entry: what it hands a host, and the resources its plug-in object makes.
#include <gtest/gtest.h>

#include <memory>

#include "Decoder/Resource.h"
#include "common/ImageAIEffects/SuperResolution/SuperResolutionVEAI.h"
#include "support/PluginRegistrationHost.h"

// Each registration carries a create and destroy pair, so the test follows one object from create
// through its resource and effect to destroy.
TEST(SuperResolutionAIVEPlugin, RegistersAVideoEffectThatMakesTheWorkersResource) {
  PluginRegistrationHost host;
  const PluginPlatformServices services = host.Services();
  registerSuperResolutionAIVE(&services, &DestroyEffectPlugin);
  ASSERT_EQ(host.registrations.size(), 1u);
  // r points into the host's vector, so it has to be finished with before a further registration
  // could make the vector grow.
  const PluginRegistration& r = host.registrations[0];
  ExpectVideoEffectRegistration(r, "SuperResolutionAIVE", &DestroyEffectPlugin);

  PluginObjectParams objectParams{"SuperResolutionAIVE", &services};
  void* object = r.create(&objectParams);
  auto* plugin = static_cast<IEffectPlugin*>(object);
  ASSERT_NE(plugin, nullptr);
  // The requested name is arbitrary; the resource still reports its own UUID below.
  auto resource = std::dynamic_pointer_cast<SuperResolutionAIVEResource>(plugin->CreateResource("any name"));
  ASSERT_NE(resource, nullptr);
  EXPECT_EQ(resource->UUIDRef(), "SuperResolutionAIVE");
  EXPECT_EQ(resource->TypeRef(), ResourceType::EFFECT);
  EXPECT_NE(std::dynamic_pointer_cast<SuperResolutionVEAI>(resource->CreateEffect(nullptr)), nullptr);
  EXPECT_EQ(r.destroy(object), 0);

  // A host record without a register function gets nothing.
  PluginPlatformServices silent = services;
  silent.registerPlugin = nullptr;
  registerSuperResolutionAIVE(&silent, &DestroyEffectPlugin);
  registerSuperResolutionAIVE(nullptr, &DestroyEffectPlugin);
  // The count is still one, so neither the null registerPlugin nor the null services pointer led
  // to a registration.
  EXPECT_EQ(host.registrations.size(), 1u);
}
