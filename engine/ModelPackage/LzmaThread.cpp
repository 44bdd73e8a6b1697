#include "ModelPackage/LzmaThread.h"

#include <lzma.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "Base/BVException.h"
#include "Base/FileOperations.h"
#include "Base/LogSink.h"
#include "ModelPackage/LzmaStream.h"
#include "ModelPackage/LzmaTask.h"
#include "fs/FileSystem.h"

namespace {

constexpr size_t kLzmaThreadPiece = 4096;
constexpr const char* kLzmaThreadSource = "lzmahelper";
constexpr const char* kCanceled = "User Canceled";

std::atomic<uint64_t> processByteCounter{0};

[[noreturn]] void Fail(const std::string& message, int line) { throw LzmaException(message, "operator()", kLzmaThreadSource, line); }
[[noreturn]] void FailStatus(const char* message, lzma_ret status, int line) {
  throw LzmaException(message, LzmaStatusText(status), "operator()", kLzmaThreadSource, line);
}

void ThreadPutU64(unsigned char* out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint64_t ThreadGetU64(const unsigned char* in) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}

uint64_t AvailableMemoryBytes() {
  long pages = ::sysconf(_SC_AVPHYS_PAGES);
  long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

// An entry path must stay inside the extract folder.
bool IsSafeEntryPath(const std::string& path) {
  if (path.empty() || path.front() == '/') return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string component = path.substr(start, end - start);
    if (component.empty() || component == "." || component == "..") return false;
    start = end + 1;
  }
  return true;
}

// The listed entries against what a package may hold; the reason when they pass it, else empty.
std::string PackageListProblem(const LzmaTask::FileList& list) {
  if (list.size() > kMaxPackageEntries)
    return StringFormat("package lists %zu files, more than the %zu a package may hold", list.size(), kMaxPackageEntries);
  uint64_t total = 0;
  for (const auto& entry : list) {
    // Each size is checked before it is added, so the sum cannot wrap.
    if (entry.second > kMaxPackageBytes - total)
      return StringFormat("package lists more data than a package may hold (at most %llu MiB)",
                          static_cast<unsigned long long>(kMaxPackageBytes >> 20));
    total += entry.second;
  }
  return std::string();
}

}  // namespace

void LzmaFileData::Init(const std::string& fileName, uint64_t fileSize) {
  name = fileName;
  size = fileSize;
  data.reset();
  filled_ = 0;
  capacity_ = 0;
}

unsigned char* LzmaFileData::Reserve(uint64_t n) {
  if (n > size - filled_) return nullptr;
  if (filled_ + n > capacity_) {
    // Doubling keeps the copies few; large blocks are moved by remapping, not copied.
    constexpr uint64_t kFirstBlock = 64 * 1024;
    const uint64_t wanted = std::min(size, std::max({filled_ + n, capacity_ * 2, kFirstBlock}));
    if (wanted > SIZE_MAX) return nullptr;
    void* grown = std::realloc(data.get(), static_cast<size_t>(wanted));
    if (grown == nullptr) return nullptr;
    (void)data.release();
    data.reset(static_cast<unsigned char*>(grown));
    capacity_ = wanted;
  }
  return data.get() + filled_;
}

void LzmaData::Init(int32_t n) {
  count = n;
  for (int32_t i = 0; i < n; ++i) files.push_back(std::make_shared<LzmaFileData>());
}

LzmaThread::LzmaThread() = default;

LzmaThread::~LzmaThread() {
  // Owners join first; a forgotten join must not end the process through std::terminate.
  if (readThread_.joinable() || writeThread_.joinable() || lzmaThread_.joinable()) {
    Stop();
    Join();
  }
}

void LzmaThread::Start(std::shared_ptr<LzmaTask> task, const int* maxThreads) {
  Start(std::move(task), &processByteCounter, maxThreads);
}

void LzmaThread::Start(std::shared_ptr<LzmaTask> task, std::atomic<uint64_t>* counter, const int* maxThreads) {
  task_ = std::move(task);
  progress_ = 0.0;
  counter_ = counter;
  maxThreads_ = maxThreads;
  if (task_->Type() == LzmaTask::COMPRESS) {
    static const int kPackThreads = 8;
    maxThreads_ = &kPackThreads;
    StartCompress();
  } else {
    StartDecompress(false);
  }
}

