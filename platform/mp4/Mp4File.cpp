#include "mp4/Mp4File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

namespace {

// The movie box is read whole; none of a real file comes near this.
constexpr uint64_t kMaxMovieBytes = 512ull << 20;
// Real files have a handful of top-level boxes and a few dozen tracks at most; files beyond these
// are left to FFmpeg rather than walked or held box by box.
constexpr uint32_t kMaxTopLevelBoxes = 100000;
constexpr size_t kMaxTracks = 1024;
constexpr size_t kTopLevelReadBytes = 32 << 10;
// HEVC allows 16 VPS, 16 SPS and 64 PPS; SEI units come in ones and twos.
constexpr size_t kMaxParameterSets = 1024;

struct Refusal {
  std::string why;
};

[[noreturn]] void Refuse(std::string why) { throw Refusal{std::move(why)}; }

// Bounds-checked big-endian reads over a part of the movie box.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t Remaining() const { return size_ - pos_; }
  const uint8_t* Here() const { return data_ + pos_; }
  void Need(size_t n, const char* what) const {
    if (Remaining() < n) Refuse(std::string(what) + " runs past its box");
  }
  void Skip(size_t n, const char* what) {
    Need(n, what);
    pos_ += n;
  }
  uint8_t U8(const char* what) {
    Need(1, what);
    return data_[pos_++];
  }
  uint16_t U16(const char* what) {
    Need(2, what);
    uint16_t v = static_cast<uint16_t>(data_[pos_] << 8 | data_[pos_ + 1]);
    pos_ += 2;
    return v;
  }
  uint32_t U32(const char* what) {
    Need(4, what);
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | data_[pos_ + i];
    pos_ += 4;
    return v;
  }
  uint64_t U48(const char* what) {
    Need(6, what);
    uint64_t v = 0;
    for (int i = 0; i < 6; ++i) v = v << 8 | data_[pos_ + i];
    pos_ += 6;
    return v;
  }
  uint64_t U64(const char* what) {
    uint64_t high = U32(what);
    return high << 32 | U32(what);
  }
  std::vector<uint8_t> Bytes(size_t n, const char* what) {
    Need(n, what);
    std::vector<uint8_t> out(data_ + pos_, data_ + pos_ + n);
    pos_ += n;
    return out;
  }
  // Entry tables: count entries of entrySize bytes must be in the box before any is stored.
  void NeedEntries(uint64_t count, uint64_t entrySize, const char* what) const {
    if (count > Remaining() / entrySize) Refuse(std::string(what) + " claims more entries than its box holds");
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

struct Box {
  uint32_t type = 0;
  const uint8_t* data = nullptr;  // payload, after the header
  size_t size = 0;
};

uint32_t TypeCode(const char* type) {
  uint32_t code = 0;
  for (int i = 0; i < 4; ++i) code = code << 8 | static_cast<uint8_t>(type[i]);
  return code;
}

std::string FourCC(uint32_t code) {
  std::string s(4, ' ');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(code >> (24 - 8 * i));
  return s;
}

// The boxes inside a payload, every one within it. Sizes are checked once, when the list is made;
// the list keeps no boxes and walks the payload again for each look-up, so a payload of millions
// of tiny boxes costs nothing beyond the movie box itself.
class Children {
 public:
  Children(const uint8_t* data, size_t size) : data_(data), size_(size) {
    ForEach([](const Box&) {});
  }
  explicit Children(const Box& parent) : Children(parent.data, parent.size) {}

  template <typename Visit>
  void ForEach(Visit&& visit) const {
    ByteReader r(data_, size_);
    Box box;
    while (Next(r, box)) visit(box);
  }
  // The first box of the type.
  std::optional<Box> Find(const char* type) const {
    const uint32_t code = TypeCode(type);
    ByteReader r(data_, size_);
    Box box;
    while (Next(r, box))
      if (box.type == code) return box;
    return std::nullopt;
  }
  Box Require(const char* type) const {
    std::optional<Box> box = Find(type);
    if (!box) Refuse(std::string("no \"") + type + "\" box");
    return *box;
  }
  bool Empty() const { return size_ < 8; }

 private:
  static bool Next(ByteReader& r, Box& box) {
    if (r.Remaining() < 8) return false;
    const uint8_t* start = r.Here();
    const size_t left = r.Remaining();
    uint64_t boxSize = r.U32("box header");
    box.type = r.U32("box header");
    uint64_t header = 8;
    if (boxSize == 1) {
      boxSize = r.U64("box header");
      header = 16;
    } else if (boxSize == 0) {
      boxSize = left;
    }
    if (boxSize < header || boxSize > left) Refuse("box \"" + FourCC(box.type) + "\" has an impossible size");
    box.data = start + header;
    box.size = static_cast<size_t>(boxSize - header);
    r.Skip(box.size, "box");
    return true;
  }

  const uint8_t* data_;
  size_t size_;
};

// A descriptor length of the MPEG-4 systems layer: up to four bytes of seven bits.
uint32_t DescriptorLength(ByteReader& r) {
  uint32_t length = 0;
  for (int i = 0; i < 4; ++i) {
    uint8_t b = r.U8("descriptor length");
    length = length << 7 | (b & 0x7F);
    if (!(b & 0x80)) break;
  }
  return length;
}

std::vector<uint8_t> ParseEsdsDecoderInfo(const Box& esds) {
  ByteReader r(esds.data, esds.size);
  r.Skip(4, "esds");
  if (r.U8("esds") != 0x03) Refuse("esds holds no elementary stream descriptor");
  uint32_t length = DescriptorLength(r);
  r.Need(length, "elementary stream descriptor");
  ByteReader es(r.Here(), length);
  es.Skip(2, "elementary stream descriptor");
  uint8_t flags = es.U8("elementary stream descriptor");
  if (flags & 0x80) es.Skip(2, "elementary stream descriptor");
  if (flags & 0x40) es.Skip(es.U8("elementary stream descriptor"), "elementary stream descriptor");
  if (flags & 0x20) es.Skip(2, "elementary stream descriptor");
  while (es.Remaining() > 0) {
    uint8_t tag = es.U8("descriptor");
    uint32_t len = DescriptorLength(es);
    es.Need(len, "descriptor");
    if (tag == 0x04) {
      ByteReader config(es.Here(), len);
      config.Skip(13, "decoder config descriptor");
      while (config.Remaining() > 0) {
        uint8_t innerTag = config.U8("descriptor");
        uint32_t innerLen = DescriptorLength(config);
        if (innerTag == 0x05) return config.Bytes(innerLen, "decoder specific info");
        config.Skip(innerLen, "descriptor");
      }
      return {};
    }
    es.Skip(len, "descriptor");
  }
  return {};
}

Mp4AvcConfig ParseAvcC(const Box& box) {
  ByteReader r(box.data, box.size);
  Mp4AvcConfig c;
  c.configurationVersion = r.U8("avcC");
  c.profile = r.U8("avcC");
  c.profileCompatibility = r.U8("avcC");
  c.level = r.U8("avcC");
  c.naluLengthSize = static_cast<uint8_t>((r.U8("avcC") & 0x03) + 1);
  if (c.naluLengthSize == 3) Refuse("avcC has a NAL length size of 3");
  int spsCount = r.U8("avcC") & 0x1F;
  for (int i = 0; i < spsCount; ++i) c.sequenceParameters.push_back(r.Bytes(r.U16("avcC"), "avcC"));
  int ppsCount = r.U8("avcC");
  for (int i = 0; i < ppsCount; ++i) c.pictureParameters.push_back(r.Bytes(r.U16("avcC"), "avcC"));
  return c;
}

Mp4HevcConfig ParseHvcC(const Box& box) {
  ByteReader r(box.data, box.size);
  Mp4HevcConfig c;
  c.configurationVersion = r.U8("hvcC");
  uint8_t b = r.U8("hvcC");
  c.generalProfileSpace = b >> 6;
  c.generalTierFlag = (b >> 5) & 1;
  c.generalProfile = b & 0x1F;
  c.generalProfileCompatibilityFlags = r.U32("hvcC");
  c.generalConstraintIndicatorFlags = r.U48("hvcC");
  c.generalLevel = r.U8("hvcC");
  c.minSpatialSegmentation = r.U16("hvcC") & 0x0FFF;
  c.parallelismType = r.U8("hvcC") & 0x03;
  c.chromaFormat = r.U8("hvcC") & 0x03;
  c.lumaBitDepth = static_cast<uint8_t>((r.U8("hvcC") & 0x07) + 8);
  c.chromaBitDepth = static_cast<uint8_t>((r.U8("hvcC") & 0x07) + 8);
  c.averageFrameRate = r.U16("hvcC");
  b = r.U8("hvcC");
  c.constantFrameRate = b >> 6;
  c.numTemporalLayers = (b >> 3) & 0x07;
  c.temporalIdNested = (b >> 2) & 1;
  c.naluLengthSize = static_cast<uint8_t>((b & 0x03) + 1);
  if (c.naluLengthSize == 3) Refuse("hvcC has a NAL length size of 3");
  int arrays = r.U8("hvcC");
  size_t units = 0;
  for (int i = 0; i < arrays; ++i) {
    Mp4HevcConfig::NalArray a;
    b = r.U8("hvcC");
    a.completeness = b >> 7;
    a.reserved = (b >> 6) & 1;
    a.nalUnitType = b & 0x3F;
    const int count = r.U16("hvcC");
    // An empty unit takes two bytes here and a vector in memory: bounded by what a stream can use.
    units += count;
    if (units > kMaxParameterSets) Refuse("hvcC holds more parameter sets than a stream can use");
    for (int u = 0; u < count; ++u) a.units.push_back(r.Bytes(r.U16("hvcC"), "hvcC"));
    c.arrays.push_back(std::move(a));
  }
  return c;
}

}  // namespace

// Fills an Mp4File and its tracks; every failure throws a Refusal.
class Mp4Parser {
 public:
  explicit Mp4Parser(Mp4File& file) : file_(file) {}

