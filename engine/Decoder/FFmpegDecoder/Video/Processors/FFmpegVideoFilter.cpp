/*
 * Runs each host picture through a libavfilter graph and hands the result on in the frame it
 * arrived in. Process compares a picture's format and size with the last ones; on a change it
 * drains the old graph and has RebuildGraph write a filter text, which CreateFilterGraph turns
 * into a graph between a buffer source and a buffer sink. ffmpegVideoTransform then feeds the
 * picture and collects what comes out, and PassOn pairs those pictures with the frames queued in
 * pendingFrames_. Setting lastFormat_ to -1 is how the other methods ask Process for a new graph.
 */
#include "Decoder/FFmpegDecoder/Video/Processors/FFmpegVideoFilter.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <cstdio>

#include "Base/LogSink.h"
#include "Decoder/FFmpegDecoder/FitEvenSize.h"
#include "Decoder/FFmpegDecoder/Frame/FFmpegVideoFrame.h"
#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "Decoder/FileHandle.h"
#include "Decoder/VideoStream.h"

namespace {

constexpr const char* kFFmpegVideoFilterTag = "../../Decoder/FFmpegDecoder/Video/Processors/FFmpegVideoFilter";
constexpr const char* kOutputTag = "FFmpegVideoFilter::ffmpegVideoTransform";

}  // namespace

FFmpegVideoFilter::FFmpegVideoFilter() : AVProcessor("FFmpegVideoFilter"), lastOutputPts_(AV_NOPTS_VALUE) {}

// The stage is shut down before the graph is freed, because Process uses the graph on the stage's
// thread.
FFmpegVideoFilter::~FFmpegVideoFilter() {
  Shutdown();
  FreeGraph();
}

void FFmpegVideoFilter::Configure(int maxWidth, int maxHeight, bool forceDeinterlace, bool needDeinterlace,
                                  int outputFormat, const std::string& extraFilters) {
  maxWidth_ = maxWidth;
  maxHeight_ = maxHeight;
  forceDeinterlace_ = forceDeinterlace;
  needDeinterlace_ = needDeinterlace;
  outputFormat_ = outputFormat;
  extraFilters_ = extraFilters;
  // A new request: what the old graph still holds belongs to the previous one and is dropped,
  // not drained into this one.
  FreeGraph();
  // No real picture has format -1, so the next one triggers a rebuild even if its format and size
  // are those of the request before.
  lastFormat_ = -1;
  pendingFrames_.clear();
  lastInputPts_.reset();
}

// Consulted by RebuildGraph only when no output format is configured: NV12 is listed and stays
// NV12, while NV21 is not and becomes RGBA.
bool FFmpegVideoFilter::IsFilterPixelFormat(int format) {
  switch (format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_RGB24:
    case AV_PIX_FMT_BGR24:
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUV444P:
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_NV12:
    case AV_PIX_FMT_ARGB:
    case AV_PIX_FMT_RGBA:
    case AV_PIX_FMT_ABGR:
    case AV_PIX_FMT_BGRA:
    case AV_PIX_FMT_YUV420P16LE:
    case AV_PIX_FMT_YUV422P16LE:
    case AV_PIX_FMT_YUV444P16LE:
    case AV_PIX_FMT_YUV420P10LE:
    case AV_PIX_FMT_YUV422P10LE:
    case AV_PIX_FMT_YUV444P10LE:
    case AV_PIX_FMT_YUVA444P10LE:
    case AV_PIX_FMT_YUVA444P16LE:
    case AV_PIX_FMT_YUV420P12LE:
    case AV_PIX_FMT_YUV422P12LE:
    case AV_PIX_FMT_YUV444P12LE:
    case AV_PIX_FMT_P010LE:
    case AV_PIX_FMT_YUVA444P12LE:
      return true;
    default:
      return false;
  }
}