void LzmaThread::StartToMemory(std::shared_ptr<LzmaTask> task, std::atomic<uint64_t>* counter,
                               std::shared_ptr<LzmaData>& holder, const int* maxThreads) {
  task_ = std::move(task);
  progress_ = 0.0;
  counter_ = counter;
  maxThreads_ = maxThreads;
  holder_ = &holder;
  if (task_->Type() == LzmaTask::DECOMPRESS) StartDecompress(true);
}

void LzmaThread::StartCompress() {
  readThread_ = std::thread([this] { CompressRead(); });
  writeThread_ = std::thread([this] { CompressWrite(); });
  lzmaThread_ = std::thread([this] { CompressLzma(); });
}

void LzmaThread::StartDecompress(bool toMemory) {
  // The queues block, so start order does not matter for correctness.
  if (toMemory)
    writeThread_ = std::thread([this] { DecompressWriteMemory(); });
  else
    writeThread_ = std::thread([this] { DecompressWriteFiles(); });
  lzmaThread_ = std::thread([this] { DecompressLzma(); });
  readThread_ = std::thread([this] { DecompressRead(); });
}

void LzmaThread::Join() {
  const std::pair<std::thread*, const char*> threads[] = {
      {&readThread_, "read thread end"}, {&writeThread_, "write thread end"}, {&lzmaThread_, "lzma thread end"}};
  for (const auto& [thread, text] : threads) {
    if (!thread->joinable()) continue;
    thread->join();
    LogPrint(LOG_INFO, kLzmaThreadSource, __LINE__, "%s", text);
  }
}

void LzmaThread::Stop() {
  stop_ = true;
  PublishInfo();
  FinishQueues();
  SetPaused(false);
}

void LzmaThread::SetPaused(bool paused) {
  {
    std::lock_guard<std::mutex> lock(pauseMutex_);
    paused_ = paused;
  }
  if (!paused) pauseCondition_.notify_all();
}

std::string LzmaThread::Error() const {
  std::lock_guard<std::mutex> lock(errorMutex_);
  return error_;
}

void LzmaThread::RecordError(const std::string& text) {
  std::lock_guard<std::mutex> lock(errorMutex_);
  // The first failure is the cause; the neighbours' failures that follow only echo it.
  if (error_.empty()) error_ = text;
}

void LzmaThread::FinishQueues() {
  readQueue_.Finished();
  writeQueue_.Finished();
}

void LzmaThread::PublishInfo() {
  {
    std::lock_guard<std::mutex> lock(infoMutex_);
    infoReady_ = true;
  }
  infoCondition_.notify_all();
}

void LzmaThread::pauseWait() {
  std::unique_lock<std::mutex> lock(pauseMutex_);
  pauseCondition_.wait(lock, [&] { return !paused_ || stop_; });
}

void LzmaThread::pauseWrite() {
  std::unique_lock<std::mutex> lock(infoMutex_);
  infoCondition_.wait(lock, [&] { return infoReady_.load(); });
}

uint32_t LzmaThread::ThreadCount() const {
  uint32_t threads = lzma_cputhreads();
  if (threads == 0) threads = 1;
  int limit = maxThreads_ ? *maxThreads_ : 1;
  if (limit < 2) limit = 1;
  return std::min<uint32_t>(threads, static_cast<uint32_t>(limit));
}

const PackageWrapKeys& LzmaThread::WrapKeys() {
  if (!wrapKeys_) wrapKeys_ = LoadPackageWrapKeys(PackageKeyFilePath());
  return *wrapKeys_;
}

template <typename Body>
void LzmaThread::RunGuarded(const char* unknownText, Body&& body) {
  try {
    body();
  } catch (const BVException& e) {
    if (stop_) {
      RecordError(kCanceled);
    } else {
      LogPrint(LOG_WARN, kLzmaThreadSource, __LINE__, "%s", e.what());
      std::string text = e.Message();
      RecordError(text.empty() ? e.what() : text);
    }
    done_ = true;
  } catch (...) {
    RecordError(stop_ ? kCanceled : unknownText);
    done_ = true;
  }
  // A normal end finishes only the queue the thread feeds (the body does); a failure ends both.
  PublishInfo();
  if (done_) FinishQueues();
}

// ---- packing ----

