/*
 * Each enumeration gets one constant table of names, and the public functions are thin casts
 * around two lookups on it: value to display name, and name to value. The tables are kept apart
 * because the same text means different things in different enumerations: "MP3" is 100 as a
 * container and 0 as an audio codec. File extensions and the container tests work on the enum
 * values directly and do not touch the tables.
 */
#include "Encoder/EncoderEnums.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "Base/StringUtils.h"

namespace {

// One row per value; the first key is the display name. Tables are tiny, so a linear walk does.
struct NameRow {
  int value;
  const char* name;
  // Parse lowers its argument with the same ToLower, so both sides must keep using that one
  // function or names stop matching.
  std::vector<std::string> keys;  // lowered once, when the table is built
};

struct NameTable {
  // Each row needs at least one name, because front() supplies the display name. The pointers
  // outlive the temporary row lists since they point at string literals; a name built at run time
  // would dangle here.
  NameTable(std::initializer_list<std::pair<int, std::vector<const char*>>> rows) {
    for (const auto& [value, names] : rows) {
      NameRow row{value, names.front(), {}};
      for (const char* key : names) row.keys.push_back(ToLower(key));
      rows_.push_back(std::move(row));
    }
  }
  const char* Name(int value) const {
    for (const NameRow& row : rows_)
      if (row.value == value) return row.name;
    return "";
  }
  // The text must equal a whole key after lowering: "webp anim" finds the second key of the WebP
  // codec row and gives 6, while "webp " with a trailing space gives the fallback. If two rows
  // shared a key, the earlier row would win.
  int Parse(const std::string& name, int fallback) const {
    const std::string lowered = ToLower(name);
    for (const NameRow& row : rows_)
      if (std::find(row.keys.begin(), row.keys.end(), lowered) != row.keys.end()) return row.value;
    return fallback;
  }
  std::vector<NameRow> rows_;
};

const NameTable& MediaFormats() {
  // Built on the first call and kept until the process exits, so the returned reference and the
  // names read through it stay valid.
  static const NameTable table{{MEDIA_FORMAT_MP4, {"MP4"}},   {MEDIA_FORMAT_MKV, {"MKV"}},
                               {MEDIA_FORMAT_MOV, {"MOV"}},   {MEDIA_FORMAT_WEBM, {"WebM"}},
                               {MEDIA_FORMAT_GIF, {"GIF"}},   {MEDIA_FORMAT_WEBP, {"WebP"}},
                               {MEDIA_FORMAT_APNG, {"APNG"}}, {MEDIA_FORMAT_AVIF, {"AVIF"}},
                               {MEDIA_FORMAT_MP3, {"MP3"}},   {MEDIA_FORMAT_M4A, {"M4A"}},
                               {MEDIA_FORMAT_WAV, {"WAV"}},   {MEDIA_FORMAT_FLAC, {"FLAC"}},
                               {MEDIA_FORMAT_OPUS, {"Opus"}}};
  return table;
}

const NameTable& VideoCodecs() {
  static const NameTable table{{VIDEO_CODEC_H264, {"H.264"}},   {VIDEO_CODEC_H265, {"H.265"}},
                               {VIDEO_CODEC_AV1, {"AV1"}},      {VIDEO_CODEC_PRORES, {"ProRes"}},
                               {VIDEO_CODEC_VP9, {"VP9"}},      {VIDEO_CODEC_GIF, {"GIF"}},
                               {VIDEO_CODEC_WEBP, {"WebP", "WebP Anim"}},
                               {VIDEO_CODEC_PNG, {"PNG", "PNG Anim"}}};
  return table;
}

const NameTable& BitrateModes() {
  static const NameTable table{
      {BITRATE_MODE_VBR, {"VBR"}}, {BITRATE_MODE_CBR, {"CBR"}}, {BITRATE_MODE_ABR, {"ABR"}}};
  return table;
}

const NameTable& AudioCodecs() {
  static const NameTable table{{AUDIO_CODEC_MP3, {"MP3"}},   {AUDIO_CODEC_AAC, {"AAC"}},
                               {AUDIO_CODEC_WAV, {"WAV"}},   {AUDIO_CODEC_FLAC, {"FLAC"}},
                               {AUDIO_CODEC_OPUS, {"Opus"}}, {AUDIO_CODEC_ALAC, {"ALAC"}},
                               {AUDIO_CODEC_AC3, {"AC3"}}};
  return table;
}

const NameTable& ChannelLayouts() {
  // The key is the whole channel mask, not the channel count. FFmpeg's side-speaker 5.1 mask,
  // 0x60F, has as many channels as 0x3F but gets no name.
  static const NameTable table{{kChannelLayoutMono, {"MONO"}},          {kChannelLayoutStereo, {"STEREO"}},
                               {kChannelLayout2Point1, {"2.1"}},        {kChannelLayoutSurround, {"3.0"}},
                               {kChannelLayout4Point0, {"4.0"}},        {kChannelLayout4Point1, {"4.1"}},
                               {kChannelLayout5Point0Back, {"5.0"}},    {kChannelLayout5Point1Back, {"5.1"}},
                               {kChannelLayout7Point1, {"7.1"}}};
  return table;
}

}  // namespace

