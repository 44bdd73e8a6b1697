#pragma once
// The host-service table of the common test binary. The first table registered holds for the
// whole process, so every test that needs a named host service adds it here instead of
// registering a table of its own (which would leave the other tests without theirs whenever
// they run in one process).

#include <cstdint>
#include <map>
#include <string>

#include "Base/HostServices.h"
#include "PluginManager/PluginPlatformServices.h"

namespace commontest {

using TestService = int32_t (*)(void* request);

inline std::map<std::string, TestService>& TestServices() {
  static std::map<std::string, TestService> services;
  return services;
}

// Answers the named service with service from now on; other names answer -1.
inline void InstallTestService(const std::string& name, TestService service) {
  static PluginPlatformServices table{nullptr, 1, 0, nullptr, [](const char* serviceName, void* data, void*) {
                                        auto found = TestServices().find(serviceName);
                                        return found == TestServices().end() || !found->second ? int32_t{-1} : found->second(data);
                                      }};
  TestServices()[name] = service;
  RegisterHostServices(&table);
}

}  // namespace commontest
