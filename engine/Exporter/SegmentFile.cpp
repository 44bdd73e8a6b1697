/*
 * Stores the packets of one video or audio stream in a file made of a header, length-prefixed
 * records and a closing trailer. Written data passes through WriteChained, which keeps a running
 * checksum and length that the recovery records, checkpoints and trailer store. Audio packets are
 * written at once, while video packets wait in memory until the next group opens and then go out
 * together, followed by a recovery record. Finish must run before Close, or the file has no
 * trailer and the waiting video group is lost. Validation accepts a file by its trailer or else
 * walks the records to find where reading stops and appending may continue. Read then returns
 * packets up to that end.
 */
#include "Exporter/SegmentFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/packet.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
}

#include "Base/Crc32.h"
#include "Base/LogSink.h"
#include "Decoder/FFmpegDecoder/PacketTracker.h"

namespace {

// The built-in type behind the fixed-width integers differs between platforms, so log arguments
// are cast to match %llu and %lld.
unsigned long long U64(uint64_t v) { return static_cast<unsigned long long>(v); }
long long I64(int64_t v) { return static_cast<long long>(v); }

// Numbers are stored low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02
// 01.
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutU64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutI32(uint8_t* p, int32_t v) { PutU32(p, static_cast<uint32_t>(v)); }
void PutI64(uint8_t* p, int64_t v) { PutU64(p, static_cast<uint64_t>(v)); }
// Goes from the highest index down, so that p[3] ends up in the top byte, the reverse of PutU32.
uint32_t GetU32(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
uint64_t GetU64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
int32_t GetI32(const uint8_t* p) { return static_cast<int32_t>(GetU32(p)); }
int64_t GetI64(const uint8_t* p) { return static_cast<int64_t>(GetU64(p)); }

// Stream index at 0, four zero bytes, pts at 8 and dts at 16.
constexpr size_t kTrackEntrySize = 24;

// Writes all kMaxTracks slots, filling unused ones with a default entry, so the enclosing record
// keeps a fixed size. count must not exceed tracks.size(); the callers take the smaller of the two
// limits.
void PutTracks(uint8_t* p, const std::vector<SegmentAudioTrackPts>& tracks, uint32_t count) {
  for (size_t i = 0; i < SegmentFile::kMaxTracks; ++i) {
    uint8_t* e = p + i * kTrackEntrySize;
    std::memset(e, 0, kTrackEntrySize);
    SegmentAudioTrackPts t;
    if (i < count) t = tracks[i];
    PutI32(e, t.stream);
    PutI64(e + 8, t.pts);
    PutI64(e + 16, t.dts);
  }
}

// count comes from the file, so it is capped at kMaxTracks; a larger value would read past the
// slots into the fields behind them.
std::vector<SegmentAudioTrackPts> GetTracks(const uint8_t* p, uint32_t count) {
  std::vector<SegmentAudioTrackPts> tracks;
  for (uint32_t i = 0; i < count && i < SegmentFile::kMaxTracks; ++i) {
    const uint8_t* e = p + i * kTrackEntrySize;
    tracks.push_back({GetI32(e), GetI64(e + 8), GetI64(e + 16)});
  }
  return tracks;
}

// Time in milliseconds, for example pts 90000 at 1/90000 gives 1000. A packet without a pts or a
// usable time base counts as 0, so it cannot reach a segment end above zero.
int64_t PacketMs(const AVPacket* packet) {
  if (packet->pts == AV_NOPTS_VALUE || packet->time_base.num == 0 || packet->time_base.den == 0) return 0;
  return av_rescale_q(packet->pts, packet->time_base, AVRational{1, 1000});
}

// Length of the payload without its 8-byte prefix. Each side-data entry adds 12 bytes (8 for the
// size, 4 for the type) plus its data, so a 1000-byte packet with one 20-byte entry needs the
// fixed part plus 1032. WritePacketRecord allocates by this figure, so the two must change
// together.
uint64_t RecordLength(const AVPacket* packet) {
  uint64_t length = SegmentFile::kPacketFixedSize + static_cast<uint64_t>(packet->size > 0 ? packet->size : 0);
  for (int i = 0; i < packet->side_data_elems; ++i) length += 12 + static_cast<uint64_t>(packet->side_data[i].size);
  return length;
}

// A packet record can happen to have the same length, so the magic and the repeated size are
// tested as well; in a packet those bytes hold the pts.
bool IsRecovery(const uint8_t* payload, uint64_t length) {
  return length == SegmentFile::kRecoverySize && GetU32(payload) == SegmentFile::kRecoveryMagic &&
         GetU32(payload + 4) == SegmentFile::kRecoverySize;
}
bool IsCheckpoint(const uint8_t* payload, uint64_t length) {
  return length == SegmentFile::kCheckpointSize && GetU32(payload) == SegmentFile::kCheckpointMagic &&
         GetU32(payload + 4) == SegmentFile::kCheckpointSize;
}

// One open attempt. Only regular files are taken and a link at the path is never followed:
// appending truncates, and a cache folder must not reach a file outside it. permanent tells the
// retry loop that waiting cannot help.
FILE* OpenOnce(const std::string& path, const char* mode, std::string& error, bool& permanent, bool& gone) {
  permanent = false;
  gone = false;
  const bool create = std::strcmp(mode, "w+b") == 0;
  // Without O_NONBLOCK, opening a pipe could hang here before its type can be checked. The flag is
  // cleared again once the file is known to be regular.
  int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  if (std::strcmp(mode, "rb") == 0) {
    flags |= O_RDONLY;
  } else {
    flags |= O_RDWR | (create ? O_CREAT : 0);
  }
  const int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) {
    const int code = errno;
    error = std::strerror(code);
    // When creating, ENOENT means that the folder is missing and is retried like a passing
    // failure. ELOOP is what O_NOFOLLOW reports for a link.
    gone = code == ENOENT && !create;
    permanent = gone || code == ELOOP;
    return nullptr;
  }
  // The type is taken from the open descriptor, not the path, so the file checked is the file used
  // even if the path changes meanwhile.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = "not a regular file";
    permanent = true;
    return nullptr;
  }
  // Truncation waits until the type check has passed, which is why O_TRUNC is not among the open
  // flags.
  if (create && ::ftruncate(fd, 0) != 0) {
    error = std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // On success the stream owns the descriptor and fclose closes both. fdopen does not truncate,
  // even for "w+b".
  FILE* stream = ::fdopen(fd, mode);
  if (!stream) {
    error = std::strerror(errno);
    ::close(fd);
  }
  return stream;
}

}  // namespace