  void Parse() {
    movie_ = ReadMovie();
    const Children boxes(movie_->data(), movie_->size());
    if (boxes.Find("mvex")) Refuse("fragmented file");
    ParseMovieHeader(boxes.Require("mvhd"));
    boxes.ForEach([&](const Box& b) {
      if (b.type != TypeCode("trak")) return;
      if (file_.tracks_.size() == kMaxTracks) Refuse("the movie has more tracks than this reader takes");
      file_.tracks_.push_back(ParseTrack(b));
    });
  }

 private:
  // Walks the top-level boxes through a read buffer (a file may put any number of tiny boxes
  // before its movie box) and returns the movie box's payload.
  std::shared_ptr<std::vector<uint8_t>> ReadMovie() {
    const uint64_t fileSize = file_.fileSize_;
    std::vector<uint8_t> buffer(kTopLevelReadBytes);
    uint64_t bufferAt = 0;
    size_t buffered = 0;
    // The n bytes at the position, read through the buffer; null past the end of the file.
    auto bytesAt = [&](uint64_t at, size_t n) -> const uint8_t* {
      if (at < bufferAt || at - bufferAt + n > buffered) {
        if (at > fileSize || n > fileSize - at) return nullptr;
        bufferAt = at;
        buffered = static_cast<size_t>(std::min<uint64_t>(buffer.size(), fileSize - at));
        if (!Read(at, buffer.data(), buffered)) Refuse("read error");
      }
      return buffer.data() + (at - bufferAt);
    };
    uint64_t pos = 0;
    uint64_t movieAt = 0, movieSize = 0;
    bool found = false;
    for (uint32_t boxes = 0; pos + 8 <= fileSize; ++boxes) {
      if (boxes == kMaxTopLevelBoxes) Refuse("the file has more top-level boxes than this reader takes");
      const uint8_t* head = bytesAt(pos, 8);
      if (!head) Refuse("read error");
      uint64_t size = static_cast<uint64_t>(head[0]) << 24 | head[1] << 16 | head[2] << 8 | head[3];
      const std::string type(reinterpret_cast<const char*>(head + 4), 4);
      uint64_t header = 8;
      if (size == 1) {
        const uint8_t* large = bytesAt(pos + 8, 8);
        if (!large) break;
        size = 0;
        for (int i = 0; i < 8; ++i) size = size << 8 | large[i];
        header = 16;
      } else if (size == 0) {
        size = fileSize - pos;
      }
      if (size < header) Refuse("top-level box \"" + type + "\" has an impossible size");
      bool fits = size <= fileSize - pos;
      if (type == "moof" || type == "mfra") Refuse("fragmented file");
      if (type == "moov") {
        if (!fits) Refuse("the movie box runs past the end of the file");
        if (found) Refuse("more than one movie box");
        found = true;
        movieAt = pos + header;
        movieSize = size - header;
      }
      // A box cut off by the end of the file (a media box still being written) ends the walk.
      if (!fits) break;
      pos += size;
    }
    if (!found) Refuse("no movie box");
    if (movieSize > kMaxMovieBytes) Refuse("the movie box is too large");
    auto movie = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(movieSize));
    if (!Read(movieAt, movie->data(), movie->size())) Refuse("read error");
    return movie;
  }

