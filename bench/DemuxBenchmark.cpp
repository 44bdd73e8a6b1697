// Demuxing speed.
//
// BM_OpenAndReadAll is the figure that counts: ten minutes of 1080p30 H.264 with AAC (MP4),
// opened as the player opens it (the resource's probe, one file handle per stream) and read to
// the end through one demuxer and one consumer thread per stream, against the ffmpeg tool's
// `ffmpeg -i FILE -c copy -f null -` run in the same repetition, so that both see the same load.
// Counters: open_ms (probe and handles), read_ms (demuxers started and drained), tool_ms, and
// ratio (engine over tool, summed over the iterations). Where the time goes:
// - BM_LibavformatOpenAndRead: the same packets read in-process by libavformat alone;
// - BM_LongVideoDemuxer, BM_LongAudioDemuxer: one stream's demuxer drained alone (thread and
//   queue included, the handle's open not), beside BM_LongVideoReads and BM_LongAudioReads, the
//   same packets read on the calling thread: the difference is the hand-over;
// - BM_LongVideoDemuxerSeek, BM_LongAudioDemuxerSeek: Stop, Start at a time and the first
//   packet, as the player seeks, per seek.
//
// The older figures on a minute of 1080p H.264 (video only, MP4): the two demuxers' packets per
// second, thread and queue hand-over included, the open of the file handle not, and the sample
// reads alone.
//
// The files are made once with the ffmpeg tool in a cache folder (ZENTIQ_BENCH_CACHE, else the
// temporary folder); making the long one takes a few minutes and 1.2 GB. Run with the file in
// the page cache (the first repetition warms it) and note the machine's load.

extern "C" {
#include <libavformat/avformat.h>
}

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Decoder/FFmpegDecoder/Demuxer/FFmpegDemuxer.h"
#include "Decoder/FFmpegDecoder/Demuxer/MP4Demuxer.h"
#include "Decoder/FFmpegDecoder/FFmpegFileHandle.h"
#include "Decoder/AudioStream.h"
#include "Decoder/FFmpegDecoder/FFmpegVideoStream.h"
#include "Decoder/FFmpegDecoder/MP4FileHandle.h"
#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "BenchFile.h"
#include "mp4/Mp4File.h"

namespace {

// The file's video stream described as the resource's probe would: start and first packet.
struct BenchMedia {
  BenchMedia() {
    path = BenchFile();
    if (path.empty()) return;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return;
    avformat_find_stream_info(fmt, nullptr);
    int index = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index >= 0) {
      AVStream* st = fmt->streams[index];
      auto video = std::make_shared<FFmpegVideoStream>();
      if (video->InitFromStream(fmt, st)) {
        video->SetStartInfo(st->start_time != AV_NOPTS_VALUE ? st->start_time : 0);
        AVPacket* pkt = av_packet_alloc();
        while (av_read_frame(fmt, pkt) >= 0) {
          bool mine = pkt->stream_index == index;
          if (mine) video->SetFirstPacket(pkt->pts);
          av_packet_unref(pkt);
          if (mine) break;
        }
        av_packet_free(&pkt);
        stream = video;
      }
    }
    avformat_close_input(&fmt);
    auto media = std::make_shared<FFmpegResource>();
    media->SetDuration(TimeKey(60000.0));
    resource = media;
  }
  std::string path;
  std::shared_ptr<Stream> stream;
  std::shared_ptr<Resource> resource;
};

const BenchMedia& Media() {
  static BenchMedia media;
  return media;
}

