#pragma once
// The host-service table of this test binary. The first table registered holds for the whole
// process, so every test that needs a named host service adds it here instead of registering a
// table of its own.

#include <cstdint>
#include <map>
#include <string>

#include "Base/HostServices.h"
#include "PluginManager/PluginPlatformServices.h"

namespace decodertest {

using TestService = int32_t (*)(void* request);

inline std::map<std::string, TestService>& TestServices() {
  static std::map<std::string, TestService> services;
  return services;
}

// Registers this binary's table (when no table is registered yet); it answers -1 for every
// name not installed.
inline void RegisterTestServices() {
  static PluginPlatformServices table{nullptr, 1, 0, nullptr, [](const char* serviceName, void* data, void*) {
                                        auto found = TestServices().find(serviceName);
                                        return found == TestServices().end() ? int32_t{-1} : found->second(data);
                                      }};
  RegisterHostServices(&table);
}

// Answers the named service with service from now on; other names answer -1.
inline void InstallTestService(const std::string& name, TestService service) {
  TestServices()[name] = service;
  RegisterTestServices();
}

}  // namespace decodertest