  bool Read(uint64_t at, uint8_t* data, size_t size) {
    Mp4Sample s;
    s.offset = at;
    s.size = static_cast<uint32_t>(size);
    if (size > std::numeric_limits<uint32_t>::max()) return false;
    return file_.ReadSample(s, data);
  }

  void ParseMovieHeader(const Box& mvhd) {
    ByteReader r(mvhd.data, mvhd.size);
    uint8_t version = r.U8("mvhd");
    r.Skip(3, "mvhd");
    if (version == 1) {
      r.Skip(16, "mvhd");
      file_.movieTimeScale_ = r.U32("mvhd");
      file_.movieDuration_ = r.U64("mvhd");
    } else {
      r.Skip(8, "mvhd");
      file_.movieTimeScale_ = r.U32("mvhd");
      file_.movieDuration_ = r.U32("mvhd");
    }
  }

  std::unique_ptr<Mp4Track> ParseTrack(const Box& trak) {
    auto track = std::unique_ptr<Mp4Track>(new Mp4Track());
    const Children boxes(trak);
    {
      const Box tkhd = boxes.Require("tkhd");
      ByteReader r(tkhd.data, tkhd.size);
      uint8_t version = r.U8("tkhd");
      r.Skip(3 + (version == 1 ? 16 : 8), "tkhd");
      track->id_ = r.U32("tkhd");
    }
    const Children mdia(boxes.Require("mdia"));
    {
      const Box mdhd = mdia.Require("mdhd");
      ByteReader r(mdhd.data, mdhd.size);
      uint8_t version = r.U8("mdhd");
      r.Skip(3 + (version == 1 ? 16 : 8), "mdhd");
      track->timeScale_ = r.U32("mdhd");
      track->duration_ = version == 1 ? r.U64("mdhd") : r.U32("mdhd");
      if (track->timeScale_ == 0) Refuse("a track has a time scale of 0");
    }
    {
      const Box hdlr = mdia.Require("hdlr");
      ByteReader r(hdlr.data, hdlr.size);
      r.Skip(8, "hdlr");
      track->handler_ = FourCC(r.U32("hdlr"));
      const std::string& h = track->handler_;
      if (h == "vide") track->type_ = Mp4TrackType::kVideo;
      else if (h == "soun") track->type_ = Mp4TrackType::kAudio;
      else if (h == "text" || h == "sbtl" || h == "subt" || h == "clcp") track->type_ = Mp4TrackType::kText;
    }
    const Children minf(mdia.Require("minf"));
    const Children stbl(minf.Require("stbl"));
    ParseSampleDescription(*track, stbl.Require("stsd"));
    ParseSampleTable(*track, stbl);
    return track;
  }