template <typename Demuxer, typename Handle>
void DemuxToEnd(benchmark::State& state) {
  const BenchMedia& media = Media();
  if (!media.stream) {
    state.SkipWithError("the benchmark file could not be made or read");
    return;
  }
  int64_t packets = 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    // Opening is not demuxing: FFmpeg's open probes the stream by decoding its first frames.
    state.PauseTiming();
    auto handle = std::make_shared<Handle>();
    handle->Init(media.path, media.stream);
    bool opened = handle->Open();
    state.ResumeTiming();
    if (!opened) {
      state.SkipWithError("the file handle did not open");
      return;
    }
    Demuxer demuxer;
    if (!demuxer.setFileInfo(nullptr, media.resource, handle) || !demuxer.Start(ValueKey(0.0))) {
      state.SkipWithError("the demuxer did not start");
      return;
    }
    while (AVPacket* pkt = demuxer.PopPacket()) {
      ++packets;
      bytes += pkt->size;
      FreeAVPacket(&pkt);
    }
    demuxer.Close();
  }
  state.SetItemsProcessed(packets);
  state.SetBytesProcessed(bytes);
}

// The sample reads alone, on the calling thread: what the demuxer's thread and queue add.
void BM_Mp4SampleReads(benchmark::State& state) {
  const BenchMedia& media = Media();
  int64_t packets = 0;
  for (auto _ : state) {
    auto file = Mp4File::Open(media.path);
    Mp4Track* track = file ? file->GetTrack(Mp4TrackType::kVideo) : nullptr;
    if (!track) {
      state.SkipWithError("the file could not be read");
      return;
    }
    for (uint32_t i = 0; i < track->SampleCount(); ++i) {
      Mp4Sample sample;
      track->GetSample(i, sample);
      TrackedPacket pkt(AllocTrackedAVPacket("bench"));
      av_new_packet(pkt.get(), static_cast<int>(sample.size));
      file->ReadSample(sample, pkt->data);
      ++packets;
    }
  }
  state.SetItemsProcessed(packets);
}

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The ten-minute file's resource, probed once; null when the file could not be made or opened.
std::shared_ptr<FFmpegResource> LongResource() {
  static std::shared_ptr<FFmpegResource> resource = [] {
    auto probed = std::make_shared<FFmpegResource>();
    const std::string path = LongBenchFile();
    bool usable = !path.empty() && probed->Init(path) && probed->GetVideoStream() && probed->GetAudioStream();
    return usable ? probed : nullptr;
  }();
  return resource;
}

int StreamIndex(const FFmpegResource& resource, AVMediaType type) {
  return type == AVMEDIA_TYPE_VIDEO ? resource.GetVideoStream()->Index() : resource.GetAudioStream()->Index();
}

// The demuxer the decode pipeline picks for the handle.
std::unique_ptr<AVDemuxer> DemuxerFor(const std::shared_ptr<FileHandle>& handle) {
  if (std::dynamic_pointer_cast<MP4FileHandle>(handle)) return std::make_unique<MP4Demuxer>();
  return std::make_unique<FFmpegDemuxer>();
}

// Pops every packet of the demuxer and frees it; the count.
int64_t Drain(AVDemuxer& demuxer) {
  int64_t packets = 0;
  while (AVPacket* pkt = demuxer.PopPacket()) {
    ++packets;
    FreeAVPacket(&pkt);
  }
  return packets;
}

struct OpenAndRead {
  double openMs = 0;
  double readMs = 0;
  int64_t packets = 0;
};

// The engine's open and read of the file's best video and audio streams, as the player does it.
bool EngineOpenAndRead(const std::string& path, OpenAndRead& result) {
  Clock::time_point start = Clock::now();
  auto resource = std::make_shared<FFmpegResource>();
  if (!resource->Init(path) || !resource->GetVideoStream() || !resource->GetAudioStream()) return false;
  std::vector<std::shared_ptr<FileHandle>> handles;
  for (AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}) {
    std::shared_ptr<FileHandle> handle = resource->CreateFileHandle(StreamIndex(*resource, type));
    if (!handle || !handle->Open()) return false;
    handles.push_back(handle);
  }
  result.openMs = MsSince(start);

  start = Clock::now();
  std::vector<std::unique_ptr<AVDemuxer>> demuxers;
  for (const std::shared_ptr<FileHandle>& handle : handles) {
    demuxers.push_back(DemuxerFor(handle));
    if (!demuxers.back()->setFileInfo(nullptr, resource, handle) || !demuxers.back()->Start(ValueKey(0.0)))
      return false;
  }
  std::atomic<int64_t> audioPackets{0};
  std::thread audio([&] { audioPackets = Drain(*demuxers[1]); });
  result.packets = Drain(*demuxers[0]);
  audio.join();
  result.packets += audioPackets;
  result.readMs = MsSince(start);
  for (auto& demuxer : demuxers) demuxer->Close();
  return true;
}

