// The option operations of EncoderConfig: plain accessors, and the rules that keep the options
// consistent (codec, chroma, quality and bitrate; range, crop, subtitles and audio). Every change
// that moves the recommended video bitrate (HDR, codec, chroma, quality, rate control, crop)
// overwrites the stored bitrate with it.
#include "Encoder/EncoderConfig.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "Base/CConfigurations.h"
#include "Base/LogSink.h"
#include "Base/StringUtils.h"
#include "Encoder/EncoderOptionTables.h"
#include "Encoder/EncoderSelection.h"
#include "Encoder/LevelParams.h"
#include "Encoder/StoredEncoderSettings.h"

namespace {

// Bits per second. Callers preset their variables with it before LevelForCodec, so it stays in
// force for an output which that call does not write.
constexpr uint64_t kDefaultLevelBitrate = 50000000;
// In pixels. It is even, so raising a side to it in VideoCropSizeRecal cannot produce an odd size.
// VideoCrop itself only asks for sides above 0.
constexpr int kMinCropSide = 200;

// Level bitrates reach past what an int holds at the top levels; the configuration keeps ints.
int ClampToInt(uint64_t bitsPerSecond) {
  // The comparison comes before the narrowing: 3000000000 gives 2147483647 instead of wrapping to
  // a negative number.
  return bitsPerSecond > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(bitsPerSecond);
}

// The level table's bitrate for the configuration's codec, size, rate, quality, chroma and HDR.
int RecommendedBitrate(EncoderConfig& config) {
  // Works from the options as they stand in config, so a setter has to store its new value before
  // it calls this.
  uint64_t maximum = kDefaultLevelBitrate;
  uint64_t target = kDefaultLevelBitrate;
  LevelForCodec(config, &maximum, &target);
  return ClampToInt(target);
}

// The rate as an exact fraction, so that GetFramerate can hand back 30000/1001 rather than a
// rounded 29.97.
struct StandardRate {
  int numerator;
  int denominator;
};

// Rates such as 24000/1001 and 24 lie only about 0.1 % apart, so both can fall within
// GetFramerate's tolerance; the search there takes the nearest, not the first.
constexpr StandardRate kStandardFrameRates[] = {
    {5, 1},       {15, 2},     {8, 1},     {10, 1},      {12, 1},     {25, 2},      {15000, 1001},
    {15, 1},      {20000, 1001}, {20, 1},  {24000, 1001}, {24, 1},    {25, 1},      {30000, 1001},
    {30, 1},      {48000, 1001}, {48, 1},  {50, 1},      {60000, 1001}, {60, 1},    {100, 1},
    {120000, 1001}, {120, 1},  {240000, 1001}, {240, 1},
};

}  // namespace

// Durations and switches.

bool EncoderConfig::HasVideo() { return GetVideoDuration() > 0.0; }

bool EncoderConfig::HasAudio() { return GetAudioDuration() > 0.0; }

// In milliseconds. With subtitle type 0 the longer of picture and text counts; with another type
// the text only stands in when there is no picture. 10000 of video and 12000 of text give 12000
// for type 0 and 10000 otherwise.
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

// The out parameters, either of which may be null, are timeline positions without slow motion,
// while the returned length is stretched by it: 2000 to 5000 at ratio 2 returns 6000. Without the
// storyboard range it runs from 0 to the longer of video and audio.
TimeKey EncoderConfig::GetExportRange(TimeKey* start, TimeKey* end) {
  TimeKey from(0.0);
  TimeKey to(0.0);
  if (bStoryBoard) {
    from = StoryboardStart;
    to = StoryboardEnd;
  } else {
    const TimeKey videoDuration = GetVideoDuration();
    const TimeKey audioDuration = GetAudioDuration();
    to = videoDuration > audioDuration ? videoDuration : audioDuration;
  }
  if (start) *start = from;
  if (end) *end = to;
  return TimeKey((to - from) * slowMotionRatio);
}

// The setting is in minutes, and 0, a negative value or a null service means no limit. The limit
// applies to the length after slow motion: with 5 the limit is 300000 ms, so a 200000 ms range at
// ratio 2 comes back as 300000.
TimeKey EncoderConfig::ClampExportRangeToSegmentTime() {
  const int64_t minutes = configService ? configService->GetInt("EncodeSegmentTime", 0) : 0;
  const int64_t limitMs = minutes * 60000;
  const TimeKey range = GetExportRange();
  if (limitMs <= 0 || range <= static_cast<double>(limitMs)) return range;
  return TimeKey(static_cast<double>(limitMs));
}