void LzmaThread::CompressRead() {
  RunGuarded("read file thread,unknow error", [&] {
    LogPrint(LOG_DEBUG, kLzmaThreadSource, __LINE__, "start the file reading thread");
    std::string info = task_->ToJsonString();
    for (size_t at = 0; at < info.size(); at += 100) {
      size_t n = std::min<size_t>(100, info.size() - at);
      readQueue_.Enqueue(reinterpret_cast<const unsigned char*>(info.data() + at), n);
    }
    const std::string problem = PackageListProblem(task_->GetFileList());
    if (!problem.empty()) Fail(problem, __LINE__);
    uint64_t total = 0;
    for (const auto& entry : task_->GetFileList()) total += entry.second;
    uint64_t readSoFar = 0;
    unsigned char piece[kLzmaThreadPiece];
    for (const auto& [path, size] : task_->GetFileList()) {
      pauseWait();
      if (stop_ || done_) break;
      if (size == 0) continue;
      LogPrint(LOG_DEBUG, kLzmaThreadSource, __LINE__, "reading %s ...", path.c_str());
      FileOperations::File file;
    file.Open(path, "rb");
      // Exactly the listed size: a file that grew or shrank since listing would shift every
      // later entry in the stream.
      uint64_t left = size;
      while (left > 0) {
        pauseWait();
        if (stop_ || done_) break;
        size_t count = static_cast<size_t>(std::min<uint64_t>(kLzmaThreadPiece, left));
        size_t want = count;
        file.ReadInto(piece, 1, count);
        if (count != want) Fail(StringFormat("file is shorter than listed (%s)", path.c_str()), __LINE__);
        readQueue_.Enqueue(piece, count);
        left -= count;
        readSoFar += count;
        progress_ = total ? static_cast<double>(readSoFar) / static_cast<double>(total) : 1.0;
      }
      if (left == 0) {
        size_t one = 1;
        file.ReadInto(piece, 1, one);
        if (one != 0) Fail(StringFormat("file is longer than listed (%s)", path.c_str()), __LINE__);
      }
      file.Close();
      LogPrint(LOG_DEBUG, kLzmaThreadSource, __LINE__, "read out %s", path.c_str());
    }
    readQueue_.Finished();
  });
}

void LzmaThread::CompressLzma() {
  RunGuarded("lzma thread,unknow error", [&] {
    LzmaStream coder;
    lzma_mt options{};
    options.threads = ThreadCount();
    options.preset = 6;
    options.check = LZMA_CHECK_CRC64;
    lzma_ret ret = lzma_stream_encoder_mt(&coder.stream, &options);
    if (ret != LZMA_OK) FailStatus("Failed to initialize the encoder:", ret, __LINE__);
    unsigned char in[kLzmaThreadPiece];
    unsigned char out[kLzmaThreadPiece];
    uint64_t crc = 0;
    bool ended = false;
    while (!ended) {
      pauseWait();
      if (stop_ || done_) break;
      uint64_t n = kLzmaThreadPiece;
      readQueue_.Dequeue(in, n);
      lzma_action action = n == 0 ? LZMA_FINISH : LZMA_RUN;
      coder.stream.next_in = in;
      coder.stream.avail_in = n;
      do {
        pauseWait();
        if (stop_ || done_) break;
        coder.stream.next_out = out;
        coder.stream.avail_out = kLzmaThreadPiece;
        ret = lzma_code(&coder.stream, action);
        if (ret != LZMA_OK && ret != LZMA_STREAM_END) FailStatus("Compression error: ", ret, __LINE__);
        size_t produced = kLzmaThreadPiece - coder.stream.avail_out;
        writeQueue_.Enqueue(out, produced);
        crc = lzma_crc64(out, produced, crc);
        if (ret == LZMA_STREAM_END) ended = true;
      } while (!ended && (coder.stream.avail_out == 0 || coder.stream.avail_in > 0 || action == LZMA_FINISH));
    }
    task_->SetCRC(crc);
    writeQueue_.Finished();
  });
}