void BM_OpenAndReadAll(benchmark::State& state) {
  const std::string path = LongBenchFile();
  if (path.empty()) {
    state.SkipWithError("the ten-minute file could not be made");
    return;
  }
  const std::string tool = "ffmpeg -nostdin -hide_banner -loglevel error -i \"" + path + "\" -c copy -f null -";
  double toolMs = 0;
  double openMs = 0;
  double readMs = 0;
  int64_t packets = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    if (std::system(tool.c_str()) != 0) {
      state.SkipWithError("the ffmpeg tool failed");
      return;
    }
    toolMs += MsSince(start);
    OpenAndRead engine;
    if (!EngineOpenAndRead(path, engine)) {
      state.SkipWithError("the engine could not open or read the file");
      return;
    }
    openMs += engine.openMs;
    readMs += engine.readMs;
    packets = engine.packets;
    state.SetIterationTime((engine.openMs + engine.readMs) / 1000.0);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["open_ms"] = openMs / n;
  state.counters["read_ms"] = readMs / n;
  state.counters["tool_ms"] = toolMs / n;
  state.counters["ratio"] = (openMs + readMs) / toolMs;
  state.counters["packets"] = static_cast<double>(packets);
}

// The same packets read in-process by libavformat alone: open, stream info, av_read_frame.
void BM_LibavformatOpenAndRead(benchmark::State& state) {
  const std::string path = LongBenchFile();
  int64_t packets = 0;
  for (auto _ : state) {
    AVFormatContext* fmt = nullptr;
    if (path.empty() || avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) {
      state.SkipWithError("the ten-minute file could not be made or opened");
      return;
    }
    avformat_find_stream_info(fmt, nullptr);
    AVPacket* pkt = av_packet_alloc();
    packets = 0;
    while (av_read_frame(fmt, pkt) >= 0) {
      ++packets;
      av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
  }
  state.counters["packets"] = static_cast<double>(packets);
}

// One stream of the ten-minute file drained through its demuxer; the handle's open not timed.
void DemuxLongStream(benchmark::State& state, AVMediaType type) {
  std::shared_ptr<FFmpegResource> resource = LongResource();
  if (!resource) {
    state.SkipWithError("the ten-minute file could not be made or opened");
    return;
  }
  int64_t packets = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::shared_ptr<FileHandle> handle = resource->CreateFileHandle(StreamIndex(*resource, type));
    bool opened = handle && handle->Open();
    state.ResumeTiming();
    std::unique_ptr<AVDemuxer> demuxer = opened ? DemuxerFor(handle) : nullptr;
    if (!demuxer || !demuxer->setFileInfo(nullptr, resource, handle) || !demuxer->Start(ValueKey(0.0))) {
      state.SkipWithError("the demuxer did not start");
      return;
    }
    packets = Drain(*demuxer);
    demuxer->Close();
  }
  state.counters["packets"] = static_cast<double>(packets);
}

void BM_LongVideoDemuxer(benchmark::State& state) { DemuxLongStream(state, AVMEDIA_TYPE_VIDEO); }
void BM_LongAudioDemuxer(benchmark::State& state) { DemuxLongStream(state, AVMEDIA_TYPE_AUDIO); }

