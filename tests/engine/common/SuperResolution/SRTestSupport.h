#pragma once
// Shared set-up of the super-resolution tests: the process-wide GL registry (the effect reads
// its largest texture side), a catalogue on the process-wide model manager with tiny test
// styles beside the bundled real ones, a bundle folder holding the tiny models, and a
// configuration store served to the effect's worker.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Base/CConfigurations.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GlobalOpenGL.h"
#include "common/ImageAI/ImageAI.h"
#include "engine/common/CommonTestServices.h"
#include "engine/common/ImageAI/ImageAITestSupport.h"
#include "support/OnnxTestModels.h"
#include "support/TempFolder.h"

namespace srtest {

// Answers every key with its default unless the test set it.
class MemoryConfigurations : public CConfigurations {
 public:
  bool Load(const std::string&) override { return true; }
  bool Save() override { return true; }
  bool SetInt(const std::string& key, int value) override {
    ints[key] = value;
    return true;
  }
  bool SetString(const std::string&, const std::string&) override { return false; }
  bool SetStringList(const std::string&, const std::vector<std::string>&) override { return false; }
  bool SetDouble(const std::string&, double) override { return false; }
  bool SetBool(const std::string&, bool) override { return false; }
  int GetInt(const std::string& key, int defaultValue) override {
    auto found = ints.find(key);
    return found == ints.end() ? defaultValue : found->second;
  }
  std::string GetString(const std::string&, const std::string& defaultValue) override { return defaultValue; }
  bool GetStringList(const std::string&, std::vector<std::string>&) override { return false; }
  double GetDouble(const std::string&, double defaultValue) override { return defaultValue; }
  bool GetBool(const std::string&, bool defaultValue) override { return defaultValue; }
  bool Remove(const std::string& key) override { return ints.erase(key) > 0; }
  bool HasKey(const std::string& key) override { return ints.count(key) > 0; }

  std::map<std::string, int> ints;
};

// The store the worker fetches at construction; tests set and clear its keys.
inline MemoryConfigurations& Configuration() {
  static MemoryConfigurations store;
  static bool installed = [] {
    commontest::InstallTestService("GetConfiguration", [](void* request) -> int32_t {
      if (!request) return -1;
      static_cast<ConfigurationRequest*>(request)->configuration = &store;
      return 0;
    });
    return true;
  }();
  (void)installed;
  return store;
}

// The process-wide registry, initialised once, and one off-screen device of it.
inline GLDevice* SharedDevice() {
  static GLDevice* device = [] {
    GlobalOpenGL* registry = GlobalOpenGL::Create();
    EXPECT_TRUE(registry->Init(nullptr)) << "no GL 3.3 context on the surfaceless EGL platform";
    return registry->CreateDevice("SRTest", true);
  }();
  return device;
}

// Tiny styles: "TEST-nearest" (nearest x2 and x4), "TEST-x4only" (no x2 model), "TEST-broken"
// (bytes that are no model); the bundled "VIDEO-MoDetail" and "VIDEO-smooth" (x2 and x4); and
// "TEST-scales" with x1, x2 and x4 for the size tables.
inline void InstallCatalogue() {
  ImageAI& ai = ImageAI::Instance();
  ai.LoadInferenceLibraries({});
  auto info = std::make_shared<imageai_test::FakeModelInfo>(
      std::vector<std::string>{"style", "scale"},
      std::map<std::string, std::vector<std::string>>{
          {"style", {"TEST-nearest", "TEST-x4only", "TEST-broken", "TEST-scales", "VIDEO-MoDetail", "VIDEO-smooth"}},
          {"scale", {"x1", "x2", "x4"}}},
      std::vector<std::string>{"TEST-broken_x2", "TEST-nearest_x2", "TEST-nearest_x4", "TEST-scales_x1",
                               "TEST-scales_x2", "TEST-scales_x4", "TEST-x4only_x4", "VIDEO-MoDetail_x2",
                               "VIDEO-MoDetail_x4", "VIDEO-smooth_x2", "VIDEO-smooth_x4"});
  ai.InitModelInfo({{"video_super_resolution",
                     {{ONNXRuntime, ImageAIModelInfo{"video_super_resolution", ONNXRuntime, info}}}}});
}

// A bundle folder with the tiny models under their catalogue names, set as the bundle for the
// object's life (the real models stay in the source tree's resources folder).
class TinyBundle {
 public:
  TinyBundle() {
    if (const char* old = std::getenv("ZENTIQ_RESOURCES_DIR")) old_ = old, had_ = true;
    ::setenv("ZENTIQ_RESOURCES_DIR", folder_.Path().c_str(), 1);
    const std::string models = folder_.Path() + "/TempModels/";
    std::filesystem::create_directories(models);
    std::filesystem::copy_file(OnnxTestModel("resize_x2.onnx"), models + "TEST-nearest_x2.onnx");
    std::filesystem::copy_file(OnnxTestModel("resize_x4.onnx"), models + "TEST-nearest_x4.onnx");
    std::filesystem::copy_file(OnnxTestModel("not_a_model.onnx"), models + "TEST-broken_x2.onnx");
  }
  // Puts file in the bundle's models folder as the model key.
  void Add(const std::string& key, const std::string& file) {
    std::filesystem::copy_file(file, folder_.Path() + "/TempModels/" + key + ".onnx",
                               std::filesystem::copy_options::overwrite_existing);
  }
  ~TinyBundle() {
    if (had_) {
      ::setenv("ZENTIQ_RESOURCES_DIR", old_.c_str(), 1);
    } else {
      ::unsetenv("ZENTIQ_RESOURCES_DIR");
    }
  }

 private:
  TempFolder folder_;
  bool had_ = false;
  std::string old_;
};

}  // namespace srtest