std::string EncoderConfig::GetOutputPath() {
  return JoinPath(dir, name, "/") + MediaFormatExtension(format);
}

bool EncoderConfig::CanSingleAudio() { return HasAudio(); }

// Without audio the request is dropped and the stored flag stays as it was; IsSingleAudio masks
// the flag in the same way when reading.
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

bool EncoderConfig::SetHDR(bool on) {
  const MEDIA_FORMAT container = format;
  const VIDEO_CODEC codec = video.codec;
  // Switching off is refused under the same conditions as switching on: there must be video and a
  // container below MEDIA_FORMAT_MP3.
  if (!CanHDR() || container >= MEDIA_FORMAT_MP3) return false;
  if (on && !bHDR) video.bExportVideo = true;
  // Has to be set before SetFormat and RecommendedBitrate, because both take the HDR state from
  // the configuration when they choose the default codec and the bitrate.
  bHDR = on;
  if (on) {
    // A container that cannot carry HDR is replaced within its own group: one below
    // MEDIA_FORMAT_GIF becomes MP4, an animated image becomes AVIF.
    if (!ListContains(HdrMediaFormats(), container)) {
      SetFormat(container < MEDIA_FORMAT_GIF ? MEDIA_FORMAT_MP4 : MEDIA_FORMAT_AVIF);
    } else if (!ListContains(HdrVideoCodecs(), codec)) {
      // The same container again brings its HDR default codec (H.265 for MP4).
      SetFormat(container);
    }
  }
  // Still needed after the branches above: when HDR goes off, or container and codec already suit
  // it, no SetFormat call has refreshed the bitrate.
  video.bitrate = RecommendedBitrate(*this);
  return true;
}

MEDIA_FORMAT EncoderConfig::GetFormat() { return format; }

// A true result means that the container was accepted; it does not tell whether the default codecs
// were taken. A refused container changes nothing.
bool EncoderConfig::SetFormat(MEDIA_FORMAT value) {
  if (!ListContains(GetFormatList(), value)) return false;
  // Stored first because IsVideoFormat and FormatAllowsAudio below read the member, not the
  // argument.
  format = value;
  // A default the new container refuses leaves the old codec.
  if (IsVideoFormat()) SetVideoCodec(DefaultVideoCodecForFormat(*this, value));
  if (FormatAllowsAudio()) SetAudioCodec(DefaultAudioCodecForFormat(value));
  return true;
}

// The container groups rest on the order of MEDIA_FORMAT: below GIF video with audio, GIF to AVIF
// images without audio, MP3 and above audio without video. A new enumerator has to be placed
// inside its group, or this and the next two tests misjudge it.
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

// The stored switch counts only when there is audio, the container takes it and HDR is off; in the
// other cases the answer is true whatever the switch says. With audio and no HDR, an MP3 container
// gives false.
bool EncoderConfig::IsExportVideo() {
  if (!HasAudio() || !FormatAllowsAudio() || IsHDR()) return true;
  return HasVideo() && IsVideoFormat() && video.bExportVideo;
}

bool EncoderConfig::CanSetExportVideo(bool on) { return on == HasVideo(); }

void EncoderConfig::GetCropSize(int& width, int& height) {
  width = video.CropW;
  height = video.CropH;
}

Rational EncoderConfig::GetFramerate() {
  // A rate that is invalid or not above 0 goes back unchanged, without a search for a standard
  // one.
  if (!Framerate.IsValid() || !(Framerate.ToValueKey().Value() > 0.0)) return Framerate;
  const double rate = Framerate.ToValueKey().Value();
  // Starts at 0.1 % of the rate, at least 0.001, and shrinks to the best distance found. For 24 it
  // is 0.024: 24000/1001 at distance 0.02398 matches first, then 24 at distance 0 replaces it.
  double tolerance = 0.001 * std::max(1.0, rate);
  const StandardRate* nearest = nullptr;
  for (const StandardRate& standard : kStandardFrameRates) {
    const double distance = std::fabs(rate - static_cast<double>(standard.numerator) / standard.denominator);
    if (distance < tolerance) {
      nearest = &standard;
      tolerance = distance;
    }
  }
  if (nearest) return Rational(nearest->numerator, nearest->denominator);
  // No standard rate is close enough, as for 18, so the fraction is built from the value itself.
  return Rational(rate);
}

