/*
 * Picks a codec level for an export and derives its bitrates, profile and tier. Each codec has a
 * table of levels in ascending order; SelectLevel takes the first one whose limits hold the
 * cropped picture at the configured frame rate, then works out a maximum and a target bitrate from
 * it and the levels below. LevelForCodec chooses the table, and EncoderProfileLevelTier calls it
 * for the level name while setting profile and tier itself. The configuration is asked afresh on
 * each call, so the results hold only until it is edited.
 */
#include "Encoder/LevelParams.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "Encoder/EncoderConfig.h"

namespace {

// Decimal megabits: a table value of 13 becomes 13,000,000 bits per second.
constexpr double kMega = 1000.0 * 1000.0;

uint64_t ToBitsPerSecond(const ValueKey& megabits) { return static_cast<uint64_t>(megabits.Value() * kMega); }

// How much of the quality's bitrate each codec needs against H.264, by quality 1 to 4.
double CodecFactor(VIDEO_CODEC codec, int quality) {
  static const double kH265[] = {0.6, 0.7, 0.8, 0.9};
  static const double kAV1[] = {0.5, 0.6, 0.7, 0.85};
  static const double kVP9[] = {0.55, 0.65, 0.75, 0.85};
  // Keeps the array index within 0 to 3. Quality 5 therefore gets the full bitrate whatever the
  // codec.
  if (quality < 1 || quality > 4) return 1.0;
  switch (codec) {
    case VIDEO_CODEC_H265: return kH265[quality - 1];
    case VIDEO_CODEC_AV1: return kAV1[quality - 1];
    case VIDEO_CODEC_VP9: return kVP9[quality - 1];
    default: return 1.0;
  }
}

// The frame rate taken up to the next whole number: 29.97 gives 30, 30 stays 30.
int64_t WholeFrameRate(const Rational& rate) {
  const ValueKey value = rate.ToValueKey();
  int64_t whole = value.ToIntImpl();
  // Rounding down would understate the samples per second and could pick a level too small for the
  // stream.
  if (!(value == static_cast<double>(whole))) ++whole;
  return whole;
}

}  // namespace

// Bitrates are in megabits per second, and 0 marks a tier the level does not have. The name is
// kept as a pointer, so it must outlive the object; the tables pass string literals.
LevelParams::LevelParams(const char* levelName, uint64_t pictureSize, uint64_t sampleRate, ValueKey main,
                         ValueKey high)
    : name(levelName), maxPictureSize(pictureSize), maxSampleRate(sampleRate), mainBitrate(main), highBitrate(high) {}

const char* LevelParams::Name() const { return name; }

// Looks at the tier alone; chroma and bit depth are left to the codecs that scale by them.
uint64_t LevelParams::MaxBitrate(bool, bool, bool, bool high) const {
  return ToBitsPerSecond(high ? highBitrate : mainBitrate);
}

// Checks luma samples per picture, samples per second and that the tier exists. 1920 x 1080 at 30
// is 2,073,600 and 62,208,000, which passes H.264 level 4.0 (2,097,152 and 62,914,560) but not
// 3.2, whose picture limit is 1,310,720.
bool LevelParams::Supports(int64_t width, int64_t height, int64_t frameRate, bool highTier) const {
  const int64_t pictureSize = width * height;
  const int64_t sampleRate = pictureSize * frameRate;
  if (pictureSize < 0 || sampleRate < 0) return false;
  return static_cast<uint64_t>(pictureSize) <= maxPictureSize && static_cast<uint64_t>(sampleRate) <= maxSampleRate &&
         (highTier ? highBitrate : mainBitrate) > 0.0;
}

// The high rate is derived from the main one, so a 0 stays 0 and such a level supports neither
// tier. A 176 x 144 picture at 15 meets the limits of 1.0 exactly, yet is placed in 2.0.
H264LevelParams::H264LevelParams(const char* levelName, uint64_t pictureSize, uint64_t sampleRate, ValueKey bitrate)
    : LevelParams(levelName, pictureSize, sampleRate, bitrate, bitrate * 1.25) {}

