#pragma once
// LzmaThread: one run of an LzmaTask on three plain threads joined by two byte queues: reading ->
// "read" queue -> xz (compress or decompress) -> "write" queue -> writing. Packing writes a
// resource package; unpacking delivers a package's files into folders or into memory.
//
// Threads: the owner starts one run (one Start* call per object), may call Stop and SetPaused from
// any thread, then calls Join before reading Error() or the results and before destroying the
// object. The byte counter and the maximum thread count passed in must outlive Join.
// Shutdown: any thread that ends, normally or by failure, finishes both queues so its neighbours
// never wait on a queue nobody serves.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ModelPackage/CircularQueue.h"
#include "ModelPackage/ResourcePackage.h"

class LzmaTask;

class LzmaFileData : public std::enable_shared_from_this<LzmaFileData> {
 public:
  struct FreeBytes {
    void operator()(unsigned char* bytes) const { std::free(bytes); }
  };

  // Records name and the size the package lists; the buffer grows only with the bytes that
  // arrive, so a list that claims more than its stream holds costs little memory.
  void Init(const std::string& fileName, uint64_t fileSize);
  // Room for n more bytes at the end, growing the buffer toward size; the caller writes there
  // and commits what it wrote. Null when n would pass size or the buffer cannot grow.
  unsigned char* Reserve(uint64_t n);
  void Commit(uint64_t n) { filled_ += n; }
  uint64_t Filled() const { return filled_; }

  std::string name;
  uint64_t size = 0;
  std::unique_ptr<unsigned char[], FreeBytes> data;  // null for size 0; size bytes once filled

 private:
  uint64_t filled_ = 0;
  uint64_t capacity_ = 0;
};

class LzmaData : public std::enable_shared_from_this<LzmaData> {
 public:
  void Init(int32_t n);

  int32_t count = 0;
  std::vector<std::shared_ptr<LzmaFileData>> files;
};

class LzmaThread {
 public:
  LzmaThread();
  ~LzmaThread();
  LzmaThread(const LzmaThread&) = delete;
  LzmaThread& operator=(const LzmaThread&) = delete;

  // The wrap pair for this run; without it the run reads the user's key file.
  void SetWrapKeys(const PackageWrapKeys& keys) { wrapKeys_ = keys; }

  // COMPRESS packs (at most 8 xz threads); DECOMPRESS unpacks to files with a process-wide counter.
  void Start(std::shared_ptr<LzmaTask> task, const int* maxThreads);
  void Start(std::shared_ptr<LzmaTask> task, std::atomic<uint64_t>* counter, const int* maxThreads);
  // Unpacks into holder (created when empty); starts nothing unless the task is DECOMPRESS.
  void StartToMemory(std::shared_ptr<LzmaTask> task, std::atomic<uint64_t>* counter,
                     std::shared_ptr<LzmaData>& holder, const int* maxThreads);
  void Join();
  void Stop();
  void SetPaused(bool paused);

  // Empty on success; valid after Join.
  std::string Error() const;
  double Progress() const { return progress_; }

 private:
  void StartCompress();
  void StartDecompress(bool toMemory);

  void CompressRead();
  void CompressLzma();
  void CompressWrite();
  void DecompressRead();
  void DecompressLzma();
  void DecompressWriteFiles();
  void DecompressWriteMemory();

  // Runs body, turning a failure into the recorded error text and ending both queues.
  template <typename Body>
  void RunGuarded(const char* unknownText, Body&& body);
  std::string ReadFileInfo();
  void DrainToStreamEnd();
  const PackageWrapKeys& WrapKeys();
  void PublishInfo();
  void FinishQueues();
  void RecordError(const std::string& text);
  void pauseWait();
  void pauseWrite();
  uint32_t ThreadCount() const;

  std::shared_ptr<LzmaTask> task_;
  CircularQueue<unsigned char> readQueue_{8192, "read"};
  CircularQueue<unsigned char> writeQueue_{8192, "write"};
  uint64_t fileInfoLength_ = 0;  // written by the reading thread before infoReady_
  std::thread readThread_, writeThread_, lzmaThread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> paused_{false};
  std::atomic<bool> done_{false};
  std::atomic<double> progress_{0.0};
  std::atomic<uint64_t>* counter_ = nullptr;
  const int* maxThreads_ = nullptr;
  std::shared_ptr<LzmaData>* holder_ = nullptr;
  std::optional<PackageWrapKeys> wrapKeys_;  // loaded by whichever thread needs it first, once

  std::mutex pauseMutex_;
  std::condition_variable pauseCondition_;
  std::mutex infoMutex_;
  std::condition_variable infoCondition_;
  std::atomic<bool> infoReady_{false};

  // Guards error_ only.
  mutable std::mutex errorMutex_;
  std::string error_;
};
