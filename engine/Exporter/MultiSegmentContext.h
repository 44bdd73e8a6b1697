#pragma once
// MultiSegmentContext: the segment cache of one output file P, the folder P + ".segs" with its
// numbered video and audio segment files (SegmentFile) and the manifest "manifest.dat" kept
// through the crash-safe store.
//
// Open in WRITE starts an empty cache; APPEND and READ scan an existing one: each kind is cut
// back to its valid prefix (complete segments, possibly one incomplete last one), APPEND also
// cuts the audio back to the video's resume point, and the resume point says where writing
// continues. READ never changes anything in the folder.
//
// The folder is only ever emptied, removed or appended to when it is a real folder (not a link)
// holding nothing but cache entries; anything else found at its path is set aside as
// P + ".segs.incompatible" (or ".incompatible.N", N from 2), never deleted.
//
// Threads: one thread at a time uses a context (the scanning thread at Open, then the writer
// thread, or the partial-file thread). Only nextBoundaryMs is atomic, so that the start of an
// export may move the boundaries from its own thread.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Exporter/SegmentFile.h"

struct AVPacket;

struct SegmentCacheOptions {
  int64_t segmentMs = 60000;            // each roll moves a kind's boundary on by this
  int64_t checkpointIntervalMs = 5000;  // for new audio segments
  int64_t videoSegmentMs = -1;          // first video boundary; negative: segmentMs
  int64_t audioSegmentMs = -1;          // first audio boundary; negative: segmentMs
  int32_t videoStreamIndex = -1;
  int32_t audioStreamIndex = -1;
  int32_t streamParams[4] = {0, 0, 1024, 0};  // sample rate, channels, frame size, reserved
};

// "%08X".
std::string FormatHex32(uint32_t value);
// Exactly eight hexadecimal characters, either case.
bool ParseHex32(const std::string& text, uint32_t& value);
// "v7.seg" -> video 7. Decimal figures without leading zeros ("v007.seg" is no segment name).
bool ParseSegmentFileName(const std::string& name, StreamKind& kind, int32_t& segNo);
// A real folder (not a link) holding only what a segment cache holds. foreign receives the
// first other entry's name.
bool IsSegmentCacheFolder(const std::string& folder, std::string* foreign = nullptr);
// Renames whatever is at folder to folder + ".incompatible" or the first free
// folder + ".incompatible.N" (N from 2); the new path, or empty on failure.
std::string SetAsideSegmentFolder(const std::string& folder);

class MultiSegmentContext {
 public:
  enum Mode : int32_t { READ = 0, WRITE = 1, APPEND = 2 };

  struct ManifestLine {
    char kind = 'V';
    int32_t segNo = 0;
    std::string file;
    bool complete = false;
    uint32_t crc = 0;
    int64_t nextPts = 0;
    int64_t nextDts = 0;
    uint64_t lastRecoveryOffset = 0;
  };

  struct SegmentEntry {
    int32_t segNo = 0;
    std::string path;
    std::shared_ptr<SegmentFile> file;
    SegmentValidation validation;
    bool dataCrcBad = false;  // complete, but its data does not match the trailer's CRC
  };

  struct StreamState {
    StreamKind kind = StreamKind::Video;
    std::vector<SegmentEntry> segments;  // ascending segNo
    uint64_t readCursor = 0;
    std::shared_ptr<SegmentFile> reader;
    std::shared_ptr<SegmentFile> writer;
    int32_t nextSegNo = 0;
    std::atomic<int64_t> nextBoundaryMs{0};
    bool writeBegun = false;
    bool readDone = false;
    bool ended = false;
  };

  struct ResumePoint {
    bool valid = false;
    int64_t vNextPts = 0;
    int64_t vNextDts = 0;
    std::map<int32_t, int64_t> trackPts;  // audio positions that belong with the video point
    std::map<int32_t, int64_t> trackDts;
    int32_t vSeg = 0;
    int32_t aSeg = 0;
    bool vFinished = false;
    bool aFinished = false;
  };

  MultiSegmentContext();
  ~MultiSegmentContext();
  MultiSegmentContext(const MultiSegmentContext&) = delete;
  MultiSegmentContext& operator=(const MultiSegmentContext&) = delete;

