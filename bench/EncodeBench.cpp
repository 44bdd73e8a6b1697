// 1080p GL frames through the read-back filter into libx264 at quality 3, beside the ffmpeg tool
// encoding the same frames (raw RGBA) with the options the engine's encoder opened with, in the
// same run. Reported: both times and their ratio (target: the engine within 1.2x of the tool).

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include "Decoder/VideoFrame.h"
#include "EnhanceTask/EncodeTarget.h"
#include "Encoder/EncoderConfig.h"
#include "Encoder/FFmpegDeleters.h"
#include "Encoder/Video/VideoEncoder.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLDevice/GLEnvironment.h"
#include "OpenGL/GlobalOpenGL.h"
#include "OpenGL/Texture2D.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 30;
// The leading size_t makes the whole product 64-bit on the usual desktop targets: 1920 * 1080 * 4
// = 8,294,400 bytes a frame, 248,832,000 for the 30 frames.
constexpr size_t kFrameBytes = size_t{kWidth} * kHeight * 4;

// The error code keeps a failed create from throwing; it shows later, when a file in the folder
// can't be written.
fs::path WorkFolder() {
  const char* cache = std::getenv("ZENTIQ_BENCH_CACHE");
  fs::path folder = (cache != nullptr ? fs::path(cache) : fs::temp_directory_path() / "zentiq-bench-cache") / "encode";
  std::error_code ec;
  fs::create_directories(folder, ec);
  return folder;
}

