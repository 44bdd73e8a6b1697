#include "mp4/Mp4File.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "support/MediaFixtures.h"
#include "support/PeakMemory.h"
#include "support/TempFolder.h"

// The largest single allocation since the last reset, to show that crafted sizes are refused
// before anything is allocated from them.
static std::atomic<std::size_t> gLargestAllocation{0};

void* operator new(std::size_t size) {
  std::size_t seen = gLargestAllocation.load(std::memory_order_relaxed);
  while (size > seen && !gLargestAllocation.compare_exchange_weak(seen, size)) {
  }
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

struct Packet {
  int stream;
  int64_t pos;
  int size;
  bool key;
};

// Every packet as libavformat reads it, in file order; video is the best video stream's index.
std::vector<Packet> FFmpegPackets(const std::string& path, int* video = nullptr) {
  std::vector<Packet> packets;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return packets;
  avformat_find_stream_info(fmt, nullptr);
  if (video) *video = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  AVPacket* pkt = av_packet_alloc();
  while (av_read_frame(fmt, pkt) >= 0) {
    packets.push_back({pkt->stream_index, pkt->pos, pkt->size, (pkt->flags & AV_PKT_FLAG_KEY) != 0});
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&fmt);
  return packets;
}

std::vector<Packet> FFmpegVideoPackets(const std::string& path) {
  int video = -1;
  std::vector<Packet> packets = FFmpegPackets(path, &video);
  std::erase_if(packets, [video](const Packet& p) { return p.stream != video; });
  return packets;
}

TEST(Mp4FileTest, SampleTableAgreesWithFFmpeg) {
  struct Case {
    const char* fixture;
    Mp4SampleEntryKind kind;
  };
  for (const Case& c : {Case{"h264-video.mp4", Mp4SampleEntryKind::kAvc}, Case{"h264.mov", Mp4SampleEntryKind::kAvc},
                        Case{"hevc.mp4", Mp4SampleEntryKind::kHevc}}) {
    SCOPED_TRACE(c.fixture);
    std::string path = MediaFixture(c.fixture);
    std::string why;
    auto file = Mp4File::Open(path, &why);
    ASSERT_TRUE(file) << why;
    Mp4Track* track = file->GetTrack(Mp4TrackType::kVideo);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->SampleEntryKind(), c.kind);
    EXPECT_EQ(track->Width(), 64);
    EXPECT_EQ(track->Height(), 48);
    EXPECT_FALSE(track->DecoderConfig().empty());

    std::vector<Packet> expected = FFmpegVideoPackets(path);
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(track->SampleCount(), expected.size());
    int64_t lastDts = -1;
    for (uint32_t i = 0; i < track->SampleCount(); ++i) {
      Mp4Sample s;
      ASSERT_TRUE(track->GetSample(i, s));
      EXPECT_EQ(static_cast<int>(s.size), expected[i].size) << "sample " << i;
      EXPECT_EQ(s.sync, expected[i].key) << "sample " << i;
      EXPECT_GT(s.dts, lastDts);
      lastDts = s.dts;
    }
    // The bytes are where the table says: an H.264 or HEVC sample starts with a NAL length
    // that spans the rest of it (one NAL unit at least).
    Mp4Sample first;
    ASSERT_TRUE(track->GetSample(0, first));
    std::vector<uint8_t> data;
    ASSERT_TRUE(file->ReadSample(first, data));
    uint32_t nalLength = data[0] << 24 | data[1] << 16 | data[2] << 8 | data[3];
    EXPECT_LE(nalLength + 4, data.size());
  }
}

