// The option operations of EncoderConfig: plain accessors, and the rules that keep the options
// consistent (codec, chroma, quality and bitrate; range, crop, subtitles and audio). Rules that
// are not built yet throw, so a caller never runs on a made-up value.
#include "Encoder/EncoderConfig.h"

#include <algorithm>

#include "Base/BVException.h"
#include "Base/StringUtils.h"
#include "Encoder/EncoderOptionTables.h"

namespace {
[[noreturn]] void NotAvailable(const char* operation) {
  throw BVException(std::string("EncoderConfig::") + operation + " is not available yet", operation, __FILE__,
                    __LINE__);
}
}  // namespace

// Durations and switches.

bool EncoderConfig::HasVideo() { return GetVideoDuration() > 0.0; }

bool EncoderConfig::HasAudio() { return GetAudioDuration() > 0.0; }

TimeKey EncoderConfig::GetVideoDuration() {
  if (video.SubtitleType == 0) return VideoDuration > STextDuration ? VideoDuration : STextDuration;
  if (VideoDuration > 0.0) return VideoDuration;
  if (STextDuration > 0.0) return STextDuration;
  return TimeKey(0.0);
}

TimeKey EncoderConfig::GetAudioDuration() { return AudioDuration; }

std::string EncoderConfig::GetOutputDir() { return dir; }

void EncoderConfig::SetOutputDir(const std::string& value) { dir = value; }

std::string EncoderConfig::GetOutputName() { return name; }

void EncoderConfig::SetOutputName(const std::string& value) { name = value; }

bool EncoderConfig::IsStoryBoard() { return bStoryBoard; }

void EncoderConfig::SetStoryBoard(bool on) { bStoryBoard = on; }

TimeKey EncoderConfig::GetExportRange(TimeKey*, TimeKey*) { NotAvailable("GetExportRange"); }

TimeKey EncoderConfig::ClampExportRangeToSegmentTime() { NotAvailable("ClampExportRangeToSegmentTime"); }

std::string EncoderConfig::GetOutputPath() {
  return JoinPath(dir, name, "/") + MediaFormatExtension(format);
}

bool EncoderConfig::CanSingleAudio() { return HasAudio(); }

void EncoderConfig::SetSingleAudio(bool on) {
  if (HasAudio()) singleAudio = on;
}

bool EncoderConfig::IsSingleAudio() { return HasAudio() && singleAudio; }

bool EncoderConfig::IsPreview() { return preview; }

void EncoderConfig::SetPreview(bool on) { preview = on; }

bool EncoderConfig::ReservedZero() { return false; }

// Container and HDR.

bool EncoderConfig::ResetFormat() { return SetFormat(HasVideo() ? MEDIA_FORMAT_MP4 : MEDIA_FORMAT_MP3); }

bool EncoderConfig::CanHDR() { return HasVideo(); }

bool EncoderConfig::IsHDR() { return HasVideo() && bHDR; }

bool EncoderConfig::SetHDR(bool) { NotAvailable("SetHDR"); }

MEDIA_FORMAT EncoderConfig::GetFormat() { return format; }

bool EncoderConfig::SetFormat(MEDIA_FORMAT value) {
  if (!ListContains(GetFormatList(), value)) return false;
  format = value;
  // A default the new container refuses leaves the old codec.
  if (IsVideoFormat()) SetVideoCodec(DefaultVideoCodecForFormat(*this, value));
  if (FormatAllowsAudio()) SetAudioCodec(DefaultAudioCodecForFormat(value));
  return true;
}

bool EncoderConfig::IsVideoFormat() { return format < MEDIA_FORMAT_MP3; }

bool EncoderConfig::FormatAllowsAudio() { return format < MEDIA_FORMAT_GIF || format > MEDIA_FORMAT_AVIF; }

bool EncoderConfig::IsAnimatedImageFormat() { return format >= MEDIA_FORMAT_GIF && format < MEDIA_FORMAT_MP3; }

// Video options.

bool EncoderConfig::IsSlowMotion() { return slowMotionRatio > 1.0; }

