#include "Base/CrashSafeFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "Base/BVException.h"
#include "Base/FileOperations.h"
#include "fs/FileSystem.h"

namespace {

constexpr int kAttempts = 3;
constexpr std::chrono::milliseconds kRetryDelay(30);
constexpr size_t kCheckedHeaderBytes = 28;  // the header CRC covers bytes 0..27

void PutLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutLE64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetLE32(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}
uint64_t GetLE64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}

// The on-disk form is little-endian whatever the host's byte order.
void Encode(const CrashSafeFile::SlotHeader& h, uint8_t* out) {
  PutLE32(out, h.magic);
  PutLE32(out + 4, h.headerSize);
  PutLE64(out + 8, h.generation);
  PutLE64(out + 16, h.payloadLength);
  PutLE32(out + 24, h.payloadCrc);
  PutLE32(out + 28, h.headerCrc);
  std::memcpy(out + 32, h.reserved, sizeof h.reserved);
}

CrashSafeFile::SlotHeader Decode(const uint8_t* in) {
  CrashSafeFile::SlotHeader h;
  h.magic = GetLE32(in);
  h.headerSize = GetLE32(in + 4);
  h.generation = GetLE64(in + 8);
  h.payloadLength = GetLE64(in + 16);
  h.payloadCrc = GetLE32(in + 24);
  h.headerCrc = GetLE32(in + 28);
  std::memcpy(h.reserved, in + 32, sizeof h.reserved);
  return h;
}

uint32_t HeaderCrc(const CrashSafeFile::SlotHeader& h) {
  uint8_t bytes[CrashSafeFile::kHeaderSize];
  Encode(h, bytes);
  return Crc32(bytes, kCheckedHeaderBytes);
}

// Makes a completed rename survive a power cut: the rename lives in the folder's entry list.
// File systems that cannot sync a folder answer EINVAL; there is nothing more to do there.
void SyncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw FileOperations::FileException(folder, LastSystemError(), "Save", __FILE__, __LINE__);
  int result = ::fsync(fd);
  int error = LastSystemError();
  ::close(fd);
  if (result != 0 && error != EINVAL) throw FileOperations::FileException(folder, error, "Save", __FILE__, __LINE__);
}

// The slot is valid: its header (read into info) and its payload's CRC, streamed.
bool SlotIntact(const std::string& path, CrashSafeFile::SlotInfo& info);

}  // namespace

void CrashSafeFile::Save(const std::string& name, const void* data, size_t length) {
  const std::string folder = name + ".d";
  const std::string slotA = folder + "/a";
  const std::string slotB = folder + "/b";

  if (length > kMaxPayloadBytes) {
    throw FileOperations::FileException(name, "the data is larger than a store may hold", "Save", __FILE__, __LINE__);
  }
  EnsureDirExists(folder);
  // Valid includes the payload's CRC: a slot whose header is sound but whose payload is damaged is
  // written over, never the good copy beside it. The newer slot ("a" on a tie, as Load takes it)
  // is checked first; when it is valid the save goes over the other one whatever that holds, so
  // the older payload is read only when the newer one is damaged.
  SlotInfo headers[2];
  const bool sound[2] = {ReadSlotHeader(slotA, headers[0]), ReadSlotHeader(slotB, headers[1])};
  const std::string* paths[2] = {&slotA, &slotB};
  const int newer = sound[0] && sound[1] ? (headers[0].generation >= headers[1].generation ? 0 : 1) : sound[0] ? 0 : 1;
  const int older = 1 - newer;
  const std::string* target;
  uint64_t generation;
  SlotInfo checked;
  if (sound[newer] && SlotIntact(*paths[newer], checked)) {
    target = paths[older];
    generation = checked.generation + 1;
  } else {
    const bool olderValid = sound[older] && SlotIntact(*paths[older], checked);
    // A when A is not valid, else B: the newer slot when it is A, or when it is B and A is valid.
    target = newer == 1 && olderValid ? &slotB : &slotA;
    generation = (olderValid ? checked.generation : 0) + 1;
  }

  // The next generation after the last one a slot may hold would be damage (see CheckHeader), and
  // the newest slot would hide this save and every later one: the numbering starts again, and the
  // payload goes over the newest slot too once it is safe in the other. A crash between the two
  // writes leaves the store as it was before the save.
  if (generation == kDamagedGeneration) {
    WriteSlot(folder, *target, 1, data, length);
    WriteSlot(folder, target == &slotA ? slotB : slotA, 2, data, length);
    return;
  }
  WriteSlot(folder, *target, generation, data, length);
}