void LzmaThread::CompressWrite() {
  RunGuarded("write thread,unknow error", [&] {
    std::string path = task_->Output() + "/" + task_->Key() + ".brp";
    LogPrint(LOG_INFO, kLzmaThreadSource, __LINE__, "create output file %s", path.c_str());
    FileOperations::File file;
    file.Open(path, "wb");
    std::string info = task_->ToJsonString();
    unsigned char header[kPackageHeaderBytes];
    std::memcpy(header, kPackageMagic, 4);
    ThreadPutU64(header + 4, info.size());
    unsigned char dataKey[16];
    unsigned char dataIv[16];
    std::string keyText = task_->GetDataKey();
    std::string ivText = task_->GetDataIv();
    if (keyText.size() >= 16 && ivText.size() >= 16) {
      std::memcpy(dataKey, keyText.data(), 16);
      std::memcpy(dataIv, ivText.data(), 16);
    } else {
      GenerateKeyAndIv(dataKey, dataIv);
    }
    PackageCipher cipher(dataKey, dataIv, true);
    WrapPackageBlock(WrapKeys(), dataKey, header + 12);
    WrapPackageBlock(WrapKeys(), dataIv, header + 28);
    std::memset(dataKey, 0, sizeof(dataKey));
    std::memset(dataIv, 0, sizeof(dataIv));
    file.Write(header, 1, sizeof(header));
    unsigned char piece[kLzmaThreadPiece];
    unsigned char sealed[kLzmaThreadPiece];
    for (;;) {
      uint64_t n = kLzmaThreadPiece;
      writeQueue_.Dequeue(piece, n);
      if (n == 0) break;
      cipher.Update(piece, n, sealed);
      file.Write(sealed, 1, n);
    }
    // A full disk often shows only when the buffered tail is flushed.
    if (!file.Sync()) Fail(StringFormat("package cannot be written (%s)", path.c_str()), __LINE__);
    file.Close();
    done_ = true;
  });
}

// ---- unpacking ----

void LzmaThread::DecompressRead() {
  if (stop_) {
    RecordError(kCanceled);
    PublishInfo();
    FinishQueues();
    return;
  }
  if (holder_) LogPrint(LOG_INFO, kLzmaThreadSource, __LINE__, "Decompress read thread started");
  RunGuarded("read file thread,unknow error", [&] {
    const std::string& path = task_->Input();
    LogPrint(LOG_DEBUG, kLzmaThreadSource, __LINE__, "begins the compressed file reading thread");
    LogPrint(LOG_DEBUG, kLzmaThreadSource, __LINE__, "open compressed file %s", path.c_str());
    fileInfoLength_ = 0;
    uint64_t counterStart = counter_ ? counter_->load() : 0;
    FileOperations::File file;
    file.Open(path, "rb");
    int64_t fileSize = file.Size();
    if (fileSize <= 0) Fail(StringFormat("Brevanto Resource Package Length is 0 (%s)", path.c_str()), __LINE__);
    unsigned char header[kPackageHeaderBytes];
    size_t count = 4;
    file.ReadInto(header, 1, count);
    if (count != 4 || std::memcmp(header, kPackageMagic, 4) != 0)
      Fail(StringFormat("Brevanto Resource Package FourCC Error (%s)", path.c_str()), __LINE__);
    count = 8;
    file.ReadInto(header + 4, 1, count);
    uint64_t infoLength = count == 8 ? ThreadGetU64(header + 4) : 0;
    // A length beyond the cap is a forged header; refusing it here keeps the writer from
    // allocating it.
    if (infoLength == 0 || infoLength > kMaxFileInfoBytes)
      Fail(StringFormat("Brevanto Resource Package Files Info Error (%s)", path.c_str()), __LINE__);
    count = 32;
    file.ReadInto(header + 12, 1, count);
    if (count != 32) Fail(StringFormat("Brevanto Resource Package Files Info Error (%s)", path.c_str()), __LINE__);
    unsigned char dataKey[16];
    unsigned char dataIv[16];
    UnwrapPackageBlock(WrapKeys(), header + 12, dataKey);
    UnwrapPackageBlock(WrapKeys(), header + 28, dataIv);
    PackageCipher cipher(dataKey, dataIv, false);
    std::memset(dataKey, 0, sizeof(dataKey));
    std::memset(dataIv, 0, sizeof(dataIv));
    fileInfoLength_ = infoLength;
    PublishInfo();
    LogPrint(LOG_INFO, kLzmaThreadSource, __LINE__, "get fileinfo size %d", static_cast<int>(infoLength));
    uint64_t readBytes = kPackageHeaderBytes;
    unsigned char piece[kLzmaThreadPiece];
    unsigned char plain[kLzmaThreadPiece];
    bool last = false;
    while (!last && !stop_) {
      size_t n = kLzmaThreadPiece;
      file.ReadInto(piece, 1, n);
      last = n < kLzmaThreadPiece;
      cipher.Update(piece, n, plain);
      readQueue_.Enqueue(plain, n);
      readBytes += n;
      progress_ = static_cast<double>(readBytes) / static_cast<double>(fileSize);
      if (counter_) *counter_ = counterStart + readBytes;
    }
    file.Close();
    readQueue_.Finished();
    if (!stop_) LogPrint(LOG_INFO, kLzmaThreadSource, __LINE__, "the compressed file has been read");
  });
}

