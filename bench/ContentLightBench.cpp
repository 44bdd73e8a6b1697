// What measuring an HDR export's light levels costs: the writer decodes every stored packet on one
// thread and measures each picture (DecodedLight, ContentLightMeter). On a 1080p25 PQ stream made
// as an export makes it (libx265 medium, CRF 25, 10-bit), per picture: the decode with the
// measure, the measure alone, and, for scale, the CPU time libx265 spent encoding it (the ffmpeg
// tool's, with the same options). The share of the encode's CPU is what the measure adds where
// the export is CPU-bound (it is smaller there: the HDR stage itself costs CPU too).
//
//   ContentLightBench     ZENTIQ_BENCH_CACHE: where the stream is kept

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "BenchFile.h"
#include "Encoder/Video/ContentLightMeter.h"
#include "Exporter/DecodedLight.h"

namespace {

constexpr int kPictures = 100;
const char* const kEncode =
    "-f lavfi -i testsrc2=size=1920x1080:rate=25 -frames:v 100 "
    "-vf zscale=tin=709:pin=709:min=709:rin=limited:t=smpte2084:p=2020:m=2020_ncl:r=limited:npl=400,format=yuv420p10le "
    "-c:v libx265 -preset medium -crf 25 -x265-params log-level=error:open-gop=0";

// CPU seconds the ffmpeg tool spends encoding the stream, per picture.
double EncodeCpuPerPicture() {
  const std::string out = (std::filesystem::temp_directory_path() / "zentiq-light-bench.mkv").string();
  rusage before{}, after{};
  getrusage(RUSAGE_CHILDREN, &before);
  const std::string command = std::string("ffmpeg -nostdin -v error -y ") + kEncode + " '" + out + "'";
  if (std::system(command.c_str()) != 0) return 0.0;
  getrusage(RUSAGE_CHILDREN, &after);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  std::filesystem::remove(out);
  return (seconds(after.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_utime) - seconds(before.ru_stime)) /
         kPictures;
}

struct Stream {
  AVCodecParameters* parameters = nullptr;
  std::vector<AVPacket*> packets;
  ~Stream() {
    for (AVPacket*& packet : packets) av_packet_free(&packet);
    avcodec_parameters_free(&parameters);
  }
};

std::unique_ptr<Stream> ReadStream(const std::string& path) {
  auto stream = std::make_unique<Stream>();
  AVFormatContext* input = nullptr;
  if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) return nullptr;
  avformat_find_stream_info(input, nullptr);
  const int index = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index >= 0) {
    stream->parameters = avcodec_parameters_alloc();
    avcodec_parameters_copy(stream->parameters, input->streams[index]->codecpar);
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(input, packet) >= 0) {
      if (packet->stream_index == index) stream->packets.push_back(av_packet_clone(packet));
      av_packet_unref(packet);
    }
    av_packet_free(&packet);
  }
  avformat_close_input(&input);
  return index >= 0 ? std::move(stream) : nullptr;
}

// The decoded pictures, for the measure alone.
std::vector<AVFrame*> DecodeAll(const Stream& stream) {
  std::vector<AVFrame*> pictures;
  const AVCodec* codec = avcodec_find_decoder(stream.parameters->codec_id);
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(decoder, stream.parameters);
  if (avcodec_open2(decoder, codec, nullptr) < 0) return pictures;
  auto receive = [&] {
    AVFrame* frame = av_frame_alloc();
    while (avcodec_receive_frame(decoder, frame) >= 0) {
      pictures.push_back(frame);
      frame = av_frame_alloc();
    }
    av_frame_free(&frame);
  };
  for (AVPacket* packet : stream.packets) {
    avcodec_send_packet(decoder, packet);
    receive();
  }
  avcodec_send_packet(decoder, nullptr);
  receive();
  avcodec_free_context(&decoder);
  return pictures;
}

const Stream* BenchStream() {
  static std::unique_ptr<Stream> stream = [] {
    const std::string path = CachedBenchFile("pq-1080p25-x265-100.mkv", kEncode);
    return path.empty() ? nullptr : ReadStream(path);
  }();
  return stream.get();
}

void BM_DecodeAndMeasure(benchmark::State& state) {
  const Stream* stream = BenchStream();
  if (stream == nullptr) {
    state.SkipWithError("no stream");
    return;
  }
  const double encode = EncodeCpuPerPicture();
  ContentLightLevels levels;
  double seconds = 0.0;
  for (auto _ : state) {
    const auto began = std::chrono::steady_clock::now();
    auto meter = std::make_shared<ContentLightMeter>();
    DecodedLight light(meter);
    light.Open(stream->parameters);
    for (const AVPacket* packet : stream->packets) {
      if ((packet->flags & AV_PKT_FLAG_KEY) != 0) light.Drain();
      light.Decode(packet);
    }
    light.Drain();
    levels = meter->Levels();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    if (light.Failed() || meter->Frames() != kPictures) state.SkipWithError("pictures missing");
  }
  const double perPicture = seconds * 1000.0 / (static_cast<double>(state.iterations()) * kPictures);
  state.counters["ms_per_picture"] = perPicture;
  state.counters["x265_cpu_ms_per_picture"] = encode * 1000.0;
  state.counters["share_of_x265_cpu"] = encode > 0.0 ? perPicture / (encode * 1000.0) : 0.0;
  state.counters["MaxCLL"] = levels.maxCll;
  state.counters["MaxFALL"] = levels.maxFall;
}
BENCHMARK(BM_DecodeAndMeasure)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_MeasureOnly(benchmark::State& state) {
  const Stream* stream = BenchStream();
  if (stream == nullptr) {
    state.SkipWithError("no stream");
    return;
  }
  std::vector<AVFrame*> pictures = DecodeAll(*stream);
  ContentLightMeter meter;
  double seconds = 0.0;
  for (auto _ : state) {
    const auto began = std::chrono::steady_clock::now();
    for (const AVFrame* picture : pictures) meter.Measure(picture);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  }
  state.counters["ms_per_picture"] =
      pictures.empty() ? 0.0 : seconds * 1000.0 / (static_cast<double>(state.iterations()) * pictures.size());
  for (AVFrame*& picture : pictures) av_frame_free(&picture);
}
BENCHMARK(BM_MeasureOnly)->Unit(benchmark::kMillisecond);

}  // namespace
