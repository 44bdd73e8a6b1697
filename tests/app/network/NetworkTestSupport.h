#pragma once
// Shared pieces of the network tests: a private application data folder, short time limits,
// file bodies with their MD5, a recording manager callback, and ports that refuse or never answer.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dispatch/Dispatch.h"
#include "network/ZTNetworkMgr.h"
#include "support/TempFolder.h"
#include "support/TestHttpServer.h"

// Points the application data folder (and so the resume store) into a temporary folder for the
// test's life, and restores the environment afterwards.
class ScopedDataHome {
 public:
  ScopedDataHome() {
    const char* old = std::getenv("XDG_DATA_HOME");
    if (old) old_ = old;
    setenv("XDG_DATA_HOME", folder_.Path().c_str(), 1);
  }
  ~ScopedDataHome() {
    if (old_) setenv("XDG_DATA_HOME", old_->c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
  }
  const TempFolder& Folder() const { return folder_; }

 private:
  TempFolder folder_;
  std::optional<std::string> old_;
};

inline ZTNetworkTiming FastTiming() {
  ZTNetworkTiming timing;
  timing.speedWindow = std::chrono::milliseconds(400);
  timing.idleLimit = std::chrono::milliseconds(1500);
  timing.progressInterval = std::chrono::milliseconds(100);
  timing.headTimeout = std::chrono::milliseconds(3000);
  timing.connectTimeout = std::chrono::milliseconds(3000);
  return timing;
}

// Deterministic bytes that differ at every offset that matters to a range.
inline std::string Body(size_t size, unsigned seed = 1) {
  std::string body(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (auto& c : body) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return body;
}

inline std::string MD5Of(const std::string& s) {
  return ZTMD5HexOfData(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Records the manager's reports as text lines, "start", "update 100", "failed -10005",
// "finished <file>", each prefixed by the tag's text.
class RecordingCallback : public ZTNetworkMgrDelegate {
 public:
  static std::shared_ptr<void> Tag(const std::string& name) { return std::make_shared<std::string>(name); }

  void downloadStart(ZTNetworkMgr*, const std::shared_ptr<void>& ud) override { Add(ud, "start"); }
  // The transfer's own progress may reach 100 before the manager's final report, when a report
  // falls between the last bytes and the end (a loaded machine): one line for the row at 100 %.
  void downloadUpdate(ZTNetworkMgr*, const std::shared_ptr<void>& ud, double progress) override {
    if (progress < 100) return;
    const std::string tag = ud ? *static_cast<std::string*>(ud.get()) : "-";
    const std::vector<std::string> seen = Of(tag);
    if (seen.empty() || seen.back() != "update 100") Add(ud, "update 100");
  }
  void downloadFailed(ZTNetworkMgr*, const std::shared_ptr<void>& ud, const ZTNetworkError& error) override {
    Add(ud, "failed " + std::to_string(error.code));
  }
  void downloadFinished(ZTNetworkMgr*, const std::shared_ptr<void>& ud, const std::string&) override {
    Add(ud, "finished");
  }

  std::vector<std::string> Lines() const { return lines_; }
  // Lines of one tag without its prefix.
  std::vector<std::string> Of(const std::string& tag) const {
    std::vector<std::string> out;
    for (auto& l : lines_)
      if (l.rfind(tag + ": ", 0) == 0) out.push_back(l.substr(tag.size() + 2));
    return out;
  }
  size_t Ends() const {
    size_t n = 0;
    for (auto& l : lines_)
      if (l.find(": failed") != std::string::npos || l.find(": finished") != std::string::npos) ++n;
    return n;
  }

 private:
  void Add(const std::shared_ptr<void>& ud, const std::string& what) {
    std::string tag = ud ? *static_cast<std::string*>(ud.get()) : "-";
    lines_.push_back(tag + ": " + what);
  }
  std::vector<std::string> lines_;  // main queue only
};

namespace testnet {

// A port of 127.0.0.1 that was free a moment ago: bound and closed again, so a connection to it
// is refused.
inline int ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace testnet
