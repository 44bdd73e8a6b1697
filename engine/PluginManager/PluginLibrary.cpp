#include "PluginManager/PluginLibrary.h"

#include "Base/DynamicLoading.h"

PluginLibrary::PluginLibrary(std::string path, std::shared_ptr<DynamicLoading> loader)
    : mLoader(std::move(loader)), mPath(std::move(path)) {}

// The members then go in reverse order of declaration: the path, then the loader.
PluginLibrary::~PluginLibrary() {
  if (mExitFunction != nullptr) mExitFunction();
}

std::string PluginLibrary::GetPath() const { return mLoader ? mLoader->GetPath() : std::string(); }
