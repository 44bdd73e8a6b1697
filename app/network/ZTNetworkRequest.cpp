/*
 * Fetches one file from one URL into memory and mirrors each received piece into a resume store on
 * disk. _load_cache brings back earlier bytes, then _download blocks its thread, looping over
 * TryDownload, which makes one connection and says whether to stop, reconnect or start from zero.
 * The libcurl callbacks in Try run inside that call and leave their reasons in flags, which
 * TryDownload judges afterwards. The buffer and the stored file are meant to hold the same bytes,
 * so both are dropped together. The caller reads the result from finished, failed, timeout and
 * requestStop.
 */
#include "network/ZTNetworkRequest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Base/LogSink.h"
#include "Base/MD5.h"
#include "fs/ApplicationFolders.h"
#include "network/ZTCurl.h"

namespace {

using Clock = std::chrono::steady_clock;

// Fractional seconds, so that an interval below one second does not become a zero divisor in the
// speed sums.
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string Lower(std::string text) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char above 127 can be.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Trim(const std::string& text) {
  // Also takes off the line end that libcurl leaves on header lines. Text of blanks alone gives
  // "".
  size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

// The path of the URL without query or fragment.
std::string URLPath(const std::string& url) {
  size_t scheme = url.find("://");
  size_t start = scheme == std::string::npos ? 0 : url.find('/', scheme + 3);
  if (start == std::string::npos) return "/";
  size_t end = url.find_first_of("?#", start);
  return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

std::string ZTNetworkProxy::ProxyURL() const {
  if (socksServEnable) return "socks5h://" + socksServAddr + ":" + std::to_string(socksServPort);
  if (httpsServEnable) return "http://" + httpsServAddr + ":" + std::to_string(httpsServPort);
  if (httpServEnable) return "http://" + httpServAddr + ":" + std::to_string(httpServPort);
  return "";
}

void ZTApplyCurlProxy(CURL* curl, const std::optional<ZTNetworkProxy>& proxy) {
  // An empty proxy and an empty no-proxy list override http_proxy, no_proxy and the like.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
  std::string url = proxy ? proxy->ProxyURL() : std::string();
  // libcurl copies string options, so the local string may end with this function.
  curl_easy_setopt(curl, CURLOPT_PROXY, url.c_str());
  // Without a proxy or a user name no credentials are set; a password alone is ignored.
  if (url.empty() || proxy->username.empty()) return;
  // For the proxy alone: curl sends them in the proxy handshake, never to the origin.
  curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxy->username.c_str());
  curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxy->password.c_str());
  curl_easy_setopt(curl, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
}

// The common start of the length probe and the download, so both get the same proxy, redirect and
// certificate rules. Returns null when libcurl gives no handle; callers check for it.
ZTCurlPtr ZTNewCurl(const std::string& url, const std::optional<ZTNetworkProxy>& proxy) {
  static std::once_flag once;
  // The global setup must be complete before the first handle exists, and call_once makes other
  // threads wait for it.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  ZTCurlPtr curl(curl_easy_init());
  if (!curl) return curl;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  // Keeps libcurl from using signals for its timeouts, which does not go with several threads.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_VERBOSE, 0L);
  // With redirects followed, one transfer can deliver the headers of several answers;
  // Try::OnHeader is written for that.
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYHOST, 2L);
  // The second list matters on its own: it keeps a redirect from leading to another scheme, such
  // as file.
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  ZTApplyCurlProxy(curl.get(), proxy);
  return curl;
}

void ZTNetworkLog(const char* format, ...) {
  if (!format) return;
  char message[2048];
  va_list args;
  va_start(args, format);
  // Longer messages are cut at 2047 characters plus the closing zero.
  std::vsnprintf(message, sizeof(message), format, args);
  va_end(args);
  // The finished message goes in as an argument, not as the format, so a percent sign from a URL
  // is not read a second time.
  LogPrint(LOG_INFO, "./network", __LINE__, "Network : %s", message);
}

std::string ZTUpperMD5HexOfString(const std::string& text) {
  // 32 digits and the closing zero.
  char hex[33];
  MD5HexString(text.c_str(), hex);
  return hex;
}

std::string ZTMD5HexOfData(const uint8_t* data, size_t length) {
  // No data gives "" and not the MD5 of nothing, so it equals no expected checksum.
  if (!data || length == 0) return "";
  char hex[33];
  MD5Hex(data, length, hex);
  return Lower(hex);
}

std::string ZTNetworkCacheKey(const std::string& url) {
  std::vector<std::string> parts;
  std::string path = URLPath(url);
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    // Empty parts, from a leading or doubled slash, are skipped.
    if (next > pos) parts.push_back(path.substr(pos, next - pos));
    pos = next + 1;
  }
  std::string file = parts.empty() ? "/" : parts.back();
  std::string parent = parts.size() >= 2 ? parts[parts.size() - 2] : "/";
  std::string grandparent = parts.size() >= 3 ? parts[parts.size() - 3] : "";
  return ZTUpperMD5HexOfString(grandparent + "/" + parent + "--" + file);
}