// Passing a result back as previous continues the sum over the following bytes, so a file can be
// summed in pieces. A new sum starts from 0.
uint32_t SegmentCrc32(const void* data, size_t length, uint32_t previous) { return Crc32(data, length, previous); }

std::string SegmentFolderPath(const std::string& outputPath) { return outputPath + ".segs"; }

// The number has no leading zeros, the form that ParseSegmentFileName accepts: video 7 is
// "v7.seg".
std::string SegmentFileName(StreamKind kind, int32_t segNo) {
  return std::string(kind == StreamKind::Video ? "v" : "a") + std::to_string(segNo) + ".seg";
}

std::string SegmentFilePath(const std::string& folder, StreamKind kind, int32_t segNo) {
  return folder + "/" + SegmentFileName(kind, segNo);
}

std::string ManifestPath(const std::string& folder) { return folder + "/manifest.dat"; }

SegmentFile::~SegmentFile() { Close(); }

// BuildHeader copies these values, so a change still reaches the file until the first timed packet
// fixes the header. A frame size of zero or less becomes 1024.
void SegmentFile::SetStreamParams(int32_t a, int32_t b, int32_t c, int32_t d) {
  streamParams_[0] = a;
  streamParams_[1] = b;
  streamParams_[2] = c <= 0 ? 1024 : c;
  streamParams_[3] = d;
}

// Blocks the calling thread between attempts; the listed waits add up to 10000 ms. A missing file,
// a link or anything but a regular file ends the loop at once, and no wait follows the last
// attempt.
bool SegmentFile::OpenWithRetry(const std::string& path, const char* mode) {
  static constexpr int kDelaysMs[kOpenAttempts - 1] = {100, 200, 400, 800, 1600, 3200, 3700};
  for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
    std::string error;
    bool permanent = false;
    bool gone = false;
    stream_ = OpenOnce(path, mode, error, permanent, gone);
    if (stream_) return true;
    if (permanent && !gone) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "SegmentFile open refused path=%s mode=%s err=%s (not a regular file)",
               path.c_str(), mode, error.c_str());
      return false;
    }
    if (permanent) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "SegmentFile open fail-fast path=%s mode=%s err=%s (file gone)",
               path.c_str(), mode, error.c_str());
      return false;
    }
    LogPrint(LOG_WARN, __FILE__, __LINE__, "SegmentFile open retry %d/%d path=%s mode=%s err=%s", attempt,
             kOpenAttempts, path.c_str(), mode, error.c_str());
    if (attempt < kOpenAttempts) std::this_thread::sleep_for(std::chrono::milliseconds(kDelaysMs[attempt - 1]));
  }
  return false;
}

// Leaves the stream, the pending group and the cached validation alone; those belong to Close, so
// the open methods call Close first.
void SegmentFile::ResetState() {
  dataLength_ = 0;
  crc_ = 0;
  readPos_ = 0;
  readEnd_ = 0;
  readDone_ = false;
  lastPts_ = 0;
  lastDts_ = 0;
  firstPts_ = 0;
  lastRecoveryOffset_ = 0;
  tracks_.clear();
  headerFinal_ = false;
  streamFinished_ = false;
  // Stands for "no checkpoint yet" and makes the first audio packet of a new segment write one.
  lastCheckpointMs_ = INT64_MIN;
}

// Writes no trailer and drops a video group still held in memory. The cached validation goes too,
// because it describes the file being closed.
void SegmentFile::Close() {
  if (stream_) {
    std::fflush(stream_);
    std::fclose(stream_);
    stream_ = nullptr;
  }
  FreePendingGroup();
  cacheValid_ = false;
}

void SegmentFile::FreePendingGroup() {
  for (AVPacket*& packet : pendingGroup_) av_packet_free(&packet);
  pendingGroup_.clear();
}

bool SegmentFile::SeekTo(uint64_t offset) {
  return stream_ && ::fseeko(stream_, static_cast<off_t>(offset), SEEK_SET) == 0;
}

// Seeking to the end also pushes out buffered writes, so they count in the size. The old position
// is restored for the next read or write. A result of 0 may mean an empty file, a closed one or a
// failed seek.
uint64_t SegmentFile::FileSize() {
  if (!stream_) return 0;
  const off_t here = ::ftello(stream_);
  if (::fseeko(stream_, 0, SEEK_END) != 0) return 0;
  const off_t size = ::ftello(stream_);
  if (here >= 0) ::fseeko(stream_, here, SEEK_SET);
  return size > 0 ? static_cast<uint64_t>(size) : 0;
}

// For bytes that must stay out of the running checksum and length: the rewritten header and the
// trailer. Everything else goes through WriteChained.
bool SegmentFile::WriteRaw(const void* data, uint64_t n) {
  if (n == 0) return true;
  if (!data || !stream_) return false;
  return std::fwrite(data, 1, n, stream_) == n;
}

// Checksum and length move on only after the whole write succeeded, so dataLength_ still marks the
// end of the last full write when a later one is cut short.
bool SegmentFile::WriteChained(const void* data, uint64_t n) {
  if (n == 0) return true;
  if (!WriteRaw(data, n)) return false;
  crc_ = SegmentCrc32(data, n, crc_);
  dataLength_ += n;
  return true;
}

bool SegmentFile::ReadExact(void* data, uint64_t n) {
  return stream_ && (n == 0 || std::fread(data, 1, n, stream_) == n);
}

bool SegmentFile::ReadAt(uint64_t offset, void* data, uint64_t n) { return SeekTo(offset) && ReadExact(data, n); }

// The gaps between the fields, such as bytes 20 to 23, are zeroed so that the checksum covers
// defined bytes.
void SegmentFile::BuildHeader(uint8_t* out, int64_t firstPts, int64_t firstDts) const {
  std::memset(out, 0, kHeaderSize);
  PutU32(out, kHeaderMagic);
  PutU32(out + 4, kVersion);
  PutU32(out + 8, static_cast<uint32_t>(segNo_));
  PutU32(out + 12, static_cast<uint32_t>(kind_));
  PutI32(out + 16, streamIndex_);
  PutI64(out + 24, firstPts);
  PutI64(out + 32, firstDts);
  for (int i = 0; i < 4; ++i) PutI32(out + 40 + 4 * i, streamParams_[i]);
  PutI32(out + 56, reservedParam_);
}