ValueKey EncoderConfig::GetSlowMotionRatio() { return slowMotionRatio; }

void EncoderConfig::SetSlowMotionRatio(ValueKey& ratio) {
  if (ratio <= 1.0) ratio = 1.0;
  slowMotionRatio = ratio;
}

bool EncoderConfig::IsExportVideo() {
  if (!HasAudio() || !FormatAllowsAudio() || IsHDR()) return true;
  return HasVideo() && IsVideoFormat() && video.bExportVideo;
}

bool EncoderConfig::CanSetExportVideo(bool on) { return on == HasVideo(); }

void EncoderConfig::GetCropSize(int& width, int& height) {
  width = video.CropW;
  height = video.CropH;
}

Rational EncoderConfig::GetFramerate() { NotAvailable("GetFramerate"); }

bool EncoderConfig::IsGPUEncodeSupported() {
  if (gpuEncodeDevice == HW_DEVICE_NONE) return false;
  auto found = hwEncoderCaps.find(gpuEncodeDevice);
  if (found == hwEncoderCaps.end()) return false;
  switch (video.codec) {
    case VIDEO_CODEC_H264: return found->second.h264;
    case VIDEO_CODEC_H265: return found->second.h265;
    case VIDEO_CODEC_AV1: return found->second.av1;
    case VIDEO_CODEC_PRORES: return found->second.prores;
    default: return false;
  }
}

bool EncoderConfig::IsUseGPU() { return IsGPUEncodeSupported() && video.UseGPU; }

void EncoderConfig::SetUseGPU(bool on) { video.UseGPU = on; }

HW_ENCODE_DEVICE EncoderConfig::GetGPUEncodeDevice() { return IsUseGPU() ? gpuEncodeDevice : HW_DEVICE_NONE; }

VIDEO_CODEC EncoderConfig::GetVideoCodec() { return video.codec; }

bool EncoderConfig::SetVideoCodec(VIDEO_CODEC) { NotAvailable("SetVideoCodec"); }

EXPORT_CHROMA_FORMAT EncoderConfig::GetChromaFormat() {
  const auto& list = GetChromaFormatList();
  if (ListContains(list, video.chromaformat) || list.empty()) return video.chromaformat;
  return list.front();
}

bool EncoderConfig::SetChromaFormat(EXPORT_CHROMA_FORMAT) { NotAvailable("SetChromaFormat"); }

bool EncoderConfig::IsAlphaSupported() { return video.codec >= VIDEO_CODEC_AV1 && video.codec <= VIDEO_CODEC_PNG; }

bool EncoderConfig::IsAlpha() {
  if (!IsAlphaSupported()) return false;
  if (video.codec == VIDEO_CODEC_PRORES && video.chromaformat != EXPORT_CHROMA_444) return false;
  return video.alpha;
}

void EncoderConfig::SetAlpha(bool on) {
  if (!IsAlphaSupported()) return;
  if (on) video.chromaformat = EXPORT_CHROMA_444;
  video.alpha = on;
}

int EncoderConfig::GetGop() {
  if (video.gop >= 30) return video.gop;
  const ValueKey rate = Framerate.ToValueKey();
  int whole = rate.ToInt();
  if (!(ValueKey(whole) == rate)) ++whole;
  return std::max(30, whole);
}

void EncoderConfig::SetGop(int gop) { video.gop = gop; }

int EncoderConfig::GetQuality() { return video.best ? 5 : video.quality; }

bool EncoderConfig::SetQuality(int) { NotAvailable("SetQuality"); }

PNG_COMPRESSION_LEVEL EncoderConfig::GetPngCompression() { return video.png; }

void EncoderConfig::SetPngCompression(PNG_COMPRESSION_LEVEL level) { video.png = level; }

bool EncoderConfig::IsNotAV1() { return video.codec != VIDEO_CODEC_AV1; }

BITRATE_MODE EncoderConfig::GetBitrateMode() {
  return video.best || video.codec == VIDEO_CODEC_PRORES ? BITRATE_MODE_VBR : video.btmode;
}

bool EncoderConfig::SetBitrateMode(BITRATE_MODE) { NotAvailable("SetBitrateMode"); }