const char* MediaFormatName(MEDIA_FORMAT format) { return MediaFormats().Name(format); }

MEDIA_FORMAT MediaFormatFromName(const std::string& name) {
  // The enumeration has int32_t as its fixed underlying type, so -1 survives the cast and callers
  // can compare against it.
  return static_cast<MEDIA_FORMAT>(MediaFormats().Parse(name, -1));
}

const char* MediaFormatExtension(MEDIA_FORMAT format) {
  // There is no default label, which lets a compiler warn when a new container has no extension.
  // Values outside the enumeration, -1 included, drop out of the switch.
  switch (format) {
    case MEDIA_FORMAT_MP4: return ".mp4";
    case MEDIA_FORMAT_MKV: return ".mkv";
    case MEDIA_FORMAT_MOV: return ".mov";
    case MEDIA_FORMAT_WEBM: return ".webm";
    case MEDIA_FORMAT_GIF: return ".gif";
    case MEDIA_FORMAT_WEBP: return ".webp";
    case MEDIA_FORMAT_APNG: return ".png";
    case MEDIA_FORMAT_AVIF: return ".avif";
    case MEDIA_FORMAT_MP3: return ".mp3";
    case MEDIA_FORMAT_M4A: return ".m4a";
    case MEDIA_FORMAT_WAV: return ".wav";
    case MEDIA_FORMAT_FLAC: return ".flac";
    case MEDIA_FORMAT_OPUS: return ".opus";
  }
  return ".bin";
}

const char* VideoCodecName(VIDEO_CODEC codec) { return VideoCodecs().Name(codec); }

VIDEO_CODEC VideoCodecFromName(const std::string& name) {
  return static_cast<VIDEO_CODEC>(VideoCodecs().Parse(name, -1));
}

const char* BitrateModeName(BITRATE_MODE mode) { return BitrateModes().Name(mode); }

BITRATE_MODE BitrateModeFromName(const std::string& name) {
  // An unknown name and "VBR" both come back as 0, so a caller cannot tell them apart.
  return static_cast<BITRATE_MODE>(BitrateModes().Parse(name, BITRATE_MODE_VBR));
}

const char* AudioCodecName(AUDIO_CODEC codec) { return AudioCodecs().Name(codec); }

AUDIO_CODEC AudioCodecFromName(const std::string& name) {
  return static_cast<AUDIO_CODEC>(AudioCodecs().Parse(name, -1));
}

const char* ChannelLayoutName(int channelLayout) { return ChannelLayouts().Name(channelLayout); }

int ChannelLayoutFromName(const std::string& name) { return ChannelLayouts().Parse(name, -1); }

bool IsGifFormat(MEDIA_FORMAT format) { return format == MEDIA_FORMAT_GIF; }

// Relies on the numbering: a new audio container must be numbered 100 or higher and every other
// container below that. The -1 of a failed parse counts as not audio-only.
bool IsAudioOnlyFormat(MEDIA_FORMAT format) { return format >= MEDIA_FORMAT_MP3; }

std::vector<MEDIA_FORMAT> HdrMediaFormats() {
  return {MEDIA_FORMAT_MP4, MEDIA_FORMAT_MKV, MEDIA_FORMAT_MOV, MEDIA_FORMAT_WEBM, MEDIA_FORMAT_AVIF};
}

std::vector<VIDEO_CODEC> HdrVideoCodecs() {
  // H.264 is left out, in step with the default for MP4, which moves to H.265 when HDR is on.
  return {VIDEO_CODEC_H265, VIDEO_CODEC_AV1, VIDEO_CODEC_PRORES, VIDEO_CODEC_VP9};
}