// mode 0 reads, 1 creates and 2 appends. For an existing file the segment number in its header
// replaces the argument, and appending to a complete segment is refused.
bool SegmentFile::Open(const std::string& path, StreamKind kind, int mode, int32_t segNo) {
  Close();
  path_ = path;
  kind_ = kind;
  mode_ = mode;
  segNo_ = segNo;
  ResetState();
  const char* modeText = mode == 0 ? "rb" : mode == 1 ? "w+b" : "r+b";
  if (!OpenWithRetry(path, modeText)) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "SegmentFile Open failed path=%s mode=%s", path.c_str(), modeText);
    return false;
  }
  // The new file gets a header with zero times at once, so it already counts as valid before any
  // packet arrives. WriteHeader puts in the real times later.
  if (mode == 1) {
    uint8_t header[kHeaderSize];
    BuildHeader(header, 0, 0);
    return WriteChained(header, kHeaderSize);
  }
  // kind_ has to be set by now, since the record walk follows different resume rules for audio and
  // video.
  const SegmentValidation v = Validate();
  if (!v.valid || (mode == 2 && v.complete)) {
    Close();
    return false;
  }
  segNo_ = v.segNo;
  firstPts_ = v.firstPts;
  readEnd_ = v.dataEnd;
  // Keeps WriteHeader from touching the header of an existing file.
  headerFinal_ = true;
  if (mode == 0) {
    readPos_ = kHeaderSize;
    return true;
  }
  // Counted from 0, the next checkpoint depends on the packet's own time: with an interval of
  // 5000, an appended packet at 12000 ms gets one right away, while one at 3000 ms does not.
  lastCheckpointMs_ = 0;
  try {
    std::fflush(stream_);
    // Cuts off whatever follows the resume point, so new records join the last good one. ftruncate
    // works beneath the stdio buffer, hence the flush before it, and the size is read back to
    // confirm the cut.
    if (!SeekTo(v.resumeOffset) || ::ftruncate(::fileno(stream_), static_cast<off_t>(v.resumeOffset)) != 0 ||
        FileSize() != v.resumeOffset || !SeekTo(v.resumeOffset)) {
      Close();
      return false;
    }
  } catch (...) {
    Close();
    return false;
  }
  dataLength_ = v.resumeOffset;
  // crcAtResume stops at the resume point, whereas v.crc may also include bytes that were just cut
  // off. Continuing from the latter would make later recovery records and checkpoints fail their
  // check.
  crc_ = v.crcAtResume;
  lastPts_ = v.nextPts;
  lastDts_ = v.nextDts;
  tracks_ = v.tracks;
  lastRecoveryOffset_ = v.lastRecoveryOffset;
  return true;
}

// Waits for the first packet that has a pts. Video records are held back in memory, so the rewrite
// stays possible throughout the first group; an audio packet without a pts is written at once and
// ends that chance.
void SegmentFile::WriteHeader(const AVPacket* packet) {
  if (headerFinal_ || !stream_ || packet->pts == AV_NOPTS_VALUE) return;
  // Once records follow the header, rewriting it would break the running CRC that their
  // recovery and checkpoint records stored; the header then keeps its provisional times.
  if (dataLength_ == kHeaderSize) {
    uint8_t header[kHeaderSize];
    BuildHeader(header, packet->pts, packet->dts);
    const off_t here = ::ftello(stream_);
    // The header is all the data so far, so the running checksum starts over from it. The old sum
    // covered the provisional times.
    if (SeekTo(0) && WriteRaw(header, kHeaderSize)) crc_ = SegmentCrc32(header, kHeaderSize, 0);
    if (here >= 0) ::fseeko(stream_, here, SEEK_SET);
  }
  firstPts_ = packet->pts;
  headerFinal_ = true;
}

// Returns the reason a packet cannot be stored, or an empty string; a null packet also gives an
// empty one. The readers apply the same two limits and would stop at a record that exceeded them.
std::string SegmentFile::CheckStorable(const AVPacket* packet) {
  if (!packet) return {};
  if (packet->side_data_elems > kMaxSideData) {
    return "packet has " + std::to_string(packet->side_data_elems) +
           " side-data entries; a segment record holds at most " + std::to_string(kMaxSideData);
  }
  const uint64_t length = RecordLength(packet);
  if (length > kMaxRecordLength) {
    return "packet record of " + std::to_string(length) + " bytes exceeds the segment record limit of " +
           std::to_string(kMaxRecordLength) + " bytes";
  }
  return {};
}

// Builds the payload in one buffer, then writes its length and the payload. The first 40 bytes are
// also read on their own by Walk and PacketEnd, so pts, dts, stream index and duration must keep
// their places.
bool SegmentFile::WritePacketRecord(const AVPacket* packet) {
  const uint64_t length = RecordLength(packet);
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[length]);
  if (!buffer) return false;
  uint8_t* p = buffer.get();
  PutI64(p, packet->pts);
  PutI64(p + 8, packet->dts);
  PutI32(p + 16, packet->size);
  PutI32(p + 20, packet->stream_index);
  PutI32(p + 24, packet->flags);
  PutI32(p + 28, packet->side_data_elems);
  PutI64(p + 32, packet->duration);
  PutI64(p + 40, packet->pos);
  PutI32(p + 48, packet->time_base.num);
  PutI32(p + 52, packet->time_base.den);
  uint64_t offset = kPacketFixedSize;
  for (int i = 0; i < packet->side_data_elems; ++i) {
    const AVPacketSideData& sd = packet->side_data[i];
    PutU64(p + offset, static_cast<uint64_t>(sd.size));
    PutI32(p + offset + 8, static_cast<int32_t>(sd.type));
    if (sd.size > 0) std::memcpy(p + offset + 12, sd.data, sd.size);
    offset += 12 + static_cast<uint64_t>(sd.size);
  }
  if (packet->size > 0) std::memcpy(p + offset, packet->data, static_cast<size_t>(packet->size));
  uint8_t prefix[8];
  // The stored length leaves out these 8 bytes: a payload of 1088 makes the file grow by 1096.
  PutU64(prefix, length);
  return WriteChained(prefix, 8) && WriteChained(p, length);
}

// With no word from the caller, the key flag decides whether the packet opens a group.
int32_t SegmentFile::WritePacket(const AVPacket* packet, const std::vector<SegmentAudioTrackPts>& tracks) {
  return WritePacket(packet, tracks, packet != nullptr && (packet->flags & AV_PKT_FLAG_KEY) != 0);
}

// A null packet closes the segment with a trailer that is not marked as the stream's end, and the
// result is kFailed even then. Packets that cannot be stored are turned away before anything is
// written. The tracks argument is used for video; audio builds its own list.
int32_t SegmentFile::WritePacket(const AVPacket* packet, const std::vector<SegmentAudioTrackPts>& tracks,
                                 bool opensGroup) {
  if (!stream_) return kFailed;
  if (!packet) {
    Finish(false);
    return kFailed;
  }
  if (!CheckStorable(packet).empty()) return kFailed;
  if (kind_ == StreamKind::Audio) return WriteAudioPacket(packet);
  // Replaced with each video packet, so a recovery record carries the audio positions handed over
  // with the packet that opens the next group.
  tracks_ = tracks;
  return WriteVideoPacket(packet, opensGroup);
}

