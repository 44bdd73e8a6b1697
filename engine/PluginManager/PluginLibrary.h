#pragma once
// PluginLibrary: one initialised plug-in library, built into the application or opened from a
// shared library file. It keeps the exit function its entry returned and, for a file, the loader
// that keeps the file open.
//
// Threads: made, completed and released on the manager's loading thread.

#include <memory>
#include <string>

#include "PluginManager/PluginPlatformServices.h"

class DynamicLoading;

class PluginLibrary {
 public:
  // loader is empty for a built-in library. The exit function starts null.
  PluginLibrary(std::string path, std::shared_ptr<DynamicLoading> loader);
  // Runs the exit function when there is one (its result is ignored), then releases the path and
  // the loader: the exit function always runs before the file can be closed.
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  // The loader's path; empty for a built-in library.
  std::string GetPath() const;
  // The path or name given when the library was initialised.
  const std::string& GetName() const { return mPath; }
  const std::shared_ptr<DynamicLoading>& GetLoader() const { return mLoader; }

  void SetExitFunction(PluginExitFunction exitFunction) { mExitFunction = exitFunction; }
  PluginExitFunction GetExitFunction() const { return mExitFunction; }

 private:
  PluginExitFunction mExitFunction = nullptr;
  std::shared_ptr<DynamicLoading> mLoader;
  std::string mPath;
};
