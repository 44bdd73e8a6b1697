/*
 * Walks the chunks of an animated PNG to judge it or to rewrite it. Both entry points read through
 * InputFile and let ScanChunks hand each chunk to a visitor, while SequenceCounter compares the
 * numbers that fcTL and fdAT chunks share. ApngRepair scans once to count faults and, when it
 * finds some, scans again to write a corrected copy, which then takes the place of the original by
 * a rename. Until that rename the original is only read, so a failure on the way leaves it as it
 * was.
 */
#include "Exporter/ApngCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include <unistd.h>

#include "Base/Crc32.h"
#include "Base/FileOperations.h"
#include "Base/LogSink.h"
#include "Exporter/MediaFileCreator.h"

namespace {

const uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
// 8 bytes of signature, 8 of chunk length and type, 13 of IHDR data and 4 of CRC.
constexpr int64_t kMinimumSize = 33;  // signature, IHDR and its CRC

// PNG stores integers with the high byte first: 00 00 01 02 reads as 258. The bytes are widened
// before the shift so that a high byte of 0x80 or more does not overflow a signed int.
uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// A file read with positioned reads that succeed only when every byte arrived.
class InputFile {
 public:
  explicit InputFile(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {
    if (file_ == nullptr) throw std::runtime_error("cannot open " + path);
    // When the seek fails the size stays 0, which the callers' minimum size test turns away.
    if (fseeko(file_, 0, SEEK_END) == 0) size_ = ftello(file_);
  }
  ~InputFile() { Close(); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  // Clearing the pointer lets the destructor run after an explicit Close without closing twice.
  // ReadAt must not be called after Close.
  void Close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
  }
  int64_t Size() const { return size_; }
  // Offsets count from the start of the file, so a visitor may read anywhere without disturbing
  // the scan, which seeks again for each header.
  bool ReadAt(int64_t offset, void* data, size_t length) {
    if (offset < 0 || fseeko(file_, offset, SEEK_SET) != 0) return false;
    return length == 0 || std::fread(data, 1, length, file_) == length;
  }

 private:
  FILE* file_ = nullptr;
  int64_t size_ = 0;
};

bool HasSignature(InputFile& file) {
  uint8_t head[8];
  return file.ReadAt(0, head, 8) && std::memcmp(head, kSignature, 8) == 0;
}

// Counts sequence numbers that are not at their place; the first is never compared.
struct SequenceCounter {
  // Counts the numbers seen and does not adjust to a gap: 0, 1, 3, 4 gives two faults, since 3 is
  // held against 2 and 4 against 3.
  uint64_t expected = 0;
  bool seen = false;
  uint64_t faults = 0;
  void Add(uint32_t number) {
    if (seen && number != expected) ++faults;
    seen = true;
    ++expected;
  }
};

// Walks the chunks from offset 8. visit(position, length, type) returns false to stop; the result
// is false for a truncated chunk (its length runs past the end of the file).
template <typename Visit>
bool ScanChunks(InputFile& file, Visit visit) {
  int64_t position = 8;
  const int64_t size = file.Size();
  // A chunk takes at least 12 bytes: length, type and CRC. A shorter tail ends the walk without
  // being called truncated.
  while (position + 12 <= size) {
    uint8_t header[8];
    if (!file.ReadAt(position, header, 8)) return true;
    const uint32_t length = Be32(header);
    // With size 100 and position 60 a chunk may hold at most 28 data bytes. This bound is what
    // lets a visitor size a buffer from the length.
    if (static_cast<int64_t>(length) > size - position - 12) return false;
    if (!visit(position, length, std::string(reinterpret_cast<char*>(header + 4), 4))) return true;
    position += static_cast<int64_t>(length) + 12;
  }
  return true;
}

}  // namespace

// Gathers all figures in one pass and decides at the end, so the log line shows every count even
// for a file that fails.
bool ApngSelfCheck(const std::string& path) {
  std::unique_ptr<InputFile> file;
  try {
    file = std::make_unique<InputFile>(path);
  } catch (...) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: apng self-check cannot open %s", path.c_str());
    return false;
  }
  const long long size = file->Size();
  if (size < kMinimumSize) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: apng self-check too small size=%lld", size);
    return false;
  }
  uint8_t head[8];
  if (!file->ReadAt(0, head, 8)) return false;
  if (std::memcmp(head, kSignature, 8) != 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: apng self-check bad signature size=%lld", size);
    return false;
  }
  uint64_t frames = 0;
  uint64_t actlFrames = 0;
  long long firstNum = -1, firstDen = -1, lastNum = -1, lastDen = -1;
  double estimateMs = 0.0;
  uint64_t idatAfterFirst = 0;
  SequenceCounter sequence;
  bool bad = false;
  const bool whole = ScanChunks(*file, [&](int64_t position, uint32_t length, const std::string& type) {
    uint8_t data[26];
    if (type == "fcTL") {
      // fcTL data is 26 bytes: the sequence number at 0, the delay's numerator at 20 and its
      // denominator at 22, both 16 bits wide. A shorter chunk stops the scan and fails the file.
      if (length < 26 || !file->ReadAt(position + 8, data, 26)) {
        bad = true;
        return false;
      }
      sequence.Add(Be32(data));
      ++frames;
      lastNum = (data[20] << 8) | data[21];
      lastDen = (data[22] << 8) | data[23];
      if (frames == 1) {
        firstNum = lastNum;
        firstDen = lastDen;
      }
      // A denominator of 0 means hundredths of a second in APNG, so 5/0 counts as 50 ms; 1/25
      // counts as 40 ms.
      estimateMs += lastDen == 0 ? lastNum * 10.0 : static_cast<double>(lastNum) / lastDen * 1000.0;
    } else if (type == "acTL" && length >= 8) {
      // The first four bytes of acTL declare the number of frames, compared below with the fcTL
      // chunks found.
      if (file->ReadAt(position + 8, data, 4)) actlFrames = Be32(data);
    } else if (type == "fdAT" && length >= 4) {
      // The first frame may live in IDAT; from the second fcTL on, image data has to be in fdAT.
      if (file->ReadAt(position + 8, data, 4)) sequence.Add(Be32(data));
    } else if (type == "IDAT" && frames >= 2) {
      ++idatAfterFirst;
    }
    return true;
  });
  if (!whole) bad = true;
  file->Close();
  LogPrint(LOG_INFO, __FILE__, __LINE__,
           "MFC: apng self-check frames=%llu acTL=%llu firstDelay=%lld/%lld lastDelay=%lld/%lld estMs=%.1f "
           "idatAfterFirst=%llu seqBad=%llu size=%lld bad=%d path=%s",
           static_cast<unsigned long long>(frames), static_cast<unsigned long long>(actlFrames), firstNum, firstDen,
           lastNum, lastDen, estimateMs, static_cast<unsigned long long>(idatAfterFirst),
           static_cast<unsigned long long>(sequence.faults), size, bad ? 1 : 0, path.c_str());
  // The zero estimate test turns away an animation whose delays are all 0.
  return !bad && frames > 0 && actlFrames > 0 && actlFrames == frames && idatAfterFirst == 0 && sequence.faults == 0 &&
         estimateMs > 0.0;
}

