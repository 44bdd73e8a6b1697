/*
 * Opens an FFmpeg codec for a stream, passes its frames through a mapping queue and repairs their
 * time stamps. openCodec picks the decoder and either sets up threads or attaches a hardware
 * device; the context becomes the base's only once it is fully open. A decoded frame goes from
 * receiveDecodedFrame into the queue, where mapToTex replaces a hardware frame with a host copy,
 * and a later pop hands it out. hwDecoding must be set before frames flow, because mapToTex and
 * IsGPUFrameOutput both act on it.
 */
#include "Decoder/FFmpegDecoder/Video/VideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/hwcontext.h>
#include <libavutil/pixdesc.h>
}

#include <cmath>

#include "Base/LogSink.h"
#include "Decoder/FFmpegDecoder/ContainerQueries.h"
#include "Decoder/FFmpegDecoder/FFmpegDecoderSettings.h"
#include "Decoder/FFmpegDecoder/FFmpegVideoStream.h"
#include "Decoder/FFmpegDecoder/Frame/FFmpegPixelFormat.h"
#include "Decoder/FFmpegDecoder/Frame/FFmpegVideoFrame.h"
#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "Decoder/FileHandle.h"
#include "OpenGL/ImagePixelFormat.h"

VideoDecoder::VideoDecoder(GLDevice* glDevice) : device(glDevice), colorParams(nullptr) {}

// Virtual calls made while this destructor runs land in this class, so a subclass with its own
// Close has to shut down in its own destructor first.
VideoDecoder::~VideoDecoder() {
  Shutdown();
  VideoDecoder::Close();
}

// Null without a handle, without a stream, or when the stream is of another type.
std::shared_ptr<FFmpegVideoStream> VideoDecoder::GetFFmpegVideoStream() const {
  return handle ? std::dynamic_pointer_cast<FFmpegVideoStream>(handle->GetVideoStream()) : nullptr;
}

bool VideoDecoder::Open() {
  hwDecoding = false;
  return openCodec(AV_HWDEVICE_TYPE_NONE) != nullptr;
}

void VideoDecoder::Close() { AVDecoder::Close(); }

// The repair state goes too: after a seek backwards the new, smaller time stamps would otherwise
// look like stamps running backwards and be replaced.
void VideoDecoder::Flush() {
  lastPts = -1;
  anchorPts = -1;
  framesSinceAnchor = -1;
  ptsStep = -1.0;
  AVDecoder::Flush();
}

int VideoDecoder::HwPixelFormat() const { return AV_PIX_FMT_NONE; }

// The answer can change during an open: VideoDecoderToolBox clears graphicsMMP when it gets no
// session, and from then on this is false.
bool VideoDecoder::IsGPUFrameOutput() const {
  return hwDecoding && settings && settings->graphicsMMP && !settings->reverse && !settings->forceDeint &&
         settings->pixelFormat == -1;
}

