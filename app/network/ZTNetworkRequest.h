#pragma once
// ZTNetworkRequest: one URL downloaded into memory over HTTP(S) with libcurl, through an optional
// proxy, resuming from the bytes already held. Beside it: ZTNetworkCache, the resume data on disk
// (".network_resume/<key>.bin" in the application data folder, with the ETag in "<key>.etag"),
// and the support functions of the download service.
//
// What counts as data: a 200 answer from byte 0 (a server that ignored our range starts over),
// or a 206 whose Content-Range begins at the held length. Bytes go to the resume file as they
// arrive, so a killed process resumes where it stopped. A 416, or an ETag other than the one
// the held bytes came with, drops the resume data and starts once more from byte 0. A body
// beyond the content length fails the try. A transfer that ends short of the length reconnects
// from the held bytes; a reconnect that brings nothing fails (failed 2). A transfer slower than
// the floor over one window reconnects; no data at all for the idle limit times out.
//
// Threads: _download runs on the caller's thread (the download queue's worker) and blocks it;
// interrupt may come from any thread. Delegate calls come on the downloading thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "network/ZTNetworkProxy.h"

class ZTNetworkRequest;

// The values of ZTNetworkRequest::failed.
enum ZTRequestFailure : int32_t {
  kZTRequestNoFailure = 0,
  kZTRequestOpenFailed = 1,     // no connection, or an answer that is no file data (404, ...)
  kZTRequestReadFailed = 2,     // the transfer broke and a reconnect brought nothing; body too long
  kZTRequestNoLength = 3,       // the content length could not be learned
  kZTRequestChecksumFailed = 4, // set by the download entity
  kZTRequestWriteFailed = 5,    // set by the download entity
};

class ZTNetworkRequestDelegate {
 public:
  virtual ~ZTNetworkRequestDelegate() = default;
  virtual void downloadStart(ZTNetworkRequest* request, const std::shared_ptr<void>& ud) = 0;
  virtual void downloadUpdate(ZTNetworkRequest* request, const std::shared_ptr<void>& ud, double progress) = 0;
};

// Time limits of a download; tests shorten them.
struct ZTNetworkTiming {
  std::chrono::milliseconds speedWindow{3000};    // a window below the floor reconnects
  double speedFloorBytesPerSecond = 51200;
  std::chrono::milliseconds idleLimit{15000};     // no byte at all for this long: time-out
  std::chrono::milliseconds progressInterval{1000};
  std::chrono::milliseconds headTimeout{30000};
  std::chrono::milliseconds connectTimeout{30000};
};

using ZTByteBuffer = std::vector<uint8_t>;

class ZTNetworkRequest {
 public:
  ZTNetworkRequest(std::string url, std::optional<ZTNetworkProxy> proxy, ZTNetworkRequestDelegate* delegate,
                   std::shared_ptr<void> ud);
  ZTNetworkRequest(const ZTNetworkRequest&) = delete;
  ZTNetworkRequest& operator=(const ZTNetworkRequest&) = delete;

  // A request for url that takes over user data, delegate, proxy, timing, fileBytes and the very
  // same buffer; flags and counters start at zero.
  std::unique_ptr<ZTNetworkRequest> makeShadowCopy(const std::string& url) const;
  std::unique_ptr<ZTNetworkRequest> makeCopy() const { return makeShadowCopy(requestURL); }

  void interrupt() { requestStop = true; }
  void _load_cache();
  void _rm_cache();
  void _download();
  bool _isFailed() const { return !requestStop && !finished; }

  const std::string requestURL;
  const std::shared_ptr<void> userData;
  ZTNetworkRequestDelegate* const delegate;  // not owned
  const std::optional<ZTNetworkProxy> currProxy;
  ZTNetworkTiming timing;

  // Worker thread only (read by the owner after _download).
  int64_t fileBytes = 0;
  std::shared_ptr<ZTByteBuffer> currData;
  double currSpeed = 0;
  int32_t failed = kZTRequestNoFailure;
  bool finished = false;
  bool timeout = false;
  bool restartedFromZero = false;  // the resume data was dropped once in this request's chain
  bool heldBytesAtStart = false;   // the download continued from earlier bytes

  std::atomic<bool> startDownload{false};
  std::atomic<bool> requestStop{false};

 private:
  struct Try;
  enum class TryEnd { kDone, kReconnect, kReconnectAfterShortEnd, kRestartFromZero };
  TryEnd TryDownload(bool afterShortEnd);
  void DropResumeData();

  std::chrono::steady_clock::time_point lastActivity_;
  std::chrono::steady_clock::time_point speedStartFlag_, speedCheckFlag_;
  int64_t speedStartBytes_ = 0, speedCheckBytes_ = 0;
};

// The on-disk resume store. One shared instance; each operation takes its lock.
class ZTNetworkCache {
 public:
  static ZTNetworkCache& Inst();

  // The folder, created with its parents when needed.
  std::string Folder();
  ZTByteBuffer getCache(const std::string& url);
  // Replaces the URL's file atomically; nothing for an empty buffer.
  void saveCache(const ZTByteBuffer& data, const std::string& url);
  // Removes the bytes and the ETag; errors ignored.
  void rmCache(const std::string& url);
  // Writes length bytes at offset, cutting the file there first; false on a failed write.
  bool writeAt(const std::string& url, uint64_t offset, const uint8_t* data, size_t length);
  std::string getETag(const std::string& url);
  void saveETag(const std::string& url, const std::string& etag);

 private:
  ZTNetworkCache() = default;
  std::string PathLocked(const std::string& url, const char* extension);

  std::mutex mutex_;
};

// One application log line "Network : <message>" at information level.
void ZTNetworkLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// MD5 of the text's bytes up to the first NUL, 32 upper-case hexadecimal characters.
std::string ZTUpperMD5HexOfString(const std::string& text);
// MD5 of "<grandparent>/<parent>--<file>" of the URL's path, upper case: the same file of one
// family on several servers shares its resume data, equal names of two families do not.
std::string ZTNetworkCacheKey(const std::string& url);
// The Content-Length of a HEAD request with a 2xx answer; 0 when unknown. status receives the
// final HTTP status (0 without an answer).
int64_t ZTContentLengthOfURL(const std::string& url, const std::optional<ZTNetworkProxy>& proxy,
                             std::chrono::milliseconds timeout = std::chrono::milliseconds(30000),
                             long* status = nullptr);
// MD5 of the bytes, 32 lower-case hexadecimal characters; "" for no bytes.
std::string ZTMD5HexOfData(const uint8_t* data, size_t length);