// Asks for the headers alone and returns the length they state. Each failure, and a missing
// length, comes back as 0, which _download treats as unknown; status stays 0 unless an answer
// arrived.
int64_t ZTContentLengthOfURL(const std::string& url, const std::optional<ZTNetworkProxy>& proxy,
                             std::chrono::milliseconds timeout, long* status) {
  if (status) *status = 0;
  if (url.empty()) return 0;
  ZTCurlPtr curl = ZTNewCurl(url, proxy);
  if (!curl) return 0;
  curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  CURLcode code = curl_easy_perform(curl.get());
  if (code != CURLE_OK) {
    ZTNetworkLog("Get content size faild. maybe network broken. (%s)", curl_easy_strerror(code));
    return 0;
  }
  long httpStatus = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &httpStatus);
  if (status) *status = httpStatus;
  if (httpStatus == 0) {
    ZTNetworkLog("Get content size, but no response.");
    return 0;
  }
  // libcurl reports -1 when the server states no length; the check below turns that into 0.
  curl_off_t length = -1;
  curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  // The length of an error page is not the file's.
  if (httpStatus < 200 || httpStatus > 299 || length < 0) length = 0;
  ZTNetworkLog("Get content size:%ld (HTTP %ld)", static_cast<long>(length), httpStatus);
  return length;
}

// ---------------------------------------------------------------------------------------------

ZTNetworkCache& ZTNetworkCache::Inst() {
  static ZTNetworkCache cache;
  return cache;
}

std::string ZTNetworkCache::Folder() {
  std::string folder = ZTApplicationDataFolder() + "/.network_resume";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return folder;
}

// Takes no lock itself: its callers already hold mutex_, and locking it again would deadlock.
std::string ZTNetworkCache::PathLocked(const std::string& url, const char* extension) {
  return Folder() + "/" + ZTNetworkCacheKey(url) + extension;
}

ZTByteBuffer ZTNetworkCache::getCache(const std::string& url) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::ifstream in(PathLocked(url, ".bin"), std::ios::binary);
  if (!in) return {};
  return ZTByteBuffer(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void ZTNetworkCache::saveCache(const ZTByteBuffer& data, const std::string& url) {
  if (data.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  std::string path = PathLocked(url, ".bin");
  // Written beside the target and renamed over it, so the stored file is replaced whole and a
  // failed write leaves the earlier one in place. The inner block closes the stream before the
  // rename.
  std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out) return;
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
}

// The data and its ETag go together: an ETag left behind would be taken to describe the next bytes
// stored.
void ZTNetworkCache::rmCache(const std::string& url) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::error_code ec;
  std::filesystem::remove(PathLocked(url, ".bin"), ec);
  std::filesystem::remove(PathLocked(url, ".etag"), ec);
}