int FFmpegVideoFilter::Process(std::shared_ptr<MediaFrame> frame, std::vector<std::shared_ptr<MediaFrame>>& outFrames) {
  if (!frame) {
    DrainGraph(outFrames);
    outFrames.push_back(nullptr);
    return -3;
  }
  if (frame->GetFlag()) {
    // The end of the stream: the deinterlacer's held frame goes on ahead of the marker, which
    // would otherwise end the request before it.
    DrainGraph(outFrames);
    outFrames.push_back(std::move(frame));
    return -1;
  }
  std::shared_ptr<FFmpegVideoFrame> video = FFmpegVideoFrame::FromMediaFrame(frame);
  // Goes out as it is and leaves no trace in pendingFrames_ or lastInputPts_, which cover only
  // frames fed to the graph.
  if (video && video->IsProcessed()) {
    outFrames.push_back(std::move(frame));
    return 0;
  }
  AVFrame* picture = FFmpegFrame::FrameAVFrame(frame);
  if (!picture) return -5;

  if (picture->format != lastFormat_ || picture->width != lastWidth_ || picture->height != lastHeight_) {
    // Must come before stream_ and the time base are replaced: PassOn stamps leftover pictures
    // that have no waiting frame with both.
    DrainGraph(outFrames);
    stream_ = StreamOf(frame);
    if (!RebuildGraph(*frame, picture)) {
      lastFormat_ = -1;  // never feed a graph that was not built; the next frame tries again
      return -5;
    }
    // Recorded even if RebuildGraph found nothing to do, so that pass-through frames do not repeat
    // the whole check for each picture.
    lastFormat_ = picture->format;
    lastWidth_ = picture->width;
    lastHeight_ = picture->height;
  }
  if (!graph_) {
    outFrames.push_back(std::move(frame));
    return 0;
  }

  // An earlier reverse chunk starts: the deinterlacer's frames of the later chunk come out
  // first, and the new chunk starts on a fresh graph.
  const bool deinterlacing = forceDeinterlace_ || needDeinterlace_;
  // With inputs at 100, 140 and 180, a frame at 40 is below 180 and starts an earlier chunk. The
  // nested call cannot come back here, since lastInputPts_ is null by then, and it rebuilds
  // because DrainGraph reset lastFormat_.
  if (reverse_ && deinterlacing && lastInputPts_ && frame->GetPts() < *lastInputPts_) {
    DrainGraph(outFrames);
    lastInputPts_.reset();
    return Process(std::move(frame), outFrames);
  }
  lastInputPts_ = std::make_shared<int64_t>(frame->GetPts());

  // Queued before feeding, so PassOn can already find it. With yadif the first frame gives -1 and
  // stays queued; feeding the second returns the first picture, which goes into the first frame.
  pendingFrames_.push_back(frame);
  std::vector<AVFrame*> outputs;
  const int result = ffmpegVideoTransform(picture, outputs);
  if (result == 0) {
    PassOn(outputs, outFrames);
    return 0;
  }
  if (result != -1) pendingFrames_.pop_back();  // not taken by the graph
  return result;
}

