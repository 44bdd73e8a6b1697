#pragma once
// The folder for a test's Unix socket at FOLDER + TAIL. A socket's address holds 107 bytes: when the
// preferred folder is too deep for that (a long TMPDIR), a short one of its own under /tmp instead,
// removed with everything in it at the end of the scope.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

class SocketFolder {
 public:
  SocketFolder(std::string preferred, const std::string& tail) : path_(std::move(preferred)) {
    if (path_.size() + tail.size() < 100) return;
    char shortFolder[] = "/tmp/zentiq-socket-XXXXXX";
    if (mkdtemp(shortFolder) == nullptr) return;  // the socket's own error says why
    path_ = shortFolder;
    owned_ = true;
  }
  ~SocketFolder() {
    std::error_code ignored;
    if (owned_) std::filesystem::remove_all(path_, ignored);
  }
  SocketFolder(const SocketFolder&) = delete;
  SocketFolder& operator=(const SocketFolder&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  bool owned_ = false;
};
