#include "Encoder/GIFConvertor.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <cstdio>
#include <filesystem>

#include "Base/LogSink.h"
#include "Decoder/FFmpegDecoder/LocalMediaInput.h"

namespace {

// Everything one pass opens, released on every way out.
struct PassState {
  AVFormatContext* input = nullptr;
  AVCodecContext* decoder = nullptr;
  AVFilterGraph* graph = nullptr;
  AVFilterInOut* inputs = nullptr;
  AVFilterInOut* outputs = nullptr;
  AVPacket* packet = nullptr;
  AVPacket* outPacket = nullptr;
  AVFrame* frame = nullptr;
  AVFrame* filtered = nullptr;
  AVFormatContext* output = nullptr;
  AVCodecContext* encoder = nullptr;

  ~PassState() {
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    avfilter_graph_free(&graph);
    av_frame_free(&frame);
    av_frame_free(&filtered);
    av_packet_free(&packet);
    av_packet_free(&outPacket);
    avcodec_free_context(&decoder);
    avcodec_free_context(&encoder);
    avformat_close_input(&input);
    CloseOutput();
  }
  // False when the buffered end of the file could not be written.
  bool CloseOutput() {
    bool ok = true;
    if (output != nullptr) {
      if (!(output->oformat->flags & AVFMT_NOFILE) && output->pb != nullptr) ok = avio_closep(&output->pb) >= 0;
      avformat_free_context(output);
      output = nullptr;
    }
    return ok;
  }
};

int OpenInput(AVFormatContext** input, const std::string& path) { return OpenLocalMediaInput(input, path); }

// For the pushes whose refusal only skips that frame (or an end that is already there).
void AddFrameOrSkip(AVFilterContext* filter, AVFrame* frame, int flags) {
  if (av_buffersrc_add_frame_flags(filter, frame, flags) < 0) return;
}

float PassProgress(float from, float to, int frames, int64_t expected) {
  const float total = expected < 1 ? 100.0f : static_cast<float>(expected);
  return from + (to - from) * (static_cast<float>(frames) / total);
}

}  // namespace

GIFConvertor::GIFConvertor() = default;

GIFConvertor::~GIFConvertor() { Exit(true); }

void GIFConvertor::SetCallbacks(ProgressCallback progress, FinishedCallback finished) {
  if (progress) progressCallback = std::move(progress);
  if (finished) finishedCallback = std::move(finished);
}

void GIFConvertor::Start(std::shared_ptr<Task> task) {
  Lock();
  pendingTask = std::move(task);
  UnlockAndNotify();
  if (!SecureThread::Start("GIFConvertor"))
    LogPrint(LOG_WARN, __FILE__, __LINE__,
             "GIFConvertor: StartThread failed (previous thread still active?), task queued for pickup");
}

bool GIFConvertor::WaitResult() {
  WaitUntilIdle();
  Lock();
  const bool result = lastTask ? lastTask->succeeded : true;
  UnlockAndNotify();
  return result;
}

void GIFConvertor::Stop() { SecureThread::Stop(true); }

bool GIFConvertor::HasWork() { return pendingTask != nullptr; }

bool GIFConvertor::CanContinue() {
  if (!pendingTask) return false;
  currentTask = pendingTask;
  lastTask = pendingTask;
  pendingTask.reset();
  return true;
}

void GIFConvertor::Run() {
  while (!IsStopRequested()) {
    if (!WaitForWork()) continue;
    Process();
    currentTask.reset();
  }
}

void GIFConvertor::ReportProgress(float progress, float framesPerSecond) {
  if (progressCallback) progressCallback(progress, framesPerSecond);
}

void GIFConvertor::Finish(bool succeeded) {
  LogPrint(LOG_INFO, __FILE__, __LINE__, "GIF Conversion %s", succeeded ? "successfully" : "failed");
  if (currentTask) currentTask->succeeded = succeeded;
  if (finishedCallback) finishedCallback(succeeded);
}