// The raw RGBA frames both encoders take, made once with the ffmpeg tool and kept.
std::string RawFrames() {
  fs::path file = WorkFolder() / "testsrc2-1080p-30.rgba";
  std::error_code ec;
  // The size check has a file cut short by an interrupted run made again. The command below spells
  // out 1920x1080 itself, so a change of kWidth or kHeight must be repeated there and in the file
  // name.
  if (fs::exists(file, ec) && fs::file_size(file, ec) == kFrameBytes * kFrames) return file.string();
  std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 "
                        "-frames:v " + std::to_string(kFrames) + " -pix_fmt rgba -f rawvideo \"" + file.string() + "\"";
  return std::system(command.c_str()) == 0 ? file.string() : std::string();
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The ffmpeg tool options that repeat what the opened encoder was given.
std::string ToolOptions(const AVCodecContext* context) {
  // Reads an option of the codec itself (priv_data), not of the generic context. av_opt_get
  // allocates the string, so it is copied and freed here; an unknown or unset option gives empty
  // text.
  auto privateOption = [&](const char* name) {
    uint8_t* value = nullptr;
    std::string text;
    if (av_opt_get(context->priv_data, name, 0, &value) >= 0 && value != nullptr) text = reinterpret_cast<char*>(value);
    av_free(value);
    return text;
  };
  std::string options = "-c:v libx264 -pix_fmt yuv420p";
  const std::string preset = privateOption("preset");
  const std::string crf = privateOption("crf");
  std::string profile = privateOption("profile");
  const std::string level = privateOption("level");
  if (!preset.empty()) options += " -preset " + preset;
  // A negative crf means that none was set, so the option is left out.
  if (!crf.empty() && std::atof(crf.c_str()) >= 0) options += " -crf " + crf;
  // Without a profile option the name comes from the context's profile number, in lower case and
  // with dashes for spaces: "High" becomes "high".
  if (profile.empty() && context->profile != FF_PROFILE_UNKNOWN) {
    if (const char* name = avcodec_profile_name(context->codec_id, context->profile)) profile = name;
    for (char& c : profile) c = c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (!profile.empty()) options += " -profile:v " + profile;
  if (!level.empty()) options += " -level " + level;
  if (context->bit_rate > 0) options += " -b:v " + std::to_string(context->bit_rate);
  if (context->rc_max_rate > 0) options += " -maxrate " + std::to_string(context->rc_max_rate);
  if (context->rc_buffer_size > 0) options += " -bufsize " + std::to_string(context->rc_buffer_size);
  options += " -g " + std::to_string(context->gop_size) + " -keyint_min " + std::to_string(context->keyint_min) +
             " -bf " + std::to_string(context->max_b_frames) + " -threads " + std::to_string(context->thread_count) +
             " -thread_type frame";
  // The scale filter does the conversion from RGB to limited-range BT.709; the options after it
  // only tag the stream.
  options += " -vf scale=out_color_matrix=bt709:out_range=tv -color_range tv -colorspace bt709"
             " -color_primaries bt709 -color_trc bt709";
  return options;
}

void BM_EncodeGLFramesBesideTheTool(benchmark::State& state) {
  const std::string raw = RawFrames();
  if (raw.empty()) {
    state.SkipWithError("the ffmpeg tool could not make the frames");
    return;
  }
  // The process-wide registry: the read-back filter takes its "Export Converter" device from it.
  GlobalOpenGL& registry = *GlobalOpenGL::Create();
  if (!registry.Init(nullptr)) {
    state.SkipWithError("no GL context on the surfaceless EGL platform");
    return;
  }
  GLDevice* device = registry.CreateDevice("EncodeBench", true);
  // Held by pointer so that it can be released by hand before the device is recycled.
  auto environment = std::make_unique<GLEnvironment>(device);

  // Every frame in a texture before the clock starts: the engine's input is rendered frames.
  std::vector<std::shared_ptr<VideoFrame>> frames;
  {
    std::ifstream file(raw, std::ios::binary);
    // One buffer is refilled for each frame, so Upload must be done with the pixels before the
    // next read.
    std::vector<uint8_t> pixels(kFrameBytes);
    for (int i = 0; i < kFrames; ++i) {
      file.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(kFrameBytes));
      auto frame = device->CreateFrame(PairF(kWidth, kHeight), PIXEL_FORMAT_RGBA, "bench");
      const uint8_t* planes[4] = {pixels.data(), nullptr, nullptr, nullptr};
      const int lineSizes[4] = {kWidth * 4, 0, 0, 0};
      if (!frame->Texture()->Upload(planes, kWidth, kHeight, lineSizes, PIXEL_FORMAT_RGBA)) {
        state.SkipWithError("texture upload refused");
        return;
      }
      // 25 fps gives 40 ms a frame, so the last one (i = 29) is at 1160 ms and the clip lasts 1200
      // ms.
      frame->SetTime(TimeKey(40.0 * i));
      frames.push_back(frame);
    }
    // Waits for the uploads, which would otherwise run into the first timed encode.
    glFinish();
  }

  auto target = std::make_shared<VEEncodeTarget>();
  target->videoDuration = 40.0 * kFrames;
  target->audioDuration = 0.0;
  target->outputSize = PairF(kWidth, kHeight);
  target->frameRate = Rational(25, 1);
  auto config = std::make_shared<EncoderConfig>();
  config->InitFromSource(target, {}, "", false);
  config->SetFormat(MEDIA_FORMAT_MP4);
  config->SetVideoCodec(VIDEO_CODEC_H264);
  config->SetQuality(3);
  config->video.CropW = kWidth;
  config->video.CropH = kHeight;

  const fs::path engineOut = WorkFolder() / "engine.mp4";
  const fs::path toolOut = WorkFolder() / "tool.mp4";
  // Both are overwritten in each iteration, so the counters show the last one and not a mean.
  double engineSeconds = 0;
  double toolSeconds = 0;
  for (auto _ : state) {
    // The engine's time takes in opening the encoder, the header, all frames and the trailer.
    auto start = std::chrono::steady_clock::now();
    AVFormatContext* output = nullptr;
    avformat_alloc_output_context2(&output, nullptr, nullptr, engineOut.c_str());
    VideoEncoder encoder;
    encoder.Start(config, output);
    // Read while the encoder is open: the encode thread frees its context at the end of stream.
    const std::string options = ToolOptions(encoder.CodecContext());
    // avformat_write_header needs the output's stream and an open pb, so Start and this call come
    // before it.
    avio_open(&output->pb, engineOut.c_str(), AVIO_FLAG_WRITE);
    if (avformat_write_header(output, nullptr) < 0) {
      state.SkipWithError("header not written");
      return;
    }
    // The muxer may change the stream's time base while it writes the header, so this follows the
    // header and precedes the writer's rescaling.
    encoder.UpdateStreamInfo();
    int packets = 0;
    // Drains the queue while this thread feeds frames, until Pop gives null. The packet count
    // needs no lock because it is read only after the join.
    std::thread writer([&] {
      while (AVPacket* packet = encoder.PacketQueue()->Pop()) {
        ++packets;
        // With time bases of 1/25 and 1/12800, say, a pts of 3 becomes 1536.
        av_packet_rescale_ts(packet, *encoder.CodecTimeBase(), *encoder.StreamTimeBase());
        packet->stream_index = encoder.StreamIndex();
        av_interleaved_write_frame(output, packet);
        FreeAVPacket(&packet);
      }
    });
    for (const auto& frame : frames) encoder.AddFrame(frame);
    // Must follow the last frame: it ends the stream, which lets the writer's loop finish and the
    // join return.
    encoder.AddFrame(VideoFrame::CreateEnd());
    writer.join();
    av_write_trailer(output);
    engineSeconds = Seconds(start);
    // One packet is expected for each frame; with fewer, the two times would not stand for the
    // same work.
    if (packets != kFrames) {
      state.SkipWithError(("the engine wrote " + std::to_string(packets) + " packets").c_str());
      return;
    }
    encoder.Stop();
    avio_closep(&output->pb);
    avformat_free_context(output);

    // Raw video has no header, so format, size and rate must be given before -i.
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f rawvideo -pix_fmt rgba -s 1920x1080 "
                                "-r 25 -i \"" + raw + "\" " + options + " \"" + toolOut.string() + "\"";
    start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError(("the ffmpeg tool failed: " + command).c_str());
      return;
    }
    // Includes starting the process and reading the raw file, which the engine's time does not.
    toolSeconds = Seconds(start);
    state.SetLabel(options);
  }
  state.counters["engine_s"] = engineSeconds;
  state.counters["ffmpeg_s"] = toolSeconds;
  state.counters["ratio"] = toolSeconds > 0 ? engineSeconds / toolSeconds : 0;
  state.counters["engine_fps"] = engineSeconds > 0 ? kFrames / engineSeconds : 0;
  // The frames hold textures of the device, so they go first, then the environment, then the
  // device.
  frames.clear();
  environment.reset();
  registry.RecycleDevice(device);
}

// Real time, because the work runs in other threads and in a child process. The reported time
// covers engine and tool together; the counters tell them apart.
BENCHMARK(BM_EncodeGLFramesBesideTheTool)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
