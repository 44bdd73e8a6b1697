#pragma once
// The model downloaders of the "download all models" window: AISingleModelDownloader fetches one
// model file from its URLs (from the last to the first; a network error moves on to the next),
// AIModelBatchDownloader runs single downloaders one at a time with overall progress.
//
// A delivered file replaces the destination only once it is plausible: at least 1 MiB, and of
// the expected MD5 and size when those are known; the replacement is a rename of a file written
// beside the destination, so no partial file ever sits under a model's name.
//
// Threads: every callback and every step runs on the main queue given at creation; the transfer
// itself runs on the downloader's own worker. Call start and interrupt on the main thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CocoaModelKey;
class DispatchQueue;
class MainQueue;

// Download errors of the window: -110 (no link left), -120 (the file is no model), -125 (the
// file could not be put in place), or a network error: -1000 less libcurl's code.
struct ZTDownloaderError {
  int64_t code = 0;
  std::string text;
};

class AIModelDownloader {
 public:
  virtual ~AIModelDownloader() = default;
  virtual void start() {}
  virtual void interrupt() {}

  std::function<void(double)> downloadUpdate;
  std::function<void()> downloadFinished;
  std::function<void(const ZTDownloaderError&)> downloadFailed;
};

class AISingleModelDownloader : public AIModelDownloader,
                                public std::enable_shared_from_this<AISingleModelDownloader> {
 public:
  // Null for no URL.
  static std::shared_ptr<AISingleModelDownloader> initModelDownloaderWithURL(const std::vector<std::string>& urls,
                                                                             const std::string& destination,
                                                                             MainQueue& mainQueue);
  AISingleModelDownloader(const std::vector<std::string>& urls, std::string destination, MainQueue& mainQueue);
  ~AISingleModelDownloader() override;

  void start() override;
  void interrupt() override;
  void pickAndStart();

  // Checked before the file is put in place when not empty / not 0.
  std::string expectedMD5;
  uint64_t expectedSize = 0;
  std::shared_ptr<CocoaModelKey> currModelKey;
  const std::string& destination() const { return destination_; }

 private:
  void didFinishDownloading(const std::string& temporary, uint64_t attempt);
  void didCompleteWithError(const ZTDownloaderError& error, uint64_t attempt);

  const std::string destination_;
  MainQueue& mainQueue_;
  // Main thread only.
  std::vector<std::string> remoteURLList_;
  bool interrupted_ = false;
  bool started_ = false;
  // Each attempt's number; a report of an older attempt is ignored.
  std::atomic<uint64_t> attempt_{0};
  std::unique_ptr<DispatchQueue> worker_;
};

class AIModelBatchDownloader : public AIModelDownloader,
                               public std::enable_shared_from_this<AIModelBatchDownloader> {
 public:
  explicit AIModelBatchDownloader(MainQueue& mainQueue) : mainQueue_(mainQueue) {}

  void addDownloader(std::shared_ptr<AISingleModelDownloader> downloader) {
    downloadBuffer.push_back(std::move(downloader));
  }
  bool haveDownloadMedia() const { return !downloadBuffer.empty(); }
  void start() override;
  void interrupt() override;

  int64_t number = 0;
  int64_t current = -1;
  bool isStopped = false;
  std::function<void(bool, std::shared_ptr<CocoaModelKey>)> downloadFinishOne;
  std::function<void(const std::string&)> downloadBeginOne;
  std::function<void(const std::string&, bool)> downloadEndOne;
  std::function<void(const std::string&, double)> downloadUpdateOne;

 private:
  void Step();
  void EndOne(bool success);

  MainQueue& mainQueue_;
  std::vector<std::shared_ptr<AISingleModelDownloader>> downloadBuffer;
  std::shared_ptr<AISingleModelDownloader> currDownload;
};
