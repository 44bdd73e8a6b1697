/*
 * Sends one bodiless request through libcurl and sorts the result into an outcome, adding the
 * refusing address or the HTTP status where it is known. ZTURLIsReachable does this on the calling
 * thread and blocks it, while testURL queues the same work on the tester's worker. Both look up
 * the proxy setting when the request is about to run.
 */
#include "network/ZTProxyTester.h"

#include <cerrno>

#include "dispatch/Dispatch.h"
#include "model_mgr/ZTModelHelper.h"
#include "network/ZTCurl.h"
#include "network/ZTNetworkRequest.h"

namespace {

// "host:port" of a URL, the scheme's port when it names none; "" when unreadable.
std::string HostAndPort(const std::string& url) {
  CURLU* parsed = curl_url();
  if (!parsed) return {};
  std::string result;
  char* host = nullptr;
  char* port = nullptr;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK)
    result = std::string(host) + ":" + port;
  // A successful curl_url_get hands its string to the caller; one still null after a failed step
  // may be passed to curl_free as well.
  curl_free(host);
  curl_free(port);
  curl_url_cleanup(parsed);
  return result;
}

}  // namespace

ZTProxyTestResult ZTHeadTestOfURL(const std::string& url, const std::optional<ZTNetworkProxy>& proxy,
                                  std::chrono::milliseconds timeout) {
  ZTProxyTestResult result;
  ZTCurlPtr curl = ZTNewCurl(url, proxy);
  if (!curl) {
    result.detail = "the request could not be made";
    return result;
  }
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L);
  // A redirect is an answer in itself: a 302 ends the test here and counts as reached.
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  const CURLcode code = curl_easy_perform(curl.get());
  long status = 0;
  long connectStatus = 0;  // the proxy's answer to CONNECT, for https through an HTTP proxy
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(curl.get(), CURLINFO_HTTP_CONNECTCODE, &connectStatus);
  if (code == CURLE_OK) {
    result.httpStatus = status;
    // Over plain HTTP a proxy's 407 arrives here as the status and gives kRejected, so code() is
    // 404.
    const bool reached = status >= 200 && status <= 399;
    result.outcome = reached ? ZTProxyTestOutcome::kReached : ZTProxyTestOutcome::kRejected;
    return result;
  }
  ZTNetworkLog("proxy test: %s", error[0] ? error : curl_easy_strerror(code));
  result.detail = error[0] ? error : curl_easy_strerror(code);
  long osError = 0;
  long proxyError = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_OS_ERRNO, &osError);
  curl_easy_getinfo(curl.get(), CURLINFO_PROXY_ERROR, &proxyError);
  const bool viaProxy = proxy && proxy->AnyEnabled();
  // The outcome starts as kFailed, so an error that matches no branch keeps that value together
  // with the detail text.
  if (code == CURLE_OPERATION_TIMEDOUT) {
    result.outcome = ZTProxyTestOutcome::kTimedOut;
  } else if (code == CURLE_COULDNT_CONNECT && osError == ECONNREFUSED) {
    // The first connection is the proxy's when there is one.
    result.outcome = ZTProxyTestOutcome::kRefused;
    result.address = HostAndPort(viaProxy ? proxy->ProxyURL() : url);
  } else if (code == CURLE_PROXY && proxyError == CURLPX_REPLY_CONNECTION_REFUSED) {
    // The proxy itself was reached and reports that the target refused, so the address comes from
    // the URL, not from the proxy.
    result.outcome = ZTProxyTestOutcome::kRefused;
    result.address = HostAndPort(url);
  } else if (connectStatus >= 300) {
    // A CONNECT answered with 407, for example, makes the transfer fail, so the proxy's status is
    // reported in place of the server's.
    result.outcome = ZTProxyTestOutcome::kRejected;
    result.httpStatus = connectStatus;
  }
  return result;
}

bool ZTURLIsReachable(const std::string& url, std::chrono::milliseconds timeout) {
  return ZTHeadTestOfURL(url, ZTModelHelper::defaultHelper().GetProxyValue(), timeout).code() == 200;
}

ZTProxyTester& ZTProxyTester::sharedTester() {
  static ZTProxyTester tester;
  return tester;
}

ZTProxyTester::ZTProxyTester() : queue_(std::make_unique<DispatchQueue>("ZTProxyTester")) {}

// Defined here because the header only forward-declares DispatchQueue, and unique_ptr needs the
// complete type to delete it.
ZTProxyTester::~ZTProxyTester() = default;

void ZTProxyTester::testURL(const std::string& url, std::function<void(const ZTProxyTestResult&)> result) {
  // Copied on the calling thread, so a later setTimeout affects only tests queued after it and the
  // worker never reads the member.
  auto timeout = timeout_;
  queue_->Async([url, result = std::move(result), timeout] {
    const ZTProxyTestResult answer = ZTHeadTestOfURL(url, ZTModelHelper::defaultHelper().GetProxyValue(), timeout);
    if (result) result(answer);
  });
}
