#pragma once
// One track of an MP4 or MOV file as its sample table describes it: kind, time scale, duration,
// the first sample description (with the codec configuration of H.264, HEVC and MPEG-4 video)
// and, per sample, where its bytes are, how many, and its decode and composition times.
//
// Made only by Mp4File, which checked every count and position against the file first; the
// object is read-only afterwards, so any thread may query it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class Mp4TrackType : int32_t {
  kOther = 0,  // a handler this reader does not name
  kVideo = 1,
  kAudio = 2,
  kText = 3,   // text and subtitle handlers
};

enum class Mp4SampleEntryKind : int32_t {
  kOther = 0,  // any description not listed below (audio, text, encrypted video...)
  kAvc = 1,    // avc1, avc3 with an avcC box
  kHevc = 2,   // hvc1, hev1 with an hvcC box
  kMpeg4Video = 3,  // mp4v with an esds box
};

// The fields of an H.264 decoder configuration record ("avcC").
struct Mp4AvcConfig {
  uint8_t configurationVersion = 0;
  uint8_t profile = 0;
  uint8_t profileCompatibility = 0;
  uint8_t level = 0;
  uint8_t naluLengthSize = 0;  // 1, 2 or 4
  std::vector<std::vector<uint8_t>> sequenceParameters;
  std::vector<std::vector<uint8_t>> pictureParameters;
};

// The fields of an HEVC decoder configuration record ("hvcC").
struct Mp4HevcConfig {
  struct NalArray {
    bool completeness = false;
    bool reserved = false;
    uint8_t nalUnitType = 0;  // 6 bits
    std::vector<std::vector<uint8_t>> units;
  };
  uint8_t configurationVersion = 0;
  uint8_t generalProfileSpace = 0;  // 2 bits
  bool generalTierFlag = false;
  uint8_t generalProfile = 0;  // 5 bits
  uint32_t generalProfileCompatibilityFlags = 0;
  uint64_t generalConstraintIndicatorFlags = 0;  // 48 bits
  uint8_t generalLevel = 0;
  uint16_t minSpatialSegmentation = 0;  // 12 bits
  uint8_t parallelismType = 0;  // 2 bits
  uint8_t chromaFormat = 0;  // 2 bits
  uint8_t lumaBitDepth = 8;
  uint8_t chromaBitDepth = 8;
  uint16_t averageFrameRate = 0;
  uint8_t constantFrameRate = 0;  // 2 bits
  uint8_t numTemporalLayers = 0;  // 3 bits
  bool temporalIdNested = false;
  uint8_t naluLengthSize = 0;  // 1, 2 or 4
  std::vector<NalArray> arrays;
};

// One sample. Times are in the track's media time scale; cts = dts + the composition offset.
struct Mp4Sample {
  uint64_t offset = 0;  // file position of the first byte
  uint32_t size = 0;
  int64_t dts = 0;
  int64_t cts = 0;
  uint32_t duration = 0;
  bool sync = false;
};

class Mp4Track {
 public:
  uint32_t Id() const { return id_; }
  Mp4TrackType Type() const { return type_; }
  // The handler's four characters ("vide", "soun"...).
  const std::string& HandlerType() const { return handler_; }
  uint32_t MediaTimeScale() const { return timeScale_; }
  // In the media time scale, as the media header gives it.
  uint64_t MediaDuration() const { return duration_; }
  uint64_t DurationMs() const;

  // The first sample description: its four characters ("avc1"...), kind and coded size.
  const std::string& SampleEntryType() const { return entryType_; }
  Mp4SampleEntryKind SampleEntryKind() const { return entryKind_; }
  uint16_t Width() const { return width_; }
  uint16_t Height() const { return height_; }
  // Filled for kAvc and kHevc respectively.
  const Mp4AvcConfig& AvcConfig() const { return avc_; }
  const Mp4HevcConfig& HevcConfig() const { return hevc_; }
  // The configuration as stored: the avcC or hvcC payload, or the MPEG-4 decoder-specific
  // information of an esds box; empty for other descriptions.
  const std::vector<uint8_t>& DecoderConfig() const { return decoderConfig_; }

