#include "PluginManager/PluginManager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "Base/BVException.h"
#include "Base/DynamicLoading.h"
#include "Base/EventManager.h"
#include "Base/FileOperations.h"
#include "Base/LogSink.h"
#include "Base/StringUtils.h"
#include "PluginManager/Plugin.h"
#include "PluginManager/PluginLibrary.h"
#include "PluginManager/PluginLoadingProgress.h"
#include "fs/FileSystem.h"

namespace {

constexpr const char* kLoadingBanner = "========================Loading Plug-in========================";
constexpr const char* kLibraryExtension = "so";

// The process-wide services record, and the lock over the manager and version it names. Plug-ins
// read the record without it: the manager it names changes only when that manager is destroyed,
// and the application keeps its one manager for the whole run.
std::mutex gServicesMutex;
PluginPlatformServices* gServices = nullptr;

bool OwnedByRootOrUser(const struct stat& info) { return info.st_uid == 0 || info.st_uid == ::geteuid(); }

// The canonical path of a plug-in library file that is safe to load: a regular file owned by root
// or the current user that no one else may write to, below folders that no one else may change.
// A folder writable by others passes only with its sticky bit, which keeps others from renaming or
// replacing what they do not own. Anything else throws PluginManagerException.
std::string CheckLibraryFile(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) {
    throw PluginManagerException(
        StringFormat("cannot open plug-in library %s: %s", path.c_str(), SystemErrorText(LastSystemError()).c_str()),
        "LoadPluginLibrary", __FILE__, __LINE__);
  }
  std::string file(resolved.get());
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    throw PluginManagerException(StringFormat("the plug-in library %s is not a regular file", path.c_str()),
                                 "LoadPluginLibrary", __FILE__, __LINE__);
  }
  if (!OwnedByRootOrUser(info)) {
    throw PluginManagerException(
        StringFormat("the plug-in library %s is not owned by root or the current user", path.c_str()),
        "LoadPluginLibrary", __FILE__, __LINE__);
  }
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    throw PluginManagerException(StringFormat("the plug-in library %s is writable by other users", path.c_str()),
                                 "LoadPluginLibrary", __FILE__, __LINE__);
  }
  std::string folder = file;
  while (folder != "/") {
    folder = ParentFolderCocoa(folder);
    if (folder.empty()) break;
    struct stat folderInfo {};
    bool safe = ::stat(folder.c_str(), &folderInfo) == 0 && S_ISDIR(folderInfo.st_mode) &&
                OwnedByRootOrUser(folderInfo) &&
                ((folderInfo.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (folderInfo.st_mode & S_ISVTX) != 0);
    if (!safe) {
      throw PluginManagerException(
          StringFormat("the folder %s of plug-in library %s may be changed by other users", folder.c_str(),
                       path.c_str()),
          "LoadPluginLibrary", __FILE__, __LINE__);
    }
  }
  return file;
}

}  // namespace

PluginManager::PluginManager(const Version& version) : mVersion(version) {}

PluginManager::~PluginManager() {
  // Exit functions may still call host services, so the libraries go before the service table.
  mLibraries.clear();
  mCurrentLibrary.reset();
  // The record stays (plug-ins may hold it until exit) but must not name a manager that is gone:
  // the next manager that asks for it takes it over.
  std::lock_guard<std::mutex> guard(gServicesMutex);
  if (gServices != nullptr && gServices->platform == this) {
    gServices->platform = nullptr;
    gServices->versionMajor = 0;
    gServices->versionMinor = 0;
  }
}

void PluginManager::Initialize(ProgressCallback callback, void* userData) {
  mProgressCallback = std::move(callback);
  mProgressUserData = userData;
  mFirstEventSender = CreateEventManager<EventManagerSender>();
  mSecondEventSender = CreateEventManager<EventManagerSender>();
}

