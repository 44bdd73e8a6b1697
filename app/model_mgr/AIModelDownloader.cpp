/*
 * Downloads model files with curl: one file from a list of alternative links, or a batch of such
 * downloads one after another. The blocking transfer runs on a worker queue and writes beside the
 * destination under a ".part" name; progress and the outcome are posted to the main queue. An
 * attempt counter ties the two sides together: starting a link or interrupting raises it, which
 * aborts the running transfer and makes its late reports count for nothing. The batch drives each
 * download through its callbacks and moves on after success and failure alike.
 */
#include "model_mgr/AIModelDownloader.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Base/LogSink.h"
#include "dispatch/Dispatch.h"
#include "fs/ApplicationFolders.h"
#include "fs/FileSystem.h"
#include "model_mgr/ZTModelHelper.h"
#include "network/ZTCurl.h"
#include "network/ZTNetworkRequest.h"

namespace {

// Lives on the stack of the worker's job. curl gets a bare pointer to it, which stays valid
// because curl_easy_perform returns only when the transfer is over.
struct Transfer {
  FILE* file = nullptr;
  const std::atomic<uint64_t>* attempt = nullptr;
  uint64_t mine = 0;
  std::function<void(double)> progress;
  std::chrono::steady_clock::time_point lastReport;
  double lastPercent = 0;
  bool reported = false;
};

// curl expects the number of bytes taken and ends the transfer with CURLE_WRITE_ERROR on any other
// count. With size 1 and count 16384, a disk that takes only 10000 gives 10000, so a full disk
// fails the attempt.
size_t WriteToFile(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  return fwrite(data, size, count, t->file) * size;
}

// A non-zero result makes curl abort, so a cancel takes effect at the next progress call and not
// at once.
int OnProgress(void* self, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(self);
  if (t->attempt->load() != t->mine) return 1;  // cancelled
  auto clock = std::chrono::steady_clock::now();
  // Limits the reports posted to the main queue. A transfer may end without having reported 100,
  // so completion is known from downloadFinished alone.
  if (clock - t->lastReport > std::chrono::milliseconds(100)) {
    t->lastReport = clock;
    // An unknown length reports a negative percentage, as the platform did. A transfer that
    // lingers at one point (finishing at 100, say) reports it once.
    const double percent = total > 0 ? now * 100.0 / total : -now * 100.0;
    if (!t->reported || percent != t->lastPercent) t->progress(percent);
    t->reported = true;
    t->lastPercent = percent;
  }
  return 0;
}

std::string MD5OfFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ZTMD5HexOfData(data.data(), data.size());
}

}  // namespace

// Gives null for an empty list. The object must be held by a shared_ptr, as pickAndStart calls
// shared_from_this.
std::shared_ptr<AISingleModelDownloader> AISingleModelDownloader::initModelDownloaderWithURL(
    const std::vector<std::string>& urls, const std::string& destination, MainQueue& mainQueue) {
  if (urls.empty()) return nullptr;
  return std::make_shared<AISingleModelDownloader>(urls, destination, mainQueue);
}

AISingleModelDownloader::AISingleModelDownloader(const std::vector<std::string>& urls, std::string destination,
                                                 MainQueue& mainQueue)
    : destination_(std::move(destination)), mainQueue_(mainQueue), remoteURLList_(urls),
      worker_(std::make_unique<DispatchQueue>("AIModelDownload")) {}

AISingleModelDownloader::~AISingleModelDownloader() {
  ++attempt_;  // stops a running transfer
  worker_.reset();
}

// Works once per object: a second call does nothing, even after a failure.
void AISingleModelDownloader::start() {
  if (started_) return;
  started_ = true;
  pickAndStart();
}

// Final for this object, since nothing here sets interrupted_ back. A transfer that still
// completes has its file removed and calls no callback.
void AISingleModelDownloader::interrupt() {
  interrupted_ = true;
  ++attempt_;
}

// Takes links from the end of the list and removes them: with {A, B}, B is tried first and A only
// if B fails.
void AISingleModelDownloader::pickAndStart() {
  if (interrupted_) return;
  uint64_t attempt = ++attempt_;  // cancels the one in progress
  if (remoteURLList_.empty()) {
    if (downloadFailed) downloadFailed({-110, "Model download links not found."});
    return;
  }
  std::string url = remoteURLList_.back();
  remoteURLList_.pop_back();
  std::weak_ptr<AISingleModelDownloader> weak = shared_from_this();
  std::string temporary = destination_ + ".part";
  auto proxy = ZTModelHelper::defaultHelper().GetAPPNetworkCfg().proxy;
  worker_->Async([this, weak, url, temporary, attempt, proxy] {
    ZTModelHelper::CreateFolder(ParentFolderOf(destination_));
    Transfer t;
    t.attempt = &attempt_;
    t.mine = attempt;
    // Checked again on the main queue, because a report may have been posted before a cancel and
    // run after it.
    t.progress = [this, weak, attempt](double percent) {
      mainQueue_.Async([weak, attempt, percent] {
        auto self = weak.lock();
        if (self && !self->interrupted_ && self->attempt_ == attempt && self->downloadUpdate)
          self->downloadUpdate(percent);
      });
    };
    t.file = std::fopen(temporary.c_str(), "wb");
    // Stands when the file cannot be opened, so that case takes the ordinary error path.
    CURLcode code = CURLE_WRITE_ERROR;
    if (t.file) {
      ZTCurlPtr curl = ZTNewCurl(url, proxy);
      curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, 10000L);
      // No byte for 10 seconds ends the attempt.
      curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
      curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, 10L);
      curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &WriteToFile);
      curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &t);
      curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
      curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, &OnProgress);
      curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &t);
      code = curl_easy_perform(curl.get());
      // Closing flushes the last buffered bytes, so a write can fail here after curl reported
      // success. An earlier curl error is kept.
      if (std::fclose(t.file) != 0 && code == CURLE_OK) code = CURLE_WRITE_ERROR;
    }
    // Curl's codes are moved below -1000, apart from the codes set here: a timeout, 28, becomes
    // -1028.
    ZTDownloaderError error{-1000 - static_cast<int64_t>(code), curl_easy_strerror(code)};
    mainQueue_.Async([weak, temporary, attempt, code, error] {
      auto self = weak.lock();
      if (!self) return;
      if (code == CURLE_OK) self->didFinishDownloading(temporary, attempt);
      else self->didCompleteWithError(error, attempt);
    });
  });
}