// The answer belongs to the current codec and can change with SetVideoCodec. A device without an
// entry in the capability map counts as unable to encode.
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

// UseGPU is kept as a wish and masked on reading, so it survives a spell with a codec the device
// cannot encode.
bool EncoderConfig::IsUseGPU() { return IsGPUEncodeSupported() && video.UseGPU; }

void EncoderConfig::SetUseGPU(bool on) { video.UseGPU = on; }

HW_ENCODE_DEVICE EncoderConfig::GetGPUEncodeDevice() { return IsUseGPU() ? gpuEncodeDevice : HW_DEVICE_NONE; }

VIDEO_CODEC EncoderConfig::GetVideoCodec() { return video.codec; }

bool EncoderConfig::SetVideoCodec(VIDEO_CODEC codec) {
  if (!ListContains(GetVideoCodecList(), codec)) return false;
  // Has to come before the chroma list is fetched, since that list depends on the codec. The first
  // entry then replaces the earlier chroma choice, and SetChromaFormat refreshes the bitrate along
  // the way.
  video.codec = codec;
  // A copy: the reference is to the list of the codec at hand, which a setter could change.
  const std::vector<EXPORT_CHROMA_FORMAT> chromas = GetChromaFormatList();
  if (!chromas.empty()) SetChromaFormat(chromas.front());
  return true;
}

// A stored chroma format that the current list lacks reads as the list's first entry; the stored
// value is not changed.
EXPORT_CHROMA_FORMAT EncoderConfig::GetChromaFormat() {
  const auto& list = GetChromaFormatList();
  if (ListContains(list, video.chromaformat) || list.empty()) return video.chromaformat;
  return list.front();
}

bool EncoderConfig::SetChromaFormat(EXPORT_CHROMA_FORMAT chroma) {
  if (!ListContains(GetChromaFormatList(), chroma)) return false;
  video.chromaformat = chroma;
  video.bitrate = RecommendedBitrate(*this);
  return true;
}

// A range test on the enumerators: a codec inserted between AV1 and PNG would count as supporting
// alpha.
bool EncoderConfig::IsAlphaSupported() { return video.codec >= VIDEO_CODEC_AV1 && video.codec <= VIDEO_CODEC_PNG; }

bool EncoderConfig::IsAlpha() {
  if (!IsAlphaSupported()) return false;
  if (video.codec == VIDEO_CODEC_PRORES && video.chromaformat != EXPORT_CHROMA_444) return false;
  return video.alpha;
}

void EncoderConfig::SetAlpha(bool on) {
  if (!IsAlphaSupported()) return;
  // Alpha brings 4:4:4 along, which IsAlpha demands for ProRes. Switching alpha off leaves the
  // chroma format at 4:4:4.
  if (on) video.chromaformat = EXPORT_CHROMA_444;
  video.alpha = on;
}

// A stored value below 30 means one second of frames, a fractional rate being moved up to a whole
// number, but never fewer than 30: 25 fps gives 30, 50 fps gives 50. It uses the stored Framerate,
// not the standard rate from GetFramerate.
int EncoderConfig::GetGop() {
  if (video.gop >= 30) return video.gop;
  const ValueKey rate = Framerate.ToValueKey();
  int whole = rate.ToInt();
  if (!(ValueKey(whole) == rate)) ++whole;
  return std::max(30, whole);
}

void EncoderConfig::SetGop(int gop) { video.gop = gop; }

int EncoderConfig::GetQuality() { return video.best ? 5 : video.quality; }

bool EncoderConfig::SetQuality(int quality) {
  if (!ListContains(GetQualityList(), quality)) return false;
  video.quality = quality;
  video.bitrate = RecommendedBitrate(*this);
  return true;
}

PNG_COMPRESSION_LEVEL EncoderConfig::GetPngCompression() { return video.png; }

void EncoderConfig::SetPngCompression(PNG_COMPRESSION_LEVEL level) { video.png = level; }

bool EncoderConfig::IsNotAV1() { return video.codec != VIDEO_CODEC_AV1; }

