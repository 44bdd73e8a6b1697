/*
 * Runs a trial encode for each pairing of four devices and four codecs and gathers the answers in
 * a map. Probe walks the pairs and calls an opener; the default one, EncoderOpens, sends
 * VideoToolbox to the platform check and the other devices, by encoder name, to OpenAndEncodeOne.
 * There the context, frame and packet sit in owning pointers, so an early return frees whatever
 * was made.
 */
#include "Encoder/HwEncoderCapProbe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>

#include "Encoder/EncoderSelection.h"
#include "videotoolbox/HardwareInfoChecker.h"

namespace {

// Big enough for every device's minimum (NVENC refuses below 145 x 49 for H.264), small enough
// to open fast.
constexpr int kProbeWidth = 256;
constexpr int kProbeHeight = 256;

constexpr uint32_t FourCC(char a, char b, char c, char d) {
  // The first character lands in the top byte, so 'avc1' gives 0x61766331. Going through uint8_t
  // keeps a negative char from spreading its sign bits over the other bytes.
  return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) | uint8_t(d);
}

uint32_t ToolBoxCodecType(VIDEO_CODEC codec) {
  switch (codec) {
    case VIDEO_CODEC_H264: return FourCC('a', 'v', 'c', '1');
    case VIDEO_CODEC_H265: return FourCC('h', 'v', 'c', '1');
    case VIDEO_CODEC_AV1: return FourCC('a', 'v', '0', '1');
    case VIDEO_CODEC_PRORES: return FourCC('a', 'p', 'c', 'n');
    // Zero stands for no type; EncoderOpens turns it into false before the platform is asked.
    default: return 0;
  }
}

// A host format the encoder takes: NV12 where offered (what every hardware encoder is fed here),
// else the first software format it lists.
AVPixelFormat ProbeFormat(const AVCodec* codec) {
  if (codec->pix_fmts == nullptr) return AV_PIX_FMT_NV12;
  AVPixelFormat first = AV_PIX_FMT_NONE;
  // The scan goes on after a software format is found, since NV12 may come later: YUV420P, NV12
  // gives NV12, while CUDA, P010 gives P010. A list holding nothing but the surface formats below
  // gives AV_PIX_FMT_NONE, which the caller takes as failure.
  for (const AVPixelFormat* format = codec->pix_fmts; *format != AV_PIX_FMT_NONE; ++format) {
    if (*format == AV_PIX_FMT_NV12) return *format;
    if (first == AV_PIX_FMT_NONE && *format != AV_PIX_FMT_CUDA && *format != AV_PIX_FMT_QSV &&
        *format != AV_PIX_FMT_D3D11 && *format != AV_PIX_FMT_DXVA2_VLD && *format != AV_PIX_FMT_VAAPI &&
        *format != AV_PIX_FMT_VIDEOTOOLBOX && *format != AV_PIX_FMT_DRM_PRIME)
      first = *format;
  }
  return first;
}

struct ContextDeleter {
  // The libav free functions take the address of a pointer and null it; here that is the local
  // copy.
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// Opens the encoder and pushes one black frame through it: some drivers open a session and fail
// only on the first frame.
bool OpenAndEncodeOne(const AVCodec* codec) {
  const AVPixelFormat format = ProbeFormat(codec);
  if (format == AV_PIX_FMT_NONE) return false;
  std::unique_ptr<AVCodecContext, ContextDeleter> context(avcodec_alloc_context3(codec));
  std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
  if (!context || !frame || !packet) return false;
  context->width = kProbeWidth;
  context->height = kProbeHeight;
  context->pix_fmt = format;
  context->time_base = AVRational{1, 25};
  context->framerate = AVRational{25, 1};
  if (avcodec_open2(context.get(), codec, nullptr) < 0) return false;

  // av_frame_get_buffer sizes the planes from these three fields, so they are set first, and they
  // match the opened context.
  frame->format = format;
  frame->width = kProbeWidth;
  frame->height = kProbeHeight;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return false;
  // New buffers hold arbitrary bytes, so they are filled before the encoder reads them. The loop
  // ends at the first empty buffer slot.
  for (int plane = 0; plane < AV_NUM_DATA_POINTERS && frame->buf[plane]; ++plane)
    std::fill_n(frame->buf[plane]->data, frame->buf[plane]->size, uint8_t{0});
  frame->pts = 0;
  // The null frame starts draining. Without it an encoder that holds frames back would answer
  // EAGAIN and keep the packet.
  if (avcodec_send_frame(context.get(), frame.get()) < 0 || avcodec_send_frame(context.get(), nullptr) < 0) return false;
  int result = 0;
  while ((result = avcodec_receive_packet(context.get(), packet.get())) >= 0) av_packet_unref(packet.get());
  // AVERROR_EOF means the drain ran to its end; another error code means the encoder failed on the
  // frame.
  return result == AVERROR_EOF;
}

}  // namespace

bool HwEncoderCapProbe::EncoderOpens(HW_ENCODE_DEVICE device, VIDEO_CODEC codec) {
  if (device == HW_DEVICE_VIDEOTOOLBOX) {
    const uint32_t type = ToolBoxCodecType(codec);
    return type != 0 && HardwareInfoChecker::isHardwareDecoderSupported(type, kProbeWidth, kProbeHeight);
  }
  const char* name = HardwareEncoderName(codec, device);
  if (name == nullptr) return false;
  const AVCodec* encoder = avcodec_find_encoder_by_name(name);
  // Null when this libavcodec was built without the encoder.
  if (encoder == nullptr) return false;

  // A missing driver is an ordinary answer: keep libavcodec quiet about it. The level is
  // process-wide, so probes take turns.
  static std::mutex probeMutex;
  std::lock_guard<std::mutex> lock(probeMutex);
  // Read under the lock: otherwise a second probe could pick up the quiet level of the first and
  // restore that for good.
  const int level = av_log_get_level();
  av_log_set_level(AV_LOG_QUIET);
  const bool opens = OpenAndEncodeOne(encoder);
  av_log_set_level(level);
  return opens;
}

HwEncoderCapMap HwEncoderCapProbe::Probe(const Opener& opens) {
  const Opener open = opens ? opens : Opener(&HwEncoderCapProbe::EncoderOpens);
  HwEncoderCapMap caps;
  for (HW_ENCODE_DEVICE device : {HW_DEVICE_NVENC, HW_DEVICE_AMF, HW_DEVICE_QSV, HW_DEVICE_VIDEOTOOLBOX}) {
    // Indexing creates the entry with its flags false, so a device where nothing opens is still in
    // the map.
    HwEncoderCap& cap = caps[device];
    cap.h264 = open(device, VIDEO_CODEC_H264);
    cap.h265 = open(device, VIDEO_CODEC_H265);
    cap.av1 = open(device, VIDEO_CODEC_AV1);
    cap.prores = open(device, VIDEO_CODEC_PRORES);
  }
  return caps;
}
