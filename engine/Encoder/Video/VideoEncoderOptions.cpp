// How one candidate encoder's codec context, options and output stream colour are filled.
#include <algorithm>
#include <cctype>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/mastering_display_metadata.h>
}

#include "Base/ValueKey.h"
#include "Encoder/EncoderConfig.h"
#include "Encoder/EncoderSpeedPreset.h"
#include "Encoder/LevelParams.h"
#include "Encoder/Video/ContentLightMetadata.h"
#include "Encoder/Video/DisplayP3.h"
#include "Encoder/Video/VideoEncoder.h"
#include "OpenGL/GLDevice/MacOSColorParameter.h"

namespace {

bool Has(const std::string& lowerName, const char* part) { return lowerName.find(part) != std::string::npos; }

void Set(std::map<std::string, std::string>& options, const std::string& key, const std::string& value) {
  options.emplace(key, value);  // the first value set wins
}

void Set(std::map<std::string, std::string>& options, const std::string& key, int value) {
  options.emplace(key, std::to_string(value));
}

struct WebpRow {
  int qscale;
  int method;
};

WebpRow WebpForQuality(bool best, int quality) {
  if (best) return {100, 5};
  switch (quality) {
    case 1: return {65, 4};
    case 2: return {75, 4};
    case 3: return {85, 5};
    case 4: return {92, 6};
    case 5: return {95, 6};
    default: return {85, 5};
  }
}

void ApngForLevel(int level, int& compression, int& pred) {
  static const int kTable[5][2] = {{0, 0}, {2, 1}, {4, 2}, {6, 4}, {9, 4}};
  if (level >= 0 && level < 5) {
    compression = kTable[level][0];
    pred = kTable[level][1];
  } else {
    compression = 4;
    pred = 2;
  }
}

// x264 holds every picture of its rate-control lookahead (with its quarter-size copies, some 27 MB
// a picture at 3840x2160, measured): at 4K the presets' 40 to 60 pictures are a gigabyte and more.
// Above a budget of picture bytes the lookahead is shortened: 10 pictures at 4K (270 MB less than
// 20) cost 0.03 dB against the source, 5 cost 0.17 dB. 1080p keeps the medium preset's 40, 1440p
// gets 24. Pictures above 1440p get a smaller budget, 8 at 4K (52 MB less than 10, 0.04 dB):
// there the interpolation's tensors and canvases take the room.
constexpr int64_t kLookaheadBudgetBytes = 128LL << 20;
constexpr int64_t kLargePictureBytes = 2560LL * 1440 * 3 / 2;
constexpr int64_t kLargeLookaheadBudgetBytes = 100LL << 20;
constexpr int kFewestLargeLookahead = 8;

int X264PresetLookahead(const std::string& preset) {
  static const std::map<std::string, int> kDepths = {
      {"ultrafast", 0}, {"superfast", 0}, {"veryfast", 10}, {"faster", 20},  {"fast", 30},
      {"medium", 40},   {"slow", 50},     {"slower", 60},   {"veryslow", 60}, {"placebo", 60}};
  auto found = kDepths.find(preset);
  return found != kDepths.end() ? found->second : 40;
}

// The lookahead that keeps pictures of pictureBytes within budgetBytes (fewest at least), or -1
// when the preset's depth fits.
int LookaheadWithin(int64_t budgetBytes, int64_t pictureBytes, int presetDepth, int fewest = 10) {
  if (pictureBytes <= 0) return -1;
  const int64_t fits = std::max<int64_t>(budgetBytes / pictureBytes, fewest);
  return fits < presetDepth ? static_cast<int>(fits) : -1;
}

// The lookahead for a libx264 picture of width x height, or -1 to leave the preset's.
int X264Lookahead(const std::string& preset, int width, int height) {
  const int64_t pictureBytes = static_cast<int64_t>(width) * height * 3 / 2;
  if (pictureBytes > kLargePictureBytes) {
    return LookaheadWithin(kLargeLookaheadBudgetBytes, pictureBytes, X264PresetLookahead(preset), kFewestLargeLookahead);
  }
  return LookaheadWithin(kLookaheadBudgetBytes, pictureBytes, X264PresetLookahead(preset));
}

// x265 likewise holds every lookahead picture, with its quarter-size planes and costs, in its
// own sample size: some 15 MB a 1920x1080 picture at 10 bits (300 MB for the preset's 20), twice
// an 8-bit one, measured. Above a budget of picture bytes the lookahead is shortened; 8-bit
// pictures up to 1080p keep their preset's depth.
constexpr int64_t kX265LookaheadBudgetBytes = 80LL << 20;

int X265PresetLookahead(const std::string& preset) {
  static const std::map<std::string, int> kDepths = {
      {"ultrafast", 5}, {"superfast", 10}, {"veryfast", 15}, {"faster", 15},  {"fast", 15},
      {"medium", 20},   {"slow", 25},      {"slower", 40},   {"veryslow", 40}, {"placebo", 60}};
  auto found = kDepths.find(preset);
  return found != kDepths.end() ? found->second : 20;
}

// The lookahead for a libx265 picture of that size and pixel format, or -1 to leave the preset's.
int X265Lookahead(const std::string& preset, int width, int height, AVPixelFormat format) {
  return LookaheadWithin(kX265LookaheadBudgetBytes, av_image_get_buffer_size(format, width, height, 1),
                         X265PresetLookahead(preset));
}

// Each x264 frame thread holds its own pictures in flight (the reconstruction with its half-pixel
// planes, the motion-search data): some 75 MB a thread at 3840x2160, measured. Above a budget the
// six threads share one picture in slices, holding what one frame thread holds: at 4K 160 MB less
// than three frame threads, 0.005 dB against the source, no slower. Frames up to 1440p keep six
// frame threads.
constexpr int kEncoderThreads = 6;
constexpr int64_t kThreadBudgetBytes = 256LL << 20;
constexpr int kPicturesPerThread = 6;

bool X264SlicedThreads(int width, int height) {
  const int64_t pictureBytes = static_cast<int64_t>(width) * height * 3 / 2;
  return pictureBytes * kPicturesPerThread * kEncoderThreads > kThreadBudgetBytes;
}

// libx264's AVX-512 code reads memory it has not written: what it codes follows what the heap held
// before, so two runs of one export, or a resumed one and the uninterrupted one, differ. Its AVX2
// code codes the same every time, within 3 % of the speed (1080p, two cores). Off such a processor
// x264 picks its own.
bool X264KeepsToAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
         __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
#else
  return false;
#endif
}