// Sizes and positions of every sample of every track, across chunk boundaries and inside long
// chunks of varying sizes (an AAC track alone is one chunk of hundreds of samples).
TEST(Mp4FileTest, EveryTrackPlacesItsSamplesWhereFFmpegReadsThem) {
  TempFolder tmp;
  const std::string audioOnly = tmp / "aac.mp4";
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -f lavfi -i sine=duration=5 -c:a aac -b:a 32k '" + audioOnly + "'").c_str()), 0);
  for (const std::string& path : {MediaFixture("h264.mp4"), MediaFixture("h264-5s.mp4"), MediaFixture("h264.mov"), audioOnly}) {
    SCOPED_TRACE(path);
    std::string why;
    auto file = Mp4File::Open(path, &why);
    ASSERT_TRUE(file) << why;
    std::vector<uint32_t> next(file->Tracks().size(), 0);
    for (const Packet& p : FFmpegPackets(path)) {
      ASSERT_LT(static_cast<size_t>(p.stream), next.size());
      const Mp4Track& track = *file->Tracks()[p.stream];
      Mp4Sample s;
      ASSERT_TRUE(track.GetSample(next[p.stream], s)) << "track " << p.stream << " sample " << next[p.stream];
      EXPECT_EQ(static_cast<int64_t>(s.offset), p.pos) << "track " << p.stream << " sample " << next[p.stream];
      EXPECT_EQ(static_cast<int>(s.size), p.size) << "track " << p.stream << " sample " << next[p.stream];
      ++next[p.stream];
    }
    for (size_t t = 0; t < next.size(); ++t) EXPECT_EQ(next[t], file->Tracks()[t]->SampleCount()) << "track " << t;
  }
}

TEST(Mp4FileTest, AvcConfigurationHoldsTheParameterSets) {
  auto file = Mp4File::Open(MediaFixture("h264-video.mp4"));
  ASSERT_TRUE(file);
  const Mp4AvcConfig& avc = file->GetTrack(Mp4TrackType::kVideo)->AvcConfig();
  EXPECT_EQ(avc.configurationVersion, 1);
  EXPECT_EQ(avc.naluLengthSize, 4);
  ASSERT_EQ(avc.sequenceParameters.size(), 1u);
  ASSERT_EQ(avc.pictureParameters.size(), 1u);
  EXPECT_EQ(avc.sequenceParameters[0][0] & 0x1F, 7);
  EXPECT_EQ(avc.pictureParameters[0][0] & 0x1F, 8);
  EXPECT_EQ(avc.profile, avc.sequenceParameters[0][1]);

  auto hevcFile = Mp4File::Open(MediaFixture("hevc.mp4"));
  ASSERT_TRUE(hevcFile);
  const Mp4HevcConfig& hevc = hevcFile->GetTrack(Mp4TrackType::kVideo)->HevcConfig();
  EXPECT_EQ(hevc.naluLengthSize, 4);
  std::vector<int> types;
  for (const auto& a : hevc.arrays) types.push_back(a.nalUnitType);
  EXPECT_GE(types.size(), 3u);
  EXPECT_EQ(std::vector<int>(types.begin(), types.begin() + 3), (std::vector<int>{32, 33, 34}));  // VPS, SPS, PPS
}

TEST(Mp4FileTest, TimeLookupsLandOnTheSampleAndItsSyncSample) {
  // 25 fps, a key frame every 12 frames, time scale from the muxer.
  auto file = Mp4File::Open(MediaFixture("h264-video.mp4"));
  ASSERT_TRUE(file);
  Mp4Track* track = file->GetTrack(Mp4TrackType::kVideo);
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->DurationMs(), 2000u);
  uint32_t index = 99;
  ASSERT_TRUE(track->GetSampleIndexForTimeMs(0, index));
  EXPECT_EQ(index, 0u);
  ASSERT_TRUE(track->GetSampleIndexForTimeMs(1000, index));
  EXPECT_EQ(index, 25u);
  EXPECT_EQ(track->GetNearestSyncSampleIndex(25, true), 24u);
  EXPECT_EQ(track->GetNearestSyncSampleIndex(25, false), 36u);
  EXPECT_EQ(track->GetNearestSyncSampleIndex(49, false), track->SampleCount());
  // At or after the end, and far beyond what 32 bits hold: no sample, index untouched.
  index = 7;
  EXPECT_FALSE(track->GetSampleIndexForTimeMs(2000, index));
  EXPECT_FALSE(track->GetSampleIndexForTimeMs((1ull << 32) + 500, index));
  EXPECT_EQ(index, 7u);
}