// Best quality and ProRes read as VBR while the stored mode is kept for when neither applies.
BITRATE_MODE EncoderConfig::GetBitrateMode() {
  return video.best || video.codec == VIDEO_CODEC_PRORES ? BITRATE_MODE_VBR : video.btmode;
}

bool EncoderConfig::SetBitrateMode(BITRATE_MODE mode) {
  if (mode > BITRATE_MODE_ABR) return false;
  video.btmode = mode;
  video.bitrate = RecommendedBitrate(*this);
  return true;
}

bool EncoderConfig::IsBitrateEditable() { return video.btmode != BITRATE_MODE_VBR && !video.best; }

int EncoderConfig::GetMinBitrate() { return 10000; }

int EncoderConfig::GetMaxBitrate() {
  uint64_t maximum = kDefaultLevelBitrate;
  LevelForCodec(*this, &maximum, nullptr);
  // Halved before the clamp, while the value still has 64 bits: 80000000 becomes 40000000, and
  // 6000000000 still ends at INT_MAX.
  if (GetBitrateMode() == BITRATE_MODE_ABR) maximum /= 2;
  return ClampToInt(maximum);
}

int EncoderConfig::GetBitrate() {
  // With best on, the recommendation is worked out on each read and the stored bitrate is left
  // alone. The limits below apply to both: a stored 5000 reads as 10000.
  const int bitrate = video.best ? RecommendedBitrate(*this) : video.bitrate;
  const int maximum = GetMaxBitrate();
  if (bitrate > maximum) return maximum;
  if (bitrate < GetMinBitrate()) return GetMinBitrate();
  return bitrate;
}

bool EncoderConfig::SetBitrate(int bitsPerSecond) {
  if (!IsBitrateEditable()) return false;
  video.bitrate = bitsPerSecond;  // the limits apply when it is read
  return true;
}

bool EncoderConfig::IsBest() { return video.best; }

// Stored quality, rate mode and bitrate stay untouched; their getters substitute other values
// while this is on, so switching it off brings the user's choices back.
void EncoderConfig::SetBest(bool on) { video.best = on; }

// Crop and subtitles.

void EncoderConfig::VideoCropSizeRecal(const Rational& aspect, int& width, int& height) {
  // Only the side below 1 is replaced: 0x720 continues as 200x720.
  if (width < 1 || height < 1) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "VideoCropSizeRecal got invalid size w(%d), h(%d), use 200x200 instead.",
             width, height);
    if (width < 1) width = kMinCropSide;
    if (height < 1) height = kMinCropSide;
  }
  // A positive exact value below a thousandth has a zero numerator; it fits like no aspect.
  if (!aspect.IsPositive() || aspect.Numerator() < 1 || aspect.Denominator() < 1) {
    // Without an aspect each side is rounded down to an even number on its own and then raised to
    // the minimum: 1921x101 becomes 1920x200.
    width = std::max(width - width % 2, kMinCropSide);
    height = std::max(height - height % 2, kMinCropSide);
    return;
  }

  // 64-bit steps: a large aspect term times k must not wrap.
  const long long g = Gcd(aspect.Numerator(), aspect.Denominator());
  // In lowest terms, multiples of a and b reach every whole size with the exact ratio. Unreduced,
  // 1920:1080 would move in steps of 1920 pixels where 16:9 moves in steps of 16.
  const long long a = aspect.Numerator() / g;
  const long long b = aspect.Denominator() / g;
  // The largest multiple that fits the given size. For 1000x500 at 16:9 it is min(62, 55) = 55, or
  // 880x495; the odd height then takes it down to 54, or 864x486.
  long long k = std::min(width / a, height / b);
  long long w = a * k;
  long long h = b * k;
  while (k > 0 && (w % 2 != 0 || h % 2 != 0)) {
    --k;
    w = a * k;
    h = b * k;
  }
  // The minimum outranks the given size, so the result can be larger than asked: 300x100 at 16:9
  // shrinks to 160x90 and then grows to 384x216, passing 368x207 for its odd height. Whether it
  // fits the picture is checked in VideoCrop.
  while (w < kMinCropSide || h < kMinCropSide || w % 2 != 0 || h % 2 != 0) {
    ++k;
    w = a * k;
    h = b * k;
  }
  width = static_cast<int>(std::min<long long>(w, INT_MAX));
  height = static_cast<int>(std::min<long long>(h, INT_MAX));
  // This check only logs; the caller gets the size either way. A side cut to INT_MAX just above is
  // one way to lose the ratio.
  if (ValueKey(static_cast<double>(width) / height) != aspect.ToValueKey()) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Timeline cropping size recalculate error: w(%d), h(%d), aspect(%d:%d).",
             width, height, aspect.Numerator(), aspect.Denominator());
  }
}