// The first match wins and factors do not multiply: chroma goes before bit depth, and bit depth
// before high quality. With 47 megabits, 4:2:2 gives 188, ten bits in 4:2:0 give 141, and high
// quality alone gives 58.75.
uint64_t H264LevelParams::MaxBitrate(bool yuv444, bool yuv422, bool tenBit, bool high) const {
  const uint64_t base = ToBitsPerSecond(mainBitrate);
  if (yuv444 || yuv422) return base * 4;
  if (tenBit) return base * 3;
  if (high) return static_cast<uint64_t>(static_cast<double>(base) * 1.25);
  return base;
}

H265LevelParams::H265LevelParams(const char* levelName, uint64_t pictureSize, uint64_t sampleRate, ValueKey main,
                                 ValueKey high)
    : LevelParams(levelName, pictureSize, sampleRate, main, high) {}

// Takes the tier's rate first, then scales it for chroma; bit depth is ignored. At 47 megabits,
// 4:4:4 gives 94 and 4:2:2 gives 70.5.
uint64_t H265LevelParams::MaxBitrate(bool yuv444, bool yuv422, bool, bool high) const {
  const uint64_t base = LevelParams::MaxBitrate(false, false, false, high);
  if (yuv444) return base * 2;
  if (yuv422) return static_cast<uint64_t>(static_cast<double>(base) * 1.5);
  return base;
}

AV1LevelParams::AV1LevelParams(const char* levelName, int64_t width, int64_t height, uint64_t pictureSize,
                               uint64_t sampleRate, ValueKey main, ValueKey high)
    : LevelParams(levelName, pictureSize, sampleRate, main, high), maxWidth(width), maxHeight(height) {}

// Adds limits on each side to those on the area. 8192 x 256 at 30 has few enough samples for level
// 4.0 but is wider than 6144, so it moves up to 5.0.
bool AV1LevelParams::Supports(int64_t width, int64_t height, int64_t frameRate, bool highTier) const {
  if (width > maxWidth || height > maxHeight) return false;
  return LevelParams::Supports(width, height, frameRate, highTier);
}

// The one bitrate serves as both tiers, so the tier asked for never rules a level out.
VP9LevelParams::VP9LevelParams(const char* levelName, uint64_t pictureSize, uint64_t sampleRate, ValueKey bitrate)
    : LevelParams(levelName, pictureSize, sampleRate, bitrate, bitrate) {}

uint64_t VP9LevelParams::MaxBitrate(bool, bool, bool, bool) const { return ToBitsPerSecond(mainBitrate); }

// The levels live as long as the process; the tables only point at them.
const LevelTable& H264LevelTable() {
  // Columns are name, samples per picture, samples per second and megabits per second. Rows must
  // stay in ascending order, because SelectLevel stops at the first fit and searches backwards for
  // a lower bitrate.
  static const H264LevelParams levels[] = {
      {"1.0", 25344, 380160, 0},          {"1.1", 101376, 768000, 0},          {"1.2", 101376, 1536000, 0},
      {"1.3", 101376, 3041280, 0},        {"2.0", 101376, 3041280, 1},         {"2.1", 202752, 5068800, 3},
      {"2.2", 414720, 5184000, 3},        {"3.0", 414720, 10368000, 9},        {"3.1", 921600, 27648000, 13},
      {"3.2", 1310720, 55296000, 19},     {"4.0", 2097152, 62914560, 19},      {"4.1", 2097152, 62914560, 47},
      {"4.2", 2228224, 133693440, 47},    {"5.0", 5652480, 150994944, 128},    {"5.1", 9437184, 251658240, 228},
      {"5.2", 9437184, 530841600, 228},   {"6.0", 35651584, 1069547520, 228},  {"6.1", 35651584, 2139095040, 457},
      {"6.2", 35651584, 4278190080, 762},
  };
  // Built once, on first use. It holds addresses into the static array above, which must therefore
  // be static too and come first.
  static const LevelTable table = [] {
    LevelTable list;
    for (const auto& level : levels) list.push_back(&level);
    return list;
  }();
  return table;
}

