/*
 * Wraps one stdio stream per File object, with path, size, copy and move helpers beside it. Open
 * creates the stream and Close releases it. Reads and writes that accept a closed file put a
 * FileHandle on the stack, which opens the file and closes it when the scope ends, also when an
 * exception leaves it. Size opens and closes a closed file by itself. The path helpers work on
 * text alone, while the existence and size checks ask stat.
 */
#include "Base/FileOperations.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "fs/FileSystem.h"

namespace FileOperations {

File::File(const std::string& path, const std::string& mode) : path_(path), mode_(mode) {}

File::~File() { Close(); }

File::File(const File& other) : path_(other.path_), mode_(other.mode_) {}

File& File::operator=(const File& other) {
  if (this != &other) {
    Close();
    path_ = other.path_;
    mode_ = other.mode_;
  }
  return *this;
}

File::File(File&& other) noexcept
    : path_(std::move(other.path_)), mode_(std::move(other.mode_)), stream_(other.stream_) {
  // The source must forget the stream, or its destructor would close the one this object now owns.
  other.stream_ = nullptr;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    path_ = std::move(other.path_);
    mode_ = std::move(other.mode_);
    stream_ = other.stream_;
    other.stream_ = nullptr;
  }
  return *this;
}

File& File::Open(const std::string& path, const std::string& mode) {
  Close();
  path_ = path;
  mode_ = mode;
  return Open();
}

File& File::Open() {
  Close();
  stream_ = std::fopen(path_.c_str(), mode_.c_str());
  if (stream_ == nullptr) throw FileException(path_, LastSystemError(), "Open", __FILE__, __LINE__);
  return *this;
}

// The destructor, both assignments and both Open overloads call this without checking the state,
// so it must accept a closed file. Clearing the pointer keeps a second call from closing the
// stream twice.
void File::Close() {
  if (stream_ == nullptr) return;
  std::fflush(stream_);
  std::fclose(stream_);
  stream_ = nullptr;
}

int64_t File::Size() {
  int64_t size = -1;
  if (stream_ != nullptr) {
    off_t position = ftello(stream_);
    if (position < 0) throw FileException(path_, LastSystemError(), "Size", __FILE__, __LINE__);
    if (fseeko(stream_, 0, SEEK_END) != 0) throw FileException(path_, LastSystemError(), "Size", __FILE__, __LINE__);
    size = ftello(stream_);
    // The error number is taken now because the seek back may overwrite it. That seek comes before
    // the check of size, so a failed ftello still leaves the caller's position restored.
    int tellError = LastSystemError();
    if (fseeko(stream_, position, SEEK_SET) != 0)
      throw FileException(path_, LastSystemError(), "Size", __FILE__, __LINE__);
    if (size < 0) throw FileException(path_, tellError, "Size", __FILE__, __LINE__);
    return size;
  }
  Open();
  if (fseeko(stream_, 0, SEEK_END) != 0) {
    // Saved before Close, whose flush and fclose can change the error number.
    int error = LastSystemError();
    Close();
    throw FileException(path_, error, "Size", __FILE__, __LINE__);
  }
  size = ftello(stream_);
  int tellError = LastSystemError();
  Close();
  if (size < 0) throw FileException(path_, tellError, "Size", __FILE__, __LINE__);
  return size;
}

bool File::Seek(int mode, int64_t offset) {
  if (stream_ == nullptr) return false;
  int whence;
  switch (mode) {
    case 0: whence = SEEK_SET; break;
    case 1: whence = SEEK_CUR; break;
    case 2: whence = SEEK_END; break;
    default: throw FileException(path_, "seek mode exception", "Seek", __FILE__, __LINE__);
  }
  return fseeko(stream_, static_cast<off_t>(offset), whence) == 0;
}

int64_t File::Tell() { return stream_ != nullptr ? static_cast<int64_t>(ftello(stream_)) : -1; }

bool File::ReadLine(std::string& line) {
  if (stream_ == nullptr) return false;
  char buffer[1024];
  if (std::fgets(buffer, sizeof buffer, stream_) == nullptr) return false;
  line.assign(buffer);
  return true;
}

bool File::WriteString(const std::string& text, bool flush) {
  if (stream_ == nullptr) return false;
  if (std::fputs(text.c_str(), stream_) < 0) return false;
  if (text.empty() || text.back() != '\n') std::fputc('\n', stream_);
  if (flush) std::fflush(stream_);
  return true;
}

// Reads the file as one element of size bytes, so count stays 1 only if each byte arrived: when 9
// of 10 bytes can be read, 9 / 10 gives 0 and the call throws. A closed file is opened twice, once
// by Size and once by Read.
std::unique_ptr<char[]> File::ReadAll() {
  int64_t size = Size();
  if (size == 0) return nullptr;
  size_t count = 1;
  std::unique_ptr<char[]> data = Read(static_cast<size_t>(size), count);
  if (count != 1) throw FileException(path_, "Failed to read file", "ReadAll", __FILE__, __LINE__);
  return data;
}