// Never reports to the caller: each failure is logged, and ApngSelfCheck is the way to learn the
// state of the file afterwards.
void ApngRepair(const std::string& path) {
  uint64_t fctlCount = 0;
  uint64_t idatAfterFirst = 0;
  SequenceCounter sequence;
  long long size = 0;
  try {
    InputFile file(path);
    size = file.Size();
    if (size >= kMinimumSize && HasSignature(file)) {
      ScanChunks(file, [&](int64_t position, uint32_t length, const std::string& type) {
        uint8_t data[4];
        if (type == "fcTL") {
          ++fctlCount;
          if (length >= 4 && file.ReadAt(position + 8, data, 4)) sequence.Add(Be32(data));
        } else if (type == "fdAT" && length >= 4) {
          if (file.ReadAt(position + 8, data, 4)) sequence.Add(Be32(data));
        } else if (type == "IDAT" && fctlCount >= 2) {
          ++idatAfterFirst;
        }
        return true;
      });
    }
  } catch (...) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: apng repair cannot open %s", path.c_str());
    return;
  }
  // A file that is too small or has another signature was not scanned, so its counts are 0 and it
  // leaves here untouched.
  if (idatAfterFirst == 0 && sequence.faults == 0) {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: apng repair not needed frames=%llu idatAfterFirst=0 seqBad=0 size=%lld",
             static_cast<unsigned long long>(fctlCount), size);
    return;
  }
  LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: apng repair needed idatAfterFirst=%llu seqBad=%llu size=%lld",
           static_cast<unsigned long long>(idatAfterFirst), static_cast<unsigned long long>(sequence.faults), size);

  const std::string fixed = path + ".apngfix";
  uint64_t converted = 0;
  uint64_t renumbered = 0;
  uint64_t frames = 0;
  bool ok = false;
  FILE* out = nullptr;
  try {
    InputFile in(path);
    out = std::fopen(fixed.c_str(), "wb");
    if (out == nullptr) throw std::runtime_error("cannot create " + fixed);
    // Throws on a short write, so a full disk ends the rewrite in the catch block below instead of
    // needing a test after each call.
    auto write = [&](const void* data, size_t length) {
      if (length != 0 && std::fwrite(data, 1, length, out) != length) throw std::runtime_error("write failed");
    };
    ok = in.Size() >= kMinimumSize && HasSignature(in);
    if (ok) {
      write(kSignature, 8);
      // The next sequence number to hand out, shared by fcTL and fdAT and raised for each of them
      // in file order.
      uint32_t n = 0;
      std::vector<uint8_t> buffer;
      ok = ScanChunks(in, [&](int64_t position, uint32_t length, const std::string& type) {
        // Room for a sequence number in front, in case the chunk becomes an fdAT.
        if (buffer.size() < size_t{length} + 8) buffer.resize(size_t{length} + 8);
        uint8_t* chunk = buffer.data() + 4;  // type at chunk[0..3], data from chunk[4]
        // Reads type and data in one go, as the CRC covers both. They start 4 bytes into the
        // buffer.
        if (!in.ReadAt(position + 4, chunk, size_t{length} + 4)) {
          ok = false;
          return false;
        }
        uint32_t outLength = length;
        uint8_t* body = chunk;  // type followed by data, as written and as the CRC covers
        bool recompute = false;
        if (type == "fcTL" || (type == "fdAT" && length >= 4)) {
          if (type == "fcTL") ++frames;
          if (length >= 4) {
            // The number is rewritten only where it differs, but n advances either way; otherwise
            // the chunks after a correct one would be numbered wrongly.
            if (Be32(chunk + 4) != n) {
              PutBe32(chunk + 4, n);
              ++renumbered;
            }
            ++n;
          }
          recompute = true;
        } else if (type == "IDAT" && frames >= 2) {
          // IDAT after the first frame becomes fdAT: type, then the sequence number, then data.
          body = buffer.data();
          std::memcpy(body, "fdAT", 4);
          PutBe32(body + 4, n++);
          std::memmove(body + 8, chunk + 4, length);
          // The sequence number counts as data: an IDAT of 1000 bytes reached at n = 7 is written
          // as an fdAT of length 1004 with number 7.
          outLength = length + 4;
          ++converted;
          recompute = true;
        } else if (type == "fdAT" || type == "IDAT") {
          recompute = true;
        }
        uint8_t lengthBytes[4];
        PutBe32(lengthBytes, outLength);
        write(lengthBytes, 4);
        write(body, size_t{outLength} + 4);
        uint8_t crc[4];
        if (recompute) {
          // Chunks whose content may have changed get a new CRC; other types keep the stored one
          // and are copied byte for byte.
          PutBe32(crc, Crc32(body, size_t{outLength} + 4));
        } else if (!in.ReadAt(position + 8 + length, crc, 4)) {
          ok = false;
          return false;
        }
        write(crc, 4);
        // A visitor that stops early still makes ScanChunks return true, so ok has to be combined
        // with its result to keep a read failure.
        return true;
      }) && ok;
    }
    if (ok) {
      // The copy is flushed to disk before the rename, so that a crash does not leave an unwritten
      // file in place of the original.
      ok = std::fflush(out) == 0 && fsync(fileno(out)) == 0;
    }
    in.Close();
    // fclose can still report a failed write, so its result counts. The pointer is cleared because
    // the catch block closes whatever is left open.
    const bool closed = std::fclose(out) == 0;
    out = nullptr;
    ok = ok && closed;
  } catch (...) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: apng repair rewrite exception, keep original %s", path.c_str());
    if (out != nullptr) std::fclose(out);
    ok = false;
  }
  // The partial copy is removed on failure, so no .apngfix file stays beside the original.
  if (!ok) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: apng repair rewrite failed, keep original %s", path.c_str());
    FileOperations::Remove(fixed);
    return;
  }
  LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: apng repair done converted=%llu renumbered=%llu frames=%llu size=%lld",
           static_cast<unsigned long long>(converted), static_cast<unsigned long long>(renumbered),
           static_cast<unsigned long long>(frames), static_cast<long long>(FileOperations::GetFileSize(fixed)));
  try {
    std::string error;
    if (MediaFileCreator::RenamePath(fixed, path, error)) {
      LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: apng repair replaced %s", path.c_str());
    } else {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: apng repair move failed, keep original path=%s err=%s", path.c_str(),
               error.c_str());
      FileOperations::Remove(fixed);
    }
  } catch (...) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: apng repair move exception, keep original %s", path.c_str());
    FileOperations::Remove(fixed);
  }
}