// kFull means that the packet was not stored and belongs in the next segment. With an end of
// 60000, a packet at 59999 ms is taken and one at 60000 is not.
int32_t SegmentFile::WriteAudioPacket(const AVPacket* packet) {
  WriteHeader(packet);
  const int64_t ms = PacketMs(packet);
  if (ms >= segmentEndMs_) return kFull;
  if (!WritePacketRecord(packet)) return kFailed;
  bool tracked = false;
  // Keeps the latest position of each stream for the trailer. Once kMaxTracks streams are known,
  // packets of a further one are still written but not tracked.
  for (auto& t : tracks_) {
    if (t.stream == packet->stream_index) {
      t.pts = packet->pts;
      t.dts = packet->dts;
      tracked = true;
      break;
    }
  }
  if (!tracked && tracks_.size() < kMaxTracks) tracks_.push_back({packet->stream_index, packet->pts, packet->dts});
  lastPts_ = packet->pts;
  lastDts_ = packet->dts;
  // The INT64_MIN test comes first because subtracting that value would overflow. In a new segment
  // with an interval of 5000, packets at 0, 3000 and 5000 ms give checkpoints after the first and
  // the third.
  if (lastCheckpointMs_ == INT64_MIN || ms - lastCheckpointMs_ >= checkpointIntervalMs_) {
    uint8_t record[kCheckpointSize] = {};
    PutU32(record, kCheckpointMagic);
    PutU32(record + 4, kCheckpointSize);
    // Offset and checksum describe the data before this record, prefix included; Walk compares
    // against the sum at that same place.
    PutU64(record + 8, dataLength_);
    PutI64(record + 16, packet->pts);
    PutU32(record + 24, crc_);
    uint8_t prefix[8];
    PutU64(prefix, kCheckpointSize);
    if (!WriteChained(prefix, 8) || !WriteChained(record, kCheckpointSize)) return kFailed;
    lastCheckpointMs_ = ms;
  }
  return kTaken;
}

// A group reaches the file only once the next one opens, so a recovery record stands behind whole
// groups. The segment end is tested just there: with an end of 60000 and groups opening at 58000
// and 62000, a packet at 60000 inside the first group is kept, and the one at 62000 gets kFull
// without being stored.
int32_t SegmentFile::WriteVideoPacket(const AVPacket* packet, bool opensGroup) {
  WriteHeader(packet);
  const int64_t ms = PacketMs(packet);
  if (opensGroup && !pendingGroup_.empty()) {
    for (const AVPacket* pending : pendingGroup_) {
      if (!WritePacketRecord(pending)) return kFailed;
    }
    uint8_t record[kRecoverySize] = {};
    // Taken before the group's recovery record is written, so it points at the record's length
    // prefix, not behind it.
    const uint64_t offset = dataLength_;
    const auto count = static_cast<uint32_t>(std::min(kMaxTracks, tracks_.size()));
    PutU32(record, kRecoveryMagic);
    PutU32(record + 4, kRecoverySize);
    // The opening packet of the next group is where writing would continue after this record, so
    // its times serve as the resume position.
    PutI64(record + 8, packet->pts);
    PutI64(record + 16, packet->dts);
    PutU32(record + 24, count);
    PutTracks(record + 32, tracks_, count);
    PutU64(record + 224, offset);
    PutU32(record + 232, crc_);
    uint8_t prefix[8];
    PutU64(prefix, kRecoverySize);
    if (!WriteChained(prefix, 8) || !WriteChained(record, kRecoverySize)) return kFailed;
    lastRecoveryOffset_ = offset;
    FreePendingGroup();
    // For video these name the next packet expected, not the last one stored. After kFull, Finish
    // puts them into the trailer.
    lastPts_ = packet->pts;
    lastDts_ = packet->dts;
    if (ms >= segmentEndMs_) return kFull;
  }
  // Remembered for FlushPendingGroup, which needs the times of the packet that opened the group.
  if (pendingGroup_.empty()) {
    pendingFirstPts_ = packet->pts;
    pendingFirstDts_ = packet->dts;
  }
  // The clone holds its own reference to the data, so the caller may release its packet while the
  // group waits.
  AVPacket* clone = av_packet_clone(packet);
  if (!clone) return kFailed;
  pendingGroup_.push_back(clone);
  return kTaken;
}

// Writes the last group without a recovery record, since no following packet is there to name. The
// trailer then carries the times of this group's first packet.
void SegmentFile::FlushPendingGroup() {
  if (pendingGroup_.empty()) return;
  for (const AVPacket* pending : pendingGroup_) {
    if (!WritePacketRecord(pending)) break;
  }
  lastPts_ = pendingFirstPts_;
  lastDts_ = pendingFirstDts_;
  FreePendingGroup();
}

// Writes the trailer and forces the file to storage but leaves it open. The result is true only if
// the flush and the sync both succeeded.
bool SegmentFile::Finish(bool streamFinished) {
  if (!stream_) return false;
  // Returns to the end of the last full write, so that the trailer overwrites any partly written
  // bytes.
  if (mode_ != 0) SeekTo(dataLength_);
  // Has to come before the trailer is filled, because it moves the length, the checksum and the
  // last times.
  if (kind_ == StreamKind::Video) FlushPendingGroup();
  streamFinished_ = streamFinished;
  uint8_t trailer[kTrailerSize] = {};
  const auto count = static_cast<uint32_t>(std::min(kMaxTracks, tracks_.size()));
  PutU32(trailer, kTrailerMagic);
  PutU32(trailer + 4, kVersion);
  PutU64(trailer + 8, dataLength_ + kTrailerSize);
  PutU32(trailer + 16, crc_);
  PutU32(trailer + 20, static_cast<uint32_t>(kind_));
  PutI64(trailer + 32, lastPts_);
  PutI64(trailer + 40, lastDts_);
  PutU32(trailer + 48, count);
  PutU32(trailer + 52, streamFinished ? 1 : 0);
  // The 192 bytes from offset 56 to 248 are eight slots of 24. The recovery record has the same
  // space from 32 to 224, so kMaxTracks cannot grow without moving the fields behind it in both.
  PutTracks(trailer + 56, tracks_, count);
  PutU64(trailer + 248, lastRecoveryOffset_);
  PutU64(trailer + 256, dataLength_);
  // The trailer guards its own first 264 bytes with this sum; the one at offset 16 covers the data
  // before the trailer.
  PutU32(trailer + 264, SegmentCrc32(trailer, 264, 0));
  // Written raw, so dataLength_ and crc_ keep describing the data alone, as MakeFinishedValidation
  // expects.
  if (!WriteRaw(trailer, kTrailerSize)) return false;
  // fsync does not see bytes still in the stdio buffer, so fflush has to run first.
  const bool ok = std::fflush(stream_) == 0 && ::fsync(::fileno(stream_)) == 0;
  LogPrint(LOG_INFO, __FILE__, __LINE__, "SegmentFile Finish path=%s segNo=%d streamFinished=%d totalLength=%llu ok=%d",
           path_.c_str(), segNo_, streamFinished ? 1 : 0, U64(dataLength_ + kTrailerSize), ok ? 1 : 0);
  return ok;
}

