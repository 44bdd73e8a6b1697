#pragma once
// ZTProxyTester: can a page be reached through the configured proxy? A HEAD request answered
// with 2xx or 3xx within the time limit passes (200); anything else, an authentication page of
// the proxy included, fails (404).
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

// The final HTTP status of a HEAD request without following redirects; 0 without an answer.
long ZTHeadStatusOfURL(const std::string& url, const std::optional<ZTNetworkProxy>& proxy,
                       std::chrono::milliseconds timeout);
// 2xx or 3xx through the proxy of the current settings.
bool ZTURLIsReachable(const std::string& url, std::chrono::milliseconds timeout = std::chrono::seconds(30));

class ZTProxyTester {
 public:
  static ZTProxyTester& sharedTester();
  ~ZTProxyTester();

  void testURL(const std::string& url, std::function<void(int)> result);
  void setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

 private:
  ZTProxyTester();

  std::chrono::milliseconds timeout_{30000};
  std::unique_ptr<DispatchQueue> queue_;
};