int FFmpegVideoFilter::ffmpegVideoTransform(AVFrame* frame, std::vector<AVFrame*>& outputs) {
  // KEEP_REF leaves the picture with its MediaFrame, which still owns it while it waits; PassOn
  // frees it later. A null frame marks the end of input, after which this source takes no more
  // frames, so DrainGraph has to discard the graph.
  int result = av_buffersrc_add_frame_flags(bufferSource_, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
  if (result < 0) {
    char error[64];
    LogPrint(LOG_WARN, kFFmpegVideoFilterTag, __LINE__, "error while feeding the filtergraph : %s",
             AVErrorString(error, sizeof(error), result));
    return -5;
  }
  // One input may yield no picture or several, so the sink is read until it reports an error code;
  // EAGAIN and EOF are the normal ways out.
  for (;;) {
    AVFrame* output = AllocTrackedAVFrame(kOutputTag);
    if (!output) {
      result = AVERROR(ENOMEM);
      break;
    }
    result = av_buffersink_get_frame(bufferSink_, output);
    if (result < 0) {
      FreeTrackedAVFrame(&output);
      break;
    }
    // yadif halves the time base; outputs are put back on the stream's.
    if (output->pts != AV_NOPTS_VALUE) {
      // With a stream time base of 1/25 the sink runs at 1/50, and an output pts of 6 becomes 3
      // again.
      output->pts = av_rescale_q(output->pts, av_buffersink_get_time_base(bufferSink_),
                                 AVRational{timeBaseNum_, timeBaseDen_});
    } else {
      // Without a pts the picture is placed one frame after the previous output: 80 with a
      // duration of 40 gives 120. If the frame rate is unknown the duration is 0 and the last pts
      // repeats.
      output->pts = lastOutputPts_ + frameDuration_;
    }
    lastOutputPts_ = output->pts;
    outputs.push_back(output);
  }
  // Pictures already collected take precedence over the code that ended the loop, so the caller
  // still passes them on.
  if (!outputs.empty()) return 0;
  if (result == AVERROR(EAGAIN)) return -1;
  if (result == AVERROR_EOF) return -3;
  return -5;
}

void FFmpegVideoFilter::DrainGraph(std::vector<std::shared_ptr<MediaFrame>>& outFrames) {
  if (graph_) {
    std::vector<AVFrame*> outputs;
    if (ffmpegVideoTransform(nullptr, outputs) == 0) PassOn(outputs, outFrames);
  }
  // Frames still queued here got no picture back from the graph; they must not be paired with
  // pictures of the next one.
  pendingFrames_.clear();
  FreeGraph();
  lastFormat_ = -1;
}

// Takes ownership of the pictures and leaves the vector empty. Pairing goes by order alone, not by
// pts, so it relies on the graph returning one picture per input, in input order; a filter that
// drops or adds pictures would shift the pairs.
void FFmpegVideoFilter::PassOn(std::vector<AVFrame*>& outputs, std::vector<std::shared_ptr<MediaFrame>>& outFrames) {
  for (AVFrame*& output : outputs) {
    std::shared_ptr<MediaFrame> carrier;
    if (!pendingFrames_.empty()) {
      carrier = std::move(pendingFrames_.front());
      pendingFrames_.pop_front();
      FFmpegFrame* holder = FFmpegFrame::FromMediaFrame(carrier);
      // The decoded picture is taken out and freed, and the filtered one takes its place in the
      // same carrier.
      AVFrame* input = holder->ReleaseAVFrame(true);
      FreeTrackedAVFrame(&input);
      holder->SetAVFrame(output);
    } else {
      carrier = FFmpegVideoFrame::Create(output);
      carrier->SetPts(Rational(timeBaseNum_, timeBaseDen_), output->pts);
      std::static_pointer_cast<VideoFrame>(carrier)->SetVideoStream(stream_);
    }
    output = nullptr;
    outFrames.push_back(std::move(carrier));
  }
  outputs.clear();
}

// The file handle's stream wins over the frame's own. The result may be null, which RebuildGraph
// allows for.
std::shared_ptr<VideoStream> FFmpegVideoFilter::StreamOf(const std::shared_ptr<MediaFrame>& frame) {
  if (std::shared_ptr<FileHandle> handle = GetFileHandle()) {
    if (std::shared_ptr<VideoStream> stream = handle->GetVideoStream()) return stream;
  }
  auto video = std::dynamic_pointer_cast<VideoFrame>(frame);
  return video ? video->GetVideoStream() : nullptr;
}

// True with graph_ still null means that no filtering is needed; false means that a needed graph
// could not be built.
bool FFmpegVideoFilter::RebuildGraph(const MediaFrame& source, const AVFrame* frame) {
  FreeGraph();
  // The stream's time base; the frame's own when no stream gives one.
  Rational timeBase = stream_ && stream_->TimeBase().IsPositive() ? stream_->TimeBase() : source.GetTimeBase();
  if (!timeBase.IsPositive()) timeBase = Rational(1, 1000);
  timeBaseNum_ = timeBase.Numerator();
  timeBaseDen_ = timeBase.Denominator();
  frameDuration_ = 0;
  if (stream_ && stream_->TimeBase().IsPositive() && stream_->Framerate().IsPositive()) {
    const Rational rate = stream_->Framerate();
    // A rate of 25/1 gives 1000 * 1 / 25 = 40 ms, which TimeToFrame turns into the step used for
    // outputs without a pts.
    frameDuration_ = stream_->TimeToFrame(TimeKey(1000.0 * rate.Denominator() / rate.Numerator()));
  }
  lastOutputPts_ = frame->pts;

  // A configured format is taken without the list check; CreateFilterGraph rejects values that
  // name no pixel format.
  const int outputFormat =
      outputFormat_ >= 0 ? outputFormat_ : (IsFilterPixelFormat(frame->format) ? frame->format : AV_PIX_FMT_RGBA);
  std::string text;
  // Forcing wins over the stream's own need: deint=0 treats every frame, deint=1 only those marked
  // interlaced. Both use mode=0, one picture per frame, which the pairing in PassOn needs.
  if (forceDeinterlace_) {
    text += "yadif=mode=0:parity=-1:deint=0,";
  } else if (needDeinterlace_) {
    text += "yadif=mode=0:parity=-1:deint=1,";
  }
  if (!extraFilters_.empty()) text += extraFilters_ + ",";
  int width = frame->width;
  int height = frame->height;
  const bool resized = FitEvenSize(maxWidth_, maxHeight_, width, height);
  // The parts before end in a comma, so scale must follow to close the text, even at an unchanged
  // size: "yadif=mode=0:parity=-1:deint=1,scale=1920:1080". It also does the conversion when only
  // the pixel format differs.
  if (resized || !text.empty() || outputFormat != frame->format) {
    text += "scale=" + std::to_string(width) + ":" + std::to_string(height);
  }
  if (text.empty()) return true;  // nothing to do: frames pass through

  if (!CreateFilterGraph(text, frame, outputFormat)) {
    FreeGraph();
    return false;
  }
  filterText_ = text;
  graphOutputFormat_ = outputFormat;
  return true;
}

// Each step runs only if result is still not negative, so every path reaches the two frees at the
// end. After a failure graph_ may be half built, and the caller must call FreeGraph.
bool FFmpegVideoFilter::CreateFilterGraph(const std::string& text, const AVFrame* frame, int outputFormat) {
  graph_ = avfilter_graph_alloc();
  const AVFilter* buffer = avfilter_get_by_name("buffer");
  const AVFilter* bufferSink = avfilter_get_by_name("buffersink");
  AVFilterInOut* outputs = avfilter_inout_alloc();
  AVFilterInOut* inputs = avfilter_inout_alloc();
  int result = (graph_ && buffer && bufferSink && outputs && inputs) ? 0 : AVERROR(ENOMEM);

  if (result >= 0) {
    // The frame's own size and sample aspect ratio: the stream's coded size is wrong once the
    // size changes, and the stream's width and height are no pixel aspect.
    const AVRational sar = frame->sample_aspect_ratio.den > 0 && frame->sample_aspect_ratio.num >= 0
                               ? frame->sample_aspect_ratio
                               : AVRational{0, 1};
    char args[256];
    std::snprintf(args, sizeof(args), "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", frame->width,
                  frame->height, frame->format, timeBaseNum_, timeBaseDen_, sar.num, sar.den);
    result = avfilter_graph_create_filter(&bufferSource_, buffer, "in", args, nullptr, graph_);
    if (result < 0) LogPrint(LOG_WARN, kFFmpegVideoFilterTag, __LINE__, "Cannot create buffer source");
  }
  if (result >= 0) {
    result = avfilter_graph_create_filter(&bufferSink_, bufferSink, "out", nullptr, nullptr, graph_);
    if (result < 0) LogPrint(LOG_WARN, kFFmpegVideoFilterTag, __LINE__, "Cannot create buffer sink");
  }
  if (result >= 0 && outputFormat != frame->format) {
    // libavfilter reads past its tables for a value that names no pixel format, and a value
    // outside the enumeration is no AVPixelFormat at all: checked while it is still an int.
    const bool known = outputFormat > AV_PIX_FMT_NONE && outputFormat < AV_PIX_FMT_NB &&
                       av_pix_fmt_desc_get(static_cast<AVPixelFormat>(outputFormat));
    if (known) {
      // av_opt_set_int_list finds the length by the closing AV_PIX_FMT_NONE. The list has to be
      // set before avfilter_graph_config, which settles the formats between filters.
      const enum AVPixelFormat formats[] = {static_cast<AVPixelFormat>(outputFormat), AV_PIX_FMT_NONE};
      result = av_opt_set_int_list(bufferSink_, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN);
    } else {
      result = AVERROR(EINVAL);
    }
    if (result < 0) LogPrint(LOG_WARN, kFFmpegVideoFilterTag, __LINE__, "Cannot set output pixel format");
  }
  if (result >= 0) {
    // The names are seen from the text's side: "outputs" is the source's open output, feeding the
    // first filter, and "inputs" is the sink's. They are duplicated because avfilter_inout_free
    // frees them.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = bufferSource_;
    outputs->pad_idx = 0;
    outputs->next = nullptr;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = bufferSink_;
    inputs->pad_idx = 0;
    inputs->next = nullptr;
    result = avfilter_graph_parse_ptr(graph_, text.c_str(), &inputs, &outputs, nullptr);
    if (result >= 0) result = avfilter_graph_config(graph_, nullptr);
  }
  avfilter_inout_free(&inputs);
  avfilter_inout_free(&outputs);
  return result >= 0;
}

// Freeing the graph also frees both filter contexts, so their pointers are cleared with it. Works
// without a graph too. lastFormat_ is left alone; a caller that wants a rebuild resets it.
void FFmpegVideoFilter::FreeGraph() {
  avfilter_graph_free(&graph_);
  bufferSource_ = nullptr;
  bufferSink_ = nullptr;
  filterText_.clear();
  graphOutputFormat_ = -1;
}