// Judges by header and trailer without reading a record. A valid result means a good header, and a
// complete one means a matching trailer as well; neither says that the data matches its checksum,
// which CheckDataCrc tests.
SegmentValidation SegmentFile::ValidateFast() {
  SegmentValidation v;
  if (!stream_) return v;
  v.fileSize = FileSize();
  if (v.fileSize < kHeaderSize) return v;
  uint8_t header[kHeaderSize];
  if (!ReadAt(0, header, kHeaderSize) || GetU32(header) != kHeaderMagic || GetU32(header + 4) != kVersion) return v;
  v.valid = true;
  v.segNo = GetI32(header + 8);
  v.firstPts = GetI64(header + 24);
  uint8_t trailer[kTrailerSize];
  // The total length stored in the trailer must equal the file's size, so a trailer that belongs
  // to a file of another length is refused.
  if (v.fileSize >= kTrailerSize && ReadAt(v.fileSize - kTrailerSize, trailer, kTrailerSize) &&
      GetU32(trailer) == kTrailerMagic && GetU32(trailer + 4) == kVersion && GetU64(trailer + 8) == v.fileSize &&
      SegmentCrc32(trailer, 264, 0) == GetU32(trailer + 264)) {
    v.complete = true;
    v.finished = GetU32(trailer + 52) != 0;
    v.crc = GetU32(trailer + 16);
    v.nextPts = GetI64(trailer + 32);
    v.nextDts = GetI64(trailer + 40);
    v.lastRecoveryOffset = GetU64(trailer + 248);
    v.resumeOffset = v.dataEnd = GetU64(trailer + 256);
    // Covers the header alone, not the data up to resumeOffset. Both ways of appending turn
    // complete segments away, so no running checksum continues from it.
    v.crcAtResume = SegmentCrc32(header, kHeaderSize, 0);
    v.tracks = GetTracks(trailer + 56, GetU32(trailer + 48));
    LogPrint(LOG_INFO, __FILE__, __LINE__, "SegmentFile ValidateFast complete path=%s segNo=%d size=%llu nextPts=%lld finished=%d",
             path_.c_str(), v.segNo, U64(v.fileSize), I64(v.nextPts), v.finished ? 1 : 0);
    return v;
  }
  LogPrint(LOG_INFO, __FILE__, __LINE__, "SegmentFile ValidateFast incomplete path=%s valid=%d size=%llu", path_.c_str(),
           v.valid ? 1 : 0, U64(v.fileSize));
  return v;
}

// The record walk shared by the full validation (withCrc) and the boundary validation.
SegmentValidation SegmentFile::Walk(const SegmentValidation& fast, bool withCrc) {
  uint8_t header[kHeaderSize];
  if (!ReadAt(0, header, kHeaderSize)) return fast;
  const uint64_t size = fast.fileSize;
  const uint32_t headerCrc = SegmentCrc32(header, kHeaderSize, 0);
  uint32_t crc = withCrc ? headerCrc : 0;
  uint32_t crcAtResume = crc;
  uint64_t pos = kHeaderSize;
  uint64_t lastRecoveryOffset = 0;
  // The header's times are the starting values; a recovery record replaces them.
  int64_t recPts = GetI64(header + 24), recDts = GetI64(header + 32);
  std::vector<SegmentAudioTrackPts> recTracks;
  bool sawRecovery = false;
  uint64_t lastEnd = kHeaderSize;
  int64_t lastPts = 0, lastDts = 0;
  std::map<int32_t, int64_t> ptsByStream, dtsByStream;
  const bool audio = kind_ == StreamKind::Audio;
  std::unique_ptr<uint8_t[]> chunk(new uint8_t[65536]);

  auto fold = [&](const uint8_t* data, uint64_t n) {
    if (withCrc) crc = SegmentCrc32(data, n, crc);
  };
  // An audio packet whose end (time + duration) passes the last representable time is damage:
  // the resume point lies at its end, so the valid data stops before it.
  auto endsInRange = [&](const uint8_t* first40) {
    int64_t ptsEnd = 0, dtsEnd = 0;
    return !audio || PacketEnd(first40, ptsEnd, dtsEnd);
  };
  // pos must already stand behind the record, as it becomes the end of the valid audio. For video
  // a packet does not move the resume point; a recovery record does.
  auto packetSeen = [&](const uint8_t* first24) {
    lastEnd = pos;
    lastPts = GetI64(first24);
    lastDts = GetI64(first24 + 8);
    const int32_t stream = GetI32(first24 + 20);
    if (stream >= 0) {
      ptsByStream[stream] = lastPts;
      dtsByStream[stream] = lastDts;
    }
    if (audio) crcAtResume = crc;
  };

  // Each break leaves the resume values at the last good point, so a torn or damaged tail is
  // simply not counted.
  while (pos + 8 <= size) {
    const uint64_t recordStart = pos;
    // Taken before the prefix is added, the same point at which the writer stored its checksum.
    const uint32_t crcBefore = crc;
    uint8_t prefix[8];
    if (!ReadAt(pos, prefix, 8)) break;
    fold(prefix, 8);
    pos += 8;
    const uint64_t length = GetU64(prefix);
    // A record must fit in whole: one starting at 1000 with a length of 240 needs a file of at
    // least 1248 bytes.
    if (length == 0 || length > kMaxRecordLength || recordStart + 8 + length > size) break;
    if (length == kRecoverySize) {
      uint8_t record[kRecoverySize];
      if (!ReadExact(record, kRecoverySize)) break;
      fold(record, kRecoverySize);
      pos += kRecoverySize;
      if (IsRecovery(record, length) && (!withCrc || GetU32(record + 232) == crcBefore)) {
        lastRecoveryOffset = recordStart;
        recPts = GetI64(record + 8);
        recDts = GetI64(record + 16);
        recTracks = GetTracks(record + 32, GetU32(record + 24));
        sawRecovery = true;
        // The resume point lies behind the recovery record, so the sum must already include it.
        if (!audio) crcAtResume = crc;
      } else {
        // Not a recovery record after all, so it is read as a packet that happens to have this
        // length.
        if (!endsInRange(record)) break;
        packetSeen(record);
      }
    } else if (length == kCheckpointSize) {
      uint8_t record[kCheckpointSize];
      if (!ReadExact(record, kCheckpointSize)) break;
      fold(record, kCheckpointSize);
      pos += kCheckpointSize;
      // Here there is no second reading as a packet: a wrong magic or checksum ends the walk,
      // because the bytes before the checkpoint are then in doubt.
      if (!IsCheckpoint(record, length) || (withCrc && GetU32(record + 24) != crcBefore)) break;
    } else if (length >= kPacketFixedSize) {
      uint8_t first[40];
      if (!ReadExact(first, 40)) break;
      if (!endsInRange(first)) break;
      fold(first, 40);
      // Without the checksum the body is skipped by position alone, so the boundary walk reads
      // just the first 40 bytes of such a packet.
      if (withCrc) {
        uint64_t left = length - 40;
        bool ok = true;
        while (left > 0) {
          const uint64_t n = std::min<uint64_t>(left, 65536);
          if (!ReadExact(chunk.get(), n)) {
            ok = false;
            break;
          }
          fold(chunk.get(), n);
          left -= n;
        }
        if (!ok) break;
      }
      pos = recordStart + 8 + length;
      packetSeen(first);
    } else {
      break;
    }
  }

  SegmentValidation v = fast;
  v.complete = false;
  v.lastRecoveryOffset = lastRecoveryOffset;
  if (!audio) {
    if (sawRecovery) {
      // Video resumes behind the last recovery record; packets after it belong to a group of
      // unknown completeness. One found at 5000 gives 5000 + 8 + kRecoverySize.
      v.resumeOffset = lastRecoveryOffset + 8 + kRecoverySize;
      v.nextPts = recPts;
      v.nextDts = recDts;
      v.tracks = recTracks;
    } else {
      // Without a recovery record no group is known to be whole, so everything after the header is
      // given up and the header's times apply.
      v.resumeOffset = kHeaderSize;
      v.nextPts = GetI64(header + 24);
      v.nextDts = GetI64(header + 32);
      v.tracks.clear();
      crcAtResume = headerCrc;
    }
  } else {
    // Audio resumes behind the last whole packet, so a checkpoint after it is cut as well. nextPts
    // is that packet's own pts, without its duration added.
    v.resumeOffset = lastEnd;
    v.nextPts = lastPts;
    v.nextDts = lastDts;
    v.tracks.clear();
    for (const auto& [stream, pts] : ptsByStream) v.tracks.push_back({stream, pts, dtsByStream[stream]});
    if (withCrc) v.lastRecoveryOffset = 0;
  }
  // Readers stop exactly where an append would continue.
  v.dataEnd = v.resumeOffset;
  v.crc = withCrc ? crc : 0;
  v.crcAtResume = withCrc ? crcAtResume : 0;
  return v;
}