  void ParseSampleDescription(Mp4Track& track, const Box& stsd) {
    ByteReader r(stsd.data, stsd.size);
    r.Skip(4, "stsd");
    if (r.U32("stsd") == 0) return;
    const Children entries(r.Here(), r.Remaining());
    if (entries.Empty()) Refuse("stsd holds no sample description");
    Box entry;
    entries.ForEach([&](const Box& b) {
      if (entry.data == nullptr) entry = b;
    });
    track.entryType_ = FourCC(entry.type);
    const std::string& t = track.entryType_;
    bool avc = t == "avc1" || t == "avc3";
    bool hevc = t == "hvc1" || t == "hev1";
    bool mp4v = t == "mp4v";
    if (!avc && !hevc && !mp4v) return;
    // A visual sample entry: 78 bytes of fixed fields, then its boxes.
    ByteReader v(entry.data, entry.size);
    v.Skip(24, "visual sample entry");
    track.width_ = v.U16("visual sample entry");
    track.height_ = v.U16("visual sample entry");
    v.Skip(50, "visual sample entry");
    const Children children(v.Here(), v.Remaining());
    if (avc) {
      if (std::optional<Box> b = children.Find("avcC")) {
        track.avc_ = ParseAvcC(*b);
        track.decoderConfig_.assign(b->data, b->data + b->size);
        track.entryKind_ = Mp4SampleEntryKind::kAvc;
      }
    } else if (hevc) {
      if (std::optional<Box> b = children.Find("hvcC")) {
        track.hevc_ = ParseHvcC(*b);
        track.decoderConfig_.assign(b->data, b->data + b->size);
        track.entryKind_ = Mp4SampleEntryKind::kHevc;
      }
    } else if (std::optional<Box> b = children.Find("esds")) {
      track.decoderConfig_ = ParseEsdsDecoderInfo(*b);
      track.entryKind_ = Mp4SampleEntryKind::kMpeg4Video;
    }
  }