void GIFConvertor::Process() {
  if (!currentTask) return;
  const Task& task = *currentTask;
  if (task.level == 5) {
    if (SaveGif(task, nullptr, task.outputPath, 5, 0.0f, 1.0f)) {
      ReportProgress(1.0f, 0.0f);
      Finish(true);
    } else {
      LogPrint(LOG_ERR, __FILE__, __LINE__, "Process: SaveGif failed for level 5. Path: %s", task.inputPath.c_str());
      LogPrint(LOG_ERR, __FILE__, __LINE__, "GIF conversion failed.");
      Finish(false);
    }
    return;
  }
  AVFrame* palette = ExtractPalette(task, task.level, 0.0f, 0.2f);
  if (palette == nullptr) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Process: Failed to extract palette for: %s", task.inputPath.c_str());
    Finish(false);
    return;
  }
  const bool saved = SaveGif(task, palette, task.outputPath, task.level, 0.2f, 1.0f);
  av_frame_free(&palette);
  if (saved) {
    ReportProgress(1.0f, 0.0f);
    Finish(true);
  } else {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Process: SaveGif failed for level %d. Path: %s", task.level,
             task.inputPath.c_str());
    LogPrint(LOG_ERR, __FILE__, __LINE__, "GIF conversion failed.");
    Finish(false);
  }
}

#define GIF_FAIL(...)                                   \
  do {                                                  \
    LogPrint(LOG_ERR, __FILE__, __LINE__, __VA_ARGS__); \
    return nullptr;                                     \
  } while (0)

AVFrame* GIFConvertor::ExtractPalette(const Task& task, int, float from, float to) {
  PassState s;
  AVFrame* result = av_frame_alloc();
  s.packet = av_packet_alloc();
  s.frame = av_frame_alloc();
  std::unique_ptr<AVFrame, void (*)(AVFrame*)> palette(result, [](AVFrame* f) { av_frame_free(&f); });
  if (!result || !s.packet || !s.frame) GIF_FAIL("ExtractPalette: Failed to allocate basic FFmpeg structures.");
  if (OpenInput(&s.input, task.inputPath) < 0) GIF_FAIL("ExtractPalette: Could not open input file: %s", task.inputPath.c_str());
  if (avformat_find_stream_info(s.input, nullptr) < 0) GIF_FAIL("ExtractPalette: Could not find stream information.");
  const int streamIndex = av_find_best_stream(s.input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (streamIndex < 0) GIF_FAIL("ExtractPalette: Could not find video stream in %s", task.inputPath.c_str());
  AVStream* stream = s.input->streams[streamIndex];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) GIF_FAIL("ExtractPalette: Codec not found.");
  s.decoder = avcodec_alloc_context3(codec);
  if (!s.decoder) GIF_FAIL("ExtractPalette: Could not allocate decoder context.");
  avcodec_parameters_to_context(s.decoder, stream->codecpar);
  if (avcodec_open2(s.decoder, codec, nullptr) < 0) GIF_FAIL("ExtractPalette: Could not open codec.");
  s.graph = avfilter_graph_alloc();
  if (!s.graph) GIF_FAIL("ExtractPalette: Could not allocate filter graph.");
  char args[512];
  snprintf(args, sizeof(args), "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", s.decoder->width,
           s.decoder->height, s.decoder->pix_fmt, stream->time_base.num, stream->time_base.den,
           s.decoder->sample_aspect_ratio.num, s.decoder->sample_aspect_ratio.den);
  AVFilterContext* source = nullptr;
  AVFilterContext* sink = nullptr;
  if (avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "in", args, nullptr, s.graph) < 0)
    GIF_FAIL("ExtractPalette: Failed to create buffer source.");
  if (avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, s.graph) < 0)
    GIF_FAIL("ExtractPalette: Failed to create buffer sink.");
  s.outputs = avfilter_inout_alloc();
  s.inputs = avfilter_inout_alloc();
  if (!s.outputs || !s.inputs) GIF_FAIL("ExtractPalette: Failed to allocate filter inouts.");
  s.outputs->name = av_strdup("in");
  s.outputs->filter_ctx = source;
  s.inputs->name = av_strdup("out");
  s.inputs->filter_ctx = sink;
  if (avfilter_graph_parse_ptr(s.graph, "palettegen=stats_mode=full", &s.inputs, &s.outputs, nullptr) < 0)
    GIF_FAIL("ExtractPalette: Failed to parse filter graph.");
  if (avfilter_graph_config(s.graph, nullptr) < 0) GIF_FAIL("ExtractPalette: Failed to config filter graph.");

  int frames = 0;
  frameRateCounter.Reset();
  frameRateCounter.Start();
  auto decodeAll = [&] {
    while (avcodec_receive_frame(s.decoder, s.frame) >= 0) {
      AddFrameOrSkip(source, s.frame, AV_BUFFERSRC_FLAG_KEEP_REF);
      av_frame_unref(s.frame);
      ++frames;
      frameRateCounter.Tick();
      ReportProgress(PassProgress(from, to, frames, stream->nb_frames), static_cast<float>(frameRateCounter.Rate()));
    }
  };
  for (;;) {
    if (av_read_frame(s.input, s.packet) < 0) {
      avcodec_send_packet(s.decoder, nullptr);
      decodeAll();
      AddFrameOrSkip(source, nullptr, 0);
      if (av_buffersink_get_frame(sink, result) < 0) GIF_FAIL("ExtractPalette: Failed to get frame from buffersink.");
      break;
    }
    if (IsStopRequested()) {
      av_packet_unref(s.packet);
      return nullptr;
    }
    if (s.packet->stream_index == streamIndex && avcodec_send_packet(s.decoder, s.packet) >= 0) decodeAll();
    av_packet_unref(s.packet);
  }
  return palette.release();
}