void CrashSafeFile::WriteSlot(const std::string& folder, const std::string& target, uint64_t generation,
                              const void* data, size_t length) {
  const std::string scratch = folder + "/tmp";
  SlotHeader header;
  MakeHeader(header, generation, length, data);
  uint8_t bytes[kHeaderSize];
  Encode(header, bytes);

  {
    FileOperations::File file;
    file.Open(scratch, "wb");
    file.Write(bytes, kHeaderSize, 1);
    if (length != 0) file.Write(data, 1, length);
    if (!file.Sync()) {
      file.Close();
      RemoveFileIfExists(scratch);
      throw FileOperations::FileException(scratch, "flush failed", "Save", __FILE__, __LINE__);
    }
    file.Close();
  }

  try {
    RenameWithRetry(scratch, target);
  } catch (...) {
    RemoveFileIfExists(scratch);
    throw;
  }
  SyncFolder(folder);
}

std::unique_ptr<uint8_t[]> CrashSafeFile::Load(const std::string& name, size_t* length, uint64_t* refusedLength) {
  const std::string folder = name + ".d";
  const std::string paths[2] = {folder + "/a", folder + "/b"};
  SlotInfo headers[2];
  bool valid[2] = {ReadSlotHeader(paths[0], headers[0]), ReadSlotHeader(paths[1], headers[1])};
  if (refusedLength != nullptr) *refusedLength = std::max(headers[0].refusedLength, headers[1].refusedLength);
  // Newest first; "a" wins a tie. The older slot is read only when the newer one fails.
  int order[2] = {0, 1};
  if (valid[0] && valid[1] && headers[0].generation < headers[1].generation) std::swap(order[0], order[1]);
  if (length != nullptr) *length = 0;
  for (int index : order) {
    if (!valid[index]) continue;
    SlotInfo slot;
    if (!ReadSlot(paths[index], slot)) continue;
    if (length != nullptr) *length = static_cast<size_t>(slot.length);
    return std::move(slot.data);
  }
  return nullptr;
}

bool CrashSafeFile::Exists(const std::string& name) { return FileExistsCocoa(name + ".d"); }

void CrashSafeFile::Remove(const std::string& name) {
  if (!Exists(name)) return;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    try {
      RemoveItemCocoa(name + ".d");
      if (!Exists(name)) return;
    } catch (...) {
      // Counts as a failed attempt.
    }
    if (attempt < kAttempts) std::this_thread::sleep_for(kRetryDelay);
  }
  throw FileOperations::FileException(name, "remove failed", "Remove", __FILE__, __LINE__);
}

void CrashSafeFile::EnsureDirExists(const std::string& folder) {
  if (!CreateFolderCocoa(folder))
    throw FileOperations::FileException(folder, "mkdir failed", "EnsureDirExists", __FILE__, __LINE__);
}

void CrashSafeFile::AtomicRename(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0)
    throw FileOperations::FileException(to, "rename failed", "AtomicRename", __FILE__, __LINE__);
}

void CrashSafeFile::RenameWithRetry(const std::string& from, const std::string& to) {
  for (int attempt = 1;; ++attempt) {
    try {
      AtomicRename(from, to);
      return;
    } catch (const FileOperations::FileException&) {
      if (attempt >= kAttempts) throw;
    }
    std::this_thread::sleep_for(kRetryDelay);
  }
}