  // Memory here follows the sample table boxes' sizes, not the sample count: a file may declare
  // millions of equal samples (PCM audio, one per frame) in a few bytes, or hundreds of millions
  // of varying ones at half a byte each. Sizes and chunk offsets are read where the movie box
  // holds them; every other table is turned into runs no longer than its box.
  void ParseSampleTable(Mp4Track& track, const Children& stbl) {
    const uint64_t fileSize = file_.fileSize_;

    // Sample sizes. Each sample must have its size stored in the box or fit in the file at the
    // constant size, and no file holds more samples than bytes.
    uint64_t count = 0;
    if (std::optional<Box> stsz = stbl.Find("stsz")) {
      ByteReader r(stsz->data, stsz->size);
      r.Skip(4, "stsz");
      track.constantSize_ = r.U32("stsz");
      count = r.U32("stsz");
      if (count > fileSize) Refuse("stsz claims more samples than the file has bytes");
      if (track.constantSize_ == 0) {
        r.NeedEntries(count, 4, "stsz");
        track.sizeTable_ = r.Here();
        track.sizeBits_ = 32;
      } else if (count > fileSize / track.constantSize_) {
        Refuse("stsz claims more sample bytes than the file holds");
      }
    } else if (std::optional<Box> stz2 = stbl.Find("stz2")) {
      ByteReader r(stz2->data, stz2->size);
      r.Skip(7, "stz2");
      const uint8_t fieldSize = r.U8("stz2");
      count = r.U32("stz2");
      if (fieldSize != 4 && fieldSize != 8 && fieldSize != 16) Refuse("stz2 has a field size it cannot have");
      if (count > fileSize) Refuse("stz2 claims more samples than the file has bytes");
      r.NeedEntries((count * fieldSize + 7) / 8, 1, "stz2");
      track.sizeTable_ = r.Here();
      track.sizeBits_ = fieldSize;
    } else {
      Refuse("no sample size box");
    }
    if (count == 0) {
      track.sizeTable_ = nullptr;
      return;
    }
    track.movie_ = movie_;

    // Chunk offsets.
    uint32_t chunkCount = 0;
    if (std::optional<Box> stco = stbl.Find("stco")) {
      ByteReader r(stco->data, stco->size);
      r.Skip(4, "stco");
      chunkCount = r.U32("stco");
      r.NeedEntries(chunkCount, 4, "stco");
      track.chunkTable_ = r.Here();
      track.chunkOffsetBytes_ = 4;
    } else if (std::optional<Box> co64 = stbl.Find("co64")) {
      ByteReader r(co64->data, co64->size);
      r.Skip(4, "co64");
      chunkCount = r.U32("co64");
      r.NeedEntries(chunkCount, 8, "co64");
      track.chunkTable_ = r.Here();
      track.chunkOffsetBytes_ = 8;
    } else {
      Refuse("no chunk offset box");
    }

    // Samples per chunk, walked chunk by chunk to check that every sample lies in the file: equal
    // samples a chunk at a time, others one by one, marking every kOffsetMarkStep-th offset.
    {
      const Box stsc = stbl.Require("stsc");
      ByteReader r(stsc.data, stsc.size);
      r.Skip(4, "stsc");
      const uint32_t n = r.U32("stsc");
      r.NeedEntries(n, 12, "stsc");
      const uint8_t* entries = r.Here();
      auto field = [entries](uint32_t entry, int index) {
        ByteReader e(entries + 12 * static_cast<size_t>(entry) + 4 * index, 4);
        return e.U32("stsc");
      };
      for (uint32_t i = 0; i < n; ++i) {
        if (field(i, 0) == 0 || (i > 0 && field(i, 0) <= field(i - 1, 0))) Refuse("stsc chunk numbers do not ascend");
      }
      const bool equalSizes = track.sizeTable_ == nullptr;
      if (!equalSizes) track.offsetMarks_.reserve((count + Mp4Track::kOffsetMarkStep - 1) / Mp4Track::kOffsetMarkStep);
      uint64_t sample = 0;
      for (uint32_t i = 0; i < n && sample < count; ++i) {
        const uint64_t firstChunk = field(i, 0);
        const uint32_t perChunk = field(i, 1);
        const uint64_t endChunk = std::min<uint64_t>(i + 1 < n ? field(i + 1, 0) : uint64_t{chunkCount} + 1,
                                                     uint64_t{chunkCount} + 1);
        if (perChunk == 0 || firstChunk >= endChunk) continue;
        track.chunkRuns_.push_back({static_cast<uint32_t>(sample), static_cast<uint32_t>(firstChunk - 1), perChunk});
        for (uint64_t c = firstChunk; c < endChunk && sample < count; ++c) {
          uint64_t at = track.ChunkOffset(static_cast<uint32_t>(c - 1));
          const uint64_t inChunk = std::min<uint64_t>(perChunk, count - sample);
          if (equalSizes) {
            if (at > fileSize || inChunk > (fileSize - at) / track.constantSize_) Refuse("a sample lies outside the file");
            sample += inChunk;
            continue;
          }
          for (uint64_t k = 0; k < inChunk; ++k, ++sample) {
            const uint32_t size = track.SampleSize(static_cast<uint32_t>(sample));
            if (at > fileSize || size > fileSize - at) Refuse("a sample lies outside the file");
            if (sample % Mp4Track::kOffsetMarkStep == 0) track.offsetMarks_.push_back(at);
            at += size;
          }
        }
      }
      if (sample < count) Refuse("the chunks hold fewer samples than the sample sizes list");
    }

    // Decode times, a run per entry.
    int64_t lastDts = 0;
    {
      const Box stts = stbl.Require("stts");
      ByteReader r(stts.data, stts.size);
      r.Skip(4, "stts");
      const uint32_t n = r.U32("stts");
      r.NeedEntries(n, 8, "stts");
      track.timeRuns_.reserve(std::min<uint64_t>(n, count));
      track.timeMarks_.reserve((std::min<uint64_t>(n, count) + Mp4Track::kTimeMarkStep - 1) / Mp4Track::kTimeMarkStep);
      uint64_t sample = 0;
      int64_t dts = 0;
      for (uint32_t i = 0; i < n && sample < count; ++i) {
        const uint64_t runLength = std::min<uint64_t>(r.U32("stts"), count - sample);
        const uint32_t delta = r.U32("stts");
        if (runLength == 0) continue;
        if (track.timeRuns_.size() % Mp4Track::kTimeMarkStep == 0) track.timeMarks_.push_back(dts);
        track.timeRuns_.push_back({static_cast<uint32_t>(sample), delta});
        const unsigned __int128 end = static_cast<unsigned __int128>(dts) + static_cast<unsigned __int128>(runLength) * delta;
        // The last sample's own end counts too: every decode time and the track's end fit.
        if (end > static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max())) Refuse("stts times overflow");
        dts = static_cast<int64_t>(end);
        lastDts = dts - delta;
        sample += runLength;
      }
      if (sample < count) Refuse("stts gives times to fewer samples than there are");
      track.endDts_ = dts;
    }

