#pragma once
// ZTProxyTester: can a page be reached through the configured proxy? A HEAD request answered
// with 2xx or 3xx within the time limit passes (code 200); anything else fails (code 404), and
// the result says why in terms a user can act on: a refused connection, no answer in time, an
// answer that is not a success (a proxy's request for credentials among them), or another
// failure with libcurl's text.
//
// Threads: testURL runs the request on the tester's own worker ("ZTProxyTester") and calls the
// result there, not on the main thread.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "network/ZTNetworkProxy.h"

class DispatchQueue;

enum class ZTProxyTestOutcome {
  kReached,   // 2xx or 3xx
  kRefused,   // the proxy, or the server behind it, refused the connection
  kTimedOut,  // no answer within the time limit
  kRejected,  // an answer that is no success: httpStatus holds it
  kFailed,    // anything else: detail holds libcurl's text
};

struct ZTProxyTestResult {
  ZTProxyTestOutcome outcome = ZTProxyTestOutcome::kFailed;
  // 200 when reached, else 404.
  int code() const { return outcome == ZTProxyTestOutcome::kReached ? 200 : 404; }
  long httpStatus = 0;
  std::string address;  // "host:port" that refused, when known
  std::string detail;
};

// A HEAD request without following redirects, through the proxy when one is given.
ZTProxyTestResult ZTHeadTestOfURL(const std::string& url, const std::optional<ZTNetworkProxy>& proxy,
                                  std::chrono::milliseconds timeout);
// 2xx or 3xx through the proxy of the current settings.
bool ZTURLIsReachable(const std::string& url, std::chrono::milliseconds timeout = std::chrono::seconds(30));

class ZTProxyTester {
 public:
  static ZTProxyTester& sharedTester();
  ~ZTProxyTester();

  // Through the proxy of the current settings.
  void testURL(const std::string& url, std::function<void(const ZTProxyTestResult&)> result);
  void setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

 private:
  ZTProxyTester();

  std::chrono::milliseconds timeout_{30000};
  std::unique_ptr<DispatchQueue> queue_;
};