PluginPlatformServices* PluginManager::GetPlatformServices(PluginManager* manager) {
  // Made once and kept for the life of the process: plug-ins may hold it until exit.
  std::lock_guard<std::mutex> guard(gServicesMutex);
  if (gServices == nullptr) {
    gServices = new PluginPlatformServices{};
    gServices->registerPlugin = &PluginManager::PluginRegister;
    gServices->invokeService = &PluginManager::InvokeService;
  }
  if (gServices->platform == nullptr && manager != nullptr) {
    gServices->platform = manager;
    gServices->versionMajor = manager->mVersion.Major();
    gServices->versionMinor = manager->mVersion.Minor();
  }
  return gServices;
}

std::shared_ptr<DynamicLoading> PluginManager::RunningLibraryCode(const PluginManager* manager) {
  return manager->mRunningLibrary != nullptr ? manager->mRunningLibrary->GetLoader() : nullptr;
}

int32_t PluginManager::PluginRegister(const char* type, const char* name, const PluginRegisterParams* params,
                                      void* platform) {
  if (type == nullptr || name == nullptr || params == nullptr || platform == nullptr) {
    throw PluginManagerException(
        StringFormat("plug-in registration exception type(%p) name(%p) params(%p) platform(%p)",
                     static_cast<const void*>(type), static_cast<const void*>(name),
                     static_cast<const void*>(params), platform),
        "PluginRegister", __FILE__, __LINE__);
  }
  if (*type == '\0' || *name == '\0') {
    throw PluginManagerException("the plug-in type or name is empty", "PluginRegister", __FILE__, __LINE__);
  }
  if (params->versionMajor <= 0 && params->versionMinor <= 0) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "%s-%s invalid version %d.%d", type, name, params->versionMajor,
             params->versionMinor);
    return -1;
  }
  auto* manager = static_cast<PluginManager*>(platform);
  // May throw VersionException for a negative part; nothing is registered then.
  auto plugin = std::make_shared<Plugin>(*params, RunningLibraryCode(manager));

  auto& named = manager->mPlugins[type];
  if (!named.emplace(name, plugin).second) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "%s-%s is a registered plug-in", type, name);
    return -1;
  }
  manager->OnPluginRegistered(type, name, plugin);
  LogPrint(LOG_INFO, __FILE__, __LINE__, "plug-in load %s - %s (%d.%d)", type, plugin->GetName().c_str(),
           params->versionMajor, params->versionMinor);
  return 0;
}

std::shared_ptr<Plugin> PluginManager::FindPlugin(const std::string& type, const std::string& name) const {
  auto named = mPlugins.find(type);
  if (named == mPlugins.end()) return nullptr;
  auto plugin = named->second.find(name);
  return plugin != named->second.end() ? plugin->second : nullptr;
}

std::shared_ptr<Plugin> PluginManager::FindPluginByName(const std::string& name) const {
  for (const auto& [type, named] : mPlugins) {
    auto plugin = named.find(name);
    if (plugin != named.end()) return plugin->second;
  }
  return nullptr;
}

void PluginManager::InitPluginLibrary(const std::string& path, PluginInitFunction entry,
                                      std::shared_ptr<DynamicLoading> loader) {
  if (entry == nullptr) {
    throw PluginManagerException(
        loader ? StringFormat("no initialization function found in %s", loader->GetPath().c_str())
               : std::string("no initialization function found"),
        "InitPluginLibrary", __FILE__, __LINE__);
  }
  // Running an entry again would let the old exit function tear down what its registered
  // plug-ins still use, and releasing the old record could unload their code.
  if (mLibraries.count(path) != 0) {
    throw PluginManagerException(StringFormat("the plug-in library %s is already loaded", path.c_str()),
                                 "InitPluginLibrary", __FILE__, __LINE__);
  }
  PluginPlatformServices* services = GetPlatformServices(this);
  auto library = std::make_shared<PluginLibrary>(path, std::move(loader));
  mCurrentLibrary = library;

  mRunningLibrary = library.get();
  PluginExitFunction exitFunction = nullptr;
  try {
    exitFunction = entry(services);
  } catch (...) {
    mRunningLibrary = nullptr;
    throw;
  }
  mRunningLibrary = nullptr;

  library->SetExitFunction(exitFunction);
  mLibraries[path] = library;
}