    // Composition offsets, signed in either version (writers put negative ones in version 0).
    // Decode times start at 0 and ascend, so only a positive offset on the last one can leave
    // int64; the check is on the largest offset, wherever it is.
    if (std::optional<Box> ctts = stbl.Find("ctts")) {
      ByteReader r(ctts->data, ctts->size);
      r.Skip(4, "ctts");
      const uint32_t n = r.U32("ctts");
      r.NeedEntries(n, 8, "ctts");
      track.ctsRuns_.reserve(std::min<uint64_t>(n, count) + 1);
      uint64_t sample = 0;
      int32_t largest = 0;
      for (uint32_t i = 0; i < n && sample < count; ++i) {
        const uint64_t runLength = std::min<uint64_t>(r.U32("ctts"), count - sample);
        const auto offset = static_cast<int32_t>(r.U32("ctts"));
        if (runLength == 0) continue;
        track.ctsRuns_.push_back({static_cast<uint32_t>(sample), offset});
        largest = std::max(largest, offset);
        sample += runLength;
      }
      if (lastDts > std::numeric_limits<int64_t>::max() - largest) Refuse("ctts times overflow");
      // Samples the box leaves out have no offset.
      if (sample < count) track.ctsRuns_.push_back({static_cast<uint32_t>(sample), 0});
    }