// The video samples read on the calling thread as MP4Demuxer reads them: one tracked packet each.
void BM_LongVideoReads(benchmark::State& state) {
  const std::string path = LongBenchFile();
  int64_t packets = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto file = Mp4File::Open(path);
    state.ResumeTiming();
    Mp4Track* track = file ? file->GetTrack(Mp4TrackType::kVideo) : nullptr;
    if (!track) {
      state.SkipWithError("the ten-minute file could not be made or read");
      return;
    }
    packets = 0;
    for (uint32_t i = 0; i < track->SampleCount(); ++i) {
      Mp4Sample sample;
      track->GetSample(i, sample);
      TrackedPacket pkt(AllocTrackedAVPacket("bench"));
      av_new_packet(pkt.get(), static_cast<int>(sample.size));
      file->ReadSample(sample, pkt->data);
      ++packets;
    }
  }
  state.counters["packets"] = static_cast<double>(packets);
}

// The audio packets read on the calling thread as the audio demuxer's handle reads them: through
// libavformat with the video stream discarded.
void BM_LongAudioReads(benchmark::State& state) {
  const std::string path = LongBenchFile();
  int64_t packets = 0;
  for (auto _ : state) {
    state.PauseTiming();
    AVFormatContext* fmt = nullptr;
    if (path.empty() || avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) {
      state.SkipWithError("the ten-minute file could not be made or opened");
      return;
    }
    avformat_find_stream_info(fmt, nullptr);
    int audio = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
      if (static_cast<int>(i) != audio) fmt->streams[i]->discard = AVDISCARD_ALL;
    state.ResumeTiming();
    AVPacket* pkt = av_packet_alloc();
    packets = 0;
    while (av_read_frame(fmt, pkt) >= 0) {
      if (pkt->stream_index == audio) ++packets;
      av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
  }
  state.counters["packets"] = static_cast<double>(packets);
}

// Seeks as the player makes them: Stop, Start at a time, wait for the first packet; sixteen times
// spread over the file, back and forth. Counter: microseconds per seek.
void SeekLongStream(benchmark::State& state, AVMediaType type) {
  std::shared_ptr<FFmpegResource> resource = LongResource();
  std::shared_ptr<FileHandle> handle =
      resource ? resource->CreateFileHandle(StreamIndex(*resource, type)) : nullptr;
  std::unique_ptr<AVDemuxer> demuxer = handle && handle->Open() ? DemuxerFor(handle) : nullptr;
  if (!demuxer || !demuxer->setFileInfo(nullptr, resource, handle)) {
    state.SkipWithError("the ten-minute file could not be made or opened");
    return;
  }
  constexpr int kSeeks = 16;
  double totalMs = 0;
  int64_t seeks = 0;
  for (auto _ : state) {
    for (int i = 0; i < kSeeks; ++i) {
      const double ms = ((i * 7) % kSeeks) * 600000.0 / kSeeks + 1234.0;
      Clock::time_point start = Clock::now();
      demuxer->Stop();
      AVPacket* first = demuxer->Start(ValueKey(ms)) ? demuxer->PopPacket() : nullptr;
      totalMs += MsSince(start);
      ++seeks;
      if (first == nullptr) {
        state.SkipWithError("a seek gave no packet");
        return;
      }
      FreeAVPacket(&first);
    }
  }
  demuxer->Close();
  state.counters["us_per_seek"] = 1000.0 * totalMs / static_cast<double>(std::max<int64_t>(seeks, 1));
}

void BM_LongVideoDemuxerSeek(benchmark::State& state) { SeekLongStream(state, AVMEDIA_TYPE_VIDEO); }
void BM_LongAudioDemuxerSeek(benchmark::State& state) { SeekLongStream(state, AVMEDIA_TYPE_AUDIO); }

void BM_MP4Demuxer(benchmark::State& state) { DemuxToEnd<MP4Demuxer, MP4FileHandle>(state); }
void BM_FFmpegDemuxer(benchmark::State& state) { DemuxToEnd<FFmpegDemuxer, FFmpegFileHandle>(state); }

BENCHMARK(BM_OpenAndReadAll)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(9);
BENCHMARK(BM_LibavformatOpenAndRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BM_LongVideoDemuxer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BM_LongVideoReads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BM_LongAudioDemuxer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BM_LongAudioReads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BM_LongVideoDemuxerSeek)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_LongAudioDemuxerSeek)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_Mp4SampleReads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MP4Demuxer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FFmpegDemuxer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