// A complete file is accepted by its trailer; an incomplete one with a good header gets the full
// walk with checksums, which reads the whole valid part.
SegmentValidation SegmentFile::Validate() {
  const SegmentValidation fast = ValidateFast();
  if (fast.valid && fast.complete) return fast;
  if (!fast.valid || !stream_) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "SegmentFile Validate header invalid path=%s size=%llu", path_.c_str(),
             U64(fast.fileSize));
    return fast;
  }
  // An equal size is taken to mean unchanged content, which spares a second walk while the file
  // stays open.
  if (cacheValid_ && cachedSize_ == fast.fileSize) {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "SegmentFile Validate slow path cached path=%s size=%llu resumeOffset=%llu",
             path_.c_str(), U64(fast.fileSize), U64(cachedValidation_.resumeOffset));
    return cachedValidation_;
  }
  const SegmentValidation v = Walk(fast, true);
  LogPrint(LOG_INFO, __FILE__, __LINE__,
           "SegmentFile Validate slow path=%s valid=%d complete=%d resumeOffset=%llu nextPts=%lld nextDts=%lld "
           "lastRecoveryOffset=%llu",
           path_.c_str(), v.valid ? 1 : 0, v.complete ? 1 : 0, U64(v.resumeOffset), I64(v.nextPts), I64(v.nextDts),
           U64(v.lastRecoveryOffset));
  cachedValidation_ = v;
  cachedSize_ = fast.fileSize;
  cacheValid_ = true;
  return v;
}

// Finds the end of the data by record structure alone, for reading. Its crcAtResume is 0 for an
// incomplete file, so the result must not go to OpenAppend, and it is kept out of the cache that
// Validate uses.
SegmentValidation SegmentFile::ValidateTailBoundary() {
  const SegmentValidation fast = ValidateFast();
  if (fast.complete || !fast.valid || !stream_) return fast;
  const SegmentValidation v = Walk(fast, false);
  LogPrint(LOG_INFO, __FILE__, __LINE__, "SegmentFile ValidateTailBoundary path=%s size=%llu dataEnd=%llu lastRecoveryOffset=%llu",
           path_.c_str(), U64(fast.fileSize), U64(v.dataEnd), U64(v.lastRecoveryOffset));
  return v;
}

// Built from the writer's state without reading the file. It holds only after Finish has
// succeeded, since the size already counts the trailer.
SegmentValidation SegmentFile::MakeFinishedValidation() const {
  SegmentValidation v;
  v.valid = v.complete = true;
  v.finished = streamFinished_;
  v.crc = crc_;
  v.nextPts = lastPts_;
  v.nextDts = lastDts_;
  v.tracks = tracks_;
  v.lastRecoveryOffset = lastRecoveryOffset_;
  v.resumeOffset = v.dataEnd = dataLength_;
  v.fileSize = dataLength_ + kTrailerSize;
  v.segNo = segNo_;
  v.firstPts = firstPts_;
  return v;
}

// Sums everything from the header to dataEnd, in the same order as the writer did. It reads the
// full data and leaves the file position moved, which Read tolerates because it seeks for each
// record.
bool SegmentFile::CheckDataCrc(const SegmentValidation& validation) {
  if (!stream_ || !validation.complete || validation.dataEnd < kHeaderSize) return false;
  if (!SeekTo(0)) return false;
  std::unique_ptr<uint8_t[]> chunk(new uint8_t[65536]);
  uint32_t crc = 0;
  for (uint64_t left = validation.dataEnd; left > 0;) {
    const uint64_t n = std::min<uint64_t>(left, 65536);
    if (!ReadExact(chunk.get(), n)) return false;
    crc = SegmentCrc32(chunk.get(), n, crc);
    left -= n;
  }
  return crc == validation.crc;
}

