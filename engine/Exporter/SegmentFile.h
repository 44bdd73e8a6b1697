#pragma once
// SegmentFile: one crash-safe file of encoded packets of one stream kind, part of an export's
// segment cache (see MultiSegmentContext).
//
// Layout (every integer little-endian): an 88-byte header, length-prefixed records (uint64
// length, payload), and, once the segment is finished, a 272-byte trailer. A running CRC-32
// chains the header and every record in file order. The video writer commits whole groups of
// pictures, each followed by a recovery record; the audio writer drops a checkpoint record at a
// fixed interval. So after a crash the intact prefix can be found again: Validate walks the
// chain and says where writing may resume.
//
// Files are opened as regular files only; a link at the path is refused, never followed, since
// appending truncates.
//
// Threads: no lock. One thread at a time uses an object (the writer thread while writing, the
// scanning thread while validating, the mux thread while reading).

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct AVPacket;

enum class StreamKind : uint32_t { Video = 0, Audio = 1 };

// Position of one audio track, stored with video recovery points and in trailers.
struct SegmentAudioTrackPts {
  int32_t stream = -1;
  int64_t pts = 0;
  int64_t dts = 0;
};

// The verdict of one validation of a segment file.
struct SegmentValidation {
  bool valid = false;     // header magic and version are right
  bool complete = false;  // a valid trailer ends the file
  bool finished = false;  // the trailer says the stream ended in this segment
  uint32_t crc = 0;       // data CRC: the trailer's, or where the full walk stopped
  int64_t nextPts = 0;    // where writing continues
  int64_t nextDts = 0;
  std::vector<SegmentAudioTrackPts> tracks;
  uint64_t lastRecoveryOffset = 0;
  uint64_t resumeOffset = 0;  // length of the surviving data part
  uint64_t dataEnd = 0;       // end of the readable data part (== resumeOffset)
  uint32_t crcAtResume = 0;   // running CRC up to resumeOffset
  uint64_t fileSize = 0;
  int32_t segNo = 0;
  int64_t firstPts = 0;
};

struct SegmentGopScan {
  int64_t maxShift = 0;  // largest dts - pts of the first group, in time-base units
  uint64_t packets = 0;
  uint64_t bytes = 0;
};

// Continues a CRC-32; a previous value of 0 gives the plain CRC-32 of the bytes.
uint32_t SegmentCrc32(const void* data, size_t length, uint32_t previous);

std::string SegmentFolderPath(const std::string& outputPath);  // outputPath + ".segs"
std::string SegmentFileName(StreamKind kind, int32_t segNo);    // "v3.seg", "a12.seg"
std::string SegmentFilePath(const std::string& folder, StreamKind kind, int32_t segNo);
std::string ManifestPath(const std::string& folder);  // folder + "/manifest.dat"

class SegmentFile {
 public:
  static constexpr uint32_t kHeaderMagic = 0x53454731;
  static constexpr uint32_t kTrailerMagic = 0x53454754;
  static constexpr uint32_t kRecoveryMagic = 0x52454331;
  static constexpr uint32_t kCheckpointMagic = 0x43484331;
  static constexpr uint32_t kVersion = 1;
  static constexpr uint64_t kHeaderSize = 88;
  static constexpr uint64_t kTrailerSize = 272;
  static constexpr uint64_t kRecoverySize = 240;
  static constexpr uint64_t kCheckpointSize = 40;
  static constexpr uint64_t kPacketFixedSize = 56;
  static constexpr uint64_t kMaxRecordLength = 0x4000000;  // 64 MiB, the readers' limit
  static constexpr int32_t kMaxSideData = 32;
  static constexpr size_t kMaxTracks = 8;
  static constexpr int kOpenAttempts = 8;

  enum WriteResult : int32_t { kTaken = 0, kFull = 1, kFailed = 2 };

  SegmentFile() = default;
  ~SegmentFile();
  SegmentFile(const SegmentFile&) = delete;
  SegmentFile& operator=(const SegmentFile&) = delete;

  // mode 0 read ("rb"), 1 create ("w+b", writes the provisional header), 2 append ("r+b").
  bool Open(const std::string& path, StreamKind kind, int mode, int32_t segNo);
  bool OpenRead(const std::string& path, StreamKind kind, int32_t segNo);
  // Reopens an interrupted segment and cuts it back to the validation's resume offset.
  bool OpenAppend(const std::string& path, StreamKind kind, int32_t segNo, const SegmentValidation& validation);
  void Close();
  bool IsOpen() const { return stream_ != nullptr; }

  // Configuration of a new segment, before Open. c <= 0 is stored as 1024.
  void SetSegmentEndMs(int64_t ms) { segmentEndMs_ = ms; }
  void SetCheckpointIntervalMs(int64_t ms) { checkpointIntervalMs_ = ms; }
  void SetStreamParams(int32_t a, int32_t b, int32_t c, int32_t d);
  void SetStreamIndex(int32_t index) { streamIndex_ = index; }
  void SetReservedParam(int32_t value) { reservedParam_ = value; }

