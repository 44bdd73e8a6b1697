// Opening crafted MP4 files whose tables a per-sample or per-box reader would multiply: the time
// and the growth of the peak resident memory of Mp4File::Open, beside FFmpeg's probe
// (avformat_open_input and avformat_find_stream_info) of the same file. Each open runs in a
// forked child, so every shape is measured from the same start. The files are made once per run
// in the temporary folder, sparse where the shape allows, and removed at the end.
//
// Shapes: one audio track of 2^26 or 2^27 empty samples whose sizes take 4 bits each (stz2) in a
// sparse file twice as long; a movie box holding 64 MiB of empty 8-byte boxes; 64 MiB of empty
// 8-byte boxes at the top level before the movie box.

extern "C" {
#include <libavformat/avformat.h>
}

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "mp4/Mp4File.h"
#include "support/PeakMemory.h"

namespace {

namespace fs = std::filesystem;

void Put32(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s += static_cast<char>(v >> (8 * i));
}
std::string Header(const char* type, uint64_t payloadBytes) {
  std::string s;
  Put32(s, static_cast<uint32_t>(payloadBytes + 8));
  return s + type;
}
std::string BoxOf(const char* type, const std::string& payload) { return Header(type, payload.size()) + payload; }
std::string FullBox(const char* type, const std::string& payload) { return BoxOf(type, std::string(4, '\0') + payload); }
std::string Words(std::initializer_list<uint32_t> words) {
  std::string s;
  for (uint32_t w : words) Put32(s, w);
  return s;
}

// A one-track movie box: its sample table is tablesHead, gapBytes of zeros (left sparse on disk,
// the rest of the box tablesHead opens) and tablesTail; extraMovieBoxes follow the track.
struct Movie {
  std::string head;
  uint64_t gapBytes = 0;
  std::string tail;
  uint64_t Size() const { return head.size() + gapBytes + tail.size(); }
};

Movie OneTrackMovie(const char* handler, const std::string& entry, const std::string& tablesHead, uint64_t gapBytes,
                    const std::string& tablesTail, const std::string& extraMovieBoxes = "") {
  const uint64_t tables = tablesHead.size() + gapBytes + tablesTail.size();
  const std::string stsd = FullBox("stsd", Words({1}) + entry);
  const std::string hdlr = FullBox("hdlr", Words({0}) + handler + std::string(13, '\0'));
  const std::string mdhd = FullBox("mdhd", Words({0, 0, 1000, 1000}));
  const std::string tkhd = FullBox("tkhd", Words({0, 0, 1, 0, 0}));
  const std::string mvhd = FullBox("mvhd", Words({0, 0, 1000, 1000}));
  const uint64_t stbl = 8 + stsd.size() + tables;
  const uint64_t minf = 8 + stbl;
  const uint64_t mdia = 8 + mdhd.size() + hdlr.size() + minf;
  const uint64_t trak = 8 + tkhd.size() + mdia;
  Movie m;
  m.head = Header("moov", mvhd.size() + trak + extraMovieBoxes.size()) + mvhd + Header("trak", trak - 8) + tkhd +
           Header("mdia", mdia - 8) + mdhd + hdlr + Header("minf", minf - 8) + Header("stbl", stbl - 8) + stsd + tablesHead;
  m.gapBytes = gapBytes;
  m.tail = tablesTail + extraMovieBoxes;
  return m;
}

// Writes prefix, the movie, then a "free" box whose dataBytes of payload are sparse.
void WriteFile(const std::string& path, const std::string& prefix, const Movie& movie, uint32_t dataBytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << prefix << movie.head;
  out.seekp(static_cast<std::streamoff>(prefix.size() + movie.head.size() + movie.gapBytes));
  out << movie.tail << Header("free", dataBytes);
  out.close();
  fs::resize_file(path, prefix.size() + movie.Size() + 8 + dataBytes);
}

struct Shapes {
  Shapes() {
    folder = fs::temp_directory_path() / ("zentiq-mp4-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
  }
  ~Shapes() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  // An audio track of samples empty samples with 4-bit sizes, its chunk in a sparse "free" box.
  std::string HalfByteSizes(uint32_t samples) {
    const std::string path = (folder / ("stz2-" + std::to_string(samples) + ".mp4")).string();
    if (fs::exists(path)) return path;
    auto movieAt = [&](uint32_t chunkAt) {
      const std::string head = FullBox("stts", Words({1, samples, 1})) + FullBox("stsc", Words({1, 1, samples, 1})) +
                               Header("stz2", 4 + 8 + samples / 2) + Words({0, 4, samples});
      return OneTrackMovie("soun", BoxOf("mp4a", std::string(28, '\0')), head, samples / 2,
                           FullBox("stco", Words({1, chunkAt})));
    };
    const uint64_t movieBytes = movieAt(0).Size();
    WriteFile(path, "", movieAt(static_cast<uint32_t>(movieBytes + 8)), samples);
    return path;
  }
  // 64 MiB of empty boxes in the movie box, beside an ordinary three-sample track, or at the top
  // level before that movie.
  std::string EmptyBoxes(bool atTopLevel) {
    const std::string path = (folder / (atTopLevel ? "boxes-at-top-level.mp4" : "boxes-in-movie.mp4")).string();
    if (fs::exists(path)) return path;
    std::string empties;
    for (int i = 0; i < (64 << 20) / 8; ++i) empties += Header("free", 0);
    const Movie movie =
        OneTrackMovie("vide", BoxOf("avc1", std::string(78, '\0')), "", 0, SmallTables(), atTopLevel ? "" : empties);
    WriteFile(path, atTopLevel ? empties : "", movie, 30);
    return path;
  }
  static std::string SmallTables() {
    return FullBox("stts", Words({1, 3, 1})) + FullBox("stsc", Words({1, 1, 3, 1})) + FullBox("stsz", Words({10, 3})) +
           FullBox("stco", Words({1, 0}));
  }

  fs::path folder;
};

Shapes& Files() {
  static Shapes shapes;
  return shapes;
}

bool Mp4Open(const std::string& path) {
  std::string why;
  // Refusing is an outcome too: what is measured is what it costs to get there.
  Mp4File::Open(path, &why);
  return true;
}

bool FFmpegProbe(const std::string& path) {
  // The crafted files are short of fields FFmpeg reads; its complaints are not the measurement.
  av_log_set_level(AV_LOG_QUIET);
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return true;
  avformat_find_stream_info(fmt, nullptr);
  avformat_close_input(&fmt);
  return true;
}

void Measure(benchmark::State& state, const std::string& path, bool (*open)(const std::string&)) {
  long growthKiB = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    growthKiB = PeakRssGrowthKiB([&] { return open(path); });
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  if (growthKiB < 0) state.SkipWithError("the child that opened the file died");
  state.counters["peak_growth_MiB"] = static_cast<double>(growthKiB) / 1024.0;
}

void BM_HalfByteSizes(benchmark::State& state) {
  Measure(state, Files().HalfByteSizes(static_cast<uint32_t>(state.range(0))), state.range(1) ? FFmpegProbe : Mp4Open);
}
void BM_EmptyBoxesInMovie(benchmark::State& state) {
  Measure(state, Files().EmptyBoxes(false), state.range(0) ? FFmpegProbe : Mp4Open);
}
void BM_EmptyBoxesAtTopLevel(benchmark::State& state) {
  Measure(state, Files().EmptyBoxes(true), state.range(0) ? FFmpegProbe : Mp4Open);
}

// Second argument (or only one): 0 for Mp4File::Open, 1 for FFmpeg's probe.
BENCHMARK(BM_HalfByteSizes)
    ->ArgsProduct({{1 << 26, 1 << 27}, {0, 1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyBoxesInMovie)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyBoxesAtTopLevel)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
