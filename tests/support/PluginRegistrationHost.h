#pragma once
// A plug-in host for registration tests: its register callback copies what each plug-in hands
// it (the record's texts are freed as soon as the callback returns) and answers as told.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "PluginManager/PluginPlatformServices.h"

struct PluginRegistration {
  std::string type, name, displayName, description, vendor;
  int32_t major = 0, minor = 0;
  PluginCreateFunction create = nullptr;
  PluginDestroyFunction destroy = nullptr;
};

struct PluginRegistrationHost {
  std::vector<PluginRegistration> registrations;
  int32_t answer = 0;

  static int32_t Record(const char* type, const char* name, const PluginRegisterParams* params, void* platform) {
    auto* host = static_cast<PluginRegistrationHost*>(platform);
    host->registrations.push_back({type, name, params->name, params->description, params->vendor,
                                   params->versionMajor, params->versionMinor, params->createObject,
                                   params->destroyObject});
    return host->answer;
  }

  // Interface version 1.0, registering through Record, no services.
  PluginPlatformServices Services() { return PluginPlatformServices{this, 1, 0, &Record, nullptr}; }
};

// What every video-block effect hands the host: type "videoeffect", its name three times, the
// maker "Brevanto", version 1.0 and the host's destroy function.
inline void ExpectVideoEffectRegistration(const PluginRegistration& r, const std::string& name,
                                          PluginDestroyFunction destroy) {
  EXPECT_EQ(r.type, "videoeffect");
  EXPECT_EQ(r.name, name);
  EXPECT_EQ(r.displayName, name);
  EXPECT_EQ(r.description, name);
  EXPECT_EQ(r.vendor, "Brevanto");
  EXPECT_EQ(r.major, 1);
  EXPECT_EQ(r.minor, 0);
  EXPECT_EQ(r.destroy, destroy);
}
