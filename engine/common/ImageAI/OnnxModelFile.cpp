/*
 * Serves the bytes of one ONNX file from a buffer filled on first demand. Every path is built from
 * a name that has passed IsPlainModelFileName, and both GetModelFile forms end in the indexed one,
 * which does the locking and reading. The bytes it returns point into the buffer, so they are
 * valid only while this object lives.
 */
#include "common/ImageAI/OnnxModelFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <filesystem>

#include "Base/LogSink.h"
#include "Base/StringUtils.h"
#include "fs/FileSystem.h"

// A zero character is refused because c_str() would end the path there. ".." is refused anywhere,
// so "a..b" fails too.
bool IsPlainModelFileName(const std::string& name) {
  return !name.empty() && name.front() != '.' && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find("..") == std::string::npos &&
         name.find('\0') == std::string::npos;
}

OnnxModelFile::OnnxModelFile(const std::string& modelKey) : ModelFile(modelKey), fileName(modelKey) {}

bool OnnxModelFile::IsValid() { return IsPlainModelFileName(fileName); }

std::vector<std::string> OnnxModelFile::GetFileNames() { return {fileName}; }

ModelFile::Bytes OnnxModelFile::GetModelFile(const std::string& /*name*/) { return GetModelFile(uint64_t{0}); }

std::string OnnxModelFile::FilePath() const {
  if (!IsPlainModelFileName(fileName)) return {};
  return JoinPath(JoinPath(BundlePath(), "TempModels", "/"), fileName, "/") + ".onnx";
}

namespace {

// Closes a descriptor on every way out.
struct FileDescriptor {
  int fd = -1;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

ModelFile::Bytes OnnxModelFile::GetModelFile(uint64_t /*index*/) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A failed read leaves buffer empty, so a later call tries the disk again.
  if (!buffer.empty()) return {buffer.data(), buffer.size()};
  if (!IsPlainModelFileName(fileName)) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "OnnxModelFile: invalid model key.");
    return {nullptr, 0};
  }
  std::string path = FilePath();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "OnnxModelFile is not exist.");
    return {nullptr, 0};
  }
  // Non-blocking, so that a FIFO in the folder cannot stall the loader; only regular files are read.
  FileDescriptor file;
  file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat info {};
  // fstat asks about the opened descriptor, not the path, so the size and type belong to the very
  // file that is read below.
  if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Can't open OnnxModelFile.");
    return {nullptr, 0};
  }
  std::vector<uint8_t> contents;
  try {
    contents.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < contents.size()) {
      ssize_t n = ::read(file.fd, contents.data() + done, contents.size() - done);
      // A signal can interrupt read before it delivers anything; that is no error and the same
      // range is asked for again.
      if (n < 0 && errno == EINTR) continue;
      // A file that shrank while read is as bad as a read error.
      if (n <= 0) throw std::runtime_error("short read");
      done += static_cast<size_t>(n);
    }
  } catch (const std::exception&) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "OnnxModelFile reading failed.");
    return {nullptr, 0};
  }
  if (contents.empty()) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "OnnxModelFile is empty.");
    return {nullptr, 0};
  }
  // Stored only when complete, because a non-empty buffer is what marks the file as read.
  buffer = std::move(contents);
  return {buffer.data(), buffer.size()};
}