TEST(Mp4FileTest, FilesItCannotReadAreRefused) {
  TempFolder tmp;
  std::string why;
  EXPECT_FALSE(Mp4File::Open(MediaFixture("fragmented.mp4"), &why));
  EXPECT_EQ(why, "fragmented file");
  EXPECT_FALSE(Mp4File::Open(tmp / "missing.mp4", &why));
  EXPECT_FALSE(Mp4File::Open(tmp.Path(), &why));
  EXPECT_FALSE(Mp4File::Open(MediaFixture("h264.mkv"), &why));
  EXPECT_EQ(why, "no movie box");

  // At once: opening a FIFO to read would wait for a writer (a clip swapped for one after it was
  // added held its decoder, and the thumbnail shot and the quit that join it, for good).
  const std::string fifo = tmp / "fifo.mp4";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::future<std::string> refused = std::async(std::launch::async, [&] {
    std::string reason;
    return Mp4File::Open(fifo, &reason) ? std::string("opened") : reason;
  });
  if (refused.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // A writer lets the waiting open return, so that the failure is told.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
    ADD_FAILURE() << "the open of a FIFO waited for a writer";
  }
  EXPECT_EQ(refused.get(), "not a regular file");
}

// --- crafted files ---------------------------------------------------------------------------

void Put32(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s += static_cast<char>(v >> (8 * i));
}
std::string BoxOf(const char* type, const std::string& payload) {
  std::string s;
  Put32(s, static_cast<uint32_t>(payload.size() + 8));
  s += type;
  return s + payload;
}
std::string FullBox(const char* type, const std::string& payload) { return BoxOf(type, std::string(4, '\0') + payload); }
std::string Words(std::initializer_list<uint32_t> words) {
  std::string s;
  for (uint32_t w : words) Put32(s, w);
  return s;
}

std::string VideoEntry(const std::string& boxes = "") { return BoxOf("avc1", std::string(78, '\0') + boxes); }
std::string AudioEntry() { return BoxOf("mp4a", std::string(28, '\0')); }

// A track of the handler whose sample table holds the sample description entry and the boxes.
std::string TrackOf(const char* handler, const std::string& entry, const std::string& tables, uint32_t id = 1) {
  std::string stbl = BoxOf("stbl", FullBox("stsd", Words({1}) + entry) + tables);
  std::string mdia = BoxOf("mdia", FullBox("mdhd", Words({0, 0, 12800, 1536, 0})) +
                                       FullBox("hdlr", Words({0}) + handler + std::string(13, '\0')) +
                                       BoxOf("minf", stbl));
  return BoxOf("trak", FullBox("tkhd", Words({0, 0, id, 0, 0})) + mdia);
}

std::string MovieOf(const std::string& boxes) { return BoxOf("moov", FullBox("mvhd", Words({0, 0, 1000, 120})) + boxes); }

// A movie box whose tables tablesAt(first sample's offset) gives, then a "free" box whose sparse
// payload of dataBytes holds the samples: files of any declared size at no cost on disk.
void WriteSparseMovie(const std::string& path, const std::function<std::string(uint32_t)>& movieAt, uint32_t dataBytes) {
  const uint32_t samplesAt = static_cast<uint32_t>(movieAt(0).size()) + 8;
  std::string head = movieAt(samplesAt);
  ASSERT_EQ(head.size() + 8, samplesAt);
  Put32(head, 8 + dataBytes);
  head += "free";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << head;
  std::filesystem::resize_file(path, uint64_t{samplesAt} + dataBytes);
}

// The parts of a small one-track movie whose sample table a case may replace.
struct Tables {
  std::string entry = VideoEntry();
  int tracks = 1;
  std::string stsz = FullBox("stsz", Words({0, 3, 10, 10, 10}));
  std::string stco = FullBox("stco", Words({1, 8}));
  std::string stsc = FullBox("stsc", Words({1, 1, 3, 1}));
  std::string stts = FullBox("stts", Words({1, 3, 512}));
  std::string stz2;
  std::string stss = FullBox("stss", Words({1, 1}));
  uint32_t moovSizeOverride = 0;
};

// mdat with 30 bytes of samples first, so that the chunk offset 8 points at them.
std::string CraftedMp4(const Tables& t) {
  std::string mdat = BoxOf("mdat", std::string(30, '\x11'));
  std::string tracks;
  for (int i = 0; i < t.tracks; ++i)
    tracks += TrackOf("vide", t.entry, t.stts + t.stss + t.stsc + t.stsz + t.stz2 + t.stco, static_cast<uint32_t>(i + 1));
  std::string moov = MovieOf(tracks);
  if (t.moovSizeOverride) moov.replace(0, 4, Words({t.moovSizeOverride}));
  return mdat + moov;
}

