#pragma once
// FileOperations: the engine's thin layer over stdio streams and the file system.
//
// File names one file by path and fopen mode and owns at most one open stream. Its operations
// return a plain result (count, position, success flag) or throw FileOperations::FileException
// carrying the path and the operation's name. Threads: a File is used by one thread at a time;
// it takes no lock. The path functions are pure.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "Base/BVException.h"

namespace FileOperations {

class File {
 public:
  File() = default;
  File(const std::string& path, const std::string& mode);
  virtual ~File();

  // A copy takes the path and mode but never the stream: two objects must not own one stream.
  // Assigning closes the target's own stream first.
  File(const File& other);
  File& operator=(const File& other);
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;

  // Closes an open stream, stores path and mode, fopen. Throws FileException (errno, "Open");
  // the object is then closed with the new path and mode stored.
  File& Open(const std::string& path, const std::string& mode);
  File& Open();
  bool IsOpen() const { return stream_ != nullptr; }
  // fflush and fclose when open.
  void Close();

  // Size in bytes. An open file keeps its position; a closed one is opened with the stored mode
  // for the call (measure closed files only with read modes). Throws FileException (errno, "Size").
  int64_t Size();
  // mode 0 = SEEK_SET, 1 = SEEK_CUR, 2 = SEEK_END. False when closed or when fseeko fails;
  // another mode on an open file throws FileException ("seek mode exception", "Seek").
  bool Seek(int mode, int64_t offset);
  // ftello, or -1 when closed.
  int64_t Tell();
  // One line of at most 1023 bytes (newline kept when it fits); longer lines come in pieces.
  // False when closed or at end of file.
  bool ReadLine(std::string& line);
  // Writes the text and a "\n" unless it already ends with one (an empty text writes "\n").
  bool WriteString(const std::string& text, bool flush);

  // The whole content from the current position of an open file (from the start of a closed
  // one) followed by one zero byte; null for an empty file. Throws ("Failed to read file", "ReadAll").
  std::unique_ptr<char[]> ReadAll();
  // Reads elementSize * count bytes; count receives the number of whole elements read. The array
  // has a zero byte after them. Null when nothing was read. Opens a closed file for the call.
  std::unique_ptr<char[]> Read(size_t elementSize, size_t& count);
  // fread into the buffer; count receives the elements read. Opens a closed file for the call.
  size_t ReadInto(void* destination, size_t elementSize, size_t& count);

  // Needs an open file ("no file open"); a short write throws ("Failed to write file").
  size_t Write(const void* data, size_t elementSize, size_t count);
  // Write, opening a closed file for the call.
  void OpenAndWrite(const void* data, size_t elementSize, size_t count);
  // Write at the end, opening a closed file for the call.
  void Append(const void* data, size_t elementSize, size_t count);
  // ftruncate without flushing first. Needs an open file ("no file open"); failure throws (errno).
  void Truncate(int64_t length);
  // Flushes and forces the data to stable storage (fsync). False when closed or on any failure.
  bool Sync();

  const std::string& GetPath() const { return path_; }
  const std::string& GetMode() const { return mode_; }

 private:
  std::string path_;
  std::string mode_;
  FILE* stream_ = nullptr;  // owned; null while closed
};

// Opens a closed file for the length of one scope; leaves an already open file as it is.
class FileHandle {
 public:
  FileHandle() = default;
  ~FileHandle();
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  // May throw the file's "Open" exception.
  void OpenFile(File* file);

 private:
  File* file_ = nullptr;  // the file this guard opened; null when it opened nothing
  bool wasOpen_ = false;
};

// Backslashes become "/"; the text before the last "/"; "." when there is none.
std::string GetParentFolder(const std::string& path);
// Backslashes become "/"; the text after the last "/" (the whole text when there is none).
std::string GetFileName(const std::string& path);
// The file name up to its last "."; a dot in a folder name is not used.
std::string GetBaseName(const std::string& path);
std::wstring GetBaseName(const std::wstring& path);
// The text after the last "." of the whole path (separators are not considered); "" without one.
std::string GetExtension(const std::string& path);
std::wstring GetExtension(const std::wstring& path);

// stat succeeds (files and folders alike).
bool Exists(const std::string& path);
// remove(3); true when it succeeded and nothing exists there afterwards.
bool Remove(const std::string& path);
int Compare(const std::string& a, const std::string& b);
// The size stat reports; -1 when stat fails.
int64_t GetFileSize(const std::string& path);
bool IsHidden(const std::string& path);
// Copies unless something already exists at the destination (then succeeds without copying).
// Throws LastErrorException ("Copy") on failure.
bool Copy(const std::string& source, const std::string& destination);
// Moves; fails when the destination exists. Throws LastErrorException ("Move") on failure.
bool Move(const std::string& source, const std::string& destination);

}  // namespace FileOperations