bool ZTNetworkCache::writeAt(const std::string& url, uint64_t offset, const uint8_t* data, size_t length) {
  std::lock_guard<std::mutex> lock(mutex_);
  int fd = ::open(PathLocked(url, ".bin").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // Cuts the file at offset before writing, so no older bytes remain behind the new ones. A file
  // of 5000 bytes written at 4096 with 1000 bytes ends at 5096. The offset should be the count of
  // bytes already stored.
  bool ok = ::ftruncate(fd, static_cast<off_t>(offset)) == 0;
  size_t done = 0;
  while (ok && done < length) {
    // pwrite may take only part of the data, so the loop goes on from what was written; an
    // interrupting signal just repeats the call.
    ssize_t n = ::pwrite(fd, data + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  ::close(fd);
  return ok;
}

std::string ZTNetworkCache::getETag(const std::string& url) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::ifstream in(PathLocked(url, ".etag"));
  std::string etag;
  std::getline(in, etag);
  return etag;
}

void ZTNetworkCache::saveETag(const std::string& url, const std::string& etag) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string path = PathLocked(url, ".etag");
  std::error_code ec;
  // An empty ETag removes the file, so getETag returns "" and no If-Range is sent.
  if (etag.empty()) {
    std::filesystem::remove(path, ec);
    return;
  }
  std::ofstream(path, std::ios::trunc) << etag << "\n";
}

// ---------------------------------------------------------------------------------------------

ZTNetworkRequest::ZTNetworkRequest(std::string url, std::optional<ZTNetworkProxy> proxy,
                                   ZTNetworkRequestDelegate* delegate, std::shared_ptr<void> ud)
    : requestURL(std::move(url)), userData(std::move(ud)), delegate(delegate), currProxy(std::move(proxy)) {}

// Prepares a request for another URL that goes on where this one stands. The buffer is shared, not
// copied, and the known length saves a second probe. restartedFromZero is carried over, so the
// single restart holds across the copies; results such as failed or timeout are not.
std::unique_ptr<ZTNetworkRequest> ZTNetworkRequest::makeShadowCopy(const std::string& url) const {
  auto copy = std::make_unique<ZTNetworkRequest>(url, currProxy, delegate, userData);
  copy->timing = timing;
  copy->fileBytes = fileBytes;
  copy->currData = currData;
  copy->restartedFromZero = restartedFromZero;
  copy->heldBytesAtStart = heldBytesAtStart;
  return copy;
}

// Has to run before _download if earlier bytes are to count. Otherwise the buffer starts empty,
// and the first write cuts the stored file back to nothing.
void ZTNetworkRequest::_load_cache() {
  currData = std::make_shared<ZTByteBuffer>(ZTNetworkCache::Inst().getCache(requestURL));
  heldBytesAtStart = !currData->empty();
}

void ZTNetworkRequest::_rm_cache() { ZTNetworkCache::Inst().rmCache(requestURL); }

void ZTNetworkRequest::DropResumeData() {
  ZTNetworkCache::Inst().rmCache(requestURL);
  // Clears the buffer in place, so a request sharing it sees it empty too.
  if (currData) currData->clear();
  restartedFromZero = true;
}

void ZTNetworkRequest::_download() {
  // A stop before the start ends here without any report.
  if (requestStop) return;
  startDownload = true;
  if (delegate) delegate->downloadStart(this, userData);
  if (!currData) currData = std::make_shared<ZTByteBuffer>();
  // The length is needed up front: it tells when the file is complete, bounds the buffer and is
  // the divisor of the progress.
  if (fileBytes == 0) fileBytes = ZTContentLengthOfURL(requestURL, currProxy, timing.headTimeout);
  if (fileBytes == 0) {
    failed = kZTRequestNoLength;
    return;
  }
  if (static_cast<int64_t>(currData->size()) > fileBytes) {
    // Resume data longer than the file cannot be part of it.
    ZTNetworkLog("resume data longer than the file, starting over");
    DropResumeData();
  }
  if (static_cast<int64_t>(currData->size()) == fileBytes) {
    // Everything is held already; the owner's checks decide whether it is right.
    finished = true;
    return;
  }
  // Set once here and not for each try: afterwards only body bytes move it on, so reconnecting
  // without receiving anything still runs into the idle limit.
  lastActivity_ = Clock::now();
  bool afterShortEnd = false;
  for (;;) {
    TryEnd end = TryDownload(afterShortEnd);
    afterShortEnd = false;
    if (end == TryEnd::kDone) return;
    if (end == TryEnd::kRestartFromZero) {
      // One restart is allowed. If the server refuses again with nothing held, another round would
      // only repeat itself.
      if (restartedFromZero) {
        failed = kZTRequestOpenFailed;
        return;
      }
      ZTNetworkLog("resume data refused by the server, starting over");
      DropResumeData();
    }
    // Tells just the next try that the previous body broke off; a further try without a byte then
    // counts as a read failure.
    afterShortEnd = end == TryEnd::kReconnectAfterShortEnd;
  }
}

// State of one connection, seen by the libcurl callbacks.
struct ZTNetworkRequest::Try {
  ZTNetworkRequest* request = nullptr;
  uint64_t startLength = 0;   // held bytes when the try began
  std::string storedETag;     // the ETag the held bytes came with
  long status = 0;
  std::string contentRange;
  std::string etag;
  bool bodyChecked = false;
  bool refused = false;       // the answer is no data of this file
  bool restart = false;       // the held bytes must go
  // libcurl only reports that a callback ended the transfer; this flag and its neighbours keep the
  // reason for TryDownload.
  bool tooLong = false;
  bool writeFailed = false;
  bool slow = false;
  // Bytes of this connection alone, without those held before; zero separates a dead connection
  // from one that broke off.
  uint64_t received = 0;

  // Decides once, at the first body byte, whether the answer continues the held bytes.
  bool CheckBody() {
    bodyChecked = true;
    ZTByteBuffer& data = *request->currData;
    if (status == 200) {
      if (!data.empty()) {
        ZTNetworkLog("server sent the whole file again, starting over");
        // A 200 body begins at byte 0, so appending it to held bytes would corrupt the file. The
        // transfer itself goes on, and this does not use up the one restart.
        data.clear();
        ZTNetworkCache::Inst().rmCache(request->requestURL);
      }
    } else if (status == 206) {
      unsigned long long first = 0;
      // With 4096 bytes held, "bytes 4096-9999/10000" fits, while "bytes 0-9999/10000" or a
      // missing header is refused.
      if (std::sscanf(contentRange.c_str(), "bytes %llu-", &first) != 1 || first != startLength) {
        ZTNetworkLog("range answer does not start at %llu: %s", static_cast<unsigned long long>(startLength),
                     contentRange.c_str());
        refused = true;
        return false;
      }
      // Catches a server that answers 206 without honouring If-Range. The comparison needs both
      // ETags; with one missing the range is accepted.
      if (!storedETag.empty() && !etag.empty() && etag != storedETag) {
        ZTNetworkLog("file changed on the server, starting over");
        restart = true;
        return false;
      }
    } else {
      // 416 means that the requested range does not exist, so the held bytes are at fault and a
      // start from zero may help. With other statuses, such as 404, it would not.
      if (status == 416) restart = true;
      else refused = true;
      return false;
    }
    if (!etag.empty()) ZTNetworkCache::Inst().saveETag(request->requestURL, etag);
    return true;
  }

  // Called for each header line, the status line included. It must return the full size, as
  // libcurl treats a different count as an error.
  static size_t OnHeader(char* buffer, size_t size, size_t count, void* self) {
    Try* t = static_cast<Try*>(self);
    std::string line(buffer, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
      // A new answer (after a redirect or a proxy's CONNECT): forget the previous one's headers.
      t->status = 0;
      t->contentRange.clear();
      t->etag.clear();
      size_t space = line.find(' ');
      // "HTTP/1.1 206 Partial Content" gives 206: strtol stops at the blank after the number.
      if (space != std::string::npos) t->status = std::strtol(line.c_str() + space + 1, nullptr, 10);
      return size * count;
    }
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      // Header names are case-insensitive, so the name is lowered; the value keeps its case,
      // because ETags are compared exactly.
      std::string name = Lower(line.substr(0, colon));
      std::string value = Trim(line.substr(colon + 1));
      if (name == "content-range") t->contentRange = value;
      else if (name == "etag") t->etag = value;
    }
    return size * count;
  }

  static size_t OnBody(char* buffer, size_t size, size_t count, void* self) {
    Try* t = static_cast<Try*>(self);
    size_t length = size * count;
    ZTNetworkRequest* r = t->request;
    if (!t->bodyChecked && !t->CheckBody()) return 0;  // 0 ends the transfer
    ZTByteBuffer& data = *r->currData;
    // Checked before appending, so the buffer never outgrows the file: with 9000 of 10000 bytes
    // held, a piece of 1000 fits and one of 1001 ends the transfer.
    if (static_cast<int64_t>(data.size() + length) > r->fileBytes) {
      t->tooLong = true;
      return 0;
    }
    // The size before the insert is where this piece begins, in the buffer and in the stored file
    // alike.
    uint64_t offset = data.size();
    data.insert(data.end(), reinterpret_cast<uint8_t*>(buffer), reinterpret_cast<uint8_t*>(buffer) + length);
    if (!ZTNetworkCache::Inst().writeAt(r->requestURL, offset, data.data() + offset, length)) {
      t->writeFailed = true;  // the download goes on; only resuming suffers
    }
    t->received += length;
    if (length > 0) r->lastActivity_ = Clock::now();
    return length;
  }

  // libcurl calls this regularly even while no data flows, which is how a stop or a stall gets
  // noticed. A result other than 0 aborts the transfer.
  static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    Try* t = static_cast<Try*>(self);
    ZTNetworkRequest* r = t->request;
    if (r->requestStop) return 1;
    auto now = Clock::now();
    if (now - r->lastActivity_ > r->timing.idleLimit) {
      r->timeout = true;
      return 1;
    }
    int64_t length = static_cast<int64_t>(r->currData->size());
    if (now - r->speedStartFlag_ < r->timing.progressInterval) return 0;
    r->currSpeed = (length - r->speedStartBytes_) / Seconds(now - r->speedStartFlag_);
    // Held bytes count as well: a download resumed at 2500 of 10000 bytes starts near 25 percent.
    if (r->delegate) r->delegate->downloadUpdate(r, r->userData, 100.0 * length / r->fileBytes);
    r->speedStartFlag_ = now;
    r->speedStartBytes_ = length;
    // Reached only when a report was due, so the speed is judged at the first report after the
    // window has passed.
    if (now - r->speedCheckFlag_ < r->timing.speedWindow) return 0;
    double rate = (length - r->speedCheckBytes_) / Seconds(now - r->speedCheckFlag_);
    r->speedCheckFlag_ = now;
    r->speedCheckBytes_ = length;
    if (rate < r->timing.speedFloorBytesPerSecond) {
      // Too slow is no failure: TryDownload answers with a reconnect that keeps the bytes.
      t->slow = true;
      return 1;
    }
    return 0;
  }
};