void AISingleModelDownloader::didFinishDownloading(const std::string& temporary, uint64_t attempt) {
  std::error_code ec;
  // Without a downloadFinished handler the file is discarded too, so the handler must be set
  // before the transfer ends.
  if (interrupted_ || attempt_ != attempt || !downloadFinished) {
    std::filesystem::remove(temporary, ec);
    return;
  }
  // On failure file_size returns the largest value, which would pass the minimum, hence the test
  // of ec first. An expectedSize of 0 or an empty expectedMD5 skips that check.
  uint64_t size = std::filesystem::file_size(temporary, ec);
  // Error pages arrive as small files; a wrong file must not replace a good one.
  bool plausible = !ec && size >= ZTMinimumModelFileSize && (expectedSize == 0 || size == expectedSize) &&
                   (expectedMD5.empty() || MD5OfFile(temporary) == expectedMD5);
  if (!plausible) {
    std::filesystem::remove(temporary, ec);
    if (downloadFailed) downloadFailed({-120, "Invalid downloaded model file."});
    return;
  }
  // The ".part" file sits in the destination's folder, so the rename replaces an older model in
  // one step.
  std::filesystem::rename(temporary, destination_, ec);
  if (ec) {
    LogPrint(LOG_INFO, "./model_mgr", __LINE__, "move file error:%s", ec.message().c_str());
    std::filesystem::remove(temporary, ec);
    if (downloadFailed) downloadFailed({-125, "The model file could not be saved."});
    return;
  }
  remoteURLList_.clear();
  downloadFinished();
}

void AISingleModelDownloader::didCompleteWithError(const ZTDownloaderError& error, uint64_t attempt) {
  std::error_code ec;
  std::filesystem::remove(destination_ + ".part", ec);
  if (interrupted_ || attempt_ != attempt) return;
  // Failures stay silent while links remain; the caller hears only the last link's error.
  if (!remoteURLList_.empty()) {
    pickAndStart();
    return;
  }
  if (downloadFailed) downloadFailed(error);
}

// ---------------------------------------------------------------------------------------------

void AIModelBatchDownloader::start() {
  if (downloadBuffer.empty()) {
    if (downloadFinished) downloadFinished();
    return;
  }
  number = static_cast<int64_t>(downloadBuffer.size());
  // Step raises this before use, so the first download has index 0.
  current = -1;
  Step();
}

void AIModelBatchDownloader::Step() {
  if (isStopped) return;
  if (currDownload) {
    currDownload->downloadUpdate = nullptr;
    currDownload->downloadFinished = nullptr;
    currDownload->downloadFailed = nullptr;
    currDownload.reset();
  }
  ++current;
  if (downloadBuffer.empty()) {
    if (downloadFinished) downloadFinished();
    return;
  }
  currDownload = downloadBuffer.back();
  downloadBuffer.pop_back();
  // The batch owns the download and the download holds these callbacks; a strong pointer would
  // keep both alive in a cycle.
  std::weak_ptr<AIModelBatchDownloader> weak = shared_from_this();
  currDownload->downloadUpdate = [weak](double percent) {
    auto self = weak.lock();
    if (!self || !self->currDownload) return;
    // The overall figure is a fraction, the single one a percentage: with 4 files, the second at
    // 50 gives (100 + 50) / 400 = 0.375.
    if (self->downloadUpdate) self->downloadUpdate((self->current * 100.0 + percent) / (self->number * 100.0));
    if (self->downloadUpdateOne) self->downloadUpdateOne(self->currDownload->destination(), percent);
  };
  currDownload->downloadFinished = [weak] {
    if (auto self = weak.lock()) self->EndOne(true);
  };
  currDownload->downloadFailed = [weak](const ZTDownloaderError&) {
    if (auto self = weak.lock()) self->EndOne(false);
  };
  if (downloadBeginOne) downloadBeginOne(currDownload->destination());
  currDownload->start();
}

void AIModelBatchDownloader::EndOne(bool success) {
  if (!currDownload) return;
  if (downloadFinishOne) downloadFinishOne(success, currDownload->currModelKey);
  if (downloadEndOne) downloadEndOne(currDownload->destination(), success);
  std::weak_ptr<AIModelBatchDownloader> weak = shared_from_this();
  // Posted, not called: this runs inside a callback of currDownload, and Step clears that callback
  // and releases the download.
  mainQueue_.Async([weak] {
    if (auto self = weak.lock()) self->Step();
  });
}

// Still calls downloadFinished, which therefore means the batch has ended, not that every file
// arrived. isStopped turns a Step already posted into a no-op.
void AIModelBatchDownloader::interrupt() {
  if (!currDownload) return;
  isStopped = true;
  downloadEndOne = nullptr;
  downloadUpdateOne = nullptr;
  downloadFinishOne = nullptr;
  currDownload->downloadUpdate = nullptr;
  currDownload->downloadFinished = nullptr;
  currDownload->downloadFailed = nullptr;
  currDownload->interrupt();
  currDownload.reset();
  if (downloadFinished) downloadFinished();
}