void EncoderConfig::VideoCrop(const Rational& aspect, int x, int y, int width, int height) {
  // An aspect that is not positive imposes no shape. Both refusals in this method throw before
  // anything is stored, so the previous crop stays in force.
  if (aspect.IsPositive() && ValueKey(static_cast<double>(width) / height) != aspect.ToValueKey()) {
    LogPrint(LOG_ERR, __FILE__, __LINE__,
             "Encoder VideoCrop with invalid params: w(%d), h(%d) can't fit the aspect ratio(%d:%d)", width, height,
             aspect.Numerator(), aspect.Denominator());
    throw std::runtime_error("Encoder VideoCrop with invalid params.");
  }
  // The rectangle is measured in pixels of Resolution and may touch its edge: x 100 with width
  // 1820 fits 1920. The sums are taken in 64 bits, as an int could wrap and slip under the limit.
  const int projW = Resolution.x.ToInt();
  const int projH = Resolution.y.ToInt();
  // An empty rectangle is refused too: the encoder cannot open a picture without pixels.
  if (x >= 0 && y >= 0 && width > 0 && height > 0 && static_cast<int64_t>(x) + width <= projW &&
      static_cast<int64_t>(y) + height <= projH) {
    video.CropAspectRatio = aspect;
    video.CropX = x;
    video.CropY = y;
    video.CropW = width;
    video.CropH = height;
    // Comes after the crop fields are stored, because the recommendation depends on the new size.
    video.bitrate = RecommendedBitrate(*this);
    return;
  }
  LogPrint(LOG_ERR, __FILE__, __LINE__,
           "Encoder VideoCrop cross the border: x(%d), y(%d), w(%d), h(%d), projW(%d), projH(%d)", x, y, width, height,
           projW, projH);
  throw std::runtime_error("Encoder VideoCrop with invalid params.");
}

// The outputs are filled whatever the result; false means that the rectangle covers the whole
// Resolution.
bool EncoderConfig::GetVideoCrop(Rational& aspect, int& x, int& y, int& width, int& height) {
  aspect = video.CropAspectRatio;
  x = video.CropX;
  y = video.CropY;
  width = video.CropW;
  height = video.CropH;
  return !(x == 0 && y == 0 && width == Resolution.x.ToInt() && height == Resolution.y.ToInt());
}

// Tests the raw VideoDuration, since GetVideoDuration would also count the text: with text alone
// there is no picture to put subtitles on, and the type reads as 0.
bool EncoderConfig::HasSubtitle() { return VideoDuration > 0.0 && STextDuration > 0.0; }

int EncoderConfig::GetSubtitleType() { return HasSubtitle() ? video.SubtitleType : 0; }

void EncoderConfig::SetSubtitleType(int type) {
  if (!HasSubtitle()) return;
  const bool hadVideo = HasVideo();
  video.SubtitleType = type;
  if (HasVideo() != hadVideo) RestoreStoredSettings(*this);
}

// Audio options.

bool EncoderConfig::CanSetExportAudio() {
  // There is a choice only where video could be exported without the audio; an audio container
  // gives false.
  return HasAudio() && FormatAllowsAudio() && HasVideo() && IsVideoFormat();
}

bool EncoderConfig::IsExportAudio() {
  // Without video, or in an audio container, the bExportAudio switch is not consulted. Otherwise
  // it counts, and so does the range: audio of 4000 ms is left out when the storyboard starts at
  // 5000.
  if (!HasVideo() || !IsVideoFormat()) return true;
  if (!HasAudio() || !FormatAllowsAudio() || !audio.bExportAudio) return false;
  // With a range, the audio has to reach into it.
  return !bStoryBoard || AudioDuration > StoryboardStart;
}

bool EncoderConfig::SetExportAudio(bool on) {
  if (!CanSetExportAudio()) return false;
  audio.bExportAudio = on;
  return true;
}