// Opens without validation and with an empty range: until PrepareRead or SetReadRange sets one,
// Read returns null.
bool SegmentFile::OpenRead(const std::string& path, StreamKind kind, int32_t segNo) {
  Close();
  path_ = path;
  kind_ = kind;
  mode_ = 0;
  segNo_ = segNo;
  ResetState();
  headerFinal_ = true;
  lastCheckpointMs_ = 0;
  if (!OpenWithRetry(path, "rb")) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "SegmentFile OpenRead failed path=%s", path.c_str());
    return false;
  }
  return true;
}

// Continues from a validation made earlier instead of walking the file again. It should come from
// Validate, because the running checksum goes on from its crcAtResume.
bool SegmentFile::OpenAppend(const std::string& path, StreamKind kind, int32_t segNo,
                             const SegmentValidation& validation) {
  Close();
  if (!validation.valid) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "SegmentFile OpenAppend Error: v is invalid (path=%s).", path.c_str());
    return false;
  }
  if (validation.complete) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "SegmentFile OpenAppend Error: v has been completed (path=%s).", path.c_str());
    return false;
  }
  path_ = path;
  kind_ = kind;
  mode_ = 2;
  segNo_ = segNo;
  ResetState();
  headerFinal_ = true;
  lastCheckpointMs_ = 0;
  if (!OpenWithRetry(path, "r+b")) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "SegmentFile OpenAppend open error: path=%s", path.c_str());
    return false;
  }
  const uint64_t offset = validation.resumeOffset;
  const uint64_t size = FileSize();
  // ftruncate would lengthen a shorter file with zeros, so this case has to be refused first.
  if (size < offset) {
    Close();
    LogPrint(LOG_ERR, __FILE__, __LINE__, "SegmentFile OpenAppend resumeOffset beyond EOF: path=%s offset=%llu size=%llu",
             path.c_str(), U64(offset), U64(size));
    return false;
  }
  if (!SeekTo(offset)) {
    Close();
    LogPrint(LOG_ERR, __FILE__, __LINE__, "SegmentFile OpenAppend seek error: path=%s offset=%llu", path.c_str(), U64(offset));
    return false;
  }
  std::fflush(stream_);
  if (::ftruncate(::fileno(stream_), static_cast<off_t>(offset)) != 0) {
    Close();
    LogPrint(LOG_ERR, __FILE__, __LINE__, "SegmentFile OpenAppend Truncate error: path=%s offset=%llu", path.c_str(),
             U64(offset));
    return false;
  }
  if (FileSize() != offset) {
    Close();
    LogPrint(LOG_ERR, __FILE__, __LINE__, "SegmentFile OpenAppend size mismatch: path=%s expect=%llu", path.c_str(),
             U64(offset));
    return false;
  }
  SeekTo(offset);
  dataLength_ = offset;
  crc_ = validation.crcAtResume;
  lastPts_ = validation.nextPts;
  lastDts_ = validation.nextDts;
  tracks_ = validation.tracks;
  lastRecoveryOffset_ = validation.lastRecoveryOffset;
  firstPts_ = validation.firstPts;
  readEnd_ = validation.dataEnd;
  LogPrint(LOG_INFO, __FILE__, __LINE__, "SegmentFile OpenAppend ok path=%s segNo=%d resumeOffset=%llu nextPts=%lld",
           path.c_str(), segNo, U64(offset), I64(validation.nextPts));
  return true;
}

// dataEnd is the first offset not to be read, normally the validation's dataEnd; going further
// would take the trailer for records. The call also starts reading over after an earlier end.
bool SegmentFile::PrepareRead(uint64_t dataEnd) {
  if (!stream_) return false;
  readPos_ = kHeaderSize;
  readEnd_ = dataEnd;
  readDone_ = false;
  if (!SeekTo(kHeaderSize)) {
    readDone_ = true;
    LogPrint(LOG_ERR, __FILE__, __LINE__, "SegmentFile PrepareRead seek failed path=%s offset=%llu dataEnd=%llu",
             path_.c_str(), U64(kHeaderSize), U64(dataEnd));
    return false;
  }
  return true;
}

// start must be the beginning of a record, and the range needs room for at least one 8-byte
// prefix. No seek is needed, since Read does its own.
bool SegmentFile::SetReadRange(uint64_t start, uint64_t end) {
  if (!stream_ || start < kHeaderSize || end < start + 8) return false;
  readPos_ = start;
  readEnd_ = end;
  readDone_ = false;
  return true;
}

// Returns the next packet, which the caller must free, and passes over recovery records and
// checkpoints. Damage and the normal end both give null and set readDone_, so apart from the log
// they look the same to the caller.
AVPacket* SegmentFile::Read() {
  if (!stream_ || readDone_) return nullptr;
  while (readPos_ + 8 <= readEnd_) {
    const uint64_t recordStart = readPos_;
    if (!SeekTo(readPos_)) {
      LogPrint(LOG_ERR, __FILE__, __LINE__, "SegmentFile Read seek failed path=%s offset=%llu end=%llu", path_.c_str(),
               U64(readPos_), U64(readEnd_));
      break;
    }
    uint8_t prefix[8];
    if (!ReadExact(prefix, 8)) {
      LogPrint(LOG_ERR, __FILE__, __LINE__, "SegmentFile Read record length failed path=%s offset=%llu end=%llu",
               path_.c_str(), U64(readPos_), U64(readEnd_));
      break;
    }
    readPos_ += 8;
    const uint64_t length = GetU64(prefix);
    // Measured against readEnd_, not the file size, so a record reaching past the permitted range
    // ends the reading.
    if (length == 0 || length > kMaxRecordLength || recordStart + 8 + length > readEnd_) {
      LogPrint(LOG_ERR, __FILE__, __LINE__, "SegmentFile Read invalid record size path=%s offset=%llu size=%llu end=%llu",
               path_.c_str(), U64(recordStart), U64(length), U64(readEnd_));
      break;
    }
    std::unique_ptr<uint8_t, decltype(&av_free)> payload(static_cast<uint8_t*>(av_malloc(length)), &av_free);
    if (!payload) {
      LogPrint(LOG_ERR, __FILE__, __LINE__, "SegmentFile Read alloc failed path=%s offset=%llu size=%llu", path_.c_str(),
               U64(recordStart), U64(length));
      break;
    }
    if (!ReadExact(payload.get(), length)) {
      LogPrint(LOG_ERR, __FILE__, __LINE__, "SegmentFile Read payload failed path=%s offset=%llu size=%llu",
               path_.c_str(), U64(recordStart), U64(length));
      break;
    }
    readPos_ += length;
    if (IsRecovery(payload.get(), length) || IsCheckpoint(payload.get(), length)) continue;
    if (length < kPacketFixedSize) break;
    // A complete file is taken on its checksums without the record walk, so the walk's rule is
    // applied here too: an audio packet ending past the last representable time is damage.
    int64_t ptsEnd = 0, dtsEnd = 0;
    const bool endsInRange = kind_ != StreamKind::Audio || PacketEnd(payload.get(), ptsEnd, dtsEnd);
    AVPacket* packet = AllocTrackedAVPacket("SegmentFile::Read");
    if (endsInRange && packet && ParsePacket(payload.get(), length, packet)) return packet;
    LogPrint(LOG_ERR, __FILE__, __LINE__, "SegmentFile Read packet parse failed path=%s offset=%llu size=%llu",
             path_.c_str(), U64(recordStart), U64(length));
    FreeAVPacket(&packet);
    break;
  }
  readDone_ = true;
  return nullptr;
}