void LzmaThread::DecompressLzma() {
  if (holder_) LogPrint(LOG_INFO, kLzmaThreadSource, __LINE__, "Decompress lzma thread started");
  if (stop_) {
    RecordError(kCanceled);
    FinishQueues();
    return;
  }
  RunGuarded("lzma thread,unknow error", [&] {
    if (!holder_) LogPrint(LOG_DEBUG, kLzmaThreadSource, __LINE__, "begins the compressed file decompress thread");
    LzmaStream coder;
    lzma_mt options{};
    options.flags = 0;
    options.threads = ThreadCount();
    options.timeout = 0;
    // Threads share the cap: past it the decoder uses fewer, and a stream that needs more even
    // alone is refused.
    options.memlimit_threading = std::min<uint64_t>(lzma_physmem() / options.threads, kPackageDecoderMemoryBytes);
    options.memlimit_stop = kPackageDecoderMemoryBytes;
    lzma_ret ret = lzma_stream_decoder_mt(&coder.stream, &options);
    if (ret != LZMA_OK) FailStatus("Failed to initialize the decoder: ", ret, __LINE__);
    unsigned char in[kLzmaThreadPiece];
    unsigned char out[kLzmaThreadPiece];
    bool ended = false;
    for (;;) {
      pauseWait();
      if (stop_ || done_) break;
      uint64_t n = kLzmaThreadPiece;
      readQueue_.Dequeue(in, n);
      if (ended) {
        if (n == 0) break;
        continue;  // bytes after the stream's end are not ours
      }
      // The end of the input must coincide with the end of the stream: finishing makes a cut
      // stream fail instead of passing as complete.
      lzma_action action = n == 0 ? LZMA_FINISH : LZMA_RUN;
      coder.stream.next_in = in;
      coder.stream.avail_in = n;
      for (;;) {
        pauseWait();
        if (stop_ || done_) break;
        coder.stream.next_out = out;
        coder.stream.avail_out = kLzmaThreadPiece;
        ret = lzma_code(&coder.stream, action);
        if (ret != LZMA_OK && ret != LZMA_STREAM_END) FailStatus("Decompression error: ", ret, __LINE__);
        size_t produced = kLzmaThreadPiece - coder.stream.avail_out;
        if (produced > 0) writeQueue_.Enqueue(out, produced);
        if (ret == LZMA_STREAM_END) {
          ended = true;
          break;
        }
        if (action == LZMA_RUN && coder.stream.avail_out != 0 && coder.stream.avail_in == 0) break;
      }
      if (n == 0) break;
    }
    LogPrint(LOG_DEBUG, kLzmaThreadSource, __LINE__, "decompression completed");
    writeQueue_.Finished();
  });
}

std::string LzmaThread::ReadFileInfo() {
  // The reader capped the length before publishing it.
  std::string text(fileInfoLength_, '\0');
  uint64_t got = 0;
  while (got < fileInfoLength_) {
    uint64_t n = fileInfoLength_ - got;
    if (n > kLzmaThreadPiece) n = kLzmaThreadPiece;
    writeQueue_.Dequeue(reinterpret_cast<unsigned char*>(text.data()) + got, n);
    if (n == 0) Fail("decompression failure", __LINE__);
    got += n;
  }
  task_->ParseFileList(text);
  // A skipped entry would shift every later file's bytes.
  if (task_->MalformedEntries() != 0)
    Fail(StringFormat("Brevanto Resource Package Files Info Error (%s)", task_->Input().c_str()), __LINE__);
  const std::string problem = PackageListProblem(task_->GetFileList());
  if (!problem.empty()) Fail(problem, __LINE__);
  return text;
}

