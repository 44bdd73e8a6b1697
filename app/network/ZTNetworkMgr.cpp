#include "network/ZTNetworkMgr.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "dispatch/Dispatch.h"

ZTNetworkError ZTNetworkErrorCode(int64_t code) {
  ZTNetworkLog("create error by codes:%lld", static_cast<long long>(code));
  return ZTNetworkError{code, "An error occurred while downloading."};
}

namespace {

int64_t ErrorCodeOf(const ZTNetworkRequest& request) {
  if (request.timeout) return kZTNetworkErrorTimeout;
  switch (request.failed) {
    case kZTRequestNoLength: return kZTNetworkErrorNoLength;
    case kZTRequestOpenFailed: return kZTNetworkErrorOpen;
    case kZTRequestReadFailed: return kZTNetworkErrorRead;
    case kZTRequestChecksumFailed: return kZTNetworkErrorChecksum;
    case kZTRequestWriteFailed: return kZTNetworkErrorWrite;
    default: return kZTNetworkErrorOther;
  }
}

bool ReadWholeFile(const std::string& path, ZTByteBuffer& data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

// ---------------------------------------------------------------------------------------------

ZTNetworkEntity::ZTNetworkEntity(const ZTDownloadInfo& info, std::optional<ZTNetworkProxy> proxy,
                                 ZTNetworkEntityDelegate* delegate, std::shared_ptr<void> ud, bool task,
                                 const ZTNetworkTiming& timing)
    : info_(info), proxy_(std::move(proxy)), delegate_(delegate), userData_(std::move(ud)), taskType_(task),
      timing_(timing), requestURLList_(info.servURLs) {
  if (!requestURLList_.empty()) {
    currRequest_ = std::make_shared<ZTNetworkRequest>(requestURLList_.back(), proxy_, this, userData_);
    currRequest_->timing = timing_;
    requestURLList_.pop_back();
  }
}

std::shared_ptr<ZTNetworkEntity> ZTNetworkEntity::createClone() const {
  return std::make_shared<ZTNetworkEntity>(info_, proxy_, delegate_, userData_, taskType_, timing_);
}

bool ZTNetworkEntity::hasSourceURL(const std::string& url) const {
  return std::find(info_.servURLs.begin(), info_.servURLs.end(), url) != info_.servURLs.end();
}

void ZTNetworkEntity::interrupt() {
  std::lock_guard<std::mutex> lock(requestMutex_);
  stopAsked_ = true;
  if (currRequest_) currRequest_->interrupt();
}

bool ZTNetworkEntity::isStarting() const {
  std::lock_guard<std::mutex> lock(requestMutex_);
  return currRequest_ && currRequest_->startDownload;
}

void ZTNetworkEntity::downloadStart(ZTNetworkRequest*, const std::shared_ptr<void>& ud) {
  if (delegate_) delegate_->downloadStart(this, ud);
}

void ZTNetworkEntity::downloadUpdate(ZTNetworkRequest*, const std::shared_ptr<void>& ud, double progress) {
  if (delegate_) delegate_->downloadUpdate(this, ud, progress);
}

void ZTNetworkEntity::RunFailOver() {
  for (;;) {
    std::shared_ptr<ZTNetworkRequest> request;
    {
      std::lock_guard<std::mutex> lock(requestMutex_);
      request = currRequest_;
    }
    request->_download();
    if (!request->_isFailed() || requestURLList_.empty()) return;
    ZTNetworkLog("curr url failed, switch to other backup url.");
    std::lock_guard<std::mutex> lock(requestMutex_);
    currRequest_ = request->makeShadowCopy(requestURLList_.back());
    requestURLList_.pop_back();
    if (stopAsked_) currRequest_->interrupt();
  }
}

bool ZTNetworkEntity::WriteDestination(const ZTByteBuffer& data) {
  if (data.empty()) return false;
  // The new file appears under the model's name only whole: written beside it, then renamed.
  std::string temporary = info_.dstFilePath + ".download";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    out.flush();
    if (!out) {
      std::error_code ec;
      std::filesystem::remove(temporary, ec);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, info_.dstFilePath, ec);
  if (ec) {
    std::filesystem::remove(temporary, ec);
    return false;
  }
  return true;
}

void ZTNetworkEntity::ReportDropped() {
  hasResult_ = true;
  if (delegate_) delegate_->downloadFailed(this, userData_, ZTNetworkErrorCode(kZTNetworkErrorOther));
}

void ZTNetworkEntity::Fail(const ZTNetworkRequest& request) {
  hasResult_ = true;
  if (delegate_) delegate_->downloadFailed(this, userData_, ZTNetworkErrorCode(ErrorCodeOf(request)));
}

void ZTNetworkEntity::main() {
  auto end = [&] {
    if (delegate_) delegate_->taskDone(this);
  };
  std::shared_ptr<ZTNetworkRequest> request;
  {
    std::lock_guard<std::mutex> lock(requestMutex_);
    request = currRequest_;
  }
  if (!request) {
    end();
    return;
  }
  auto succeed = [&] {
    request->_rm_cache();
    hasResult_ = true;
    if (delegate_) {
      delegate_->downloadUpdate(this, userData_, 100);
      delegate_->downloadFinished(this, userData_, info_.dstFilePath);
    }
    end();
  };

  ZTByteBuffer present;
  if (!request->requestStop && std::filesystem::is_regular_file(info_.dstFilePath) &&
      ReadWholeFile(info_.dstFilePath, present) && (info_.dataSize == 0 || present.size() == info_.dataSize) &&
      ZTMD5HexOfData(present.data(), present.size()) == info_.dataMD5) {
    ZTNetworkLog("curr url already download finished, just do nothing.");
    succeed();
    return;
  }
  present.clear();

  request->_load_cache();
  for (;;) {
    RunFailOver();
    {
      std::lock_guard<std::mutex> lock(requestMutex_);
      request = currRequest_;
    }
    if (request->requestStop) {
      ZTNetworkLog("request stop, ignored.");
      end();
      return;
    }
    if (request->failed || request->timeout) {
      ZTNetworkLog("download failed");
      Fail(*request);
      end();
      return;
    }
    const ZTByteBuffer& data = *request->currData;
    std::string md5 = ZTMD5HexOfData(data.data(), data.size());
    bool sizeOk = info_.dataSize == 0 || data.size() == info_.dataSize;
    if (sizeOk && md5 == info_.dataMD5) break;
    ZTNetworkLog("file checksum failed \n%s\n%s (%zu bytes, %llu expected)", md5.c_str(), info_.dataMD5.c_str(),
                 data.size(), static_cast<unsigned long long>(info_.dataSize));
    // Bytes that fail the check must not seed the next try.
    request->_rm_cache();
    if (request->heldBytesAtStart && !request->restartedFromZero) {
      // Earlier bytes may be what is wrong: once more from byte 0, over every source.
      std::lock_guard<std::mutex> lock(requestMutex_);
      auto fresh = std::make_shared<ZTNetworkRequest>(info_.servURLs.back(), proxy_, this, userData_);
      fresh->timing = timing_;
      fresh->currData = std::make_shared<ZTByteBuffer>();
      fresh->restartedFromZero = true;
      requestURLList_.assign(info_.servURLs.begin(), info_.servURLs.end() - 1);
      currRequest_ = fresh;
      if (stopAsked_) fresh->interrupt();
      continue;
    }
    request->failed = kZTRequestChecksumFailed;
    Fail(*request);
    end();
    return;
  }
  if (!WriteDestination(*request->currData)) {
    ZTNetworkLog("file saving failed");
    request->failed = kZTRequestWriteFailed;
    Fail(*request);
    end();
    return;
  }
  succeed();
}

// ---------------------------------------------------------------------------------------------

ZTNetworkQueue::ZTNetworkQueue() : downloadQueue_(std::make_unique<DispatchQueue>("ZTNetworkQueue")) {}

ZTNetworkQueue::~ZTNetworkQueue() {
  stopAll();
  downloadQueue_.reset();
}

void ZTNetworkQueue::AppendLocked(const std::shared_ptr<ZTNetworkEntity>& entity) {
  {
    std::lock_guard<std::mutex> list(listMutex_);
    childrens_.push_back(entity);
  }
  downloadQueue_->Async([entity] { entity->main(); });
}

std::vector<std::shared_ptr<ZTNetworkEntity>> ZTNetworkQueue::TakeAllLocked() {
  std::lock_guard<std::mutex> list(listMutex_);
  std::vector<std::shared_ptr<ZTNetworkEntity>> all;
  all.swap(childrens_);
  return all;
}

void ZTNetworkQueue::addEntity(const std::shared_ptr<ZTNetworkEntity>& entity) {
  if (!entity) return;
  std::lock_guard<std::mutex> lock(locker_);
  AppendLocked(entity);
}

void ZTNetworkQueue::AddFirst(const std::shared_ptr<ZTNetworkEntity>& entity, bool wait) {
  if (!entity) return;
  std::lock_guard<std::mutex> lock(locker_);
  std::vector<std::shared_ptr<ZTNetworkEntity>> collected;
  {
    std::lock_guard<std::mutex> list(listMutex_);
    collected = childrens_;
  }
  for (auto& e : collected) e->interrupt();
  downloadQueue_->WaitIdle();
  TakeAllLocked();
  AppendLocked(entity);
  if (wait) downloadQueue_->WaitIdle();
  for (auto& e : collected) {
    if (e->hasResult()) continue;  // it ended on its own before the stop reached it
    if (e->isTaskType()) {
      AppendLocked(e->createClone());
    } else {
      // A priority download is replaced by the later one; its waiter still learns the end.
      ZTNetworkLog("priority download replaced by a later one");
      e->ReportDropped();
    }
  }
}

void ZTNetworkQueue::waitingEntity(const std::shared_ptr<ZTNetworkEntity>& entity) {
  if (!entity) return;
  std::lock_guard<std::mutex> lock(locker_);
  std::vector<std::shared_ptr<ZTNetworkEntity>> all;
  {
    std::lock_guard<std::mutex> list(listMutex_);
    all = childrens_;
  }
  if (entity->isStarting() || std::find(all.begin(), all.end(), entity) == all.end()) return;
  for (auto& e : all) e->interrupt();
  downloadQueue_->WaitIdle();
  TakeAllLocked();
  if (!entity->hasResult()) AppendLocked(entity->createClone());
  for (auto& e : all) {
    if (e != entity && !e->hasResult()) AppendLocked(e->createClone());
  }
}

void ZTNetworkQueue::rmEntity(ZTNetworkEntity* entity) {
  std::lock_guard<std::mutex> list(listMutex_);
  auto it = std::find_if(childrens_.begin(), childrens_.end(), [&](auto& e) { return e.get() == entity; });
  if (it != childrens_.end()) childrens_.erase(it);
}

void ZTNetworkQueue::stopAll() {
  std::lock_guard<std::mutex> lock(locker_);
  for (auto& e : TakeAllLocked()) e->interrupt();
}

void ZTNetworkQueue::waitingAllDone() {
  std::lock_guard<std::mutex> lock(locker_);
  downloadQueue_->WaitIdle();
}

std::shared_ptr<ZTNetworkEntity> ZTNetworkQueue::findEntityByUD(const std::shared_ptr<void>& ud) const {
  std::lock_guard<std::mutex> list(listMutex_);
  for (auto& e : childrens_)
    if (e->isUDObejct(ud)) return e;
  return nullptr;
}

std::shared_ptr<ZTNetworkEntity> ZTNetworkQueue::findEntityByURL(const std::string& url) const {
  std::lock_guard<std::mutex> list(listMutex_);
  for (auto& e : childrens_)
    if (e->hasSourceURL(url)) return e;
  return nullptr;
}

size_t ZTNetworkQueue::Count() const {
  std::lock_guard<std::mutex> list(listMutex_);
  return childrens_.size();
}

// ---------------------------------------------------------------------------------------------

ZTNetworkMgr::ZTNetworkMgr(MainQueue& mainQueue, std::function<std::optional<ZTNetworkProxy>()> proxySource)
    : mainQueue_(mainQueue), proxySource_(std::move(proxySource)) {}

ZTNetworkMgr::~ZTNetworkMgr() { queue_.stopAll(); }

void ZTNetworkMgr::setProxy(std::optional<ZTNetworkProxy> proxy) {
  std::lock_guard<std::mutex> lock(proxyMutex_);
  fixedProxy_ = std::move(proxy);
}

std::optional<ZTNetworkProxy> ZTNetworkMgr::CurrentProxy() {
  {
    std::lock_guard<std::mutex> lock(proxyMutex_);
    if (fixedProxy_) return *fixedProxy_;
  }
  return proxySource_ ? proxySource_() : std::nullopt;
}

void ZTNetworkMgr::addDownload(const ZTDownloadInfo& info, std::shared_ptr<void> ud) {
  if (info.servURLs.empty()) return;
  queue_.addEntity(std::make_shared<ZTNetworkEntity>(info, CurrentProxy(), this, std::move(ud), true, timing_));
}

void ZTNetworkMgr::addDownloadHighestPriority(const ZTDownloadInfo& info, std::shared_ptr<void> ud) {
  if (info.servURLs.empty()) return;
  queue_.addEntityHighestPriority(
      std::make_shared<ZTNetworkEntity>(info, CurrentProxy(), this, std::move(ud), false, timing_));
}

void ZTNetworkMgr::cancelDownload(const std::shared_ptr<void>& ud) {
  if (auto e = queue_.findEntityByUD(ud)) e->interrupt();
}

void ZTNetworkMgr::cancelDownloadURL(const std::string& url) {
  if (auto e = queue_.findEntityByURL(url)) e->interrupt();
}

void ZTNetworkMgr::raiseDownloadPriority(const std::shared_ptr<void>& ud) {
  if (auto e = queue_.findEntityByUD(ud)) queue_.waitingEntity(e);
}

void ZTNetworkMgr::raiseDownloadPriorityURL(const std::string& url) {
  if (auto e = queue_.findEntityByURL(url)) queue_.waitingEntity(e);
}

bool ZTNetworkMgr::findDownloadExist(const std::string& url) const { return queue_.findEntityByURL(url) != nullptr; }

void ZTNetworkMgr::cancalAll() { queue_.stopAll(); }

void ZTNetworkMgr::waitingAllDone() { queue_.waitingAllDone(); }

// The reports read callback_ when they are delivered; the manager outlives the main queue's pumping.
void ZTNetworkMgr::downloadStart(ZTNetworkEntity*, const std::shared_ptr<void>& ud) {
  mainQueue_.Async([this, ud] {
    if (auto* cb = callback_.load()) cb->downloadStart(this, ud);
  });
}

void ZTNetworkMgr::downloadUpdate(ZTNetworkEntity*, const std::shared_ptr<void>& ud, double progress) {
  mainQueue_.Async([this, ud, progress] {
    if (auto* cb = callback_.load()) cb->downloadUpdate(this, ud, progress);
  });
}

void ZTNetworkMgr::downloadFailed(ZTNetworkEntity*, const std::shared_ptr<void>& ud, const ZTNetworkError& error) {
  mainQueue_.Async([this, ud, error] {
    if (auto* cb = callback_.load()) cb->downloadFailed(this, ud, error);
  });
}

void ZTNetworkMgr::downloadFinished(ZTNetworkEntity*, const std::shared_ptr<void>& ud, const std::string& file) {
  mainQueue_.Async([this, ud, file] {
    if (auto* cb = callback_.load()) cb->downloadFinished(this, ud, file);
  });
}

void ZTNetworkMgr::taskDone(ZTNetworkEntity* entity) { queue_.rmEntity(entity); }