// Needs the first 40 bytes of a packet record; a negative duration counts as 0. For example, pts
// 1000 with duration 1024 ends at 2024. The result is false when either sum overflows, and then
// the outputs must not be used.
bool SegmentFile::PacketEnd(const uint8_t* fields40, int64_t& ptsEnd, int64_t& dtsEnd) {
  const int64_t duration = std::max<int64_t>(0, GetI64(fields40 + 32));
  return !__builtin_add_overflow(GetI64(fields40), duration, &ptsEnd) &&
         !__builtin_add_overflow(GetI64(fields40 + 8), duration, &dtsEnd);
}

// Rebuilds a packet from its record and leaves it blank on failure. offset never passes length, so
// length - offset cannot wrap around, and each stored size is compared with that remainder before
// it is used.
bool SegmentFile::ParsePacket(const uint8_t* data, uint64_t length, AVPacket* packet) {
  av_packet_unref(packet);
  if (length < kPacketFixedSize) return false;
  packet->pts = GetI64(data);
  packet->dts = GetI64(data + 8);
  const int32_t size = GetI32(data + 16);
  packet->stream_index = GetI32(data + 20);
  packet->flags = GetI32(data + 24);
  const int32_t sideCount = GetI32(data + 28);
  packet->duration = GetI64(data + 32);
  packet->pos = GetI64(data + 40);
  packet->time_base = AVRational{GetI32(data + 48), GetI32(data + 52)};
  if (sideCount < 0 || sideCount > kMaxSideData) {
    av_packet_unref(packet);
    return false;
  }
  uint64_t offset = kPacketFixedSize;
  for (int32_t i = 0; i < sideCount; ++i) {
    if (length - offset < 12) {
      av_packet_unref(packet);
      return false;
    }
    const uint64_t s = GetU64(data + offset);
    const int32_t type = GetI32(data + offset + 8);
    offset += 12;
    // Comparing with the remainder avoids adding a size from the file to offset, which could
    // overflow. With length 100 and offset 68, at most 32 bytes are accepted.
    if (s > length - offset || s > kMaxRecordLength) {
      av_packet_unref(packet);
      return false;
    }
    // av_malloc may return null for 0 bytes, which would look like a lack of memory, so an empty
    // entry asks for one byte.
    auto* buffer = static_cast<uint8_t*>(av_malloc(s ? s : 1));
    if (!buffer) {
      av_packet_unref(packet);
      return false;
    }
    if (s) std::memcpy(buffer, data + offset, s);
    // On success the packet owns the buffer; on failure it is still ours to free. The same holds
    // for the body below.
    if (av_packet_add_side_data(packet, static_cast<AVPacketSideDataType>(type), buffer, s) < 0) {
      av_free(buffer);
      av_packet_unref(packet);
      return false;
    }
    offset += s;
  }
  if (size < 0 || static_cast<uint64_t>(size) > length - offset) {
    av_packet_unref(packet);
    return false;
  }
  // FFmpeg requires padding behind packet data because its readers may run past the end. It is
  // zeroed and not counted in the packet's size.
  auto* body = static_cast<uint8_t*>(av_malloc(static_cast<size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!body) {
    av_packet_unref(packet);
    return false;
  }
  std::memcpy(body, data + offset, static_cast<size_t>(size));
  std::memset(body + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
  if (av_packet_from_data(packet, body, size) < 0) {
    av_free(body);
    av_packet_unref(packet);
    return false;
  }
  offset += static_cast<uint64_t>(size);
  // Bytes left over mean that the stored sizes do not belong together, so the record is refused.
  if (offset != length) {
    av_packet_unref(packet);
    return false;
  }
  return true;
}

// Finds the largest amount by which dts exceeds pts in the first group: dts 3000 with pts 1000
// gives 2000. A limit of 0 or beyond the file means the whole file, and a torn record ends the
// scan with what was counted so far.
SegmentGopScan SegmentFile::ScanFirstGopDtsShift(uint64_t limit) {
  SegmentGopScan result;
  if (!stream_) return result;
  const uint64_t size = FileSize();
  if (size <= kHeaderSize) return result;
  const uint64_t end = (limit == 0 || limit > size) ? size : limit;
  uint64_t pos = kHeaderSize;
  while (pos + 8 <= end) {
    uint8_t prefix[8];
    if (!ReadAt(pos, prefix, 8)) break;
    const uint64_t length = GetU64(prefix);
    if (length == 0 || length > kMaxRecordLength || pos + 8 + length > end) break;
    std::unique_ptr<uint8_t[]> payload(new (std::nothrow) uint8_t[length]);
    if (!payload || !ReadExact(payload.get(), length)) break;
    pos += 8 + length;
    // A recovery record closes the first group, and later groups are not looked at.
    if (IsRecovery(payload.get(), length)) break;
    if (IsCheckpoint(payload.get(), length)) continue;
    if (length < kPacketFixedSize) break;
    AVPacket* packet = AllocTrackedAVPacket("SegmentFile::ScanFirstGopDtsShift");
    const bool parsed = packet && ParsePacket(payload.get(), length, packet);
    int64_t shift = 0;
    const bool timed = parsed && packet->pts != AV_NOPTS_VALUE && packet->dts != AV_NOPTS_VALUE;
    // Stamps too far apart to subtract are damage: no shift is taken from this segment.
    const bool damaged = timed && __builtin_sub_overflow(packet->dts, packet->pts, &shift);
    FreeAVPacket(&packet);
    if (damaged) return SegmentGopScan();
    if (!parsed) break;
    result.packets += 1;
    // Counts the length prefix too, so this is the space taken in the file.
    result.bytes += length + 8;
    // A packet lacking pts or dts is counted above but has no say in the shift.
    if (timed && shift > result.maxShift) result.maxShift = shift;
  }
  return result;
}
