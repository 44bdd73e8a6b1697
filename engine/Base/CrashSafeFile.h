#pragma once
// CrashSafeFile keeps one blob under a logical name N so that a crash or power loss during a save
// never loses the last complete version. It keeps the folder N + ".d" holding two slot files "a"
// and "b" (64-byte little-endian header + payload, checked by CRC-32) and a scratch file "tmp".
// A save writes "tmp", syncs it, renames it over the invalid or older slot and syncs the folder;
// a load returns the valid slot with the higher generation. N itself is never created.
//
// A slot's header is checked, and its declared size held against the file's and against
// kMaxPayloadBytes, before any of its payload is read; a payload's CRC is checked by streaming it,
// so a damaged or crafted slot costs a fixed buffer and bounded time, and a load holds at most one
// payload (the one it returns). A save streams the CRC of the newer slot (and of the older one
// only when the choice depends on it) to pick the slot it writes over.
//
// Threads: no locks and no state. Callers serialise the saves and loads of one name.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Base/Crc32.h"

class CrashSafeFile {
 public:
  static constexpr uint32_t kMagic = 0x44424646;
  static constexpr uint32_t kHeaderSize = 64;
  // The largest payload a slot may declare, and a save may write; the program's plain stores have
  // the same bound. The largest store the program writes (the recovery backup at 1,000 clips and
  // 1,000 tasks) is about 32 MB (bench/StoresBench.cpp); 8 times that leaves room for long paths and
  // names, while a damaged or crafted slot costs at most this in memory, and its CRC little time
  // (two such sparse slots: 0.6 s, bench/RecoveryBench.cpp).
  static constexpr uint64_t kMaxPayloadBytes = 256ull << 20;
  // No save follows it with a larger one, so a slot holding it is damage. A save after the one
  // before it numbers the slots from 1 again.
  static constexpr uint64_t kDamagedGeneration = UINT64_MAX;

  // The on-disk header; every integer is little-endian on disk.
  struct SlotHeader {
    uint32_t magic;
    uint32_t headerSize;
    uint64_t generation;
    uint64_t payloadLength;
    uint32_t payloadCrc;
    uint32_t headerCrc;  // Crc32 of bytes 0..27
    uint8_t reserved[32];
  };
  static_assert(sizeof(SlotHeader) == 64, "slot header is 64 bytes");

  struct SlotInfo {
    uint64_t generation = 0;  // 0 when the slot is not valid
    uint64_t length = 0;
    uint32_t payloadCrc = 0;
    std::unique_ptr<uint8_t[]> data;  // null when not valid; non-null (zero-length) for an empty payload
    // Set, on a slot that is not valid, when its header is sound but declares more than
    // kMaxPayloadBytes: the declared length.
    uint64_t refusedLength = 0;
  };

  enum class HeaderFault { None, Damaged, TooLarge };

  // Writes a new generation. Throws FileOperations::FileException on failure, and for a payload
  // above kMaxPayloadBytes (it would not read back).
  void Save(const std::string& name, const void* data, size_t length);
  // The newest valid payload (exactly the payload bytes); null and length 0 when no slot is valid.
  // refusedLength, when given, receives the largest length a sound header declared above
  // kMaxPayloadBytes (0 when none did), so a caller can tell a store too large from a damaged
  // one. Never modifies the store. Errors opening or measuring a slot propagate.
  std::unique_ptr<uint8_t[]> Load(const std::string& name, size_t* length, uint64_t* refusedLength = nullptr);

  // Something exists at name + ".d".
  static bool Exists(const std::string& name);
  // Removes the folder name + ".d"; throws ("remove failed", "Remove") after three failed attempts.
  static void Remove(const std::string& name);
  // Throws ("mkdir failed", "EnsureDirExists").
  static void EnsureDirExists(const std::string& folder);
  // rename(2); throws (to, "rename failed", "AtomicRename").
  static void AtomicRename(const std::string& from, const std::string& to);
  // AtomicRename up to three times, 30 ms apart.
  static void RenameWithRetry(const std::string& from, const std::string& to);
  // True, with info filled, when the slot file is valid: a regular file, header, size and payload
  // CRC (streamed before the payload is read into info.data).
  static bool ReadSlot(const std::string& path, SlotInfo& info);
  // True, with generation, length and CRC filled (data stays null), when the slot is a regular file
  // with a valid header whose payload fits in the file. Reads 64 bytes. False leaves info as it
  // was but for refusedLength.
  static bool ReadSlotHeader(const std::string& path, SlotInfo& info);
  static void MakeHeader(SlotHeader& header, uint64_t generation, uint64_t length, const void* data);
  // Checks magic, header size, header CRC, that the generation is not kDamagedGeneration, and that
  // the declared payload fits in fileSize and in kMaxPayloadBytes.
  static bool CheckHeader(const SlotHeader& header, uint64_t fileSize, uint64_t& payloadLength);
  // The same checks, saying which failed: TooLarge for a header sound in every other way.
  static HeaderFault ExamineHeader(const SlotHeader& header, uint64_t fileSize);

 private:
  // Writes folder's scratch file and renames it over target.
  static void WriteSlot(const std::string& folder, const std::string& target, uint64_t generation, const void* data,
                        size_t length);
};

// When the path exists: FileOperations::Remove and its result; true when nothing existed.
bool RemoveFileIfExists(const std::string& path);
