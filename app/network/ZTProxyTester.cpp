#include "network/ZTProxyTester.h"

#include "dispatch/Dispatch.h"
#include "model_mgr/ZTModelHelper.h"
#include "network/ZTCurl.h"
#include "network/ZTNetworkRequest.h"

long ZTHeadStatusOfURL(const std::string& url, const std::optional<ZTNetworkProxy>& proxy,
                       std::chrono::milliseconds timeout) {
  ZTCurlPtr curl = ZTNewCurl(url, proxy);
  if (!curl) return 0;
  curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  CURLcode code = curl_easy_perform(curl.get());
  long status = 0;
  if (code == CURLE_OK) curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  else ZTNetworkLog("proxy test: %s", curl_easy_strerror(code));
  return status;
}

bool ZTURLIsReachable(const std::string& url, std::chrono::milliseconds timeout) {
  long status = ZTHeadStatusOfURL(url, ZTModelHelper::defaultHelper().GetProxyValue(), timeout);
  return status >= 200 && status <= 399;
}

ZTProxyTester& ZTProxyTester::sharedTester() {
  static ZTProxyTester tester;
  return tester;
}

ZTProxyTester::ZTProxyTester() : queue_(std::make_unique<DispatchQueue>("ZTProxyTester")) {}

ZTProxyTester::~ZTProxyTester() = default;

void ZTProxyTester::testURL(const std::string& url, std::function<void(int)> result) {
  auto timeout = timeout_;
  queue_->Async([url, result = std::move(result), timeout] {
    int code = ZTURLIsReachable(url, timeout) ? 200 : 404;
    if (result) result(code);
  });
}