const LevelTable& H265LevelTable() {
  // The last two columns are the main and high tier. High starts at 4.0, so 640 x 360 at 30 fits
  // 2.1 at quality 2 but goes to 4.0 at quality 3.
  static const H265LevelParams levels[] = {
      {"1.0", 36864, 552960, 0, 0},           {"2.0", 122880, 3686400, 1, 0},
      {"2.1", 245760, 7372800, 2, 0},         {"3.0", 552960, 16588800, 5, 0},
      {"3.1", 983040, 33177600, 9, 0},        {"4.0", 2228224, 66846720, 11, 28},
      {"4.1", 2228224, 133693440, 19, 47},    {"5.0", 8912896, 267386880, 23, 95},
      {"5.1", 8912896, 534773760, 38, 152},   {"5.2", 8912896, 1069547520, 57, 228},
      {"6.0", 35651584, 1069547520, 57, 228}, {"6.1", 35651584, 2139095040, 114, 457},
      {"6.2", 35651584, 4278190080, 228, 762},
  };
  static const LevelTable table = [] {
    LevelTable list;
    for (const auto& level : levels) list.push_back(&level);
    return list;
  }();
  return table;
}

const LevelTable& AV1LevelTable() {
  // The second and third columns are the largest width and height. As with H.265, the high tier
  // begins at 4.0.
  static const AV1LevelParams levels[] = {
      {"2.0", 2048, 1152, 147456, 4423680, 1.5, 0},        {"2.1", 2816, 1584, 278784, 8363520, 3, 0},
      {"3.0", 4352, 2448, 665856, 19975680, 6, 0},         {"3.1", 5504, 3096, 1065024, 31950720, 10, 0},
      {"4.0", 6144, 3456, 2359296, 70778880, 12, 30},      {"4.1", 6144, 3456, 2359296, 141557760, 20, 50},
      {"5.0", 8192, 4352, 8912896, 267386880, 30, 100},    {"5.1", 8192, 4352, 8912896, 534773760, 40, 160},
      {"5.2", 8192, 4352, 8912896, 1069547520, 60, 240},   {"5.3", 8192, 4352, 8912896, 1069547520, 60, 240},
      {"6.0", 16384, 8704, 35651584, 1069547520, 60, 240}, {"6.1", 16384, 8704, 35651584, 2139095040, 100, 480},
      {"6.2", 16384, 8704, 35651584, 4278190080, 160, 800}, {"6.3", 16384, 8704, 35651584, 4278190080, 160, 800},
  };
  static const LevelTable table = [] {
    LevelTable list;
    for (const auto& level : levels) list.push_back(&level);
    return list;
  }();
  return table;
}

const LevelTable& VP9LevelTable() {
  // Bitrates here may be fractions of a megabit: 0.2 is 200,000 bits per second.
  static const VP9LevelParams levels[] = {
      {"1.0", 36864, 207360, 0.2},        {"1.1", 73728, 414720, 0.4},          {"2.0", 122880, 1843200, 0.8},
      {"2.1", 245760, 4608000, 1.8},      {"3.0", 552960, 9216000, 3.6},        {"3.1", 983040, 20736000, 7.2},
      {"4.0", 2228224, 46080000, 12},     {"4.1", 2228224, 92160000, 18},       {"5.0", 8912896, 184320000, 30},
      {"5.1", 8912896, 368640000, 60},    {"5.2", 8912896, 737280000, 120},     {"6.0", 35651584, 928235520, 180},
      {"6.1", 35651584, 1856471040, 360}, {"6.2", 35651584, 3712942080, 480},
  };
  static const LevelTable table = [] {
    LevelTable list;
    for (const auto& level : levels) list.push_back(&level);
    return list;
  }();
  return table;
}

