#pragma once
// LocalResourceManager: the user's resource library. It holds the video root (the only tree that
// is saved, as {"RootFolder": {"RootRes": [...]}}) and the effect root, a registry of the opened
// media files (one PackResource per resource uuid, which for a media file is MakeFileId of its
// path), an event sender, and one loader thread slot shared by the loads and the missing-media
// removal (each start joins the thread before it).
//
// Events (LocalResourceManagerEventParams, kind fixed):
//   0 folder: a new folder (NewFolder with notify; the loader before a file enters a new folder)
//   3 node, flag: AddResource with notify; flag true when the pack was newly registered
//   4 nodes, names: RemoveResources (flag true) and the missing-media removal (flag false)
//   5 folder: CopyMediaToFolder           6 folder, flag (before), nodes, target: MoveResources
//   7 nodes: BringToFront                 8 folder, nodes: MoveMediaToFolder
//   9 a threaded load has finished without exception
//
// Threads: the folder operations run on the user interface thread, the loads' and removal's
// bodies on the loader thread; both change the tree, whose nodes guard themselves. Events and
// progress notifications are delivered synchronously on the thread that made the change (the
// loader thread for loads): listeners that touch the user interface hand the work over.
// registryMutex_ guards the registry; nothing else is taken while it is held except the packs'
// own locks. loaderMutex_ guards the loader thread slot. Shutdown: the destructor joins the
// loader thread; a running load ends early only after StopLoading.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Base/EventManager.h"
#include "Base/ProgressBase.h"
#include "Base/SerializationBase.h"
#include "ResourceTree/ReadMediaInfoTask.h"

class Cell;
class LocalResourceFolder;
class PackResource;
class ProjectResource;

class LocalResourceManagerEventParams : public EventParams {
 public:
  explicit LocalResourceManagerEventParams(int32_t kind) : kind(kind) {}

  int32_t kind;
  std::shared_ptr<Cell> folder;
  std::shared_ptr<Cell> node;
  bool flag = true;
  std::vector<std::shared_ptr<Cell>> nodes;
  std::shared_ptr<Cell> target;
  std::vector<std::string> names;
};

// Part of the manager's event vocabulary; no operation sends them.
class PutinEventParams : public EventParams {
 public:
  struct ItemInfo {};
  std::vector<std::shared_ptr<ItemInfo>> items;
};

class CopyIntoEventParams : public EventParams {
 public:
  std::vector<std::pair<std::shared_ptr<Cell>, std::shared_ptr<Cell>>> pairs;
};

class LocalResourceManager : public SerializationBase {
 public:
  static constexpr int32_t kMaxResources = 1000;

  // The callback and user data are kept for the host; every load takes its own.
  LocalResourceManager(ProgressCallback callback, void* userData);
  ~LocalResourceManager() override;
  LocalResourceManager(const LocalResourceManager&) = delete;
  LocalResourceManager& operator=(const LocalResourceManager&) = delete;

  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  // Hands "RootFolder" to the video root, which keeps its records for StartLoadIntoFolder.
  void Unserialize(const rapidjson::Value& value) override;
  // Empty when value is a saved list as Serialize writes it ("{}" too, the list of a first start):
  // an object whose "RootFolder", when present, is an object whose "RootRes", when present, is an
  // array of objects each with a text "path" and "owner". Otherwise StoreFormFault's words on what
  // is not so. Unserialize itself skips what it cannot use; the saved list is checked first.
  static std::string SavedFormError(const rapidjson::Value& value);

  // Registers the pack (or switches the caller's pointer to the one already registered for its
  // uuid) and gives folder (the video root when empty; the caller's pointer is set to it) a node
  // for it. Throws ResourceException "invalid resource" for an empty pack.
  virtual void AddResource(std::shared_ptr<PackResource>& pack, std::shared_ptr<LocalResourceFolder>& folder,
                           bool notify, const std::string& uuid);
  // Removes the nodes (not forced: nodes in use are hidden), a user folder left empty by it,
  // and registry entries no node refers to any more. nodes is changed to what the event lists.
  virtual void RemoveResources(std::vector<std::shared_ptr<Cell>>& nodes,
                               const std::shared_ptr<LocalResourceFolder>& source);

  void NewFolder(const std::string& name, int32_t type, bool notify);
  bool RenameFolder(const std::string& oldName, const std::string& newName);
  void MoveResources(const std::vector<std::shared_ptr<Cell>>& nodes, const std::shared_ptr<Cell>& target,
                     bool before, const std::shared_ptr<LocalResourceFolder>& innerFolder);
  void MoveMediaToFolder(const std::vector<std::shared_ptr<Cell>>& nodes, const std::string& name, int32_t type,
                         const std::shared_ptr<LocalResourceFolder>& folder);

