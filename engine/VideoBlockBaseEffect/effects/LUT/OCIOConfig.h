#pragma once
// OCIOConfig: the process-wide OpenColorIO configuration through which every LUT file that is
// neither .cube nor an image LUT becomes a 32^3 RGB float table. Each such file becomes a colour
// space of its own (named by its LUT identifier) in an editable copy of the configuration
// "opencolor/config.ocio" under BundlePath(); its table is the transform from that colour space
// to "linear", sampled where the fixed "3DLUT_OCIO" shader looks: input v = 1.25 i / 31 - 0.125
// (the uniform allocation -0.125..1.125), red fastest.
//
// The table comes from OpenColorIO's legacy GPU processor and is checked against its CPU
// processor at those inputs; when they differ by more than 1e-4 the CPU values are used.
//
// Threads: Instance is safe from any thread. UpdateOCIOGLState serialises itself with mutex_:
// render threads of several devices may load LUTs at once. No OpenColorIO exception leaves it.

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

class OCIOConfig {
 public:
  static constexpr int32_t kLUTEdge = 32;

  static OCIOConfig& Instance();

  // Reads the configuration at configPath; a missing or unreadable one is logged at ERR and
  // leaves the object without configuration (every table then fails).
  explicit OCIOConfig(const std::string& configPath);
  ~OCIOConfig();
  OCIOConfig(const OCIOConfig&) = delete;
  OCIOConfig& operator=(const OCIOConfig&) = delete;

  // The 32^3 x 3 table of the LUT file as colour space name, or null (logged at WARN with
  // OpenColorIO's text). A name is added once: later calls with it reuse the first file.
  std::unique_ptr<float[]> UpdateOCIOGLState(const std::string& name, const std::string& file);

  bool HasConfig() const;
  const std::string& Display() const { return display_; }
  const std::string& View() const { return view_; }
  const std::string& DisplayColorSpace() const { return displayColorSpace_; }

 private:
  struct Impl;

  void Init(const std::string& configPath);
  // Adds the colour space; requires mutex_ held.
  void AddLUTColorSpaceLocked(const std::string& name, const std::string& file);

  std::string workingFolder_;
  std::string display_;
  std::string view_;
  std::string displayColorSpace_;

  // Guards impl_ (configuration, processor) and addedNames_.
  std::mutex mutex_;
  std::unique_ptr<Impl> impl_;
  std::set<std::string> addedNames_;
};