  int32_t SegNo() const { return segNo_; }
  StreamKind Kind() const { return kind_; }
  int64_t FirstPts() const { return firstPts_; }
  const std::string& Path() const { return path_; }
  uint64_t DataLength() const { return dataLength_; }
  uint32_t Crc() const { return crc_; }

  // kTaken, kFull (segment full, packet not stored) or kFailed. A null packet finishes the
  // segment (streamFinished false) and answers kFailed. For video, tracks replaces the track
  // table; audio ignores it. A packet the readers could not take back (record over 64 MiB or
  // more than 32 side-data entries) is refused with kFailed. A video group of pictures is
  // committed (with its recovery record) when a packet that opens the next one arrives: each key
  // frame, or with opensGroup those the caller names (the key frames a resume may go on from).
  int32_t WritePacket(const AVPacket* packet, const std::vector<SegmentAudioTrackPts>& tracks);
  int32_t WritePacket(const AVPacket* packet, const std::vector<SegmentAudioTrackPts>& tracks, bool opensGroup);
  // Writes the trailer and syncs; the file stays open.
  bool Finish(bool streamFinished);

  // Empty when the packet can be stored, else why not.
  static std::string CheckStorable(const AVPacket* packet);

  SegmentValidation ValidateFast();
  SegmentValidation Validate();
  SegmentValidation ValidateTailBoundary();
  SegmentValidation MakeFinishedValidation() const;
  // Reads the data part [0, dataLength) and compares its CRC-32 with the trailer's; true only
  // for a complete file whose data matches.
  bool CheckDataCrc(const SegmentValidation& validation);

  bool PrepareRead(uint64_t dataEnd);
  bool SetReadRange(uint64_t start, uint64_t end);
  // The next packet (allocated through the packet tracker; free with FreeAVPacket), or null at
  // the end of the range or at a record that cannot be read.
  AVPacket* Read();
  SegmentGopScan ScanFirstGopDtsShift(uint64_t limit);

  // Parses one packet record payload into packet (unreferenced first). Exported for tests.
  static bool ParsePacket(const uint8_t* data, uint64_t length, AVPacket* packet);
  // The end (time + duration, a negative duration counting as 0) of pts and dts from the first
  // 40 bytes of a packet record; false when either passes the last representable time.
  static bool PacketEnd(const uint8_t* fields40, int64_t& ptsEnd, int64_t& dtsEnd);

 private:
  bool OpenWithRetry(const std::string& path, const char* mode);
  void ResetState();
  bool WriteChained(const void* data, uint64_t n);
  bool WriteRaw(const void* data, uint64_t n);
  bool ReadAt(uint64_t offset, void* data, uint64_t n);
  bool ReadExact(void* data, uint64_t n);
  bool SeekTo(uint64_t offset);
  uint64_t FileSize();
  void BuildHeader(uint8_t* out, int64_t firstPts, int64_t firstDts) const;
  void WriteHeader(const AVPacket* packet);
  bool WritePacketRecord(const AVPacket* packet);
  int32_t WriteAudioPacket(const AVPacket* packet);
  int32_t WriteVideoPacket(const AVPacket* packet, bool opensGroup);
  void FlushPendingGroup();
  void FreePendingGroup();
  SegmentValidation Walk(const SegmentValidation& fast, bool withCrc);

  FILE* stream_ = nullptr;  // owned
  std::string path_;
  StreamKind kind_ = StreamKind::Video;
  int mode_ = 0;
  uint64_t dataLength_ = 0;
  uint32_t crc_ = 0;
  int64_t segmentEndMs_ = 0;
  int64_t checkpointIntervalMs_ = 5000;
  int64_t lastCheckpointMs_ = INT64_MIN;
  int32_t segNo_ = 0;
  int32_t streamIndex_ = -1;
  int32_t streamParams_[4] = {0, 0, 1024, 0};
  int32_t reservedParam_ = 0;
  int64_t firstPts_ = 0;
  bool headerFinal_ = false;
  bool streamFinished_ = false;
  std::vector<AVPacket*> pendingGroup_;  // owned clones: the video group not yet committed
  int64_t pendingFirstPts_ = 0;
  int64_t pendingFirstDts_ = 0;
  int64_t lastPts_ = 0;
  int64_t lastDts_ = 0;
  std::vector<SegmentAudioTrackPts> tracks_;
  uint64_t lastRecoveryOffset_ = 0;
  // Read state.
  uint64_t readPos_ = 0;
  uint64_t readEnd_ = 0;
  bool readDone_ = false;
  // Cache of the last full validation, valid while the file size is unchanged.
  SegmentValidation cachedValidation_;
  uint64_t cachedSize_ = 0;
  bool cacheValid_ = false;
};