AVRational ToTenThousandths(Rational& value) { return AVRational{MasteringTenThousandths(value), 10000}; }

// The display whose colours HDR output is mastered for: the screen's, else Display P3.
ColorParameter& MasteringDisplay() {
  ColorParameter* display = MacOSColorParameter::Instance();
  return display != nullptr ? *display : *DisplayP3::Get();
}

}  // namespace

void VideoEncoder::ConfigureCodec(const AVCodec* codec, AVFormatContext* output, const std::string& name, int width,
                                  int height, int compatLevel, std::map<std::string, std::string>& options,
                                  const AVRational* reopenTimeBase) {
  auto& config = dynamic_cast<EncoderConfig&>(*config_);
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  const bool nvenc = Has(lower, "nvenc");
  const bool noAQ = nvenc && compatLevel >= 1;
  const bool noBFrames = nvenc && compatLevel >= 2;
  const bool noPreset = nvenc && compatLevel >= 3;
  const bool slicedThreads = name == "libx264" && X264SlicedThreads(width, height);

  AVCodecContext* context = codecContext_;
  Rational fps = config.GetFramerate();
  context->codec_id = codec->id;
  context->pix_fmt = static_cast<AVPixelFormat>(TargetPixelFormat());
  context->sw_pix_fmt = context->pix_fmt;
  context->width = width;
  context->height = height;
  context->framerate = AVRational{fps.Numerator(), fps.Denominator()};
  context->time_base = reopenTimeBase != nullptr ? *reopenTimeBase : stream_->time_base;
  context->gop_size = config.GetGop();
  context->keyint_min = context->gop_size / 2;
  context->max_b_frames = 0;

  if (config.IsAnimatedImageFormat()) {
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (Has(lower, "webp")) {
      WebpRow row = WebpForQuality(config.IsBest(), config.GetQuality());
      // libwebp_anim of this FFmpeg has no "qscale" or "method": the table's values go under its
      // own names (compression_level is libwebp's method).
      Set(options, "quality", row.qscale);
      Set(options, "compression_level", row.method);
    } else if (Has(lower, "apng")) {
      int compression = 0;
      int pred = 0;
      ApngForLevel(config.GetPngCompression(), compression, pred);
      Set(options, "compression_level", compression);
      Set(options, "pred", pred);
    } else if (config.GetVideoCodec() == VIDEO_CODEC_AV1) {
      Set(options, "still_picture", "0");
      Set(options, "vloops", "0");
    } else if (Has(lower, "gif")) {
      stream_->time_base = AVRational{1, 100};
      Set(options, "loop", "0");
    }
  }

  const VIDEO_CODEC videoCodec = config.GetVideoCodec();
  if (videoCodec == VIDEO_CODEC_H264 || videoCodec == VIDEO_CODEC_H265 || videoCodec == VIDEO_CODEC_AV1 ||
      videoCodec == VIDEO_CODEC_VP9) {
    const int64_t bitrate = config.GetBitrate();
    int mode = config.GetBitrateMode();
    if (Has(lower, "videotoolbox")) mode = BITRATE_MODE_ABR;
    if (mode != BITRATE_MODE_VBR) context->bit_rate = bitrate;
    EncoderSpeedPreset preset = SpeedPresetTable(config, name);
    if (!noPreset && !Has(lower, "amf") && !Has(lower, "libvpx")) Set(options, "preset", preset.preset);

    if (mode == BITRATE_MODE_VBR) {
      const bool hardware = nvenc || Has(lower, "amf") || Has(lower, "qsv") || Has(lower, "videotoolbox");
      if (preset.qmax > 0 && hardware && !(Has(lower, "amf") && videoCodec == VIDEO_CODEC_AV1)) {
        context->qmin = preset.qmin;
        context->qmax = preset.qmax;
      }
      if (nvenc) {
        context->bit_rate = 0;
        Set(options, "rc", "vbr");
        Set(options, "cq", preset.quality.quality);
        if (!noAQ) {
          if (preset.qmax <= 28) {
            Set(options, "spatial-aq", "1");
            Set(options, "aq-strength", "8");
            Set(options, "multipass", "fullres");
          }
          Set(options, "b_ref_mode", "middle");
        }
      } else if (Has(lower, "amf")) {
        Set(options, "enable_vbaq", "1");
        if (videoCodec == VIDEO_CODEC_H265 || videoCodec == VIDEO_CODEC_AV1) Set(options, "header_insertion_mode", "gop");
        Set(options, "rc", "cqp");
        Set(options, "qp_i", preset.quality.qpI);
        Set(options, "qp_p", preset.quality.qpP);
        Set(options, "qp_b", preset.quality.qpB);
      } else if (Has(lower, "qsv")) {
        context->global_quality = (videoCodec == VIDEO_CODEC_AV1 ? preset.quality.quality : preset.quality.qpP) * FF_QP2LAMBDA;
        if (preset.qmax <= 28) {
          Set(options, "look_ahead", "1");
          Set(options, "look_ahead_depth", "20");
          Set(options, "extbrc", "1");
        }
        Set(options, "rc", videoCodec == VIDEO_CODEC_AV1 ? "icq" : "cqp");
      } else {
        if (videoCodec == VIDEO_CODEC_VP9) context->bit_rate = 0;
        int crf = preset.quality.quality;
        if (preset.qmax > 0 && crf > preset.qmax) crf = preset.qmax;
        if (preset.qmin > 0 && crf < preset.qmin) crf = preset.qmin;
        Set(options, "crf", crf);
        if (videoCodec == VIDEO_CODEC_VP9) {
          Set(options, "deadline", "good");
          Set(options, "cpu-used", "2");
        }
      }
    } else if (mode == BITRATE_MODE_CBR) {
      Set(options, "rc", "cbr");
      context->bit_rate = context->rc_min_rate = context->rc_max_rate = bitrate;
      context->rc_buffer_size = static_cast<int>(std::min<int64_t>(2 * bitrate, INT32_MAX));
    } else {
      context->bit_rate = bitrate;
      context->rc_min_rate = bitrate / 2;
      context->rc_max_rate = 2 * bitrate;
      context->rc_buffer_size = static_cast<int>(std::min<int64_t>(2 * bitrate, INT32_MAX));
    }

    if (name == "libx264" && !noPreset) {
      const int lookahead = X264Lookahead(preset.preset, width, height);
      if (lookahead >= 0) Set(options, "rc-lookahead", lookahead);
    }
    if (name == "libx264" && X264KeepsToAvx2()) Set(options, "x264-params", "asm=AVX2");
    if (name == "libsvtav1") {
      std::string params = "pred-struct=1";
      // As x265's below; SVT-AV1 leaves the light level out for a MaxCLL of 0, so 1 stands in
      // (a same-sized OBU) until the mux writes the measured levels over it.
      if (config.IsHDR()) params += ":mastering-display=" + SvtAv1MasteringDisplay(MasteringDisplay()) + ":content-light=1,0";
      Set(options, "svtav1-params", params);
    } else if (name == "libx265") {
      // Closed groups, as x264 makes them: with x265's open ones the B-frames before a key frame
      // are coded after it, so a group cut at the key frame (a finished segment a resumed export
      // goes on from) lacks them.
      std::string params = "open-gop=0";
      // The mastering display and the light level SEI in the stream, as the container has them.
      // The light levels are measured while the export runs: 0,0 ("unknown") stands in for them
      // until the mux writes the measured ones over it.
      if (config.IsHDR()) params += ":master-display=" + X265MasteringDisplay(MasteringDisplay()) + ":max-cll=0,0";
      const int lookahead = noPreset ? -1 : X265Lookahead(preset.preset, width, height, context->pix_fmt);
      if (lookahead >= 0) params += ":rc-lookahead=" + std::to_string(lookahead);
      Set(options, "x265-params", params);
    } else if (name == "libvpx-vp9" || name == "libaom-av1") {
      Set(options, "lag-in-frames", "0");
    }

    int profile = context->profile;
    const char* level = nullptr;
    const char* tier = nullptr;
    EncoderProfileLevelTier(config, &profile, &level, &tier);
    context->profile = profile;
    if (level != nullptr && videoCodec != VIDEO_CODEC_VP9) {
      std::string levelName = level;
      if (name == "hevc_nvenc" && (levelName == "1.0" || levelName == "2.0" || levelName == "2.1")) levelName = "3.0";
      Set(options, "level", levelName);
    }
    if (tier != nullptr) Set(options, "tier", tier);
    if (videoCodec == VIDEO_CODEC_H265) {
      Set(options, "tag", "hvc1");
      context->codec_tag = MKTAG('h', 'v', 'c', '1');
      if (reopenTimeBase == nullptr) stream_->codecpar->codec_tag = context->codec_tag;
    }
    if (noBFrames) {
      context->max_b_frames = 0;
      context->has_b_frames = 0;
    } else {
      context->max_b_frames = 3;
    }
  }

  if (output != nullptr && output->oformat != nullptr && (output->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }

  if (config.IsHDR()) {
    context->color_primaries = AVCOL_PRI_BT2020;
    context->color_trc = AVCOL_TRC_SMPTE2084;
    context->colorspace = AVCOL_SPC_BT2020_NCL;
  } else {
    context->color_primaries = AVCOL_PRI_BT709;
    context->color_trc = AVCOL_TRC_BT709;
    context->colorspace = AVCOL_SPC_BT709;
  }

  if (IsHardwareEncoder("")) {
    PrepareHardware(codec);
  } else if (codec->id == AV_CODEC_ID_H264 || codec->id == AV_CODEC_ID_AV1 || codec->id == AV_CODEC_ID_PRORES) {
    context->thread_count = kEncoderThreads;
    context->thread_type = slicedThreads ? FF_THREAD_SLICE : FF_THREAD_FRAME;
  }

  if (Has(lower, "videotoolbox")) Set(options, "allow_sw", "true");
}

void VideoEncoder::ApplyStreamColour() {
  AVCodecParameters* parameters = stream_->codecpar;
  parameters->color_range = AVCOL_RANGE_MPEG;
  parameters->color_primaries = AVCOL_PRI_BT709;
  parameters->color_trc = AVCOL_TRC_BT709;
  parameters->color_space = AVCOL_SPC_BT709;
  if (!config_->IsHDR()) return;
  parameters->color_primaries = AVCOL_PRI_BT2020;
  parameters->color_trc = AVCOL_TRC_SMPTE2084;
  parameters->color_space = AVCOL_SPC_BT2020_NCL;

  ColorParameter* display = &MasteringDisplay();
  AVMasteringDisplayMetadata* mastering = av_mastering_display_metadata_alloc();
  if (mastering != nullptr) {
    Rational* primaries[3][2] = {{&display->PrimaryRedX(), &display->PrimaryRedY()},
                                 {&display->PrimaryGreenX(), &display->PrimaryGreenY()},
                                 {&display->PrimaryBlueX(), &display->PrimaryBlueY()}};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 2; ++j) mastering->display_primaries[i][j] = ToTenThousandths(*primaries[i][j]);
    }
    mastering->white_point[0] = ToTenThousandths(display->WhitePointX());
    mastering->white_point[1] = ToTenThousandths(display->WhitePointY());
    mastering->min_luminance = ToTenThousandths(display->MinLuminance());
    mastering->max_luminance = ToTenThousandths(display->MaxLuminance());
    mastering->has_primaries = 1;
    mastering->has_luminance = 1;
    if (av_stream_add_side_data(stream_, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, reinterpret_cast<uint8_t*>(mastering),
                                sizeof(*mastering)) < 0) {
      av_free(mastering);
    }
  }
  // Unknown until the export has measured them; the mux writes the measured levels.
  SetStreamContentLight(stream_, ContentLightLevels{});
}
