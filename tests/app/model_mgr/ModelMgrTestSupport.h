#pragma once
// Model packages for the model-manager tests, enciphered with a key file of the test's own.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <atomic>
#include <cstdlib>
#include <iterator>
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

  // Packs bytes as the one file of a package at path.
  void PackAt(const std::filesystem::path& at, const std::string& bytes) const {
    Pack("model.onnx", bytes, at.parent_path().string(), at.filename().string());
  }

 private:
  TempFolder folder_;
  std::string path_;
  ScopedEnv env_;
};

// What a model file holds: the one file a package of this installation's key carries, or the
// file's own bytes for anything else.
inline std::string ModelContent(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.compare(0, sizeof(kPackageMagic), std::string(kPackageMagic, sizeof(kPackageMagic))) != 0) return bytes;
  auto task = std::make_shared<LzmaTask>(path, "", LzmaTask::DECOMPRESS);
  std::atomic<uint64_t> counter{0};
  std::shared_ptr<LzmaData> data;
  const int maxThreads = 2;
  LzmaThread thread;
  thread.StartToMemory(task, &counter, data, &maxThreads);
  thread.Join();
  if (!thread.Error().empty() || !data || data->count != 1 || !data->files[0]) return bytes;
  const LzmaFileData& file = *data->files[0];
  return file.size == 0 ? std::string() : std::string(reinterpret_cast<const char*>(file.data.get()), file.size);
}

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
