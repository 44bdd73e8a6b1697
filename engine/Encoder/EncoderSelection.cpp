/*
 * Turns the configuration's codec, device, chroma, HDR and alpha choices into what libavcodec
 * needs: encoder names, a pixel format and a sample format. Video names are only listed as
 * candidates, without asking FFmpeg whether they exist, whereas the audio path looks its encoder
 * up in the registry and reads the formats it accepts. The video pixel format depends on whether
 * the encoder is a hardware one, so it has to be settled again if a hardware candidate gives way
 * to a software one.
 */
#include "Encoder/EncoderSelection.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "Base/LogSink.h"
#include "Decoder/FFmpegDecoder/Frame/FFmpegPixelFormat.h"
#include "Encoder/EncoderConfig.h"
#include "Encoder/Video/VideoEncoder.h"

const char* HardwareEncoderName(VIDEO_CODEC codec, HW_ENCODE_DEVICE device) {
  // Keeps the slot below within 0 to 3. The three name arrays follow the order of
  // HW_ENCODE_DEVICE: AMF is 2, so its slot is 1 and H.265 gives "hevc_amf". A new device needs a
  // wider bound and an entry in each array.
  if (device < HW_DEVICE_NVENC || device > HW_DEVICE_VIDEOTOOLBOX) return nullptr;
  static const char* const kH264[] = {"h264_nvenc", "h264_amf", "h264_qsv", "h264_videotoolbox"};
  static const char* const kH265[] = {"hevc_nvenc", "hevc_amf", "hevc_qsv", "hevc_videotoolbox"};
  static const char* const kAV1[] = {"av1_nvenc", "av1_amf", "av1_qsv", "av1_videotoolbox"};
  const int slot = device - HW_DEVICE_NVENC;
  switch (codec) {
    case VIDEO_CODEC_H264: return kH264[slot];
    case VIDEO_CODEC_H265: return kH265[slot];
    case VIDEO_CODEC_AV1: return kAV1[slot];
    case VIDEO_CODEC_PRORES: return device == HW_DEVICE_VIDEOTOOLBOX ? "prores_videotoolbox" : nullptr;
    default: return nullptr;
  }
}

namespace {

std::vector<std::string> SoftwareEncoderNames(VIDEO_CODEC codec) {
  switch (codec) {
    case VIDEO_CODEC_H264: return {"libx264"};
    case VIDEO_CODEC_H265: return {"libx265"};
    // Several names mean alternatives in order of preference; the caller goes on to the next when
    // one cannot be used.
    case VIDEO_CODEC_AV1: return {"libsvtav1", "librav1e", "libaom-av1"};
    case VIDEO_CODEC_PRORES: return {"prores_ks", "prores"};
    case VIDEO_CODEC_VP9: return {"libvpx-vp9"};
    case VIDEO_CODEC_GIF: return {"gif"};
    case VIDEO_CODEC_WEBP: return {"libwebp_anim"};
    case VIDEO_CODEC_PNG: return {"apng"};
    default: return {};
  }
}

}  // namespace

std::vector<std::string> EncoderNameForCodec(EncoderConfig& config) {
  const VIDEO_CODEC codec = config.GetVideoCodec();
  std::vector<std::string> names;
  if (config.IsUseGPU()) {
    // A null name adds nothing, so ProRes with NVENC yields just the software encoders, while
    // H.265 with NVENC yields "hevc_nvenc" and then "libx265".
    if (const char* hardware = HardwareEncoderName(codec, config.GetGPUEncodeDevice())) names.emplace_back(hardware);
  }
  for (auto& name : SoftwareEncoderNames(codec)) names.push_back(std::move(name));
  return names;
}

ImagePixelFormat EncoderImageFormat(EncoderConfig& config, bool hardware) {
  const VIDEO_CODEC codec = config.GetVideoCodec();
  // AVIF and ProRes are ten bit even without HDR.
  const bool tenBit = config.IsHDR() || config.GetFormat() == MEDIA_FORMAT_AVIF || codec == VIDEO_CODEC_PRORES;
  bool alpha = config.IsAlpha();
  // No AV1 encoder here takes an alpha format; libvpx-vp9 takes alpha only as yuva420p.
  if (codec == VIDEO_CODEC_AV1) alpha = false;
  // Must come before the chroma switch: VP9 with alpha ignores the chosen chroma and the ten-bit
  // flag alike.
  if (codec == VIDEO_CODEC_VP9 && alpha) return PIXEL_FORMAT_YUVA420P;

  // WebP and PNG also skip the chroma choice and stay at eight bits per channel, with HDR on or
  // off.
  if (codec == VIDEO_CODEC_WEBP) return alpha ? PIXEL_FORMAT_YUVA420P : PIXEL_FORMAT_YUV420P;
  if (codec == VIDEO_CODEC_PNG) return alpha ? PIXEL_FORMAT_RGBA : PIXEL_FORMAT_RGB24;
  switch (config.GetChromaFormat()) {
    case EXPORT_CHROMA_420:
      if (alpha) return tenBit ? PIXEL_FORMAT_YUVA420P10 : PIXEL_FORMAT_YUVA420P;
      // The one place where hardware changes the answer. An HDR H.265 export at 4:2:0 gives P010
      // here and YUV420P10 in software.
      if (hardware) return tenBit ? PIXEL_FORMAT_P010 : PIXEL_FORMAT_NV12;
      return tenBit ? PIXEL_FORMAT_YUV420P10 : PIXEL_FORMAT_YUV420P;
    case EXPORT_CHROMA_422:
      if (alpha) return tenBit ? PIXEL_FORMAT_YUVA422P10 : PIXEL_FORMAT_YUVA422P;
      return tenBit ? PIXEL_FORMAT_YUV422P10 : PIXEL_FORMAT_YUV422P;
    case EXPORT_CHROMA_444:
      if (alpha) return tenBit ? PIXEL_FORMAT_YUVA444P10 : PIXEL_FORMAT_YUVA444P;
      return tenBit ? PIXEL_FORMAT_YUV444P10 : PIXEL_FORMAT_YUV444P;
    default:
      if (alpha) return PIXEL_FORMAT_YUVA420P;
      return tenBit ? PIXEL_FORMAT_YUV420P10 : PIXEL_FORMAT_YUV420P;
  }
}