// Both outputs may be null. targetBitrate is also an input: a quality above 5 matches no step
// below and leaves the caller's value as it was.
const char* SelectLevel(EncoderConfig& config, const LevelTable& table, uint64_t* maxBitrate,
                        uint64_t* targetBitrate) {
  // Also protects table.size() - 1 below from wrapping round. The outputs stay untouched.
  if (table.empty()) return nullptr;
  int width = 0;
  int height = 0;
  config.GetCropSize(width, height);
  const int64_t frameRate = WholeFrameRate(config.GetFramerate());
  const int quality = config.GetQuality();
  const EXPORT_CHROMA_FORMAT chroma = config.GetChromaFormat();
  const bool yuv444 = chroma == EXPORT_CHROMA_444;
  const bool yuv422 = chroma == EXPORT_CHROMA_422;
  // ProRes counts as ten bits even without HDR; its bitrates are measured on the H.264 table,
  // where that matters.
  const bool tenBit = config.GetVideoCodec() == VIDEO_CODEC_PRORES || config.IsHDR();
  const bool high = quality >= 3;

  // When nothing fits, the top level stands in, so an oversized picture still gets a name and
  // bitrates.
  size_t chosen = table.size() - 1;
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i]->Supports(width, height, frameRate, high)) {
      chosen = i;
      break;
    }
  }
  const uint64_t maximum = table[chosen]->MaxBitrate(yuv444, yuv422, tenBit, high);

  // The next lower bitrate the tables know, as the reference for the middle qualities.
  uint64_t lower = maximum / 2;
  // Counts down from the chosen level to index 0; testing before the decrement keeps the unsigned
  // index from wrapping. Levels with an equal or zero bitrate are passed over. H.264 4.0 in high
  // quality has 23.75 megabits, 3.2 has the same, and 3.1 gives 16.25. H.265 4.0 in the high tier
  // has 28 and only zeros below it, so half, 14, remains.
  for (size_t i = chosen + 1; i-- > 0;) {
    const uint64_t candidate = table[i]->MaxBitrate(yuv444, yuv422, tenBit, high);
    if (candidate != 0 && candidate < maximum) {
      lower = candidate;
      break;
    }
  }

  if (maxBitrate) *maxBitrate = maximum;
  if (targetBitrate) {
    uint64_t target = *targetBitrate;
    // For H.264 1080p at 30, 8-bit 4:2:0, qualities 1 and 2 use the main rates 19 and 13, giving
    // about 4.33 and 8.67 megabits. Qualities 3 to 5 use 23.75 and 16.25, giving 16.25, 20 and
    // 23.75. The codec factor comes last: H.265 at quality 3 goes from 14 to 11.2.
    if (quality <= 1) {
      target = lower / 3;
    } else if (quality == 2) {
      target = lower / 3 * 2;
    } else if (quality == 3) {
      target = lower;
    } else if (quality == 4) {
      target = (lower + maximum) / 2;
    } else if (quality == 5) {
      target = maximum;
    }
    *targetBitrate =
        static_cast<uint64_t>(static_cast<double>(target) * CodecFactor(config.GetVideoCodec(), quality));
  }
  return table[chosen]->Name();
}

// Passes both bitrate pointers through, with the rules of SelectLevel for null and for the
// incoming target.
const char* LevelForCodec(EncoderConfig& config, uint64_t* maxBitrate, uint64_t* targetBitrate) {
  switch (config.GetVideoCodec()) {
    case VIDEO_CODEC_H264: return SelectLevel(config, H264LevelTable(), maxBitrate, targetBitrate);
    case VIDEO_CODEC_H265: return SelectLevel(config, H265LevelTable(), maxBitrate, targetBitrate);
    case VIDEO_CODEC_AV1: return SelectLevel(config, AV1LevelTable(), maxBitrate, targetBitrate);
    case VIDEO_CODEC_VP9: return SelectLevel(config, VP9LevelTable(), maxBitrate, targetBitrate);
    default:
      // Codecs without levels still get bitrates, measured on the H.264 table.
      SelectLevel(config, H264LevelTable(), maxBitrate, targetBitrate);
      // Null tells the caller there is no level to set, though the bitrates have been filled in.
      return nullptr;
  }
}

