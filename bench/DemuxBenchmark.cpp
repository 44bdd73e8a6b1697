// A minute of 1080p H.264 (video only, MP4) demuxed to its end through MP4Demuxer and through
// FFmpegDemuxer: packets per second, thread and queue hand-over included, the open of the file
// handle not. The file is made
// once with the ffmpeg tool in a cache folder (ZENTIQ_BENCH_CACHE, else the temporary folder),
// so that the same file can be timed with `ffmpeg -benchmark -i FILE -c copy -f null -`.

extern "C" {
#include <libavformat/avformat.h>
}

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Decoder/FFmpegDecoder/Demuxer/FFmpegDemuxer.h"
#include "Decoder/FFmpegDecoder/Demuxer/MP4Demuxer.h"
#include "Decoder/FFmpegDecoder/FFmpegFileHandle.h"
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

void BM_MP4Demuxer(benchmark::State& state) { DemuxToEnd<MP4Demuxer, MP4FileHandle>(state); }
void BM_FFmpegDemuxer(benchmark::State& state) { DemuxToEnd<FFmpegDemuxer, FFmpegFileHandle>(state); }

BENCHMARK(BM_Mp4SampleReads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MP4Demuxer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FFmpegDemuxer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
