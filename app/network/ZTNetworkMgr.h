#pragma once
// The download service for model files: ZTNetworkMgr queues one ZTNetworkEntity per file on
// ZTNetworkQueue, which runs one download at a time on its worker thread ("ZTNetworkQueue").
// An entity skips the download when the destination already holds the expected file; otherwise
// it tries the source URLs from the last to the first, each continuing from the bytes already
// held, checks size and MD5, and only then replaces the destination by a rename. Reports reach the
// manager's callback on the main queue, in the order sent.
//
// Threads: the manager's add/cancel/find calls may come from any thread, but the priority
// insertions block until the running download stopped: never call them on the main thread (the
// reports it would wait for need the main queue pumped). Entity bodies run on the queue's worker.
// Shutdown: stopAll or waitingAllDone, then destroy the manager (its queue joins the worker).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "network/ZTNetworkRequest.h"

class DispatchQueue;
class MainQueue;
class ZTNetworkEntity;
class ZTNetworkMgr;

// What to download: at least one source, the destination, the expected MD5 (32 lower-case
// hexadecimal characters) and size (0: not checked).
struct ZTDownloadInfo {
  std::vector<std::string> servURLs;
  std::string dstFilePath;
  std::string dataMD5;
  uint64_t dataSize = 0;
};

// A failed download: one of the codes below and the user-facing text.
struct ZTNetworkError {
  int64_t code = 0;
  std::string text;
};
inline constexpr int64_t kZTNetworkErrorOther = -10000;
inline constexpr int64_t kZTNetworkErrorTimeout = -10001;
inline constexpr int64_t kZTNetworkErrorNoLength = -10002;
inline constexpr int64_t kZTNetworkErrorOpen = -10003;
inline constexpr int64_t kZTNetworkErrorRead = -10004;
inline constexpr int64_t kZTNetworkErrorChecksum = -10005;
inline constexpr int64_t kZTNetworkErrorWrite = -10006;
ZTNetworkError ZTNetworkErrorCode(int64_t code);

// Reports of an entity, on the downloading thread.
class ZTNetworkEntityDelegate {
 public:
  virtual ~ZTNetworkEntityDelegate() = default;
  virtual void downloadStart(ZTNetworkEntity* entity, const std::shared_ptr<void>& ud) = 0;
  virtual void downloadUpdate(ZTNetworkEntity* entity, const std::shared_ptr<void>& ud, double progress) = 0;
  virtual void downloadFailed(ZTNetworkEntity* entity, const std::shared_ptr<void>& ud, const ZTNetworkError& error) = 0;
  virtual void downloadFinished(ZTNetworkEntity* entity, const std::shared_ptr<void>& ud, const std::string& file) = 0;
  virtual void taskDone(ZTNetworkEntity* entity) = 0;
};

// Reports of the manager, on the main queue.
class ZTNetworkMgrDelegate {
 public:
  virtual ~ZTNetworkMgrDelegate() = default;
  virtual void downloadStart(ZTNetworkMgr* mgr, const std::shared_ptr<void>& ud) = 0;
  virtual void downloadUpdate(ZTNetworkMgr* mgr, const std::shared_ptr<void>& ud, double progress) = 0;
  virtual void downloadFailed(ZTNetworkMgr* mgr, const std::shared_ptr<void>& ud, const ZTNetworkError& error) = 0;
  virtual void downloadFinished(ZTNetworkMgr* mgr, const std::shared_ptr<void>& ud, const std::string& file) = 0;
};

class ZTNetworkEntity : public ZTNetworkRequestDelegate, public std::enable_shared_from_this<ZTNetworkEntity> {
 public:
  ZTNetworkEntity(const ZTDownloadInfo& info, std::optional<ZTNetworkProxy> proxy, ZTNetworkEntityDelegate* delegate,
                  std::shared_ptr<void> ud, bool task, const ZTNetworkTiming& timing);

  // The body; runs once, on the queue's worker.
  void main();
  void interrupt();
  bool isStarting() const;
  bool isTaskType() const { return taskType_; }
  // Ended with a report of its own (finished or failed), not by a stop.
  bool hasResult() const { return hasResult_; }
  // The tag is the same object; a missing tag equals nothing.
  bool isUDObejct(const std::shared_ptr<void>& ud) const { return ud && ud == userData_; }
  bool hasSourceURL(const std::string& url) const;
  const std::vector<std::string>& srcURLs() const { return info_.servURLs; }
  const std::shared_ptr<void>& userData() const { return userData_; }
  // A fresh entity for the same file; it picks up the resume data on disk.
  std::shared_ptr<ZTNetworkEntity> createClone() const;
  // A stopped priority download that a later one replaced: reports failure -10000.
  void ReportDropped();

  void downloadStart(ZTNetworkRequest* request, const std::shared_ptr<void>& ud) override;
  void downloadUpdate(ZTNetworkRequest* request, const std::shared_ptr<void>& ud, double progress) override;

