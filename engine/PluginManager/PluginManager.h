#pragma once
// PluginManager: the engine's registry of plug-ins. Plug-in libraries (built into the application
// or shared library files found below the plug-in folders the application names) register object
// types through the process-wide PluginPlatformServices record; the manager keeps one Plugin per
// type and name, tells its subclass of every accepted registration, and offers the named host
// services plug-ins reach through the same record. Abstract: the application's subclass supplies
// its built-in libraries and decides what to do with each registration.
//
// Loading sequence (the subclass drives it): StartLoadPlugin, InitStaticPlugin, InitDynamicPlugins
// for each folder, FinishLoadPlugin; progress goes to the callback given to Initialize.
//
// Shared library files are loaded only from paths the application passes, and only when the file
// and every folder above it belong to root or the current user and nobody else may write to them
// (a folder anyone may write to is accepted only with its sticky bit). A library path is
// initialised once: initialising it again is refused, so the code that registered plug-ins is
// never replaced under them. Each Plugin holds the loader of the library that registered it, so
// the file stays open while anything holds the record.
//
// Threads: no lock. Construction, Initialize, AddInvokeService, loading and every registration run
// on one thread before others use the manager; afterwards the tables are only read (FindPlugin,
// Plugin::Create, InvokeService may run on any thread).
// The record built by GetPlatformServices outlives every manager and names the manager that first
// asked for it for as long as that manager lives; once it is destroyed, the record names no manager
// until another one asks for it and so takes it over.
//
// Destruction: the libraries go first (each exit function runs while the plug-in records and the
// host services still exist), then the remaining tables. Objects still listed in a Plugin are not
// destroyed by the manager.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Base/ProgressBase.h"
#include "Base/Version.h"
#include "PluginManager/PluginPlatformServices.h"

class DynamicLoading;
class EventManagerSender;
class Plugin;
class PluginLibrary;

class PluginManager {
 public:
  using InvokeServiceFunction = std::function<int32_t(void* data)>;

  explicit PluginManager(const Version& version);
  virtual ~PluginManager();
  PluginManager(const PluginManager&) = delete;
  PluginManager& operator=(const PluginManager&) = delete;

  // The subclass initialises its built-in libraries, each through InitPluginLibrary.
  virtual void InitStaticPlugin() = 0;
  // Called once for every accepted registration, after the plug-in is in the table. An exception
  // leaves PluginRegister; the plug-in stays registered.
  virtual void OnPluginRegistered(const std::string& type, const std::string& name, std::shared_ptr<Plugin> plugin) = 0;

  // Installs the progress callback and its user data and makes two new event senders.
  void Initialize(ProgressCallback callback, void* userData);
  std::shared_ptr<EventManagerSender> GetFirstEventSender() const { return mFirstEventSender; }
  std::shared_ptr<EventManagerSender> GetSecondEventSender() const { return mSecondEventSender; }

  // The process-wide services record, built on the first call from that call's manager and then
  // returned unchanged whatever manager is passed, while that manager lives; once it is destroyed,
  // the next call with a manager makes that one the record's. Never freed.
  static PluginPlatformServices* GetPlatformServices(PluginManager* manager);
  // The record's registration entry (platform is the manager): 0 when accepted; -1 with a log line
  // for an invalid version (both parts <= 0) or a type and name registered already. Throws
  // PluginManagerException for a null argument or an empty type or name, VersionException for a
  // negative version part; nothing is registered then.
  static int32_t PluginRegister(const char* type, const char* name, const PluginRegisterParams* params,
                                void* platform);

  // The plug-in under that type and name, or empty.
  std::shared_ptr<Plugin> FindPlugin(const std::string& type, const std::string& name) const;
  // The plug-in of that name under the first type (byte-wise order) that has one, or empty.
  std::shared_ptr<Plugin> FindPluginByName(const std::string& name) const;

  // Initialises one library: runs its entry with the services record while the library is the
  // current one, keeps the exit function it returns and enters the library under path. loader is
  // empty for a built-in library. Throws PluginManagerException for a null entry or a path that is
  // initialised already; an exception from the entry passes through and the library is not
  // entered.
  void InitPluginLibrary(const std::string& path, PluginInitFunction entry, std::shared_ptr<DynamicLoading> loader);
  // Checks the file (owner, permissions, not loaded yet), opens it and initialises it through its
  // "initPlugin" export. Failures throw BVException kinds and leave nothing open.
  void LoadPluginLibrary(const std::string& path);
  // Loads every ".so" file (any letter case) below folder, hidden entries skipped; a failing
  // library becomes its report's message (or a warning without a callback) and the scan goes on.
  // Returns true.
  bool InitDynamicPlugins(const std::string& folder);
  // The start (1) and end (3) reports of a loading sequence, with a log banner.
  void StartLoadPlugin();
  void FinishLoadPlugin();
  // One file loaded as a sequence of its own.
  void LoadDynamicPlugin(const std::string& path);
  // Plug-ins are never removed while the manager lives: always throws "remove %s".
  void RemoveDynamicPlugin(const std::string& name);

  // Adds a named service; a name that is already there throws PluginManagerException.
  void AddInvokeService(const std::string& name, InvokeServiceFunction service);
  // The record's service entry: the named service's result for data, unchanged (a service's
  // exception passes through); a warning and -1 when platform or name is null or unknown.
  static int32_t InvokeService(const char* name, void* data, void* platform);

 private:
  // The library whose entry is running (null otherwise): registrations made during the entry
  // keep its code loaded.
  static std::shared_ptr<DynamicLoading> RunningLibraryCode(const PluginManager* manager);

  std::map<std::string, std::map<std::string, std::shared_ptr<Plugin>>> mPlugins;
  std::shared_ptr<PluginLibrary> mCurrentLibrary;
  std::map<std::string, std::shared_ptr<PluginLibrary>> mLibraries;
  ProgressCallback mProgressCallback;
  void* mProgressUserData = nullptr;
  std::shared_ptr<EventManagerSender> mFirstEventSender;
  std::shared_ptr<EventManagerSender> mSecondEventSender;
  Version mVersion;  // the host's plug-in interface version
  std::map<std::string, InvokeServiceFunction> mInvokeServices;

  PluginLibrary* mRunningLibrary = nullptr;  // mCurrentLibrary while its entry runs
};
