/*
 * Resolves encoder names containing "videotoolbox" to VAAPI encoders and feeds them pictures from
 * GPU memory. A device opened during the name lookup stays in device_ until the hardware setup
 * moves it, with a new frame pool, to the codec context. From then on, the pool's presence on the
 * context decides whether a picture is uploaded or passed on as it is.
 */
#include "Encoder/Video/VideoEncoderToolBox.h"

#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/hwcontext.h>
#include <libavutil/pixdesc.h>
#include <libavutil/pixfmt.h>
}

#include "Base/LogSink.h"
#include "Decoder/FFmpegDecoder/Frame/FFmpegFrame.h"
#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "videotoolbox/VaapiEncoder.h"

namespace {

// Pictures in flight inside a VAAPI encoder (reference frames and look-ahead) and the one being
// uploaded.
constexpr int kHardwarePoolSize = 20;

}  // namespace

VideoEncoderToolBox::VideoEncoderToolBox() = default;

VideoEncoderToolBox::~VideoEncoderToolBox() {
  // The base destructor stops the thread; the device may still be held after a failed candidate.
  ReleaseDevice();
}

// av_buffer_unref also nulls device_ and accepts null, so repeated calls are harmless.
void VideoEncoderToolBox::ReleaseDevice() { av_buffer_unref(&device_); }

int VideoEncoderToolBox::TargetPixelFormat() {
  int format = VideoEncoder::TargetPixelFormat();
  if (!IsHardwareEncoder("")) return format;
  switch (format) {
    case AV_PIX_FMT_YUV422P10LE:
      return AV_PIX_FMT_P210LE;
    case AV_PIX_FMT_YUV444P10LE:
      return AV_PIX_FMT_P410LE;
    case AV_PIX_FMT_YUVA444P10LE:
      return AV_PIX_FMT_AYUV64LE;
    default:
      return format;
  }
}

const AVCodec* VideoEncoderToolBox::FindEncoder(const std::string& name) {
  // Drops the device of an earlier candidate that never reached the codec context, so a software
  // candidate leaves device_ null and PrepareHardware does nothing.
  ReleaseDevice();
  if (name.find("videotoolbox") == std::string::npos) return VideoEncoder::FindEncoder(name);
  std::string reason;
  const AVCodec* codec = FindVaapiEncoder(name, &device_, &reason, renderNodeFolder_);
  if (codec == nullptr) {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "%s not available: %s", name.c_str(), reason.c_str());
    return nullptr;
  }
  LogPrint(LOG_INFO, __FILE__, __LINE__, "%s runs as %s", name.c_str(), codec->name);
  return codec;
}

void VideoEncoderToolBox::PrepareHardware(const AVCodec* codec) {
  (void)codec;
  if (device_ == nullptr) return;
  const auto software = static_cast<AVPixelFormat>(codecContext_->pix_fmt);
  if (software != AV_PIX_FMT_NV12 && software != AV_PIX_FMT_P010LE) {
    ReleaseDevice();
    const char* formatName = av_get_pix_fmt_name(software);
    throw std::runtime_error(std::string("VAAPI encoders take NV12 or P010 pictures, not ") +
                             (formatName ? formatName : "an unknown format"));
  }
  // The pool takes its own reference to the device, so the failure paths below still have to
  // release device_.
  AVBufferRef* frames = av_hwframe_ctx_alloc(device_);
  if (frames == nullptr) {
    ReleaseDevice();
    throw std::runtime_error("could not allocate VAAPI frames");
  }
  auto* pool = reinterpret_cast<AVHWFramesContext*>(frames->data);
  pool->format = AV_PIX_FMT_VAAPI;
  pool->sw_format = software;
  pool->width = codecContext_->width;
  pool->height = codecContext_->height;
  pool->initial_pool_size = kHardwarePoolSize;
  const int result = av_hwframe_ctx_init(frames);
  if (result < 0) {
    // The context does not own the pool yet, so it is freed here.
    av_buffer_unref(&frames);
    ReleaseDevice();
    throw std::runtime_error("could not set up VAAPI frames: " + AVErrorText(result));
  }
  // ReleaseCodec unrefs both: the frame pool and, through opaque, the device.
  codecContext_->hw_frames_ctx = frames;
  codecContext_->opaque = device_;
  // The reference has moved to the context; keeping it here too would release it twice.
  device_ = nullptr;
  codecContext_->pix_fmt = AV_PIX_FMT_VAAPI;
  codecContext_->sw_pix_fmt = software;
}

// Swaps the host picture for a pool frame; without a pool the host picture is returned unchanged.
AVFrame* VideoEncoderToolBox::AcquireAVFrame(std::shared_ptr<MediaFrame> frame) {
  AVFrame* host = VideoEncoder::AcquireAVFrame(frame);
  if (host == nullptr || codecContext_ == nullptr || codecContext_->hw_frames_ctx == nullptr) return host;
  AVFrame* hardware = AllocTrackedAVFrame("VideoEncoder VAAPI upload");
  // Stands if the frame allocation fails, so that case reaches the same throw below.
  int result = AVERROR(ENOMEM);
  if (hardware != nullptr) {
    av_frame_unref(hardware);
    result = av_hwframe_get_buffer(codecContext_->hw_frames_ctx, hardware, 0);
    if (result >= 0) result = av_hwframe_transfer_data(hardware, host, 0);
    // The transfer moves only pixels; timestamps and other properties are copied separately.
    if (result >= 0) result = av_frame_copy_props(hardware, host);
  }
  // The host picture is finished with on success and failure alike, so it is freed before the
  // throw.
  FreeTrackedAVFrame(&host);
  if (result < 0) {
    FreeTrackedAVFrame(&hardware);
    throw std::runtime_error("VAAPI upload failed: " + AVErrorText(result));
  }
  return hardware;
}
