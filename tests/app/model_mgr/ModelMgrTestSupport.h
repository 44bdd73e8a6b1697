#pragma once
// Model packages for the model-manager tests, enciphered with a key file of the test's own.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ModelPackage/LzmaTask.h"
#include "ModelPackage/LzmaThread.h"
#include "ModelPackage/ResourcePackage.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

inline void WriteText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A key file of the test's own, named by ZENTIQ_PACKAGE_KEY_FILE for the scope.
class ScopedPackageKey {
 public:
  ScopedPackageKey() : path_(folder_ / "package.key"), env_("ZENTIQ_PACKAGE_KEY_FILE", path_) {
    CreatePackageKeyFile(path_);
  }
  // Packs one file named entryName holding bytes into outputFolder/<packageName>, as the
  // download servers hold them (no extension).
  void Pack(const std::string& entryName, const std::string& bytes, const std::string& outputFolder,
            const std::string& packageName) const {
    TempFolder work;
    WriteText(work / entryName, bytes);
    auto task = std::make_shared<LzmaTask>(std::vector<std::string>{work / entryName}, work.Path(), "pkg");
    task->SetBaseFolder(work.Path());
    LzmaThread thread;
    thread.SetWrapKeys(LoadPackageWrapKeys(path_));
    int maxThreads = 2;
    thread.Start(task, &maxThreads);
    thread.Join();
    ASSERT_EQ(thread.Error(), "");
    std::filesystem::create_directories(outputFolder);
    std::filesystem::copy_file(work / "pkg.brp", outputFolder + "/" + packageName,
                               std::filesystem::copy_options::overwrite_existing);
  }

 private:
  TempFolder folder_;
  std::string path_;
  ScopedEnv env_;
};

// The file or folder kept immutable (neither renamed, nor removed, nor written into) for the scope;
// ok() is false with the reason in why() when the file system or the account refuses it.
class ScopedImmutable {
 public:
  explicit ScopedImmutable(const std::string& path) : path_(path) { Set(true); }
  ~ScopedImmutable() {
    if (ok_) Set(false);
  }
  bool ok() const { return ok_; }
  const std::string& why() const { return why_; }

 private:
  void Set(bool on) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    int flags = 0;
    if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
      why_ = std::string("cannot read the file's flags: ") + std::strerror(errno);
    } else {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) {
        why_ = std::string("the immutable flag is refused here: ") + std::strerror(errno);
      } else {
        ok_ = on;
      }
    }
    if (fd >= 0) ::close(fd);
  }

  std::string path_;
  bool ok_ = false;
  std::string why_;
};
