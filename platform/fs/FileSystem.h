#pragma once
// File-system helpers over std::filesystem and POSIX, standing in for the platform's file manager.
//
// Paths are UTF-8 with "/" as separator. Failures are reported only through the results
// (false, an unchanged or empty string, zero sizes); nothing here throws or logs, since this
// layer sits below the engine's log sink. Every function may be called from any thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// True when something exists at the path (symbolic links are followed: a dangling one is absent).
bool FileExistsCocoa(const std::string& path);
// True when the path exists and is a folder (links followed).
bool IsDirectoryCocoa(const std::string& path);
// Empty when the path names a regular file (links followed) or nothing stat can reach; otherwise
// what it is, in plain words: "it is a folder, not a file", "it is a pipe, not a file", "it is a
// device, not a file", "it is a socket, not a file". Only stats the path: a pipe never blocks it.
std::string NotRegularFileReason(const std::string& path);
// Creates the folder with all missing parents. True at once for an existing folder; false when
// a file is in the way or creation fails.
bool CreateFolderCocoa(const std::string& path);
// Removes a file, or a folder with its contents. Errors are ignored; callers that must know
// test FileExistsCocoa afterwards.
void RemoveItemCocoa(const std::string& path);
// With alwaysCopy false and something at the destination: true without copying. Otherwise
// CopyItemToCocoa.
bool CopyItemCocoa(const std::string& source, const std::string& destination, bool alwaysCopy);
// Copies a file, link or whole folder. Fails when anything exists at the destination.
bool CopyItemToCocoa(const std::string& source, const std::string& destination);
// Moves a file or folder. Fails when anything exists at the destination (never replaces it);
// across file systems the item is copied and the source removed.
bool MoveItemCocoa(const std::string& source, const std::string& destination);

// Walks the folder recursively and appends the full path of every item below it to folders or
// files (each only when given; the lists are never cleared). Without includeHidden, an item whose
// path relative to the folder begins with "." is skipped: the contents of a hidden top-level
// folder go with it, a hidden item deeper down is still listed. A missing folder leaves both
// lists untouched. Order is the file system's.
void ListFolder(const std::string& folder, std::vector<std::string>* folders, std::vector<std::string>* files,
                bool includeHidden);

// Path texts in the file manager's semantics: repeated "/" collapse and a trailing "/" is ignored.
std::string ParentFolderCocoa(const std::string& path);  // "/a/b" -> "/a", "/a" -> "/", "a" -> ""
std::string FileNameCocoa(const std::string& path);      // "/a/b.txt/" -> "b.txt", "/" -> "/"
std::string BaseNameCocoa(const std::string& path);      // file name less its extension; ".x" keeps its dot
// Backslashes become "/"; the text before the last "/"; "." when there is none.
std::string ParentFolderOf(const std::string& path);
// The file name is at least 2 bytes long and begins with ".".
bool IsHiddenName(const std::string& path);
// A folder whose base name is at least 2 bytes long and begins with ".".
bool IsHiddenFolder(const std::string& path);
// The rest of path after base, without a leading "/", when path begins with base as text (not by
// components: base "/a/b", path "/a/bc/d" gives "c/d"); otherwise, and for an empty base, the path.
std::string RelativePath(const std::string& path, const std::string& base);
// "/" for an absolute path, else "".
std::string RootPrefix(const std::string& path);

// The application's resource folder: $ZENTIQ_RESOURCES_DIR when set and not empty; else
// <install prefix>/share/zentiq when that folder exists; else the source tree's resources/.
std::string BundlePath();

// Free (available to this user) and total bytes of the file system holding the path. On failure
// both are 0 and, when errorText is given, it receives
// "Error getting file system attributes: <system text>" for the caller to log.
void FreeDiskSpace(const std::string& path, uint64_t& freeBytes, uint64_t& totalBytes,
                   std::string* errorText = nullptr);

// Brackets work that the macOS build wraps in an autorelease pool. Nothing needs draining here,
// but the pairing rules are kept and checked (a violation stops the process): begin and end
// alternate on one thread, and no pool is open at destruction.
class MacAutoreleasePool {
 public:
  MacAutoreleasePool();
  ~MacAutoreleasePool();
  MacAutoreleasePool(const MacAutoreleasePool&) = delete;
  MacAutoreleasePool& operator=(const MacAutoreleasePool&) = delete;

  void begin();
  void end();

 private:
  struct Private;
  std::unique_ptr<Private> priv;
};

// Opens a pool for its scope.
class ScopedMacAutoreleasePool {
 public:
  ScopedMacAutoreleasePool() { pool_.begin(); }
  ~ScopedMacAutoreleasePool() { pool_.end(); }
  ScopedMacAutoreleasePool(const ScopedMacAutoreleasePool&) = delete;
  ScopedMacAutoreleasePool& operator=(const ScopedMacAutoreleasePool&) = delete;

 private:
  MacAutoreleasePool pool_;
};