bool EncoderConfig::IsCopyModeAvailable() { return audio.copyModeAvailable; }

bool EncoderConfig::IsExportCopyMode() { return audio.copyModeAvailable && audio.ExportCopyMode; }

bool EncoderConfig::SetExportCopyMode(bool on) {
  if (!audio.copyModeAvailable) return false;
  audio.ExportCopyMode = on;
  return true;
}

AUDIO_CODEC EncoderConfig::GetAudioCodec() { return audio.codec; }

bool EncoderConfig::SetAudioCodec(AUDIO_CODEC codec) {
  if (!ListContains(GetAudioCodecList(), codec)) return false;
  audio.codec = codec;
  // Fallbacks are stored even where the new codec's list lacks them (AAC has no bitrate list).
  if (!ListContains(GetSampleRateList(), audio.sampleRate)) audio.sampleRate = 48000;
  if (!ListContains(GetAudioBitrateList(), audio.bitrate)) audio.bitrate = 256000;
  if (!ListContains(GetChannelLayoutList(), audio.channelLayout)) audio.channelLayout = kChannelLayoutStereo;
  if (!ListContains(GetAudioQualityList(), audio.quality)) audio.quality = 9;
  if (!ListContains(GetCompressionLevelList(), audio.compressionLev)) audio.compressionLev = 8;
  // The rate mode follows from the codec and has no setter of its own here: the CBR that
  // AudioSettings starts with turns into VBR once AAC is set.
  switch (codec) {
    case AUDIO_CODEC_MP3:
    case AUDIO_CODEC_WAV:
    case AUDIO_CODEC_AC3: audio.btmode = BITRATE_MODE_CBR; return true;
    case AUDIO_CODEC_AAC:
    case AUDIO_CODEC_FLAC:
    case AUDIO_CODEC_OPUS:
    case AUDIO_CODEC_ALAC: audio.btmode = BITRATE_MODE_VBR; return true;
    default: return false;
  }
}

int EncoderConfig::GetSampleRate() { return audio.sampleRate; }

// Like the audio setters after it, this takes only values from the current codec's list, so the
// codec has to be chosen first. A refused value leaves the old one.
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

int64_t EncoderConfig::EstimateAudioSizeKB() {
  // The length after slow motion, from milliseconds to seconds.
  const double seconds = GetExportRange().Value() / 1000.0;
  AVChannelLayout layout{};
  int channels = 0;
  // The step through uint32_t keeps a negative int from spreading its sign into the upper half of
  // the 64-bit mask. If FFmpeg rejects the mask, channels stays 0 and the uncompressed and
  // lossless estimates come out as 0.
  if (av_channel_layout_from_mask(&layout, static_cast<uint64_t>(static_cast<uint32_t>(audio.channelLayout))) == 0)
    channels = layout.nb_channels;
  av_channel_layout_uninit(&layout);

  double kib = 0.0;
  switch (audio.codec) {
    case AUDIO_CODEC_WAV: {
      int sampleFormat = AV_SAMPLE_FMT_NONE;
      // Called for the sample format it writes; the returned name is not needed here.
      AudioEncoderNameForCodec(*this, &sampleFormat);
      const int bytesPerSample =
          sampleFormat == AV_SAMPLE_FMT_NONE ? 0 : av_get_bytes_per_sample(static_cast<AVSampleFormat>(sampleFormat));
      // 60 s at 48000 Hz, 2 channels and 2 bytes per sample give 11520000 bytes, or 11250 KB.
      kib = seconds * audio.sampleRate * channels * bytesPerSample / 1024.0;
      break;
    }
    case AUDIO_CODEC_FLAC:
    // Assumes 2 bytes per sample and 60 % of the uncompressed size: the same 60 s give 6750 KB.
    case AUDIO_CODEC_ALAC: kib = seconds * audio.sampleRate * channels * 2 * 0.6 / 1024.0; break;
    case AUDIO_CODEC_MP3:
    case AUDIO_CODEC_AAC:
    case AUDIO_CODEC_OPUS:
    // Depends on bitrate and length alone: 256000 bits per second for 60 s give 1875 KB.
    case AUDIO_CODEC_AC3: kib = static_cast<double>(audio.bitrate) * seconds / 8.0 / 1024.0; break;
    default: return 0;
  }
  return static_cast<int64_t>(kib);
}