int EncoderPixelFormat(EncoderConfig& config, bool hardware) {
  return ImagePixelFormatToAVPixelFormat(EncoderImageFormat(config, hardware));
}

PairF EncodedPictureSize(IEncoderConfig& config, const PairF& size) {
  auto* concrete = dynamic_cast<EncoderConfig*>(&config);
  // Another implementation of the interface, or a size that is not positive, comes back unchanged.
  // Otherwise 1921 by 1081 at 4:2:0 becomes 1920 by 1080.
  if (concrete == nullptr || !(size.x > 0) || !(size.y > 0)) return size;
  int width = size.x.ToInt();
  int height = size.y.ToInt();
  // Hardware encoders take the same chroma, semi-planar: the software format decides the size.
  VideoEncoder::FitSizeToChroma(EncoderPixelFormat(*concrete, false), width, height);
  return PairF(static_cast<double>(width), static_cast<double>(height));
}

int AudioCodecId(AUDIO_CODEC codec) {
  switch (codec) {
    case AUDIO_CODEC_MP3: return AV_CODEC_ID_MP3;
    case AUDIO_CODEC_AAC: return AV_CODEC_ID_AAC;
    // WAV output is always 16-bit little-endian PCM.
    case AUDIO_CODEC_WAV: return AV_CODEC_ID_PCM_S16LE;
    case AUDIO_CODEC_FLAC: return AV_CODEC_ID_FLAC;
    case AUDIO_CODEC_OPUS: return AV_CODEC_ID_OPUS;
    case AUDIO_CODEC_ALAC: return AV_CODEC_ID_ALAC;
    case AUDIO_CODEC_AC3: return AV_CODEC_ID_AC3;
    default: return AV_CODEC_ID_NONE;
  }
}

std::string AudioEncoderNameForCodec(EncoderConfig& config, int* sampleFormat) {
  const auto id = static_cast<AVCodecID>(AudioCodecId(config.GetAudioCodec()));
  if (id == AV_CODEC_ID_NONE) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "AudioCodec: Invalid codec mapping for current configuration.");
    return {};
  }
  const AVCodec* encoder = nullptr;
  // libfdk_aac is optional in FFmpeg builds; when it is absent, the lookup by ID below finds the
  // default AAC encoder.
  if (id == AV_CODEC_ID_AAC) encoder = avcodec_find_encoder_by_name("libfdk_aac");
  if (!encoder) encoder = avcodec_find_encoder(id);
  if (!encoder) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "AudioCodec: No encoder found for codec ID %d", static_cast<int>(id));
    return {};
  }

  // Our preference decides, not the encoder's order; planar float first, which needs no conversion
  // from the decoder's usual output.
  static const AVSampleFormat kPreferred[] = {AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_FLT,  AV_SAMPLE_FMT_S32P,
                                              AV_SAMPLE_FMT_S32,  AV_SAMPLE_FMT_S16P, AV_SAMPLE_FMT_S16};
  int chosen = AV_SAMPLE_FMT_NONE;
  // Failures above this line leave the caller's value alone; from here on a failure leaves -1. The
  // pointer may be null when only the name is wanted.
  if (sampleFormat) *sampleFormat = AV_SAMPLE_FMT_NONE;
  if (const AVSampleFormat* formats = encoder->sample_fmts) {
    // Preference is the outer loop, so an encoder listing S16 before FLTP still gets FLTP. The
    // list ends with AV_SAMPLE_FMT_NONE.
    for (AVSampleFormat preferred : kPreferred) {
      for (const AVSampleFormat* format = formats; *format != AV_SAMPLE_FMT_NONE; ++format) {
        if (*format == preferred) {
          chosen = preferred;
          break;
        }
      }
      if (chosen != AV_SAMPLE_FMT_NONE) break;
    }
    // The encoder takes none of the six, so its own first format is used. An empty list puts the
    // terminator, -1, here, and the check below rejects it just like a missing list.
    if (chosen == AV_SAMPLE_FMT_NONE) chosen = formats[0];
  }
  if (chosen < 0) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "AudioCodec: %s has no valid sample formats supported.", encoder->name);
    return {};
  }
  if (sampleFormat) *sampleFormat = chosen;
  return encoder->name;
}