void LzmaThread::DrainToStreamEnd() {
  // The decoder verifies the last block's check only at the stream's end; finishing before that
  // would accept a tampered tail.
  unsigned char piece[kLzmaThreadPiece];
  for (;;) {
    uint64_t n = kLzmaThreadPiece;
    writeQueue_.Dequeue(piece, n);
    if (n == 0) return;
  }
}

void LzmaThread::DecompressWriteFiles() {
  pauseWrite();
  if (stop_) {
    RecordError(kCanceled);
    FinishQueues();
    return;
  }
  RunGuarded("write thread,unknow error", [&] {
    if (fileInfoLength_ == 0) return;  // the reader failed and said why
    LogPrint(LOG_DEBUG, kLzmaThreadSource, __LINE__, "begins the compressed file writeing thread");
    std::string text = ReadFileInfo();
    LogPrint(LOG_DEBUG, kLzmaThreadSource, __LINE__, "========\n%s\n========", text.c_str());
    const std::string folder = task_->GetExtractFolder();
    for (const auto& [path, size] : task_->GetFileList()) {
      if (!IsSafeEntryPath(path)) Fail(StringFormat("package entry path refused (%s)", path.c_str()), __LINE__);
    }
    unsigned char piece[kLzmaThreadPiece];
    for (const auto& [path, size] : task_->GetFileList()) {
      if (stop_) break;
      std::string destination = folder + "/" + path;
      std::string parent = FileOperations::GetParentFolder(destination);
      if (!FileExistsCocoa(parent)) CreateFolderCocoa(parent);
      FileOperations::File file;
    file.Open(destination, "wb+");
      uint64_t written = 0;
      while (written < size && !stop_) {
        uint64_t n = std::min<uint64_t>(kLzmaThreadPiece, size - written);
        writeQueue_.Dequeue(piece, n);
        if (n == 0) Fail("decompression failure", __LINE__);
        file.Write(piece, 1, n);
        written += n;
      }
      file.Close();
    }
    if (!stop_) DrainToStreamEnd();
    done_ = true;
    FinishQueues();
  });
}

void LzmaThread::DecompressWriteMemory() {
  LogPrint(LOG_INFO, kLzmaThreadSource, __LINE__, "Decompress write thread started");
  pauseWrite();
  if (stop_) {
    RecordError(kCanceled);
    FinishQueues();
    return;
  }
  RunGuarded("write thread,unknow error", [&] {
    if (fileInfoLength_ == 0) return;  // the reader failed and said why
    LogPrint(LOG_DEBUG, kLzmaThreadSource, __LINE__, "begins the compressed file writeing thread");
    ReadFileInfo();
    LzmaTask::FileList& list = task_->GetFileList();
    // Sizes come from the package and are within its limits: check them against free memory too
    // before allocating any.
    uint64_t total = 0;
    for (const auto& entry : list) total += entry.second;
    if (total > AvailableMemoryBytes())
      Fail(StringFormat("package lists more data than memory allows (%llu bytes)", static_cast<unsigned long long>(total)),
           __LINE__);
    if (!*holder_) *holder_ = std::make_shared<LzmaData>();
    LzmaData& data = **holder_;
    data.Init(static_cast<int32_t>(list.size()));
    for (size_t i = 0; i < list.size() && !stop_; ++i) {
      LzmaFileData& entry = *data.files[i];
      entry.Init(FileOperations::GetFileName(list[i].first), list[i].second);
      while (entry.Filled() < entry.size && !stop_) {
        uint64_t n = std::min<uint64_t>(kLzmaThreadPiece, entry.size - entry.Filled());
        unsigned char* end = entry.Reserve(n);
        if (end == nullptr)
          Fail(StringFormat("cannot allocate %llu bytes", static_cast<unsigned long long>(entry.size)), __LINE__);
        writeQueue_.Dequeue(end, n);
        if (n == 0) Fail("decompression failure", __LINE__);
        entry.Commit(n);
      }
    }
    if (!stop_) DrainToStreamEnd();
    done_ = true;
    FinishQueues();
  });
}