namespace {

constexpr size_t kStreamChunkBytes = 1u << 20;

// Opens a slot and checks its header against the file's size; the stream is left at the payload.
bool OpenSlot(const std::string& path, FileOperations::File& file, CrashSafeFile::SlotInfo& info) {
  if (!FileOperations::Exists(path)) return false;
  // A pipe in a slot's place would block the open.
  if (!NotRegularFileReason(path).empty()) return false;
  file.Open(path, "rb");
  int64_t size = file.Size();
  if (size < static_cast<int64_t>(CrashSafeFile::kHeaderSize)) return false;
  uint8_t bytes[CrashSafeFile::kHeaderSize];
  size_t count = 1;
  if (file.ReadInto(bytes, CrashSafeFile::kHeaderSize, count) != 1) return false;
  CrashSafeFile::SlotHeader header = Decode(bytes);
  const CrashSafeFile::HeaderFault fault = CrashSafeFile::ExamineHeader(header, static_cast<uint64_t>(size));
  if (fault == CrashSafeFile::HeaderFault::TooLarge) info.refusedLength = header.payloadLength;
  if (fault != CrashSafeFile::HeaderFault::None) return false;
  info.generation = header.generation;
  info.length = header.payloadLength;
  info.payloadCrc = header.payloadCrc;
  return true;
}

// Reads length payload bytes from the stream in chunks, into destination when it is set (else
// into a chunk buffer of its own), and says whether they all came and match crc.
bool StreamPayload(FileOperations::File& file, uint64_t length, uint32_t crc, uint8_t* destination) {
  std::unique_ptr<uint8_t[]> chunk;
  if (destination == nullptr && length != 0) chunk.reset(new uint8_t[std::min<uint64_t>(length, kStreamChunkBytes)]);
  uint32_t running = 0;
  for (uint64_t done = 0; done < length;) {
    size_t count = static_cast<size_t>(std::min<uint64_t>(length - done, kStreamChunkBytes));
    uint8_t* into = destination != nullptr ? destination + done : chunk.get();
    const size_t wanted = count;
    if (file.ReadInto(into, 1, count) != wanted) return false;
    running = Crc32(into, wanted, running);
    done += wanted;
  }
  return running == crc;
}

bool SlotIntact(const std::string& path, CrashSafeFile::SlotInfo& info) {
  FileOperations::File file;
  return OpenSlot(path, file, info) && StreamPayload(file, info.length, info.payloadCrc, nullptr);
}

}  // namespace

bool CrashSafeFile::ReadSlotHeader(const std::string& path, SlotInfo& info) {
  FileOperations::File file;
  SlotInfo read;
  if (!OpenSlot(path, file, read)) {
    info.refusedLength = read.refusedLength;
    return false;
  }
  info = std::move(read);
  return true;
}

bool CrashSafeFile::ReadSlot(const std::string& path, SlotInfo& info) {
  FileOperations::File file;
  SlotInfo read;
  if (!OpenSlot(path, file, read)) return false;
  // CheckHeader bounds the length by the file's size; the CRC is checked by streaming before the
  // payload is given memory, so a damaged slot, or a sparse one that claims a large payload,
  // costs one chunk. The payload is checked again as it is read: the file may have changed.
  if (!StreamPayload(file, read.length, read.payloadCrc, nullptr)) return false;
  if (!file.Seek(0, kHeaderSize)) return false;
  read.data.reset(new uint8_t[read.length]);
  if (!StreamPayload(file, read.length, read.payloadCrc, read.data.get())) return false;
  info = std::move(read);
  return true;
}

void CrashSafeFile::MakeHeader(SlotHeader& header, uint64_t generation, uint64_t length, const void* data) {
  std::memset(&header, 0, sizeof header);
  header.magic = kMagic;
  header.headerSize = kHeaderSize;
  header.generation = generation;
  header.payloadLength = length;
  header.payloadCrc = Crc32(data, static_cast<size_t>(length));
  header.headerCrc = HeaderCrc(header);
}

bool CrashSafeFile::CheckHeader(const SlotHeader& header, uint64_t fileSize, uint64_t& payloadLength) {
  if (ExamineHeader(header, fileSize) != HeaderFault::None) return false;
  payloadLength = header.payloadLength;
  return true;
}

CrashSafeFile::HeaderFault CrashSafeFile::ExamineHeader(const SlotHeader& header, uint64_t fileSize) {
  if (header.magic != kMagic) return HeaderFault::Damaged;
  if (header.headerSize != kHeaderSize) return HeaderFault::Damaged;
  if (HeaderCrc(header) != header.headerCrc) return HeaderFault::Damaged;
  // The next save writes one more than the newest generation: at the largest one it would wrap
  // to 0 and every later save would lose to this slot.
  if (header.generation == kDamagedGeneration) return HeaderFault::Damaged;
  if (fileSize < kHeaderSize) return HeaderFault::Damaged;
  if (header.payloadLength > fileSize - kHeaderSize) return HeaderFault::Damaged;
  // A sparse file can declare any size at no cost on disk; no store of ours comes near this.
  if (header.payloadLength > kMaxPayloadBytes) return HeaderFault::TooLarge;
  return HeaderFault::None;
}

bool RemoveFileIfExists(const std::string& path) {
  if (!FileOperations::Exists(path)) return true;
  return FileOperations::Remove(path);
}