void PluginManager::LoadPluginLibrary(const std::string& path) {
  std::string file = CheckLibraryFile(path);
  for (const auto& [loadedPath, library] : mLibraries) {
    if (loadedPath == path || library->GetPath() == file) {
      throw PluginManagerException(StringFormat("the plug-in library %s is already loaded", path.c_str()),
                                   "LoadPluginLibrary", __FILE__, __LINE__);
    }
  }
  auto loader = std::make_shared<DynamicLoading>();
  // The checked file itself, so that a link changed after the check cannot redirect the load.
  loader->Load(file);
  auto entry = loader->GetFunction<PluginInitFunction>("initPlugin");
  InitPluginLibrary(path, entry, std::move(loader));
}

bool PluginManager::InitDynamicPlugins(const std::string& folder) {
  std::unique_ptr<PluginLoadingProgress> progress;
  if (mProgressCallback) {
    progress = std::make_unique<PluginLoadingProgress>(mProgressCallback, mProgressUserData);
    progress->SetProgress(2);
  }
  int counter = 1;
  std::vector<std::string> files;
  ListFolder(folder, nullptr, &files, false);
  for (const std::string& file : files) {
    if (ToLower(FileOperations::GetExtension(file)) != kLibraryExtension) continue;
    if (progress) {
      progress->SetCounts(counter, -1);
      ++counter;
      progress->SetLibraryPath(file);
    }
    try {
      LoadPluginLibrary(file);
    } catch (const BVException& e) {
      if (progress) {
        progress->SetMessage(e.what());
      } else {
        LogPrint(LOG_WARN, __FILE__, __LINE__, "%s", e.what());
      }
    }
    if (progress) progress->Notify();
  }
  return true;
}

void PluginManager::StartLoadPlugin() {
  LogPrint(LOG_INFO, __FILE__, __LINE__, "%s", kLoadingBanner);
  if (mProgressCallback) {
    PluginLoadingProgress progress(mProgressCallback, mProgressUserData);
    progress.SetProgress(1);
    progress.Notify();
  }
}

void PluginManager::FinishLoadPlugin() {
  if (mProgressCallback) {
    PluginLoadingProgress progress(mProgressCallback, mProgressUserData);
    progress.SetProgress(3);
    progress.Notify();
  }
  LogPrint(LOG_INFO, __FILE__, __LINE__, "%s", kLoadingBanner);
}

void PluginManager::LoadDynamicPlugin(const std::string& path) {
  StartLoadPlugin();
  LoadPluginLibrary(path);
  FinishLoadPlugin();
}

void PluginManager::RemoveDynamicPlugin(const std::string& name) {
  throw PluginManagerException(StringFormat("remove %s", name.c_str()), "RemoveDynamicPlugin", __FILE__, __LINE__);
}

void PluginManager::AddInvokeService(const std::string& name, InvokeServiceFunction service) {
  if (mInvokeServices.count(name) != 0) {
    throw PluginManagerException(StringFormat("cannot add calling services with the same name (%s)", name.c_str()),
                                 "AddInvokeService", __FILE__, __LINE__);
  }
  mInvokeServices.emplace(name, std::move(service));
}

int32_t PluginManager::InvokeService(const char* name, void* data, void* platform) {
  auto* manager = static_cast<PluginManager*>(platform);
  if (manager != nullptr && name != nullptr) {
    auto service = manager->mInvokeServices.find(name);
    if (service != manager->mInvokeServices.end()) return service->second(data);
  }
  LogPrint(LOG_WARN, __FILE__, __LINE__, "invalid invoke service - %s", name != nullptr ? name : "(null)");
  return -1;
}