bool EncoderConfig::IsBitrateEditable() { return video.btmode != BITRATE_MODE_VBR && !video.best; }

int EncoderConfig::GetMinBitrate() { return 10000; }

int EncoderConfig::GetMaxBitrate() { NotAvailable("GetMaxBitrate"); }

int EncoderConfig::GetBitrate() { NotAvailable("GetBitrate"); }

bool EncoderConfig::SetBitrate(int bitsPerSecond) {
  if (!IsBitrateEditable()) return false;
  video.bitrate = bitsPerSecond;  // the limits apply when it is read
  return true;
}

bool EncoderConfig::IsBest() { return video.best; }

void EncoderConfig::SetBest(bool on) { video.best = on; }

// Crop and subtitles.

void EncoderConfig::VideoCropSizeRecal(const Rational&, int&, int&) { NotAvailable("VideoCropSizeRecal"); }

void EncoderConfig::VideoCrop(const Rational&, int, int, int, int) { NotAvailable("VideoCrop"); }

bool EncoderConfig::GetVideoCrop(Rational& aspect, int& x, int& y, int& width, int& height) {
  aspect = video.CropAspectRatio;
  x = video.CropX;
  y = video.CropY;
  width = video.CropW;
  height = video.CropH;
  return !(x == 0 && y == 0 && width == Resolution.x.ToInt() && height == Resolution.y.ToInt());
}

bool EncoderConfig::HasSubtitle() { return VideoDuration > 0.0 && STextDuration > 0.0; }

int EncoderConfig::GetSubtitleType() { return HasSubtitle() ? video.SubtitleType : 0; }

void EncoderConfig::SetSubtitleType(int) { NotAvailable("SetSubtitleType"); }

// Audio options.

bool EncoderConfig::CanSetExportAudio() { NotAvailable("CanSetExportAudio"); }

bool EncoderConfig::IsExportAudio() { NotAvailable("IsExportAudio"); }

bool EncoderConfig::SetExportAudio(bool) { NotAvailable("SetExportAudio"); }

bool EncoderConfig::IsCopyModeAvailable() { return audio.copyModeAvailable; }

bool EncoderConfig::IsExportCopyMode() { NotAvailable("IsExportCopyMode"); }

bool EncoderConfig::SetExportCopyMode(bool) { NotAvailable("SetExportCopyMode"); }

AUDIO_CODEC EncoderConfig::GetAudioCodec() { return audio.codec; }

bool EncoderConfig::SetAudioCodec(AUDIO_CODEC) { NotAvailable("SetAudioCodec"); }

int EncoderConfig::GetSampleRate() { return audio.sampleRate; }

bool EncoderConfig::SetSampleRate(int value) {
  if (!ListContains(GetSampleRateList(), value)) return false;
  audio.sampleRate = value;
  return true;
}

int EncoderConfig::GetAudioBitrate() { return audio.bitrate; }

bool EncoderConfig::SetAudioBitrate(int value) {
  if (!ListContains(GetAudioBitrateList(), value)) return false;
  audio.bitrate = value;
  return true;
}

int EncoderConfig::GetChannelLayout() { return audio.channelLayout; }

bool EncoderConfig::SetChannelLayout(int value) {
  if (!ListContains(GetChannelLayoutList(), value)) return false;
  audio.channelLayout = value;
  return true;
}

int EncoderConfig::GetCompressionLevel() { return audio.compressionLev; }

bool EncoderConfig::SetCompressionLevel(int value) {
  if (!ListContains(GetCompressionLevelList(), value)) return false;
  audio.compressionLev = value;
  return true;
}

int EncoderConfig::GetAudioQuality() { return audio.quality; }

bool EncoderConfig::SetAudioQuality(int value) {
  if (!ListContains(GetAudioQualityList(), value)) return false;
  audio.quality = value;
  return true;
}

BITRATE_MODE EncoderConfig::GetAudioBitrateMode() { return audio.btmode; }

int64_t EncoderConfig::EstimateAudioSizeKB() { NotAvailable("EstimateAudioSizeKB"); }