    // Sync samples; without the box every sample is one.
    if (std::optional<Box> stss = stbl.Find("stss")) {
      ByteReader r(stss->data, stss->size);
      r.Skip(4, "stss");
      const uint32_t n = r.U32("stss");
      r.NeedEntries(n, 4, "stss");
      track.allSync_ = false;
      track.syncSamples_.reserve(n);
      for (uint32_t i = 0; i < n; ++i) {
        uint32_t number = r.U32("stss");
        if (number >= 1 && number <= count) track.syncSamples_.push_back(number - 1);
      }
      std::sort(track.syncSamples_.begin(), track.syncSamples_.end());
      track.syncSamples_.erase(std::unique(track.syncSamples_.begin(), track.syncSamples_.end()),
                               track.syncSamples_.end());
    }
    track.count_ = static_cast<uint32_t>(count);
  }

  Mp4File& file_;
  std::shared_ptr<const std::vector<uint8_t>> movie_;
};

Mp4File::~Mp4File() {
  if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<Mp4File> Mp4File::Open(const std::string& path, std::string* why) {
  std::unique_ptr<Mp4File> file(new Mp4File());
  file->path_ = path;
  // Not blocking: opening a FIFO to read waits for a writer, before fstat could refuse it.
  file->fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  if (file->fd_ < 0 || ::fstat(file->fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (why) *why = file->fd_ < 0 ? std::string("cannot open: ") + std::strerror(errno) : "not a regular file";
    return nullptr;
  }
  file->fileSize_ = static_cast<uint64_t>(st.st_size);
  try {
    Mp4Parser(*file).Parse();
  } catch (const Refusal& refusal) {
    if (why) *why = refusal.why;
    return nullptr;
  } catch (const std::bad_alloc&) {
    if (why) *why = "out of memory";
    return nullptr;
  }
  return file;
}

Mp4Track* Mp4File::GetTrack(Mp4TrackType type, uint32_t index) const {
  for (const auto& track : tracks_) {
    if (track->Type() != type) continue;
    if (index == 0) return track.get();
    --index;
  }
  return nullptr;
}

bool Mp4File::ReadSample(const Mp4Sample& sample, uint8_t* data) const {
  uint64_t done = 0;
  while (done < sample.size) {
    ssize_t n = ::pread(fd_, data + done, sample.size - done, static_cast<off_t>(sample.offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<uint64_t>(n);
  }
  return true;
}

bool Mp4File::ReadSample(const Mp4Sample& sample, std::vector<uint8_t>& data) const {
  data.resize(sample.size);
  return ReadSample(sample, data.data());
}
