#include "fs/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool LinkExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Collapses repeated "/" and drops a trailing one (the root stays "/"), as the file manager's
// path functions see a path.
std::string StandardizedPath(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string AppendPathComponent(const std::string& base, const std::string& component) {
  if (base.empty()) return StandardizedPath(component);
  if (component.empty()) return StandardizedPath(base);
  return StandardizedPath(base + "/" + component);
}

// True when candidate is folder itself or lies inside it (both made absolute and normalised;
// links are resolved as far as the paths exist).
bool IsInside(const std::string& candidate, const std::string& folder) {
  std::error_code ec;
  fs::path c = fs::weakly_canonical(fs::absolute(candidate, ec), ec);
  if (ec) return false;
  fs::path f = fs::weakly_canonical(fs::absolute(folder, ec), ec);
  if (ec) return false;
  auto ci = c.begin();
  for (auto fi = f.begin(); fi != f.end(); ++fi, ++ci) {
    if (fi->empty()) continue;  // trailing separator
    if (ci == c.end() || *ci != *fi) return false;
  }
  return true;
}

// Copies source to a destination that must not exist. The top-level item is created exclusively
// (O_EXCL for files, mkdir for folders), so an item that appears meanwhile is never overwritten.
// A partial copy is removed again.
bool CopyNew(const std::string& source, const std::string& destination) {
  if (source.empty() || destination.empty()) return false;
  std::error_code ec;
  fs::file_status st = fs::symlink_status(source, ec);
  if (ec || !fs::exists(st)) {
    errno = ENOENT;
    return false;
  }
  if (LinkExists(destination)) {
    errno = EEXIST;
    return false;
  }

  if (fs::is_symlink(st)) {
    fs::copy_symlink(source, destination, ec);
    return !ec;
  }
  if (fs::is_directory(st)) {
    if (IsInside(destination, source)) return false;  // a folder cannot be copied into itself
    if (::mkdir(destination.c_str(), 0700) != 0) return false;
    fs::copy(source, destination, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (!ec) fs::permissions(destination, fs::status(source, ec).permissions(), ec);
    if (ec) {
      std::error_code ignored;
      fs::remove_all(destination, ignored);
      return false;
    }
    return true;
  }
  if (!fs::is_regular_file(st)) return false;  // devices, sockets, fifos: not copied
  // copy_file without overwrite options refuses an existing destination.
  bool copied = fs::copy_file(source, destination, fs::copy_options::none, ec);
  if (ec || !copied) {
    // Remove only what this call may have created: an EEXIST failure left the other file alone.
    if (ec && ec != std::errc::file_exists) {
      std::error_code ignored;
      fs::remove(destination, ignored);
    }
    return false;
  }
  return true;
}

// rename that refuses to replace an existing destination. Returns 0 or an errno value.
int RenameNoReplace(const std::string& source, const std::string& destination) {
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int error = errno;
  if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return error;

  // The file system lacks RENAME_NOREPLACE. A link cannot replace anything, so for non-folders
  // link then unlink keeps the guarantee.
  struct stat st;
  if (::lstat(source.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) {
    if (::link(source.c_str(), destination.c_str()) == 0) {
      if (::unlink(source.c_str()) != 0) {
        int unlinkError = errno;
        ::unlink(destination.c_str());
        return unlinkError;
      }
      return 0;
    }
    int linkError = errno;
    if (linkError == EEXIST || linkError == EXDEV) return linkError;
    // Hard links unsupported (some FUSE and FAT mounts): fall through to checked rename.
  }
  // A folder: rename(2) replaces only an empty folder, never a file (ENOTDIR), so the window
  // between this test and the rename can lose at most an empty folder made meanwhile.
  if (LinkExists(destination)) return EEXIST;
  if (::rename(source.c_str(), destination.c_str()) != 0) return errno;
  return 0;
}

}  // namespace

bool FileExistsCocoa(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool IsDirectoryCocoa(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string NotRegularFileReason(const std::string& path) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return std::string();
  if (S_ISDIR(st.st_mode)) return "it is a folder, not a file";
  if (S_ISFIFO(st.st_mode)) return "it is a pipe, not a file";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "it is a device, not a file";
  if (S_ISSOCK(st.st_mode)) return "it is a socket, not a file";
  return "it is not a regular file";
}

bool CreateFolderCocoa(const std::string& path) {
  if (IsDirectoryCocoa(path)) return true;
  if (path.empty()) return false;
  std::error_code ec;
  fs::create_directories(path, ec);
  return !ec && IsDirectoryCocoa(path);
}

void RemoveItemCocoa(const std::string& path) {
  if (path.empty()) return;
  std::error_code ec;
  fs::remove_all(path, ec);
}

bool CopyItemCocoa(const std::string& source, const std::string& destination, bool alwaysCopy) {
  if (!alwaysCopy && FileExistsCocoa(destination)) return true;
  return CopyItemToCocoa(source, destination);
}

bool CopyItemToCocoa(const std::string& source, const std::string& destination) {
  return CopyNew(source, destination);
}

bool MoveItemCocoa(const std::string& source, const std::string& destination) {
  if (source.empty() || destination.empty()) return false;
  int error = RenameNoReplace(source, destination);
  if (error == 0) return true;
  if (error != EXDEV) {
    errno = error;  // callers report the reason
    return false;
  }
  // Another file system: copy, then remove the source only once the copy is complete.
  if (!CopyNew(source, destination)) return false;
  std::error_code ec;
  fs::remove_all(source, ec);
  return true;
}

void ListFolder(const std::string& folder, std::vector<std::string>* folders, std::vector<std::string>* files,
                bool includeHidden) {
  if (!FileExistsCocoa(folder)) return;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) return;
  const fs::recursive_directory_iterator end;
  const fs::path root(folder);
  while (it != end) {
    std::string relative = it->path().lexically_relative(root).generic_string();
    if (!relative.empty() && (includeHidden || relative[0] != '.')) {
      std::string full = AppendPathComponent(folder, relative);
      struct stat st;
      if (::stat(full.c_str(), &st) == 0) {  // gone meanwhile: skipped
        std::vector<std::string>* list = S_ISDIR(st.st_mode) ? folders : files;
        if (list != nullptr) list->push_back(full);
      }
    }
    it.increment(ec);
    if (ec) break;
  }
}

std::string ParentFolderCocoa(const std::string& path) {
  std::string p = StandardizedPath(path);
  size_t slash = p.rfind('/');
  if (slash == std::string::npos) return std::string();
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

std::string FileNameCocoa(const std::string& path) {
  std::string p = StandardizedPath(path);
  if (p == "/") return p;
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string BaseNameCocoa(const std::string& path) {
  std::string name = FileNameCocoa(path);
  size_t dot = name.rfind('.');
  // A leading dot names a hidden item, not an extension.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

std::string ParentFolderOf(const std::string& path) {
  std::string p = path;
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  return p.substr(0, slash);
}

bool IsHiddenName(const std::string& path) {
  std::string name = FileNameCocoa(path);
  return name.size() >= 2 && name[0] == '.';
}

bool IsHiddenFolder(const std::string& path) {
  if (!IsDirectoryCocoa(path)) return false;
  std::string name = BaseNameCocoa(path);
  return name.size() >= 2 && name[0] == '.';
}

std::string RelativePath(const std::string& path, const std::string& base) {
  if (base.empty() || path.compare(0, base.size(), base) != 0) return path;
  std::string rest = AppendPathComponent(std::string(), path.substr(base.size()));
  if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
  return rest;
}

std::string RootPrefix(const std::string& path) { return !path.empty() && path[0] == '/' ? "/" : ""; }

std::string BundlePath() {
  const char* overridden = std::getenv("ZENTIQ_RESOURCES_DIR");
  if (overridden != nullptr && overridden[0] != '\0') return overridden;
  if (IsDirectoryCocoa(ZENTIQ_INSTALL_RESOURCES_DIR)) return ZENTIQ_INSTALL_RESOURCES_DIR;
  return ZENTIQ_SOURCE_RESOURCES_DIR;
}

void FreeDiskSpace(const std::string& path, uint64_t& freeBytes, uint64_t& totalBytes, std::string* errorText) {
  struct statvfs st;
  if (::statvfs(path.c_str(), &st) != 0) {
    int error = errno;
    freeBytes = 0;
    totalBytes = 0;
    if (errorText != nullptr) {
      char buffer[256];
      buffer[0] = '\0';
      const char* text = strerror_r(error, buffer, sizeof buffer);  // GNU form
      *errorText = std::string("Error getting file system attributes: ") + (text != nullptr ? text : buffer);
    }
    return;
  }
  totalBytes = static_cast<uint64_t>(st.f_blocks) * st.f_frsize;
  freeBytes = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
}

// ---- MacAutoreleasePool ----

struct MacAutoreleasePool::Private {
  bool autorelease = false;  // a pool is open
};

namespace {
// The pairing rules hold in every build type, so a misuse never goes unnoticed.
void CheckPool(bool ok, const char* expression) {
  if (ok) return;
  std::fprintf(stderr, "Assertion failed: %s\n", expression);
  std::abort();
}
}  // namespace

MacAutoreleasePool::MacAutoreleasePool() : priv(std::make_unique<Private>()) {}

MacAutoreleasePool::~MacAutoreleasePool() { CheckPool(!priv->autorelease, "priv->autorelease==nil"); }

void MacAutoreleasePool::begin() {
  CheckPool(!priv->autorelease, "priv->autorelease==nil");
  priv->autorelease = true;
}

void MacAutoreleasePool::end() {
  CheckPool(priv->autorelease, "priv->autorelease!=nil");
  priv->autorelease = false;
}