 private:
  // Runs the requests over the untried URLs; false when stopped or failed.
  void RunFailOver();
  bool WriteDestination(const ZTByteBuffer& data);
  void Fail(const ZTNetworkRequest& request);

  // Immutable after construction.
  const ZTDownloadInfo info_;
  const std::optional<ZTNetworkProxy> proxy_;
  ZTNetworkEntityDelegate* const delegate_;  // not owned; outlives the entity's run
  const std::shared_ptr<void> userData_;
  const bool taskType_;
  const ZTNetworkTiming timing_;

  // Worker only.
  std::vector<std::string> requestURLList_;

  // Guards currRequest_ (replaced by the worker, interrupted from anywhere).
  mutable std::mutex requestMutex_;
  std::shared_ptr<ZTNetworkRequest> currRequest_;
  bool stopAsked_ = false;

  std::atomic<bool> hasResult_{false};
};

class ZTNetworkQueue {
 public:
  ZTNetworkQueue();
  ~ZTNetworkQueue();

  void addEntity(const std::shared_ptr<ZTNetworkEntity>& entity);
  void addEntityHighestPriority(const std::shared_ptr<ZTNetworkEntity>& entity) { AddFirst(entity, false); }
  void addEntityHighestPrioritySync(const std::shared_ptr<ZTNetworkEntity>& entity) { AddFirst(entity, true); }
  void waitingEntity(const std::shared_ptr<ZTNetworkEntity>& entity);
  // Never waits for locker_: it runs on the worker while a priority insertion may hold it.
  void rmEntity(ZTNetworkEntity* entity);
  void stopAll();
  void waitingAllDone();
  std::shared_ptr<ZTNetworkEntity> findEntityByUD(const std::shared_ptr<void>& ud) const;
  std::shared_ptr<ZTNetworkEntity> findEntityByURL(const std::string& url) const;
  size_t Count() const;

 private:
  void AddFirst(const std::shared_ptr<ZTNetworkEntity>& entity, bool wait);
  void AppendLocked(const std::shared_ptr<ZTNetworkEntity>& entity);
  std::vector<std::shared_ptr<ZTNetworkEntity>> TakeAllLocked();

  // Serialises the operations that change the queue; held across waits for the worker.
  // listMutex_ may be taken while holding it, never the reverse.
  std::mutex locker_;
  // Guards childrens_ only; never held across a wait.
  mutable std::mutex listMutex_;
  std::vector<std::shared_ptr<ZTNetworkEntity>> childrens_;
  std::unique_ptr<DispatchQueue> downloadQueue_;
};

class ZTNetworkMgr : public ZTNetworkEntityDelegate {
 public:
  // Reports go to mainQueue; proxySource gives the current proxy (none while disabled) and is
  // asked at every add, so changed settings reach the next download.
  ZTNetworkMgr(MainQueue& mainQueue, std::function<std::optional<ZTNetworkProxy>()> proxySource);
  ~ZTNetworkMgr() override;

  void setDelegate(ZTNetworkMgrDelegate* callback) { callback_ = callback; }
  // A fixed proxy for every later add, in place of the settings.
  void setProxy(std::optional<ZTNetworkProxy> proxy);
  void setTiming(const ZTNetworkTiming& timing) { timing_ = timing; }

  void addDownload(const ZTDownloadInfo& info, std::shared_ptr<void> ud);
  void addDownloadHighestPriority(const ZTDownloadInfo& info, std::shared_ptr<void> ud);
  void cancelDownload(const std::shared_ptr<void>& ud);
  void cancelDownloadURL(const std::string& url);
  void raiseDownloadPriority(const std::shared_ptr<void>& ud);
  void raiseDownloadPriorityURL(const std::string& url);
  bool findDownloadExist(const std::string& url) const;
  void cancalAll();
  void waitingAllDone();
  ZTNetworkQueue& queue() { return queue_; }

  void downloadStart(ZTNetworkEntity* entity, const std::shared_ptr<void>& ud) override;
  void downloadUpdate(ZTNetworkEntity* entity, const std::shared_ptr<void>& ud, double progress) override;
  void downloadFailed(ZTNetworkEntity* entity, const std::shared_ptr<void>& ud, const ZTNetworkError& error) override;
  void downloadFinished(ZTNetworkEntity* entity, const std::shared_ptr<void>& ud, const std::string& file) override;
  void taskDone(ZTNetworkEntity* entity) override;

 private:
  std::optional<ZTNetworkProxy> CurrentProxy();

  MainQueue& mainQueue_;
  const std::function<std::optional<ZTNetworkProxy>()> proxySource_;
  std::atomic<ZTNetworkMgrDelegate*> callback_{nullptr};
  ZTNetworkTiming timing_;
  // Guards fixedProxy_.
  std::mutex proxyMutex_;
  std::optional<std::optional<ZTNetworkProxy>> fixedProxy_;
  ZTNetworkQueue queue_;
};