// The old context is freed first, so every failure return leaves codecContext null. From the codec
// check on, a codec id other than none also proves that stream is not null, which the later uses
// rely on.
AVCodecContext* VideoDecoder::openCodec(int hwDeviceType) {
  const auto type = static_cast<AVHWDeviceType>(hwDeviceType);
  avcodec_free_context(&codecContext);
  std::shared_ptr<FFmpegVideoStream> stream = GetFFmpegVideoStream();
  const int codecId = stream ? stream->CodecID() : AV_CODEC_ID_NONE;
  const AVCodec* decoder = avcodec_find_decoder(static_cast<AVCodecID>(codecId));
  // This choice holds for device opens as well. Neither library decoder offers an FFmpeg hardware
  // configuration, so a device open for AV1 ends in null below and the caller can go on to
  // software.
  if (codecId == AV_CODEC_ID_AV1) {
    // FFmpeg's own AV1 decoder decodes only through hardware.
    decoder = avcodec_find_decoder_by_name("libdav1d");
    if (!decoder) decoder = avcodec_find_decoder_by_name("libaom-av1");
  } else if (codecId == AV_CODEC_ID_VP9 && stream && !stream->IsHDR() && type == AV_HWDEVICE_TYPE_NONE) {
    decoder = avcodec_find_decoder_by_name("libvpx-vp9");
  }
  if (!decoder || codecId == AV_CODEC_ID_NONE) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "Fount none decoder %d", codecId);
    return nullptr;
  }
  bool software = type == AV_HWDEVICE_TYPE_NONE;
  // JPEG with packed RGB pixels is opened without a device even when a device type was asked for.
  if (codecId == AV_CODEC_ID_MJPEG && IsPackedRGBFormat(AVPixelFormatToImagePixelFormat(stream->PixelFormat()))) {
    software = true;
  }
  AVCodecContext* context = avcodec_alloc_context3(decoder);
  if (!context) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "Codec context open faild for codec: %s", decoder->name);
    return nullptr;
  }
  char error[64];
  if (software) {
    LogPrint(LOG_DEBUG, __FILE__, __LINE__, "Use FFmpeg software decoder");
    if (threads > 1) {
      context->thread_count = threads;
      if (decoder->capabilities & AV_CODEC_CAP_SLICE_THREADS) context->thread_type |= FF_THREAD_SLICE;
      if ((decoder->capabilities & AV_CODEC_CAP_FRAME_THREADS) && !stream->IsStatic()) {
        context->thread_type |= FF_THREAD_FRAME;
      }
    }
  } else {
    const AVCodecHWConfig* config = nullptr;
    // FFmpeg lists a decoder's hardware configurations by index and ends the list with null, so
    // config is either a match or null after the loop.
    for (int i = 0;; ++i) {
      config = avcodec_get_hw_config(decoder, i);
      if (!config) break;
      if (config->device_type == type && (config->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX)) break;
    }
    if (!config) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "decoder %s does not support device type %s", decoder->name,
               av_hwdevice_get_type_name(type));
      LogPrint(LOG_WARN, __FILE__, __LINE__, "hw decoder found none pixel format");
      avcodec_free_context(&context);
      return nullptr;
    }
    AVBufferRef* deviceRef = nullptr;
    int result = av_hwdevice_ctx_create(&deviceRef, type, nullptr, nullptr, 0);
    if (result < 0) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "failed to create specified hw device(cuda): %s",
               AVErrorString(error, sizeof(error), result));
      av_buffer_unref(&deviceRef);
      avcodec_free_context(&context);
      return nullptr;
    }
    // Three references exist for a moment: the member's, the context's (released with the context)
    // and the local one, dropped below. The member's previous device has to be released before it
    // is overwritten, or it would leak on a second open.
    av_buffer_unref(&hwDeviceContext);
    hwDeviceContext = av_buffer_ref(deviceRef);
    context->hw_device_ctx = av_buffer_ref(deviceRef);
    LogPrint(LOG_INFO, __FILE__, __LINE__, "Create specified hw device context success: %s",
             av_hwdevice_get_type_name(type));
    av_buffer_unref(&deviceRef);
  }
  // A handle without a stream has no parameters: the open fails, it never crashes in FFmpeg.
  AVCodecParameters* parameters = GetCodecParameters(handle);
  // The parameters, extradata among them, have to be in the context before avcodec_open2, which
  // sets the decoder up from them.
  int result = parameters != nullptr ? avcodec_parameters_to_context(context, parameters) : AVERROR(EINVAL);
  if (result < 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "Copy codec parameters failed: %s",
             AVErrorString(error, sizeof(error), result));
    avcodec_free_context(&context);
    return nullptr;
  }
  result = avcodec_open2(context, decoder, nullptr);
  if (result < 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "Decoder open failed, %d: %s", hwDeviceType,
             AVErrorString(error, sizeof(error), result));
    avcodec_free_context(&context);
    return nullptr;
  }
  codecContext = context;
  return context;
}