// Any output may be null. The profile is written only when the codec and chroma format match a
// case, so the caller should give it a starting value.
void EncoderProfileLevelTier(EncoderConfig& config, int* profile, const char** level, const char** tier) {
  const bool high = config.GetQuality() >= 3 || config.IsBest();
  const bool hdr = config.IsHDR();
  const EXPORT_CHROMA_FORMAT chroma = config.GetChromaFormat();
  // The three setters skip a null output, so the cases below need no checks of their own.
  auto setProfile = [profile](int value) {
    if (profile) *profile = value;
  };
  auto setLevel = [level](const char* value) {
    if (level) *level = value;
  };
  auto setTier = [tier](const char* value) {
    if (tier) *tier = value;
  };

  switch (config.GetVideoCodec()) {
    // HDR matters only in 4:2:0, where it needs High 10. The 4:2:2 and 4:4:4 profiles already
    // allow ten bits.
    case VIDEO_CODEC_H264:
      if (chroma == EXPORT_CHROMA_420)
        setProfile(hdr ? FF_PROFILE_H264_HIGH_10 : high ? FF_PROFILE_H264_HIGH : FF_PROFILE_H264_MAIN);
      else if (chroma == EXPORT_CHROMA_422)
        setProfile(FF_PROFILE_H264_HIGH_422);
      else if (chroma == EXPORT_CHROMA_444)
        setProfile(FF_PROFILE_H264_HIGH_444);
      setLevel(LevelForCodec(config, nullptr, nullptr));
      // H.264 has no tiers; null overwrites whatever the caller had there.
      setTier(nullptr);
      break;
    // The range extensions profile covers both 4:2:2 and 4:4:4.
    case VIDEO_CODEC_H265:
      if (chroma == EXPORT_CHROMA_420)
        setProfile(hdr ? FF_PROFILE_HEVC_MAIN_10 : FF_PROFILE_HEVC_MAIN);
      else if (chroma == EXPORT_CHROMA_422 || chroma == EXPORT_CHROMA_444)
        setProfile(FF_PROFILE_HEVC_REXT);
      setLevel(LevelForCodec(config, nullptr, nullptr));
      setTier(high ? "high" : "main");
      break;
    // AV1 profiles follow the chroma format, and Main already includes ten bits, so HDR is not
    // consulted.
    case VIDEO_CODEC_AV1:
      if (chroma == EXPORT_CHROMA_420)
        setProfile(FF_PROFILE_AV1_MAIN);
      else if (chroma == EXPORT_CHROMA_422)
        setProfile(FF_PROFILE_AV1_PROFESSIONAL);
      else if (chroma == EXPORT_CHROMA_444)
        setProfile(FF_PROFILE_AV1_HIGH);
      setLevel(LevelForCodec(config, nullptr, nullptr));
      // The tier is spelled as a digit here, unlike the words used for H.265.
      setTier(high ? "1" : "0");
      break;
    // The step up comes later in 4:4:4: quality 3 already gives HQ in 4:2:2, but XQ needs quality
    // 4 or the best setting.
    case VIDEO_CODEC_PRORES:
      if (chroma == EXPORT_CHROMA_422)
        setProfile(high ? FF_PROFILE_PRORES_HQ : FF_PROFILE_PRORES_STANDARD);
      else if (chroma == EXPORT_CHROMA_444)
        setProfile(config.IsBest() || config.GetQuality() >= 4 ? FF_PROFILE_PRORES_XQ : FF_PROFILE_PRORES_4444);
      setLevel(nullptr);
      setTier(nullptr);
      break;
    // VP9 profiles 0 and 1 are 8-bit, 2 and 3 hold higher depths; the even ones are 4:2:0. Alpha
    // is tested first because it overrides both HDR and chroma.
    case VIDEO_CODEC_VP9:
      // libvpx-vp9 takes alpha only as 8-bit 4:2:0 (yuva420p), which is profile 0.
      if (config.IsAlpha())
        setProfile(FF_PROFILE_VP9_0);
      else if (chroma == EXPORT_CHROMA_420)
        setProfile(hdr ? FF_PROFILE_VP9_2 : FF_PROFILE_VP9_0);
      else if (chroma == EXPORT_CHROMA_422 || chroma == EXPORT_CHROMA_444)
        setProfile(hdr ? FF_PROFILE_VP9_3 : FF_PROFILE_VP9_1);
      setLevel(LevelForCodec(config, nullptr, nullptr));
      setTier(nullptr);
      break;
    // For the remaining codecs all three outputs keep the caller's values.
    default: break;
  }
}