std::unique_ptr<char[]> File::Read(size_t elementSize, size_t& count) {
  if (elementSize == 0 || count == 0) return nullptr;
  // An overflowing request would allocate too little for what fread writes.
  if (count > (std::numeric_limits<size_t>::max() - 1) / elementSize) {
    count = 0;
    return nullptr;
  }
  FileHandle handle;
  handle.OpenFile(this);
  size_t bytes = elementSize * count;
  // One extra byte holds the terminator; the check above takes 1 off the maximum so that this sum
  // cannot wrap.
  std::unique_ptr<char[]> data(new char[bytes + 1]);
  size_t read = std::fread(data.get(), 1, bytes, stream_);
  // Integer division drops a partial last element. With elementSize 4 and count 3, 10 bytes read
  // give count 2, and the zero goes to index 8, over the first of the two leftover bytes.
  count = read / elementSize;
  if (count == 0) return nullptr;
  data[count * elementSize] = '\0';
  return data;
}

size_t File::ReadInto(void* destination, size_t elementSize, size_t& count) {
  FileHandle handle;
  handle.OpenFile(this);
  if (elementSize == 0 || count == 0) return 0;
  count = std::fread(destination, elementSize, count, stream_);
  return count;
}

size_t File::Write(const void* data, size_t elementSize, size_t count) {
  if (stream_ == nullptr) throw FileException(path_, "no file open", "Write", __FILE__, __LINE__);
  size_t written = std::fwrite(data, elementSize, count, stream_);
  if (written < count) throw FileException(path_, "Failed to write file", "Write", __FILE__, __LINE__);
  return written;
}

// For a closed file the stored mode decides what happens to existing content: a "w" mode empties
// it when the guard opens the file, "r+" keeps it and overwrites from the start.
void File::OpenAndWrite(const void* data, size_t elementSize, size_t count) {
  FileHandle handle;
  handle.OpenFile(this);
  Write(data, elementSize, count);
}

void File::Append(const void* data, size_t elementSize, size_t count) {
  FileHandle handle;
  handle.OpenFile(this);
  Seek(2, 0);
  Write(data, elementSize, count);
}

void File::Truncate(int64_t length) {
  if (stream_ == nullptr) throw FileException(path_, "no file open", "Truncate", __FILE__, __LINE__);
  int fd = fileno(stream_);
  if (fd < 0) throw FileException(path_, LastSystemError(), "Truncate", __FILE__, __LINE__);
  if (ftruncate(fd, static_cast<off_t>(length)) != 0)
    throw FileException(path_, LastSystemError(), "Truncate", __FILE__, __LINE__);
}

bool File::Sync() {
  if (stream_ == nullptr) return false;
  // fsync covers only what the kernel has received, so stdio's own buffer has to be passed on
  // first.
  if (std::fflush(stream_) != 0) return false;
  int fd = fileno(stream_);
  if (fd < 0) return false;
  // fsync reaches the device here; there is no separate full-sync request to try first.
  return fsync(fd) == 0;
}

FileHandle::~FileHandle() {
  if (file_ != nullptr && !wasOpen_) file_->Close();
}

void FileHandle::OpenFile(File* file) {
  if (file->IsOpen()) {
    wasOpen_ = true;
    return;
  }
  file->Open();
  // Recorded only after Open succeeded and only when the guard did the opening, so the destructor
  // leaves a file the caller opened alone.
  file_ = file;
}

namespace {
std::string ForwardSlashes(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

template <typename String>
String BaseNameOf(String path) {
  for (auto& c : path) {
    if (c == '\\') c = '/';
  }
  size_t slash = path.rfind('/');
  size_t start = slash == String::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  // A dot before start belongs to a folder: "a.b/clip" has start 4 and dot 1, so the result is
  // "clip". For "/.cfg" the dot equals start and the base name is empty.
  if (dot != String::npos && dot >= start) return path.substr(start, dot - start);
  return path.substr(start);
}

template <typename String>
String ExtensionOf(const String& path) {
  size_t dot = path.rfind('.');
  return dot == String::npos ? String() : path.substr(dot + 1);
}
}  // namespace

std::string GetParentFolder(const std::string& path) { return ParentFolderOf(path); }

std::string GetFileName(const std::string& path) {
  std::string p = ForwardSlashes(path);
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string GetBaseName(const std::string& path) { return BaseNameOf(path); }
std::wstring GetBaseName(const std::wstring& path) { return BaseNameOf(path); }
std::string GetExtension(const std::string& path) { return ExtensionOf(path); }
std::wstring GetExtension(const std::wstring& path) { return ExtensionOf(path); }

// stat follows symbolic links, so a link whose target is gone counts as absent, as does a path
// that stat cannot reach.
bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool Remove(const std::string& path) { return std::remove(path.c_str()) == 0 && !Exists(path); }

int Compare(const std::string& a, const std::string& b) { return std::strcmp(a.c_str(), b.c_str()); }

int64_t GetFileSize(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool IsHidden(const std::string& path) { return IsHiddenName(path); }

// Returns true or throws, never false, so failures have to be caught.
bool Copy(const std::string& source, const std::string& destination) {
  if (!CopyItemCocoa(source, destination, false)) throw LastErrorException(LastSystemError(), "Copy", __FILE__, __LINE__);
  return true;
}

bool Move(const std::string& source, const std::string& destination) {
  if (!MoveItemCocoa(source, destination)) throw LastErrorException(LastSystemError(), "Move", __FILE__, __LINE__);
  return true;
}

}  // namespace FileOperations