TEST(Mp4FileTest, CraftedSizesAreRefusedWithoutLargeAllocations) {
  TempFolder tmp;
  {
    std::string path = tmp / "good.mp4";
    std::ofstream(path, std::ios::binary) << CraftedMp4(Tables{});
    std::string why;
    auto file = Mp4File::Open(path, &why);
    ASSERT_TRUE(file) << why;
    Mp4Track* track = file->GetTrack(Mp4TrackType::kVideo);
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(track->SampleCount(), 3u);
    Mp4Sample s;
    ASSERT_TRUE(track->GetSample(2, s));
    EXPECT_EQ(s.offset, 28u);
    EXPECT_EQ(s.dts, 1024);
    EXPECT_FALSE(s.sync);
  }
  struct Case {
    const char* name;
    void (*change)(Tables&);
  };
  const Case cases[] = {
      {"sample count beyond the file", [](Tables& t) { t.stsz = FullBox("stsz", Words({0, 0xFFFFFFF0})); }},
      {"constant-size samples beyond the file", [](Tables& t) { t.stsz = FullBox("stsz", Words({4096, 50})); }},
      {"compact sizes beyond their box", [](Tables& t) { t.stsz.clear(); t.stz2 = FullBox("stz2", Words({16, 0x7FFFFFFF})); }},
      {"chunk count beyond its box", [](Tables& t) { t.stco = FullBox("stco", Words({0x40000000, 8})); }},
      {"time runs beyond their box", [](Tables& t) { t.stts = FullBox("stts", Words({0x20000000, 3, 512})); }},
      {"sync list beyond its box", [](Tables& t) { t.stss = FullBox("stss", Words({0x3FFFFFFF, 1})); }},
      {"sample-to-chunk runs beyond their box", [](Tables& t) { t.stsc = FullBox("stsc", Words({0x15555555, 1, 3, 1})); }},
      {"a sample outside the file", [](Tables& t) { t.stco = FullBox("stco", Words({1, 0xFFFFFF00})); }},
      {"chunks too few for the samples", [](Tables& t) { t.stsc = FullBox("stsc", Words({1, 1, 1, 1})); }},
      {"times for too few samples", [](Tables& t) { t.stts = FullBox("stts", Words({1, 2, 512})); }},
      {"movie box larger than the file", [](Tables& t) { t.moovSizeOverride = 0x7FFFFFF0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tables t;
    c.change(t);
    std::string path = tmp / "crafted.mp4";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << CraftedMp4(t);
    gLargestAllocation = 0;
    std::string why;
    EXPECT_FALSE(Mp4File::Open(path, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_LT(gLargestAllocation.load(), 64u * 1024);
  }
}

// Compact sample sizes in every width stz2 allows, each sample of another size, so that a size
// read from the wrong place (the other half of a byte, the other byte of a pair) shows in the
// sizes and in every later offset. Seven samples in one chunk: the 4-bit table ends in a half
// byte of padding.
TEST(Mp4FileTest, CompactSampleSizesPlaceEverySample) {
  struct Case {
    uint32_t bits;
    std::string sizes;
  };
  const Case cases[] = {
      {4, std::string("\x12\x34\x56\x70", 4)},
      {8, std::string("\x01\x02\x03\x04\x05\x06\x07", 7)},
      {16, std::string("\0\x01\0\x02\0\x03\0\x04\0\x05\0\x06\0\x07", 14)},
  };
  TempFolder tmp;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + "-bit sizes");
    Tables t;
    t.stsz.clear();
    t.stz2 = FullBox("stz2", Words({c.bits, 7}) + c.sizes);
    t.stsc = FullBox("stsc", Words({1, 1, 7, 1}));
    t.stts = FullBox("stts", Words({1, 7, 512}));
    const std::string path = tmp / "stz2.mp4";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << CraftedMp4(t);
    std::string why;
    auto file = Mp4File::Open(path, &why);
    ASSERT_TRUE(file) << why;
    Mp4Track* track = file->GetTrack(Mp4TrackType::kVideo);
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(track->SampleCount(), 7u);
    uint64_t offset = 8;  // the chunk's
    for (uint32_t i = 0; i < 7; ++i) {
      Mp4Sample s;
      ASSERT_TRUE(track->GetSample(i, s));
      EXPECT_EQ(s.size, i + 1) << "sample " << i;
      EXPECT_EQ(s.offset, offset) << "sample " << i;
      offset += i + 1;
    }
  }
}

// Time runs of every kind (empty, of zero duration, long and short), more of them than a lookup
// walks in one step: every sample's decode time and every millisecond's sample as a plain sum says.
TEST(Mp4FileTest, DecodeTimesAndTimeLookupsFollowEveryRun) {
  std::vector<uint32_t> stts{0};
  std::vector<int64_t> dts;  // per sample
  int64_t end = 0;
  for (uint32_t i = 0; dts.size() < 500; ++i) {
    const uint32_t length = i % 5;                              // 0 to 4 samples
    const uint32_t delta = std::vector<uint32_t>{0, 1, 13, 256, 0, 5000}[i % 6];
    stts.push_back(length);
    stts.push_back(delta);
    ++stts[0];
    for (uint32_t k = 0; k < length; ++k, end += delta) dts.push_back(end);
  }
  const auto count = static_cast<uint32_t>(dts.size());
  std::string sttsBox;
  for (uint32_t w : stts) Put32(sttsBox, w);
  TempFolder tmp;
  const std::string path = tmp / "runs.mp4";
  WriteSparseMovie(path, [&](uint32_t at) {
    return MovieOf(TrackOf("vide", VideoEntry(), FullBox("stts", sttsBox) + FullBox("stsc", Words({1, 1, count, 1})) +
                                                     FullBox("stsz", Words({1, count})) + FullBox("stco", Words({1, at}))));
  }, count);
  std::string why;
  auto file = Mp4File::Open(path, &why);
  ASSERT_TRUE(file) << why;
  Mp4Track* track = file->GetTrack(Mp4TrackType::kVideo);
  ASSERT_EQ(track->SampleCount(), count);
  for (uint32_t i = 0; i < count; ++i) {
    Mp4Sample s;
    ASSERT_TRUE(track->GetSample(i, s));
    ASSERT_EQ(s.dts, dts[i]) << "sample " << i;
  }
  // 12800 ticks a second; the sample is the last one that starts at or before the time.
  for (uint64_t ms = 0; ms * 12800 / 1000 < static_cast<uint64_t>(end) + 100; ++ms) {
    const auto t = static_cast<int64_t>(ms * 12800 / 1000);
    uint32_t index = 0;
    if (t >= end) {
      EXPECT_FALSE(track->GetSampleIndexForTimeMs(ms, index)) << ms << " ms";
      continue;
    }
    const auto expected = static_cast<uint32_t>(std::upper_bound(dts.begin(), dts.end(), t) - dts.begin() - 1);
    ASSERT_TRUE(track->GetSampleIndexForTimeMs(ms, index)) << ms << " ms";
    ASSERT_EQ(index, expected) << ms << " ms";
  }
}

// Tables as files store them: millions of equal samples in a few bytes of table. Memory must
// follow the table boxes, not the sample count they declare.
TEST(Mp4FileTest, DeclaredSampleCountsCostNoMemoryOfTheirOwn) {
  TempFolder tmp;
  {
    // A one-track movie of 2^26 one-byte samples in one chunk, in a file whose 64 MiB of "free"
    // padding is sparse.
    constexpr uint32_t kSamples = 1u << 26;
    const std::string path = tmp / "sparse.mp4";
    uint32_t samplesAt = 0;
    WriteSparseMovie(path, [&](uint32_t at) {
      samplesAt = at;
      return MovieOf(TrackOf("vide", VideoEntry(), FullBox("stts", Words({1, kSamples, 1})) +
                                                       FullBox("stsc", Words({1, 1, kSamples, 1})) +
                                                       FullBox("stsz", Words({1, kSamples})) + FullBox("stco", Words({1, at}))));
    }, kSamples);

    long grown = PeakRssGrowthKiB([&] {
      auto file = Mp4File::Open(path);
      if (!file) return false;
      Mp4Track* track = file->GetTrack(Mp4TrackType::kVideo);
      Mp4Sample last;
      return track && track->SampleCount() == kSamples && track->GetSample(kSamples - 1, last) &&
             last.offset == samplesAt + kSamples - 1 && last.size == 1 && last.dts == kSamples - 1;
    });
    EXPECT_GE(grown, 0);
    EXPECT_LT(grown, 16 * 1024) << "KiB";
  }
  {
    // Three minutes of 48 kHz PCM in a MOV: a sample per audio frame.
    const std::string path = tmp / "pcm.mov";
    const std::string command = "ffmpeg -nostdin -v error -f lavfi -i sine=frequency=440:sample_rate=48000:duration=180 "
                                "-c:a pcm_s16le '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const uint64_t fileSize = std::filesystem::file_size(path);
    long grown = PeakRssGrowthKiB([&] {
      auto file = Mp4File::Open(path);
      Mp4Track* track = file ? file->GetTrack(Mp4TrackType::kAudio) : nullptr;
      Mp4Sample first, last;
      uint32_t index = 0;
      return track && track->SampleCount() == 48000u * 180 && track->GetSample(0, first) &&
             track->GetSample(track->SampleCount() - 1, last) && first.size == 2 && last.size == 2 &&
             last.offset + 2 <= fileSize && last.offset > first.offset && last.dts == 48000 * 180 - 1 &&
             track->GetSampleIndexForTimeMs(90000, index) && index == 48000u * 90;
    });
    EXPECT_GE(grown, 0);
    EXPECT_LT(grown, 16 * 1024) << "KiB";
  }
}

// Tables whose memory a per-sample or per-box form would multiply: sizes of half a byte each,
// and a movie box full of empty boxes. What the reader keeps follows the movie box it read.
TEST(Mp4FileTest, VaryingSizesAndTinyBoxesCostNoMoreThanTheirMovieBox) {
  SKIP_PEAK_BOUND_UNDER_THREAD_SANITIZER();
  TempFolder tmp;
  constexpr uint32_t kSamples = 1u << 26;
  const std::string halfBytes = tmp / "stz2.mp4";
  // An audio track of 2^26 empty samples whose sizes take 4 bits each, in a sparse file.
  WriteSparseMovie(halfBytes, [&](uint32_t at) {
    std::string stz2 = FullBox("stz2", Words({4, kSamples}) + std::string(kSamples / 2, '\0'));
    return MovieOf(TrackOf("soun", AudioEntry(), FullBox("stts", Words({1, kSamples, 1})) +
                                                     FullBox("stsc", Words({1, 1, kSamples, 1})) + stz2 +
                                                     FullBox("stco", Words({1, at}))));
  }, kSamples);
  // 2^21 empty boxes beside an ordinary track.
  const std::string tinyBoxes = tmp / "boxes.mp4";
  {
    std::string empties;
    for (int i = 0; i < (1 << 21); ++i) empties += BoxOf("free", "");
    Tables t;
    const std::string moov = MovieOf(TrackOf("vide", VideoEntry(), t.stts + t.stss + t.stsc + t.stsz + t.stco) + empties);
    std::ofstream(tinyBoxes, std::ios::binary | std::ios::trunc) << BoxOf("mdat", std::string(30, '\x11')) << moov;
  }
  struct Case {
    const char* name;
    std::string path;
    Mp4TrackType type;
    uint32_t samples;
  };
  for (const Case& c : {Case{"half-byte sample sizes", halfBytes, Mp4TrackType::kAudio, kSamples},
                        Case{"a movie box of empty boxes", tinyBoxes, Mp4TrackType::kVideo, 3}}) {
    SCOPED_TRACE(c.name);
    const long movieKiB = static_cast<long>(std::filesystem::file_size(c.path) / 1024);
    long grown = PeakRssGrowthKiB([&] {
      auto file = Mp4File::Open(c.path);
      Mp4Track* track = file ? file->GetTrack(c.type) : nullptr;
      Mp4Sample last;
      return track && track->SampleCount() == c.samples && track->GetSample(c.samples - 1, last);
    });
    EXPECT_GE(grown, 0);
    EXPECT_LT(grown, movieKiB * 2) << "KiB";
  }
}

// Decode times near the int64 limit that a composition offset would push past it: a sparse file
// of 2^31 + 2 one-byte samples whose last decode time is INT64_MAX - 1.
TEST(Mp4FileTest, CompositionTimesBeyondInt64AreRefused) {
  TempFolder tmp;
  constexpr uint32_t kSamples = (1u << 31) + 2;
  for (int32_t lastOffset : {1, 100}) {
    SCOPED_TRACE(lastOffset);
    const std::string path = tmp / "late.mp4";
    WriteSparseMovie(path, [&](uint32_t at) {
      const std::string stts = FullBox("stts", Words({3, 1u << 31, 0xFFFFFFFF, 1, (1u << 31) - 2, 1, 1}));
      const std::string ctts = FullBox("ctts", Words({2, kSamples - 1, 0, 1, static_cast<uint32_t>(lastOffset)}));
      return MovieOf(TrackOf("vide", VideoEntry(), stts + ctts + FullBox("stsc", Words({1, 1, kSamples, 1})) +
                                                       FullBox("stsz", Words({1, kSamples})) + FullBox("stco", Words({1, at}))));
    }, kSamples);
    std::string why;
    auto file = Mp4File::Open(path, &why);
    if (lastOffset == 1) {
      ASSERT_TRUE(file) << why;
      Mp4Sample last;
      ASSERT_TRUE(file->GetTrack(Mp4TrackType::kVideo)->GetSample(kSamples - 1, last));
      EXPECT_EQ(last.dts, std::numeric_limits<int64_t>::max() - 1);
      EXPECT_EQ(last.cts, std::numeric_limits<int64_t>::max());
    } else {
      EXPECT_FALSE(file);
      EXPECT_EQ(why, "ctts times overflow");
    }
  }
}

// Shapes no real file has, each at the reader's limit and one past it: the top level is walked
// through a buffer up to a bound, and tracks and parameter sets are counted before they are kept.
TEST(Mp4FileTest, MoviesPastTheReadersLimitsAreRefusedPlainly) {
  auto topLevel = [](int boxes) {
    // One box with a 64-bit size and an odd length first, so that later headers straddle reads;
    // the movie's "mdat" and "moov" end the file.
    std::string s = Words({1}) + "free" + Words({0, 17}) + "x";
    for (int i = 3; i < boxes; ++i) s += BoxOf("free", "");
    return s + CraftedMp4(Tables{});
  };
  auto hevcWithUnits = [](uint16_t units) {
    std::string hvcC = std::string(22, '\0') + '\x01' + '\x20' + static_cast<char>(units >> 8) + static_cast<char>(units & 0xFF);
    for (uint16_t i = 0; i < units; ++i) hvcC += std::string(2, '\0');
    Tables t;
    t.entry = BoxOf("hvc1", std::string(78, '\0') + BoxOf("hvcC", hvcC));
    return CraftedMp4(t);
  };
  auto tracks = [](int count) {
    Tables t;
    t.tracks = count;
    return CraftedMp4(t);
  };
  struct Case {
    const char* name;
    std::string bytes;
    const char* refusal;  // null: opens
  };
  const Case cases[] = {
      {"100000 top-level boxes", topLevel(100000), nullptr},
      {"100001 top-level boxes", topLevel(100001), "the file has more top-level boxes than this reader takes"},
      {"1024 tracks", tracks(1024), nullptr},
      {"1025 tracks", tracks(1025), "the movie has more tracks than this reader takes"},
      {"1024 parameter sets", hevcWithUnits(1024), nullptr},
      {"1025 parameter sets", hevcWithUnits(1025), "hvcC holds more parameter sets than a stream can use"},
  };
  TempFolder tmp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = tmp / "limit.mp4";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    std::string why;
    auto file = Mp4File::Open(path, &why);
    if (c.refusal) {
      EXPECT_FALSE(file);
      EXPECT_EQ(why, c.refusal);
    } else {
      ASSERT_TRUE(file) << why;
      EXPECT_EQ(file->GetTrack(Mp4TrackType::kVideo)->SampleCount(), 3u);
    }
  }
}

}  // namespace
