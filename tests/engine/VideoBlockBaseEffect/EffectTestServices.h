#pragma once
// The host-service table of the block-effect test binary. The first table registered holds for
// the whole process, so every test that needs a named host service or a register function adds
// it here instead of registering a table of its own (which would leave the other tests without
// theirs whenever they run in one process).

#include <cstdint>
#include <map>
#include <string>

#include "Base/HostServices.h"
#include "PluginManager/PluginPlatformServices.h"

namespace effecttest {

using TestService = int32_t (*)(void* request);
using TestRegistrar = int32_t (*)(const char* type, const char* name, const PluginRegisterParams* params, void* platform);

inline std::map<std::string, TestService>& TestServices() {
  static std::map<std::string, TestService> services;
  return services;
}

inline TestRegistrar& Registrar() {
  static TestRegistrar registrar = nullptr;
  return registrar;
}

inline void RegisterTable() {
  static PluginPlatformServices table{
      nullptr, 1, 0,
      [](const char* type, const char* name, const PluginRegisterParams* params, void* platform) {
        return Registrar() ? Registrar()(type, name, params, platform) : int32_t{-1};
      },
      [](const char* serviceName, void* data, void*) {
        auto found = TestServices().find(serviceName);
        return found == TestServices().end() || !found->second ? int32_t{-1} : found->second(data);
      }};
  RegisterHostServices(&table);
}

// Answers the named service with service from now on (null: -1 again); other names answer -1.
inline void InstallTestService(const std::string& name, TestService service) {
  TestServices()[name] = service;
  RegisterTable();
}

// Plug-in registrations go to registrar from now on (null: refused).
inline void InstallTestRegistrar(TestRegistrar registrar) {
  Registrar() = registrar;
  RegisterTable();
}

}  // namespace effecttest