  uint32_t SampleCount() const { return count_; }
  // False for an index at or past SampleCount.
  bool GetSample(uint32_t index, Mp4Sample& sample) const;
  bool IsSync(uint32_t index) const;
  // The sample whose decode span holds the time (ms, converted to the media time scale, 64-bit
  // throughout). False, index unchanged, when the track is empty or the time lies at or after
  // the end of the last sample.
  bool GetSampleIndexForTimeMs(uint64_t timeMs, uint32_t& index) const;
  // before: the last sync sample at or before index (0 when none is); otherwise the first at
  // or after it (SampleCount when none is). An index past the end counts as the last sample.
  uint32_t GetNearestSyncSampleIndex(uint32_t index, bool before) const;

 private:
  friend class Mp4Parser;

  uint32_t id_ = 0;
  Mp4TrackType type_ = Mp4TrackType::kOther;
  std::string handler_;
  uint32_t timeScale_ = 0;
  uint64_t duration_ = 0;
  std::string entryType_;
  Mp4SampleEntryKind entryKind_ = Mp4SampleEntryKind::kOther;
  uint16_t width_ = 0;
  uint16_t height_ = 0;
  Mp4AvcConfig avc_;
  Mp4HevcConfig hevc_;
  std::vector<uint8_t> decoderConfig_;

  // The tables are kept as compact as the file stores them: sample sizes and chunk offsets are
  // read in place from the movie box (a 4-bit stz2 entry stays half a byte), and what the file
  // gives as runs (chunks of samples, equal durations, equal composition offsets) stays a run, so
  // their memory follows the movie box's size and never a sample count the file merely declares.
  struct ChunkRun {
    uint32_t firstSample;
    uint32_t firstChunk;  // 0-based index into the chunk offset table
    uint32_t samplesPerChunk;
  };
  struct TimeRun {
    uint32_t firstSample;
    uint32_t delta;
  };
  struct OffsetRun {
    uint32_t firstSample;
    int32_t offset;
  };
  // Samples of varying size are placed by summing sizes from the nearer of their chunk's start and
  // the last mark: a mark every kOffsetMarkStep samples costs a quarter byte per sample. Time runs
  // take their first decode time the same way, from a mark every kTimeMarkStep runs.
  static constexpr uint32_t kOffsetMarkStep = 32;
  static constexpr size_t kTimeMarkStep = 32;

  uint32_t SampleSize(uint32_t index) const;
  uint64_t SumOfSizes(uint32_t from, uint32_t to) const;  // of samples from to to - 1
  uint64_t ChunkOffset(uint32_t chunk) const;
  int64_t FirstDts(size_t run) const;

  uint32_t count_ = 0;
  // The movie box the tables below point into, shared with the file.
  std::shared_ptr<const std::vector<uint8_t>> movie_;
  uint32_t constantSize_ = 0;          // the size of every sample when sizeTable_ is null
  const uint8_t* sizeTable_ = nullptr;  // stsz or stz2 entries, sizeBits_ (4, 8, 16 or 32) each
  uint8_t sizeBits_ = 0;
  const uint8_t* chunkTable_ = nullptr;  // stco or co64 entries, chunkOffsetBytes_ (4 or 8) each
  uint8_t chunkOffsetBytes_ = 4;
  std::vector<ChunkRun> chunkRuns_;     // ascending firstSample, the first at 0; only runs holding samples
  std::vector<uint64_t> offsetMarks_;   // with sizeTable_: the offset of samples 0, kOffsetMarkStep, ...
  std::vector<TimeRun> timeRuns_;   // ascending firstSample, the first at 0; no empty run
  std::vector<int64_t> timeMarks_;  // the first decode time of runs 0, kTimeMarkStep, ...
  std::vector<OffsetRun> ctsRuns_;  // as timeRuns_; empty when the track has no composition offsets
  std::vector<uint32_t> syncSamples_;  // ascending 0-based indexes; allSync_ when absent
  bool allSync_ = true;
  int64_t endDts_ = 0;  // decode time just after the last sample
};