#undef GIF_FAIL
#define GIF_FAIL(...)                                   \
  do {                                                  \
    LogPrint(LOG_ERR, __FILE__, __LINE__, __VA_ARGS__); \
    return fail();                                      \
  } while (0)

bool GIFConvertor::SaveGif(const Task& task, const AVFrame* palette, const std::string& outputPath, int level,
                           float from, float to) {
  PassState s;
  bool fileOpened = false;
  // A failed pass leaves no half-written GIF behind.
  auto fail = [&] {
    s.CloseOutput();
    if (fileOpened) {
      std::error_code ec;
      std::filesystem::remove(outputPath, ec);
    }
    return false;
  };
  s.packet = av_packet_alloc();
  s.outPacket = av_packet_alloc();
  s.frame = av_frame_alloc();
  s.filtered = av_frame_alloc();
  if (!s.packet || !s.outPacket || !s.frame || !s.filtered) GIF_FAIL("SaveGif: Allocation failed.");
  if (OpenInput(&s.input, task.inputPath) < 0) GIF_FAIL("SaveGif: Failed to open input: %s", task.inputPath.c_str());
  if (avformat_find_stream_info(s.input, nullptr) < 0) GIF_FAIL("SaveGif: Failed to find stream info.");
  const int streamIndex = av_find_best_stream(s.input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (streamIndex < 0) GIF_FAIL("SaveGif: No video stream.");
  AVStream* stream = s.input->streams[streamIndex];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) GIF_FAIL("SaveGif: Decoder not found.");
  s.decoder = avcodec_alloc_context3(codec);
  if (!s.decoder) GIF_FAIL("SaveGif: Could not allocate decoder context.");
  if (avcodec_parameters_to_context(s.decoder, stream->codecpar) < 0)
    GIF_FAIL("SaveGif: avcodec_parameters_to_context failed.");
  s.decoder->pkt_timebase = stream->time_base;
  if (avcodec_open2(s.decoder, codec, nullptr) < 0) GIF_FAIL("SaveGif: Could not open decoder.");

  const AVOutputFormat* muxer = av_guess_format("gif", nullptr, nullptr);
  if (!muxer) GIF_FAIL("SaveGif: GIF muxer not found.");
  if (avformat_alloc_output_context2(&s.output, muxer, nullptr, outputPath.c_str()) < 0 || !s.output)
    GIF_FAIL("SaveGif: Could not allocate output context.");
  const AVCodec* gif = avcodec_find_encoder(AV_CODEC_ID_GIF);
  if (!gif) GIF_FAIL("SaveGif: GIF encoder not found.");
  AVStream* outStream = avformat_new_stream(s.output, nullptr);
  if (!outStream) GIF_FAIL("SaveGif: Failed to create output stream.");
  s.encoder = avcodec_alloc_context3(gif);
  if (!s.encoder) GIF_FAIL("SaveGif: Could not allocate encoder context.");
  s.encoder->width = s.decoder->width;
  s.encoder->height = s.decoder->height;
  s.encoder->pix_fmt = AV_PIX_FMT_PAL8;
  s.encoder->time_base = AVRational{1, 100};
  outStream->time_base = s.encoder->time_base;
  if (avcodec_open2(s.encoder, gif, nullptr) < 0) GIF_FAIL("SaveGif: Could not open encoder.");
  avcodec_parameters_from_context(outStream->codecpar, s.encoder);
  if (!(muxer->flags & AVFMT_NOFILE)) {
    if (avio_open(&s.output->pb, outputPath.c_str(), AVIO_FLAG_WRITE) < 0)
      GIF_FAIL("SaveGif: Could not open output file: %s", outputPath.c_str());
    fileOpened = true;
  }
  AVDictionary* muxerOptions = nullptr;
  av_dict_set(&muxerOptions, "loop", "0", 0);
  const int header = avformat_write_header(s.output, &muxerOptions);
  av_dict_free(&muxerOptions);
  if (header < 0) GIF_FAIL("SaveGif: Failed to write header.");

  s.graph = avfilter_graph_alloc();
  if (!s.graph) GIF_FAIL("SaveGif: Could not allocate filter graph.");
  const AVFilter* buffer = avfilter_get_by_name("buffer");
  if (!buffer) GIF_FAIL("SaveGif: 'buffer' filter not found.");
  AVRational aspect = s.decoder->sample_aspect_ratio;
  char args[512];
  snprintf(args, sizeof(args), "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", s.decoder->width,
           s.decoder->height, s.decoder->pix_fmt, stream->time_base.num, stream->time_base.den,
           aspect.num ? aspect.num : 1, aspect.den ? aspect.den : 1);
  AVFilterContext* source = nullptr;
  AVFilterContext* paletteSource = nullptr;
  AVFilterContext* sink = nullptr;
  if (avfilter_graph_create_filter(&source, buffer, "in", args, nullptr, s.graph) < 0)
    GIF_FAIL("SaveGif: Failed to create v_src filter.");
  {
    AVBufferSrcParameters* parameters = av_buffersrc_parameters_alloc();
    if (!parameters) GIF_FAIL("SaveGif: av_buffersrc_parameters_alloc failed.");
    parameters->format = s.decoder->pix_fmt;
    parameters->time_base = stream->time_base;
    parameters->width = s.decoder->width;
    parameters->height = s.decoder->height;
    parameters->sample_aspect_ratio = aspect.num ? aspect : AVRational{1, 1};
    parameters->frame_rate = av_guess_frame_rate(s.input, stream, nullptr);
    const int set = av_buffersrc_parameters_set(source, parameters);
    av_free(parameters);
    if (set < 0) GIF_FAIL("SaveGif: av_buffersrc_parameters_set failed.");
  }
  if (avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, s.graph) < 0)
    GIF_FAIL("SaveGif: Failed to create sink filter.");
  if (palette) {
    snprintf(args, sizeof(args), "video_size=%dx%d:pix_fmt=%d:time_base=1/1", palette->width, palette->height,
             palette->format);
    if (avfilter_graph_create_filter(&paletteSource, buffer, "palette", args, nullptr, s.graph) < 0)
      GIF_FAIL("SaveGif: Failed to create p_src filter.");
    AVBufferSrcParameters* parameters = av_buffersrc_parameters_alloc();
    if (!parameters) GIF_FAIL("SaveGif: av_buffersrc_parameters_alloc failed (palette).");
    parameters->format = palette->format;
    parameters->time_base = AVRational{1, 1};
    parameters->width = palette->width;
    parameters->height = palette->height;
    parameters->sample_aspect_ratio = AVRational{1, 1};
    const int set = av_buffersrc_parameters_set(paletteSource, parameters);
    av_free(parameters);
    if (set < 0) GIF_FAIL("SaveGif: av_buffersrc_parameters_set failed (palette).");
  }
  const char* dither = level == 1 ? "none" : level == 2 ? "bayer:bayer_scale=1" : level == 3 ? "bayer:bayer_scale=3"
                                                                                           : "sierra2_4a";
  const std::string description =
      palette ? std::string("[in][palette]paletteuse=dither=") + dither
              : "[in]split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1:dither=floyd_steinberg";
  s.outputs = avfilter_inout_alloc();
  s.inputs = avfilter_inout_alloc();
  AVFilterInOut* paletteOut = palette ? avfilter_inout_alloc() : nullptr;
  if (!s.outputs || !s.inputs || (palette && !paletteOut)) {
    avfilter_inout_free(&paletteOut);
    GIF_FAIL("SaveGif: inout alloc failed.");
  }
  s.outputs->name = av_strdup("in");
  s.outputs->filter_ctx = source;
  if (paletteOut) {
    paletteOut->name = av_strdup("palette");
    paletteOut->filter_ctx = paletteSource;
    s.outputs->next = paletteOut;
  }
  s.inputs->name = av_strdup("out");
  s.inputs->filter_ctx = sink;
  if (avfilter_graph_parse_ptr(s.graph, description.c_str(), &s.inputs, &s.outputs, nullptr) < 0)
    GIF_FAIL("SaveGif: Failed to parse filter graph: %s", description.c_str());
  if (avfilter_graph_config(s.graph, nullptr) < 0) GIF_FAIL("SaveGif: Failed to configure filter graph.");

  bool writeFailed = false;
  auto writePackets = [&] {
    while (avcodec_receive_packet(s.encoder, s.outPacket) >= 0) {
      av_packet_rescale_ts(s.outPacket, s.encoder->time_base, outStream->time_base);
      s.outPacket->stream_index = outStream->index;
      if (av_interleaved_write_frame(s.output, s.outPacket) < 0) writeFailed = true;
      av_packet_unref(s.outPacket);
    }
  };
  int64_t lastPts = -1;
  auto drainSink = [&] {
    while (av_buffersink_get_frame(sink, s.filtered) >= 0) {
      int64_t pts = av_rescale_q(s.filtered->pts, av_buffersink_get_time_base(sink), s.encoder->time_base);
      if (pts <= lastPts) pts = lastPts + 1;
      s.filtered->pts = pts;
      s.filtered->pict_type = AV_PICTURE_TYPE_NONE;
      lastPts = pts;
      if (avcodec_send_frame(s.encoder, s.filtered) >= 0) writePackets();
      av_frame_unref(s.filtered);
    }
  };
  auto pushFrame = [&] {
    s.frame->pts = s.frame->best_effort_timestamp;
    s.frame->time_base = stream->time_base;
    if (av_buffersrc_add_frame_flags(source, s.frame, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) {
      LogPrint(LOG_ERR, __FILE__, __LINE__, "SaveGif: av_buffersrc_add_frame_flags failed.");
      return;
    }
    if (palette) {
      AVFrame* copy = av_frame_clone(palette);
      if (copy) {
        copy->pts = 0;
        copy->time_base = AVRational{1, 1};
        AddFrameOrSkip(paletteSource, copy, 0);
        av_frame_free(&copy);
      }
    }
    drainSink();
  };
  int frames = 0;
  frameRateCounter.Reset();
  frameRateCounter.Start();
  auto decodeAll = [&] {
    while (avcodec_receive_frame(s.decoder, s.frame) >= 0) {
      pushFrame();
      av_frame_unref(s.frame);
      ++frames;
      frameRateCounter.Tick();
      ReportProgress(PassProgress(from, to, frames, stream->nb_frames), static_cast<float>(frameRateCounter.Rate()));
    }
  };
  for (;;) {
    if (av_read_frame(s.input, s.packet) < 0) {
      avcodec_send_packet(s.decoder, nullptr);
      decodeAll();
      // The graph holds frames back (paletteuse waits for its next input): end it and drain it.
      AddFrameOrSkip(source, nullptr, 0);
      if (paletteSource) AddFrameOrSkip(paletteSource, nullptr, 0);
      drainSink();
      avcodec_send_frame(s.encoder, nullptr);
      writePackets();
      if (writeFailed) GIF_FAIL("SaveGif: Failed to write a packet.");
      if (av_write_trailer(s.output) < 0) GIF_FAIL("SaveGif: Failed to write trailer.");
      if (!s.CloseOutput()) GIF_FAIL("SaveGif: Failed to close output file: %s", outputPath.c_str());
      return true;
    }
    if (s.packet->stream_index == streamIndex && avcodec_send_packet(s.decoder, s.packet) >= 0) decodeAll();
    av_packet_unref(s.packet);
    if (IsStopRequested()) GIF_FAIL("SaveGif: stopped.");
  }
}