  // Opening and the resume scan.
  bool Open(const std::string& target, int32_t mode, const SegmentCacheOptions& options);
  void SetError(const std::string& text) { lastError_ = text; }
  std::string LastError() const { return lastError_; }
  ResumePoint GetResumePoint() const { return resume_; }
  std::string GetFolder() const { return folder_; }
  bool IsOpen() const { return open_; }
  void Reset();
  void CloseAll();

  // Manifest.
  bool ReadManifest();
  bool WriteManifest();
  bool CrossCheckManifest();
  const std::vector<ManifestLine>& ManifestLines() const { return manifestLines_; }

  // Writing.
  bool BeginVideo() { return BeginWrite(video_); }
  bool BeginAudio() { return BeginWrite(audio_); }
  bool WriteVideo(const AVPacket* packet);
  // opensGroup: the packet opens a group of pictures (SegmentFile::WritePacket).
  bool WriteVideo(const AVPacket* packet, bool opensGroup);
  bool WriteAudio(const AVPacket* packet);
  bool EndVideo() { return EndStream(video_); }
  bool EndAudio() { return EndStream(audio_); }
  void SetVideoSegmentEnd(int64_t ms) { video_.nextBoundaryMs.store(ms); }
  void SetAudioSegmentEnd(int64_t ms) { audio_.nextBoundaryMs.store(ms); }
  void SetStreamParams(int32_t videoStreamIndex, int32_t audioStreamIndex, int32_t sampleRate, int32_t channels,
                       int32_t frameSize, int32_t reserved);
  std::vector<SegmentAudioTrackPts> CollectAudioTrackPts() const;

  // Reading for the mux and clean-up.
  bool PrepareForRead(bool allowIncompleteTail, bool tailBoundaryCheck);
  AVPacket* ReadVideo() { return ReadStream(video_); }
  AVPacket* ReadAudio() { return ReadStream(audio_); }
  bool VideoReadDone() const { return video_.readDone; }
  bool AudioReadDone() const { return audio_.readDone; }
  SegmentGopScan ProbeFirstGop(int64_t index);
  size_t VideoSegmentCount() const { return video_.segments.size(); }
  uint64_t TotalBytes() const;
  void Cleanup();
  void RemoveTmpFiles();
  static uint64_t FindAudioFrameBoundary(const std::string& path, int64_t target);
  // Per stream, the pts and dts just past the last audio packet of a segment (up to dataEnd
  // when set).
  static std::map<int32_t, std::pair<int64_t, int64_t>> AudioPacketEnds(const std::string& path, uint64_t dataEnd);

  // Read access for callers and tests.
  const StreamState& Video() const { return video_; }
  const StreamState& Audio() const { return audio_; }

 private:
  bool PrepareFolder();
  bool ScanAndValidate();
  void ApplyValidPrefix(StreamState& state);
  void AlignAudioToVideoResume();
  void BuildResume();
  void SetDefaultBoundaries();
  std::vector<ManifestLine> ExpectedManifestLines() const;

  bool BeginWrite(StreamState& state);
  bool OpenNewSegment(StreamState& state);
  void ConfigureNew(SegmentFile& file, const StreamState& state) const;
  bool WritePacket(StreamState& state, const AVPacket* packet, const std::vector<SegmentAudioTrackPts>& tracks,
                   bool opensGroup);
  bool Roll(StreamState& state);
  bool CommitSegment(StreamState& state, const std::shared_ptr<SegmentFile>& file);
  bool EndStream(StreamState& state);

  bool PrepareStream(StreamState& state, bool allowIncompleteTail, bool tailBoundaryCheck);
  AVPacket* ReadStream(StreamState& state);

  std::string target_;
  std::string folder_;
  int32_t mode_ = WRITE;
  SegmentCacheOptions options_;
  std::vector<ManifestLine> manifestLines_;
  StreamState video_;
  StreamState audio_;
  std::map<int32_t, int64_t> lastAudioPts_;
  std::map<int32_t, int64_t> lastAudioDts_;
  ResumePoint resume_;
  std::string lastError_;
  bool open_ = false;
};