  // path -> parent, then every file (and with recursive every folder) below path -> path.
  std::map<std::string, std::string> getLocalFolderMap(const std::string& path, const std::string& parent,
                                                       bool recursive);
  // (path, container) pairs of the dropped paths in natural order.
  std::vector<std::pair<std::string, std::string>> getLocalPathPairs(
      const std::vector<std::string>& paths, const std::shared_ptr<LocalResourceFolder>& targetFolder,
      bool recursive);
  static bool HasNoEntriesUnder(const std::string& path,
                                const std::vector<std::pair<std::string, std::string>>& pairs);
  // Direct children, a folder counting as its number of children.
  static int32_t CountResources(const std::shared_ptr<LocalResourceFolder>& folder);
  // Whether the pack's best video stream fits maxWidth x maxHeight in either orientation.
  static bool FitsMaxSize(const std::shared_ptr<PackResource>& pack, int32_t maxWidth, int32_t maxHeight);

  // Loads. Each returns at once when a load runs already. Progress and events come on the
  // loader thread (LoadFiles: on the caller's, without progress).
  void StartLoad(const std::vector<std::string>& paths, int32_t maxWidth, int32_t maxHeight,
                 const std::shared_ptr<LocalResourceFolder>& targetFolder, bool recursive, ProgressCallback callback,
                 void* userData);
  // Re-reads the video root's saved records; the text is only tested for being empty.
  void StartLoadIntoFolder(const std::string& text, int32_t maxWidth, int32_t maxHeight, ProgressCallback callback,
                           void* userData);
  void LoadFiles(std::vector<std::string>& paths, int32_t maxWidth, int32_t maxHeight);
  // Ends the running load before its next entry (after the files being read are finished); the
  // next load starts afresh.
  void StopLoading();
  void JoinLoader();
  bool IsLoading() const { return loading_.load(); }

  // On the loader thread slot: removes the nodes of the given file paths (or the folders with
  // the given keys), in use or not, and their registry entries.
  void RemoveMissingResources(const std::vector<std::string>& paths, bool folders, ProgressCallback callback,
                              void* userData);
  void CopyMediaToFolder(const std::vector<std::shared_ptr<Cell>>& nodes, const std::string& name, int32_t type,
                         const std::shared_ptr<LocalResourceFolder>& folder);
  void BringToFront(const std::shared_ptr<Cell>& node);
  // Empties both roots and the registry; the saved records stay.
  void Clear();

  std::shared_ptr<EventManagerSender> GetEventManager() const { return eventSender_; }
  std::shared_ptr<LocalResourceFolder> GetVideoRoot() const { return videoRoot_; }
  std::shared_ptr<LocalResourceFolder> GetEffectRoot() const { return effectRoot_; }
  std::shared_ptr<PackResource> FindPackResource(const std::string& uuid) const;
  std::shared_ptr<ProjectResource> FindResourceByProUUID(const std::string& uuid) const;
  // A copy of the registry; empty while a load runs.
  std::map<std::string, std::shared_ptr<PackResource>> GetPackResources() const;

  // Where the loads find decoder plug-ins; the application data's unless set. Set before the
  // first load.
  void SetDecoderPluginLookup(DecoderPluginLookup lookup) { lookup_ = std::move(lookup); }

 private:
  void LoadThread(std::vector<std::string> paths, int32_t maxWidth, int32_t maxHeight,
                  std::shared_ptr<LocalResourceFolder> targetFolder, bool recursive, ProgressCallback callback,
                  void* userData);
  void ReloadThread(std::vector<std::pair<std::string, std::string>> records, int32_t maxWidth, int32_t maxHeight,
                    ProgressCallback callback, void* userData);
  void RemoveMissingThread(std::vector<std::string> paths, bool folders, ProgressCallback callback, void* userData);
  // Joins the previous loader thread, then starts body on the slot. Throws std::system_error
  // when no thread can be made.
  void StartLoaderThread(std::function<void()> body);
  // Announces a folder the loader made, once, before the first file goes into it.
  void AnnounceFolder(const std::shared_ptr<LocalResourceFolder>& folder, int32_t resourceType);
  void Send(const std::shared_ptr<LocalResourceManagerEventParams>& params);

  // Fixed after construction.
  const std::shared_ptr<EventManagerSender> eventSender_;
  const std::shared_ptr<LocalResourceFolder> videoRoot_;
  const std::shared_ptr<LocalResourceFolder> effectRoot_;
  ProgressCallback callback_;
  void* userData_ = nullptr;
  DecoderPluginLookup lookup_;

  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> loading_{false};

  // Guards loader_. The loader thread never takes it.
  std::mutex loaderMutex_;
  std::thread loader_;

  // Guards registry_.
  mutable std::mutex registryMutex_;
  std::map<std::string, std::shared_ptr<PackResource>> registry_;
};
