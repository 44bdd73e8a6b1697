#pragma once
// Helpers of the LUT tests: the host services they answer (a resource table for
// "GetStaticResource", an OpenCV image opener for "GetStaticOpenImage", a register function that
// records what plug-ins register) and LUT file writers. They go into the binary's one test
// table; the tests fill and clear the resource table and the record of registrations themselves.

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Base/HostServices.h"
#include "EffectTestServices.h"
#include "Decoder/ResourceType.h"
#include "PluginManager/PluginPlatformServices.h"
#include "VideoBlockBaseEffect/effects/LUT/LUTInfo.h"
#include "VideoBlockBaseEffect/effects/LUT/LUTResource.h"

namespace luttest {

// Resources "GetStaticResource" answers with, by kind name and uuid.
inline std::map<std::string, std::shared_ptr<Resource>>& KnownResources() {
  static std::map<std::string, std::shared_ptr<Resource>> resources;
  return resources;
}

// One call of a host register function, with the record's texts copied.
struct Registration {
  std::string type;
  std::string name;
  std::string recordName;
  std::string description;
  std::string vendor;
  int32_t versionMajor = 0;
  int32_t versionMinor = 0;
  void* (*create)(const PluginObjectParams*) = nullptr;
  int32_t (*destroy)(void*) = nullptr;
};

inline std::vector<Registration>& Registrations() {
  static std::vector<Registration> registrations;
  return registrations;
}

// Records the registration; refuses (-1) an empty name as a host does.
inline int32_t RecordRegistration(const char* type, const char* name, const PluginRegisterParams* params, void*) {
  Registrations().push_back({type, name, params->name ? params->name : "",
                             params->description ? params->description : "", params->vendor ? params->vendor : "",
                             params->versionMajor, params->versionMinor, params->createObject,
                             params->destroyObject});
  return name[0] == '\0' ? -1 : 0;
}

inline void OpenImage(const char* path, int* width, int* height, void** pixels) {
  cv::Mat image = cv::imread(path, cv::IMREAD_COLOR);
  if (image.empty()) return;
  cv::Mat rgba;
  cv::cvtColor(image, rgba, cv::COLOR_BGR2RGBA);
  *width = rgba.cols;
  *height = rgba.rows;
  void* copy = std::malloc(rgba.total() * 4);
  std::memcpy(copy, rgba.data, rgba.total() * 4);
  *pixels = copy;
}

inline void InstallServices() {
  effecttest::InstallTestRegistrar(&RecordRegistration);
  effecttest::InstallTestService("GetStaticResource", [](void* data) -> int32_t {
    auto* request = static_cast<StaticResourceRequest*>(data);
    auto found = KnownResources().find(std::string(request->type) + "/" + request->uuid);
    request->resource = found == KnownResources().end() ? nullptr : found->second.get();
    return 0;
  });
  effecttest::InstallTestService("GetStaticOpenImage", [](void* data) -> int32_t {
    auto* request = static_cast<StaticOpenImageRequest*>(data);
    request->open = &OpenImage;
    request->release = [](void* pixels) { std::free(pixels); };
    return 0;
  });
}

inline void Know(const std::shared_ptr<Resource>& resource) {
  KnownResources()[TypeIdName(resource->TypeRef()) + "/" + resource->UUIDRef()] = resource;
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A .cube file of edge n whose entries are f(r, g, b) at the grid points (red fastest).
inline std::string CubeText(int n, const std::function<void(double, double, double, double*)>& f) {
  std::string text = "TITLE \"test\"\nLUT_3D_SIZE " + std::to_string(n) + "\n";
  char row[96];
  for (int b = 0; b < n; ++b) {
    for (int g = 0; g < n; ++g) {
      for (int r = 0; r < n; ++r) {
        double out[3];
        f(r / double(n - 1), g / double(n - 1), b / double(n - 1), out);
        std::snprintf(row, sizeof(row), "%.6f %.6f %.6f\n", out[0], out[1], out[2]);
        text += row;
      }
    }
  }
  return text;
}

}  // namespace luttest