ZTNetworkRequest::TryEnd ZTNetworkRequest::TryDownload(bool afterShortEnd) {
  Try t;
  t.request = this;
  t.startLength = currData->size();
  // Read only when bytes are held, since an ETag without its bytes has nothing to vouch for.
  if (!currData->empty()) t.storedETag = ZTNetworkCache::Inst().getETag(requestURL);
  ZTCurlPtr curl = ZTNewCurl(requestURL, currProxy);
  if (!curl) {
    failed = kZTRequestOpenFailed;
    return TryEnd::kDone;
  }
  ZTCurlListPtr headers;
  if (t.startLength > 0) {
    // With 4096 bytes held this asks for "bytes=4096-", the first missing byte to the end.
    std::string range = "Range: bytes=" + std::to_string(t.startLength) + "-";
    // Appending returns the head of the same list, so the pointer gives up ownership first;
    // otherwise reset would free a list still in use.
    headers.reset(curl_slist_append(headers.release(), range.c_str()));
    if (!t.storedETag.empty()) {
      // Asks for the range only if the file is unchanged, and for the whole file otherwise.
      // CheckBody handles both answers, 206 and 200.
      std::string ifRange = "If-Range: " + t.storedETag;
      headers.reset(curl_slist_append(headers.release(), ifRange.c_str()));
    }
  }
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
  // Limits connecting only. No limit is set on the whole transfer, as large files may take long;
  // OnProgress watches for stalls instead.
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timing.connectTimeout.count()));
  curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, &Try::OnHeader);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &Try::OnBody);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &t);
  // The progress callback is off by default, and without it stop, idle limit and speed check would
  // not work.
  curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, &Try::OnProgress);
  curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &t);

  auto now = Clock::now();
  // Each connection is measured afresh, so a slow predecessor does not count against it.
  speedStartFlag_ = speedCheckFlag_ = now;
  speedStartBytes_ = speedCheckBytes_ = static_cast<int64_t>(currData->size());
  if (requestStop) return TryEnd::kDone;
  CURLcode code = curl_easy_perform(curl.get());
  if (t.writeFailed) ZTNetworkLog("resume data could not be written");
  if (!t.bodyChecked && t.status != 0) {
    // An answer without a body byte: judged by its status alone.
    if (t.status == 416) t.restart = true;
    else if (t.status < 200 || t.status > 299) t.refused = true;
  }

  // Judged before all errors: once every byte is held, a late connection error or stop no longer
  // matters.
  if (static_cast<int64_t>(currData->size()) == fileBytes) {
    finished = true;
    return TryEnd::kDone;
  }
  // Sets neither finished nor failed; the caller tells these ends by their own flags.
  if (requestStop || timeout) return TryEnd::kDone;
  if (t.tooLong) {
    ZTNetworkLog("body longer than %lld bytes", static_cast<long long>(fileBytes));
    failed = kZTRequestReadFailed;
    return TryEnd::kDone;
  }
  if (t.restart) return TryEnd::kRestartFromZero;
  if (t.refused) {
    ZTNetworkLog("no file data from %s (HTTP %ld)", requestURL.c_str(), t.status);
    failed = kZTRequestOpenFailed;
    return TryEnd::kDone;
  }
  if (t.slow) return TryEnd::kReconnect;
  // Nothing arrived: after a broken-off body this is a read failure, and without a connection or
  // an answer an open failure. An accepted answer with an empty body falls to the next check.
  if (t.received == 0 && (afterShortEnd || code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST ||
                          code == CURLE_COULDNT_RESOLVE_PROXY || t.status == 0)) {
    ZTNetworkLog("transfer failed: %s", curl_easy_strerror(code));
    failed = afterShortEnd ? kZTRequestReadFailed : kZTRequestOpenFailed;
    return TryEnd::kDone;
  }
  if (t.received == 0) {
    failed = kZTRequestReadFailed;
    return TryEnd::kDone;
  }
  // The body ended short of the length (a dropped connection): go on from the held bytes.
  ZTNetworkLog("transfer ended at %zu of %lld bytes (%s), reconnecting", currData->size(),
               static_cast<long long>(fileBytes), curl_easy_strerror(code));
  // Repeats as long as each connection brings at least one byte; the first that brings none ends
  // the download through the checks above.
  return TryEnd::kReconnectAfterShortEnd;
}