// A frame that is already mapped goes out before anything new is decoded. A newly decoded frame is
// queued, and when nothing is mapped yet the answer is kDecodeNeedMoreInput although decoding
// succeeded; the frame comes out of a later call.
int VideoDecoder::receiveDecodedFrame(std::shared_ptr<MediaFrame>& out) {
  if (PopMapped(out, false)) return kDecodeSuccess;
  std::shared_ptr<MediaFrame> decoded;
  int result = AVDecoder::receiveDecodedFrame(decoded);
  if (result == kDecodeSuccess) {
    PushToMap(std::move(decoded));
    return PopMapped(out, false) ? kDecodeSuccess : kDecodeNeedMoreInput;
  }
  if (result == kDecodeEndOfStream) {
    // Every frame still being mapped comes out before the end is reported.
    PushToMap(nullptr);
    return PopMapped(out, true) ? kDecodeSuccess : kDecodeEndOfStream;
  }
  return result;
}

bool VideoDecoder::PushToMap(std::shared_ptr<MediaFrame> frame) { return AVDecoder::PushToMap(std::move(frame)); }

// With hwDecoding off, or for a frame without an AVFrame, nothing is touched and the answer is
// true.
bool VideoDecoder::mapToTex(std::shared_ptr<MediaFrame>& mediaFrame) {
  std::shared_ptr<FFmpegVideoFrame> video = FFmpegVideoFrame::FromMediaFrame(mediaFrame);
  if (!video || !video->HasAVFrame() || !hwDecoding) return true;
  AVFrame* hardware = video->GetAVFrame();
  if (hardware->format != HwPixelFormat()) return false;
  AVFrame* host = AllocTrackedAVFrame("VideoDecoder::mapToTex");
  int result = host ? av_hwframe_transfer_data(host, hardware, 0) : AVERROR(ENOMEM);
  if (result < 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "Failed to copy graphics card memory to host memory, pixel format: %s!",
             av_get_pix_fmt_name(static_cast<AVPixelFormat>(HwPixelFormat())));
    FreeTrackedAVFrame(&host);
    return true;
  }
  // The transfer copies picture data but not the frame's properties, so the time stamp has to be
  // carried over by hand.
  host->pts = hardware->pts;
  // The wrapper gives up the hardware frame, which is freed here, and then takes over the host
  // copy.
  AVFrame* old = video->ReleaseAVFrame(true);
  FreeTrackedAVFrame(&old);
  video->SetAVFrame(host);
  return true;
}

// Keeps an anchor, the last plausible stamp, and counts frames from it. With 25 frames a second
// and a time base of 1/1000 the step is 1 / 25 / 0.001 = 40; after an anchor at 80, two missing
// stamps become 120 and 160. The anchor stays put during repairs, so rounding does not add up.
void VideoDecoder::FixPts(int64_t* pts) {
  if (!pts || !handle || !handle->GetVideoStream()) return;
  std::shared_ptr<VideoStream> stream = handle->GetVideoStream();
  if (ptsStep < 0) {
    ptsStep = 1.0 / stream->Framerate().ToValueKey().Value() / stream->TimeBase().ToValueKey().Value();
  }
  framesSinceAnchor += 1;
  const int64_t maxPts = stream->TimeToFrame(stream->Duration());
  // AV_NOPTS_VALUE is the smallest 64-bit number, so a missing stamp counts as running backwards.
  // Before the first anchor there is nothing to compute from and the stamp stays as it came.
  if (anchorPts >= 0 && (*pts < lastPts || *pts > maxPts)) {
    double repaired = static_cast<double>(anchorPts) + ptsStep * static_cast<double>(framesSinceAnchor);
    // A step from a missing frame rate is not finite; a value outside 64 bits cannot be cast.
    *pts = std::isfinite(repaired) && std::fabs(repaired) < 9.0e18 ? static_cast<int64_t>(repaired) : AV_NOPTS_VALUE;
    // The cast drops the fraction, so a step below one unit can land on the previous stamp again;
    // one unit more keeps the two apart.
    if (*pts == lastPts) *pts += 1;
  } else if (*pts >= 0 && *pts <= maxPts) {
    anchorPts = *pts;
    framesSinceAnchor = 0;
  }
  // A negative result, AV_NOPTS_VALUE included, is not remembered, so the next stamp is compared
  // with the last real one.
  if (*pts >= 0) lastPts = *pts;
}
